// Printing through the printer port, the printer messages and settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/tests/fixture.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "testing/bytes.h"

using testing_support::Shown;

namespace {

// Runs the editor on small files with scripted keys and compares the exact bytes that reach
// printer port 0 with a page built by hand. Edit plays the keys, Snap and Do steps between them
// capture the screen or change the printer, and Printed then reads what the port has received. A
// scripted printer status or a printer file in a missing directory brings up the error box; tests
// that script a status set it back to -1 when done.
std::string Printed() {
  size_t n = 0;
  const char* p = pc::PrintedBytes(0, &n);
  return std::string(p, n);
}

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

// The text is followed by a form feed and then by the top margin of the next page, so six empty
// lines are expected at both ends of the job.
TEST_F(EditorTest, PrintsWithMarginsAndFormFeeds) {
  WriteFile("A.TXT", "ab\r\ncd\r\n");
  Edit("A.TXT", "{F6}Y{Esc}");
  const std::string margin(10, ' ');
  EXPECT_EQ(Printed(), Lines(6) + margin + "ab\r\n" + margin + "cd\r\n" + "\f" + Lines(6)) << Shown(Printed());
}

TEST_F(EditorTest, PrinterSettingsChangeThePage) {
  WriteFile("A.TXT", "ab\r\ncd\r\n");
  // A bare Enter keeps the first setting; then come 2 empty lines at the top, 3 blanks at the left
  // and 1 line of text to a page, so each of the two lines gets its own form feed.
  Edit("A.TXT", "{ShiftF6}{Enter}2{Enter}3{Enter}1{Enter}{F6}Y{Esc}");
  const std::string m(3, ' ');
  EXPECT_EQ(Printed(), Lines(2) + m + "ab\r\n\f" + Lines(2) + m + "cd\r\n\f" + Lines(2)) << Shown(Printed());
}

TEST_F(EditorTest, PrintsTheMarkedBlock) {
  WriteFile("A.TXT", "ab\r\ncd\r\nef\r\n");
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{Down}{F7}{Down}{F8}{^K}P") + Snap(&screen) + Keys("Y{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "Print marked block? [Y/N]"));
  EXPECT_EQ(Printed(), Lines(6) + std::string(10, ' ') + "cd\r\n\f" + Lines(6)) << Shown(Printed());
}

TEST_F(EditorTest, PrinterNotReady) {
  WriteFile("A.TXT", "ab\r\n");
  pc::ScriptPrinterStatus(0, pc::kPrnPaperOut | pc::kPrnIoError);
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{F6}Y") + Snap(&screen) + Keys("{Enter}{Esc}"));
  pc::ScriptPrinterStatus(0, -1);
  EXPECT_TRUE(BoxHasLine(screen, "Printer not ready."));
  EXPECT_EQ(Printed(), "");
}

TEST_F(EditorTest, EscStopsPrintingAfterTheCurrentLine) {
  WriteFile("A.TXT", "ab\r\ncd\r\nef\r\n");
  // Both keys are queued in one step, so Esc is already waiting when Y starts the job. No form
  // feed follows the line.
  Edit("A.TXT", Keys("{F6}") + Do([] {
                  pc::PushKey('Y', pc::ScanCodeOf('Y'));
                  pc::PushKey(27, pc::kScanEsc);
                }) + Keys("{Esc}"));
  EXPECT_EQ(Printed(), Lines(6) + std::string(10, ' ') + "ab\r\n") << Shown(Printed());
}

TEST_F(EditorTest, AnsweringNoPrintsNothing) {
  WriteFile("A.TXT", "ab\r\n");
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{F6}") + Snap(&screen) + Keys("N{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "Print document? [Y/N]"));
  EXPECT_EQ(Printed(), "");
}

}  // namespace

namespace {

TEST_F(EditorTest, AFaultWhilePrintingAsksRetryOrAbort) {
  WriteFile("A.TXT", "ab\r\ncd\r\n");
  pc::ScriptPrinterStatus(0, pc::kPrnSelected);  // selected but busy: bytes time out
  std::vector<std::string> asked, aborted;
  // The printer recovers after the box is captured and before R is pressed; the retried job must
  // arrive once, without a doubled beginning.
  Edit("A.TXT", Keys("{F6}Y") + Snap(&asked) + Do([] { pc::ScriptPrinterStatus(0, -1); }) + Keys("R{Esc}"));
  EXPECT_TRUE(BoxHasLine(asked, "Printer not ready."));
  EXPECT_TRUE(BoxHasLine(asked, "Retry or Abort?"));
  const std::string margin(10, ' ');
  EXPECT_EQ(Printed(), Lines(6) + margin + "ab\r\n" + margin + "cd\r\n" + "\f" + Lines(6)) << Shown(Printed());
  pc::ScriptPrinterStatus(0, pc::kPrnSelected);
  Edit("A.TXT", Keys("{F6}Y") + Snap(&aborted) + Keys("A{Esc}"));
  pc::ScriptPrinterStatus(0, -1);
  EXPECT_TRUE(BoxHasLine(aborted, "Retry or Abort?"));
  EXPECT_EQ(Printed(), Lines(6) + margin + "ab\r\n" + margin + "cd\r\n" + "\f" + Lines(6));  // nothing more
}

// A printer file that cannot take the job: the editor asks, Retry hands the
// job over again (it goes through once the file can be written), Abort
// gives it up.
TEST_F(EditorTest, APrinterSinkThatFailsAsksRetryOrAbort) {
  WriteFile("A.TXT", "ab\r\n");
  pc::SetPrinterSink(0, "NODIR/OUT.PRN");
  std::vector<std::string> asked;
  Edit("A.TXT",
       Keys("{F6}Y") + Snap(&asked) + Do([&] { std::filesystem::create_directory(dir_ / "NODIR"); }) + Keys("R{Esc}"));
  EXPECT_TRUE(BoxHasLine(asked, "Printer not ready."));
  EXPECT_TRUE(BoxHasLine(asked, "Retry or Abort?"));
  const std::string margin(10, ' ');
  EXPECT_EQ(ReadFile("NODIR/OUT.PRN"), Lines(6) + margin + "ab\r\n" + "\f" + Lines(6));
  pc::SetPrinterSink(0, "NODIR2/OUT.PRN");
  Edit("A.TXT", Keys("{F6}Y") + Snap(&asked) + Keys("A{Esc}"));
  EXPECT_TRUE(BoxHasLine(asked, "Retry or Abort?"));
  EXPECT_EQ(pc::PrinterStatus(0), 0x90) << "the job is given up";
  std::filesystem::create_directory(dir_ / "NODIR2");
  // With the directory now there, a job still held would be written by the flush; the absent file
  // shows that Abort dropped it.
  EXPECT_TRUE(pc::PrinterFlush(0));
  EXPECT_FALSE(Exists("NODIR2/OUT.PRN"));
}

}  // namespace

// The report on the screen and on the printer: the screen's "more" prompt,
// the end text, pausing and cancelling, the printer-ready window and the
// file-error window.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "report_fixture.h"

#include "platform/console.h"
#include "platform/file_faults.h"
#include "runtime/text.h"

namespace {

using rptfmt::FormSpec;

// A one-column form of NAME, no headings, no page header.
void InstallNames(const std::string& name) {
  FormSpec f = PlainForm();
  f.underline = ' ';
  f.columns = {Column("NAME", "", 6, 0)};
  ReportTest::WriteFile(name + ".RPT", rptfmt::EncodeReportForm(f));
}

std::vector<Sample> Names(int n) {
  std::vector<Sample> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({.name = "N" + std::to_string(i)});
  return rows;
}

// The inside of a window row from column left to right holding text centred
// on the 80-column screen.
std::string Centred(const std::string& text, int left, int right) {
  int at = (80 - static_cast<int>(text.size())) / 2 + 1;
  std::string row = std::string(size_t(at - left - 1), ' ') + text;
  return row + std::string(size_t(right - left - 1) - row.size(), ' ');
}

TEST_F(ReportTest, AFormNameAloneShowsTheReportOnTheScreenUntilAKey) {
  MakeSample(Names(2));
  InstallNames("NAMES");
  grid::Fill('.', 0x07);
  std::vector<std::string> screen;
  grid::AtFirstWait(&screen, 1, 1, 80, 25, {grid::kEnter});
  ReportForm("NAMES");
  ASSERT_EQ(screen.size(), 25u);
  // Cleared, then from the top: the start and end codes and their line ends
  // do not show; each line of the report is a screen row.
  EXPECT_EQ(TrimRight(screen[0]), "  N1");
  EXPECT_EQ(TrimRight(screen[1]), "  N2");
  EXPECT_EQ(TrimRight(screen[2]), "");
  EXPECT_EQ(TrimRight(screen[24]), "End of Report. Press any key to continue...");
  EXPECT_FALSE(ReportCancelled);
}

TEST_F(ReportTest, TheScreenAsksForMoreAndEscEndsTheReport) {
  MakeSample(Names(60));
  InstallNames("NAMES");
  std::vector<std::string> first, second;
  int64_t in_use = pc::HeapInUse();
  grid::OnEachWait({[&] {
                      first = grid::Text(1, 1, 80, 25);
                      grid::Type({grid::kSpace});
                    },
                    [&] {
                      second = grid::Text(1, 1, 80, 25);
                      grid::Type({grid::kEsc});
                    }});
  ReportForm("NAMES TO SCREEN");
  ASSERT_EQ(first.size(), 25u);
  // 22 rows of output, then the prompt on the last row.
  EXPECT_EQ(TrimRight(first[0]), "  N1");
  EXPECT_EQ(TrimRight(first[21]), "  N22");
  EXPECT_EQ(TrimRight(first[22]), "");
  EXPECT_EQ(TrimRight(first[23]), "");
  EXPECT_EQ(TrimRight(first[24]), "Press any key for more or ESC to Quit...");
  ASSERT_EQ(second.size(), 25u);
  EXPECT_EQ(TrimRight(second[0]), "  N23");
  EXPECT_EQ(TrimRight(second[21]), "  N44");
  EXPECT_EQ(TrimRight(second[24]), "Press any key for more or ESC to Quit...");
  EXPECT_TRUE(ReportCancelled);
  EXPECT_EQ(pc::HeapInUse(), in_use);
}

TEST_F(ReportTest, AKeyPressedDuringTheReportPausesItAndEscCancels) {
  MakeSample(Names(3));
  InstallNames("NAMES");
  grid::Fill('.', 0x07);
  std::vector<std::string> row;
  grid::AtFirstWait(&row, 1, 25, 80, 25, {grid::kEsc});
  pc::PushKey('x', pc::ScanCodeOf('x'));
  ReportForm("NAMES TO FILE OUT.TXT");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(TrimRight(row[0]), " PAUSED: Press <Esc> to Cancel report, any other key to continue...");
  EXPECT_TRUE(ReportCancelled);
  // The last row is as it was; the file keeps what was written before the
  // pause and nothing after it.
  EXPECT_EQ(grid::Text(1, 25, 80, 25)[0], std::string(80, '.'));
  EXPECT_EQ(ReadFile("OUT.TXT"), "\r\n  N1    \r");
}

TEST_F(ReportTest, AnyOtherKeyAtThePauseGoesOn) {
  MakeSample(Names(3));
  InstallNames("NAMES");
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {grid::Char('y')});
  pc::PushKey('x', pc::ScanCodeOf('x'));
  ReportForm("NAMES TO FILE OUT.TXT");
  EXPECT_FALSE(ReportCancelled);
  EXPECT_TRUE(SameLines(Lines("OUT.TXT"), {"", "  N1    ", "  N2    ", "  N3    ", ""}));
}

struct PrinterCase {
  int status;
  const char* problem;
};

TEST_F(ReportTest, APrinterThatIsNotReadyOpensTheWaitWindowAndEscCancels) {
  const PrinterCase cases[] = {
      {0x08, "Printer NOT Selected"},
      {0x28, "No paper in printer"},
      {0x00, "Printer not selected or out of paper"},
  };
  MakeSample(Names(2));
  InstallNames("NAMES");
  for (const PrinterCase& c : cases) {
    SCOPED_TRACE(c.problem);
    GoTop();
    pc::ScriptPrinterStatus(0, c.status);
    std::vector<std::string> window, attrs;
    grid::AtFirstWait(&window, 7, 11, 72, 14, {grid::kEsc}, &attrs, {{0x70, 'n'}, {0xF0, 'b'}});
    ReportForm("NAMES TO PRINT");
    ASSERT_EQ(window.size(), 4u);
    std::string problem = c.problem;
    int at = (80 - static_cast<int>(problem.size())) / 2 + 1;  // screen column
    std::string top;
    for (int i = 0; i < 64; ++i) top += "═";
    EXPECT_EQ(window[0], "╔" + top + "╗");
    EXPECT_EQ(window[1], "║" + Centred(problem, 7, 72) + "║");
    EXPECT_EQ(window[2], "║" + Centred("Wait for printer-ready or press <Esc> to cancel report", 7, 72) + "║");
    EXPECT_EQ(attrs[1].substr(size_t(at - 7), problem.size()), std::string(problem.size(), 'b'));
    EXPECT_EQ(attrs[2].substr(7, 10), std::string(10, 'n'));
    EXPECT_TRUE(ReportCancelled);
    size_t len = 0;
    pc::PrintedBytes(0, &len);
    EXPECT_EQ(len, 0u);
    // The window is gone again.
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

TEST_F(ReportTest, APrinterThatComesOnLineGetsTheWholeReport) {
  MakeSample(Names(2));
  InstallNames("NAMES");
  pc::ScriptPrinterStatus(0, 0x08);
  grid::OnEachWait({[] { pc::ScriptPrinterStatus(0, -1); }});
  ReportForm("NAMES TO PRINT PRECODE=\"<15>\"");
  EXPECT_FALSE(ReportCancelled);
  size_t len = 0;
  const char* printed = pc::PrintedBytes(0, &len);
  EXPECT_EQ(std::string(printed, len), "\x0f\r\n  N1    \r\n  N2    \r\n\r\n");
}

// A spooler or printer file that cannot take the report: the report waits
// for it as for a printer that is not ready, and the report goes through
// once it can (or is given up with Esc).
TEST_F(ReportTest, APrinterSinkThatFailsHoldsTheReportUntilItTakesIt) {
  MakeSample(Names(2));
  InstallNames("NAMES");
  pc::SetPrinterSink(0, "NODIR/OUT.PRN");
  std::vector<std::string> window;
  grid::OnEachWait({[&] {
    window = grid::Text(7, 11, 72, 14);
    std::filesystem::create_directory("NODIR");
  }});
  ReportForm("NAMES TO PRINT");
  EXPECT_FALSE(ReportCancelled);
  ASSERT_EQ(window.size(), 4u);
  EXPECT_EQ(window[1], "║" + Centred("Printer NOT Selected", 7, 72) + "║");
  EXPECT_EQ(window[2], "║" + Centred("Wait for printer-ready or press <Esc> to cancel report", 7, 72) + "║");
  std::ifstream in("NODIR/OUT.PRN", std::ios::binary);
  std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed, "\r\n  N1    \r\n  N2    \r\n\r\n");
  EXPECT_EQ(pc::PrinterStatus(0), 0x90);
  EXPECT_EQ(WindowStackDepth(), 0);

  // Esc gives the report up: nothing is printed later, the port is ready.
  GoTop();
  pc::SetPrinterSink(0, "NODIR2/OUT.PRN");
  grid::AtFirstWait(&window, 7, 11, 72, 14, {grid::kEsc});
  ReportForm("NAMES TO PRINT");
  EXPECT_TRUE(ReportCancelled);
  EXPECT_EQ(pc::PrinterStatus(0), 0x90);
  std::filesystem::create_directory("NODIR2");
  EXPECT_TRUE(pc::PrinterFlush(0));
  EXPECT_FALSE(std::filesystem::exists("NODIR2/OUT.PRN"));
  EXPECT_EQ(WindowStackDepth(), 0);
}

struct FileFault {
  int dos_error;  // 0: a short write, as a full disk gives
  const char* cause;
};

TEST_F(ReportTest, AFileThatCannotBeWrittenOpensTheErrorWindowWithTheCause) {
  const FileFault cases[] = {
      {0, "Disk is full"},
      {19, "Disk is write protected"},
      {20, "Disk drive is an unknown unit"},
      {21, "Drive door not closed, no disk in drive, or disk not inserted properly"},
      {26, "Unknown media type"},
      {29, "Write Error"},
      {31, "Hardware failure"},
  };
  MakeSample(Names(60));
  InstallNames("NAMES");
  for (const FileFault& c : cases) {
    SCOPED_TRACE(c.cause);
    GoTop();
    if (c.dos_error == 0)
      pc::CutFileWrite(1, 10);
    else
      pc::FailFileCall(1, c.dos_error, pc::kCallWrite);
    std::vector<std::string> window;
    grid::AtFirstWait(&window, 3, 11, 76, 14, {grid::kEnter});
    ReportForm("NAMES TO FILE OUT.TXT");
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_EQ(window.size(), 4u);
    EXPECT_EQ(window[1], "║" + Centred("Error Writing Report to File. Press any key to cancel report.", 3, 76) + "║");
    EXPECT_EQ(window[2], "║" + Centred(c.cause, 3, 76) + "║");
    EXPECT_TRUE(ReportCancelled);
    EXPECT_EQ(WindowStackDepth(), 0);
    pc::ResetFileFaults();
  }
}

// A report that goes only to a file is written in pieces while the next are
// made: a piece that could not be written whole stops the report with one
// error window, and nothing after it reaches the file.
TEST_F(ReportTest, AFailedPieceOfALongReportEndsItWithOneWindowAndNothingAfter) {
  FormSpec f = PlainForm();
  f.page_width = 240;
  f.underline = ' ';
  f.columns = {Column("NAME", "", 60, 0), Column("NAME", "", 60, 0), Column("NAME", "", 60, 0)};
  WriteFile("WIDE.RPT", rptfmt::EncodeReportForm(f));
  MakeSample(Names(12000));  // about 2.3 MB of report
  ReportForm("WIDE TO FILE WHOLE.TXT");
  ASSERT_EQ(ErrorNumber, 0);
  ASSERT_FALSE(ReportCancelled);
  std::ifstream in("WHOLE.TXT", std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(whole.size(), size_t(2) << 20);

  int windows = 0;
  std::vector<std::string> window;
  grid::OnEachWait({[&] {
                      window = grid::Text(3, 11, 76, 14);
                      ++windows;
                      grid::Type({grid::kEnter});
                    },
                    [&] {
                      ++windows;
                      grid::Type({grid::kEnter});
                    }});
  GoTop();
  pc::CutFileWrite(2, 10);  // the second piece: a full disk after 10 bytes
  ReportForm("WIDE TO FILE CUT.TXT");
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_TRUE(ReportCancelled);
  EXPECT_EQ(windows, 1);
  ASSERT_EQ(window.size(), 4u);
  EXPECT_EQ(window[2], "║" + Centred("Disk is full", 3, 76) + "║");
  std::ifstream cut_in("CUT.TXT", std::ios::binary);
  const std::string cut{std::istreambuf_iterator<char>(cut_in), std::istreambuf_iterator<char>()};
  ASSERT_GT(cut.size(), size_t(10));
  EXPECT_LT(cut.size(), whole.size() / 2);
  EXPECT_EQ(cut, whole.substr(0, cut.size()));
  EXPECT_EQ(WindowStackDepth(), 0);
}

TEST_F(ReportTest, TheMessageShowsAtTheCursorWhileTheReportIsWritten) {
  MakeSample(Names(2));
  InstallNames("NAMES");
  grid::Fill('.', 0x07);
  pc::GotoXY(5, 3);
  pc::ScriptPrinterStatus(0, 0x08);
  std::vector<std::string> row, attrs;
  // While the printer window is up the message line is blank; it comes back
  // after it, and is erased at the end.
  grid::OnEachWait({[&] {
    row = grid::Text(5, 3, 12, 3);
    pc::ScriptPrinterStatus(0, -1);
  }});
  ReportForm("NAMES TO PRINT MESSAGE=\"Printing\"");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0], "        ");
  EXPECT_EQ(grid::Text(5, 3, 12, 3)[0], "        ");
  EXPECT_EQ(grid::Attrs(5, 3, 12, 3, {{0x07, 'n'}})[0], "nnnnnnnn");
}

}  // namespace

namespace {

struct MessageCase {
  const char* options;
  char attr;  // legend letter of the message's attribute
};

TEST_F(ReportTest, TheMessageIsPaintedWhileTheReportRunsAndBlinksOnRequest) {
  const MessageCase cases[] = {
      {"MESSAGE=\"Working\"", 'm'},        // light cyan on blue
      {"MESSAGE=\"Working\" BLINK", 'b'},  // blue on cyan, blinking
  };
  MakeSample(Names(2));
  InstallNames("NAMES");
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.options);
    GoTop();
    grid::Fill('.', 0x07);
    pc::GotoXY(5, 3);
    std::vector<std::string> text, attrs;
    // A key waiting at the first line end pauses the report: the message is
    // up then.
    pc::PushKey('x', pc::ScanCodeOf('x'));
    grid::AtFirstWait(&text, 5, 3, 11, 3, {grid::Char('y')}, &attrs, {{0x1B, 'm'}, {0xB1, 'b'}});
    ReportForm(std::string("NAMES TO FILE OUT.TXT ") + c.options);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0], "Working");
    EXPECT_EQ(attrs[0], std::string(7, c.attr));
    EXPECT_EQ(grid::Text(5, 3, 11, 3)[0], "       ");
    EXPECT_FALSE(ReportCancelled);
  }
}

bool NotN2() { return RTrim(Peek(1, RecNo())) != "N2"; }

TEST_F(ReportTest, TheReportGoesThroughTheFilterFromTheCurrentRecord) {
  MakeSample(Names(4));
  InstallNames("NAMES");
  Set_Filter_To(NotN2);
  GO(1);
  SKIP(1);  // N3: the report starts where the table stands
  ReportForm("NAMES TO FILE OUT.TXT");
  EXPECT_TRUE(SameLines(Lines("OUT.TXT"), {"", "  N3    ", "  N4    ", ""}));
  GoTop();
  ReportForm("NAMES TO FILE OUT.TXT");
  EXPECT_TRUE(SameLines(Lines("OUT.TXT"), {"", "  N1    ", "  N3    ", "  N4    ", ""}));
  EXPECT_TRUE(dEOF());
}

TEST_F(ReportTest, PrinterChoosesThePort) {
  MakeSample(Names(1));
  InstallNames("NAMES");
  ReportForm("NAMES TO PRINT PRINTER=LPT2 COPIES=3");
  size_t first = 0, second = 0;
  pc::PrintedBytes(0, &first);
  const char* printed = pc::PrintedBytes(1, &second);
  EXPECT_EQ(first, 0u);
  // One copy: COPIES is read but the report is produced once.
  EXPECT_EQ(std::string(printed, second), "\r\n  N1    \r\n\r\n");
}

}  // namespace

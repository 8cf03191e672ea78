// The printer status classes and the printer output stream with its wait on
// the top screen row.
#include "report_fixture.h"

#include "platform/console.h"

namespace {

// The length comes back with the pointer, so the copy needs no terminating zero and keeps zero
// bytes.
std::string Printed() {
  size_t len = 0;
  const char* p = pc::PrintedBytes(0, &len);
  return std::string(p, len);
}

struct StatusCase {
  uint8_t status;
  PrinterClass expected;
};

TEST_F(ReportTest, StatusBytesFallIntoTheirClasses) {
  // In these rows 0x08 outranks 0x10, so 0x18 is still not selected, and 0x20 beside 0x08 turns
  // the class into paper out. Without 0x08, 0x10 is ready only while 0x20 is clear; setting 0x80
  // or 0x40 changes no class here.
  const StatusCase cases[] = {
      {0x90, kPrinterReady},       {0x10, kPrinterReady},    {0xD0, kPrinterReady},    {0x08, kPrinterNotSelected},
      {0x18, kPrinterNotSelected}, {0x28, kPrinterPaperOut}, {0x38, kPrinterPaperOut}, {0x00, kPrinterUnclear},
      {0x30, kPrinterUnclear},     {0x20, kPrinterUnclear},  {0x80, kPrinterUnclear},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(int(c.status));
    EXPECT_EQ(ClassOfStatus(c.status), c.expected);
    pc::ScriptPrinterStatus(0, c.status);
    EXPECT_EQ(PrinterStatusClass(0), c.expected);
  }
}

TEST_F(ReportTest, WithPrintingOffTheStreamShowsNothing) {
  // Dots make a write to the screen visible, blanks included, when the snapshots are compared.
  grid::Fill('.', 0x07);
  std::vector<uint16_t> before = grid::Snapshot();
  PrinterWriteLn("nothing");
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(grid::Snapshot(), before);
  EXPECT_FALSE(PrintOn());
}

TEST_F(ReportTest, WithPrintingOnTheStreamGoesToThePrinter) {
  Set_Print_On();
  EXPECT_TRUE(PrintOn());
  PrinterWrite("AB");
  PrinterWriteLn("C");
  Set_Print_Off();
  PrinterWriteLn("after");
  EXPECT_EQ(Printed(), "ABC\r\n");
  EXPECT_FALSE(PrinterBusy);
}

struct WaitCase {
  int status;
  const char* line;
};

TEST_F(ReportTest, APrinterNotReadyIsWaitedForOnTheTopRow) {
  const WaitCase cases[] = {
      {0x08, "Printer NOT selected. Waiting for printer.  Press <Esc> to abort."},
      {0x28, "Paper OUT. Waiting for printer.  Press <Esc> to abort."},
      {0x00, "Not Selected or Paper Out. Waiting for printer.  Press <Esc> to abort."},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.line);
    grid::StartScreen();
    InitPrinterOutput();
    grid::Fill('.', 0x07);
    pc::GotoXY(10, 5);
    Set_Print_On();
    pc::ScriptPrinterStatus(0, c.status);
    // Stays empty if the write does not wait, which the size check below catches before row[0] is
    // read.
    std::vector<std::string> row;
    // The hook must read the row during the wait, since PrinterWrite puts the old row back before
    // it returns. Setting the status to -1 then lets the wait end and the character through.
    grid::OnEachWait({[&] {
      row = grid::Text(1, 1, 80, 1);
      pc::ScriptPrinterStatus(0, -1);
    }});
    PrinterWrite("X");
    ASSERT_EQ(row.size(), 1u);
    std::string line = c.line;
    // The message is padded over the whole row: the first one has 65 characters, so 15 blanks must
    // replace the dots after it.
    EXPECT_EQ(row[0], line + std::string(80 - line.size(), ' '));
    // The row and the cursor come back; the character is printed.
    EXPECT_EQ(grid::Text(1, 1, 80, 1)[0], std::string(80, '.'));
    EXPECT_EQ(pc::WhereX(), 10);
    EXPECT_EQ(pc::WhereY(), 5);
    EXPECT_EQ(Printed(), "X");
    EXPECT_EQ(ErrorNumber, 0);
  }
}

TEST_F(ReportTest, EscAtThePrinterWaitAbortsThePrinting) {
  Set_Print_On();
  pc::ScriptPrinterStatus(0, 0x08);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {grid::kEsc});
  PrinterWrite("XYZ");
  EXPECT_EQ(ErrorNumber, kErrCritWriteFault);
  EXPECT_EQ(ContextText, "Program Aborted by User due to Printer Error.");
  // Later text is dropped while the abort stands, even with the printer back.
  pc::ScriptPrinterStatus(0, -1);
  PrinterWrite("later");
  EXPECT_EQ(Printed(), "");
}

TEST_F(ReportTest, TheStreamEchoesToTheScreenAndAnAlternateFile) {
  // Printing stays off throughout, so the echo and the alternate file are shown to work without
  // the printer.
  PrinterEcho = true;
  pc::GotoXY(1, 3);
  Set_Alternate_To("ALT.TXT");
  PrinterWriteLn("echo");
  Set_Alternate_Off();
  PrinterWriteLn("only on screen");
  Set_Alternate_To("");
  EXPECT_EQ(grid::Text(1, 3, 4, 3)[0], "echo");
  EXPECT_EQ(grid::Text(1, 4, 14, 4)[0], "only on screen");
  EXPECT_EQ(ReadFile("ALT.TXT"), "echo\r\n");
  EXPECT_EQ(Printed(), "");
}

TEST_F(ReportTest, AnAlternateFileThatCannotBeWrittenRaisesItsError) {
  // /dev/full opens like a normal file but refuses writes for lack of space, so naming the file
  // succeeds and the error comes from PrinterWrite.
  std::filesystem::create_symlink("/dev/full", "FULL.TXT");
  Set_Alternate_To("FULL.TXT");
  ASSERT_EQ(ErrorNumber, 0);
  PrinterWrite("text");
  EXPECT_EQ(ErrorNumber, kErrDiskWrite);
  EXPECT_EQ(ContextText, "Output error, alternate file: FULL.TXT");
  Set_Alternate_To("");
}

}  // namespace

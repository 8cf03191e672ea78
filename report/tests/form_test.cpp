// Loading report forms: hand-built files of both versions, and every way a
// file can fail to be a form.
#include "report_fixture.h"

namespace {

// Stores a counted string at an offset of a hand-built file.
void Counted(std::string& b, size_t at, const std::string& text) {
  // The length is held in the one byte before the characters, so a text of more than 255 would
  // store a wrong count.
  b[at] = static_cast<char>(text.size());
  // Putting in exactly as many bytes as are taken out keeps the length of b and every later offset
  // fixed, as long as the text ends inside b.
  b.replace(at + 1, text.size(), text);
}

// A form of two columns laid out by hand, byte by byte: NAME (10 wide) and
// QTY (8 wide, 2 decimals, totalled), heading "Hand;Made", page width 20,
// left margin 1, no page header.
std::string HandBuilt(const std::string& signature, char underline) {
  // The fixed part takes 1,962 bytes and each column record 393, so two columns make 1962 + 786 =
  // 2748 bytes. What is not set below stays zero.
  std::string b(1962 + 2 * 393, '\0');
  Counted(b, 0, signature);
  // The offsets written as B + n count from byte 114: the column count, for one, lies at byte 114
  // + 778 = 892.
  const size_t B = 114;
  Counted(b, B + 0, "Hand;Made");
  b[B + 768] = 20;  // page width
  b[B + 769] = 1;   // left margin
  b[B + 777] = 1;   // no page header
  b[B + 778] = 2;   // column count
  b[B + 780] = underline;
  const size_t c1 = 1962, c2 = 1962 + 393;
  b[c1] = 1;
  Counted(b, c1 + 1, "NAME");
  Counted(b, c1 + 12, "Name");
  b[c1 + 307] = 10;
  b[c1 + 311] = 1;
  b[c2] = 1;
  Counted(b, c2 + 1, "QTY");
  Counted(b, c2 + 12, "Qty;Units");
  b[c2 + 307] = 8;
  b[c2 + 308] = 2;
  b[c2 + 311] = 1;
  // Offset 392 is the last byte of a 393-byte record.
  b[c2 + 392] = 1;
  return b;
}

// Each ";" starts a new line in a heading. "Hand" is centred in the page width, (20 - 4) / 2 = 8
// blanks; the column rows begin with two blanks plus the left margin of 1.
const std::vector<std::string> kHandBuiltHead = {
    "", "        Hand", "        Made", "", "   Name       Qty      ", "              Units    ",
};
// The total is 1.50 + 12.25 = 13.75 and ends in the same position as the amounts above it: 3 + 10
// + 1 + 8 = 22.
const std::vector<std::string> kHandBuiltTail = {
    "", "   ALPHA          1.50", "   BETA          12.25", "", "*** Total ***", "                 13.75", "",
};

// The first list is taken by value, so the shared expected lines stay unchanged for the other
// tests.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ReportTest, ReadsAHandBuiltVersion280Form) {
  MakeSample({{.name = "ALPHA", .qty = 1.5}, {.name = "BETA", .qty = 12.25}});
  WriteFile("HAND.RPT", HandBuilt("VANTO RPT V2.80", '='));
  std::vector<std::string> head = kHandBuiltHead;
  head.push_back("   ========== ======== ");
  EXPECT_TRUE(SameLines(Report("HAND"), Joined(head, kHandBuiltTail)));
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ReportTest, Version250FormsUnderlineTheirHeadingsWithBlanks) {
  MakeSample({{.name = "ALPHA", .qty = 1.5}, {.name = "BETA", .qty = 12.25}});
  WriteFile("HAND.RPT", HandBuilt("VANTO RPT V2.50", '='));
  // The underline line is blank and so not written at all.
  EXPECT_TRUE(SameLines(Report("HAND"), Joined(kHandBuiltHead, kHandBuiltTail)));
}

// Comparing every byte also covers the defaults the encoder writes, which ties the encoder used by
// the other tests to the hand-made layout.
TEST_F(ReportTest, TheEncoderLaysOutWhatTheHandBuiltFileHolds) {
  rptfmt::FormSpec f;
  f.heading = "Hand;Made";
  f.page_width = 20;
  f.left_margin = 1;
  f.no_page_header = true;
  f.underline = '=';
  f.columns = {Column("NAME", "Name", 10), Column("QTY", "Qty;Units", 8)};
  f.columns[1].decimals = 2;
  f.columns[1].total = true;
  EXPECT_EQ(rptfmt::EncodeReportForm(f), HandBuilt("VANTO RPT V2.80", '='));
}

TEST_F(ReportTest, AFormWithNoColumnsPrintsHeadingsAndNoTotal) {
  MakeSample({{.name = "ALPHA"}});
  rptfmt::FormSpec f = PlainForm();
  f.heading = "Empty";
  WriteFile("NONE.RPT", rptfmt::EncodeReportForm(f));
  EXPECT_TRUE(SameLines(Report("NONE"), {"", "                 Empty", "", "  ", ""}));
}

struct BadForm {
  const char* what;
  std::string bytes;
  uint16_t error;
  std::string text;
};

TEST_F(ReportTest, FilesThatAreNoFormAreRefusedWithTheirError) {
  MakeSample({{.name = "ALPHA"}});
  std::string good = HandBuilt("VANTO RPT V2.80", '-');
  std::string many = rptfmt::EncodeReportForm(PlainForm());
  // Only the count is out of range: the 129 records appended next make the file long enough, so it
  // cannot fail as a short read instead.
  many[114 + 778] = char(129);
  many += std::string(129 * 393, '\0');
  // The second case keeps the first column record whole and 100 of the 393 bytes of the second, so
  // reading fails after a record has already been loaded.
  const BadForm cases[] = {
      {"shorter than 1,962 bytes", good.substr(0, 1961), kErrDiskRead,
       "Error reading report format file BAD.RPT. [ReportForm]"},
      {"a column record cut short", good.substr(0, 1962 + 393 + 100), kErrDiskRead,
       "Error reading report format file BAD.RPT. [ReportForm]"},
      {"another signature", HandBuilt("VANTO RPT V3.00", '-'), kErrInvalidParameter,
       "BAD.RPT not a VANTO report file."},
      {"more than 128 columns", many, kErrInvalidParameter, "BAD.RPT not a VANTO report file."},
  };
  // Measured after the table is open, so its memory belongs to the baseline. Each refused form
  // must bring the heap back to this figure, whatever was loaded before the failure.
  int64_t in_use = pc::HeapInUse();
  for (const BadForm& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("BAD.RPT", c.bytes);
    GoTop();
    ReportForm("BAD TO FILE OUT.TXT");
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ContextText, c.text);
    EXPECT_EQ(pc::HeapInUse(), in_use);
    EXPECT_FALSE(ReportCancelled);
  }
}

TEST_F(ReportTest, AMissingFormIsReportedByName) {
  MakeSample({{.name = "ALPHA"}});
  ReportForm("NOPE TO FILE OUT.TXT");
  EXPECT_EQ(ErrorNumber, kErrFileNotFound);
  EXPECT_EQ(ContextText, "Report form not found (NOPE.RPT). [ReportForm]");
}

TEST_F(ReportTest, ColumnRecordsNeedHeapRoom) {
  MakeSample({{.name = "ALPHA"}});
  WriteFile("HAND.RPT", HandBuilt("VANTO RPT V2.80", '-'));
  int64_t in_use = pc::HeapInUse();
  // Room for the first column record only.
  pc::SetHeapBudget(in_use + 393 + 200);
  // Of the 593 bytes allowed, the first record takes 393; the 200 left cannot hold the second, and
  // the first must be released again.
  ReportForm("HAND TO FILE OUT.TXT");
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Insufficient Memory for Report Form (HAND.RPT).");
  EXPECT_EQ(pc::HeapInUse(), in_use);
}

TEST_F(ReportTest, MemoColumnsNeedABuffer) {
  MakeSample({{.name = "ALPHA", .notes = "text"}});
  rptfmt::FormSpec f = PlainForm();
  f.columns = {Column("NOTES", "Notes", 10)};
  WriteFile("MEMO.RPT", rptfmt::EncodeReportForm(f));
  int64_t in_use = pc::HeapInUse();
  // The one column record fits and leaves at most 100 bytes, too few for the memo buffer. The
  // error then names the memo file and not the form.
  pc::SetHeapBudget(in_use + 393 + 100);
  ReportForm("MEMO TO FILE OUT.TXT");
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Cannot print memos SAMPLE.DBT [ReportForm]");
  EXPECT_EQ(pc::HeapInUse(), in_use);
}

}  // namespace

// Report generation to a file, read back line by line: groups and totals,
// paging, word wrap, memos, value formats and the option text.
#include "report_fixture.h"

namespace {

using rptfmt::FormSpec;

// Builds small report forms in code, writes them as RPT files, runs them over a sample table and
// compares the output with literal lines or bytes. A typical test fills the table with MakeSample,
// adjusts a FormSpec, passes it to Install, then either checks the lines from Report with
// SameLines or calls ReportForm itself and reads OUT.TXT. Install has to come before the run,
// since the form is found by its name, and the table must stand on the record where the report is
// to begin. The expected lines start with two positions for the deletion mark, followed by the
// columns.
void Install(const std::string& name, const FormSpec& f) {
  ReportTest::WriteFile(name + ".RPT", rptfmt::EncodeReportForm(f));
}

// A QTY column with two decimals. With total set, its sum appears under the subtotal and total
// headings; the heading "Qty" has to be emptied by tests that want no heading row.
rptfmt::ColumnSpec Qty(int width, bool total = false) {
  rptfmt::ColumnSpec c = Column("QTY", "Qty", width);
  c.decimals = 2;
  c.total = total;
  return c;
}

// The sums can be followed by hand: subgroup x of group A gives 1 + 2 = 3, its subgroup y gives 3,
// group A 6, group B 4 and the report 10. N3 and N4 share the subgroup value y, yet "* Sub y" is
// printed again for N4, because a new group also begins a new subgroup.
TEST_F(ReportTest, GroupsAndSubgroupsWithSubtotalsAndTotal) {
  MakeSample({{.name = "N1", .qty = 1, .grp = "A", .sub = "x"},
              {.name = "N2", .qty = 2, .grp = "A", .sub = "x"},
              {.name = "N3", .qty = 3, .grp = "A", .sub = "y"},
              {.name = "N4", .qty = 4, .grp = "B", .sub = "y"}});
  FormSpec f = PlainForm();
  f.group_field = "GRP";
  f.group_heading = "Group";
  f.subgroup_field = "SUB";
  f.subgroup_heading = "Sub";
  f.columns = {Column("NAME", "Name", 8), Qty(8, true)};
  Install("GROUPS", f);
  // Detail lines stop at the last column, 2 + 8 + 1 + 8 = 19 characters, while the heading and
  // underline rows also carry that column's gap and are 20 wide. Changing the gap handling in one
  // of the two shows up here.
  EXPECT_TRUE(SameLines(Report("GROUPS"), {
                                              "",
                                              "  Name     Qty      ",
                                              "  -------- -------- ",
                                              "",
                                              "",
                                              "** Group A",
                                              "",
                                              "* Sub x",
                                              "  N1           1.00",
                                              "  N2           2.00",
                                              "",
                                              "* Sub-subtotal *",
                                              "               3.00",
                                              "",
                                              "* Sub y",
                                              "  N3           3.00",
                                              "",
                                              "* Sub-subtotal *",
                                              "               3.00",
                                              "",
                                              "** Subtotal **",
                                              "               6.00",
                                              "",
                                              "** Group B",
                                              "",
                                              "* Sub y",
                                              "  N4           4.00",
                                              "",
                                              "* Sub-subtotal *",
                                              "               4.00",
                                              "",
                                              "** Subtotal **",
                                              "               4.00",
                                              "",
                                              "*** Total ***",
                                              "              10.00",
                                              "",
                                          }));
}

TEST_F(ReportTest, SummaryOnlyPrintsGroupsAndTotalsAndEjectsWhereAsked) {
  MakeSample({{.name = "N1", .qty = 1, .grp = "A"},
              {.name = "N2", .qty = 2, .grp = "A"},
              {.name = "N3", .qty = 4, .grp = "B"}});
  FormSpec f = PlainForm();
  // A blank underline together with empty headings leaves the column heading rows out altogether,
  // so the group heading follows directly after the first form feed.
  f.underline = ' ';
  f.summary_only = true;
  // Where a group starts a new page, the form feed stands on the blank line that otherwise
  // precedes the group heading, which is why the expected list has "\f" where the unejected report
  // has "".
  f.eject_before = f.eject_after = f.eject_per_group = true;
  f.page_length = 30;
  f.group_field = "GRP";
  f.group_heading = "Group";
  f.columns = {Column("NAME", "", 4), Qty(6, true)};
  // Qty fills in its own heading, which would bring the heading row back.
  f.columns[1].heading = "";
  Install("SUMMARY", f);
  // No detail lines. The form feeds: one before the report (after the start
  // codes' line end), one for the page of group B, one after the report.
  EXPECT_TRUE(SameLines(Report("SUMMARY"), {
                                               "",
                                               "\f",
                                               "** Group A",
                                               "",
                                               "** Subtotal **",
                                               "         3.00",
                                               "\f",
                                               "** Group B",
                                               "",
                                               "** Subtotal **",
                                               "         4.00",
                                               "",
                                               "*** Total ***",
                                               "         7.00",
                                               "",
                                               "\f",
                                           }));
}

// Group routines: "G<name>" for each new group value, "S<sub>" for each new
// subgroup value, read from the sample record.
std::string g_last_group, g_last_sub;
// The text stays empty while the group value is unchanged. On a change the ";" splits it into two
// lines, "-----" and "G A" for the first record.
void GroupRoutine(std::string& text) {
  std::string grp = RTrim(Peek(5, RecNo()));
  text = grp == g_last_group ? "" : "-----;G " + grp;
  g_last_group = grp;
  // Forgetting the last subgroup makes SubgroupRoutine speak again after a new group even if its
  // value is the same. Without this, N3 would open group B with no " S y" line, since N2 already
  // had y. It relies on the group routine being asked before the subgroup routine.
  if (!text.empty()) g_last_sub.clear();
}
void SubgroupRoutine(std::string& text) {
  std::string sub = RTrim(Peek(6, RecNo()));
  text = sub == g_last_sub ? "" : " S " + sub;
  g_last_sub = sub;
}

TEST_F(ReportTest, GroupRoutinesWriteTheirLinesAndEachNewGroupOpensWithItsSubgroup) {
  MakeSample({{.name = "N1", .grp = "A", .sub = "x"},
              {.name = "N2", .grp = "A", .sub = "y"},
              {.name = "N3", .grp = "B", .sub = "y"}});
  FormSpec f = PlainForm();
  f.left_margin = 1;
  f.columns = {Column("NAME", "", 4, 0)};
  Install("ROUTINES", f);
  // The remembered values outlive a single run, so they are emptied first; a leftover "A" would
  // suppress the line of the first group.
  g_last_group.clear();
  g_last_sub.clear();
  SetReportGroupProc(GroupRoutine);
  SetReportSubGroupProc(SubgroupRoutine);
  // Detail lines are indented by the left margin of 1 plus the two mark positions. The routines'
  // lines are written without the margin: the blank in " S x" comes from the routine's own text.
  EXPECT_TRUE(SameLines(Report("ROUTINES"), {
                                                "",
                                                "   ----",
                                                "-----",
                                                "G A",
                                                " S x",
                                                "   N1  ",
                                                " S y",
                                                "   N2  ",
                                                "-----",
                                                "G B",
                                                " S y",
                                                "   N3  ",
                                                "",
                                            }));
}

// Each page starts with six header lines, from the page number to the blank line under the column
// headings, so a length of 10 leaves room for four records: R1 to R4, then R5 and R6 on the next
// page. The empty line ahead of the first page is not counted.
TEST_F(ReportTest, PagesBreakAtThePageLengthWithTheirHeaders) {
  std::vector<Sample> rows;
  for (const char* n : {"R1", "R2", "R3", "R4", "R5", "R6"}) rows.push_back({.name = n});
  MakeSample(rows);
  // A bare FormSpec is used because its no_page_header is false, so the page number and date lines
  // are printed.
  FormSpec f;
  f.page_width = 20;
  f.page_length = 10;
  f.columns = {Column("NAME", "Name", 8)};
  Install("PAGES", f);
  std::vector<std::string> page5 = {"Page No. 5", "12/22/26 10:30:00", "", "  Name     ", "  -------- ", ""};
  std::vector<std::string> expected = {""};
  expected.insert(expected.end(), page5.begin(), page5.end());
  for (const char* n : {"  R1      ", "  R2      ", "  R3      ", "  R4      "}) expected.push_back(n);
  expected.push_back("\fPage No. 6");
  // Starts one element in, because "Page No. 5" is replaced by the line that carries the form feed
  // and the number 6.
  expected.insert(expected.end(), page5.begin() + 1, page5.end());
  for (const char* n : {"  R5      ", "  R6      ", ""}) expected.push_back(n);
  EXPECT_TRUE(SameLines(Report("PAGES", "PAGE=5"), expected));
}

// The page check before a subtotal: a subtotal that would begin one line past
// the last line of the page begins the next page, after its header.
TEST_F(ReportTest, ASubtotalOneLinePastThePageBeginsTheNextPage) {
  MakeSample({{.name = "R1", .qty = 1, .grp = "A"}, {.name = "R2", .qty = 2, .grp = "A"}});
  FormSpec f;
  f.page_width = 20;
  f.page_length = 11;  // the page is full after R2
  f.group_field = "GRP";
  f.group_heading = "Group";
  f.columns = {Column("NAME", "Name", 4), Qty(6, true)};
  Install("SUBPAGE", f);
  const std::vector<std::string> header = {"12/22/26 10:30:00", "", "  Name Qty    ", "  ---- ------ ", ""};
  std::vector<std::string> expected = {"", "Page No. 1"};
  expected.insert(expected.end(), header.begin(), header.end());
  for (const char* l : {"", "** Group A", "  R1     1.00", "  R2     2.00", "\fPage No. 2"}) expected.push_back(l);
  expected.insert(expected.end(), header.begin(), header.end());
  // Page 2 is filled to exactly 11 lines: six of header, then a blank line, the subtotal heading,
  // its figure, another blank line and the total heading. The total's figure therefore lands alone
  // on page 3.
  for (const char* l : {"", "** Subtotal **", "         3.00", "", "*** Total ***", "\fPage No. 3"})
    expected.push_back(l);
  expected.insert(expected.end(), header.begin(), header.end());
  for (const char* l : {"         3.00", ""}) expected.push_back(l);
  EXPECT_TRUE(SameLines(Report("SUBPAGE"), expected));
}

// The name has no blanks, so it is cut every 6 characters into ABCDEF, GHIJKL and MNOP. The title
// breaks at blanks: "THAT RUN ON AND ON OVER" is 23 characters, and adding " SEVERAL" would make
// 31, one more than the column holds. The record takes as many lines as its longest column needs,
// and the name column is padded on the fourth.
TEST_F(ReportTest, LongTextsWrapAtBlanksIntoContinuationLines) {
  std::string title =
      "A HUNDRED CHARACTERS OF TITLE THAT RUN ON AND ON OVER SEVERAL LINES OF A NARROW COLUMN UNTIL "
      "IT ENDS";
  ASSERT_EQ(title.size(), 100u);
  MakeSample({{.name = "ABCDEFGHIJKLMNOP", .title = title}, {.name = "SHORT"}});
  FormSpec f = PlainForm();
  f.columns = {Column("NAME", "", 6), Column("TITLE", "", 30, 0)};
  f.underline = ' ';
  Install("WRAP", f);
  EXPECT_TRUE(SameLines(Report("WRAP"), {
                                            "",
                                            "  ABCDEF A HUNDRED CHARACTERS OF TITLE ",
                                            "  GHIJKL THAT RUN ON AND ON OVER       ",
                                            "  MNOP   SEVERAL LINES OF A NARROW     ",
                                            "         COLUMN UNTIL IT ENDS          ",
                                            "  SHORT                                ",
                                            "",
                                        }));
}

// A column of width 0 still contributes its gap, so the two of them put two blanks after the mark
// positions and the third column starts at the fifth character. That column wraps normally, ALPHA
// giving ALP and HA, which shows that the empty ones do not keep the record going.
TEST_F(ReportTest, AColumnOfNoWidthShowsNothingAndEndsItsLine) {
  // Only a hand-made file has such a column: its text must not run on forever.
  MakeSample({{.name = "ALPHA", .notes = "memo"}});
  FormSpec f = PlainForm();
  f.underline = ' ';
  f.columns = {Column("NAME", "", 0), Column("NOTES", "", 0), Column("NAME", "", 3, 0)};
  Install("ZERO", f);
  EXPECT_TRUE(SameLines(Report("ZERO"), {"", "    ALP", "    HA ", ""}));
}

// Wrapping and the memo's own line break both start a new line: "First line of" would be 13
// characters in a column of 12, and "Second" begins afresh although it might follow other text.
// The blank line of double spacing comes after the whole record, not between its continuation
// lines.
TEST_F(ReportTest, MemoColumnsPrintTheSummaryLineByLine) {
  MakeSample({{.name = "ALPHA", .notes = "First line of the memo\nSecond"}, {.name = "BETA"}});
  FormSpec f = PlainForm();
  f.underline = ' ';
  f.double_spacing = true;
  f.columns = {Column("NAME", "", 6), Column("NOTES", "", 12, 0)};
  Install("MEMO", f);
  EXPECT_TRUE(SameLines(Report("MEMO"), {
                                            "",
                                            "  ALPHA  First line  ",
                                            "         of the memo ",
                                            "         Second      ",
                                            "",
                                            "  BETA               ",
                                            "",
                                            "",
                                        }));
}

// A field the table lacks fills its column with question marks, here five, and does not stop the
// report. The expression column leaves three blanks, which with the gaps on both sides makes five
// between the marks and the name. The deleted record is printed as well, with "*" in the first
// mark position.
TEST_F(ReportTest, MissingFieldsPrintQuestionMarksAndExpressionsBlanks) {
  MakeSample({{.name = "ALPHA"}, {.name = "GONE", .deleted = true}});
  FormSpec f = PlainForm();
  f.underline = ' ';
  rptfmt::ColumnSpec expression = Column("", "", 3);
  expression.expression = true;
  f.columns = {Column("NOSUCH", "", 5), expression, Column("NAME", "", 5, 0)};
  Install("MISSING", f);
  EXPECT_TRUE(SameLines(Report("MISSING"), {"", "  ?????     ALPHA", "* ?????     GONE ", ""}));
}

// 1234.50 needs 7 characters, so the column of 6 shows asterisks rather than a cut number, while
// the separators turn it into 1,234.50 in the column of 12. The second record holds the empty
// values: zero, no date and false print as 0.00, "  /  /  " and F, or as blanks where
// blank_when_empty is set.
TEST_F(ReportTest, NumbersDatesAndLogicalsAreFormattedByTheirColumn) {
  MakeSample({{.name = "A", .qty = 1234.5, .born = "12/22/26", .ok = true}, {.name = "B", .qty = 0, .ok = false}});
  FormSpec f = PlainForm();
  f.underline = ' ';
  rptfmt::ColumnSpec sep = Qty(12), narrow = Qty(6), blank = Qty(8);
  sep.heading = narrow.heading = blank.heading = "";
  sep.separators = true;
  blank.blank_when_empty = true;
  rptfmt::ColumnSpec born = Column("BORN", "", 8), born_blank = Column("BORN", "", 8);
  born_blank.blank_when_empty = true;
  rptfmt::ColumnSpec ok = Column("OK", "", 3), ok_blank = Column("OK", "", 3, 0);
  ok_blank.blank_when_empty = true;
  f.columns = {sep, narrow, blank, born, born_blank, ok, ok_blank};
  Install("VALUES", f);
  EXPECT_TRUE(SameLines(Report("VALUES"), {
                                              "",
                                              "  "
                                              "    1,234.50"
                                              " "
                                              "******"
                                              " "
                                              " 1234.50"
                                              " "
                                              "12/22/26"
                                              " "
                                              "12/22/26"
                                              " "
                                              " T "
                                              " "
                                              " T ",
                                              "  "
                                              "        0.00"
                                              " "
                                              "  0.00"
                                              " "
                                              "        "
                                              " "
                                              "  /  /  "
                                              " "
                                              "        "
                                              " "
                                              " F "
                                              " "
                                              "   ",
                                              "",
                                          }));
}

TEST_F(ReportTest, ATableAtItsEndGivesHeadingsAndATotalOfZeros) {
  MakeSample({{.name = "A", .qty = 5}});
  // Moves past the last record on purpose. The report starts at the current record, so no detail
  // line is due, and the 5 in the table must not reach the total.
  GoBottom();
  SKIP(1);
  ASSERT_TRUE(dEOF());
  FormSpec f = PlainForm();
  f.columns = {Column("NAME", "Name", 4), Qty(6, true)};
  ReportTest::WriteFile("EMPTY.RPT", rptfmt::EncodeReportForm(f));
  ReportForm("EMPTY TO FILE OUT.TXT");
  EXPECT_TRUE(SameLines(Lines("OUT.TXT"),
                        {"", "  Name Qty    ", "  ---- ------ ", "", "", "*** Total ***", "         0.00", ""}));
}

TEST_F(ReportTest, OptionsSetHeadingCodesAndBothDestinations) {
  MakeSample({{.name = "A"}});
  FormSpec f = PlainForm();
  f.page_width = 20;
  f.underline = ' ';
  f.columns = {Column("NAME", "", 4, 0)};
  Install("OPTS", f);
  // Words in any case, blanks around "=", braces ignored, codes decoded.
  ReportForm("opts to print to file out.txt{precode= \"<15>\"} heading = \"My Title\" postcode=\"<27>E\"");
  EXPECT_EQ(ErrorNumber, 0);
  std::string file = ReadFile("OUT.TXT");
  // The title is centred in the page width of 20: (20 - 8) / 2 = 6 blanks. The literal is split
  // after \x1b because E is a hexadecimal digit and would otherwise be read as part of the escape;
  // the same goes for the split literals in the next test.
  EXPECT_EQ(file,
            "\x0f\r\n      My Title\r\n\r\n  A   \r\n\x1b"
            "E\r\n");
  // Port 0 is LPT1, the port used when no PRINTER option is given. Comparing with the file's bytes
  // checks that both destinations receive the same text, codes included.
  size_t len = 0;
  const char* printed = pc::PrintedBytes(0, &len);
  EXPECT_EQ(std::string(printed, len), file);
}

TEST_F(ReportTest, PrinterCodesGoToTheFileAndNeverToTheScreen) {
  MakeSample({{.name = "A"}});
  FormSpec f = PlainForm();
  f.page_width = 10;
  f.heading = "H";
  f.heading_codes = "<27>E";
  f.after_codes = "<27>F";
  f.underline = ' ';
  f.columns = {Column("NAME", "", 2, 1)};
  f.columns[0].codes_before = "<15>";
  f.columns[0].codes_after = "<18>";
  Install("CODES", f);
  std::vector<std::string> screen;
  // Has to be set up before the call, because ReportForm returns only when the report is over; the
  // screen is captured at the first wait, which Enter then ends.
  grid::AtFirstWait(&screen, 1, 1, 6, 3, {grid::kEnter});
  ReportForm("CODES TO FILE OUT.TXT TO SCREEN");
  EXPECT_EQ(ReadFile("OUT.TXT"),
            "\r\n\x1b"
            "E    H\r\n\x1b"
            "F\r\n  \x0f"
            "A \x12\r\n\r\n");
  // On the screen: the heading, a blank row, the detail line, no codes.
  EXPECT_EQ(screen, (std::vector<std::string>{"    H ", "      ", "  A   "}));
}

TEST_F(ReportTest, AppendAddsToTheFile) {
  MakeSample({{.name = "A"}});
  FormSpec f = PlainForm();
  f.underline = ' ';
  f.columns = {Column("NAME", "", 4, 0)};
  Install("APP", f);
  ReportForm("APP TO FILE OUT");
  // The first report leaves the table at its end; without going back to the top, the second would
  // add no detail line.
  GoTop();
  ReportForm("APP TO FILE OUT APPEND");
  EXPECT_EQ(ReadFile("OUT.TXT"), "\r\n  A   \r\n\r\n\r\n  A   \r\n\r\n");
}

struct BadOptions {
  const char* text;
  std::string context;
};

// This test installs no form X, yet the errors concern the file name, so the destination is
// checked before the form is opened. The messages quote the names in upper case, which also shows
// that the table is recognised whatever the case typed.
TEST_F(ReportTest, OptionTextsThatNameNothingAreRefused) {
  MakeSample({{.name = "A"}});
  const BadOptions cases[] = {
      {"   ", "RPT file not specified. (ReportForm)"},
      {"X TO FILE /no/such/dir/out.txt", "/NO/SUCH/DIR/OUT.TXT not a valid DOS filename (ReportForm)"},
      // The open table and its memo file are never written over.
      {"X TO FILE sample.dbf", "SAMPLE.DBF not a valid DOS filename (ReportForm)"},
      {"X TO FILE SAMPLE.DBT", "SAMPLE.DBT not a valid DOS filename (ReportForm)"},
  };
  // Both files are read before the refused calls so that the comparison at the end detects any
  // write to them, even one made ahead of the error.
  std::string table = ReadFile("SAMPLE.DBF"), memo = ReadFile("SAMPLE.DBT");
  for (const BadOptions& c : cases) {
    SCOPED_TRACE(c.text);
    ReportForm(c.text);
    EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
    // The cases share one error number, so only the context text tells which of the checks refused
    // the option.
    EXPECT_EQ(ContextText, c.context);
  }
  EXPECT_EQ(ReadFile("SAMPLE.DBF"), table);
  EXPECT_EQ(ReadFile("SAMPLE.DBT"), memo);
}

}  // namespace

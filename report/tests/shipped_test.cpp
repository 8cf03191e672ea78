// The report forms shipped in data/: each is what the form compiler makes of
// its description in tools/forms/, and each loads against its table with
// every column finding its field. Also the compiler's own refusals.
#include "report_fixture.h"

#include <cstdio>

namespace {

const std::string kSource = PAGINOR_SOURCE_DIR;

// Runs the form compiler; its exit code, with what it wrote to stderr.
int Compile(const std::string& source, const std::string& output, std::string* messages = nullptr) {
  // Quotes keep a path with blanks as one argument in the shell; stderr lands in the current
  // directory, which is the scratch directory.
  std::string command = std::string("'") + PAGINOR_RPTC + "' '" + source + "' '" + output + "' 2>err.txt";
  int status = std::system(command.c_str());
  if (messages) *messages = ReportTest::ReadFile("err.txt");
  // system() returns a wait status, not the exit code. A compiler ended by a signal gives -1,
  // which cannot pass for the 0 or 1 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The headings stand in left-to-right order, because the test looks for each one after the end of
// the last; the first also picks out the heading line.
struct Shipped {
  const char* form;
  std::vector<FieldEntry> fields;
  std::vector<std::string> headings;  // words of the column heading line
};

std::vector<FieldEntry> ArticleFields() {
  std::vector<FieldEntry> f = {MakeField("CATALOG_ID", 'C', 26), MakeField("MAGAZINE", 'C', 30),
                               MakeField("DATE", 'C', 8),        MakeField("ART_TITLE", 'C', 40),
                               MakeField("PAGE", 'C', 4),        MakeField("AUTHOR", 'C', 30),
                               MakeField("ART_CAT", 'C', 20)};
  for (int i = 1; i <= 5; ++i) f.push_back(MakeField("QKKEY" + std::to_string(i), 'C', 20));
  f.push_back(MakeField("ARTICLE", 'M', 10));
  return f;
}

TEST_F(ReportTest, ShippedFormsAreTheirCompiledDescriptionsAndFindEveryField) {
  const Shipped cases[] = {
      {"PAGNOR", ArticleFields(), {"Magazine", "Issue", "Title", "Page", "Author", "Category", "Catalog"}},
      {"PAGNOR1", ArticleFields(), {"Title", "Page", "Author", "Category"}},
      {"PAGNOR2", ArticleFields(), {"Title", "Magazine", "Issue", "Category", "Summary"}},
      {"CATALOG",
       {MakeField("CATALOG_ID", 'C', 6), MakeField("GROUP", 'C', 20), MakeField("CATLG_DESC", 'C', 30)},
       {"Number", "Description"}},
      {"MAGAZINE", {MakeField("MAGAZINE", 'C', 30)}, {"Magazine"}},
      {"CATEGORY", {MakeField("CATEGORY", 'C', 20)}, {"Category"}},
  };
  for (const Shipped& c : cases) {
    SCOPED_TRACE(c.form);
    std::string name = c.form;
    std::string shipped = ReadFile(kSource + "/data/" + name + ".RPT");
    // ReadFile gives an empty text for a missing file, so this stops the test before a compiled
    // form is compared with nothing.
    ASSERT_FALSE(shipped.empty());
    ASSERT_EQ(Compile(kSource + "/tools/forms/" + name + ".form", "FRESH.RPT"), 0);
    EXPECT_EQ(ReadFile("FRESH.RPT"), shipped);

    // One record of its table, printed through the shipped form.
    std::vector<FieldEntry> fields = c.fields;
    TableDescriptor d;
    CreateDbf(d, "T" + name, static_cast<uint8_t>(fields.size()), fields.data());
    Select(2);
    // No record variable is bound, since the field layout differs between cases; a blank record is
    // enough to make the report print its columns.
    USE("T" + name, nullptr, 0);
    ClearRecord();
    Append();
    GoTop();
    WriteFile(name + ".RPT", shipped);
    ReportForm(name + " TO FILE OUT.TXT");
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    std::string text = ReadFile("OUT.TXT");
    // A '?' in the output is taken as the mark of a column whose field was not found; the blank
    // record brings none of its own.
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
    std::string heading_line;
    // The last match wins, so a page title above the columns that holds the same word is passed
    // over. With no match the line stays empty and the headings below fail.
    for (const std::string& line : Lines("OUT.TXT"))
      if (line.find(c.headings[0]) != std::string::npos) heading_line = line;
    size_t at = 0;
    for (const std::string& h : c.headings) {
      size_t found = heading_line.find(h, at);
      EXPECT_NE(found, std::string::npos) << h << " in |" << heading_line << "|";
      // The next search starts after this word, which checks the order as well: "Title" found at 0
      // makes "Page" count only from 5 on. After a miss the position stays, so the remaining words
      // are still tested.
      at = found == std::string::npos ? at : found + h.size();
    }
    USE("", nullptr, 0);
  }
}

struct BadSource {
  const char* text;
  const char* message;
};

TEST_F(ReportTest, TheCompilerRefusesFaultyDescriptionsByLine) {
  // Lines count from 1. A missing field belongs to no single line, so its message gives the
  // column's number instead.
  const BadSource cases[] = {
      {"version = 2.80\ncolour = red\n", "BAD.form:2: unknown form key 'colour'\n"},
      {"[column]\nfield = NAME\nwidth = 300\n", "BAD.form:3: '300' is not a number from 0 to 255\n"},
      {"[column]\nfield = ABCDEFGHIJK\n", "BAD.form:2: text of 11 characters; the field holds 10\n"},
      {"[column]\nheading = a;b;c;d\nfield = X\n", "BAD.form:2: a column heading has at most three lines\n"},
      {"[column]\nwidth = 5\n", "BAD.form: column 1 names no field\n"},
      {"double_spacing = maybe\n", "BAD.form:1: 'maybe' is neither yes nor no\n"},
      {"page_width 80\n", "BAD.form:1: expected key = value\n"},
  };
  for (const BadSource& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("BAD.form", c.text);
    // An output left by an earlier case would make the last check fail for the wrong reason.
    std::remove("BAD.RPT");
    std::string messages;
    EXPECT_EQ(Compile("BAD.form", "BAD.RPT", &messages), 1);
    EXPECT_EQ(messages, c.message);
    EXPECT_FALSE(std::filesystem::exists("BAD.RPT"));
  }
}

TEST_F(ReportTest, TheCompilerKeepsQuotedBlanksAndReadsEveryKey) {
  WriteFile("ALL.form",
            "# every key once\n"
            "version = 2.50\nheading = \" Two; Lines \"\nheading_codes = <27>E\nafter_codes = <27>F\n"
            "page_width = 100\nleft_margin = 2\nright_margin = 3\ntop_margin = 4\nbottom_margin = 5\n"
            "page_length = 60\ndouble_spacing = yes\neject_before = yes\neject_after = yes\n"
            "no_page_header = yes\nunderline = =\ngroup_field = GRP\ngroup_heading = Group\n"
            "summary_only = yes\neject_per_group = yes\nsubgroup_field = SUB\nsubgroup_heading = Sub\n"
            "\n[column]\nfield = QTY\nheading = Qty;Units\ncodes_before = <15>\ncodes_after = <18>\n"
            "width = 9\ndecimals = 2\ngap = 3\nseparators = yes\nblank_when_empty = yes\ntotal = yes\n"
            "[column]\nexpression = yes\nwidth = 4\n");
  ASSERT_EQ(Compile("ALL.form", "ALL.RPT"), 0);
  rptfmt::FormSpec f;
  f.old_version = true;
  f.heading = " Two; Lines ";
  f.heading_codes = "<27>E";
  f.after_codes = "<27>F";
  f.page_width = 100;
  // The margins all differ, so a value stored in the wrong one changes the encoded bytes.
  f.left_margin = 2;
  f.right_margin = 3;
  f.top_margin = 4;
  f.bottom_margin = 5;
  f.page_length = 60;
  f.double_spacing = f.eject_before = f.eject_after = f.no_page_header = true;
  f.underline = '=';
  f.group_field = "GRP";
  f.group_heading = "Group";
  f.summary_only = f.eject_per_group = true;
  f.subgroup_field = "SUB";
  f.subgroup_heading = "Sub";
  rptfmt::ColumnSpec qty = Column("QTY", "Qty;Units", 9, 3);
  qty.codes_before = "<15>";
  qty.codes_after = "<18>";
  qty.decimals = 2;
  qty.separators = qty.blank_when_empty = qty.total = true;
  // An expression column may leave out its field, unlike the column refused in the test above.
  // Keys it does not name must come out as the ColumnSpec defaults.
  rptfmt::ColumnSpec expression;
  expression.expression = true;
  expression.width = 4;
  f.columns = {qty, expression};
  // Comparing the whole file also catches a key that is accepted but not stored, as long as its
  // value here differs from the default.
  EXPECT_EQ(ReadFile("ALL.RPT"), rptfmt::EncodeReportForm(f));
}

}  // namespace

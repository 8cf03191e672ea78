// Memo files shared with other dBASE tools: what we write is read back by
// dbfread, XBase and pgdbf; what python-dbf and XBase write is read here,
// takes new memos without harm to the old ones and survives PackMemoFile.
#include <map>

#include "memo/tests/memo_fixture.h"

namespace {

class MemoInteropTest : public MemoTest {
 protected:
  static std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
      out += d[c >> 4];
      out += d[c & 15];
    }
    return out;
  }
  static std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < out.size()) {
      size_t nl = out.find('\n', at);
      if (nl == std::string::npos) nl = out.size();
      v.push_back(out.substr(at, nl - at));
      at = nl + 1;
    }
    return v;
  }
  static bool Have(const std::string& probe) { return Run(probe + " >/dev/null 2>&1; echo $?") == "0\n"; }

  // Memo texts of field `field` as dbfread reads them, hex-coded ("None").
  static std::vector<std::string> Dbfread(const std::string& table, const std::string& field = "NOTES") {
    return Lines(Run(std::string(MEMO_TEST_PYTHON) + " -c 'import dbfread; t=dbfread.DBF(\"" + table +
                     "\",encoding=\"cp437\"); [print(\"None\" if r[\"" + field + "\"] is None else r[\"" + field +
                     "\"].encode(\"cp437\").hex()) for r in t.records]'"));
  }
  // The same through XBase ("undef" for no memo).
  static std::vector<std::string> XbaseRead(const std::string& table) {
    return Lines(
        Run("perl -MXBase -e '$t=XBase->new(shift) or die XBase->errstr; for(0..$t->last_record)"
            "{my @r=$t->get_record($_); my $m=$r[2]; print defined $m ? unpack(\"H*\",$m) : \"undef\", \"\\n\"}' " +
            table));
  }
  // The same through pgdbf (COPY rows: name TAB notes, with backslash escapes).
  static std::vector<std::string> PgdbfRead(const std::string& table, const std::string& memo) {
    std::vector<std::string> rows;
    bool in_copy = false;
    for (const std::string& line : Lines(Run("pgdbf -P -m " + memo + " " + table))) {
      if (line.rfind("\\COPY", 0) == 0) {
        in_copy = true;
        continue;
      }
      if (!in_copy) continue;
      if (line == "\\.") break;
      std::string v = line.substr(line.find('\t') + 1), text;
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
          char c = v[++i];
          text += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
          text += v[i];
        }
      }
      rows.push_back(Hex(text));
    }
    return rows;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
  }
  // A text of about n bytes in lines of at most 60 characters.
  static std::vector<std::string> TextOf(size_t n, char c) {
    std::vector<std::string> lines;
    size_t total = 0;
    while (total < n) {
      size_t len = std::min<size_t>(60, n - total);
      std::string l(len, c);
      l[0] = static_cast<char>('A' + lines.size() % 26);
      lines.push_back(l);
      total += len + 2;
    }
    return lines;
  }
};

TEST_F(MemoInteropTest, OurMemosReadTheSameInDbfreadXbaseAndPgdbf) {
  ASSERT_TRUE(Have(std::string(MEMO_TEST_PYTHON) + " -c 'import dbfread'")) << "python3-dbfread missing";
  OpenArt();
  // Texts ending just before, on and after block edges, and a longer one.
  std::vector<std::vector<std::string>> texts = {{"One line"},
                                                 TextOf(509, 'a'),
                                                 TextOf(510, 'b'),
                                                 TextOf(511, 'c'),
                                                 TextOf(512, 'd'),
                                                 TextOf(513, 'e'),
                                                 TextOf(1500, 'f'),
                                                 {"Zwei", "",
                                                  "Zeilen \x81"
                                                  "ber"}};
  std::vector<std::string> want;
  for (size_t i = 0; i < texts.size(); ++i) {
    AddRecord("R" + std::to_string(i), WriteLines(texts[i]));
    want.push_back(Hex(Joined(texts[i])));
  }
  USE("", nullptr, 0);
  EXPECT_EQ(Dbfread("ART.DBF"), want);
  if (Have("perl -MXBase -e 1")) {
    EXPECT_EQ(XbaseRead("ART.DBF"), want);
  }
  if (Have("which pgdbf")) {
    EXPECT_EQ(PgdbfRead("ART.DBF", "ART.DBT"), want);
  }
}

struct ForeignWriter {
  std::string name;
  std::string script;  // writes T.dbf / T.dbt in the current directory
};

TEST_F(MemoInteropTest, ForeignMemosReadHereTakeNewMemosAndSurvivePack) {
  ASSERT_TRUE(Have(std::string(MEMO_TEST_PYTHON) + " -c 'import dbf'")) << "python3-dbf missing";
  // Records: a two-line memo, an empty memo, a memo over several blocks
  // (the last block unpadded), a blank memo field.
  const std::string long_text = "\\r\\n\".join([\"line %d %s\" % (i, \"z\"*60) for i in range(12)]) + \"";
  const ForeignWriter writers[] = {
      {"python-dbf",
       std::string(MEMO_TEST_PYTHON) +
           " -c 'import dbf\nt=dbf.Table(\"T.dbf\",\"name C(10); notes M\",dbf_type=\"db3\",codepage=\"cp437\")\n"
           "t.open(dbf.READ_WRITE)\nt.append((\"one\",\"first memo\\r\\nline two\"))\nt.append((\"two\",\"\"))\n"
           "t.append((\"three\",\"" +
           long_text + "\"))\nt.append((\"four\",))\nt.close()'"},
      {"XBase",
       "perl -MXBase -e '$t=XBase->create(name=>\"T.dbf\",field_names=>[\"NAME\",\"NOTES\"],"
       "field_types=>[\"C\",\"M\"],field_lengths=>[10,10],field_decimals=>[0,0]) or die XBase->errstr;"
       "$t->set_record(0,\"one\",\"first memo\\r\\nline two\"); $t->set_record(1,\"two\",\"\");"
       "$t->set_record(2,\"three\",join(\"\\r\\n\",map {\"line $_ \".(\"z\" x 60)} 0..11));"
       "$t->set_record(3,\"four\",undef); $t->close;'"},
  };
  std::vector<std::string> long_lines;
  for (int i = 0; i < 12; ++i) long_lines.push_back("line " + std::to_string(i) + " " + std::string(60, 'z'));
  for (const ForeignWriter& w : writers) {
    SCOPED_TRACE(w.name);
    if (w.name == "XBase" && !Have("perl -MXBase -e 1")) continue;
    std::filesystem::remove("T.dbf");
    std::filesystem::remove("T.dbt");
    ASSERT_EQ(Run(w.script), "");
    ASSERT_TRUE(std::filesystem::exists("T.dbt"));
    USE("T", &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    ASSERT_EQ(RecCount(), 4);

    // Read here: text up to the first 1A; an empty or blank memo is empty.
    GO(1);
    EXPECT_EQ(ReadLines(rec_.notes), (std::vector<std::string>{"first memo", "line two"}));
    GO(2);
    auto two = ReadLines(rec_.notes);
    EXPECT_TRUE(two.empty() || two == std::vector<std::string>{""}) << two.size();
    GO(3);
    EXPECT_EQ(ReadLines(rec_.notes), long_lines);
    GO(4);
    EXPECT_EQ(rec_.notes, 0);

    // New memos: a changed one for record 2, one for record 4, a new record.
    GO(2);
    rec_.notes = WriteLines({"written here", "for two"});
    Replace();
    GO(4);
    rec_.notes = WriteLines({"four's memo"});
    Replace();
    AddRecord("five", WriteLines(TextOf(700, 'q')));
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    USE("", nullptr, 0);
    std::string long_joined;
    for (size_t i = 0; i < long_lines.size(); ++i) long_joined += (i ? "\r\n" : "") + long_lines[i];
    std::vector<std::string> want = {Hex("first memo\r\nline two"), Hex("written here\r\nfor two\r\n"),
                                     Hex(long_joined), Hex("four's memo\r\n"), Hex(Joined(TextOf(700, 'q')))};
    EXPECT_EQ(Dbfread("T.dbf"), want) << "the old memos are untouched";

    // Pack: every summary still reads the same, in dbfread too.
    USE("T", &rec_, sizeof rec_);
    auto before = Bytes("T.dbt");
    PackMemoFile();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_LE(Bytes("T.dbt").size(), before.size());
    EXPECT_FALSE(std::filesystem::exists("T.DBT")) << "the pack replaced the file under its own name";
    GO(1);
    EXPECT_EQ(ReadLines(rec_.notes), (std::vector<std::string>{"first memo", "line two"}));
    USE("", nullptr, 0);
    EXPECT_EQ(Dbfread("T.dbf"), want);
    if (Have("perl -MXBase -e 1")) {
      std::vector<std::string> xb = want;
      EXPECT_EQ(XbaseRead("T.dbf"), xb);
    }
  }
}

}  // namespace

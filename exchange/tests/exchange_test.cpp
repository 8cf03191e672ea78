// Fitting texts into article fields, code page 437 and UTF-8, and the CSV
// and BibTeX readers and writers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "exchange/formats.h"
#include "platform/pc.h"

namespace {

class Exchange : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test and runs SetUp before its body, so the platform
  // is started ahead of any conversion.
  void SetUp() override { pc::StartTestPlatform(); }
};

ArticleText Blank() { return ArticleText(); }

// One row of the table below: a single column is set and the others stay blank. Either stored or
// message is given, and a null stored means that FitArticle must refuse the value.
struct FitCase {
  const char* column;  // column set
  const char* value;   // its text
  FitOptions options;
  const char* stored;   // the field as stored (nullptr: refused)
  const char* message;  // the refusal (when stored is nullptr)
};

// The stored bytes of the field that the column fills.
std::string Stored(const FittedArticle& f, const std::string& column) {
  // The catalog's group and number share one field, as do month and year, so a case that sets one
  // of a pair also shows how the other half is left. An unlisted column gives an empty text.
  const ArticleRecord& r = f.record;
  if (column == "catalog_group" || column == "catalog_number") return r.catalog_id.str();
  if (column == "magazine") return r.magazine.str();
  if (column == "issue_month" || column == "issue_year") return r.date.str();
  if (column == "title") return r.art_title.str();
  if (column == "page") return r.page.str();
  if (column == "author") return r.author.str();
  if (column == "category") return r.art_cat.str();
  if (column == "key1") return r.qkkey[0].str();
  return "";
}

TEST_F(Exchange, ValuesAreStoredAsTheEntryFormStoresThem) {
  const std::string pad30(30, ' ');
  // The expected texts are full field widths in code page 437, where \x90 and \x9A are the
  // upper-case letters for the accented ones given. The first option permits cutting and the
  // second permits a ? for a missing character. Cutting applies to texts but not to numbers, since
  // a shortened number would be another number. Leading zeros go before the digits are counted, so
  // "0000000042" still fits the six digits of the catalog number.
  const FitCase cases[] = {
      {"magazine", "  byte ", {}, "BYTE                          ", nullptr},
      {"magazine", "caf\xC3\xA9", {}, "CAF\x90                          ", nullptr},
      {"title",
       "\xC3\xBC"
       "ber",
       {},
       "\x9A"
       "BER                                    ",
       nullptr},
      {"issue_month", "3", {}, "03-     ", nullptr},
      {"issue_month", "Dec", {}, "12-     ", nullptr},
      {"issue_month", "september", {}, "09-     ", nullptr},
      {"issue_year", "1987", {}, "  -1987 ", nullptr},
      {"issue_month", "13", {}, nullptr, "\"13\" is not a month (1 to 12)"},
      {"issue_year", "87", {}, nullptr, "\"87\" is not a year (four digits)"},
      {"page", "12", {}, "12  ", nullptr},
      {"page", "xii", {}, nullptr, "\"xii\" is not a page number (digits only)"},
      {"page", "12345", {}, nullptr, "\"12345\" has 5 digits; the field holds 4 (a number is never cut)"},
      {"page", "12345", {true, false}, nullptr, "\"12345\" has 5 digits; the field holds 4 (a number is never cut)"},
      {"page", "00012", {}, "12  ", nullptr},
      {"catalog_number", "0042", {}, "                        42", nullptr},
      {"catalog_number", "0000000042", {}, "                        42", nullptr},
      {"catalog_number",
       "1234567",
       {true, false},
       nullptr,
       "\"1234567\" has 7 digits; the field holds 6 (a number is never cut)"},
      {"catalog_group", "languages", {}, "LANGUAGES                 ", nullptr},
      {"author",
       "\xE2\x82\xAC uro",
       {},
       nullptr,
       "the character \"\xE2\x82\xAC\" has no form in code page 437 (--replace writes ? for it)"},
      {"author", "\xE2\x82\xAC uro", {false, true}, "? URO                         ", nullptr},
      {"key1", "a\nb", {}, nullptr, "a line break in a one-line field"},
      {"key1",
       "ABCDEFGHIJKLMNOPQRSTU",
       {},
       nullptr,
       "\"ABCDEFGHIJKLMNOPQRSTU\" is 21 characters long; the field holds 20 (--truncate cuts it)"},
      {"key1", "ABCDEFGHIJKLMNOPQRSTU", {true, false}, "ABCDEFGHIJKLMNOPQRST", nullptr},
  };
  // The assertions that follow end the whole test at the first wrong outcome, so the trace is what
  // tells which row it was.
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = \"" + c.value + "\"");
    ArticleText a = Blank();
    // The column is looked up by name, so the table does not depend on the order of the columns.
    for (int i = 0; i < kArticleColumns; ++i)
      if (kArticleColumnNames[i] == std::string(c.column)) ArticleColumn(a, i) = c.value;
    FittedArticle f;
    std::string field, message;
    bool ok = FitArticle(a, c.options, &f, &field, &message);
    if (c.stored != nullptr) {
      ASSERT_TRUE(ok) << field << ": " << message;
      EXPECT_EQ(Stored(f, c.column), c.stored);
    } else {
      ASSERT_FALSE(ok);
      // The refusal names the column by the same name the table uses, apart from the message, so a
      // caller can put the two together.
      EXPECT_EQ(field, c.column);
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST_F(Exchange, BlankArticleIsStoredBlankAtFullWidth) {
  FittedArticle f;
  std::string field, message;
  // Blank fields are filled with blanks to their width, not with zero bytes. The date too is eight
  // blanks: the hyphen appears once a month or a year is given, as in "03-     ".
  ASSERT_TRUE(FitArticle(Blank(), {}, &f, &field, &message));
  EXPECT_EQ(f.record.catalog_id.str(), std::string(26, ' '));
  EXPECT_EQ(f.record.date.str(), std::string(8, ' '));
  EXPECT_EQ(f.record.qkkey[4].str(), std::string(20, ' '));
  EXPECT_EQ(int32_t{f.record.article}, 0);
  EXPECT_TRUE(f.summary_lines.empty());
}

TEST_F(Exchange, SummaryKeepsItsCaseAndSplitsLongLinesAtABlank) {
  ArticleText a = Blank();
  std::string long_line;
  for (int i = 0; i < 60; ++i) long_line += "word ";  // 300 characters
  // Mixes CR LF with plain LF and ends in empty lines. Three stored lines are expected: the short
  // one and the two pieces of the long one, with the empty ones at the end dropped.
  a.summary = "Mixed Case\r\n" + long_line + "\n\n\n";
  FittedArticle f;
  std::string field, message;
  ASSERT_TRUE(FitArticle(a, {}, &f, &field, &message));
  ASSERT_EQ(f.summary_lines.size(), 3u);
  EXPECT_EQ(f.summary_lines[0], "Mixed Case");
  // 51 words of five characters, less the last blank, make 254. The blank at the cut belongs to
  // neither piece, and the remaining 9 words form the next line.
  EXPECT_EQ(f.summary_lines[1].size(), 254u);  // 51 words and the blanks between them
  EXPECT_EQ(f.summary_lines[1].substr(240), "word word word");
  // The blank at the very end of the long line is kept: blanks are lost at a cut, not at the end
  // of a line.
  EXPECT_EQ(f.summary_lines[2], "word word word word word word word word word ");
}

TEST_F(Exchange, ExportTextsFromAStoredRecord) {
  // The record is filled at full width, as FitArticle leaves it. Reading it back must take off the
  // padding, split the catalog into group and number, split the date at its hyphen and turn the
  // code page bytes into UTF-8.
  ArticleRecord r{};
  r.catalog_id.assign("LANGUAGES               42");
  r.magazine.assign("CAF\x90 " + std::string(25, ' '));
  r.date.assign("03-1987 ");
  r.page.assign("12  ");
  // The two empty lines at the end must not show up as line breaks in the summary.
  ArticleText a = ArticleToText(r, {"line 1", "line \x81", "", ""});
  EXPECT_EQ(a.catalog_group, "LANGUAGES");
  EXPECT_EQ(a.catalog_number, "42");
  EXPECT_EQ(a.magazine, "CAF\xC3\x89");
  EXPECT_EQ(a.issue_month, "03");
  EXPECT_EQ(a.issue_year, "1987");
  EXPECT_EQ(a.page, "12");
  EXPECT_EQ(a.summary, "line 1\nline \xC3\xBC");
}

TEST_F(Exchange, EveryCodePage437CharacterSurvivesTheRoundTrip) {
  // Goes through every byte value but 0, LF and CR. Each one needs a UTF-8 form of its own: if two
  // bytes shared one, at least one of them would come back changed.
  for (int b = 1; b < 256; ++b) {
    if (b == '\n' || b == '\r') continue;
    std::string cp(1, static_cast<char>(b)), back, bad;
    ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(cp), false, &back, &bad)) << b;
    EXPECT_EQ(back, cp) << b;
  }
}

TEST_F(Exchange, CsvRowsQuoteOnlyWhatNeedsIt) {
  // A comma, a quote, a line break or a leading blank calls for quotes, and inner quotes are
  // doubled. The empty last field stays bare, so the row ends in a comma before CR LF.
  EXPECT_EQ(CsvRow({"plain", "a,b", "say \"hi\"", "two\nlines", " lead", ""}),
            "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\" lead\",\r\n");
  // A carriage return alone ends a record for a CSV reader: the field that
  // holds one is quoted, and reads back whole.
  const std::vector<std::string> cr = {"cr\ronly", "end\r"};
  EXPECT_EQ(CsvRow(cr), "\"cr\ronly\",\"end\r\"\r\n");
  std::vector<CsvRecord> rows;
  std::string error;
  ASSERT_TRUE(ParseCsv(CsvRow(cr), &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fields, cr);
}

TEST_F(Exchange, CsvRecordsKnowTheLineTheyStartOn) {
  std::vector<CsvRecord> rows;
  std::string error;
  ASSERT_TRUE(ParseCsv("a,b\r\n\"x\ny\",2\n\n3,\" 4 \"\n", &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].line, 2);
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x\ny", "2"}));
  EXPECT_EQ(rows[2].line, 5);
  // Blanks inside quotes belong to the value.
  EXPECT_EQ(rows[2].fields[1], " 4 ");
}

TEST_F(Exchange, MalformedCsvNamesTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"a,b\n\"open,1\n", "2: a quoted field is not closed"},
      {"a,b\nx\"y\",1\n",
       "2: a quote in the middle of a field (a field with quotes is quoted whole, its quotes doubled)"},
  };
  for (auto& [text, want] : cases) {
    std::vector<CsvRecord> rows;
    std::string error;
    EXPECT_FALSE(ParseCsv(text, &rows, &error)) << text;
    EXPECT_EQ(error, want) << text;
  }
}

TEST_F(Exchange, BibtexValuesMacrosAndAccents) {
  std::vector<BibEntry> entries;
  std::string error;
  ASSERT_TRUE(
      ParseBibtex("@String{b = \"By\" # \"te\"}\n@comment{x}\n"
                  "@ARTICLE(k1, journal = b, title = {M{\\\"u}ller's {\\c c}a\n  and \\{x\\}},"
                  " month = mar, year = 1987, pages = \"12--15\")\n",
                  &entries, &error))
      << error;
  ASSERT_EQ(entries.size(), 1u);
  // The type is compared in lower case although the text has @ARTICLE.
  EXPECT_EQ(entries[0].type, "article");
  EXPECT_EQ(entries[0].key, "k1");
  EXPECT_EQ(entries[0].line, 3);
  EXPECT_EQ(*entries[0].Get("journal"), "Byte");
  // The line break and the indent after it become one blank. Braces used for grouping vanish,
  // while the escaped ones stay as characters.
  EXPECT_EQ(*entries[0].Get("title"),
            "M\xC3\xBCller's \xC3\xA7"
            "a and {x}");
  // The text does not define mar: the month names are known to the reader from the start.
  EXPECT_EQ(*entries[0].Get("month"), "March");
  SourceArticle a;
  std::string field, message;
  ASSERT_TRUE(BibToArticle(entries[0], false, &a, &field, &message));
  // Of a page range only the first page is kept, so "12--15" gives 12.
  EXPECT_EQ(a.text.page, "12");
  EXPECT_EQ(a.text.issue_year, "1987");
}

TEST_F(Exchange, MalformedBibtexNamesTheLineAndTheEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"@article{k1,\n title = {open\n", "2: entry k1: title: a brace is not closed"},
      {"@article{k1,\n title = {open\n}\n", "4: entry k1: expected , or }"},
      {"@article{k1,\n title {x}}\n", "2: entry k1: title: expected ="},
      {"@article{k1,\n year = later}\n", "2: entry k1: year: the name later is not defined"},
      {"@article{, title = {x}}\n", "1: @article has no key"},
      {"\n\n@ {x}\n", "3: @ is not followed by an entry type"},
      {"@article{k1,\n title = {a},\n note = {\\foo{x}}}\n",
       "3: entry k1: note: the LaTeX command \\foo has no text form"},
  };
  for (auto& [text, want] : cases) {
    std::vector<BibEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseBibtex(text, &entries, &error)) << text;
    EXPECT_EQ(error, want) << text;
  }
}

TEST_F(Exchange, BibtexKeywordsFillCategoryAndQuickKeys) {
  // Commas and semicolons both separate keywords. With no category field the first keyword becomes
  // the category. With one, a first keyword equal to it is left out of the quick keys, and a
  // different one stays as a key.
  struct Case {
    const char* keywords;
    const char* category;  // explicit category field, or nullptr
    const char* want_category;
    const char* want_key1;
    const char* want_key2;
  } cases[] = {
      {"Programming; C, Unix", nullptr, "Programming", "C", "Unix"},
      {"PROGRAMMING; C", "PROGRAMMING", "PROGRAMMING", "C", ""},
      {"C; Unix", "Programming", "Programming", "C", "Unix"},
  };
  for (const Case& c : cases) {
    BibEntry e;
    // The list is given twice, as the field's text and as its last member; the entry further down
    // shows which of the two is read.
    e.fields.push_back({"keywords", c.keywords, 1, c.keywords});
    if (c.category) e.fields.push_back({"category", c.category, 1, c.category});
    SourceArticle a;
    std::string field, message;
    ASSERT_TRUE(BibToArticle(e, false, &a, &field, &message)) << c.keywords;
    EXPECT_EQ(a.text.category, c.want_category) << c.keywords;
    EXPECT_EQ(a.text.keys[0], c.want_key1) << c.keywords;
    EXPECT_EQ(a.text.keys[1], c.want_key2) << c.keywords;
  }
  BibEntry many;
  // Here the text is empty and only the last member holds the list, so the keywords must be taken
  // from there. Seven words are one category and six keys, one more than an article has.
  many.fields.push_back({"keywords", "", 1, "cat; a; b; c; d; e; f"});
  SourceArticle a;
  std::string field, message;
  EXPECT_FALSE(BibToArticle(many, false, &a, &field, &message));
  EXPECT_EQ(field, "keywords");
  EXPECT_EQ(message, "6 keywords besides the category; an article has 5 quick keys (--truncate keeps the first 5)");
  EXPECT_TRUE(BibToArticle(many, true, &a, &field, &message));
  // Cutting keeps the first five keys, a to e, and drops f.
  EXPECT_EQ(a.text.keys[4], "e");
}

TEST_F(Exchange, BibtexEntryWritesEveryFieldAndEscapesBraces) {
  ArticleText a;
  a.magazine = "BYTE";
  a.title = "SETS {A}";
  a.issue_month = "03";
  a.issue_year = "1987";
  a.category = "PROG";
  a.keys[0] = "C";
  a.summary = "back\\slash";
  // Braces are written as commands instead of \{ and \}, because BibTeX counts a brace even after
  // a backslash. The month is a bare macro name. The category stands both first in keywords and in
  // a field of its own, and the reader does not turn that repeat into a quick key.
  EXPECT_EQ(BibtexEntry(a, "anon1987sets"),
            "@article{anon1987sets,\n  journal = {BYTE},\n  title = {SETS \\textbraceleft{}A\\textbraceright{}},\n"
            "  month = mar,\n  year = {1987},\n  keywords = {PROG; C},\n  category = {PROG},\n"
            "  abstract = {back\\textbackslash{}slash}\n}\n\n");
  std::vector<BibEntry> back;
  std::string error;
  // Reads the entry back to show that the commands for brace and backslash turn into the single
  // characters again.
  ASSERT_TRUE(ParseBibtex(BibtexEntry(a, "k"), &back, &error)) << error;
  EXPECT_EQ(*back[0].Get("title"), "SETS {A}");
  EXPECT_EQ(*back[0].Get("abstract"), "back\\slash");
  // The key is made of the author, the year and the first word of the title, in lower case; with
  // no author, anon takes its place.
  EXPECT_EQ(CitationBase(a), "anon1987sets");
}

TEST_F(Exchange, LatexReadAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\\\"\\i}", "\xC3\xAF"},  // dotless i with diaeresis
      {"\\\"{\\i}", "\xC3\xAF"},
      {"\\'e \\'{e} {\\'e}", "\xC3\xA9 \xC3\xA9 \xC3\xA9"},
      {"\\c c\\c{C}", "\xC3\xA7\xC3\x87"},
      {"\\v{s}\\u{g}\\H{o}\\k{a}\\r{a}\\={a}\\.{z}", "\xC5\xA1\xC4\x9F\xC5\x91\xC4\x85\xC3\xA5\xC4\x81\xC5\xBC"},
      {"\\ss{} \\o\\ \\L{} \\ae", "\xC3\x9F \xC3\xB8 \xC5\x81 \xC3\xA6"},
      {"\\textbf{bold} \\emph{it} {\\em em} \\textit{x}", "bold it em x"},
      {"\\url{http://a.b/c_d%20}", "http://a.b/c_d%20"},
      {"a--b---c ``q'' `s'",
       "a\xE2\x80\x93"
       "b\xE2\x80\x94"
       "c \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s'"},
      {"\\textbraceleft{}x\\textbraceright{} \\textbackslash{} \\& \\% \\$ \\# \\_ \\textasciitilde{}",
       "{x} \\ & % $ # _ ~"},
      {"non~breaking", "non breaking"},
  };
  for (auto& [raw, want] : cases) {
    std::string out, error;
    ASSERT_TRUE(BibText(raw, false, &out, &error)) << raw << ": " << error;
    EXPECT_EQ(out, want) << raw;
  }
  // An unknown command is an error that names it. Passing it through or dropping it would change
  // the text without notice.
  std::string out, error;
  EXPECT_FALSE(BibText("x \\frobnicate{y}", false, &out, &error));
  EXPECT_EQ(error, "the LaTeX command \\frobnicate has no text form");
}

// Values that every format must carry unchanged: LaTeX and BibTeX specials,
// ligatures, separators inside keys, summary lines that read as RIS tags.
ArticleText Hostile() {
  ArticleText a;
  a.catalog_group = "TOOLS & MORE";
  a.catalog_number = "42";
  a.magazine = "C USERS {JOURNAL} #1";
  a.issue_month = "03";
  a.issue_year = "1987";
  // Starts with a closing brace and holds characters with a meaning in LaTeX, along with a doubled
  // hyphen and doubled quotes that would turn into typographic signs if written as they are.
  a.title = "}{ 50% $5 A_B ~X^2 C:\\DOS\\ -- ``Q''";
  a.page = "12";
  a.author = "KERNIGHAN AND O'BRIEN, J.";
  a.category = "PROG";
  // These keys contain the very characters that separate keywords in BibTeX, so the writer has to
  // protect them or the keys would fall apart and shift.
  a.keys[0] = "A,B";
  a.keys[1] = "C;D";
  a.keys[2] = "E";
  // One line reads as the end of a RIS record and an indented one as the start of another. The
  // empty line in the middle must stay, although empty lines at the end of a value are dropped.
  a.summary = "int main() {\n  return 0;\n}\nER  - not the end\n  TY  - no start\n\nlast \\ `x'";
  return a;
}

// Both stored as import stores them: the same record bytes and summary.
void ExpectSame(const ArticleText& a, const ArticleText& b) {
  // Compares what would be stored, not the texts themselves, because a reader may return another
  // form of the same value: RIS joins authors with a lower-case and, which storing turns back into
  // AND. The summary keeps its case when stored, so its text is also compared directly.
  FittedArticle fa, fb;
  std::string field, message;
  ASSERT_TRUE(FitArticle(a, {}, &fa, &field, &message)) << field << ": " << message;
  ASSERT_TRUE(FitArticle(b, {}, &fb, &field, &message)) << field << ": " << message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fb.record), sizeof fb.record),
            std::string(reinterpret_cast<const char*>(&fa.record), sizeof fa.record));
  EXPECT_EQ(fb.summary_lines, fa.summary_lines);
  EXPECT_EQ(b.summary, a.summary);
}

TEST_F(Exchange, EveryFormatCarriesHostileValuesUnchanged) {
  // The second round has quick keys and no category. A format that just left the category out
  // would make the first key the category on reading.
  for (bool category : {true, false}) {
    SCOPED_TRACE(category ? "with a category" : "quick keys without a category");
    ArticleText a = Hostile();
    if (!category) a.category.clear();
    std::string error, field, message;
    {
      std::vector<BibEntry> entries;
      std::string bib = BibtexEntry(a, "k");
      // The depth must stay at zero or above after each character and be zero at the end; a count
      // of opening and closing braces alone would miss a closing one that comes too early.
      int depth = 0;
      for (char c : bib) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        ASSERT_GE(depth, 0) << bib;
      }
      EXPECT_EQ(depth, 0) << bib;  // BibTeX counts every brace, escaped or not
      ASSERT_TRUE(ParseBibtex(bib, &entries, &error)) << error;
      SourceArticle back;
      ASSERT_TRUE(BibToArticle(entries[0], false, &back, &field, &message)) << field << ": " << message;
      SCOPED_TRACE("bibtex");
      ExpectSame(a, back.text);
    }
    {
      std::vector<RisEntry> records;
      // The summary's lines that look like ER and TY must not end the record or start another, so
      // this fails if the writer's extra blank and the reader's removal of it stop matching.
      ASSERT_TRUE(ParseRis(RisRecord(a, "k"), &records, &error)) << error;
      SourceArticle back;
      ASSERT_TRUE(RisToArticle(records[0], false, &back, &field, &message)) << field << ": " << message;
      SCOPED_TRACE("ris");
      ExpectSame(a, back.text);
    }
    for (bool csl : {false, true}) {
      std::vector<JsonItem> items;
      // The writers return a bare item without brackets or a line break at its end, so the array
      // is put around it here.
      std::string text = "[\n" + (csl ? CslArticle(a, "k") : JsonArticle(a, false)) + "\n]\n";
      ASSERT_TRUE(ParseJsonArray(text, &items, &error)) << error;
      ASSERT_EQ(items.size(), 1u);
      SourceArticle back;
      ASSERT_TRUE(csl ? CslToArticle(items[0], false, &back, &field, &message)
                      : JsonToArticle(items[0], &back, &field, &message))
          << field << ": " << message;
      SCOPED_TRACE(csl ? "csl-json" : "json");
      ExpectSame(a, back.text);
    }
  }
}

// Every JSON and CSL-JSON item is laid out as a JSON library dumps the same
// document with an indent of two: escapes, nesting, empty and missing parts.
TEST_F(Exchange, JsonItemsAreLaidOutAsALibraryDumpsThem) {
  // Four articles: the hostile one, one with control characters and an irregular date, one with
  // just a title and one without month or catalog.
  std::vector<ArticleText> cases;
  cases.push_back(Hostile());
  ArticleText a = Hostile();
  a.deleted = true;
  a.summary = std::string("tab\tbell\x07 del\x7f \x01\x1f \"q\" \xC3\xA9t\xC3\xA9\r\nend\b\f");
  a.author = "SMITH AND  TWO  SPACES AND PLATO";
  // A month that is no number and has no year, so a date can't be built from numbers.
  a.issue_month = "SPRING";
  a.issue_year.clear();
  cases.push_back(a);
  ArticleText b;  // nothing but a title
  b.title = "T";
  cases.push_back(b);
  ArticleText c = Hostile();
  c.issue_month.clear();  // a year alone
  c.author = "ANN LEE";
  c.keys[0] = "ONE";
  c.keys[1] = "TWO";
  c.catalog_group.clear();
  c.catalog_number.clear();
  cases.push_back(c);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    // Kinds 0 and 1 are the plain JSON with its flag off and on, kind 2 is CSL-JSON.
    for (int kind = 0; kind < 3; ++kind) {
      std::string item = kind == 0 ? JsonArticle(cases[i], false)
                         : kind == 1 ? JsonArticle(cases[i], true)
                                     : CslArticle(cases[i], "key1");
      std::string text = "[\n" + item + "\n]\n";
      // The ordered variant keeps the members in the order they were read, whereas the default one
      // would sort them by name and so differ from the text. A dump ends without a line break, so
      // one is added.
      EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2) + "\n", text);
    }
  }
}

TEST_F(Exchange, RisAsReferenceManagersWriteIt) {
  std::vector<RisEntry> records;
  std::string error, field, message;
  ASSERT_TRUE(ParseRis("TY  - MGZN\r\nT1  - Title\r\nER  - \r\n", &records, &error)) << error;  // CR LF
  // Tag 0 is the TY line, so the title is tag 1. Its value must come without the CR.
  EXPECT_EQ(records[0].tags[1].value, "Title");
  ASSERT_TRUE(
      ParseRis("TY  - MGZN\nT1  - Title\nA1  - Doe, J.\nAU  - Roe\nJA  - BYTE\nJF  - Byte Magazine\n"
               "Y1  - 1992/04/01/\nSP  - 33\nEP  - 40\nN2  - one\ntwo\nKW  - cat\nKW  - key\nVL  - 4\nER  -\n",
               &records, &error))
      << error;
  SourceArticle a;
  IgnoredFields ignored;
  // This record uses the other names for its tags: T1, A1, JF, Y1 and N2. JF beats the JA before
  // it, A1 and AU are joined in order, and "two" continues the abstract. Its last line is "ER  -"
  // with no blank after the hyphen.
  ASSERT_TRUE(RisToArticle(records[0], false, &a, &field, &message, &ignored));
  EXPECT_EQ(a.text.title, "Title");
  EXPECT_EQ(a.text.author, "Doe, J. and Roe");
  EXPECT_EQ(a.text.magazine, "Byte Magazine");
  EXPECT_EQ(a.text.issue_year, "1992");
  EXPECT_EQ(a.text.issue_month, "04");
  EXPECT_EQ(a.text.page, "33");
  EXPECT_EQ(a.text.summary, "one\ntwo");
  EXPECT_EQ(a.text.category, "cat");
  EXPECT_EQ(a.text.keys[0], "key");
  // EP is not reported although nothing is stored from it; VL is the one tag the reader doesn't
  // know.
  EXPECT_EQ(ignored.Text("record", "records"), "ignored: VL in 1 record");
  EXPECT_EQ(SourceWhere("F", a, "page"), "F:8: SP");
  ASSERT_TRUE(ParseRis("TY  - JOUR\nPY  - 1993\nDA  - 1993-11-02\nER  - \n", &records, &error)) << error;
  ASSERT_TRUE(RisToArticle(records[0], false, &a, &field, &message));
  // The year is read from PY and the month from DA, whose hyphens count as slashes.
  EXPECT_EQ(a.text.issue_year + "/" + a.text.issue_month, "1993/11");
  EXPECT_FALSE(ParseRis("TY  - JOUR\nTI  - x\n", &records, &error));
  EXPECT_EQ(error, "1: TY: the record has no ER  - line");
}

TEST_F(Exchange, TypographicPunctuationAndDecomposedLettersAreStoredInTheCodePage) {
  ArticleText a;
  // Four curly quotes, two dashes, an ellipsis and a no-break space have plain forms, which makes
  // the eight counted below. The u followed by a combining diaeresis is joined into one letter
  // that the code page has, so it is not counted.
  a.title =
      "\xE2\x80\x9CQ\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99 a\xE2\x80\x93"
      "b\xE2\x80\x94"
      "c\xE2\x80\xA6"
      "\xC2\xA0u\xCC\x88";
  FittedArticle f;
  std::string field, message;
  ASSERT_TRUE(FitArticle(a, {}, &f, &field, &message)) << message;
  // The em dash becomes two hyphens and the ellipsis three periods, so a text can grow while it is
  // being fitted. The last of the 20 characters is padding.
  EXPECT_EQ(f.record.art_title.str().substr(0, 20), "\"Q\" 'S' A-B--C... \x9A ");
  EXPECT_EQ(f.ascii_forms, 8);
  // Control characters are made visible for messages: a tab as \t, other single-byte ones in hex,
  // and U+0085, two bytes in UTF-8, by its code point.
  EXPECT_EQ(Shown("a\x07"
                  "b\tc\x7F\xC2\x85"),
            "a\\x07b\\tc\\x7F\\u0085");
}

TEST_F(Exchange, CsvHeadersTakeOptionalExtraAndTableColumns) {
  CsvColumns columns;
  std::string error, field, message;
  // Names match in any case. DATE and CATALOG_ID each fill two columns from one cell, and an
  // unknown name such as isbn is noted without being an error.
  ASSERT_TRUE(CsvHeader({1, {"Title", "MAGAZINE", "DATE", "CATALOG_ID", "isbn"}}, ',', &columns, &error)) << error;
  EXPECT_EQ(columns.ignored, std::vector<std::string>{"isbn"});
  SourceArticle a;
  // The cells are laid out as the table stores them: the date is split at its hyphen and the
  // catalog into its group and its number.
  CsvRecord row{2, {"T", "M", "03-1987", "LANGUAGES               42", "x"}};
  ASSERT_TRUE(CsvToArticle(columns, row, &a, &field, &message));
  EXPECT_EQ(a.text.issue_month, "03");
  EXPECT_EQ(a.text.issue_year, "1987");
  EXPECT_EQ(a.text.catalog_group, "LANGUAGES");
  EXPECT_EQ(a.text.catalog_number, "42");
  // A row counts as empty when its cells hold nothing but blanks.
  EXPECT_TRUE(CsvRowIsEmpty({3, {"", " ", ""}}));
  // Read with a comma, this header is a single cell, so both required columns are missing. The
  // semicolon inside the cell lets the message suggest the right delimiter.
  EXPECT_FALSE(CsvHeader({1, {"magazine;title"}}, ',', &columns, &error));
  EXPECT_EQ(error,
            "1: the column \"magazine\" is missing (magazine and title are required); the header's cells are "
            "separated by ';': try --delimiter ';'");
  std::vector<CsvRecord> rows;
  ASSERT_TRUE(ParseCsv("a;\"b;c\"\r\n", &rows, &error, ';')) << error;
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b;c"}));
  // What needs quotes depends on the delimiter: with a semicolon, "b;c" is quoted and "d,e" is
  // not.
  EXPECT_EQ(CsvRow({"a", "b;c", "d,e"}, ';'), "a;\"b;c\";d,e\r\n");
}

TEST_F(Exchange, ReadersHandOutEntriesOneByOne) {
  // Each entry reaches the caller before the next is read: a caller that
  // stops after the first never meets the broken second.
  std::string error;
  std::vector<std::string> seen;
  // One callback serves both readers, as it uses just the line that both entry types have. It
  // returns false to stop after the first entry.
  auto first_only = [&seen](auto&& item) {
    seen.push_back(std::to_string(item.line));
    return false;
  };
  // Both calls succeed although each text has a broken second entry, because stopping early is no
  // error.
  EXPECT_TRUE(ParseBibtex("@article{a, title = {x}}\n@article{b, title = {open\n", first_only, &error));
  EXPECT_TRUE(ParseRis("TY  - JOUR\nER  - \nTY  - JOUR\nTI  - no end\n", first_only, &error));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "1"}));
  std::vector<BibEntry> all;
  // The vector form reads the same text to its end and so runs into the second entry's open brace.
  EXPECT_FALSE(ParseBibtex("@article{a, title = {x}}\n@article{b, title = {open\n", &all, &error));
  EXPECT_EQ(error, "2: entry b: title: a brace is not closed");
}

}  // namespace

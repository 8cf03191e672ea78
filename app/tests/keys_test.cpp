// Keys of the four article orders and the Limit filters.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/article.h"
#include "app/state.h"
#include "app/tests/app_fixture.h"
#include "index/index.h"
#include "platform/pc.h"
#include "runtime/text.h"

namespace {

// Checks index keys, order names, Limit filters and prompts against literal values, then compares
// index files built in two ways byte by byte. Make supplies the record for the key and filter
// tests; it fills its text fields with blanks, or cuts them, to fixed widths, so a key's length
// does not depend on the text given. Orders run from 1 to 4 while the expected tables start at 0,
// hence the o - 1 subscripts. The filters take no argument and are driven through the globals
// Article and App.
ArticleRecord Make(const std::string& catalog, const std::string& magazine, const std::string& date,
                   const std::string& title, const std::string& category) {
  ArticleRecord r{};
  auto pad = [](const std::string& s, size_t n) {
    std::string t = s;
    t.resize(n, ' ');
    return t;
  };
  r.catalog_id = pad(catalog, 26);
  r.magazine = pad(magazine, 30);
  r.date = pad(date, 8);
  r.art_title = pad(title, 40);
  r.page = pad("", 4);
  r.author = pad("", 30);
  r.art_cat = pad(category, 20);
  for (auto& k : r.qkkey) k = pad("", 20);
  return r;
}

struct KeyCase {
  int order;
  int32_t recno;
  std::string expected;
};

TEST(OrderKeys, FullWidthUpperCaseWithRecordNumber) {
  pc::StartTestPlatform();
  ArticleRecord r = Make("unix tools      0042", "byte", "03-1986", "the c language", "programming");
  const KeyCase cases[] = {
      {1, 7, FitWidth("BYTE", 30) + "03-1986 " + "     7"},
      {2, 7, FitWidth("THE C LANGUAGE", 40) + "     7"},
      {3, 123456, FitWidth("PROGRAMMING", 20) + FitWidth("THE C LANGUAGE", 40) + "123456"},
      {4, 7, FitWidth("UNIX TOOLS      0042", 26)},
  };
  for (const KeyCase& c : cases) {
    std::string key = OrderKey(c.order, r, c.recno);
    EXPECT_EQ(key, c.expected) << "order " << c.order << " recno " << c.recno;
    // The length is the sum of the parts: order 1 has 30 + 8 + 6 = 44, order 3 has 20 + 40 + 6 =
    // 66.
    EXPECT_EQ(static_cast<int>(key.size()), OrderKeyLength(c.order)) << "order " << c.order;
  }
}

TEST(OrderKeys, CodePage437LettersAreRaised) {
  pc::StartTestPlatform();
  // 0x81 (u umlaut) -> 0x9A, 0x84 (a umlaut) -> 0x8E, 0x87 (c cedilla) -> 0x80
  ArticleRecord r = Make("", "c't f\x81r \x84rzte", "",
                         "fran\x87"
                         "ais",
                         "");
  EXPECT_EQ(OrderKey(1, r, 1).substr(0, 13), "C'T F\x9AR \x8ERZTE");
  // The literal is split because A is a hex digit and would otherwise be read as part of the \x80
  // escape.
  EXPECT_EQ(OrderKey(2, r, 1).substr(0, 8),
            "FRAN\x80"
            "AIS");
}

TEST(OrderKeys, EqualKeysFollowEntryOrder) {
  pc::StartTestPlatform();
  ArticleRecord r = Make("", "BYTE", "01-1990", "X", "Y");
  // The number is right-aligned with blanks, and a blank sorts before a digit, so "     9" comes
  // before "    10".
  EXPECT_LT(OrderKey(1, r, 9), OrderKey(1, r, 10));
  EXPECT_LT(OrderKey(3, r, 99999), OrderKey(3, r, 100000));
  // Order 4 has no suffix: articles of one catalog share one key, blank first.
  EXPECT_EQ(OrderKey(4, r, 1), OrderKey(4, r, 2));
  EXPECT_EQ(OrderKey(4, r, 1), std::string(26, ' '));
}

TEST(OrderNames, AsShownOnTheCard) {
  const char* names[] = {"MAGAZINE", "ARTICLE ", "CATEGORY", "CATALOG_ID"};
  for (int o = 1; o <= 4; ++o) EXPECT_EQ(OrderName(o), names[o - 1]) << o;
}

struct FilterCase {
  int order;
  std::string value;
  bool passes;
};

TEST(LimitFilters, SubstringOfTheOrdersFieldInUpperCase) {
  pc::StartTestPlatform();
  Article = Make("unix tools      0042", "pc byte", "03-1986", "The C language", "Programming");
  // A value must occur as one unbroken run: TOOLS 0042 fails because the stored id has six blanks
  // between the two words.
  const FilterCase cases[] = {
      {1, "BYTE", true},         {1, "PC BYTE", true}, {1, "PC", true},    {1, "BYTES", false},
      {1, "LANGUAGE", false},    {2, "C LANG", true},  {2, "BYTE", false}, {3, "GRAM", true},
      {3, "THE", false},         {4, "UNIX", true},    {4, "0042", true},  {4, "TOOLS 0042", false},
      {4, "PROGRAMMING", false}, {1, "", false},  // an empty value is never installed and passes nothing
  };
  for (const FilterCase& c : cases) {
    App.filter_value = c.value;
    EXPECT_EQ(OrderFilter(c.order)(), c.passes) << "order " << c.order << " value [" << c.value << "]";
  }
  // App outlives the test, so the last filter value must not reach later ones.
  ResetAppState();
}

TEST(LimitFilters, PromptsAndWidths) {
  const char* prompts[] = {" Enter MAGAZINE filter value: ", " Enter ARTICLE filter value: ",
                           " Enter CATEGORY filter value: ", "Enter CATALOG_ID filter value: "};
  const int widths[] = {30, 40, 20, 26};
  for (int o = 1; o <= 4; ++o) {
    EXPECT_EQ(LimitPrompt(o), prompts[o - 1]) << o;
    EXPECT_EQ(LimitWidth(o), widths[o - 1]) << o;
  }
}

}  // namespace

// The four start-up builds decode only the fields their keys read, and write
// the very files that decoding every field writes.
class OrderIndexFiles : public app_test::MainScreen {};

TEST_F(OrderIndexFiles, DeclaredKeyFieldsWriteTheSameFiles) {
  app_test::UseNewArticleTable();
  const char* magazines[] = {"byte", "c't f\x81r \x84rzte", "Dr. Dobb's", "BYTE"};
  // The differing moduli mix blank and repeated values: i = 7 gives date 08-1987, i = 6 a blank
  // one. "byte" and "BYTE" become equal in upper case, so the date and record number must separate
  // them.
  for (int i = 1; i <= 1500; ++i) {
    ClearRecord();
    Article.magazine = magazines[i % 4];
    Article.date = std::string(i % 6 == 0 ? "" : "0" + std::to_string(1 + i % 9) + "-198" + std::to_string(i % 10));
    Article.art_title = "Article " + std::to_string(i % 37) + (i % 2 ? " on tools" : " on Languages");
    Article.art_cat = i % 3 ? "Programming" : "";
    Article.catalog_id = i % 5 ? "" : "UNIX TOOLS " + std::to_string(i % 4);
    Article.author = "Author " + std::to_string(i);
    Article.page = std::to_string(i % 300);
    Append();
  }
  ASSERT_EQ(ErrorNumber, 0);
  const char* names[] = {"PAGNOR", "PAGNOR1", "PAGNOR2.IND", "PAGNOR3.IND"};
  const char* files[] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};
  auto build = [&] {
    std::vector<std::string> bytes;
    for (int o = 1; o <= 4; ++o) {
      // Starts from a known record, whose author no key reads; a build that left Article partly
      // decoded would show there.
      GO(700);
      Index_On(names[o - 1], OrderKeyMaker(o));
      EXPECT_EQ(ErrorNumber, 0) << names[o - 1];
      EXPECT_EQ(TrimBlanks(Article.author.str()), "Author 700") << "the record is whole after the build";
      FILE* f = std::fopen(files[o - 1], "rb");
      std::string b;
      // c is an int so that a 0xFF byte is not taken for EOF. A file that cannot be opened yields
      // an empty string.
      for (int c; f && (c = std::fgetc(f)) != EOF;) b += char(c);
      if (f) std::fclose(f);
      bytes.push_back(b);
      std::remove(files[o - 1]);
    }
    return bytes;
  };
  const std::vector<std::string> declared = build();
  // An empty list makes the builds decode every field, so the declared build has to run first.
  for (int o = 1; o <= 4; ++o) SetKeyFields(OrderKeyMaker(o), {});
  const std::vector<std::string> whole = build();
  for (int o = 0; o < 4; ++o) {
    // One key slot more than the 1500 records: order 4 gives 1501 * (26 + 21) = 70547 bytes. This
    // also stops two empty results from passing as equal.
    EXPECT_EQ(declared[size_t(o)].size(), size_t(1501) * size_t(OrderKeyLength(o + 1) + 21)) << files[o];
    // EXPECT_TRUE keeps a mismatch from printing both binary files.
    EXPECT_TRUE(declared[size_t(o)] == whole[size_t(o)]) << files[o] << " differs with declared key fields";
  }
}

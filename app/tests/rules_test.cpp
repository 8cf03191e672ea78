// The working-copy comparison of the entry form, the field-list builder and
// the status-line text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/article.h"
#include "platform/exitchain.h"
#include "platform/pc.h"
#include "runtime/text.h"

namespace {

// An article as the table engine delivers it: every text at full width.
ArticleRecord Stored() {
  ArticleRecord r;
  // The fill covers the whole record, so it has to come before the fields are set.
  std::memset(&r, 0xEE, sizeof r);  // the room behind short texts is arbitrary
  r.deleted = false;
  r.catalog_id = FitWidth("", 26);
  r.magazine = FitWidth("BYTE", 30);
  r.date = FitWidth("03-1986", 8);
  r.art_title = FitWidth("THE C LANGUAGE", 40);
  r.page = FitWidth("12", 4);
  r.author = FitWidth("KERNIGHAN", 30);
  r.art_cat = FitWidth("PROGRAMMING", 20);
  for (auto& k : r.qkkey) k = FitWidth("", 20);
  r.article = 0;
  return r;
}

struct ChangeCase {
  const char* what;
  std::function<void(ArticleRecord&)> edit;  // what the READ left in the working copy
  bool changed;
};

TEST(WorkingCopy, WrittenOnlyWhenTheStoredFormChanges) {
  // Texts count at their stored width: the 7 characters 03-1986 equal the stored 8 with a trailing
  // blank, and a title cut to its text equals the padded one. Page 123 puts a character where 12
  // had a blank, which is a change.
  const ChangeCase cases[] = {
      {"nothing typed", [](ArticleRecord&) {}, false},
      {"issue GET stores 7 characters", [](ArticleRecord& w) { w.date = "03-1986"; }, false},
      {"string GET stores its width", [](ArticleRecord& w) { w.magazine = FitWidth("BYTE", 30); }, false},
      {"title shortened to its text", [](ArticleRecord& w) { w.art_title = "THE C LANGUAGE"; }, false},
      {"one letter changed", [](ArticleRecord& w) { w.art_title = FitWidth("THE D LANGUAGE", 40); }, true},
      {"trailing text added", [](ArticleRecord& w) { w.page = "123"; }, true},
      {"issue changed", [](ArticleRecord& w) { w.date = "04-1986"; }, true},
      {"quick key typed", [](ArticleRecord& w) { w.qkkey[4] = "UNIX"; }, true},
      {"summary written", [](ArticleRecord& w) { w.article = 3; }, true},
      {"catalog picked", [](ArticleRecord& w) { w.catalog_id = "UNIX                     1"; }, true},
  };
  for (const ChangeCase& c : cases) {
    ArticleRecord article = Stored();
    ArticleRecord working = article;
    c.edit(working);
    EXPECT_EQ(ArticleChanged(working, article), c.changed) << c.what;
  }
}

TEST(WorkingCopy, BlankIssueWithThePicturesHyphenIsNoChange) {
  ArticleRecord article = Stored();
  article.date = FitWidth("", 8);
  ArticleRecord working = article;
  // Two blanks, the hyphen and four blanks count as an empty issue. One digit beside the hyphen is
  // enough to make a change.
  working.date = "  -    ";
  EXPECT_FALSE(ArticleChanged(working, article));
  working.date = "0 -    ";
  EXPECT_TRUE(ArticleChanged(working, article));
}

TEST(WorkingCopy, RawComparisonCoversEveryByte) {
  ArticleRecord a = Stored();
  // Flipping the lowest bit always alters the byte. The room behind short texts is covered too, so
  // records with equal texts can still differ in this comparison.
  for (size_t i = 0; i < sizeof a; ++i) {
    ArticleRecord b = a;
    reinterpret_cast<uint8_t*>(&b)[i] ^= 0x01;
    EXPECT_TRUE(RecordsDiffer(a, b)) << "byte " << i;
  }
  EXPECT_FALSE(RecordsDiffer(a, a));
}

TEST(WorkingCopy, NormalizedFormIsTheStoredForm) {
  ArticleRecord w = Stored();
  w.magazine = "BYTE";
  w.date = "  -    ";
  NormalizeArticle(w);
  EXPECT_EQ(w.magazine.len, 30);
  EXPECT_EQ(w.magazine.str(), FitWidth("BYTE", 30));
  EXPECT_EQ(w.date.str(), FitWidth("", 8));
  // The expected record is Stored with a blank issue. Comparing raw bytes also shows that
  // normalizing leaves the other fields as they were.
  EXPECT_FALSE(RecordsDiffer(w, [] {
    ArticleRecord s = Stored();
    s.date = FitWidth("", 8);
    return s;
  }()));
}

// Thrown by the halt hook, so that a halt hands its exit code to the test instead of ending the
// program.
struct HaltCode {
  int code;
};

struct FieldCase {
  char type;
  int width, decimals;
  bool accepted;
};

TEST(FieldList, BadFieldsEndTheProgramWith201) {
  pc::StartTestPlatform();
  pc::SetHaltHook([](int code) { throw HaltCode{code}; });
  // The cases lie on both sides of the limits. C may be 254 wide and N 19. Decimals need two more
  // places, for a digit and the point: N 3,1 holds 9.9, while N 2,1 has no room. N 19,16 has the
  // room but too many decimals; N 18,15 still passes.
  const FieldCase cases[] = {
      {'C', 254, 0, true}, {'C', 255, 0, false}, {'c', 10, 0, true},   {'N', 19, 0, true},
      {'N', 20, 0, false}, {'N', 18, 15, true},  {'N', 19, 16, false}, {'N', 3, 1, true},
      {'N', 2, 1, false},  {'N', 1, 1, false},   {'n', 5, 2, true},    {'D', 8, 0, true},
      {'L', 1, 0, true},   {'m', 10, 0, true},   {'F', 10, 2, false},  {'X', 1, 0, false},
  };
  for (const FieldCase& c : cases) {
    FieldList list;
    int code = -1;
    try {
      AddField(list, "FIELD", c.type, c.width, c.decimals);
    } catch (const HaltCode& h) {
      code = h.code;
    }
    if (c.accepted) {
      EXPECT_EQ(code, -1) << c.type << " " << c.width << "," << c.decimals;
      ASSERT_EQ(list.count, 1);
      EXPECT_EQ(list.fields[0].type, std::toupper(c.type)) << c.type;
    } else {
      EXPECT_EQ(code, 201) << c.type << " " << c.width << "," << c.decimals;
      // A refused field must not be counted in the list.
      EXPECT_EQ(list.count, 0);
    }
  }
  pc::SetHaltHook(nullptr);
}

TEST(FieldList, HoldsAtMost128Fields) {
  pc::StartTestPlatform();
  pc::SetHaltHook([](int code) { throw HaltCode{code}; });
  FieldList list;
  // These calls stand outside the try block, so a halt among the first 128 fields would escape and
  // fail the test.
  for (int i = 0; i < 128; ++i) AddField(list, "F" + std::to_string(i), 'C', 1, 0);
  EXPECT_EQ(list.count, 128);
  int code = -1;
  try {
    AddField(list, "ONEMORE", 'C', 1, 0);
  } catch (const HaltCode& h) {
    code = h.code;
  }
  EXPECT_EQ(code, 201);
  pc::SetHaltHook(nullptr);
}

TEST(StatusLine, Text) {
  pc::StartTestPlatform();
  // Record number and count are set right in three places, so 5 gets two blanks before it and 12
  // gets one. The second case shows that 1234 is written in full, not cut to three.
  EXPECT_EQ(StatusLineText(5, 12, "PAGNOR", "12/22/26"), "Record #   5/ 12   File: PAGNOR   Last Update: 12/22/26");
  EXPECT_EQ(StatusLineText(1234, 1234, "CATALOG", "01/02/03"),
            "Record # 1234/1234   File: CATALOG   Last Update: 01/02/03");
}

}  // namespace

// One article of the earlier layout in the current layout.
#include <gtest/gtest.h>

#include <cstring>

#include "app/article.h"
#include "app/commands.h"
#include "runtime/text.h"

namespace {

// Checks ConvertOldArticle on records built in memory, without any table file. Old supplies an
// article of the earlier layout and Blank the record of the current layout that the conversion
// starts from; the tests then look at the returned record field by field.
ArticleRecord Blank() {
  ArticleRecord b;
  // Clears the whole record first, so the deletion mark and the memo number, which are not set
  // below, are zero.
  std::memset(&b, 0, sizeof b);
  b.catalog_id = FitWidth("", 26);
  b.magazine = FitWidth("", 30);
  b.date = FitWidth("", 8);
  b.art_title = FitWidth("", 40);
  b.page = FitWidth("", 4);
  b.author = FitWidth("", 30);
  b.art_cat = FitWidth("", 20);
  for (auto& k : b.qkkey) k = FitWidth("", 20);
  return b;
}

OldArticleRecord Old(bool deleted) {
  OldArticleRecord o;
  std::memset(&o, 0, sizeof o);
  o.deleted = deleted;
  o.magazine = FitWidth("BYTE", 30);
  o.date = FitWidth("08-1985", 8);
  o.art_title = FitWidth("SMALLTALK", 40);
  o.page = FitWidth("36", 4);
  o.author = FitWidth("GOLDBERG", 30);
  o.art_cat = FitWidth("LANGUAGES", 20);
  // Five different texts, KEY1 to KEY5, so that keys swapped or copied twice would show.
  for (int i = 0; i < 5; ++i) o.qkkey[i] = FitWidth("KEY" + std::to_string(i + 1), 20);
  // Not zero, so the test can tell that the old block number is not carried over.
  o.article = 12;
  return o;
}

TEST(Upgrade, EveryTextCarriedOverAtFullWidth) {
  ArticleRecord t = ConvertOldArticle(Old(false), Blank());
  EXPECT_EQ(t.magazine.str(), FitWidth("BYTE", 30));
  EXPECT_EQ(t.date.str(), FitWidth("08-1985", 8));
  EXPECT_EQ(t.art_title.str(), FitWidth("SMALLTALK", 40));
  EXPECT_EQ(t.page.str(), FitWidth("36", 4));
  EXPECT_EQ(t.author.str(), FitWidth("GOLDBERG", 30));
  EXPECT_EQ(t.art_cat.str(), FitWidth("LANGUAGES", 20));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.qkkey[i].str(), FitWidth("KEY" + std::to_string(i + 1), 20)) << i;
  EXPECT_EQ(t.catalog_id.str(), "");
  EXPECT_EQ(int32_t{t.article}, 0);  // the summary is copied into the new memo file by the caller
  EXPECT_FALSE(t.deleted);
}

TEST(Upgrade, DeletionMarkIsKept) { EXPECT_TRUE(ConvertOldArticle(Old(true), Blank()).deleted); }

}  // namespace

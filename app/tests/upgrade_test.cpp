// One article of the earlier layout in the current layout.
#include <gtest/gtest.h>

#include <cstring>

#include "app/article.h"
#include "app/commands.h"

namespace {

std::string Pad(const std::string& s, size_t n) {
  std::string t = s;
  t.resize(n, ' ');
  return t;
}

ArticleRecord Blank() {
  ArticleRecord b;
  std::memset(&b, 0, sizeof b);
  b.catalog_id = Pad("", 26);
  b.magazine = Pad("", 30);
  b.date = Pad("", 8);
  b.art_title = Pad("", 40);
  b.page = Pad("", 4);
  b.author = Pad("", 30);
  b.art_cat = Pad("", 20);
  for (auto& k : b.qkkey) k = Pad("", 20);
  return b;
}

OldArticleRecord Old(bool deleted) {
  OldArticleRecord o;
  std::memset(&o, 0, sizeof o);
  o.deleted = deleted;
  o.magazine = Pad("BYTE", 30);
  o.date = Pad("08-1985", 8);
  o.art_title = Pad("SMALLTALK", 40);
  o.page = Pad("36", 4);
  o.author = Pad("GOLDBERG", 30);
  o.art_cat = Pad("LANGUAGES", 20);
  for (int i = 0; i < 5; ++i) o.qkkey[i] = Pad("KEY" + std::to_string(i + 1), 20);
  o.article = 12;
  return o;
}

TEST(Upgrade, EveryTextCarriedOverAtFullWidth) {
  ArticleRecord t = ConvertOldArticle(Old(false), Blank());
  EXPECT_EQ(t.magazine.str(), Pad("BYTE", 30));
  EXPECT_EQ(t.date.str(), Pad("08-1985", 8));
  EXPECT_EQ(t.art_title.str(), Pad("SMALLTALK", 40));
  EXPECT_EQ(t.page.str(), Pad("36", 4));
  EXPECT_EQ(t.author.str(), Pad("GOLDBERG", 30));
  EXPECT_EQ(t.art_cat.str(), Pad("LANGUAGES", 20));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.qkkey[i].str(), Pad("KEY" + std::to_string(i + 1), 20)) << i;
  EXPECT_EQ(t.catalog_id.str(), "");
  EXPECT_EQ(int32_t{t.article}, 0);  // the summary is copied into the new memo file by the caller
  EXPECT_FALSE(t.deleted);
}

TEST(Upgrade, DeletionMarkIsKept) {
  EXPECT_TRUE(ConvertOldArticle(Old(true), Blank()).deleted);
}

}  // namespace

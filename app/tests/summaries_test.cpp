// Search over summaries: the hits read from the files in large blocks are
// the articles a walk finds reading every summary line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/article.h"
#include "app/engine.h"
#include "app/search.h"
#include "platform/pc.h"
#include "runtime/dates.h"
#include "runtime/errors.h"

namespace {

// What the Search command's walk finds: GoTop, then SummaryContains for
// every visible record (its summary read line by line through a memo
// stream, each line upper-cased and searched); SKIP(1).
std::vector<int32_t> Walked(const std::string& text) {
  std::vector<int32_t> hits;
  for (GoTop(); !dEOF(); SKIP(1))
    if (SummaryContains(text)) hits.push_back(RecNo());
  return hits;
}

bool OnlyMagazineB() { return Article.magazine.str()[0] == 'B'; }

class SummariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    ErrorScreenOn = false;
    DateFormat = 0;
    InitTableEngine();
    InitIndexEngine();
    InitMemo();
    char tmpl[] = "/tmp/paginor-app-summaries.XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    CloseAllWorkAreas();
    CloseAllIndexes();
    MemoMaxLines = 1024;
    DateFormat = 0;
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The article table with the summaries given (empty: none), written as
  // another dBASE writer leaves them: each text from a block of its own, 1A
  // after it; magazines and catalogs in no particular order.
  void MakeCatalog(const std::vector<std::string>& summaries) {
    CreateArticleTable("PAGNOR.DBF");
    std::string dbt(512, '\0');
    std::vector<int32_t> blocks;
    for (const std::string& s : summaries) {
      if (s.empty()) {
        blocks.push_back(0);
        continue;
      }
      blocks.push_back(int32_t(dbt.size() / 512));
      std::string text = s + "\x1A\x1A";
      text.resize((text.size() + 511) / 512 * 512, '\0');
      dbt += text;
    }
    uint32_t next = uint32_t(dbt.size() / 512);
    for (int k = 0; k < 4; ++k) dbt[size_t(k)] = char(next >> (8 * k));
    std::ofstream("PAGNOR.DBT", std::ios::binary | std::ios::trunc) << dbt;
    Select(0);
    USE("PAGNOR", &Article, sizeof Article);
    std::mt19937 rng(3);
    for (size_t i = 0; i < summaries.size(); ++i) {
      ClearRecord();
      Article.magazine = std::string(1, char('A' + rng() % 4)) + "MAG";
      Article.catalog_id = rng() % 3 ? std::string() : "GROUP" + std::to_string(rng() % 3);
      Article.article = blocks[i];
      Append();
    }
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    Index_On("PAGNOR", MagazineIssueKey);
    Index_On("PAGNOR3", CatalogKey);
    Set_Index_To("PAGNOR", 1, MagazineIssueKey);
    Set_Index_To("PAGNOR3", 2, CatalogKey);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
  }
  std::filesystem::path dir_, old_;
};

TEST_F(SummariesTest, HitsAreThoseOfTheLineByLineWalk) {
  const std::string ue(1, char(0x81)), UE(1, char(0x9A)), sharp(1, char(0xE1));
  std::vector<std::string> summaries = {
      "THE MEMORY CHIP\r\nAND THE DISK",
      "",
      "lower case memory chips",
      std::string(250, 'X') + "MEMORY at column 251",  // beyond the 253 read
      std::string(247, 'X') + "MEMORY ends at 253",
      std::string(248, 'X') + "MEMORY ends at 254",
      std::string(240, 'X') + "MEMORY in the read part",  // ends at 246
      "MEM\r\nORY split by a line end",
      std::string("MEM") + char(0x8D) + "\nORY split by a soft line end",
      "a stray \n inside MEM\nORY",
      "\r\nMEMORY after an empty line",
      "first\r\n" + std::string(247, 'X') + "MEMORY",  // the LF is not part of the line
      "first\n" + std::string(247, 'X') + "MEMORY",    // a lone LF is
      "the " + ue + "BER " + UE + "BER line",
      "STRA" + sharp + "E",
      "line one\r\nline two\r\nline three\r\nline four\r\nline five MEMORY",
      std::string(600, 'Y') + "\r\n" + std::string(700, 'Z') + "\r\nMEMORY over two blocks",
  };
  std::mt19937 rng(11);
  const char* words[] = {"MEMORY", "DISK", "CHIP", "memory", "Chip", "modem"};
  for (int i = 0; i < 300; ++i) {
    std::string s;
    for (int w = 0; w < 1 + int(rng() % 60); ++w) s += std::string(words[rng() % 6]) + (rng() % 9 ? " " : "\r\n");
    summaries.push_back(rng() % 4 ? s : std::string());
  }
  MakeCatalog(summaries);
  const struct {
    const char* name;
    std::string text;
    int date_format;
    int max_lines;
  } cases[] = {
      {"a word", "MEMORY", 0, 1024},
      {"two words", "MEMORY CHIP", 0, 1024},
      {"code page letters", UE + "BER", 0, 1024},
      {"sharp s as SS", "STRASSE", 5, 1024},
      {"no sharp s rule", "STRASSE", 0, 1024},
      {"lines beyond the list", "FIVE", 0, 4},
      {"absent", "ZQXJ", 0, 1024},
  };
  for (const auto& c : cases) {
    DateFormat = uint8_t(c.date_format);
    MemoMaxLines = c.max_lines;
    for (uint8_t order : {1, 2}) {
      SET_ORDER_TO(order);
      std::vector<int32_t> want = Walked(c.text);
      EXPECT_EQ(SummaryHits(c.text), want) << c.name << ", order " << int(order);
      Set_Filter_To(OnlyMagazineB);
      EXPECT_EQ(SummaryHits(c.text), Walked(c.text)) << c.name << ", order " << int(order) << ", filtered";
      Set_Filter_To(nullptr);
      if (std::string(c.name) == "a word") {
        EXPECT_GT(want.size(), 50u);
      }
    }
  }
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
}

TEST_F(SummariesTest, HitsInRecordOrderWithoutAnIndex) {
  MakeCatalog({"DISK", "", "no", "disk drive", "DISKETTE"});
  Set_Index_To("", 1, MagazineIssueKey);
  Set_Index_To("", 2, CatalogKey);
  EXPECT_EQ(SummaryHits("DISK"), (std::vector<int32_t>{1, 4, 5}));
}

// An order whose file names a record the table does not have (one bit
// flipped): the search ends with the index-damage error naming the file,
// never reading outside the table.
TEST_F(SummariesTest, AnOrderNamingARecordPastTheTableEndsWithTheDamageError) {
  MakeCatalog({"DISK", "", "no", "disk drive", "DISKETTE", "DISK", "DISK"});
  CloseAllWorkAreas();
  CloseAllIndexes();
  // Every node of PAGNOR.IND in turn: the open refuses those on its path,
  // the search finds the others.
  std::ifstream in("PAGNOR.IND", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t R = 44 + 21;
  ASSERT_EQ(good.size(), 8 * R);
  int searched = 0;
  for (size_t node = 1; node <= 7; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    std::string bad = good;
    bad[node * R + 3] = char(uint8_t(bad[node * R + 3]) | 0x7F);  // record 2,130,706,4xx
    std::ofstream("PAGNOR.IND", std::ios::binary | std::ios::trunc) << bad;
    Select(0);
    USE("PAGNOR", &Article, sizeof Article);
    Set_Index_To("PAGNOR", 1, MagazineIssueKey);
    if (ErrorNumber == 0) {
      ++searched;
      std::vector<int32_t> hits = SummaryHits("DISK");
      EXPECT_TRUE(hits.empty());
    }
    EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
    EXPECT_NE(ContextText.find("PAGNOR.IND names record "), std::string::npos) << ContextText;
    ErrorNumber = 0;
    CloseAllWorkAreas();
    CloseAllIndexes();
  }
  EXPECT_GT(searched, 3);
}

}  // namespace

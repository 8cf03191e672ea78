// The article table as CreateArticleTable leaves it on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/article.h"
#include "memo/memo.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "table/table.h"
#include "testing/scratch.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, which the size checks of the callers catch.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class ArticleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    InitTableEngine();
    InitMemo();  // as the program starts it: the memo store makes the memo file
    scratch_ = std::make_unique<testing_support::ScratchDir>("paginor-app-test");
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::string dir_;  // the scratch directory, the current directory
};

TEST_F(ArticleFiles, CreatedWithTheThirteenFields) {
  CreateArticleTable("PAGNOR.DBF");
  std::vector<uint8_t> dbf = ReadAll(dir_ + "/PAGNOR.DBF");
  // The header takes 32 bytes and each of the 13 fields another 32, 448 in all. The byte 0x0D at
  // offset 448 ends it, which makes the header length 449. The size is asserted because the checks
  // below index that far.
  ASSERT_GE(dbf.size(), 32u * 14 + 2);
  EXPECT_EQ(dbf[0], 0x83);  // dBASE III with memo
  // The record count is stored low byte first and is 0 in a new table.
  EXPECT_EQ(dbf[4] | dbf[5] << 8 | dbf[6] << 16 | dbf[7] << 24, 0);
  EXPECT_EQ(dbf[8] | dbf[9] << 8, 32 * 14 + 1);             // header length
  // The field widths add up to 268; the deletion mark before each record makes 269.
  EXPECT_EQ(dbf[10] | dbf[11] << 8, kArticleRecordLength);  // 269
  struct Expected {
    const char* name;
    char type;
    int width;
  };
  const Expected fields[] = {
      {"CATALOG_ID", 'C', 26}, {"MAGAZINE", 'C', 30}, {"DATE", 'C', 8},     {"ART_TITLE", 'C', 40}, {"PAGE", 'C', 4},
      {"AUTHOR", 'C', 30},     {"ART_CAT", 'C', 20},  {"QKKEY1", 'C', 20},  {"QKKEY2", 'C', 20},    {"QKKEY3", 'C', 20},
      {"QKKEY4", 'C', 20},     {"QKKEY5", 'C', 20},   {"ARTICLE", 'M', 10},
  };
  for (int i = 0; i < 13; ++i) {
    // In a descriptor the name comes first and ends in a zero byte; byte 11 is the type, 16 the
    // width and 17 the number of decimals.
    const uint8_t* d = &dbf[32 + 32 * i];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d)), fields[i].name) << "field " << i + 1;
    EXPECT_EQ(d[11], fields[i].type) << fields[i].name;
    EXPECT_EQ(d[16], fields[i].width) << fields[i].name;
    EXPECT_EQ(d[17], 0) << fields[i].name;
  }
  EXPECT_EQ(dbf[32 * 14], 0x0D);
  std::vector<uint8_t> dbt = ReadAll(dir_ + "/PAGNOR.DBT");
  // An empty memo file is one header block of 512 bytes and an end mark. The header starts with
  // the next free block, here 1.
  ASSERT_EQ(dbt.size(), 513u);
  EXPECT_EQ(dbt[0], 1);
  EXPECT_EQ(dbt[512], 0x1A);
}

TEST_F(ArticleFiles, ArticleRecordMatchesTheTable) {
  CreateArticleTable("PAGNOR.DBF");
  // The table is opened by its name without the extension, with the Article record as its buffer.
  USE("PAGNOR", &Article, sizeof Article);
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(RecSize(), kArticleRecordLength);
  EXPECT_EQ(RecCount(), 0);
  USE("", nullptr, 0);
}

}  // namespace

// An index build writes its tree into a work file and switches it in with
// one rename: a build that fails at any file call leaves the index file it
// was to replace byte for byte as it was (or absent, when there was none),
// and neither its work file nor the sort file behind.
#include "index/tests/index_fixture.h"

namespace {

using ixtest::KeyName;
using AtomicTest = IndexTest;

TEST_F(AtomicTest, FailedBuildLeavesTheIndexFileAsItWas) {
  std::vector<std::string> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back("K" + std::to_string((i * 37) % 1000));
  MakeTable("T", rows, 6);
  Index_On("T", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  for (int i = 0; i < 40; ++i) AppendRow("A" + std::to_string(i));  // the next build differs
  const std::vector<uint8_t> before = Bytes("T.IND");
  const int64_t budget = pc::MemAvail() + pc::HeapInUse();
  pc::SetHeapBudget(pc::HeapInUse() + 16000);  // pages small enough to spill
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "replacing T.IND" : "no T.IND before");
    if (!existed) std::filesystem::remove("T.IND");
    int failed = 0;
    for (int n = 1; n < 1000000; n += n / 4 + 1) {
      SCOPED_TRACE(n);
      pc::FailFileCall(n, 39);
      Index_On("T", KeyName);
      pc::FailFileCall(0, 0);
      if (ErrorNumber == 0) break;
      ++failed;
      if (existed) {
        EXPECT_EQ(Bytes("T.IND"), before);
      } else {
        EXPECT_FALSE(std::filesystem::exists("T.IND"));
      }
      EXPECT_FALSE(std::filesystem::exists("T.$$N"));
      EXPECT_FALSE(std::filesystem::exists("843~~567.$$$"));
    }
    EXPECT_GT(failed, 20);
    EXPECT_EQ(Check("T.DBF", "T.IND"), "");
    EXPECT_FALSE(std::filesystem::exists("T.$$N"));
  }
  pc::SetHeapBudget(budget);
}

// REINDEX of an open index failing part-way: the slot's file is still the
// sound index from before, and it opens again.
TEST_F(AtomicTest, FailedReindexKeepsTheOldFile) {
  std::vector<std::string> rows;
  for (int i = 0; i < 500; ++i) rows.push_back("K" + std::to_string((i * 7) % 100));
  MakeTable("T", rows, 6);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  Set_Index_To("", 1, KeyName);
  const std::vector<uint8_t> before = Bytes("T.IND");
  Set_Index_To("T", 1, KeyName);
  int failed = 0;
  for (int n = 1; n < 100000; n += n / 4 + 1) {
    SCOPED_TRACE(n);
    if (IndexFileName(1).empty()) Set_Index_To("T", 1, KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    pc::FailFileCall(n, 39);
    REINDEX();
    pc::FailFileCall(0, 0);
    if (ErrorNumber == 0) break;
    ++failed;
    CloseIndexes();
    EXPECT_EQ(Bytes("T.IND"), before);
    EXPECT_FALSE(std::filesystem::exists("T.$$N"));
  }
  EXPECT_GT(failed, 3);
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
}

}  // namespace

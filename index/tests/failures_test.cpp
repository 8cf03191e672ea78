// What the engine reports when a file call fails under it, and the texts of
// Set_Index_To's first checks.
#include <set>
#include <utility>

#include "index/tests/index_fixture.h"

namespace {

using ixtest::KeyName;
using FailuresTest = IndexTest;

TEST_F(FailuresTest, SetIndexToEarlyChecksNameTheFileAsGiven) {
  struct Case {
    const char* text;
    uint8_t slot;
    bool key_maker;
    uint16_t error;
    const char* context;
  } cases[] = {
      {"titles nocache", 2, false, 220, "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO(<>,TITLES,2)]"},
      {"titles", 1, true, 215,
       "Attempt to open TITLES index file with no DBF file open. [SET_INDEX_TO(<>,TITLES,1)]"},
      {"Titles.ndx Descending", 3, true, 215,
       "Attempt to open TITLES.NDX index file with no DBF file open. [SET_INDEX_TO(<>,TITLES.NDX,3)]"},
      {"titles", 0, true, 220, "Index Order parameter out of range [Set_Index_To(<>,titles,0)]"},
  };
  Select(7);
  for (const Case& c : cases) {
    Set_Index_To(c.text, c.slot, c.key_maker ? KeyName : nullptr);
    EXPECT_EQ(ErrorNumber, c.error) << c.text;
    EXPECT_EQ(ContextText, c.context) << c.text;
  }
}

// Every file call of an operation is made to fail in turn (DOS error 29 or
// 30); the failures seen must include the index engine's own text with the
// DOS error as error number, and no failure may pass for success.
TEST_F(FailuresTest, FileFailuresCarryTheDosErrorAndTheIndexFileName) {
  struct Case {
    const char* what;
    const char* options;  // for Set_Index_To
    bool flush;
    void (*prepare)();  // before the file calls start failing
    void (*op)();
    uint16_t dos_error;
    uint16_t error;
    const char* context;
  } cases[] = {
      {"FIND reads nodes", " NOCACHE", false, [] {}, [] { FIND("K398"); }, 30, 30, "Error reading index file: T.IND"},
      {"SKIP reads nodes", " NOCACHE", false, [] {}, [] { SKIP(200); }, 30, 30, "Error reading index file: T.IND"},
      {"Append writes nodes", "", false, [] {},
       [] {
         ClearRecord();
         ixtest::SetField(1, "K123");
         Append();
       },
       29, 29, "Error writing index file: T.IND"},
      {"Replace writes nodes", "", false, [] {},
       [] {
         ixtest::SetField(1, "A000");
         Replace();
       },
       29, 29, "Error writing index file: T.IND"},
      {"commit after a write", "", true, [] {},
       [] {
         ClearRecord();
         ixtest::SetField(1, "K124");
         Append();
       },
       29, 219, "Unable to flush file  [Index4.FlushFile]"},
      {"closing writes the header", "", false,
       [] {
         ClearRecord();
         ixtest::SetField(1, "K125");
         Append();
       },
       [] { Set_Index_To("", 1, KeyName); },
       29, 29, "Error writing index file: T.IND"},
      {"closing the file", "", false,
       [] {
         ClearRecord();
         ixtest::SetField(1, "K126");
         Append();
       },
       [] { Set_Index_To("", 1, KeyName); }, 29, 29, "Error closing index file: T.IND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::pair<uint16_t, std::string>> seen;
    bool completed = false;
    for (int n = 1; n <= 80 && !completed; ++n) {
      FlushAfterWrite = false;
      CloseAllWorkAreas();
      std::filesystem::remove("T.DBF");
      std::filesystem::remove("T.IND");
      std::vector<std::string> rows;
      for (int i = 0; i < 300; ++i) rows.push_back("K" + std::to_string(100 + (i * 7) % 300));
      MakeTable("T", rows, 4);
      Index_On("T", KeyName);
      Set_Index_To(std::string("T") + c.options, 1, KeyName);
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      GO(5);
      c.prepare();
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      FlushAfterWrite = c.flush;
      pc::FailFileCallAfter(n, c.dos_error);
      c.op();
      pc::FailFileCallAfter(0, 0);
      if (ErrorNumber == 0) completed = true;
      else seen.insert({ErrorNumber, ContextText});
    }
    FlushAfterWrite = false;
    EXPECT_TRUE(completed);
    EXPECT_EQ(seen.count({c.error, c.context}), 1u) << [&] {
      std::string all;
      for (const auto& [e, t] : seen) all += std::to_string(e) + " " + t + "\n";
      return all;
    }();
  }
}

}  // namespace

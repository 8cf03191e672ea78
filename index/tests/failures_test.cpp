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
      {"titles", 1, true, 215, "Attempt to open TITLES index file with no DBF file open. [SET_INDEX_TO(<>,TITLES,1)]"},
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
         ixtest::SetField(1, "K125");  // nodes written, the header unchanged
         Replace();
       },
       [] { Set_Index_To("", 1, KeyName); }, 29, 29, "Error writing index file: T.IND"},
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
      pc::FailFileCall(n, c.dos_error);
      c.op();
      pc::ResetFileFaults();
      if (ErrorNumber == 0)
        completed = true;
      else
        seen.insert({ErrorNumber, ContextText});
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

// A failed open gives back everything it took and leaves the slot empty; the
// area keeps the indexes it had.
TEST_F(FailuresTest, FailedOpenGivesBackItsMemory) {
  MakeTable("T", {"B", "A", "C"}, 2);
  Index_On("T", KeyName);
  Index_On("U", KeyName);
  const std::vector<uint8_t> good = Bytes("T.IND");
  std::vector<uint8_t> bad_signature = good, bad_count = good;
  bad_signature[0] = 0;
  bad_count[13] = 4;
  WriteBytes("SIG.IND", bad_signature);
  WriteBytes("CNT.IND", bad_count);
  struct Case {
    const char* text;
    uint8_t slot;
    bool key_maker;
    uint16_t error;
  } cases[] = {
      {"SIG", 1, true, 223}, {"CNT", 1, true, 222}, {"NONE", 1, true, 2},  {"T", 1, false, 220},
      {"SIG", 2, true, 223}, {"CNT", 3, true, 222}, {"NONE", 16, true, 2},
  };
  for (bool with_other : {false, true}) {
    if (with_other) Set_Index_To("U", 5, KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    const int64_t heap = pc::HeapInUse();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " into slot " + std::to_string(c.slot) + (with_other ? ", U open" : ""));
      Set_Index_To(c.text, c.slot, c.key_maker ? KeyName : nullptr);
      EXPECT_EQ(ErrorNumber, c.error) << ContextText;
      EXPECT_EQ(pc::HeapInUse(), heap);
      EXPECT_EQ(IndexFileName(c.slot), "");
      EXPECT_EQ(CurrentOrder(), with_other ? 1 : 0);
      EXPECT_EQ(IndexFileName(5), with_other ? "U.IND" : "");
    }
  }
  CloseIndexes();
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
}

// A damaged file met at run time: GO and Replace report what they found.
// Seven records with keys D B F A C E G (L = 2, R = 23) give this tree:
//   node 1 D rec 1 (lesser 2, greater 3)
//   node 2 B rec 2 (lesser 4, greater 5)    node 3 F rec 3 (lesser 6, greater 7)
//   node 4 A rec 4, node 5 C rec 5, node 6 E rec 6, node 7 G rec 7 (leaves)
TEST_F(FailuresTest, DamagedTreesAtGoAndReplace) {
  constexpr size_t R = 23;
  enum : size_t { kRecOff = 0, kLesserOff = 12, kParentOff = 16, kKeyOff = 21 };
  auto put = [](std::vector<uint8_t>& b, int node, size_t field, int32_t v) {
    for (int i = 0; i < 4; ++i) b[size_t(node) * R + field + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
  };
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, decltype(put)&);
    int32_t go;           // record to GO to (0: stay where Set_Index_To put the table)
    const char* new_key;  // then Replace with this key (nullptr: no Replace)
    uint16_t error;
    std::string context;
  };
  const std::string area = std::to_string(SelectedArea());
  const Case cases[] = {
      {"key missing", [](std::vector<uint8_t>& b, decltype(put)&) { b[4 * R + kKeyOff] = '0'; }, 4, nullptr, 212,
       "Key: \"A\" not in index: T.IND. [GO]"},
      {"record missing", [](std::vector<uint8_t>& b, decltype(put)& p) { p(b, 4, kRecOff, 6); }, 4, nullptr, 212,
       "Record with key: \"A\" not in index: T.IND. [GO]"},
      {"stored key missing", [](std::vector<uint8_t>& b, decltype(put)&) { b[4 * R + kKeyOff] = '0'; }, 0, "H", 254,
       "Stored Key A  not found. T.IND [REPLACE]"},
      {"parent 0 below the root", [](std::vector<uint8_t>& b, decltype(put)& p) { p(b, 7, kParentOff, 0); }, 7, "H",
       254, "Invalid Node Number (0) in DBF Area " + area + ", Order 1 T.IND"},
      {"leaf not named by its parent", [](std::vector<uint8_t>& b, decltype(put)& p) { p(b, 7, kParentOff, 2); }, 7,
       "H", 254, "Error deleting node:  L:1644 T.IND"},
      {"node with one child not named by its parent",
       [](std::vector<uint8_t>& b, decltype(put)& p) {
         p(b, 2, kLesserOff, 0);
         p(b, 2, kParentOff, 3);
       },
       2, "H", 254, "Error deleting node:  L:1686 T.IND"},
      {"successor holds the same record", [](std::vector<uint8_t>& b, decltype(put)& p) { p(b, 5, kRecOff, 2); }, 2,
       "H", 254, "Error deleting node:  L:1708 T.IND"},
      {"successor not named by its parent", [](std::vector<uint8_t>& b, decltype(put)& p) { p(b, 5, kParentOff, 3); },
       2, "H", 254, "Error deleting node:  L:1738 T.IND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllWorkAreas();
    std::filesystem::remove("T.DBF");
    std::filesystem::remove("T.IND");
    MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
    Index_On("T", KeyName);
    std::vector<uint8_t> b = Bytes("T.IND");
    c.damage(b, put);
    WriteBytes("T.IND", b);
    Set_Index_To("T NOCACHE", 1, KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    if (c.go) GO(c.go);
    if (c.new_key) {
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      ixtest::SetField(1, c.new_key);
      Replace();
    }
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ContextText, c.context);
  }
}

// A KeyMaker of the wrong length is reported with the tag of the step that
// called it.
TEST_F(FailuresTest, KeyLengthFailuresNameTheirStep) {
  static bool wrong;
  wrong = false;
  KeyMaker maker = [] { return wrong ? std::string("XYZ") : KeyName(); };
  struct Case {
    const char* what;
    void (*op)();
    const char* tag;
  } cases[] = {
      {"GO", [] { GO(2); }, " [GO]"},
      {"SKIP", [] { SKIP(1); }, " [REPLACE/APPEND]"},
      {"FIND", [] { FIND("C"); }, " [REPLACE/APPEND]"},
      {"Replace", [] { Replace(); }, " [REPLACE]"},
      {"Append", [] { AppendRow("D"); }, ""},
      {"Set_Index_To", [] { Set_Index_To("T", 1, [] { return std::string("XYZ"); }); }, " [Set_Index_To]"},
  };
  MakeTable("T", {"A", "B", "C"}, 2);
  Index_On("T", KeyName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wrong = false;
    Set_Index_To("T", 1, maker);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    wrong = true;
    c.op();
    wrong = false;
    EXPECT_EQ(ErrorNumber, kErrInvalidSize);
    EXPECT_EQ(ContextText,
              std::string("Incorrect key length returned by user defined key maker.\r\nExpected Length=   2"
                          "\r\nKey= [XYZ] T.IND") +
                  c.tag);
    CloseIndexes();
    // The appended record has no node: the index no longer fits the table.
    if (std::string(c.what) == "Append") Index_On("T", KeyName);
    EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  }
}

}  // namespace

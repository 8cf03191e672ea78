// Walks through a damaged tree end with the index-damage error instead of
// running for ever: every descent, climb and walk stops after as many steps
// as the file has nodes.
#include "index/tests/index_fixture.h"

namespace {

using ixtest::KeyName;
using WalksTest = IndexTest;

// Seven records with keys D B F A C E G (L = 2, R = 23) give this tree:
//   node 1 D rec 1 (lesser 2, greater 3)
//   node 2 B rec 2 (lesser 4, greater 5)    node 3 F rec 3 (lesser 6, greater 7)
//   node 4 A rec 4, node 5 C rec 5, node 6 E rec 6, node 7 G rec 7 (leaves)
constexpr size_t R = 23;
enum : size_t { kGreaterOff = 8, kLesserOff = 12, kParentOff = 16 };

void Put(std::vector<uint8_t>& b, int node, size_t field, int32_t v) {
  for (int i = 0; i < 4; ++i) b[size_t(node) * R + field + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

bool HideAll() { return false; }

const char kLoop[] = "Index file corrupted. \r\nThe nodes of T.IND link in a loop";

TEST_F(WalksTest, LoopsInTheTreeEndWithTheDamageError) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    void (*op)();
    std::string context;
  };
  const Case cases[] = {
      {"self-referencing node at GoBottom", [](std::vector<uint8_t>& b) { Put(b, 7, kGreaterOff, 7); },
       [] { GoBottom(); }, kLoop},
      {"self-referencing node at FIND", [](std::vector<uint8_t>& b) { Put(b, 7, kGreaterOff, 7); }, [] { FIND("H"); },
       kLoop},
      {"self-referencing node at Append", [](std::vector<uint8_t>& b) { Put(b, 7, kGreaterOff, 7); },
       [] {
         ClearRecord();
         ixtest::SetField(1, "H");
         Append();
       },
       kLoop},
      {"loop two nodes long at GoBottom",
       [](std::vector<uint8_t>& b) {
         Put(b, 7, kGreaterOff, 3);
         Put(b, 3, kParentOff, 7);
       },
       [] { GoBottom(); }, kLoop},
      {"loop two nodes long at FIND",
       [](std::vector<uint8_t>& b) {
         Put(b, 6, kLesserOff, 3);
         Put(b, 3, kParentOff, 6);
       },
       [] { FIND("E"); }, kLoop},
      // C's greater child names B: walking on from C comes back to A, B, C
      // and never reaches G, the header's last record.
      {"walk that comes round again at SKIP", [](std::vector<uint8_t>& b) { Put(b, 5, kGreaterOff, 2); },
       [] { SKIP(100); }, kLoop},
      {"walk that comes round again under a filter", [](std::vector<uint8_t>& b) { Put(b, 5, kGreaterOff, 2); },
       [] {
         Set_Filter_To(HideAll);
         GoTop();
       },
       kLoop},
      // C's lesser child names E: walking back from F goes E, D, C, E, ...
      {"walk backwards that comes round again", [](std::vector<uint8_t>& b) { Put(b, 5, kLesserOff, 6); },
       [] {
         GO(3);
         SKIP(-100);
       },
       kLoop},
      {"child beyond the end of the file", [](std::vector<uint8_t>& b) { Put(b, 7, kGreaterOff, 900); },
       [] { GoBottom(); }, "Index file corrupted. \r\nNode 900 named in T.IND lies outside the file"},
      {"negative child", [](std::vector<uint8_t>& b) { Put(b, 3, kGreaterOff, -5); }, [] { GoBottom(); },
       "Index file corrupted. \r\nNode -5 named in T.IND lies outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllWorkAreas();
    std::filesystem::remove("T.DBF");
    std::filesystem::remove("T.IND");
    MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
    Index_On("T", KeyName);
    std::vector<uint8_t> b = Bytes("T.IND");
    c.damage(b);
    WriteBytes("T.IND", b);
    Set_Index_To("T", 1, KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    c.op();
    EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
    EXPECT_EQ(ContextText, c.context);
  }
}

// A node naming a record the table does not have (a flipped bit makes 7
// into 2,147,483,647) is index damage, found before the number is used:
// the walk, FIND, GO, the order read in blocks and the open each stop with
// error 222 and the file's name; nothing reads outside the table.
TEST_F(WalksTest, RecordNumbersOutsideTheTableEndWithTheDamageError) {
  struct Damage {
    const char* what;
    int32_t rec;
  };
  const Damage damages[] = {{"the largest record number", 2147483647}, {"one past the count", 8}, {"negative", -3},
                            {"record 0 in a table of records", 0}};
  struct Op {
    const char* what;
    int node;                                 // a node the operation reads
    bool (*op)(std::vector<int32_t>& order);  // false: the operation has no result to check
  };
  const Op ops[] = {
      {"GoBottom", 7, [](std::vector<int32_t>&) {
         GoBottom();
         return false;
       }},
      {"SKIP to the end", 7, [](std::vector<int32_t>&) {
         SKIP(100);
         return false;
       }},
      {"SKIP back from F", 5, [](std::vector<int32_t>&) {
         GO(3);
         SKIP(-100);
         return false;
       }},
      {"FIND of its key", 7, [](std::vector<int32_t>&) {
         FIND("G");
         return false;
       }},
      {"GO to the record", 7, [](std::vector<int32_t>&) {
         GO(7);
         return false;
       }},
      {"the order read in blocks", 7, [](std::vector<int32_t>& order) { return !OrderRecords(order); }},
  };
  for (const Damage& d : damages) {
    for (const Op& o : ops) {
      SCOPED_TRACE(std::string(d.what) + " at " + o.what);
      CloseAllWorkAreas();
      std::filesystem::remove("T.DBF");
      std::filesystem::remove("T.IND");
      MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
      Index_On("T", KeyName);
      std::vector<uint8_t> b = Bytes("T.IND");
      Put(b, o.node, 0, d.rec);
      WriteBytes("T.IND", b);
      Set_Index_To("T", 1, KeyName);
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      std::vector<int32_t> order;
      bool refused = o.op(order);
      EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
      EXPECT_EQ(ContextText, "Index file corrupted. \r\nNode " + std::to_string(o.node) + " of T.IND names record " +
                                 std::to_string(d.rec) +
                                 " of " + DbfName() + ", which has 7 records");
      if (refused) {
        EXPECT_TRUE(order.empty());
      }
    }
  }
  // On the path that opening takes, the open refuses the file.
  CloseAllWorkAreas();
  MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
  Index_On("T", KeyName);
  std::vector<uint8_t> b = Bytes("T.IND");
  Put(b, 4, 0, 2147483647);  // node 4, A, the first key
  WriteBytes("T.IND", b);
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
  EXPECT_EQ(IndexFileName(1), "");
}

// A loop on the path that opening takes (the leftmost one) is found when the
// file is opened: the slot stays empty.
TEST_F(WalksTest, LoopOnTheFirstPathIsFoundAtOpen) {
  MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
  Index_On("T", KeyName);
  std::vector<uint8_t> b = Bytes("T.IND");
  Put(b, 4, kLesserOff, 2);
  Put(b, 2, kParentOff, 4);
  WriteBytes("T.IND", b);
  for (const char* options : {"T", "T NOCACHE"}) {
    SCOPED_TRACE(options);
    for (uint8_t slot : {1, 2}) {
      Set_Index_To(options, slot, KeyName);
      EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
      EXPECT_EQ(ContextText, kLoop);
      EXPECT_EQ(IndexFileName(slot), "");
    }
  }
}

// A sound tree walks end to end in both directions, however often the walk
// turns: the step count starts afresh with every turn and every descent.
TEST_F(WalksTest, SoundTreesWalkEndToEnd) {
  MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::string forward, backward;
  for (int round = 0; round < 5; ++round) {
    forward.clear();
    backward.clear();
    GoTop();
    while (!dEOF()) {
      forward += ixtest::FieldTrim(1);
      SKIP(1);
    }
    GoBottom();
    while (!dBOF()) {
      backward += ixtest::FieldTrim(1);
      SKIP(-1);
    }
  }
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(forward, "ABCDEFG");
  EXPECT_EQ(backward, "GFEDCBA");
  // Forwards and backwards one step at a time, many more times than there are nodes.
  GoTop();
  for (int i = 0; i < 50; ++i) {
    SKIP(1);
    SKIP(-1);
  }
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(ixtest::FieldTrim(1), "A");
  // Appends grow the file: the new nodes count.
  for (const char* k : {"H", "I", "J", "K"}) AppendRow(k);
  forward.clear();
  GoTop();
  while (!dEOF()) {
    forward += ixtest::FieldTrim(1);
    SKIP(1);
  }
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(forward, "ABCDEFGHIJK");
}

// A walk over the view of the index file sees the nodes as the file holds
// them: keys changed and added after the view was taken, and a rebuilt file.
TEST_F(WalksTest, ViewedWalkSeesTheNodesWrittenMeanwhile) {
  MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  auto walk = [] {
    std::string keys;
    GoTop();
    while (!dEOF()) {
      keys += ixtest::FieldTrim(1);
      SKIP(1);
    }
    return keys;
  };
  ViewIndexNodes(true);
  EXPECT_EQ(walk(), "ABCDEFG");
  GO(3);  // F
  ixtest::SetField(1, "BB");
  Replace();
  for (const char* k : {"H", "AA", "CC", "I"}) AppendRow(k);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(walk(), "AAABBBCCCDEGHI");
  REINDEX();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(walk(), "AAABBBCCCDEGHI");
  ViewIndexNodes(true);
  GoBottom();
  std::string backward;
  while (!dBOF()) {
    backward += ixtest::FieldTrim(1);
    SKIP(-1);
  }
  EXPECT_EQ(backward, "IHGEDCCCBBBAAA");
  ViewIndexNodes(false);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
}

// A forward walk over the view names the records of the places ahead of it
// to the look-ahead routine: each once, in key order, as it comes near them;
// a jump elsewhere starts the places ahead again from there.
std::vector<int32_t> g_named;
void Named(int32_t rec) { g_named.push_back(rec); }

TEST_F(WalksTest, ViewedWalkNamesThePlacesAheadInKeyOrder) {
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back(std::string(1, char('A' + (i * 7) % 26)) + char('A' + i % 5));
  MakeTable("T", keys, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  g_named.clear();
  ViewIndexNodes(true, Named);
  std::vector<int32_t> walked;
  GoTop();
  while (!dEOF()) {
    walked.push_back(RecNo());
    SKIP(1);
  }
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  ASSERT_EQ(walked.size(), 40u);
  // The first step fills the places ahead of the second record.
  EXPECT_EQ(g_named, std::vector<int32_t>(walked.begin() + 2, walked.end()));

  g_named.clear();
  GO(walked[30]);
  SKIP(1);
  EXPECT_EQ(g_named, std::vector<int32_t>(walked.begin() + 32, walked.end()));
  g_named.clear();
  ViewIndexNodes(true);  // without a routine nothing is named
  GoTop();
  SKIP(5);
  EXPECT_TRUE(g_named.empty());
  ViewIndexNodes(false);
  EXPECT_EQ(RecNo(), walked[5]);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
}

}  // namespace

// FIND, walking in key order, orders, key upkeep on Append and Replace,
// Pack through REINDEX, and the spill path of the sort.
#include "index/tests/index_fixture.h"

namespace {

using ixtest::FieldTrim;
using ixtest::KeyGroup;
using ixtest::KeyName;
using LookupTest = IndexTest;

// Collects field 1 of each record in the controlling order, or in a plain list when the table is
// empty, since GoTop then already leaves dEOF set. It ends with the area at end of file, which
// callers must allow for: a test that needs a current record afterwards calls GO or FIND first.
std::vector<std::string> Walk() {
  std::vector<std::string> names;
  for (GoTop(); !dEOF(); SKIP(1)) names.push_back(FieldTrim(1));
  return names;
}

// The mirror of Walk, from the last key to the first. An empty table gives an empty list because
// GoBottom leaves dEOF set.
std::vector<std::string> WalkBack() {
  std::vector<std::string> names;
  GoBottom();
  while (!dEOF()) {
    names.push_back(FieldTrim(1));
    if (dBOF()) break;
    SKIP(-1);
    // Stepping back from the first key sets dBOF but stays on that record, so without this test
    // the first name would be collected twice.
    if (dBOF()) break;
  }
  return names;
}

// The key order is ADAMS (4), SMALL (3), SMALL (6), SMITH (2), SNOW (1), ZED (5). A text matches
// when it is the start of a key, and the earliest such key wins, so "SM" gives record 3. A miss
// leaves the area at end of file, where RecNo is one past the six records: 7.
TEST_F(LookupTest, FindLandsOnTheFirstPrefixMatch) {
  MakeTable("T", {"SNOW", "SMITH", "SMALL", "ADAMS", "ZED", "SMALL"}, 8);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  struct Case {
    const char* text;
    bool found;
    int32_t rec;
  } cases[] = {
      {"SM", true, 3}, {"SMALL", true, 3},     {"SMI", true, 2}, {"SN", true, 1},          {"S", true, 3},
      {"A", true, 4},  {"SMALLEST", false, 7}, {"B", false, 7},  {"ZED     XYZ", true, 5},  // cut to the key length
  };
  for (const Case& c : cases) {
    FIND(c.text);
    EXPECT_EQ(Found, c.found) << c.text;
    EXPECT_EQ(RecNo(), c.rec) << c.text;
    EXPECT_EQ(ErrorNumber, 0) << c.text;
  }
  FIND("SMALL");
  SKIP(1);
  EXPECT_EQ(RecNo(), 6);  // the second SMALL
  GO(2);
  FIND("");
  EXPECT_FALSE(Found);
  EXPECT_EQ(RecNo(), 2);  // nothing moves
  // A miss puts the area after the last key, so one step back reaches ZED. The successful FIND
  // that follows must clear the end-of-file state again.
  FIND("NOPE");
  EXPECT_TRUE(dEOF());
  SKIP(-1);
  EXPECT_EQ(FieldTrim(1), "ZED");
  FIND("SMALL");
  EXPECT_FALSE(dBOF());
  EXPECT_FALSE(dEOF());
}

// Three keys start with "SM", but SMALL and SMOG are deleted, so the search has to move on from
// record 1 to record 2. For "SMO" the sole match is hidden, and the result is the same as for no
// match.
TEST_F(LookupTest, FindSkipsHiddenRecords) {
  MakeTable("T", {"*SMALL", "SMITH", "*SMOG", "SNOW"}, 8);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  HideDeleted = true;
  FIND("SM");
  EXPECT_TRUE(Found);
  EXPECT_EQ(RecNo(), 2);
  FIND("SMO");
  EXPECT_FALSE(Found);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(Walk(), (std::vector<std::string>{"SMITH", "SNOW"}));
  // HideDeleted is a global that the fixture's TearDown does not set back, so the test does it
  // here.
  HideDeleted = false;
}

// Steps past either end stop there: forward at end of file, with no record, and backward on the
// first record with dBOF set. One step back from end of file therefore gives the last key.
TEST_F(LookupTest, WalkAndEnds) {
  MakeTable("T", {"D", "B", "A", "C", "E"}, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(WalkBack(), (std::vector<std::string>{"E", "D", "C", "B", "A"}));
  GoTop();
  SKIP(-1);
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(FieldTrim(1), "A");
  GoBottom();
  SKIP(1);
  EXPECT_TRUE(dEOF());
  SKIP(-1);
  EXPECT_EQ(FieldTrim(1), "E");
  // C plus two steps is E, and three steps back pass D and C to reach B. A step of 10 or -10 is
  // longer than the five keys and ends at the matching end.
  GO(4);  // C
  SKIP(2);
  EXPECT_EQ(FieldTrim(1), "E");
  SKIP(-3);
  EXPECT_EQ(FieldTrim(1), "B");
  SKIP(10);
  EXPECT_TRUE(dEOF());
  SKIP(-10);
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(FieldTrim(1), "A");
}

// Set_Index_To is given the same DESCENDING option as the build. FIND still looks for a key start,
// and the walk runs from the greatest key down.
TEST_F(LookupTest, DescendingIndexRunsBackwards) {
  MakeTable("T", {"D", "B", "A", "C"}, 2);
  Index_On("T DESCENDING", KeyName);
  Set_Index_To("T DESCENDING", 1, KeyName);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"D", "C", "B", "A"}));
  FIND("B");
  EXPECT_TRUE(Found);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_FALSE(IndexAscending(1));
}

// Slots keep the numbers they were opened with, while the controlling index is reported at
// position 1. Each SET_ORDER_TO starts again from the opened arrangement, so going from order 3 to
// order 2 selects BYGRP, the index opened in slot 2, whatever the previous exchange moved.
TEST_F(LookupTest, OrdersExchangeFromTheOpenedTable) {
  MakeTable("T", {"C|2", "A|3", "B|1"}, 2, 2);
  Index_On("BYNAME", KeyName);
  Index_On("BYGRP", KeyGroup);
  Index_On("BYGRPD DESCENDING", KeyGroup);
  Set_Index_To("BYNAME", 1, KeyName);
  Set_Index_To("BYGRP", 2, KeyGroup);
  Set_Index_To("BYGRPD DESCENDING", 3, KeyGroup);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(CurrentOrder(), 1);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "B", "C"}));
  GO(2);  // A
  SET_ORDER_TO(3);
  EXPECT_EQ(RecNo(), 2);  // the same record, now in order 3
  // In descending groups the order is A (3), C (2), B (1), so the step from A gives C; by name it
  // would have given B.
  SKIP(1);
  EXPECT_EQ(FieldTrim(1), "C");
  SET_ORDER_TO(2);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(IndexFileName(1), "BYGRP.IND");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"B", "C", "A"}));
  // At end-of-file the area stays there.
  SET_ORDER_TO(1);
  EXPECT_TRUE(dEOF());
  SKIP(-1);
  EXPECT_EQ(FieldTrim(1), "C");
  SET_ORDER_TO(1);  // the current order: nothing
  EXPECT_EQ(ErrorNumber, 0);
  // Order 0 is an invalid number, while 5 is a possible slot with nothing open in it, so the two
  // raise different errors.
  SET_ORDER_TO(0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Invalid Index Order Specified: SET_ORDER_TO. (DBF=" + DbfName() + ") [SET_ORDER_TO(0)]");
  SET_ORDER_TO(5);
  EXPECT_EQ(ErrorNumber, kErrIndexNotOpen);
  EXPECT_EQ(ContextText, "Index not open.. (DBF=" + DbfName() + ") [SET_ORDER_TO(5)]");
  // An empty name closes slot 2. The expected zero also shows that the call clears the error left
  // by SET_ORDER_TO(5).
  Set_Index_To("", 2, KeyGroup);
  EXPECT_EQ(ErrorNumber, 0);
  CloseIndexes();
  EXPECT_EQ(CurrentOrder(), 0);
  SET_ORDER_TO(1);
  EXPECT_EQ(ErrorNumber, kErrIndexNotOpen);
  EXPECT_EQ(ContextText, "No primary index active. (DBF=" + DbfName() + ") [SET_ORDER_TO(1)]");
  REINDEX();
  EXPECT_EQ(ErrorNumber, kErrIndexNotOpen);
  EXPECT_EQ(ContextText, "No open indexes with " + DbfName() + " [REINDEX]");
}

// Two indexes of opposite direction are open, so each append and replace has to update both, not
// just the controlling one.
TEST_F(LookupTest, AppendAndReplaceKeepTheIndexes) {
  MakeTable("T", {"M", "F"}, 4);
  Index_On("T", KeyName);
  Index_On("TD DESCENDING", KeyName);
  Set_Index_To("T", 1, KeyName);
  Set_Index_To("TD DESCENDING", 2, KeyName);
  for (const char* n : {"A", "F", "Z"}) AppendRow(n);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecNo(), 5);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "F", "F", "M", "Z"}));
  FIND("F");
  EXPECT_EQ(RecNo(), 2);
  SKIP(1);
  EXPECT_EQ(RecNo(), 4);  // the appended equal key comes after the earlier one
  // Key change: the record sorts first now.
  GO(5);
  // "0" sorts before the letters, so record 5 moves from the last place to the first; the header's
  // first record below must then be 5.
  ixtest::SetField(1, "0");
  Replace();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Walk(), (std::vector<std::string>{"0", "A", "F", "F", "M"}));
  SET_ORDER_TO(2);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"M", "F", "F", "A", "0"}));
  CloseIndexes();
  std::vector<uint8_t> b = Bytes("T.IND");
  EXPECT_EQ(Get32(b, 13), 5);  // record count
  EXPECT_EQ(Get32(b, 2), 5);   // first record
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  EXPECT_EQ(Check("T.DBF", "TD.IND"), "");
  // Opening once more shows that the header left by the changes is accepted for this table.
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
}

TEST_F(LookupTest, ReplaceWithoutKeyChangeWritesNothing) {
  MakeTable("T", {"A|1", "B|2", "C|3"}, 4, 4);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  // One open and close comes before the baseline is taken, so the comparison shows what Replace
  // did and not what a first opening might write.
  CloseIndexes();
  Set_Index_To("T", 1, KeyName);
  std::vector<uint8_t> before = Bytes("T.IND");
  GO(2);
  // Field 2 is not part of the key, so the record changes in the table while its key stays "B".
  ixtest::SetField(2, "X");
  Replace();
  CloseIndexes();
  EXPECT_EQ(Bytes("T.IND"), before);
}

TEST_F(LookupTest, OnlyRecordIsRewrittenInPlace) {
  MakeTable("T", {"OLD"}, 4);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  ixtest::SetField(1, "NEW");
  Replace();
  CloseIndexes();
  std::vector<uint8_t> b = Bytes("T.IND");
  // A node takes the key length plus 21 bytes, here 4 + 21 = 25, and the header takes one such
  // block. Header and one node give 50, so the new key reused the node; its record number is at 25
  // and its key at 25 + 21 = 46.
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(std::string(b.begin() + 25 + 21, b.end()), "NEW ");
  EXPECT_EQ(Get32(b, 25), 1);
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
}

// An index built over no records must still open, walk and search without an error, and then grow
// from its first node through the appends.
TEST_F(LookupTest, AppendToEmptyTable) {
  MakeTable("T", {}, 4);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(Walk(), std::vector<std::string>{});
  FIND("X");
  EXPECT_FALSE(Found);
  for (const char* n : {"K", "C", "X", "A"}) AppendRow(n);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "C", "K", "X"}));
  CloseIndexes();
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
}

// Pack removes D and B and renumbers the rest, so record numbers held in the old indexes no longer
// fit. Both open indexes are rebuilt, and order 2 still controls afterwards.
TEST_F(LookupTest, PackRebuildsTheOpenIndexes) {
  MakeTable("T", {"E", "*D", "C", "*B", "A"}, 2);
  Index_On("T", KeyName);
  Index_On("TD DESCENDING", KeyName);
  Set_Index_To("T", 1, KeyName);
  Set_Index_To("TD DESCENDING", 2, KeyName);
  SET_ORDER_TO(2);
  Pack();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"E", "C", "A"}));
  SET_ORDER_TO(1);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "C", "E"}));
  CloseIndexes();
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  // The header block and three nodes, each 2 + 21 = 23 bytes, make 92; no nodes remain for the
  // removed records.
  EXPECT_EQ(Bytes("T.IND").size(), 4u * 23);
}

// With 50 equal keys the key alone cannot tell where record 37 is. GO must place the index on that
// record's own node, or the steps would start from another of the equal keys. Equal keys follow
// record order, hence 38 and then 36.
TEST_F(LookupTest, GoToARecordOfARunOfEqualKeys) {
  std::vector<std::string> rows(50, "SAME");
  MakeTable("T", rows, 4);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  GO(37);
  SKIP(1);
  EXPECT_EQ(RecNo(), 38);
  SKIP(-2);
  EXPECT_EQ(RecNo(), 36);
}

TEST_F(LookupTest, KeyMakerOfWrongLengthAtAppend) {
  MakeTable("T", {"A", "B"}, 4);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  // Static, so that the key maker below can read it without a capture. It is assigned separately
  // because a static initializer would run just once if the test were repeated in the same
  // process.
  static bool wrong;
  wrong = false;
  // The index opens while the key maker still returns full keys; the switch is turned afterwards,
  // so the bad length first shows up in the append.
  Set_Index_To("T", 1, [] { return wrong ? std::string("XY") : KeyName(); });
  wrong = true;
  static std::string first;
  first.clear();
  ErrorScreenOn = true;
  ErrorScreenHook = [] {
    // Keeps the first message alone, because a later error during the same append would replace
    // ContextText.
    if (first.empty()) first = ContextText;
  };
  AppendRow("C");
  ErrorScreenOn = false;
  EXPECT_EQ(ErrorNumber, kErrInvalidSize);
  EXPECT_EQ(first,
            "Incorrect key length returned by user defined key maker.\r\nExpected Length=   4\r\nKey= [XY] T.IND");
  wrong = false;
}

// The sort spills to its file when the items outgrow the page buffers and
// gives the same index file as the build in memory.
TEST_F(LookupTest, SpillGivesTheSameFile) {
  std::vector<std::string> rows;
  // A fixed seed gives the same rows on each run. The 32-bit arithmetic wraps by definition, and
  // the shift drops the low bits, which repeat quickly in such a generator. With at most 1500
  // different keys for 5000 rows, the order of equal keys is tested too.
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    rows.push_back("K" + std::to_string((x >> 8) % 1500));  // many equal keys
  }
  MakeTable("T", rows, 6);
  Index_On("MEM", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  // Available plus used memory is the whole budget, kept so that it can be restored after the
  // small ones.
  const int64_t budget = pc::MemAvail() + pc::HeapInUse();
  for (int64_t free : {12000, 20000, 40000}) {
    SCOPED_TRACE(free);
    // The budget counts memory already in use, so this leaves `free` bytes for the build. The
    // three sizes make the sort work with different amounts of buffer space.
    pc::SetHeapBudget(pc::HeapInUse() + free);
    // A blocked sort file name proves the build needs it at this budget.
    std::filesystem::create_directory("843~~567.$$$");
    Index_On("DISK", KeyName);
    EXPECT_EQ(ContextText, "Failure sorting keys. [Index_On]");
    // The directory has to go before the second build, which needs the name for its own sort file.
    std::filesystem::remove("843~~567.$$$");
    Index_On("DISK", KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_FALSE(pc::FileExists("843~~567.$$$"));
    EXPECT_EQ(Bytes("DISK.IND"), Bytes("MEM.IND"));
  }
  pc::SetHeapBudget(budget);
  EXPECT_EQ(Check("T.DBF", "MEM.IND"), "");
}

TEST_F(LookupTest, CheckerToolReportsDamage) {
  MakeTable("T", {"C", "A", "B", "D"}, 2);
  Index_On("T", KeyName);
  // The tool is a separate process that reads T.DBF from disk, so records still held in memory
  // must be written first.
  FlushDbf(*CurrentTable());
  std::string tool = PAGINOR_IXCHECK;
  // Runs the tool through the shell and returns its exit code with its output. Both output streams
  // go to one file, so messages are found whichever stream carries them.
  auto run = [&](const std::string& index) {
    std::string cmd = "'" + tool + "' T.DBF " + index + " > out.txt 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in("out.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return std::make_pair(WEXITSTATUS(rc), text);
  };
  auto [rc, text] = run("T.IND");
  EXPECT_EQ(rc, 0) << text;
  EXPECT_NE(text.find("ok, 4 nodes for 4 records"), std::string::npos) << text;
  std::vector<uint8_t> b = Bytes("T.IND");
  // The key width 2 plus 21 bytes. Node n starts at n * R, so the parent field of node 2 is at 2 *
  // 23 + 16 = 62 and its key at 2 * 23 + 21 = 67.
  const size_t R = 23;
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
    const char* says;
  } damages[] = {
      {"parent", 2 * R + 16, 3, "names node 3 as its parent"},
      {"record", 3 * R + 0, 9, "outside 1..4"},
      {"key order", 2 * R + 21, 'Z', "its key is not smaller"},
      {"count", 13, 7, "header counts 7 records but the table has 4"},
      {"first", 2, 4, "names record 4 as the first"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Starts from the intact bytes each time, so a message can come from this case's damage alone.
    std::vector<uint8_t> bad = b;
    bad[d.at] = d.value;
    WriteBytes("BAD.IND", bad);
    auto [brc, btext] = run("BAD.IND");
    EXPECT_EQ(brc, 1);
    EXPECT_NE(btext.find(d.says), std::string::npos) << btext;
  }
  // An empty name leaves the command without an index argument, which has its own exit code, apart
  // from 1 for a damaged file.
  auto [urc, utext] = run("");
  EXPECT_EQ(urc, 2) << utext;
}

// The root keeps node number 1 when its record moves: it changes places with
// its only child first, on either side.
TEST_F(LookupTest, RootWithOneChildRotates) {
  MakeTable("T", {"A", "B"}, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  // Root A (record 1) with greater child B: A becomes C.
  GO(1);
  ixtest::SetField(1, "C");
  Replace();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Walk(), (std::vector<std::string>{"B", "C"}));
  CloseIndexes();
  std::vector<uint8_t> b = Bytes("T.IND");
  // Still the header and two nodes: the move reuses the node it freed and does not lengthen the
  // file.
  ASSERT_EQ(b.size(), 3u * 23);
  EXPECT_EQ(Get32(b, 23 + 0), 2);   // node 1 holds record 2 (B)
  EXPECT_EQ(Get32(b, 23 + 8), 2);   // greater child: node 2
  EXPECT_EQ(Get32(b, 46 + 0), 1);   // node 2 holds record 1 (C)
  EXPECT_EQ(Get32(b, 46 + 16), 1);  // parent node 1
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  // Mirror: root B (record 2) with lesser child A after C moves to the left.
  Set_Index_To("T", 1, KeyName);
  // Record 1 goes back to A and becomes the lesser child of root B. Changing B to Z then moves the
  // root's own record, so A has to take over node 1.
  GO(1);
  ixtest::SetField(1, "A");
  Replace();
  GO(2);
  ixtest::SetField(1, "Z");
  Replace();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "Z"}));
  EXPECT_EQ(WalkBack(), (std::vector<std::string>{"Z", "A"}));
  CloseIndexes();
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  b = Bytes("T.IND");
  EXPECT_EQ(Get32(b, 23 + 0), 1);  // node 1 holds record 1 (A) now
  EXPECT_EQ(Get32(b, 2), 1);       // first record
  EXPECT_EQ(Get32(b, 6), 2);       // last record
}

// Every shape of deletion: leaf, one child, two children with the next node
// near or far, in a bigger tree; the checker and a walk confirm each.
TEST_F(LookupTest, ReplacingKeysOfEveryNode) {
  std::vector<std::string> rows;
  // Since 11 and 26 share no factor, the first 26 rows use each letter once in a scattered order.
  // The last five repeat letters with another digit: row 0 is "A0" and row 26 is "A6".
  for (int i = 0; i < 31; ++i) rows.push_back(std::string(1, char('A' + (i * 11) % 26)) + std::to_string(i % 10));
  MakeTable("T", rows, 3);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  for (int32_t r = 1; r <= 31; ++r) {
    SCOPED_TRACE(r);
    GO(r);
    std::string k = FieldTrim(1);
    // Replaces the letter and keeps the digit: record 1 goes from "A0" to "Y0". Letters run
    // backwards with the record number, so the keys move to widely different places in the tree.
    ixtest::SetField(1, std::string(1, char('Z' - (r % 26))) + k.substr(1));
    Replace();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    std::vector<std::string> w = Walk();
    ASSERT_EQ(w.size(), 31u);
    ASSERT_TRUE(std::is_sorted(w.begin(), w.end()));
    // The file is closed for the check and opened again for the next record, so each change also
    // starts from what was stored on disk.
    CloseIndexes();
    ASSERT_EQ(Check("T.DBF", "T.IND"), "");
    Set_Index_To("T", 1, KeyName);
  }
}

// Reads the index file while it is open, so the new count and first record must have reached the
// disk with the append itself.
TEST_F(LookupTest, FlushAfterWriteKeepsTheHeaderOnDisk) {
  MakeTable("T", {"B", "C"}, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  FlushAfterWrite = true;
  AppendRow("A");
  FlushAfterWrite = false;
  std::vector<uint8_t> b = Bytes("T.IND");  // the index is still open
  EXPECT_EQ(Get32(b, 13), 3);
  EXPECT_EQ(Get32(b, 2), 3);
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
}

TEST_F(LookupTest, ReindexKeepsOptionsSlotsAndOrder) {
  MakeTable("T", {"B|2", "A|1", "C|3"}, 2, 2);
  Index_On("N", KeyName);
  Index_On("G DESCENDING", KeyGroup);
  Set_Index_To("N NOCACHE", 1, KeyName);
  Set_Index_To("G DESCENDING", 2, KeyGroup);
  SET_ORDER_TO(2);
  // Measured with both indexes open and slot 1 without a cache, so an equal figure after REINDEX
  // shows that NOCACHE was kept.
  const int64_t heap = pc::HeapInUse();
  REINDEX();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(pc::HeapInUse(), heap);  // still no cache for slot 1
  EXPECT_EQ(CurrentOrder(), 2);
  // Order 2 controls, so G is at position 1 and N has taken position 2; the direction and key
  // maker of each must have moved along with it.
  EXPECT_EQ(IndexFileName(1), "G.IND");
  EXPECT_FALSE(IndexAscending(1));
  EXPECT_TRUE(IndexAscending(2));
  EXPECT_EQ(IndexKeyMaker(2), &KeyName);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(IndexFileName(3), "");
  CloseIndexes();
  Set_Index_To("N", 1, KeyName);
  // One index with its cache uses more than the two open ones did before, so the earlier equality
  // does depend on NOCACHE.
  EXPECT_GT(pc::HeapInUse(), heap);  // with caching
}

TEST_F(LookupTest, ClosingGivesBackAllMemory) {
  MakeTable("T", {"B", "A"}, 2);
  Index_On("T", KeyName);
  Index_On("U DESCENDING", KeyName);
  // Taken after the builds and before the first opening, so the figure after CloseIndexes must
  // match it exactly. Changing the order and searching in between make sure that the memory is
  // given back after use as well.
  const int64_t heap = pc::HeapInUse();
  Set_Index_To("T", 1, KeyName);
  Set_Index_To("U DESCENDING", 2, KeyName);
  EXPECT_GT(pc::HeapInUse(), heap + 30976);  // the node cache of slot 1
  SET_ORDER_TO(2);
  FIND("B");
  CloseIndexes();
  EXPECT_EQ(pc::HeapInUse(), heap);
  EXPECT_EQ(CurrentOrder(), 0);
  // Closing the area closes its indexes: they open again elsewhere.
  Set_Index_To("T", 1, KeyName);
  USE("", nullptr, 0);
  Select(2);
  USE("T", nullptr, 0);
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "B"}));
}

// "SMITH" begins both keys, and the blank-padded one sorts first, which gives record 2. With
// ExactMatch on, "SMITHS" is just the start of SMITHSON and no longer counts, while the full eight
// characters do.
TEST_F(LookupTest, ExactMatchComparesWholeKeys) {
  MakeTable("T", {"SMITHSON", "SMITH"}, 8);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  FIND("SMITH");
  EXPECT_EQ(RecNo(), 2);
  ExactMatch = true;
  FIND("SMITHS");
  EXPECT_FALSE(Found);
  FIND("SMITHSON");
  EXPECT_TRUE(Found);
  EXPECT_EQ(RecNo(), 1);
  ExactMatch = false;
}

TEST_F(LookupTest, FindWithoutIndexOrTable) {
  MakeTable("T", {"A"}, 2);
  FIND("A");
  EXPECT_EQ(ErrorNumber, kErrIndexNotOpen);
  EXPECT_EQ(ContextText, "Index not open. while searching for \"A\" in " + DbfName() + " [FIND]");
  Select(3);
  FIND("A");
  EXPECT_EQ(ErrorNumber, kErrNoDatabaseInUse);
  // CurrentOrder also returns 0 when no index is open, so the error tells the two cases apart.
  // ErrorNumber already had this value from FIND; the context text shows that CurrentOrder raised
  // it itself.
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(ErrorNumber, kErrNoDatabaseInUse);
  EXPECT_EQ(ContextText, "No database open in current work area [CurrentOrder]");
}

// Opening the controlling slot again replaces the index under the current record. Record 1 must
// stay current and be found in the new index, or the step would not lead from group 2 to group 3.
TEST_F(LookupTest, ReopeningTheSlotOfTheCurrentOrder) {
  MakeTable("T", {"B|2", "A|3", "C|1"}, 2, 2);
  Index_On("N", KeyName);
  Index_On("G", KeyGroup);
  Set_Index_To("N", 1, KeyName);
  Set_Index_To("G", 2, KeyGroup);
  SET_ORDER_TO(2);
  GO(1);  // B, group 2
  Set_Index_To("G", 2, KeyGroup);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecNo(), 1);
  SKIP(1);
  EXPECT_EQ(FieldTrim(1), "A");  // group 3 follows group 2
}

// The header in the file follows every change at once: a program ended
// after any append or replace (killed, its close never run) leaves an index
// that opens against the table and passes the checker.
TEST_F(LookupTest, HeaderIsCurrentAfterEveryChange) {
  MakeTable("T", {"B", "D"}, 2);
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  AppendRow("A");
  std::vector<uint8_t> now = Bytes("T.IND");
  EXPECT_EQ(Get32(now, 13), 3);  // record count
  EXPECT_EQ(Get32(now, 2), 3);   // first record: A
  EXPECT_EQ(Get32(now, 6), 2);   // last record: D
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  GO(1);
  ixtest::SetField(1, "E");  // B becomes the last key
  Replace();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  now = Bytes("T.IND");
  EXPECT_EQ(Get32(now, 13), 3);
  EXPECT_EQ(Get32(now, 6), 1);
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  // The fixture catches halts, so ending the program arrives here as an exception and the file can
  // still be compared.
  EXPECT_THROW(pc::Halt(0), Halted);
  EXPECT_EQ(Bytes("T.IND"), now);  // the close had nothing left to write
}

}  // namespace

// The controlling order comes back after REINDEX also when slot 1 was
// closed while another order controlled.
TEST_F(LookupTest, ReindexWithSlotOneClosed) {
  MakeTable("T", {"B|3", "*X|9", "A|2", "C|1"}, 2, 2);
  Index_On("N", KeyName);
  Index_On("G", KeyGroup);
  Set_Index_To("N", 1, KeyName);
  Set_Index_To("G", 3, KeyGroup);
  SET_ORDER_TO(3);
  // Closes N, the index opened in slot 1, although G is reported at position 1 at this moment. The
  // walk by group that follows shows that G survived.
  Set_Index_To("", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  // HideDeleted is off, so the deleted X is still walked, last with group 9; after Pack it is
  // gone.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"C", "A", "B", "X"}));
  Pack();
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(CurrentOrder(), 3);
  EXPECT_TRUE(IndexActive());
  EXPECT_EQ(IndexFileName(1), "G.IND");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"C", "A", "B"}));
  GO(1);  // B
  SKIP(-1);
  EXPECT_EQ(FieldTrim(1), "A");
  CloseIndexes();
  // Only G is checked, because N was already closed when Pack rebuilt the open indexes.
  EXPECT_EQ(Check("T.DBF", "G.IND"), "");
}

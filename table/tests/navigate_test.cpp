// Navigation: GoTop, GoBottom, SKIP, GO with filters, hidden deleted
// records, relations, the index-engine hooks and LUpdate.
#include <algorithm>

#include "table/tests/table_fixture.h"

namespace {

using NavigateTest = TableTest;

// A filter returns true for the records to keep, so this one hides records 1, 3, 5 and so on.
bool SkipOdd() { return RecNo() % 2 == 0; }
bool RejectAll() { return false; }

TEST_F(NavigateTest, ForwardOffTheEndAndPastEof) {
  MakeNames("N", {"A", "B", "C"});
  GoBottom();
  EXPECT_EQ(Name(), "C");
  SKIP(1);
  EXPECT_TRUE(dEOF());
  // The end position is numbered one past the last record: three records give 4.
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(Name(), "");  // blank user buffer
  EXPECT_EQ(ErrorNumber, 0);
  SKIP(0);  // at end: no error, nothing read
  EXPECT_EQ(ErrorNumber, 0);
  // Stepping off the last record is no error, but a further forward step from the end is.
  SKIP(1);
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Database \"" + (dir_ / "N.DBF").string() + "\" is past EOF. [SKIP]");
  SKIP(-1);
  EXPECT_EQ(Name(), "C");
  EXPECT_FALSE(dEOF());
}

TEST_F(NavigateTest, BackwardOffTheStart) {
  MakeNames("N", {"A", "B", "C"});
  GoTop();
  EXPECT_FALSE(dBOF());
  // At the start the table stays on record 1 and only dBOF turns true. Unlike at the end,
  // repeating the step raises no error.
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(dBOF());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(ErrorNumber, 0);
  // The refused backward steps leave no debt: counting starts at record 1, so two steps reach
  // record 3.
  SKIP(2);
  EXPECT_EQ(Name(), "C");
  EXPECT_FALSE(dBOF());
}

TEST_F(NavigateTest, FilterIsSkippedWithoutCounting) {
  MakeNames("N", {"1", "2", "3", "4", "5", "6", "7", "8"});
  Set_Filter_To(SkipOdd);
  EXPECT_EQ(RecNo(), 8);  // installing the filter does not move
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  // Only records the filter accepts use up a step: from 2 the three steps are 4, 6 and 8, and the
  // two back are 6 and 4.
  SKIP(3);
  EXPECT_EQ(RecNo(), 8);
  SKIP(-2);
  EXPECT_EQ(RecNo(), 4);
  GoBottom();
  EXPECT_EQ(RecNo(), 8);
  SKIP(1);
  EXPECT_TRUE(dEOF());
  // Taking the filter away does not move the table either, so it is still at the end until GoTop.
  Set_Filter_To(nullptr);
  EXPECT_TRUE(dEOF());
  GoTop();
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(NavigateTest, FilterRejectingAllEndsAtEnd) {
  MakeNames("N", {"A", "B"});
  Set_Filter_To(RejectAll);
  GoTop();
  EXPECT_TRUE(dEOF());
  EXPECT_FALSE(dBOF());
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(Name(), "");
  // With no acceptable record, GoBottom also finishes at the end position, RecCount() + 1, and not
  // at the start.
  GoBottom();
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(NavigateTest, HiddenDeletedRecordsAndGo) {
  // A leading asterisk makes MakeNames delete the record and is not part of the name: records 2
  // and 4 are deleted, and record 2 is still named B.
  MakeNames("N", {"A", "*B", "C", "*D"});
  HideDeleted = true;
  GoTop();
  SKIP(1);
  EXPECT_EQ(Name(), "C");
  SKIP(1);
  EXPECT_TRUE(dEOF());
  GoBottom();
  EXPECT_EQ(Name(), "C");
  GO(2);  // GO reaches a deleted record anyway
  EXPECT_EQ(Name(), "B");
  EXPECT_TRUE(Deleted());
  // A failed EXPECT does not leave the test, so this reset is reached even when a check above
  // fails.
  HideDeleted = false;
}

TEST_F(NavigateTest, GoOutOfRange) {
  MakeNames("N", {"A", "B"});
  GO(1);
  // The two numbers lie just outside the valid range 1 to 2, and both leave the table at its end,
  // on number 3.
  for (int32_t r : {0, 3}) {
    GO(r);
    EXPECT_EQ(ErrorNumber, kErrBeyondRange) << r;
    EXPECT_TRUE(dEOF()) << r;
    EXPECT_EQ(RecNo(), 3) << r;
  }
  EXPECT_EQ(ContextText, "Invalid record number = 3 Database \"" + (dir_ / "N.DBF").string() + "\" [GO]");
  EXPECT_EQ(Name(), "A");  // GO out of range keeps the buffer
}

TEST_F(NavigateTest, EmptyTableMoves) {
  MakeNames("N", {});
  GoTop();
  EXPECT_EQ(ErrorNumber, 0);
  GoBottom();
  EXPECT_EQ(ErrorNumber, 0);
  SKIP(1);  // an empty table is at its end
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Database \"" + (dir_ / "N.DBF").string() + "\" is past EOF. [SKIP]");
  // Stepping back from the end normally reaches the last record. Here there is none, so the same
  // error number comes with a different text.
  SKIP(-1);
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Database \"" + (dir_ / "N.DBF").string() + "\" is empty. [SKIP]");
  GO(1);
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
}

// Relation: area 1 positions area 2 on the record with the same number.
void FollowParent() {
  // RecNo() answers for the selected area, so the parent's number must be taken before area 2 is
  // selected. Area 1 is selected again at the end because the caller goes on working there.
  int32_t r = RecNo();
  Select(2);
  GO(r);
  Select(1);
}
// Used as area 1's relation, this moves the very area whose relation is running, which is the
// cycle the test wants.
void MoveParent() {
  Select(1);
  GO(1);
}

TEST_F(NavigateTest, RelationPositionsChildAndDetectsCycle) {
  MakeNames("P", {"A", "B", "C"});
  Select(2);
  MakeNames("C", {"a", "b", "c"});
  Select(1);
  GO(2);
  // Installing a relation runs it at once: the child is on record 2 without any further move of
  // the parent.
  Set_Relation_To(FollowParent);
  Select(2);
  EXPECT_EQ(Name(), "b");
  Select(1);
  SKIP(1);
  Select(2);
  EXPECT_EQ(Name(), "c");
  Select(1);
  // The first relation is removed before the next GO, so that the only relation run from here on
  // is the cyclical one.
  Set_Relation_To(nullptr);
  GO(3);
  Set_Relation_To(MoveParent);
  EXPECT_EQ(ErrorNumber, kErrCyclicalRelation);
  EXPECT_EQ(ContextText, (dir_ / "P.DBF").string());
  EXPECT_EQ(SelectedArea(), 1);
}

TEST_F(NavigateTest, LoadRecordService) {
  MakeNames("N", {"A", "B"});
  int32_t r = 2;
  TableService.LoadRecord(r);
  EXPECT_EQ(Name(), "B");
  // A number past the last record puts the table at its end, while 0 raises a range error.
  r = 9;
  TableService.LoadRecord(r);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(RecNo(), 3);
  r = 0;
  TableService.LoadRecord(r);
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(TableService.RecCount(), 2);
  EXPECT_EQ(TableService.DbfName(), (dir_ / "N.DBF").string());
}

struct LUpdateCase {
  uint8_t format;
  bool century;
  std::string want;
};

TEST_F(NavigateTest, LUpdateInEveryFormat) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 1)};
  TableDescriptor d;
  CreateDbf(d, "L", 1, f.data());
  auto b = Bytes("L.DBF");
  // Bytes 1 to 3 of the header hold the last update as year less 1900, month and day. They are set
  // in the file before USE opens it.
  b[1] = 99;  // 1999-03-04
  b[2] = 3;
  b[3] = 4;
  WriteBytes("L.DBF", b);
  USE("L", nullptr, 0);
  std::vector<LUpdateCase> cases = {{0, false, "03/04/99"},  {0, true, "03/04/1999"}, {1, false, "99.03.04"},
                                    {1, true, "1999.03.04"}, {2, false, "04/03/99"},  {3, false, "04-03-99"},
                                    {4, false, "04.03.99"},  {5, true, "04.03.1999"}, {6, false, "04.03.99"}};
  for (const auto& c : cases) {
    DateFormat = c.format;
    Century = c.century;
    EXPECT_EQ(LUpdate(), c.want) << "format " << int(c.format) << " century " << c.century;
  }
}

// ---- A small index engine: records in the order of their NAME field -----------
struct FakeIndex {
  std::vector<int32_t> order;  // record numbers in key order
  // A step refused at either end leaves pos alone and reports through top or bottom, so the flags
  // cannot be derived from pos.
  size_t pos = 0;              // position in order; order.size() = end
  bool top = false, bottom = false;
  int saves = 0, adds = 0, replaces = 0, reindexes = 0, closes = 0;

  // Sorts the record numbers by field 1 read from the table, so it needs the indexed table
  // selected. DELTA, ALPHA, CHARLIE, BRAVO gives the order 2, 4, 3, 1. It leaves pos and the flags
  // as they were; a Find hook or IndexGo has to set them afterwards.
  void Build() {
    order.clear();
    int32_t here = RecNo();
    for (int32_t r = 1; r <= RecCount(); ++r) order.push_back(r);
    std::vector<std::string> keys;
    for (int32_t r = 1; r <= RecCount(); ++r) keys.push_back(Peek(1, r));
    // Record numbers start at 1 and keys at 0, hence the minus one. The stable sort keeps equal
    // keys in record order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[a - 1] < keys[b - 1]; });
    (void)here;
  }
};
FakeIndex g_index;

// The hooks capture nothing and keep all their state in g_index, so a test must reset and build
// g_index before its first indexed move.
void InstallFakeIndex() {
  IndexEnginePresent = true;
  IndexHook.IndexActive = [] { return true; };
  IndexHook.HasIndexes = [] { return true; };
  // An empty index answers record 0 with both flags set.
  IndexHook.FindFirstRec = [] {
    g_index.pos = 0;
    g_index.top = g_index.order.empty();
    g_index.bottom = g_index.order.empty();
    return g_index.order.empty() ? 0 : g_index.order[0];
  };
  IndexHook.FindLastRec = [] {
    g_index.pos = g_index.order.empty() ? 0 : g_index.order.size() - 1;
    g_index.top = g_index.bottom = g_index.order.empty();
    return g_index.order.empty() ? 0 : g_index.order[g_index.pos];
  };
  IndexHook.FindNextRec = [] {
    g_index.top = false;
    // On the last key pos stays and bottom is set; the returned number is that of the same record,
    // so the caller has to ask IndexAtBottom to learn that nothing moved. The min covers pos equal
    // to order.size(), where IndexGo leaves it for a record it does not find.
    if (g_index.pos + 1 >= g_index.order.size()) {
      g_index.bottom = true;
      return g_index.order[std::min(g_index.pos, g_index.order.size() - 1)];
    }
    g_index.bottom = false;
    return g_index.order[++g_index.pos];
  };
  IndexHook.FindPrevRec = [] {
    g_index.bottom = false;
    // From behind the last key, one step back lands on the last key itself, not on the one before
    // it.
    if (g_index.pos >= g_index.order.size()) {
      g_index.pos = g_index.order.size() - 1;
      return g_index.order[g_index.pos];
    }
    if (g_index.pos == 0) {
      g_index.top = true;
      return g_index.order[0];
    }
    g_index.top = false;
    return g_index.order[--g_index.pos];
  };
  IndexHook.IndexAtTop = [] { return g_index.top; };
  IndexHook.IndexAtBottom = [] { return g_index.bottom; };
  IndexHook.SetIndexAtTop = [] { g_index.top = true; };
  // Brings the index to the table's current record. A number not in the order, such as the end
  // position, gives pos = order.size() and bottom.
  IndexHook.IndexGo = [] {
    int32_t r = RecNo();
    auto it = std::find(g_index.order.begin(), g_index.order.end(), r);
    g_index.pos = it - g_index.order.begin();
    g_index.bottom = it == g_index.order.end();
    g_index.top = false;
  };
  IndexHook.SaveIndexKeys = [] { ++g_index.saves; };
  IndexHook.AddIndexKeys = [] {
    ++g_index.adds;
    g_index.Build();
  };
  // Only counted: the order is not rebuilt, so a test that replaces a record with a different name
  // would go on with the old order.
  IndexHook.ReplaceIndexKeys = [] { ++g_index.replaces; };
  IndexHook.REINDEX = [] {
    ++g_index.reindexes;
    g_index.Build();
  };
  IndexHook.CloseIndexes = [] { ++g_index.closes; };
}

TEST_F(NavigateTest, IndexedMovesFollowTheIndex) {
  MakeNames("IX", {"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
  g_index = FakeIndex();
  g_index.Build();
  InstallFakeIndex();
  GoTop();
  std::vector<std::string> seen;
  while (!dEOF()) {
    seen.push_back(Name());
    SKIP(1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "DELTA"}));
  EXPECT_EQ(RecNo(), 5);
  SKIP(-1);
  EXPECT_EQ(Name(), "DELTA");
  GoBottom();
  EXPECT_EQ(Name(), "DELTA");
  // From DELTA the steps follow the keys: CHARLIE, then BRAVO.
  SKIP(-2);
  EXPECT_EQ(Name(), "BRAVO");
  SKIP(-5);
  EXPECT_EQ(Name(), "ALPHA");
  EXPECT_TRUE(dBOF());
  // GO carries the index along: the next key after CHARLIE is DELTA, record 1, although BRAVO is
  // the next record in the file.
  GO(3);
  EXPECT_EQ(Name(), "CHARLIE");
  SKIP(1);
  EXPECT_EQ(Name(), "DELTA");
  EXPECT_GT(g_index.saves, 0);
  // Append and Replace keep the indexes informed.
  *static_cast<CountedString<8>*>(FieldAddress(1)) = "AARDVARK";
  Append();
  EXPECT_EQ(g_index.adds, 1);
  GoTop();
  EXPECT_EQ(Name(), "AARDVARK");
  Replace();
  EXPECT_EQ(g_index.replaces, 1);
  // Pack rebuilds the indexes when records went.
  GO(2);
  // DeleteRec only marks ALPHA; Pack takes it out, bringing five records down to four.
  DeleteRec();
  Pack();
  EXPECT_EQ(g_index.reindexes, 1);
  EXPECT_EQ(RecCount(), 4);
  USE("", nullptr, 0);
  EXPECT_EQ(g_index.closes, 1);
}

// While key saving is held, the moves of the area make no keys; letting go
// makes them once for the record the walk ended on, and only after a move.
TEST_F(NavigateTest, HeldKeySavingMakesTheKeysOnceAtTheEnd) {
  MakeNames("IX", {"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
  g_index = FakeIndex();
  g_index.Build();
  InstallFakeIndex();
  GoTop();
  const int before = g_index.saves;
  HoldKeySaving(true);
  std::vector<std::string> seen;
  while (!dEOF()) {
    seen.push_back(Name());
    SKIP(1);
  }
  // The held moves go on to ALPHA and then two keys further to CHARLIE, the record whose keys the
  // release makes.
  GoTop();
  SKIP(2);
  EXPECT_EQ(g_index.saves, before);
  HoldKeySaving(false);
  EXPECT_EQ(g_index.saves, before + 1);
  EXPECT_EQ(Name(), "CHARLIE");
  EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "DELTA"}));
  HoldKeySaving(true);
  HoldKeySaving(false);  // no move: nothing to make
  EXPECT_EQ(g_index.saves, before + 1);
  // After the release a move makes its keys at once again.
  SKIP(1);
  EXPECT_EQ(g_index.saves, before + 2);
}

// Pack of an indexed table with a memo file: the memo store reads the current
// record again with GO, whose IndexGo must meet indexes that already know the
// new record numbers; the area ends on record 1 with the index agreeing.
std::vector<std::string> g_keys;  // key of each record when the index was built
TEST_F(NavigateTest, PackRebuildsIndexesBeforeTheMemoPack) {
  CreateSample("IXM");
  SampleRec rec;
  USE("IXM", &rec, sizeof rec);
  for (const char* n : {"DELTA", "ALPHA", "CHARLIE", "BRAVO"}) {
    rec = SampleRec();
    rec.name = n;
    rec.born = "";
    Append();
  }
  g_index = FakeIndex();
  g_index.Build();
  InstallFakeIndex();
  // Records the key of each record number as the table stands now; the stricter IndexGo below
  // compares against this snapshot.
  auto keys = [] {
    g_keys.clear();
    for (int32_t r = 1; r <= RecCount(); ++r) g_keys.push_back(Peek(1, r));
  };
  keys();
  // A static can be used in the hook without being captured, which a local variable could not.
  static void (*rebuild_keys)() = nullptr;
  rebuild_keys = keys;
  IndexHook.REINDEX = [] {
    ++g_index.reindexes;
    g_index.Build();
    // The snapshot must be renewed before the GO below, because GO calls IndexGo, which would
    // still find DELTA noted for record 1, now ALPHA, and raise the error.
    rebuild_keys();
    GO(g_index.order[0]);  // a rebuilt index positions the table on its first key
  };
  IndexHook.IndexGo = [] {
    int32_t r = RecNo();
    // Numbers outside the table, such as the end position, skip the key check and are handled as
    // not found.
    if (r >= 1 && r <= RecCount() && (r > int32_t(g_keys.size()) || g_keys[r - 1] != Peek(1, r))) {
      RaiseError(kErrBeyondRange, "Key: " + Peek(1, r) + " not in index [GO]");
      return;
    }
    auto it = std::find(g_index.order.begin(), g_index.order.end(), r);
    g_index.pos = it - g_index.order.begin();
    g_index.bottom = it == g_index.order.end();
    g_index.top = false;
  };
  static int memo_packs;
  // A static is initialized only once, so the count is cleared here for a repeated run in the same
  // process.
  memo_packs = 0;
  MemoStorePresent = true;
  MemoHook.PackMemo = [] {
    ++memo_packs;
    int32_t r = RecNo();
    GO(r);
  };
  GO(1);
  DeleteRec();  // DELTA: record 1 then holds ALPHA
  Pack();
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(memo_packs, 1);
  EXPECT_EQ(g_index.reindexes, 1);
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Name(), "ALPHA");
  EXPECT_FALSE(dEOF());
  // After the pack the file holds ALPHA, CHARLIE, BRAVO and the key order is 1, 3, 2. An index
  // left out of step would not lead from record 1 to record 3.
  SKIP(1);  // the index agrees with record 1: the next key is BRAVO
  EXPECT_EQ(Name(), "BRAVO");
  MemoStorePresent = false;
}

}  // namespace

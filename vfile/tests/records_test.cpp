// Virtual files used through the table engine: the navigation of tables in
// every storage kind, the five orders, deleting, packing, rewriting, and the
// requests the table engine does not issue (pop, add, remove, empty).
#include <algorithm>
#include <random>

#include "vfile/tests/vfile_fixture.h"

namespace {

// The parameter is the storage clause that each test appends to its USE string, so one body runs
// against every kind.
class VFileKindTest : public VFileTest, public ::testing::WithParamInterface<std::string> {};

INSTANTIATE_TEST_SUITE_P(Storage, VFileKindTest,
                         ::testing::Values("TO HEAP", "TO EMS", "TO XMS", "TO EXT", "TO BIGGEST"),
                         [](const auto& param_info) {
                           // Test names cannot contain spaces, so the leading "TO " is cut off:
                           // "TO HEAP" becomes "HEAP".
                           std::string s = param_info.param.substr(3);
                           return s;
                         });

TEST_P(VFileKindTest, NavigatesLikeATable) {
  USE("TEMPR VIRTUAL FILE " + GetParam(), &rec_, sizeof rec_);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  const std::string& p = GetParam();
  // EXT is a second word for extended memory. BIGGEST is expected to settle on the heap under the
  // fixture's own limits.
  uint8_t kind = p == "TO EMS" ? kStorageEms : (p == "TO XMS" || p == "TO EXT") ? kStorageXms : kStorageHeap;
  EXPECT_EQ(CurrentTable()->vf_storage, kind);
  EXPECT_EQ(Alias(), "TEMPR");
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(RecCount(), 0);
  for (const char* n : {"one", "two", "three", "four"}) Add(n);
  EXPECT_EQ(RecCount(), 4);
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"one", "two", "three", "four"}));
  GoTop();
  EXPECT_EQ(RecNo(), 1);
  EXPECT_FALSE(dBOF());
  // Stepping back from record 1 raises the beginning-of-file flag but leaves the position at 1.
  // Standing on record 1 does not raise it by itself.
  SKIP(-1);
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(RecNo(), 1);
  GoBottom();
  EXPECT_EQ(Name(), "four");
  SKIP(1);
  EXPECT_TRUE(dEOF());
  // Past the end the record number is the count plus one, here 4 + 1.
  EXPECT_EQ(RecNo(), 5);
  GO(2);
  EXPECT_EQ(Name(), "two");
  SKIP(2);
  EXPECT_EQ(Name(), "four");
  SKIP(-3);
  EXPECT_EQ(Name(), "one");
  // Replace, delete, recall, pack.
  GO(3);
  Put("THREE");
  Replace();
  // Going to another record and back refills the buffer, so the name checked next comes from
  // storage and not from what Put left behind.
  GO(1);
  GO(3);
  EXPECT_EQ(Name(), "THREE");
  GO(2);
  DeleteRec();
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(rec_.deleted, 1);
  GO(4);
  DeleteRec();
  // Record 4 is marked and then recalled, so Pack has just record 2 to drop and the count goes
  // from 4 to 3.
  RecallRec();
  EXPECT_FALSE(Deleted());
  GO(1);
  GO(2);
  EXPECT_TRUE(Deleted()) << "the mark is in the stored record";
  EXPECT_EQ(RecCount(), 4) << "a deleted record stays until Pack";
  Pack();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"one", "THREE", "four"}));
  // Records added after the pack (reusing the room given back) read whole.
  Add("five");
  Add("six");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"one", "THREE", "four", "five", "six"}));
  USE("", nullptr, 0);
  EXPECT_EQ(CurrentTable(), nullptr);
}

TEST_P(VFileKindTest, ManyRecordsPositionFromTheNearestNode) {
  USE("BIG VIRTUAL FILE " + GetParam(), &rec_, sizeof rec_);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  const int n = 2600;
  for (int i = 1; i <= n; ++i) Add("r" + std::to_string(i));
  EXPECT_EQ(RecCount(), n);
  // The fixed seed repeats the same 300 jumps on each run. 1 + rng() % 2600 stays within 1 to
  // 2600, so no jump may fail.
  std::mt19937 rng(7);
  for (int k = 0; k < 300; ++k) {
    int r = 1 + static_cast<int>(rng() % n);
    GO(r);
    // The name tells which record was really read and RecNo which one the table believes it is on;
    // a miscounted walk along the list would make them disagree.
    ASSERT_EQ(Name(), "r" + std::to_string(r)) << "GO " << r;
    ASSERT_EQ(RecNo(), r);
  }
  GO(n);
  SKIP(-1);
  EXPECT_EQ(Name(), "r" + std::to_string(n - 1));
}

TEST_F(VFileTest, LifoReadsBackNewestFirst) {
  USE("L LINKED LIST LIFO", &rec_, sizeof rec_);
  for (const char* n : {"1", "2", "3"}) Add(n);
  // Each new record becomes number 1 and pushes the others down, so the current number stays 1
  // however many are added.
  EXPECT_EQ(RecNo(), 1) << "a LIFO record goes first";
  EXPECT_EQ(Walk(), (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(VFileTest, InsertionPlacesTheNewRecordAfterTheCurrentOne) {
  USE("I VIRTUAL FILE INSERTION", &rec_, sizeof rec_);
  for (const char* n : {"a", "b", "c"}) Add(n);
  // The insertion point is the current record, so the position matters here: after GO(2) the new
  // record becomes 3 and "c" moves to 4.
  GO(2);
  Add("new");
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"a", "b", "new", "c"}));
}

TEST_F(VFileTest, SortedWithoutKeyMakerTakesOnlyTheFirstRecord) {
  USE("S VIRTUAL FILE ASCENDING", &rec_, sizeof rec_);
  Add("first");
  // The first record has nothing to be compared with. The second needs a key to find its place, so
  // it is refused and the list stays as it was.
  Put("second");
  Append();
  EXPECT_EQ(ErrorNumber, kErrInvalidListOperation);
  EXPECT_EQ(ContextText, "S is a \"Sorted\" Virtual File with no Key Maker function. [Append/InsertRec/PushRec]");
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(Walk(), std::vector<std::string>{"first"});
  // The one record it holds can still be rewritten in its place.
  GO(1);
  Put("changed");
  Replace();
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Walk(), std::vector<std::string>{"changed"});
}

// A key maker takes no arguments, so it reaches the record through this pointer and makes the key
// from whatever the buffer holds at the time. The pointer must be set before the first record is
// added.
VRec* g_sorted_buffer = nullptr;
std::string NameKey() { return std::string(g_sorted_buffer->name); }

struct SortedCase {
  const char* words;  // order of the USE string
  bool ascending;
};

TEST_F(VFileTest, SortedOrdersKeepTheKeysInOrder) {
  for (const SortedCase& c : {SortedCase{"ASCENDING", true}, SortedCase{"DESCENDING", false}}) {
    SCOPED_TRACE(c.words);
    USE(std::string("S VIRTUAL FILE ") + c.words, &rec_, sizeof rec_);
    g_sorted_buffer = &rec_;
    // The key maker is set after USE has opened the file and before the second record, which would
    // be refused without it.
    Set_VFileKeyMaker_To(NameKey);
    std::vector<std::string> keys;
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
      char k[8];
      // Zero padding makes text order agree with number order: k0042 sorts before k0100. Numbers
      // below 500 fit the 8-byte array and can repeat, so equal keys are allowed for.
      std::snprintf(k, sizeof k, "k%04u", static_cast<unsigned>(rng() % 500));
      keys.push_back(k);
      Add(k);
      // If another record were read in to compare keys, its name would be left here unless the new
      // one were put back.
      ASSERT_EQ(Name(), k) << "the new record is back in the buffer";
    }
    std::sort(keys.begin(), keys.end());
    // Equal keys are equal strings, so reversing the ascending list gives the right expectation
    // for the descending order whatever order the duplicates were stored in.
    if (!c.ascending) std::reverse(keys.begin(), keys.end());
    EXPECT_EQ(Walk(), keys);
    // A rewritten key moves to its sorted place.
    GoTop();
    // "zzz" sorts after every k-key and "aaa" before them, so in both orders the first record must
    // travel the full length of the list to the bottom. The count then shows that it was moved and
    // not copied.
    Put(c.ascending ? "zzz" : "aaa");
    Replace();
    GoBottom();
    EXPECT_EQ(Name(), c.ascending ? "zzz" : "aaa");
    EXPECT_EQ(RecCount(), 200);
    USE("", nullptr, 0);
  }
}

TEST_F(VFileTest, PositioningOutsideTheFileNamesTheRecordCount) {
  USE("P VIRTUAL FILE", &rec_, sizeof rec_);
  Add("a");
  Add("b");
  // With two records the valid numbers are 1 and 2, so 0 and 3 are the nearest ones outside.
  for (int32_t n : {0, 3}) {
    ErrorNumber = 0;
    Request(kVfRead, n);
    EXPECT_EQ(ErrorNumber, kErrBeyondRange);
    // The expected text has the count and the alias side by side: "2P" is 2 records in file P.
    EXPECT_EQ(ContextText,
              "Attempted to position to record number " + std::to_string(n) + "  Database record count is 2P [VFILES]");
  }
}

TEST_F(VFileTest, VariableLengthRecordKeepsItsPlaceWhenItsLengthChanges) {
  uint8_t buf[64] = {};
  // A record size of 0 opens the file for variable-length records, each of which begins with its
  // own length.
  USE("V VIRTUAL FILE", buf, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  auto put = [&](const std::string& text) {
    // The length word counts the deletion flag and the text but not its own two bytes: "bb" gives
    // 3 and takes 5 bytes in all. The low byte comes first.
    uint16_t n = static_cast<uint16_t>(1 + text.size());
    buf[0] = static_cast<uint8_t>(n);
    buf[1] = static_cast<uint8_t>(n >> 8);
    buf[2] = 0;  // deletion flag
    std::memcpy(buf + 3, text.data(), text.size());
  };
  auto text = [&] { return std::string(reinterpret_cast<char*>(buf + 3), (buf[0] | buf[1] << 8) - 1); };
  for (const char* t : {"a", "bb", "ccc"}) {
    put(t);
    Append();
  }
  GO(2);
  // The record grows from 5 bytes to 30, so it cannot stay in its old room. Its number and its
  // neighbours must not change.
  put("a much longer second record");
  Replace();
  EXPECT_EQ(RecNo(), 2);
  std::vector<std::string> all;
  for (int r = 1; r <= RecCount(); ++r) {
    GO(r);
    all.push_back(text());
  }
  EXPECT_EQ(all, (std::vector<std::string>{"a", "a much longer second record", "ccc"}));
  GO(3);
  DeleteRec();
  EXPECT_EQ(buf[2], 1);
  Pack();
  EXPECT_EQ(RecCount(), 2);
}

TEST_F(VFileTest, PopGivesTheOldestInFifoAndTheNewestInLifo) {
  for (const char* order : {"FIFO", "LIFO"}) {
    SCOPED_TRACE(order);
    USE(std::string("Q VIRTUAL FILE ") + order, &rec_, sizeof rec_);
    for (const char* n : {"1", "2", "3"}) Add(n);
    // The popped record is left in the buffer and taken off the list. Both orders take record 1:
    // FIFO adds at the end, so that is the oldest, and LIFO adds in front, so it is the newest.
    Request(kVfPop);
    EXPECT_EQ(Name(), std::string(order) == "FIFO" ? "1" : "3");
    EXPECT_EQ(RecCount(), 2);
    Request(kVfPop);
    Request(kVfPop);
    EXPECT_EQ(RecCount(), 0);
    EXPECT_TRUE(dEOF() && dBOF());
    // Clearing the error here ties the one checked below to the fourth pop, made on an empty file.
    ErrorNumber = 0;
    Request(kVfPop);
    EXPECT_EQ(ErrorNumber, kErrInvalidListOperation);
    EXPECT_EQ(ContextText, "Virtual File Empty - No more records to POP from Q [(PopRec) VFILES]");
  }
  // The file holds a record, so this refusal comes from the order and not from emptiness.
  USE("Q VIRTUAL FILE INSERTION", &rec_, sizeof rec_);
  Add("x");
  ErrorNumber = 0;
  Request(kVfPop);
  EXPECT_EQ(ErrorNumber, kErrInvalidListOperation);
  EXPECT_EQ(ContextText, "Cannot POP a Record in INSERTION Mode from Q [(PopRec) VFILES]");
}

TEST_F(VFileTest, AddRemoveAndEmptyRequests) {
  USE("R VIRTUAL FILE", &rec_, sizeof rec_);
  for (const char* n : {"1", "2", "3"}) Add(n);
  Put("4");
  Request(kVfAdd);
  EXPECT_EQ(RecCount(), 4);
  // Removing record 2 leaves 1, 3, 4 with the follower "3" now current as number 2. Record 3 is
  // then "4", the last, and has no follower to take its place.
  GO(2);
  Request(kVfRemove);
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(RecNo(), 2);
  GO(3);
  Request(kVfRemove);
  EXPECT_EQ(RecNo(), 2) << "removing the last record makes the new last one current";
  EXPECT_EQ(Walk(), (std::vector<std::string>{"1", "3"}));
  Request(kVfEmpty);
  EXPECT_EQ(RecCount(), 0);
  // An emptied file has no current record, hence 0, but it stays open and takes new records.
  EXPECT_EQ(RecNo(), 0);
  Add("again");
  EXPECT_EQ(Walk(), std::vector<std::string>{"again"});
}

TEST_F(VFileTest, NoHeapForTheListNode) {
  USE("H VIRTUAL FILE", &rec_, sizeof rec_);
  Add("a");
  // With 8 bytes to spare, not even the list node fits. With 40, the node fits but the record does
  // not, which gives the other message. HeapInUse is read again each time because the budget is a
  // total, not a margin.
  pc::SetHeapBudget(pc::HeapInUse() + 8);
  Put("b");
  Append();
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Not Enough HEAP to Setup Pointers.  Cannot Add new record to H [VFILES]");
  pc::SetHeapBudget(pc::HeapInUse() + 40);
  ErrorNumber = 0;
  Append();
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Not Enough HEAP Memory to add new record to H [VFILES]");
  // The room is given back before the list is walked. Neither failed append may leave a half-made
  // entry behind.
  pc::SetHeapBudget(int64_t(64) << 20);
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(Walk(), std::vector<std::string>{"a"});
}

}  // namespace

namespace {

TEST_F(VFileTest, AnInvalidOrderIsRefused) {
  USE("M VIRTUAL FILE", &rec_, sizeof rec_);
  Add("one");
  // The order is written straight into the open table, after one record has been added under a
  // valid one. The append must refuse it without touching the list.
  CurrentTable()->vf_order = 9;
  Put("two");
  Append();
  EXPECT_EQ(ErrorNumber, kErrInvalidListOperation);
  EXPECT_EQ(ContextText, "9 is an invalid VFile Mode set for M [(AddLL) VFILES INTERNAL ERROR]");
  EXPECT_EQ(RecCount(), 1);
}

}  // namespace

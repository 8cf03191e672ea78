// Virtual-file storage: choosing the kind, the memory managers missing or
// full (set through their sizes), page filling, free lists and release.
#include "vfile/tests/vfile_fixture.h"

namespace {

using StorageTest = VFileTest;

struct MissingCase {
  std::string what;
  // Manager sizes in kilobytes, passed to Start before the file is opened.
  long ems_kb, xms_kb;
  std::string use;
  uint16_t error;
  std::string context;
};

TEST_F(StorageTest, MissingOrTooSmallManagersRefuseTheirKind) {
  const MissingCase cases[] = {
      {"no EMS", 0, 4096, "E VIRTUAL FILE TO EMS", 1102, "EMS Memory Not Installed (Cannot use EMS) [VFILES]"},
      {"EMS of 4 pages counts as absent", 64, 4096, "E VIRTUAL FILE TO EMS", 1102,
       "EMS Memory Not Installed (Cannot use EMS) [VFILES]"},
      {"no XMS", 2048, 0, "X VIRTUAL FILE TO XMS", 1102, "EXT Memory Driver Not Installed (HIMEM.SYS) [VFILES]"},
      {"XMS of 32 KB counts as absent", 2048, 32, "X VIRTUAL FILE TO EXT", 1102,
       "EXT Memory Driver Not Installed (HIMEM.SYS) [VFILES]"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.ems_kb, c.xms_kb);
    USE(c.use, &rec_, sizeof rec_);
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ContextText, c.context);
    EXPECT_EQ(CurrentTable(), nullptr) << "the area stays empty";
    ErrorNumber = 0;
    // A refused USE must leave the area usable. BIGGEST settles on the heap in every row, even
    // where the other manager is present.
    USE("B VIRTUAL FILE TO BIGGEST", &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(CurrentTable()->vf_storage, kStorageHeap);
    Add("works");
    CloseAllWorkAreas();
  }
  // The smallest sizes tested that count as present: 5 pages of EMS where 4 were refused, and 48
  // KB of XMS where 32 were refused.
  Start(80, 48);
  EXPECT_TRUE(VFileStorageState().ems_present);
  EXPECT_TRUE(VFileStorageState().xms_present);
}

TEST_F(StorageTest, BiggestTakesExpandedMemoryWhenItHasMoreRoomThanTheHeap) {
  // Capping the spare heap at 1,000,000 bytes tips the choice towards EMS; without the cap, the
  // BIGGEST files in the other tests go to the heap.
  pc::SetHeapBudget(pc::HeapInUse() + 1000000);
  USE("B VIRTUAL FILE TO BIGGEST", &rec_, sizeof rec_);
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(CurrentTable()->vf_storage, kStorageEms);
  Add("in EMS");
  // ems_pages counts pages that hold records and leaves out those of the free list. xms_pages does
  // include the free list's page.
  EXPECT_EQ(VFileStorageState().ems_pages, 1);
}

TEST_F(StorageTest, KindsTheTableEngineAsksFor) {
  const std::pair<const char*, uint8_t> cases[] = {{"TO HEAP", kStorageHeap},
                                                   {"TO EMS", kStorageEms},
                                                   {"TO XMS", kStorageXms},
                                                   {"TO EXT", kStorageXms},
                                                   {"", kStorageHeap}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    USE(std::string("K VIRTUAL FILE ") + c.first, &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(CurrentTable()->vf_storage, c.second);
  }
}

// Fixed records of 8,000 bytes: two to a 16 KB page.
struct BigRec {
  uint8_t deleted;
  char text[7999];
};

struct FullCase {
  std::string what;
  long ems_kb, xms_kb;
  std::string use;
  // Two records go to a page. 80 KB is 5 pages, less 3 for the free list: 2 pages, 4 records. 64
  // KB is 4 pages, less 1: 3 pages, 6 records.
  int fit;              // records that fit
  std::string context;  // of the one that does not
};

TEST_F(StorageTest, FullMemoryRefusesTheNextRecord) {
  const FullCase cases[] = {
      // 5 pages: 3 for the free list, 2 for records.
      {"EMS", 80, 4096, "BIGE VIRTUAL FILE TO EMS", 4, "EMS Memory Full.  Cannot add to BIGE [VFILES]"},
      // 64 KB: page 0 for the free list, 3 for records.
      {"XMS", 2048, 64, "BIGX VIRTUAL FILE TO XMS", 6, "No More EXT Memory Available. Cannot Append to BIGX [VFILES]"},
  };
  // Append and GO are given no buffer of their own; they work on the one named in USE, so it must
  // live as long as the file is open.
  static BigRec big;
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.ems_kb, c.xms_kb);
    USE(c.use, &big, sizeof big);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    for (int i = 0; i < c.fit; ++i) {
      std::memset(&big, 0, sizeof big);
      std::snprintf(big.text, sizeof big.text, "record %d", i + 1);
      Append();
      ASSERT_EQ(ErrorNumber, 0) << i << ": " << ContextText;
    }
    // This is one record more than fits. The refusal must leave the count alone, and the loop
    // below reads every earlier record back to show that none was overwritten.
    Append();
    EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
    EXPECT_EQ(ContextText, c.context);
    EXPECT_EQ(RecCount(), c.fit);
    for (int i = 1; i <= c.fit; ++i) {
      GO(i);
      EXPECT_EQ(std::string(big.text), "record " + std::to_string(i));
    }
    CloseAllWorkAreas();
  }
}

TEST_F(StorageTest, NoRoomLeftAtOpen) {
  uint16_t unallocated = 0, total = 0, h = 0;
  pc::EmsGetPageCounts(&unallocated, &total);
  // The test takes every remaining page itself. The manager still counts as present, so the open
  // fails for lack of room and not as "Not Installed".
  ASSERT_EQ(pc::EmsAllocatePages(unallocated, &h), pc::kEmsOk);
  USE("E VIRTUAL FILE TO EMS", &rec_, sizeof rec_);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "No More EMS Memory Available. Cannot open E [VFILES]");
  Start(2048, 48);
  uint16_t block = 0;
  // 48 KB is enough for the driver to count as present, and holding 40 leaves 8, less than one 16
  // KB page. The 40 can be had because Start has not yet taken the free list's page; that happens
  // when the first XMS file is opened.
  ASSERT_EQ(pc::XmsAllocate(40, &block), pc::kXmsOk);
  ErrorNumber = 0;
  USE("X VIRTUAL FILE TO XMS", &rec_, sizeof rec_);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "No More EXT Memory Available. Cannot Open X [VFILES]");
}

TEST_F(StorageTest, NoHeapForTheManagersState) {
  // The open gets as far as setting up the manager's state before the heap runs out. The budget is
  // worked out afresh for the XMS case, where even the larger margin is too small.
  pc::SetHeapBudget(pc::HeapInUse() + 301 + 100);
  USE("E VIRTUAL FILE TO EMS", &rec_, sizeof rec_);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Not Enough HEAP to Setup EMS Memory (HEAP memory full) [VFILES]");
  pc::SetHeapBudget(pc::HeapInUse() + 301 + 10000);
  ErrorNumber = 0;
  USE("X VIRTUAL FILE TO XMS", &rec_, sizeof rec_);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Not Enough HEAP to Setup EXT Memory (HEAP memory full) [VFILES]");
}

struct DriverFaultCase {
  std::string what;
  bool ems;
  // function picks the manager call that is to fail and code is what it returns. Messages show the
  // code in decimal: 0x81 appears as 129 and 0xA7 as 167.
  uint8_t function, code;
  bool at_use;  // the fault comes at USE, else at the first Append
  std::string context;
};

TEST_F(StorageTest, MemoryManagerFaults) {
  const DriverFaultCase cases[] = {
      {"EMS status", true, 0x40, 0x81, true,
       "EMS Driver Status Error #129 [(DetermineStorageType) VFILES INTERNAL ERROR]"},
      {"EMS allocation", true, 0x43, 0x88, false,
       "EMS Driver Page Allocation Error [(GetStorage) VFILES INTERNAL ERROR]"},
      {"EMS mapping", true, 0x44, 0x80, false, "EMS Driver Failed To Map Newly Allocated Page [VFILES INTERNAL ERROR]"},
      {"XMS move", false, 0x0B, 0xA7, false, "Error Reading an EXT Page.  HIMEM.SYS Error #167 [VFILES]"},
      {"XMS allocation", false, 0x09, 0xA0, false, "No More EXT Memory Available. Cannot Append to F [VFILES]"},
  };
  for (const DriverFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    // A fault hits the next call of its function. One meant for USE is set before it; the others
    // wait until USE has succeeded, or the opening could use them up.
    if (c.at_use) c.ems ? pc::EmsFailNext(c.function, c.code) : pc::XmsFailNext(c.function, c.code);
    USE(std::string("F VIRTUAL FILE ") + (c.ems ? "TO EMS" : "TO XMS"), &rec_, sizeof rec_);
    if (!c.at_use) {
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      c.ems ? pc::EmsFailNext(c.function, c.code) : pc::XmsFailNext(c.function, c.code);
      Put("x");
      Append();
      EXPECT_EQ(RecCount(), 0) << "the record in hand is not stored";
    }
    // A refused XMS allocation is reported like full memory, with 217 and the same text. The other
    // faults count as errors of the memory manager, 1102.
    EXPECT_EQ(ErrorNumber, c.ems || c.function == 0x0B ? 1102 : 217);
    EXPECT_EQ(ContextText, c.context);
    CloseAllWorkAreas();
  }
  // At start-up: the free list cannot be had.
  pc::StartTestPlatform();
  ErrorScreenOn = false;
  pc::EmsConfigure(2048);
  InitTableEngine();
  // InitVirtualFiles allocates the pages of the EMS free list, so the fault has to be set just
  // before it.
  pc::EmsFailNext(0x43, 0x88);
  ErrorNumber = 0;
  InitVirtualFiles();
  EXPECT_EQ(ErrorNumber, kErrVfileMemoryError);
  EXPECT_EQ(ContextText, "EMS Driver Page Allocation Error [(SetupEmsFreeList) VFILES]");
  // Without its free list EMS is treated as absent, although the manager itself has 2048 KB.
  EXPECT_FALSE(VFileStorageState().ems_present);
}

TEST_F(StorageTest, PagedCallsWithoutTheirManager) {
  Start(0, 0);
  // USE would refuse these kinds before reaching storage, so the storage functions are called
  // directly to meet their own checks.
  GetStorage(kStorageEms, 10, "Z");
  EXPECT_EQ(ErrorNumber, kErrVfileMemoryError);
  EXPECT_EQ(ContextText, "EMS Memory Not Installed (Cannot use EMS) [(GetEmsPagePointer) VFILES]");
  ErrorNumber = 0;
  OpenStorage(kStorageEms);
  EXPECT_EQ(ContextText, "EMS Memory Not Installed (Cannot use EMS) [(OpenStorage) VFILES INTERNAL ERROR]");
  OpenStorage(kStorageXms);
  EXPECT_EQ(ContextText, "EXT Memory Driver Not Installed (HIMEM.SYS) [(OpenStorage) VFILES]");
}

// Variable-length records: a length word n, then n bytes (n + 2 stored).
struct VarBuf {
  uint8_t b[16400];
  // n counts the bytes after the length word, and the deletion flag is the first of them: it
  // replaces one fill byte, so n = 98 gives the flag and 97 fill characters.
  void Set(uint16_t n, char fill) {
    b[0] = static_cast<uint8_t>(n);
    b[1] = static_cast<uint8_t>(n >> 8);
    std::memset(b + 2, fill, n);
    b[2] = 0;  // deletion flag
  }
};

TEST_F(StorageTest, ARecordNeverStraddlesTwoPages) {
  for (const char* kind : {"TO EMS", "TO XMS"}) {
    SCOPED_TRACE(kind);
    Start();
    static VarBuf v;
    USE(std::string("V VIRTUAL FILE ") + kind, v.b, 0);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    bool ems = std::string(kind) == "TO EMS";
    auto pages = [&] { return ems ? VFileStorageState().ems_pages : VFileStorageState().xms_pages; };
    auto fill = [&] { return ems ? VFileStorageState().ems_fill_position : VFileStorageState().xms_fill_position; };
    // The starting count differs by kind, since XMS already counts its free-list page, so the
    // checks below are relative to it.
    int base = pages();
    v.Set(8165, 'a');  // 8,167 bytes stored
    Append();
    v.Set(8165, 'b');
    Append();
    EXPECT_EQ(pages(), base + 1);
    // Positions count from 1. Two records take 16334 bytes, so the next free byte is 16335 and
    // 16384 - 16334 = 50 bytes remain.
    EXPECT_EQ(fill(), 1 + 2 * 8167) << "50 bytes left in the page";
    v.Set(98, 'c');  // 100 bytes
    Append();
    // 100 bytes do not fit in the 50 left, and a record is not split, so it starts at position 1
    // of a new page and the next free byte is 101.
    EXPECT_EQ(pages(), base + 2) << "the 100-byte record starts a new page";
    EXPECT_EQ(fill(), 101);
    GO(2);
    EXPECT_EQ(v.b[0] | v.b[1] << 8, 8165);
    // Reading records 2 and 3 back shows that the page change disturbed neither the end of the old
    // page nor the start of the new one.
    EXPECT_EQ(v.b[100], 'b');
    GO(3);
    EXPECT_EQ(v.b[50], 'c');
    CloseAllWorkAreas();
  }
}

TEST_F(StorageTest, RoomGivenBackIsReusedByRecordsOfTheSameSize) {
  for (const char* kind : {"TO EMS", "TO XMS"}) {
    SCOPED_TRACE(kind);
    Start();
    static BigRec big;
    bool ems = std::string(kind) == "TO EMS";
    USE(std::string("R VIRTUAL FILE ") + kind, &big, sizeof big);
    for (int i = 0; i < 4; ++i) {
      std::memset(&big, 0, sizeof big);
      std::snprintf(big.text, sizeof big.text, "r%d", i + 1);
      Append();
    }
    // This is a copy of the state at this moment, so it has to be fetched again after each step
    // that changes storage.
    StorageState s = VFileStorageState();
    int pages = ems ? s.ems_pages : s.xms_pages;
    GO(1);
    DeleteRec();
    GO(3);
    // Records 1 and 2 share one page and 3 and 4 the next, so the two rooms given back lie on
    // different pages and stay two separate entries.
    DeleteRec();
    Pack();
    s = VFileStorageState();
    EXPECT_EQ(ems ? s.ems_free_entries : s.xms_free_entries, 2);
    for (int i = 0; i < 2; ++i) {
      std::memset(&big, 0, sizeof big);
      std::snprintf(big.text, sizeof big.text, "new%d", i + 1);
      Append();
    }
    s = VFileStorageState();
    // Each new record has exactly the size of a freed room, so both entries are used up and the
    // page count stands still.
    EXPECT_EQ(ems ? s.ems_pages : s.xms_pages, pages) << "no new page was taken";
    EXPECT_EQ(ems ? s.ems_free_entries : s.xms_free_entries, 0);
    std::vector<std::string> names;
    for (int r = 1; r <= RecCount(); ++r) {
      GO(r);
      names.push_back(big.text);
    }
    // Where a record is stored has no bearing on its place in the list: the new ones sit in the
    // old rooms of r1 and r3 but come last.
    EXPECT_EQ(names, (std::vector<std::string>{"r2", "r4", "new1", "new2"}));
    CloseAllWorkAreas();
  }
}

TEST_F(StorageTest, FreeListsHoldTheirCapacity) {
  struct Case {
    const char* kind;
    int capacity;
  };
  for (const Case& c : {Case{"TO EMS", kEmsFreeListCapacity}, Case{"TO XMS", kXmsFreeListCapacity}}) {
    SCOPED_TRACE(c.kind);
    Start();
    uint8_t two[4] = {};
    // Two-byte records keep the pages few while giving more records than the free list has
    // entries. Byte 0 is the deletion flag.
    USE(std::string("C VIRTUAL FILE ") + c.kind, two, 2);
    ASSERT_EQ(ErrorNumber, 0);
    // Ten more than the list can hold, so that Pack gives back more rooms than there are entries.
    for (int i = 0; i < c.capacity + 10; ++i) {
      two[0] = 0;
      Append();
      ASSERT_EQ(ErrorNumber, 0) << i;
    }
    for (int r = 1; r <= RecCount(); ++r) {
      GO(r);
      DeleteRec();
    }
    Pack();
    EXPECT_EQ(RecCount(), 0);
    StorageState s = VFileStorageState();
    // The last ten rooms find no entry and are not recorded. The list stops at its capacity, and
    // the records still leave the file.
    EXPECT_EQ(std::string(c.kind) == "TO EMS" ? s.ems_free_entries : s.xms_free_entries, c.capacity);
    CloseAllWorkAreas();
  }
}

TEST_F(StorageTest, ClosingGivesThePagesBackUnlessAnotherFileUsesThem) {
  uint16_t start_free = 0, total = 0;
  // Read after start-up, so the free list's own pages are already missing from this count. Closing
  // the files must bring back this number, not the total.
  pc::EmsGetPageCounts(&start_free, &total);
  static BigRec big;
  Select(1);
  USE("A VIRTUAL FILE TO EMS", &big, sizeof big);
  // A's three records take a page and a half, and B's first goes into the other half. Six records
  // thus fill 3 pages, the middle one shared, so A cannot give its pages back by itself.
  for (int i = 0; i < 3; ++i) Append();
  Select(2);
  USE("B VIRTUAL FILE TO EMS", &big, sizeof big);
  for (int i = 0; i < 3; ++i) Append();
  EXPECT_EQ(VFileStorageState().ems_pages, 3);
  Select(1);
  USE("", nullptr, 0);  // B still holds records: A's room goes on the free list
  EXPECT_EQ(VFileStorageState().ems_pages, 3);
  EXPECT_EQ(VFileStorageState().ems_free_entries, 3);
  EXPECT_EQ(VFileStorageState().ems_free_high_water, 0) << "emptying a whole file leaves the mark";
  Select(2);
  USE("", nullptr, 0);  // the last one: every page goes back
  StorageState s = VFileStorageState();
  EXPECT_EQ(s.ems_pages, 0);
  EXPECT_EQ(s.ems_free_entries, 0);
  // No page is being filled any more, so the next record has to take a new one.
  EXPECT_EQ(s.ems_fill_position, kNoFillPage);
  uint16_t now_free = 0;
  pc::EmsGetPageCounts(&now_free, &total);
  EXPECT_EQ(now_free, start_free);
  // Extended memory: every block but the free list's page 0.
  uint16_t largest = 0, xms_free_before = 0, xms_free_after = 0;
  USE("X VIRTUAL FILE TO XMS", &big, sizeof big);
  // Measured after USE, which takes the free list's page at the first XMS file. That page stays
  // allocated after closing, so counting earlier would leave a difference of 16 KB.
  pc::XmsQueryFree(&largest, &xms_free_before);
  // Five records need 3 pages, and all three must go back when the file is closed. The 1 left in
  // xms_pages is the free list's.
  for (int i = 0; i < 5; ++i) Append();
  USE("", nullptr, 0);
  pc::XmsQueryFree(&largest, &xms_free_after);
  EXPECT_EQ(xms_free_after, xms_free_before);
  EXPECT_EQ(VFileStorageState().xms_pages, 1);
}

TEST_F(StorageTest, ProgramEndGivesBackAllExpandedAndExtendedMemory) {
  static BigRec big;
  USE("A VIRTUAL FILE TO EMS", &big, sizeof big);
  Append();
  Select(2);
  USE("B VIRTUAL FILE TO XMS", &big, sizeof big);
  Append();
  // Storage ends while both files are still open and hold records.
  EndStorage();
  uint16_t free_pages = 0, total = 0, largest = 0, free_kb = 0;
  pc::EmsGetPageCounts(&free_pages, &total);
  // Every page is free, those of the free list included, whereas closing the last file keeps them.
  // The same goes for extended memory, where all 4096 KB are back.
  EXPECT_EQ(free_pages, total);
  pc::XmsQueryFree(&largest, &free_kb);
  EXPECT_EQ(free_kb, 4096);
  // Closing the areas afterwards (as the table engine does at the end) is harmless.
  CloseAllWorkAreas();
  pc::EmsGetPageCounts(&free_pages, &total);
  EXPECT_EQ(free_pages, total);
}

}  // namespace

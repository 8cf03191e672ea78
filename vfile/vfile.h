// Virtual files: tables without a file, held in memory as a doubly linked
// list of records, opened through USE with "VIRTUAL FILE" or "LINKED LIST"
// and then used with the table engine's ordinary operations (GoTop, SKIP, GO,
// Append, Replace, DeleteRec, RecallRec, Pack, RecCount, closing).
//
// Two layers:
//  - storage (vfile/storage.cpp): room for single
//    records in one of three kinds of memory - the heap, expanded memory
//    (EMS, platform/ems.h) or extended memory (XMS, platform/xms.h) - with a
//    free list for each paged kind;
//  - records (vfile/records.cpp): the handler the table engine calls with a
//    virtual file's descriptor and an operation code (table/table.h kVf...).
//
// Records. Fixed-length (record length > 0): record length bytes, byte 0 the
// deletion flag (1 deleted, 0 not). Variable-length (record length 0): the
// buffer begins with a 16-bit length n; n + 2 bytes are stored; the deletion
// flag is byte 2. Orders: 0 FIFO, 1 LIFO, 2 INSERTION, 3 ASCENDING,
// 4 DESCENDING (the sorted ones need a key maker, Set_VFileKeyMaker_To).
//
// Failures are raised through RaiseError: 212 positioning outside 1..count,
// 217 missing memory of any kind, 1100 not a valid operation on a linked
// list, 1102 memory-manager faults. A failing operation leaves the list as it
// was before the failing step.
#pragma once
#include <cstdint>
#include <string>

#include "table/table.h"

// ---- Storage kinds ------------------------------------------------------------
enum : uint8_t {
  kStorageHeap = 1,     // each record its own heap block ("TO HEAP", default)
  kStorageEms = 2,      // 16 KB expanded-memory pages ("TO EMS")
  kStorageXms = 3,      // 16 KB extended-memory blocks ("TO EXT", "TO XMS")
  kStorageBiggest = 5,  // settled at open to 2 or 1, whichever has more room
};

// Record address: for the heap the block's address; for the paged kinds the
// page in the low 16 bits (EMS: the handle owning the page; XMS: the page
// index, 1..) and the 1-based byte offset in the page in bits 16-31.
using StorageAddress = uint64_t;

// Capacities of the free lists (entries of record size + address).
constexpr int kEmsFreeListCapacity = 8192;
constexpr int kXmsFreeListCapacity = 2340;
constexpr uint16_t kStoragePageSize = 16384;
constexpr uint16_t kNoFillPage = 16385;  // fill position when no page is being filled

// Start-up: detects both memory managers (EMS counts as absent with 4 or
// fewer unallocated pages, XMS with 32 KB or less free), sets up the EMS free
// list, installs the virtual-file handler in the table engine and the
// program-end handler. Call after InitTableEngine; calling it again (tests)
// gives back everything the previous run held.
void InitVirtualFiles();

// Settles the kind of a virtual file being opened (5 becomes 2 or 1) and
// checks that room exists; returns the kind (0 after an error).
uint8_t DetermineStorageType(uint8_t kind, const std::string& alias);
// Prepares the kind's engine-wide state on its first use.
void OpenStorage(uint8_t kind);
// Room for one record of size bytes; 0 after an error. REQUIRES: OpenStorage
// for the kind; size <= 16,384 for the paged kinds (longer: 217).
StorageAddress GetStorage(uint8_t kind, uint16_t size, const std::string& alias);
// Gives one record's room back (paged kinds: onto the free list while it has
// room; otherwise it is lost until the kind is released).
void FreeStorage(uint8_t kind, StorageAddress address, uint16_t size, const std::string& alias);
// Moves size bytes between buffer and a record's room: to_storage true
// writes the buffer into it, false reads it into the buffer.
void CopyStorage(uint8_t kind, bool to_storage, void* buffer, StorageAddress address, uint16_t size,
                 const std::string& alias);
// Program end: gives back every EMS handle and every XMS block.
void EndStorage();

// What the storage layer holds now (tests and diagnostics).
struct StorageState {
  bool ems_present, xms_present;
  int ems_pages, ems_page_limit, ems_free_entries, ems_free_high_water;
  int xms_pages, xms_page_limit, xms_free_entries, xms_free_high_water;
  int ems_fill_page;  // EMS handle of the page being filled, 0 none
  int ems_fill_position, xms_fill_position;
};
StorageState VFileStorageState();

// ---- Records ---------------------------------------------------------------------
// The handler installed as VirtualFileHandler: serves d.vf_operation for
// record d.vf_record on virtual file d (1 close, 2 mark deleted, 3 read,
// 4 open, 5 pack, 6 pop, 7 add, 8 write, 9 recall, 10 remove current,
// 12 empty).
void VirtualFileRequest(TableDescriptor& d);
// Installs the key maker of the current area's virtual file (sorted orders:
// the key of the record in the buffer, compared by its first 100 characters).
// 220 when the current area holds no virtual file.
void Set_VFileKeyMaker_To(KeyMakerProc key_maker);

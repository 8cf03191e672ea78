// Virtual-file storage: room for single records on the heap, in expanded
// memory (16 KB pages, each under its own handle, all shown through physical
// page 0 of the page frame) or in extended memory (16 KB blocks brought one
// at a time into a conventional page buffer).
//
// Invariants:
//  1. A record never straddles two pages; a page is filled front to back
//     from fill position 1 and never refilled until its kind is released.
//  2. EMS: the free list (8,192 entries of 6 bytes: size, address) fills
//     three pages under one handle, mapped for good into physical pages 1-3;
//     data pages are mapped into physical page 0 only when a different one
//     is needed (ems.mapped names the page there).
//  3. XMS: page 0 holds the free list (entry count in bytes 0-1, then 2,340
//     entries of 6 bytes); the page buffer holds page xms.in_buffer and is
//     written back to its block only when xms.changed.
//  4. Room given back is reused only by a record of exactly the same size.
#include <cstring>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/xms.h"
#include "runtime/coding.h"
#include "runtime/errors.h"
#include "table/hooks.h"
#include "vfile/vfile.h"
#include "vfile/vfile_internal.h"

namespace {

constexpr uint32_t kPage = kStoragePageSize;
// 128 pages of 16 KB make 2 MB of records at most, the free-list pages not counted.
constexpr int kMaxEmsPages = 128;
// Page 0 with the free list is one of these, which leaves 93 pages for records.
constexpr int kMaxXmsPages = 94;
// Two bytes of size and four of address. 8,192 such entries are 49,152 bytes, exactly the three
// EMS pages set aside for them.
constexpr uint32_t kEntrySize = 6;
constexpr uint32_t kXmsListOffset = 2;

struct EmsStore {
  bool present = false;
  uint8_t* frame = nullptr;
  bool free_list_ready = false;
  uint16_t free_handle = 0;
  // Holds the handles of the data pages, so that they can be given back; a record's address
  // carries the handle itself and not an index into this list.
  uint16_t* handles = nullptr;  // page-handle list (heap, 2 bytes per page)
  bool opened = false;
  int pages = 0;
  int limit = 0;
  // 0 means that no known page is there, which forces the next access to map one.
  uint16_t mapped = 0;     // handle of the page in physical page 0
  uint16_t fill_page = 0;  // handle of the page being filled
  // Counts from 1. kNoFillPage must make the room test in GetStorage fail for a record of any
  // size, so that the first add takes a page.
  uint32_t fill_pos = kNoFillPage;
  int free_count = 0;
  int high_water = 0;
};

struct XmsPageEntry {
  // A zeroed table entry therefore stands for a page without a block.
  uint8_t kind;  // 2 = an allocated extended block
  uint16_t handle;
};

struct XmsStore {
  bool present = false;
  bool opened = false;
  uint8_t* buffer = nullptr;  // the 16 KB page buffer (heap)
  uint8_t* table = nullptr;   // page table, 3 bytes per page (heap)
  int limit = 0;
  int pages = 0;       // pages taken, page 0 (the free list) included
  int in_buffer = -1;  // page now in the buffer
  bool changed = false;
  // 0 means no fill page, which is unambiguous because page 0 holds the free list and no records.
  int fill_page = 0;
  uint32_t fill_pos = kNoFillPage;
  pc::XmsMoveStruct move;
  int high_water = 0;
};

EmsStore ems;
XmsStore xms;

std::string Num(long v) { return std::to_string(v); }

// For EMS the page part is the handle of the page, for XMS it is the index into the page table.
// Heap addresses are plain pointers and must not be taken apart this way.
uint16_t PageOf(StorageAddress a) { return static_cast<uint16_t>(a & 0xFFFF); }
uint32_t OffsetOf(StorageAddress a) { return static_cast<uint32_t>((a >> 16) & 0xFFFF); }
// Page 5 and offset 101 give 101 * 65536 + 5 = 6619141. The offset starts at 1, so users of an
// address subtract 1.
StorageAddress MakeAddress(uint32_t page, uint32_t offset) {
  return (StorageAddress(offset & 0xFFFF) << 16) | (page & 0xFFFF);
}

// ---- Expanded memory ----------------------------------------------------------

bool EmsInstalledFor(const char* routine) {
  if (ems.present) return true;
  RaiseError(kErrVfileMemoryError, std::string("EMS Memory Not Installed (Cannot use EMS) [(") + routine + ") VFILES]");
  return false;
}

// Skips physical page 0, which shows the data pages. The three list pages lie side by side in the
// frame, so an entry may cross from one into the next, as entry 2730 does at byte 16380.
uint8_t* EmsFreeEntry(int i) { return ems.frame + kPage + uint32_t(i) * kEntrySize; }

// Unallocated pages; 0 when the count cannot be had.
int GetAvailEmsPages() {
  if (!EmsInstalledFor("GetAvailEmsPages")) return 0;
  uint16_t free_pages = 0, total = 0;
  if (pc::EmsGetPageCounts(&free_pages, &total) != pc::kEmsOk) return 0;
  return free_pages;
}

bool SetupEmsFreeList() {
  if (!EmsInstalledFor("SetupEmsFreeList")) return false;
  uint16_t h = 0;
  if (pc::EmsAllocatePages(3, &h) != pc::kEmsOk) {
    RaiseError(kErrVfileMemoryError, "EMS Driver Page Allocation Error [(SetupEmsFreeList) VFILES]");
    return false;
  }
  ems.free_handle = h;
  ems.free_list_ready = true;
  // Logical page i goes to physical page i + 1, leaving physical page 0 free for data.
  for (uint8_t i = 0; i < 3; ++i) {
    uint8_t st = pc::EmsMapPage(static_cast<uint8_t>(i + 1), i, h);
    if (st != pc::kEmsOk) {
      RaiseError(kErrVfileMemoryError, "EMS Driver Page Mapping Error # [(SetupEmsFreeList-" + Num(i) + ") VFILES]");
      return false;
    }
  }
  ems.free_count = 0;
  ems.high_water = 0;
  return true;
}

bool MapEmsPage(uint16_t handle, const char* text) {
  if (!EmsInstalledFor("MapEmsPage")) return false;
  if (ems.mapped == handle) return true;
  uint8_t st = pc::EmsMapPage(0, 0, handle);
  if (st != pc::kEmsOk) {
    // After a failed mapping it is unknown what the frame shows, so the next call must not take
    // the short way out above.
    ems.mapped = 0;
    RaiseError(kErrVfileMemoryError, std::string(text) + Num(st) + " [VFILES INTERNAL ERROR]");
    return false;
  }
  ems.mapped = handle;
  return true;
}

// The address of a record's bytes in the page frame (its page mapped).
uint8_t* GetEmsPagePointer(StorageAddress a) {
  if (!EmsInstalledFor("GetEmsPagePointer")) return nullptr;
  if (ems.mapped != PageOf(a)) {
    if (pc::EmsMapPage(0, 0, PageOf(a)) != pc::kEmsOk) {
      ems.mapped = 0;
      RaiseError(kErrVfileMemoryError, "EMS Driver Error Finding an EMS Page [VFILES INTERNAL ERROR]");
      return nullptr;
    }
    ems.mapped = PageOf(a);
  }
  // The pointer holds only until another page is mapped into physical page 0, so it must be used
  // at once.
  return ems.frame + OffsetOf(a) - 1;
}

// One page per handle lets the 16-bit page part of an address name a page without a logical page
// number.
bool GetEmsHandle(uint16_t* handle) {
  if (!EmsInstalledFor("GetEmsHandle")) return false;
  if (pc::EmsAllocatePages(1, handle) != pc::kEmsOk) {
    RaiseError(kErrVfileMemoryError, "EMS Driver Page Allocation Error [(GetStorage) VFILES INTERNAL ERROR]");
    return false;
  }
  return true;
}

void ReleaseEmsHandle(uint16_t handle) {
  if (!EmsInstalledFor("ReleaseEmsHandle")) return;
  pc::EmsDeallocatePages(handle);
  // The driver may hand out the same number again; a stale value here would make MapEmsPage skip a
  // mapping that is needed.
  if (ems.mapped == handle) ems.mapped = 0;
}

bool EmsFreeListSpaceAvailable() {
  if (!EmsInstalledFor("EmsFreeListSpaceAvailable")) return false;
  return ems.free_list_ready && ems.free_count < kEmsFreeListCapacity;
}

// Forgets the entries but keeps the three pages mapped for further use; ClearEmsFreeListSpace
// gives the pages back too.
void ClearEmsFreeList() {
  if (!EmsInstalledFor("ClearEmsFreeList")) return;
  ems.free_count = 0;
}

void ClearEmsFreeListSpace() {
  if (!EmsInstalledFor("ClearEmsFreeListSpace")) return;
  if (ems.free_list_ready) pc::EmsDeallocatePages(ems.free_handle);
  ems.free_list_ready = false;
  ems.free_handle = 0;
  ems.free_count = 0;
}

// ---- Extended memory -----------------------------------------------------------

XmsPageEntry XmsEntry(int p) {
  const uint8_t* e = xms.table + 3 * p;
  return XmsPageEntry{e[0], coding::GetLe16(e + 1)};
}
void SetXmsEntry(int p, uint8_t kind, uint16_t handle) {
  uint8_t* e = xms.table + 3 * p;
  e[0] = kind;
  coding::PutLe16(e + 1, handle);
}
// The range and the table pointer are tested before the entry is read, so this may be asked for -1
// or before the table exists.
bool XmsAllocated(int p) { return p >= 0 && p < xms.limit && xms.table && XmsEntry(p).kind == 2; }

// Writes the buffer back to its page when it changed.
bool WriteXmsPage(const std::string& alias) {
  if (xms.in_buffer < 0 || !xms.changed) return true;
  if (!XmsAllocated(xms.in_buffer)) {
    RaiseError(kErrVfileMemoryError, "Attempted to Write to an EXT Page that hasn't been allocated. [VFILES]");
    return false;
  }
  xms.move.length = kPage;
  // For the XMS driver, handle 0 means conventional memory, and the offset field then holds a
  // real-mode address.
  xms.move.source_handle = 0;
  xms.move.source_offset = pc::XmsConventional(xms.buffer);
  xms.move.dest_handle = XmsEntry(xms.in_buffer).handle;
  xms.move.dest_offset = 0;
  // On an error changed stays set, so the page contents remain in the buffer and the next call
  // tries to write them again.
  uint8_t code = pc::XmsMove(&xms.move);
  if (code != pc::kXmsOk) {
    RaiseError(kErrVfileMemoryError, "Error Writing an EXT Page.  HIMEM.SYS Error #" + Num(code) + " [VFILES]");
    return false;
  }
  xms.changed = false;
  return true;
}

// Brings page p into the buffer (writing back a changed buffer first).
bool ReadXmsPage(int p, const std::string& alias) {
  if (xms.in_buffer == p) return true;
  // The buffer is about to be overwritten, so changes to the page in it would be lost without
  // this.
  if (!WriteXmsPage(alias)) return false;
  if (!XmsAllocated(p)) {
    RaiseError(kErrVfileMemoryError, "Attempt to Read a Non-Allocated EXT Page (" + alias + ") [VFILES]");
    return false;
  }
  xms.move.length = kPage;
  xms.move.source_handle = XmsEntry(p).handle;
  xms.move.source_offset = 0;
  xms.move.dest_handle = 0;
  xms.move.dest_offset = pc::XmsConventional(xms.buffer);
  uint8_t code = pc::XmsMove(&xms.move);
  if (code != pc::kXmsOk) {
    // A failed move may have left part of a page behind, so the buffer no longer counts as holding
    // any page.
    xms.in_buffer = -1;
    RaiseError(kErrVfileMemoryError, "Error Reading an EXT Page.  HIMEM.SYS Error #" + Num(code) + " [VFILES]");
    return false;
  }
  xms.in_buffer = p;
  xms.changed = false;
  return true;
}

bool SetupExtFreeList() {
  if (!xms.present) {
    RaiseError(kErrVfileMemoryError, "EXT Memory Driver Not Installed (HIMEM.SYS) [(SetupExtFreeList) VFILES]");
    return false;
  }
  uint16_t h = 0;
  if (xms.limit < 1 || pc::XmsAllocate(16, &h) != pc::kXmsOk) {
    RaiseError(kErrInsufficientMemory,
               "Not Enough EXT Memory to Setup EXT FreeList (EXT memory full) [VFILES] [USE(<VFile>)]");
    return false;
  }
  // The entry must be set before WriteXmsPage, which refuses to write to a page without a block.
  SetXmsEntry(0, 2, h);
  xms.pages = 1;
  // Zeros in the first two bytes are an entry count of 0, that is, an empty list.
  std::memset(xms.buffer, 0, kPage);
  xms.in_buffer = 0;
  xms.changed = true;
  return WriteXmsPage("");
}

// Valid only while page 0 is in the buffer; callers bring it in with ReadXmsPage(0, ...) first.
int XmsFreeCount() { return coding::GetLe16(xms.buffer); }

void FreeXmsStructures() {
  if (xms.buffer) pc::HeapFree(xms.buffer, kPage);
  if (xms.table) pc::HeapFree(xms.table, size_t(3) * xms.limit);
  xms.buffer = nullptr;
  xms.table = nullptr;
}

void ExitHandler() { EndStorage(); }

}  // namespace

// ---- Internal services for the records layer ------------------------------------

namespace vfile_detail {

// Set by EndStorage and cleared at the end of the reset in InitVirtualFiles. While it is set,
// closing a file leaves the paged storage alone.
bool VFilesEnding = false;
// Set while ReleaseFile walks its list, so that emptying a file does not raise the EMS high-water
// mark.
bool VFilesEmptying = false;

// Gives back every record of a list of (size, address) whose kind is paged,
// onto the XMS free list in one page exchange.
void FreeXmsRecords(const std::vector<std::pair<uint16_t, StorageAddress>>& records, const std::string& alias) {
  if (records.empty() || !xms.opened) return;
  // The page in use is remembered and brought back at the end, so a caller that goes on with the
  // same page finds it in the buffer.
  int back = xms.in_buffer;
  if (!ReadXmsPage(0, alias)) return;
  int count = XmsFreeCount();
  for (const auto& r : records) {
    // When the list is full the remaining records are not noted; their room stays unused until the
    // whole kind is released.
    if (count >= kXmsFreeListCapacity) break;
    uint8_t* e = xms.buffer + kXmsListOffset + uint32_t(count) * kEntrySize;
    coding::PutLe16(e, r.first);
    coding::PutLe32(e + 2, static_cast<uint32_t>(r.second));
    ++count;
  }
  coding::PutLe16(xms.buffer, static_cast<uint16_t>(count));
  if (count > xms.high_water) xms.high_water = count;
  xms.changed = true;
  if (!WriteXmsPage(alias)) return;
  if (back > 0 && XmsAllocated(back)) ReadXmsPage(back, alias);
}

// Whole-kind release (no other open virtual file of that kind holds records).
void ReleaseKind(uint8_t kind, const std::string& alias) {
  if (kind == kStorageEms && ems.opened) {
    // Data pages go back to the driver, but the list pages stay. The list must be emptied as well,
    // since its entries name handles that are no longer owned.
    for (int i = 0; i < ems.pages; ++i) ReleaseEmsHandle(ems.handles[i]);
    ems.pages = 0;
    ems.mapped = 0;
    ems.fill_page = 0;
    ems.fill_pos = kNoFillPage;
    ClearEmsFreeList();
  } else if (kind == kStorageXms && xms.opened) {
    // Starts at 1 because page 0, the free list, is kept for the next records.
    for (int p = 1; p < xms.pages; ++p) {
      if (XmsAllocated(p)) pc::XmsFree(XmsEntry(p).handle);
      SetXmsEntry(p, 0, 0);
    }
    // The buffer holds a page whose block was just freed. If changed stayed set, the next page
    // change would try to write it back and fail.
    if (xms.in_buffer > 0) {
      xms.in_buffer = -1;
      xms.changed = false;
    }
    xms.pages = XmsAllocated(0) ? 1 : 0;
    xms.fill_page = 0;
    xms.fill_pos = kNoFillPage;
    if (xms.pages == 1 && ReadXmsPage(0, alias)) {
      coding::PutLe16(xms.buffer, 0);
      xms.changed = true;
      WriteXmsPage(alias);
    }
  }
}

}  // namespace vfile_detail

using namespace vfile_detail;

// ---- Start-up and end -------------------------------------------------------------

void InitVirtualFiles() {
  // A second start (tests) gives back what the first one held.
  EndStorage();
  // Must follow EndStorage, which still reads the handle list, and precede the reset below, which
  // clears the pointer and the limit that gives its size.
  if (ems.handles) pc::HeapFree(ems.handles, sizeof(uint16_t) * size_t(ems.limit));
  FreeXmsStructures();
  ems = EmsStore();
  xms = XmsStore();
  VFilesEnding = false;

  // Expanded memory: the device, the page frame, more than 4 free pages.
  ems.present = pc::EmsDeviceOpen() && pc::EmsGetPageFrame(&ems.frame) == pc::kEmsOk;
  if (ems.present) {
    uint16_t free_pages = 0, total = 0;
    // The free list takes three pages, so five free ones are the least that leave room for data,
    // namely two pages.
    if (pc::EmsGetPageCounts(&free_pages, &total) != pc::kEmsOk || free_pages <= 4) {
      ems.present = false;
    } else if (!SetupEmsFreeList()) {
      ems.present = false;
    }
  }
  // Extended memory: the driver, more than 32 KB free.
  xms.present = pc::XmsInstalled();
  if (xms.present) {
    uint16_t largest = 0, total = 0;
    pc::XmsQueryFree(&largest, &total);
    // More than 32 KB is enough for the free-list page and at least one page of records.
    if (total <= 32) xms.present = false;
  }
  ems.fill_pos = xms.fill_pos = kNoFillPage;

  // Installed whether or not EMS or XMS was found, since virtual files can live on the heap alone.
  VirtualFileHandler = VirtualFileRequest;
  VirtualFilesPresent = true;
  // DOS does not take back expanded or extended memory when a program ends, so the handles must be
  // freed on the way out.
  pc::AddExitHandler(ExitHandler);
}

void EndStorage() {
  // Set first, so that files closed after this point do not touch pages that are gone. A second
  // call finds the page counts at 0 and frees nothing twice.
  VFilesEnding = true;
  if (ems.present) {
    if (ems.free_list_ready) ClearEmsFreeListSpace();
    for (int i = 0; i < ems.pages; ++i) pc::EmsDeallocatePages(ems.handles[i]);
    ems.pages = 0;
    ems.mapped = 0;
    ems.fill_page = 0;
    ems.fill_pos = kNoFillPage;
  }
  if (xms.present && xms.table) {
    // Unlike ReleaseKind this includes page 0, so the free list goes too; with opened cleared, the
    // next OpenStorage builds a new one.
    for (int p = 0; p < xms.pages; ++p)
      if (XmsAllocated(p)) pc::XmsFree(XmsEntry(p).handle);
    std::memset(xms.table, 0, size_t(3) * xms.limit);
    xms.pages = 0;
    xms.in_buffer = -1;
    xms.changed = false;
    xms.fill_page = 0;
    xms.fill_pos = kNoFillPage;
    xms.opened = false;
  }
}

// ---- Choosing and preparing a kind ---------------------------------------------------

uint8_t DetermineStorageType(uint8_t kind, const std::string& alias) {
  // Weighs free EMS against the free heap and does not consider XMS, which has to be asked for by
  // name. 40 free pages are 655,360 bytes and win over a heap of 300,000. The choice then passes
  // the same checks as a direct request for EMS.
  if (kind == kStorageBiggest) {
    kind = kStorageHeap;
    if (ems.present && pc::EmsGetStatus() == pc::kEmsOk) {
      uint16_t free_pages = 0, total = 0;
      int64_t room = 0;
      if (pc::EmsGetPageCounts(&free_pages, &total) == pc::kEmsOk) room = int64_t(free_pages) * kPage;
      if (room >= pc::MemAvail()) kind = kStorageEms;
    }
  }
  if (kind == kStorageEms) {
    if (!ems.present) {
      RaiseError(kErrVfileMemoryError, "EMS Memory Not Installed (Cannot use EMS) [VFILES]");
      return 0;
    }
    uint8_t st = pc::EmsGetStatus();
    if (st != pc::kEmsOk) {
      RaiseError(kErrVfileMemoryError,
                 "EMS Driver Status Error #" + Num(st) + " [(DetermineStorageType) VFILES INTERNAL ERROR]");
      return 0;
    }
    if (GetAvailEmsPages() == 0) {
      RaiseError(kErrInsufficientMemory, "No More EMS Memory Available. Cannot open " + alias + " [VFILES]");
      return 0;
    }
  } else if (kind == kStorageXms) {
    if (!xms.present) {
      RaiseError(kErrVfileMemoryError, "EXT Memory Driver Not Installed (HIMEM.SYS) [VFILES]");
      return 0;
    }
    uint16_t largest = 0, total = 0;
    pc::XmsQueryFree(&largest, &total);
    if (total <= 16) {
      RaiseError(kErrInsufficientMemory, "No More EXT Memory Available. Cannot Open " + alias + " [VFILES]");
      return 0;
    }
  } else {
    // Any value not handled above ends up on the heap. 0 is returned only after an error, and
    // OpenOp relies on that.
    kind = kStorageHeap;
  }
  return kind;
}

void OpenStorage(uint8_t kind) {
  if (kind == kStorageEms) {
    // Files of one kind share its pages, so only the first open sets them up; the page limit is
    // fixed at that moment from the memory then free.
    if (ems.opened) return;
    if (!ems.present) {
      RaiseError(kErrVfileMemoryError,
                 "EMS Memory Not Installed (Cannot use EMS) [(OpenStorage) VFILES INTERNAL ERROR]");
      return;
    }
    int avail = GetAvailEmsPages();
    int limit = avail < kMaxEmsPages ? avail : kMaxEmsPages;
    size_t bytes = sizeof(uint16_t) * size_t(limit > 0 ? limit : 1);
    void* list = pc::MaxAvail() > int64_t(bytes) ? pc::HeapAlloc(bytes) : nullptr;
    if (!list) {
      RaiseError(kErrInsufficientMemory, "Not Enough HEAP to Setup EMS Memory (HEAP memory full) [VFILES]");
      return;
    }
    ems.handles = static_cast<uint16_t*>(list);
    ems.limit = limit > 0 ? limit : 1;
    ems.pages = 0;
    ems.fill_page = 0;
    ems.fill_pos = kNoFillPage;
    ems.opened = true;
  } else if (kind == kStorageXms) {
    if (xms.opened) return;
    if (!xms.present) {
      RaiseError(kErrVfileMemoryError, "EXT Memory Driver Not Installed (HIMEM.SYS) [(OpenStorage) VFILES]");
      return;
    }
    uint16_t largest = 0, total = 0;
    pc::XmsQueryFree(&largest, &total);
    // From 1,504 KB on the limit is 94 pages; below that it is the number of whole 16 KB blocks,
    // so 100 KB gives 6.
    int limit = total >= 16 * kMaxXmsPages ? kMaxXmsPages : total / 16;
    if (pc::MaxAvail() < 16400 + 3 * int64_t(limit)) {
      RaiseError(kErrInsufficientMemory, "Not Enough HEAP to Setup EXT Memory (HEAP memory full) [VFILES]");
      return;
    }
    // The buffer outlives EndStorage and is used again; the table is replaced because its size
    // follows the new limit. The old one is freed while xms.limit still holds its size.
    if (!xms.buffer) xms.buffer = static_cast<uint8_t*>(pc::HeapAlloc(kPage));
    if (xms.table) pc::HeapFree(xms.table, size_t(3) * xms.limit);
    xms.table = static_cast<uint8_t*>(pc::HeapAlloc(size_t(3) * (limit > 0 ? limit : 1)));
    if (!xms.buffer || !xms.table) {
      FreeXmsStructures();
      RaiseError(kErrInsufficientMemory, "Not Enough HEAP to Setup EXT Memory (HEAP memory full) [VFILES]");
      return;
    }
    xms.limit = limit > 0 ? limit : 1;
    std::memset(xms.table, 0, size_t(3) * xms.limit);
    xms.move = pc::XmsMoveStruct();
    xms.pages = 0;
    xms.in_buffer = -1;
    xms.changed = false;
    xms.fill_page = 0;
    xms.fill_pos = kNoFillPage;
    xms.high_water = 0;
    if (!SetupExtFreeList()) {
      // opened is still false here, so the next open of this kind tries the whole set-up again.
      FreeXmsStructures();
      return;
    }
    xms.opened = true;
  }
}

// ---- Records' room ---------------------------------------------------------------------

StorageAddress GetStorage(uint8_t kind, uint16_t size, const std::string& alias) {
  if (kind == kStorageHeap) {
    if (pc::MaxAvail() < size || size == 0) {
      RaiseError(kErrInsufficientMemory, "Not Enough HEAP Memory to add new record to " + alias + " [VFILES]");
      return 0;
    }
    void* p = pc::HeapAlloc(size);
    if (!p) {
      RaiseError(kErrInsufficientMemory, "Not Enough HEAP Memory to add new record to " + alias + " [VFILES]");
      return 0;
    }
    return static_cast<StorageAddress>(reinterpret_cast<uintptr_t>(p));
  }
  // A record lies within one page, so nothing longer than 16,384 bytes can be placed in paged
  // storage.
  if (size > kPage || size == 0) {
    RaiseError(kErrInsufficientMemory,
               "Record of " + Num(size) + " bytes does not fit a 16 KB page. Cannot add to " + alias + " [VFILES]");
    return 0;
  }
  if (kind == kStorageEms) {
    if (!EmsInstalledFor("GetEmsPagePointer")) return 0;
    for (int i = 0; i < ems.free_count; ++i) {
      uint8_t* e = EmsFreeEntry(i);
      if (coding::GetLe16(e) != size) continue;
      StorageAddress a = coding::GetLe32(e + 2);
      // The last entry fills the gap, which keeps the list dense without moving the entries
      // between; their order has no meaning.
      if (i != ems.free_count - 1) std::memcpy(e, EmsFreeEntry(ems.free_count - 1), kEntrySize);
      --ems.free_count;
      if (!MapEmsPage(PageOf(a), "EMS Driver Page (Re) Mapping Error #")) return 0;
      return a;
    }
    if (ems.fill_page != 0 && !MapEmsPage(ems.fill_page, "EMS Driver Page Mapping Error #")) return 0;
    // The last byte of the record must not lie past the page. At position 16,285 a record of 100
    // bytes ends on byte 16,384 and fits; at 16,286 a new page is taken and the rest of the old
    // one is left unused.
    if (size + ems.fill_pos - 1 > kPage) {
      if (ems.pages >= ems.limit) {
        RaiseError(kErrInsufficientMemory, "EMS Memory Full.  Cannot add to " + alias + " [VFILES]");
        return 0;
      }
      uint16_t h = 0;
      if (!GetEmsHandle(&h)) return 0;
      // Noted before the mapping is tried, so the page is given back at release even if the
      // mapping fails.
      ems.handles[ems.pages++] = h;
      if (pc::EmsMapPage(0, 0, h) != pc::kEmsOk) {
        ems.mapped = 0;
        RaiseError(kErrVfileMemoryError, "EMS Driver Failed To Map Newly Allocated Page [VFILES INTERNAL ERROR]");
        return 0;
      }
      ems.mapped = h;
      ems.fill_page = h;
      ems.fill_pos = 1;
    }
    StorageAddress a = MakeAddress(ems.fill_page, ems.fill_pos);
    ems.fill_pos += size;
    return a;
  }
  if (kind == kStorageXms) {
    if (!xms.opened) {
      RaiseError(kErrVfileMemoryError, "EXT Memory Driver Not Installed (HIMEM.SYS) [(OpenStorage) VFILES]");
      return 0;
    }
    if (xms.fill_page > 0 && !ReadXmsPage(xms.fill_page, alias)) return 0;
    // Here the free list is searched only when the fill page is full, unlike with EMS, because
    // looking at it means exchanging the page in the buffer.
    if (size + xms.fill_pos - 1 > kPage) {
      if (!WriteXmsPage(alias)) return 0;
      if (!ReadXmsPage(0, alias)) return 0;
      int count = XmsFreeCount();
      for (int i = 0; i < count; ++i) {
        uint8_t* e = xms.buffer + kXmsListOffset + uint32_t(i) * kEntrySize;
        if (coding::GetLe16(e) != size) continue;
        StorageAddress a = coding::GetLe32(e + 2);
        if (i != count - 1) std::memcpy(e, xms.buffer + kXmsListOffset + uint32_t(count - 1) * kEntrySize, kEntrySize);
        coding::PutLe16(xms.buffer, static_cast<uint16_t>(count - 1));
        xms.changed = true;
        if (!WriteXmsPage(alias)) return 0;
        return a;
      }
      uint16_t h = 0;
      if (xms.pages >= xms.limit || pc::XmsAllocate(16, &h) != pc::kXmsOk) {
        RaiseError(kErrInsufficientMemory, "No More EXT Memory Available. Cannot Append to " + alias + " [VFILES]");
        return 0;
      }
      int p = xms.pages++;
      // ReadXmsPage accepts only pages marked as allocated, so the entry comes first. What it
      // brings in has no meaning until records are copied there.
      SetXmsEntry(p, 2, h);
      if (!ReadXmsPage(p, alias)) return 0;
      xms.fill_page = p;
      xms.fill_pos = 1;
    }
    StorageAddress a = MakeAddress(static_cast<uint32_t>(xms.fill_page), xms.fill_pos);
    xms.fill_pos += size;
    return a;
  }
  RaiseError(kErrVfileMemoryError,
             "Unknown storage kind " + Num(kind) + " for " + alias + " [(GetStorage) VFILES INTERNAL ERROR]");
  return 0;
}

void FreeStorage(uint8_t kind, StorageAddress address, uint16_t size, const std::string& alias) {
  if (kind == kStorageHeap) {
    pc::HeapFree(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size);
  } else if (kind == kStorageEms) {
    // With a full list the room is simply not noted, and no error is raised. The entry can be
    // written without mapping anything, as the list pages stay in the frame.
    if (!EmsFreeListSpaceAvailable()) return;
    uint8_t* e = EmsFreeEntry(ems.free_count);
    coding::PutLe16(e, size);
    coding::PutLe32(e + 2, static_cast<uint32_t>(address));
    ++ems.free_count;
    if (!VFilesEmptying && ems.free_count > ems.high_water) ems.high_water = ems.free_count;
  } else if (kind == kStorageXms) {
    FreeXmsRecords({{size, address}}, alias);
  }
}

void CopyStorage(uint8_t kind, bool to_storage, void* buffer, StorageAddress address, uint16_t size,
                 const std::string& alias) {
  uint8_t* room = nullptr;
  if (kind == kStorageHeap) {
    room = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
  } else if (kind == kStorageEms) {
    room = GetEmsPagePointer(address);
  } else if (kind == kStorageXms) {
    if (!ReadXmsPage(PageOf(address), alias)) return;
    room = xms.buffer + OffsetOf(address) - 1;
    // Set after ReadXmsPage, which clears it when it brings in a page. The bytes reach extended
    // memory only when WriteXmsPage runs, at the latest before another page is read.
    if (to_storage) xms.changed = true;
  }
  // Nil after a failed EMS mapping or for an unknown kind; nothing is copied then, so callers look
  // at ErrorNumber to learn of a failure.
  if (!room) return;
  if (to_storage) {
    std::memcpy(room, buffer, size);
  } else {
    std::memcpy(buffer, room, size);
  }
}

StorageState VFileStorageState() {
  StorageState s{};
  s.ems_present = ems.present;
  s.xms_present = xms.present;
  s.ems_pages = ems.pages;
  s.ems_page_limit = ems.limit;
  s.ems_free_entries = ems.free_count;
  s.ems_free_high_water = ems.high_water;
  s.xms_pages = xms.pages;
  s.xms_page_limit = xms.limit;
  s.xms_free_high_water = xms.high_water;
  s.ems_fill_page = ems.fill_page;
  s.ems_fill_position = static_cast<int>(ems.fill_pos);
  s.xms_fill_position = static_cast<int>(xms.fill_pos);
  s.xms_free_entries = 0;
  if (xms.opened) {
    // The XMS entry count exists only in page 0, so that page is brought in and the previous one
    // restored. The exchange may write a changed page back first.
    int back = xms.in_buffer;
    if (ReadXmsPage(0, "")) {
      s.xms_free_entries = XmsFreeCount();
      if (back > 0) ReadXmsPage(back, "");
    }
  }
  return s;
}

// Expanded-memory manager emulation: logical pages live in process memory,
// the page frame is one 64 KB buffer, and mapping a page copies it into the
// frame (after writing back what the frame showed for the page it replaces).
#include "platform/ems.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/pc.h"

namespace pc {
namespace {

using Page = std::array<uint8_t, kEmsPageSize>;

// One slot of the page frame. The logical number counts only while handle is not -1, since
// unmapping resets the handle alone. The handle is an int so that -1 stays distinct from every
// 16-bit handle.
struct Mapping {
  int handle = -1;  // -1: nothing mapped here
  uint16_t logical = 0;
};

// While a page is mapped, the frame has its current bytes and the copy under handles may be out of
// date until Unmap writes it back. The free pages plus the pages of all handles add up to
// total_pages.
struct EmsState {
  bool configured = false;
  bool installed = false;
  uint16_t total_pages = 0;
  uint16_t free_pages = 0;
  std::map<uint16_t, std::vector<std::unique_ptr<Page>>> handles;
  std::unique_ptr<uint8_t[]> frame;
  std::array<Mapping, kEmsPhysicalPages> mapped;
  uint8_t fail_function = 0;
  uint8_t fail_status = 0;
};

// The setting is read on the first call and the same object is returned afterwards. 2048 KB gives
// 128 pages; 8 KB counts as installed but gives 0 pages.
EmsState& State() {
  static EmsState s;
  if (!s.configured) {
    s.configured = true;
    long kb = SettingNumber("EMS_KB", 2048);
    if (kb < 0) kb = 0;
    long pages = kb / 16;
    if (pages > 0xFFFF) pages = 0xFFFF;
    s.installed = kb > 0;
    s.total_pages = static_cast<uint16_t>(pages);
    s.free_pages = s.total_pages;
    if (s.installed) {
      s.frame = std::make_unique<uint8_t[]>(kEmsPageSize * kEmsPhysicalPages);
      std::memset(s.frame.get(), 0, kEmsPageSize * kEmsPhysicalPages);
    }
  }
  return s;
}

// True (and the scripted status in *status) when this call is to fail.
bool Injected(EmsState& s, uint8_t function, uint8_t* status) {
  // A scripted failure works once and waits for its own function; calls to other functions leave
  // it pending. Status 0 means none is set.
  if (s.fail_status != 0 && s.fail_function == function) {
    *status = s.fail_status;
    s.fail_status = 0;
    s.fail_function = 0;
    return true;
  }
  return false;
}

uint8_t* FramePage(EmsState& s, int physical) { return s.frame.get() + static_cast<size_t>(physical) * kEmsPageSize; }

// Writes what physical page p shows back into its logical page and leaves p
// without a page.
void Unmap(EmsState& s, int p) {
  Mapping& m = s.mapped[p];
  if (m.handle >= 0) {
    auto it = s.handles.find(static_cast<uint16_t>(m.handle));
    if (it != s.handles.end() && m.logical < it->second.size())
      std::memcpy(it->second[m.logical]->data(), FramePage(s, p), kEmsPageSize);
  }
  // The bytes in the frame stay as they were until another page is copied over them.
  m.handle = -1;
}

}  // namespace

void EmsConfigure(long kb) {
  EmsState& s = State();
  s.handles.clear();
  // Nothing is written back here, because the logical pages have just been destroyed.
  for (auto& m : s.mapped) m.handle = -1;
  s.fail_function = s.fail_status = 0;
  if (kb < 0) kb = SettingNumber("EMS_KB", 2048);
  if (kb < 0) kb = 0;
  long pages = kb / 16;
  if (pages > 0xFFFF) pages = 0xFFFF;
  s.installed = kb > 0;
  s.total_pages = static_cast<uint16_t>(pages);
  s.free_pages = s.total_pages;
  // An existing frame is kept and only zeroed, so pointers given out by EmsGetPageFrame stay valid
  // across a new configuration.
  if (s.installed && !s.frame) s.frame = std::make_unique<uint8_t[]>(kEmsPageSize * kEmsPhysicalPages);
  if (s.frame) std::memset(s.frame.get(), 0, kEmsPageSize * kEmsPhysicalPages);
}

void EmsFailNext(uint8_t function, uint8_t status) {
  // There is room for one scripted failure, so a second call replaces one still pending.
  EmsState& s = State();
  s.fail_function = function;
  s.fail_status = status;
}

bool EmsDeviceOpen() { return State().installed; }

uint8_t EmsGetStatus() {
  EmsState& s = State();
  uint8_t st;
  // Tested before Injected, so a scripted failure is not used up while no expanded memory is
  // installed.
  if (!s.installed) return kEmsUndefinedFunction;
  if (Injected(s, 0x40, &st)) return st;
  return kEmsOk;
}

uint8_t EmsGetPageFrame(uint8_t** frame) {
  EmsState& s = State();
  uint8_t st;
  if (!s.installed) return kEmsUndefinedFunction;
  if (Injected(s, 0x41, &st)) return st;
  *frame = s.frame.get();
  return kEmsOk;
}

uint8_t EmsGetPageCounts(uint16_t* unallocated, uint16_t* total) {
  EmsState& s = State();
  uint8_t st;
  if (!s.installed) return kEmsUndefinedFunction;
  if (Injected(s, 0x42, &st)) return st;
  if (unallocated) *unallocated = s.free_pages;
  if (total) *total = s.total_pages;
  return kEmsOk;
}

uint8_t EmsAllocatePages(uint16_t pages, uint16_t* handle) {
  EmsState& s = State();
  uint8_t st;
  if (!s.installed) return kEmsUndefinedFunction;
  if (Injected(s, 0x43, &st)) return st;
  // The total is tested first to tell the two errors apart: with 128 pages and 28 free, asking for
  // 200 is too many, asking for 50 is not enough.
  if (pages > s.total_pages) return kEmsTooManyPages;
  if (pages > s.free_pages) return kEmsNotEnoughPages;
  // Takes the lowest free number from 1 to 254, so a released handle number is soon given out
  // again.
  uint16_t h = 1;
  while (h < 255 && s.handles.count(h)) ++h;
  if (h >= 255) return kEmsNoFreeHandle;
  auto& list = s.handles[h];
  // A request for 0 pages succeeds with an empty list, and mapping any logical page of that handle
  // is then out of range.
  for (uint16_t i = 0; i < pages; ++i) {
    list.push_back(std::make_unique<Page>());
    list.back()->fill(0);
  }
  s.free_pages = static_cast<uint16_t>(s.free_pages - pages);
  *handle = h;
  return kEmsOk;
}

uint8_t EmsMapPage(uint8_t physical, uint16_t logical, uint16_t handle) {
  EmsState& s = State();
  uint8_t st;
  if (!s.installed) return kEmsUndefinedFunction;
  if (Injected(s, 0x44, &st)) return st;
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) return kEmsInvalidHandle;
  if (physical >= kEmsPhysicalPages) return kEmsPhysicalPageRange;
  // This value unmaps the slot, so it must be caught before the range test. The handle has to
  // exist, but the page removed may belong to another one.
  if (logical == 0xFFFF) {
    Unmap(s, physical);
    return kEmsOk;
  }
  if (logical >= it->second.size()) return kEmsLogicalPageRange;
  Mapping& m = s.mapped[physical];
  // The frame already has the newest bytes; copying the stored page in again would undo changes
  // made there.
  if (m.handle == handle && m.logical == logical) return kEmsOk;
  Unmap(s, physical);
  // A logical page is visible in one physical page at a time.
  for (int q = 0; q < kEmsPhysicalPages; ++q)
    if (s.mapped[q].handle == handle && s.mapped[q].logical == logical) Unmap(s, q);
  // Must come after the write-backs. If the page was showing in slot 0 and moves to slot 1, the
  // loop has just saved the bytes of slot 0 and this copy picks them up.
  std::memcpy(FramePage(s, physical), it->second[logical]->data(), kEmsPageSize);
  m.handle = handle;
  m.logical = logical;
  return kEmsOk;
}

uint8_t EmsDeallocatePages(uint16_t handle) {
  EmsState& s = State();
  uint8_t st;
  if (!s.installed) return kEmsUndefinedFunction;
  if (Injected(s, 0x45, &st)) return st;
  auto it = s.handles.find(handle);
  if (it == s.handles.end()) return kEmsInvalidHandle;
  // The slots are dropped without a write-back, since their pages are about to be erased.
  for (auto& m : s.mapped)
    if (m.handle == handle) m.handle = -1;
  // The page count has to be read before the erase, which makes the iterator invalid.
  s.free_pages = static_cast<uint16_t>(s.free_pages + it->second.size());
  s.handles.erase(it);
  return kEmsOk;
}

}  // namespace pc

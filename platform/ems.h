// The expanded-memory manager (EMS, software interrupt 67h), emulated over
// process memory.
//
// The manager holds a number of 16 KB logical pages (PAGINOR_EMS_KB / 16;
// PAGINOR_EMS_KB defaults to 2048, 0 means "not installed") handed out under
// handles, and a 64 KB page frame of four physical pages. A logical page
// becomes visible in the frame when it is mapped into a physical page; what is
// written through the frame belongs to the page mapped there at that moment.
//
// Every call returns the manager's status as it comes back in AH:
//   00h success          80h internal error        83h invalid handle
//   84h undefined call   85h no free handle        87h more pages than exist
//   88h more pages than are unallocated            8Ah logical page out of range
//   8Bh physical page out of range
// Invariants:
//  1. Unallocated pages + pages owned by handles = total pages.
//  2. Each physical page shows at most one logical page; a page that is
//     unmapped (by mapping another page there, or by deallocating its handle)
//     keeps what was written to it through the frame.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kEmsPageSize = 16384;
constexpr int kEmsPhysicalPages = 4;

enum : uint8_t {
  kEmsOk = 0x00,
  kEmsInternalError = 0x80,
  kEmsInvalidHandle = 0x83,
  kEmsUndefinedFunction = 0x84,
  kEmsNoFreeHandle = 0x85,
  kEmsTooManyPages = 0x87,
  kEmsNotEnoughPages = 0x88,
  kEmsLogicalPageRange = 0x8A,
  kEmsPhysicalPageRange = 0x8B,
};

// True when the device "EMMXXXX0" can be opened: the manager is installed.
bool EmsDeviceOpen();
// 40h get status. kEmsOk when the manager works.
uint8_t EmsGetStatus();
// 41h page-frame address: *frame receives the 64 KB frame (physical page p at
// *frame + p * kEmsPageSize). The address stays valid while the manager is
// installed.
uint8_t EmsGetPageFrame(uint8_t** frame);
// 42h page counts: unallocated pages and total pages.
uint8_t EmsGetPageCounts(uint16_t* unallocated, uint16_t* total);
// 43h allocate pages under a new handle (*handle receives it, 1..254).
// Requires pages >= 1.
uint8_t EmsAllocatePages(uint16_t pages, uint16_t* handle);
// 44h map logical page `logical` of `handle` into physical page `physical`
// (0-3). logical 0FFFFh unmaps that physical page.
uint8_t EmsMapPage(uint8_t physical, uint16_t logical, uint16_t handle);
// 45h deallocate the handle and its pages (they leave the frame).
uint8_t EmsDeallocatePages(uint16_t handle);

// Installs the manager anew with kb kilobytes (0 = not installed), dropping
// every handle; kb < 0 reads PAGINOR_EMS_KB. The first call above installs it
// from the setting by itself. The page-frame address stays the same.
void EmsConfigure(long kb);
// Tests: the next call of function `function` (40h-45h) returns `status`
// without doing anything; status 0 switches it off.
void EmsFailNext(uint8_t function, uint8_t status);

}  // namespace pc

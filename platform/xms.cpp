// Extended-memory driver emulation: each block is a byte vector; moves are
// checked against block sizes like the driver checks them.
#include "platform/xms.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/pc.h"

namespace pc {
namespace {

// Keeps the emulated extended memory in one process-wide state: a map from handle to byte vector
// plus a count of free kilobytes. Whichever entry point is called first installs the driver from
// the setting. The driver functions check in one order (driver present, injected failure, then
// their own arguments) and touch the blocks only once those checks pass. Allocating and freeing
// shift kilobytes between the free count and the map, so the two must change together.
constexpr int kMaxHandles = 128;

struct XmsState {
  bool configured = false;
  bool installed = false;
  uint32_t total_kb = 0;
  uint32_t free_kb = 0;
  std::map<uint16_t, std::vector<uint8_t>> blocks;
  uint8_t fail_function = 0;
  uint8_t fail_code = 0;
};

// Clamps kb to 0-65535, the range the 16-bit results of XmsQueryFree can carry, so 70000 becomes
// 65535. A pending injected failure is dropped along with the blocks.
void Install(XmsState& s, long kb) {
  if (kb < 0) kb = 0;
  if (kb > 0xFFFF) kb = 0xFFFF;
  s.blocks.clear();
  s.installed = kb > 0;
  s.total_kb = s.free_kb = static_cast<uint32_t>(kb);
  s.fail_function = s.fail_code = 0;
}

XmsState& State() {
  static XmsState s;
  if (!s.configured) {
    s.configured = true;
    Install(s, SettingNumber("XMS_KB", 4096));
  }
  return s;
}

bool Injected(XmsState& s, uint8_t function, uint8_t* code) {
  if (s.fail_code != 0 && s.fail_function == function) {
    *code = s.fail_code;
    // The first matching call uses the failure up; calls of other functions leave it pending.
    s.fail_code = s.fail_function = 0;
    return true;
  }
  return false;
}

}  // namespace

void XmsConfigure(long kb) {
  XmsState& s = State();
  if (kb < 0) kb = SettingNumber("XMS_KB", 4096);
  Install(s, kb);
}

void XmsFailNext(uint8_t function, uint8_t code) {
  XmsState& s = State();
  s.fail_function = function;
  s.fail_code = code;
}

bool XmsInstalled() { return State().installed; }

uint8_t XmsQueryFree(uint16_t* largest_kb, uint16_t* total_kb) {
  XmsState& s = State();
  uint8_t code;
  *largest_kb = *total_kb = 0;
  if (!s.installed) return kXmsNotImplemented;
  if (Injected(s, 0x08, &code)) return code;
  // Blocks are separate allocations here, so the largest free block is all
  // that is free.
  *largest_kb = *total_kb = static_cast<uint16_t>(s.free_kb);
  return s.free_kb == 0 ? kXmsNoMemory : kXmsOk;
}

uint8_t XmsAllocate(uint16_t kb, uint16_t* handle) {
  XmsState& s = State();
  uint8_t code;
  if (!s.installed) return kXmsNotImplemented;
  if (Injected(s, 0x09, &code)) return code;
  if (kb > s.free_kb) return kXmsNoMemory;
  if (static_cast<int>(s.blocks.size()) >= kMaxHandles) return kXmsNoHandle;
  // Takes the lowest unused handle: with 1 and 3 in use it gives 2. Fewer than 128 blocks exist at
  // this point, so the search ends at 128 at the latest.
  uint16_t h = 1;
  while (s.blocks.count(h)) ++h;
  s.blocks[h].assign(static_cast<size_t>(kb) * 1024, 0);
  s.free_kb -= kb;
  *handle = h;
  return kXmsOk;
}

uint8_t XmsFree(uint16_t handle) {
  XmsState& s = State();
  uint8_t code;
  if (!s.installed) return kXmsNotImplemented;
  if (Injected(s, 0x0A, &code)) return code;
  auto it = s.blocks.find(handle);
  if (it == s.blocks.end()) return kXmsInvalidHandle;
  s.free_kb += static_cast<uint32_t>(it->second.size() / 1024);
  s.blocks.erase(it);
  return kXmsOk;
}

uint8_t XmsMove(const XmsMoveStruct* m) {
  XmsState& s = State();
  uint8_t code;
  if (!s.installed) return kXmsNotImplemented;
  if (Injected(s, 0x0B, &code)) return code;
  const uint8_t* src;
  uint8_t* dst;
  // Handle 0 has no block size to check against, so the caller must make sure that length bytes
  // exist at the address.
  if (m->source_handle == 0) {
    if (m->source_offset == 0) return kXmsInvalidSourceOffset;
    src = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(m->source_offset));
  } else {
    auto it = s.blocks.find(m->source_handle);
    if (it == s.blocks.end()) return kXmsInvalidSourceHandle;
    if (m->source_offset > it->second.size()) return kXmsInvalidSourceOffset;
    // Comparing with the remainder avoids a sum that could overflow: at offset 1000 of a 1024-byte
    // block a length of 24 passes and 25 fails.
    if (m->length > it->second.size() - m->source_offset) return kXmsInvalidLength;
    src = it->second.data() + m->source_offset;
  }
  if (m->dest_handle == 0) {
    if (m->dest_offset == 0) return kXmsInvalidDestOffset;
    dst = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m->dest_offset));
  } else {
    auto it = s.blocks.find(m->dest_handle);
    if (it == s.blocks.end()) return kXmsInvalidDestHandle;
    if (m->dest_offset > it->second.size()) return kXmsInvalidDestOffset;
    if (m->length > it->second.size() - m->dest_offset) return kXmsInvalidLength;
    dst = it->second.data() + m->dest_offset;
  }
  // Both ranges may lie in the same block and overlap, which memcpy does not allow.
  std::memmove(dst, src, m->length);
  return kXmsOk;
}

}  // namespace pc

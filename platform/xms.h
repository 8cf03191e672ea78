// The extended-memory driver (XMS, HIMEM.SYS), emulated over process memory.
//
// The driver holds PAGINOR_XMS_KB kilobytes (default 4096, at most 65535;
// 0 means "not installed") and hands out blocks under up to 128 handles.
// Data moves between blocks and conventional memory only through function 0Bh
// with a move structure.
//
// Each call mirrors the driver's register result: it returns 0 when the
// driver answers AX = 1, or the error code it leaves in BL with AX = 0:
//   80h function not implemented   A0h all extended memory is allocated
//   A1h all handles are in use     A2h invalid handle
//   A3h invalid source handle      A4h invalid source offset
//   A5h invalid destination handle A6h invalid destination offset
//   A7h invalid length
// Invariant: free KB + the sizes of all allocated blocks = the installed KB.
#pragma once
#include <cstdint>

namespace pc {

enum : uint8_t {
  kXmsOk = 0x00,
  kXmsNotImplemented = 0x80,
  kXmsNoMemory = 0xA0,
  kXmsNoHandle = 0xA1,
  kXmsInvalidHandle = 0xA2,
  kXmsInvalidSourceHandle = 0xA3,
  kXmsInvalidSourceOffset = 0xA4,
  kXmsInvalidDestHandle = 0xA5,
  kXmsInvalidDestOffset = 0xA6,
  kXmsInvalidLength = 0xA7,
};

// Multiplex interrupt 2Fh, AX = 4300h: true when AL comes back 80h (a driver
// is installed). The entry point (AX = 4310h) is the functions below.
bool XmsInstalled();

// 08h query free extended memory: the largest free block and the total free,
// both in KB (DX is the total). With nothing free: kXmsNoMemory, both 0.
uint8_t XmsQueryFree(uint16_t* largest_kb, uint16_t* total_kb);
// 09h allocate a block of kb kilobytes; *handle receives its handle (>= 1).
uint8_t XmsAllocate(uint16_t kb, uint16_t* handle);
// 0Ah free the block with this handle.
uint8_t XmsFree(uint16_t handle);

// The move structure of function 0Bh (16 bytes on the PC: length, source
// handle, source offset, destination handle, destination offset). A handle of
// 0 means conventional memory; its offset is then the address of that memory
// in this process (where the PC put a segment:offset pair), so the offsets
// here are 64 bits wide.
struct XmsMoveStruct {
  uint32_t length = 0;  // bytes to move (even on the PC)
  uint16_t source_handle = 0;
  uint64_t source_offset = 0;  // byte offset in the block, or an address
  uint16_t dest_handle = 0;
  uint64_t dest_offset = 0;
};
// 0Bh move a block. Offsets and length are checked against the blocks.
uint8_t XmsMove(const XmsMoveStruct* move);

// Address of conventional memory as a move structure carries it (handle 0).
inline uint64_t XmsConventional(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Installs the driver anew with kb kilobytes (0 = not installed), dropping
// every block; kb < 0 reads PAGINOR_XMS_KB. The first call above installs it
// from the setting by itself.
void XmsConfigure(long kb);
// Tests: the next call of function `function` (08h-0Bh) fails with `code`;
// code 0 switches it off.
void XmsFailNext(uint8_t function, uint8_t code);

}  // namespace pc

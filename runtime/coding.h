// Little-endian integers in byte buffers: the one reader and writer of the
// 16-, 32- and 64-bit fields of every file format (tables, index files, memo
// files, the pack journal, the virtual-file storage).
//
// REQUIRES of every call: p points to at least as many bytes as the value is
// wide. Signed values are stored as their two's-complement bits.
#pragma once
#include <cstdint>

namespace coding {

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | uint64_t(GetLe32(p + 4)) << 32; }
inline int32_t GetLeInt32(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutLe64(uint8_t* p, uint64_t v) {
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutLeInt32(uint8_t* p, int32_t v) { PutLe32(p, static_cast<uint32_t>(v)); }

}  // namespace coding

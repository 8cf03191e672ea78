/*
 * Moves whole files between disk and byte vectors in binary mode, so no byte is translated, and
 * picks text and little-endian numbers out of such vectors, leaving the range check to the caller.
 */
#include "testing/bytes.h"

#include <fstream>
#include <iterator>

namespace testing_support {

std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before its shift, so a high top byte never meets a signed int: 78 56 34
  // 12 gives 0x12345678.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace testing_support

// Byte helpers for tests: whole files in and out, little-endian fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The bytes of a file (empty when it cannot be read).
std::vector<uint8_t> ReadBytes(const std::string& file);
// Replaces the file with these bytes.
void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes);
// n bytes of b from offset at, as text. REQUIRES: at + n <= b.size().
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n);
// Little-endian 16- and 32-bit values at offset at. REQUIRES: they fit in b.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at);
uint32_t Le32(const std::vector<uint8_t>& b, size_t at);
// A text as a failure message shows it: printable ASCII as it is, every other
// byte as \xNN.
std::string Shown(const std::string& s);

}  // namespace testing_support

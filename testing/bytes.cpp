/*
 * Moves whole files between disk and byte vectors, picks text and numbers out of the vectors, and
 * turns raw bytes into readable text.
 */
#include "testing/bytes.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "runtime/coding.h"

namespace testing_support {

std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // The empty braces make the end-of-stream iterator; a stream that did not open equals it at
  // once, which gives the empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return coding::GetLe16(b.data() + at); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return coding::GetLe32(b.data() + at); }

std::string Shown(const std::string& s) {
  std::string out;
  // Unsigned, so that byte E9h is 233 and prints as \xE9; a negative char would print as
  // \xFFFFFFE9.
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

}  // namespace testing_support

/*
 * Trims, pads and changes the case of single-byte text. Case conversion comes in two strengths:
 * the Ascii pair touches only English letters, while UpCase and LowCase also map the accented
 * pairs in kPairs. AppendUpper turns UpCase into a lookup table and adds at most 255 characters
 * per call, and Upper is built on it. Its result also depends on the global DateFormat.
 */
#include "runtime/text.h"

#include <cstdint>
#include <cstring>

#include "runtime/dates.h"

std::string TrimLeft(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The result points into the caller's characters, so it must not outlive them.
std::string_view TrimRightView(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string TrimRight(const std::string& s) { return std::string(TrimRightView(s)); }

std::string TrimBlanks(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string_view TrimAnyView(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return std::string_view();
  // A character outside the set exists here, so the second search succeeds: "xxAxBxx" with "x"
  // gives b = 2, last 4, length 3.
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

std::string TrimAny(const std::string& s, std::string_view chars) { return std::string(TrimAnyView(s, chars)); }

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string PadRight(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// PadRight alone never shortens, hence the cut first.
std::string FitWidth(const std::string& s, size_t width) { return PadRight(s.substr(0, width), width); }

namespace {

struct CasePair {
  uint8_t small, capital;
};
constexpr CasePair kPairs[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                               {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

}  // namespace

char UpCase(char ch) {
  // Plain char may be signed; without the cast, codes from 80h up could be negative and match no
  // pair.
  uint8_t c = static_cast<uint8_t>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  for (const auto& p : kPairs)
    if (c == p.small) return static_cast<char>(p.capital);
  return ch;
}

char LowCase(char ch) {
  uint8_t c = static_cast<uint8_t>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  for (const auto& p : kPairs)
    if (c == p.capital) return static_cast<char>(p.small);
  return ch;
}

namespace {

// UpCase of every character, looked up instead of searched: key makers
// upper-case every field of every record they key.
struct UpperTable {
  char up[256];
  UpperTable() {
    for (int c = 0; c < 256; ++c) up[c] = UpCase(static_cast<char>(c));
  }
};

}  // namespace

void AppendUpper(std::string& out, std::string_view s) {
  static const UpperTable table;
  // National code 5 (Germany, country 49, which selects date format 5)
  // spells the sharp s as "SS" in capitals.
  const bool sharp_s = DateFormat == 5 && s.find('\xE1') != std::string_view::npos;
  // The block path writes one byte per byte read, which "SS" would break.
  if (!sharp_s) {
    const size_t n = s.size() > 255 ? 255 : s.size();
    const size_t at = out.size();
    // Resizing may move the buffer, so dst is taken afterwards and s must not view out itself.
    out.resize(at + n);
    char* dst = out.data() + at;
    size_t i = 0;
    // Eight characters at a time while they are ASCII: a-z lose 20h.
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
      uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      // Bytes from 80h up need the table, and would carry into their neighbours in the sums below.
      if (x & kHigh) {
        for (size_t k = i; k < i + 8; ++k) dst[k] = table.up[static_cast<uint8_t>(s[k])];
        continue;
      }
      // 'a' is 61h + 1Fh = 80h, setting the high bit; 'z' + 5 = 7Fh does not, '{' + 5 = 80h does.
      const uint64_t from_a = (x + (0x80 - 'a') * kOnes) & kHigh;      // b >= 'a'
      const uint64_t past_z = (x + (0x80 - 'z' - 1) * kOnes) & kHigh;  // b > 'z'
      // 80h shifted right by 2 is 20h, the distance between the cases.
      x -= (from_a & ~past_z) >> 2;
      std::memcpy(dst + i, &x, 8);
    }
    for (; i < n; ++i) dst[i] = table.up[static_cast<uint8_t>(s[i])];
    return;
  }
  std::string u;
  for (char c : s) {
    if (static_cast<uint8_t>(c) == 0xE1)
      u += "SS";
    else
      u += table.up[static_cast<uint8_t>(c)];
  }
  // Cutting after the expansion can leave half of an "SS".
  if (u.size() > 255) u.resize(255);
  out += u;
}

std::string Upper(const std::string& s) {
  std::string u;
  AppendUpper(u, s);
  return u;
}

// Unlike Upper, this keeps the full length.
std::string Lower(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = LowCase(c);
  return u;
}

// User-buffer building blocks: the element types of a typed record that USE
// binds to a work area, laid out byte for byte as the table engine fills it.
//
// A user buffer holds, in field order (no padding anywhere):
//
//   | Part of the table                | Element type            | Bytes |
//   |----------------------------------|-------------------------|-------|
//   | deletion flag                    | bool (true = deleted)   | 1     |
//   | C field of length n              | CountedString<n>        | n + 1 |
//   | D field                          | DateText                | 11    |
//   | N or F field with decimals       | Real48                  | 6     |
//   | N or F field without decimals    | int32_t                 | 4     |
//   | M field (first memo block)       | int32_t                 | 4     |
//   | L field                          | bool                    | 1     |
//
// Declare the caller's record inside PAGINOR_PACKED_BEGIN / PAGINOR_PACKED_END
// (or with [[gnu::packed]]) and check it against the table layout:
//
//   PAGINOR_PACKED_BEGIN
//   struct CatalogRec {
//     bool deleted;
//     CountedString<20> name;
//     DateText since;
//     int32_t shelf;
//     Real48 price;
//   };
//   PAGINOR_PACKED_END
//   static_assert(sizeof(CatalogRec) ==
//                 UserBufferSize({{'C', 20, 0}, {'D', 8, 0}, {'N', 4, 0}, {'N', 8, 2}}));
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#define PAGINOR_PACKED_BEGIN _Pragma("pack(push, 1)")
#define PAGINOR_PACKED_END _Pragma("pack(pop)")

static_assert(sizeof(bool) == 1, "user buffers need one-byte Booleans");

// ---- Counted string ---------------------------------------------------------
// A length byte followed by room for N characters (N <= 255), N + 1 bytes in
// all, as the engine stores strings in user buffers and field entries.
// Characters beyond the length are unspecified. Assigning a longer text cuts
// it to N characters.
PAGINOR_PACKED_BEGIN
template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
  uint8_t len;
  char chars[N];

  static constexpr std::size_t capacity = N;

  // The text (len characters, len cut to N when the byte is larger).
  std::string str() const { return std::string(chars, len > N ? N : len); }
  std::string_view view() const { return std::string_view(chars, len > N ? N : len); }
  operator std::string() const { return str(); }
  // Stores text cut to N characters; the rest of the room is left as it was.
  void assign(std::string_view text) {
    std::size_t n = text.size() > N ? N : text.size();
    if (n) std::memcpy(chars, text.data(), n);
    len = static_cast<uint8_t>(n);
  }
  CountedString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  CountedString& operator=(const std::string& text) {
    assign(text);
    return *this;
  }
  CountedString& operator=(const char* text) {
    assign(text ? std::string_view(text) : std::string_view());
    return *this;
  }
  std::size_t size() const { return len > N ? N : len; }
  bool empty() const { return len == 0; }
  char operator[](std::size_t i) const { return chars[i]; }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.view() == b; }
};
PAGINOR_PACKED_END

// Date text of a D field: the date in the current date format, 8 characters
// (10 with the century setting).
using DateText = CountedString<10>;

// ---- 48-bit real ------------------------------------------------------------
// The 6-byte floating value of N and F fields with decimals:
//
//   | Byte | Content                                                     |
//   |------|-------------------------------------------------------------|
//   | 0    | exponent e, biased by 129; 0 means the value 0               |
//   | 1-5  | 39-bit fraction f, least significant byte first; bit 7 of    |
//   |      | byte 5 is the sign                                           |
//
// value = (-1)^sign * 2^(e - 129) * (1 + f / 2^39).
// Every Real48 converts to double exactly. A double converts to the nearest
// Real48 (ties to even); magnitudes below 2^-128 (after rounding) become 0,
// magnitudes beyond the largest Real48 become the largest one of that sign,
// NaN becomes 0.
PAGINOR_PACKED_BEGIN
struct Real48 {
  uint8_t bytes[6];

  Real48() = default;
  Real48(double v) { *this = FromDouble(v); }  // NOLINT: converts like a number
  operator double() const { return ToDouble(); }
  Real48& operator=(double v) {
    *this = FromDouble(v);
    return *this;
  }

  double ToDouble() const;
  static Real48 FromDouble(double v);
};
PAGINOR_PACKED_END
static_assert(sizeof(Real48) == 6);

// ---- Layout helpers -----------------------------------------------------------
// One field as the layout rule sees it.
struct FieldShape {
  char type;         // C, D, F, L, M or N
  uint8_t length;    // field length in the record
  uint8_t decimals;  // decimal count (N, F)
};

// Bytes that a field of this shape takes in a user buffer (0 for an unknown type).
constexpr uint16_t UserFieldSize(char type, uint8_t length, uint8_t decimals) {
  switch (type) {
    case 'C':
    case 'c': return static_cast<uint16_t>(length + 1);
    case 'D':
    case 'd': return 11;
    case 'N':
    case 'n':
    case 'F':
    case 'f': return decimals > 0 ? 6 : 4;
    case 'M':
    case 'm': return 4;
    case 'L':
    case 'l': return 1;
    default: return 0;
  }
}

// Size of the whole user buffer of a table with these fields: 1 (deletion
// flag) + the sizes of the fields. This is the size USE requires.
constexpr uint16_t UserBufferSize(std::initializer_list<FieldShape> fields) {
  uint32_t n = 1;
  for (const FieldShape& f : fields) n += UserFieldSize(f.type, f.length, f.decimals);
  return static_cast<uint16_t>(n);
}

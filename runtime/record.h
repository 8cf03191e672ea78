// Record primitives: the counted string and the 48-bit real, the element
// types that the table engine's user buffers and the form's GET variables
// hold, laid out byte for byte (table/userbuf.h puts them together into a
// user buffer's layout).
//
//   | Element          | Bytes | Layout                                       |
//   |------------------|-------|----------------------------------------------|
//   | CountedString<N> | N + 1 | length byte, then room for N characters      |
//   | DateText         | 11    | CountedString<10>                            |
//   | Real48           | 6     | exponent byte, 39-bit fraction and the sign  |
//
// The functions at the end read and write the same elements through an
// untyped pointer (a GET's variable).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace record {

// The text of a counted string at variable (its length byte's count of
// characters). REQUIRES: variable holds the length byte and that many characters.
std::string ReadCounted(const void* variable);
// Stores text, cut to 255 characters, as a counted string at variable.
// REQUIRES: room for the length byte and the stored characters.
void WriteCounted(void* variable, const std::string& text);
// The 48-bit real at variable (6 bytes), and a double stored there (the
// conversions of Real48).
double ReadReal48(const void* variable);
void WriteReal48(void* variable, double value);

}  // namespace record

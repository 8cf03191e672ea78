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
//
// The element types themselves (CountedString, DateText, Real48) and the
// packing macros are the runtime's record primitives (runtime/record.h).
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/record.h"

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

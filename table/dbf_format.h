// Table file layout (dBASE III, and dBASE II for reading): the byte constants
// that the table reader and writer, the index checker and the tests share.
//
// dBASE III table. All integers little-endian.
//
//   | Offset   | Width  | Field             | Meaning                                  |
//   |----------|--------|-------------------|------------------------------------------|
//   | 0        | 1      | version           | 03h without memo, 83h with a memo file   |
//   |          |        |                   | (8Bh, a dBASE IV table with memo, reads) |
//   | 1        | 3      | last update       | year - 1900, month, day                  |
//   | 4        | 4      | record count      |                                          |
//   | 8        | 2      | header length     | 32 x (fields + 1) + 1                    |
//   | 10       | 2      | record length     | 1 + the field widths                     |
//   | 12       | 20     | reserved          | zero when written here                   |
//   | 32       | 32 x n | field descriptors | one per field, see below                 |
//   | 32 + 32n | 1      | terminator        | 0Dh                                      |
//
// Field descriptor (32 bytes):
//
//   | Offset | Width | Field    | Meaning                                         |
//   |--------|-------|----------|-------------------------------------------------|
//   | 0      | 11    | name     | upper case, zero-padded                         |
//   | 11     | 1     | type     | C, D, F, L, M or N                              |
//   | 12     | 4     | reserved | zero here; other writers put the field offset   |
//   | 16     | 1     | width    | L 1, D 8, M 10 (the memo block as digits)       |
//   | 17     | 1     | decimals | N and F only                                    |
//   | 18     | 14    | reserved | zero                                            |
//
// dBASE II table (read only): a 521-byte header.
//
//   | Offset | Width  | Field             | Meaning                                  |
//   |--------|--------|-------------------|------------------------------------------|
//   | 0      | 1      | version           | 02h                                      |
//   | 1      | 2      | record count      |                                          |
//   | 3      | 3      | last update       | month, day, year - 1900                  |
//   | 6      | 2      | record length     |                                          |
//   | 8      | 16 x n | field descriptors | name (11), type (1), width (1),          |
//   |        |        |                   | address (2), decimals (1); at most 32    |
//   | ...    | 1      | terminator        | 0Dh after the last descriptor            |
//
// Records follow the header, each a deletion flag (blank, or '*' when
// deleted) and the fields' text; the file ends with one 1Ah byte.
#pragma once
#include <cstdint>

namespace dbffmt {

// Version bytes.
constexpr uint8_t kDbase2 = 0x02;
constexpr uint8_t kDbase3 = 0x03;
constexpr uint8_t kDbase3Memo = 0x83;
constexpr uint8_t kDbase4Memo = 0x8B;

// dBASE III header.
constexpr uint32_t kVersionOffset = 0;
constexpr uint32_t kDateOffset = 1;
constexpr uint32_t kCountOffset = 4;
constexpr uint32_t kHeaderLengthOffset = 8;
constexpr uint32_t kRecordLengthOffset = 10;
constexpr uint32_t kPrefixSize = 32;  // the fixed part, also one descriptor's size
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kDateAndCountSize = 8;  // bytes 0-7, rewritten as the table changes
constexpr int kMaxFields = 128;
// Largest header: the prefix, 128 descriptors, the terminator and a spare.
constexpr uint32_t kMaxHeaderSize = kPrefixSize + kMaxFields * kDescriptorSize + 2;

// dBASE III field descriptor.
constexpr uint32_t kNameSize = 11;
constexpr uint32_t kNameChars = 10;  // written: at most 10 characters and a zero
constexpr uint32_t kTypeOffset = 11;
constexpr uint32_t kWidthOffset = 16;
constexpr uint32_t kDecimalsOffset = 17;

// dBASE II header.
constexpr uint32_t kDbase2CountOffset = 1;
constexpr uint32_t kDbase2DateOffset = 3;
constexpr uint32_t kDbase2RecordLengthOffset = 6;
constexpr uint32_t kDbase2FirstDescriptor = 8;
constexpr uint32_t kDbase2DescriptorSize = 16;
constexpr uint32_t kDbase2WidthOffset = 12;
constexpr uint32_t kDbase2DecimalsOffset = 15;
constexpr uint32_t kDbase2HeaderSize = 521;
constexpr int kDbase2MaxFields = 32;

// Marks.
constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLive = ' ';
constexpr uint8_t kDeleted = '*';

// Field widths the format fixes.
constexpr uint8_t kLogicalWidth = 1;
constexpr uint8_t kDateWidth = 8;
constexpr uint8_t kMemoWidth = 10;

}  // namespace dbffmt

// Index file layout: the byte constants that the index engine, the index
// checker and the tests share.
//
// An index file is a binary search tree stored as records of R = L + 21
// bytes, L being the key length (1 to 100). Record n begins at byte n x R;
// record 0 is the header, records 1, 2, ... are the nodes, a node's number
// being its record number. Integers are little-endian, 32-bit ones signed.
// No trailer: the file ends after its last node.
//
// Header (record 0; bytes 21 to R - 1 are written as zeros and never read):
//
//   | Offset | Width | Field        | Meaning                                     |
//   |--------|-------|--------------|---------------------------------------------|
//   | 0      | 2     | signature    | 5431h (the bytes 31h 54h, "1T")             |
//   | 2      | 4     | first record | record of the smallest key, 0 when empty    |
//   | 6      | 4     | last record  | record of the largest key, 0 when empty     |
//   | 10     | 1     | key length L | 1..100                                      |
//   | 11     | 2     | reserved     | zero                                        |
//   | 13     | 4     | record count | the table's when built, plus one for every  |
//   |        |       |              | append since; equals the table's at open    |
//   | 17     | 4     | reserved     | zero                                        |
//
// Node (records 1 ...):
//
//   | Offset | Width | Field         | Meaning                                    |
//   |--------|-------|---------------|--------------------------------------------|
//   | 0      | 4     | record number | the table record of the key (0 only in the |
//   |        |       |               | root of an empty index)                    |
//   | 4      | 4     | node number   | the node's own record number               |
//   | 8      | 4     | greater child | subtree of keys >= this one, 0 = none      |
//   | 12     | 4     | lesser child  | subtree of keys < this one, 0 = none       |
//   | 16     | 4     | parent        | 0 for the root (always node 1)             |
//   | 20     | 1     | key length    | L                                          |
//   | 21     | L     | key           | compared byte by byte, unsigned            |
#pragma once
#include <cstdint>

namespace ixfmt {

constexpr uint16_t kSignature = 0x5431;
constexpr uint8_t kSignatureByte0 = 0x31;
constexpr uint8_t kSignatureByte1 = 0x54;

// Header fields.
constexpr uint32_t kSignatureOffset = 0;
constexpr uint32_t kFirstOffset = 2;
constexpr uint32_t kLastOffset = 6;
constexpr uint32_t kKeyLengthOffset = 10;
constexpr uint32_t kCountOffset = 13;

// Node fields.
constexpr uint32_t kRecOffset = 0;
constexpr uint32_t kNodeOffset = 4;
constexpr uint32_t kGreaterOffset = 8;
constexpr uint32_t kLesserOffset = 12;
constexpr uint32_t kParentOffset = 16;
constexpr uint32_t kNodeKeyLengthOffset = 20;
constexpr uint32_t kKeyOffset = 21;

// The fixed part of every record (header data, node fields); a record is
// this plus the key length.
constexpr uint32_t kFixedBytes = 21;
constexpr int kMinKey = 1;
constexpr int kMaxKey = 100;
constexpr int32_t kRootNode = 1;

}  // namespace ixfmt

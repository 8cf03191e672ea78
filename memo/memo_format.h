// Memo file layout: the byte constants that the reader, the writer, the
// copier and the packer share.
//
// A memo file is a sequence of 512-byte blocks; block n begins at byte
// n x 512. All integers are 32-bit little-endian. Block 0 is the header:
//
//   | Offset | Width    | Field             | Meaning                                |
//   |--------|----------|-------------------|----------------------------------------|
//   | 0      | 4        | next free block   | first block after the end of the file  |
//   |        |          |                   | (file size in blocks, rounded up)      |
//   | 4      | 28       | reserved          | zero                                   |
//   | 32     | 4        | superseded blocks | blocks of texts read and written anew  |
//   |        |          |                   | since creation or the last pack        |
//   | 36     | 476      | reserved          | zero                                   |
//
// A memo text starts at a block boundary and runs over as many consecutive
// blocks as it needs:
//
//   | Bytes            | Content                                            |
//   |------------------|----------------------------------------------------|
//   | line             | the characters of one line (read: at most 255)     |
//   | 0D 0A or 8D 0A   | hard line end, or soft one (a line broken by wrap) |
//   | ... more lines   |                                                    |
//   | 1A               | end of the text (other writers put 1A 1A)          |
//   | rest of block    | whatever follows (zeros after a fresh write)       |
//
// A new memo file is 513 bytes: the header with next free block 1, then one
// 1A byte, which the first memo written overwrites.
#pragma once
#include <cstddef>
#include <cstdint>

namespace memofmt {

constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kNextFreeOffset = 0;
constexpr uint32_t kSupersededOffset = 32;
constexpr uint32_t kNewFileSize = 513;

constexpr uint8_t kEndOfText = 0x1A;
constexpr uint8_t kHardCr = 0x0D;
constexpr uint8_t kSoftCr = 0x8D;
constexpr uint8_t kLineFeed = 0x0A;
// Marker the editor leaves in a line that word wrap broke; written as a soft
// line end and left out of the text.
constexpr uint8_t kWrapMarker = 0xAE;

constexpr int kMaxLineLength = 255;

}  // namespace memofmt

// Pack journal ("<memo name>.$$J"): written by PackMemoFile once the work
// file ("<memo name>.$$$") is complete, before the work file replaces the
// memo file; it lists the new memo field values so that a pack cut off after
// that point is finished at the next open. Deleted when the pack is done.
// It names the files it belongs to: the memo file before and after the pack
// (size and check of every byte) and the table (record count and length, and
// each memo field's value before and after). A journal that does not match
// the files beside it at the next open is left over from some other run; it
// is deleted without being applied.
//
//   | Offset      | Width  | Field            | Meaning                          |
//   |-------------|--------|------------------|----------------------------------|
//   | 0           | 8      | magic            | "PGNPACK3" (or "PGNPACK2")       |
//   | 8           | 8      | old memo size    | bytes of the memo file packed    |
//   | 16          | 8      | old memo check   | FNV-1a (64 bits) of its pieces   |
//   | 24          | 8      | new memo size    | bytes of the finished work file  |
//   | 32          | 8      | new memo check   | FNV-1a (64 bits) of its pieces   |
//   | 40          | 4      | record count     | of the table                     |
//   | 44          | 2      | record length    | of the table                     |
//   | 46          | 4      | entry count      | n                                |
//   | 50          | 25 x n | entries          | record (4), field number (1),    |
//   |             |        |                  | the field's 10 characters before |
//   |             |        |                  | (10) and after (10) the pack     |
//   | 50 + 25n    | 4      | check            | FNV-1a of bytes 0 .. 50 + 25n - 1|
//   | 54 + 25n    | 4      | end              | "DONE"                           |
// The pieces a check covers: with "PGNPACK3" (the journals written now) the
// first and last 64 KB of the file and 32 pieces of 4 KB spread evenly
// between them, in file order (the whole file when it is at most 256 KB);
// with "PGNPACK2" (written by earlier versions, still applied) every byte.
namespace memofmt {
constexpr char kSampledJournalMagic[9] = "PGNPACK3";
constexpr char kJournalMagic[9] = "PGNPACK2";
constexpr char kJournalEnd[5] = "DONE";
constexpr uint32_t kJournalHeadSize = 50;
constexpr uint32_t kJournalEntrySize = 25;
inline uint32_t Fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}
// 64-bit FNV-1a, continued from h (start with kFnv64Start).
constexpr uint64_t kFnv64Start = 14695981039346656037ull;
inline uint64_t Fnv1a64(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
}  // namespace memofmt

// Internal declarations shared by the index engine's building and order
// files (build.cpp: Index_On and REINDEX; orders.cpp: the order slots and
// SET_ORDER_TO; sort.cpp: the paged key sort and the tree writer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/index_internal.h"
#include "platform/heap.h"
#include "runtime/text.h"

namespace ix {

// Memory from the heap budget, nullptr when it cannot give n bytes.
inline void* TakeHeap(size_t n) {
  if (pc::MaxAvail() <= int64_t(n)) return nullptr;
  return pc::HeapAlloc(n);
}
// Gives p (of n bytes) back and clears it; nothing for nullptr.
inline void GiveHeap(void*& p, size_t n) {
  if (p) pc::HeapFree(p, n);
  p = nullptr;
}
// Charges n bytes to the heap for memory kept in the engine's own objects;
// false (nothing charged) unless more than n bytes are free.
inline bool ChargeHeap(size_t n) { return pc::MaxAvail() > int64_t(n) && pc::HeapCharge(n); }
// Gives back a charge of n bytes, if one was made, and clears the flag.
inline void ReleaseHeap(bool& charged, size_t n) {
  if (charged) pc::HeapRelease(n);
  charged = false;
}
// Where the file name begins after the directories of a path.
inline size_t BaseStart(const std::string& name) {
  size_t p = name.find_last_of("/\\:");
  return p == std::string::npos ? 0 : p + 1;
}

// The sort's spill file, in the current directory.
constexpr char kSortFile[] = "843~~567.$$$";
// True while the sort file of the build in progress exists (sort.cpp), so
// that RemoveBuildLeftovers removes it when the program ends in a build.
extern bool sort_file_open;

// Opens index file text (options included) in order slot n of the current
// area with its key maker (orders.cpp).
void SetIndexTo(const std::string& text, uint8_t n, KeyMaker key_maker);
// Makes slot n the controlling order of the current area (orders.cpp).
void SetOrderTo(uint8_t n);
// Exchanges the controlling order with slot n and positions the table at its
// end (at_bottom) or on the current record (orders.cpp).
void ChangeOrder(AreaIndexes& a, uint8_t n, bool at_bottom);
// Builds index file text (options included) over the current table
// (build.cpp).
void IndexOn(const std::string& text, KeyMaker key_maker);
// Generates, sorts and writes the tree of ix over count > 1 records
// (sort.cpp); false after raising an error.
bool BuildTree(OpenIndex& ix, KeyMaker key_maker, int32_t count);

// The steps of Index_On (build.cpp). PrepareIndexOn: the checks and the key
// length, up to the file (false after raising an error).
bool PrepareIndexOn(const std::string& text, KeyMaker key_maker, OpenIndex& ix);
// The work file of a build: the heap charge for it and its name.
struct IndexFile {
  bool charged = false;
  std::string work;
};
// Charges the heap and creates the work file with its header; false after
// raising an error (nothing left behind).
bool BeginIndexFile(OpenIndex& ix, IndexFile& f);
// Writes the header, commits, closes and renames the work file to the index
// name; errors raised; the work file and charge always given back.
void EndIndexFile(OpenIndex& ix, IndexFile& f);
// Closes and removes the work file and gives back the charge.
void FinishIndexFile(OpenIndex& ix, IndexFile& f);
// Index_On_All's builds over count > 1 records, prepared (PrepareIndexOn),
// together (sort.cpp). False, with nothing visible done but the spinner's
// steps, when the builds must be made one after the other instead: too
// little heap, or an error on generating a key (which Index_On then raises).
bool BuildTogether(std::vector<OpenIndex>& ixs, int32_t count);
// The fields declared for key_maker (SetKeyFields) as flags by field number
// (0 unused) for a table of field_count fields; false, flags empty, when every
// field is to be decoded (build.cpp).
bool KeyFieldsOf(KeyMaker key_maker, int field_count, std::vector<bool>& flags);
// Forgets every declaration (build.cpp; InitIndexEngine).
void ForgetKeyFields();
// Shows a progress text while IndexProgress is set (sort.cpp).
void Progress(const std::string& text);

}  // namespace ix

// Internal declarations shared by the index engine's building and order
// files (build.cpp: Index_On and REINDEX; orders.cpp: the order slots and
// SET_ORDER_TO; sort.cpp: the key sort of one build; key_runs.cpp: the
// sorted runs of the builds together; tree_writer.cpp: the writer of the
// balanced tree; build_together.cpp: the builds of the keys, one or several
// together).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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
// The historical cap of the sort's page buffers: nine pages of 65,536 bytes.
constexpr int64_t kSortCap = 589824;
// What a build leaves free in the heap when it takes more than the cap (an
// array of all its items, an image of its file): twice the cap.
constexpr int64_t kSortReserve = 2 * kSortCap;
// True while the sort file of the build in progress exists (sort.cpp,
// key_runs.cpp), so that RemoveBuildLeftovers removes it when the program
// ends in a build.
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
// (build_together.cpp); false after raising an error.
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
// together (build_together.cpp). False, with nothing visible done but the spinner's
// steps, when the builds must be made one after the other instead: too
// little heap, or an error on generating a key (which Index_On then raises).
bool BuildTogether(std::vector<OpenIndex>& ixs, int32_t count);
// The fields declared for key_maker (SetKeyFields) as flags by field number
// (0 unused) for a table of field_count fields; false, flags empty, when every
// field is to be decoded (build.cpp).
bool KeyFieldsOf(KeyMaker key_maker, int field_count, std::vector<bool>& flags);
// Forgets every declaration (build.cpp; InitIndexEngine).
void ForgetKeyFields();
// Shows a progress text while IndexProgress is set (build_together.cpp).
void Progress(const std::string& text);
// Jobs 0 .. n - 1 on threads of their own (build_together.cpp): each is
// started when its data is ready (on this thread when a thread cannot be
// had) and all are waited for together, at the latest when the object goes.
// A job that ends in an exception (std::bad_alloc, ...) is noted as failed;
// the exception goes no further.
class Workers {
 public:
  explicit Workers(size_t n) : failed_(n, 0), threads_(n) {}
  ~Workers() { Wait(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  void Start(size_t b, std::function<void()> job);
  void Wait();          // for every job
  void Wait(size_t b);  // for job b
  bool Failed(size_t b) const { return failed_[b] != 0; }

 private:
  std::vector<char> failed_;
  std::vector<std::thread> threads_;
};
// For tests: when set, called at the start of every job of Workers on the
// job's thread (a test throws there to stand for a failing worker).
extern void (*WorkerFaultForTesting)(size_t job);

}  // namespace ix

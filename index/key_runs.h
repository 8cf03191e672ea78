// The keys of the builds together in bounded memory (key_runs.cpp): each
// build collects its items in a run buffer; a full buffer is sorted and
// written to the sort file as a run; the runs are merged as they are read
// back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "index/build_internal.h"

namespace ix {

class RunStarts;

// The sort file (kSortFile) of the builds together: runs one after the
// other, read back by place. Created on the first run; closed and removed
// with the object.
class SortFile {
 public:
  SortFile() = default;
  ~SortFile();
  SortFile(const SortFile&) = delete;
  SortFile& operator=(const SortFile&) = delete;
  // Appends n bytes; *at receives their place. False after raising.
  bool Append(const uint8_t* bytes, uint32_t n, int64_t* at);
  // Reads n bytes from place at. False after raising.
  bool ReadAt(int64_t at, uint8_t* buf, uint32_t n);

 private:
  pc::Handle h_ = -1;
  int64_t end_ = 0;
};

// The items of one build (record number and stored key) sorted in runs.
//
// An item is L + 4 bytes: the record number (4 bytes, little-endian), then
// the stored key (L bytes). Items order by key (unsigned bytes), then by
// record number: the order of Index_On's sort.
class KeyRuns {
 public:
  // A buffer for capacity items (and their sort handles) from the heap.
  KeyRuns(int key_length, int32_t capacity);
  ~KeyRuns();
  KeyRuns(const KeyRuns&) = delete;
  KeyRuns& operator=(const KeyRuns&) = delete;
  bool Ready() const { return items_ != nullptr; }
  // The heap one item takes in the buffer.
  static size_t BytesPerItem(int key_length) { return size_t(key_length) + 4 + sizeof(Handle); }

  bool Full() const { return held_ == capacity_; }
  // Appends the item of record rec with its stored key (L bytes); the
  // buffer is not full.
  void Add(int32_t rec, const std::string& key);
  // Sorts the buffer. Touches neither the screen, the heap nor a file: the
  // builds sort their buffers on threads of their own.
  void SortBuffer();
  // Writes the sorted buffer to the sort file as a run and empties it.
  // False after raising.
  bool Spill(SortFile& file);

  // A pass of the merge of the runs and the sorted buffer that notes where
  // the runs of equal keys start, each record's place (rank[r - 1] is the
  // place in key order, from 0, of the item of record r), and which run
  // gave each item (PrepareSurvey takes the memory for that first; false
  // after raising). False after raising. Without runs in the sort file (all
  // in the buffer) it touches neither the screen, the heap nor a file: the
  // builds survey their buffers on threads of their own.
  bool PrepareSurvey();
  bool Survey(SortFile& file, RunStarts& starts, int32_t* rank);
  bool InBuffer() const { return runs_.empty(); }
  // The items once more in key order, as the survey found them (no compare
  // needed): Replay starts; Next gives the next item, valid until the
  // following call (nullptr at the end or after raising an error).
  bool Replay(SortFile& file);
  const uint8_t* Next();
  // Gives back the read buffer of a pass (the next pass takes it again).
  void EndPass();
  // The read buffer of a pass takes at most this (a merge of many runs
  // reads smaller pieces of each).
  static constexpr size_t kReadBytes = size_t(2) << 20;
  // Runs at most (a byte tells the run of each item).
  static constexpr size_t kMostRuns = 255;
  size_t Runs() const { return runs_.size() + 1; }

 private:
  // An item as the sort of the buffer moves it: the key bytes at the first
  // 32 places where the buffer's keys differ at all, read high byte first
  // (zeros past the last such place), its item in the buffer and its record
  // number. Keys compare as their bytes at those places do, then from the
  // 33rd such place (rest_) on.
  static constexpr int kWords = 4;
  struct Handle {
    uint64_t word[kWords];
    uint32_t index;
    int32_t rec;
  };
  // A run being merged: its items left, where the next ones lie in the sort
  // file, and those read into its piece of the read buffer.
  struct Cursor {
    int64_t at = 0;
    int32_t left = 0;
    uint8_t* piece = nullptr;
    int32_t in_piece = 0, next = 0;
    const uint8_t* item = nullptr;  // its smallest item not yet given out
  };
  struct Run {
    int64_t at;
    int32_t count;
  };
  bool Less(const Handle& a, const Handle& b) const;
  // Item a after item b in the order of the items.
  bool After(const uint8_t* a, const uint8_t* b) const;
  // Moves cursor c on to its next item; false after raising.
  bool Advance(Cursor& c);
  const uint8_t* ItemAt(uint32_t index) const { return items_ + size_t(index) * size_t(stride_); }

  int L_;
  int stride_;  // L + 4
  int32_t capacity_;
  int32_t held_ = 0;
  int rest_ = 0;
  uint8_t* items_ = nullptr;
  Handle* handles_ = nullptr;
  std::vector<Run> runs_;
  // The merge: a cursor per run and one for the buffer (last), the read
  // buffer of the runs' pieces, and a heap of cursors by their items.
  SortFile* file_ = nullptr;
  std::vector<Cursor> cursors_;
  uint8_t* read_ = nullptr;
  size_t read_bytes_ = 0;
  int32_t piece_items_ = 0;
  std::vector<int> heap_;
  int taken_ = -1;  // the cursor whose item Next gave out last
  // The run of each item in key order (the survey's), and the replay of it.
  uint8_t* script_ = nullptr;
  size_t script_bytes_ = 0;
  bool replay_ = false;
  size_t replayed_ = 0;
  // Starts a pass of the merge (replay: as the script says).
  bool Rewind(SortFile& file, bool replay);
};

}  // namespace ix

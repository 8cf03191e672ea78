// Index_On's key sort (sort.cpp): the items of one build in heap pages
// that spill to the sort file, or in one array when the heap has room, and
// the quicksort over them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/build_internal.h"

namespace ix {

// Index_On's quicksort over items 0 .. n - 1, whatever holds them: each
// range lo .. hi is split by partition(lo, hi, i, j), which starts with i =
// lo and j = hi and scans and exchanges around the pivot at (lo + hi) >> 1
// until i and j cross (false stops the sort); the larger part waits on a
// stack and the smaller one is sorted next; before a waiting range is taken
// up, between() runs. False when a partition failed. The stack is a fixed
// array (the smaller part is sorted first, so it holds at most log2 n
// ranges): the sort takes no memory and can run on a thread of its own.
template <class Partition, class Between>
bool Quicksort(int32_t n, Partition partition, Between between) {
  struct Range {
    int32_t lo, hi;
  };
  Range stack[64];
  int depth = 0;
  int32_t lo = 0, hi = n - 1;
  for (;;) {
    while (lo < hi) {
      int32_t i = lo, j = hi;
      if (!partition(lo, hi, i, j)) return false;
      // The larger part waits; the smaller one is sorted next.
      if (j - lo > hi - i) {
        stack[depth++] = {lo, j};
        lo = i;
      } else {
        stack[depth++] = {i, hi};
        hi = j;
      }
    }
    if (depth == 0) return true;
    between();
    --depth;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
  }
}

// The quicksort's steps (the spinner's, one per scanning comparison) over
// the permutation rank[0 .. n - 1]: rank[k] is the place in sorted order of
// item k, so the scans compare as the items do and take the very steps the
// sort of the items takes. Sorts rank. Touches neither the screen nor the
// heap.
uint64_t QuicksortSteps(int32_t* rank, int32_t n);

// The sorted array of items, in page buffers, spilling to the sort file.
//
// Item k (0-based) of an index with key length L, L + 7 bytes:
//
//   | Offset | Width | Field         | Meaning                                 |
//   |--------|-------|---------------|-----------------------------------------|
//   | 0      | 4     | record number | little-endian, the table record         |
//   | 4      | 1     | length        | L + 2, the bytes compared below         |
//   | 5      | L     | key           | the stored key (transformed by options) |
//   | 5 + L  | 1     | record, high  | bits 8-15 of the record number          |
//   | 6 + L  | 1     | record, low   | bits 0-7 of the record number           |
//
// Items are compared on their keys, then on their record numbers: a total
// order, so every way of sorting them gives the same array. ipp = page size /
// (L + 7) items fill one page; page p holds items p x ipp .. (p + 1) x ipp - 1
// from its start, the rest of the page unused. The page size is `units` x 128
// bytes; page p lies at byte p x units x 128 of the sort file (kSortFile),
// which is created only when the items outgrow the page buffers, and removed
// after the build.
class SortArea {
 public:
  explicit SortArea(int key_length) : L_(key_length), item_size_(key_length + 7) {}
  ~SortArea() { Release(); }
  SortArea(const SortArea&) = delete;
  SortArea& operator=(const SortArea&) = delete;

  // Sizes and buffers from the free heap. With room for all count items at
  // once (and their sort handles) beyond the historical cap, they are held
  // in one array and sorted through handles; otherwise in the page buffers
  // of the historical sizes, spilling to the sort file. False after raising.
  bool Prepare(int32_t count);
  // Appends an item (record number and stored key); false after raising.
  bool Add(int32_t rec, const std::string& key);
  // Item k (0-based); the page keep (-1 none) is not evicted for it.
  // nullptr after raising.
  uint8_t* Item(int32_t k, int32_t keep = -1);
  bool SameKey(const uint8_t* a, const uint8_t* b) const;
  // The quicksort (its spinner steps shown); false after raising.
  bool Sort();
  void Release();

 private:
  // An item of the whole array as the sort moves it: the key bytes at the
  // first 32 places where keys differ at all, read high byte first (zeros
  // past the last such place), its place in the array and its record number.
  // Keys compare as their bytes at those places do: the first byte in which
  // two keys differ is one of them.
  static constexpr int kWords = 4;
  struct Handle {
    uint64_t word[kWords];
    uint32_t index;
    int32_t rec;
  };

  int32_t PageOf(int32_t k) const { return k / ipp_; }
  bool PrepareWholeArray(int32_t count);
  bool PreparePages();
  void PutItem(uint8_t* it, int32_t rec, const std::string& key) const;
  int CompareHandles(const Handle& a, const Handle& b) const;
  // The quicksort of the paged items, and the same quicksort, step for step,
  // over the handles of the whole array.
  bool SortPaged();
  void SortAll();
  // The scan of a paged partition (see SortPaged).
  bool Partition(int32_t lo, int32_t hi, int32_t& i, int32_t& j);
  // The items in sorted order in a second array, when the heap has room.
  void PutInOrder();
  static uint64_t BigEndian64(const uint8_t* p);
  void SetPivot();
  int ToPivot(const uint8_t* x) const;
  void SwapItems(uint8_t* a, uint8_t* b) const;
  void FlushTicks();
  void MapPage(int32_t p, int b);
  bool StartSpill();
  bool WritePage(int b);
  int Victim(int32_t keep);
  bool Load(int b, int32_t p);

  int L_;
  int item_size_;
  int P_ = 0;
  int32_t units_ = 0;
  int32_t page_size_ = 0;
  int32_t ipp_ = 0;
  int32_t n_ = 0;
  uint64_t clock_ = 0;
  uint64_t ticks_ = 0;   // spinner steps not yet handed on
  int last_buffer_ = 0;  // buffer of the item Item returned last
  uint32_t ranges_ = 0;  // ranges sorted, for the progress points
  uint64_t pivot_word_[kMaxKey / 8 + 1] = {};
  int pivot_words_ = 0;
  std::vector<uint8_t*> buf_;
  std::vector<int32_t> buf_page_;
  std::vector<uint8_t> buf_dirty_;
  std::vector<uint64_t> buf_used_;
  std::vector<int> page_buf_;
  void* pivot_token_ = nullptr;
  void* swap_token_ = nullptr;
  uint8_t* pivot_ = nullptr;
  uint8_t* tmp_ = nullptr;  // the exchange buffer (items are exchanged in place, word by word)
  pc::Handle file_ = -1;
  bool spilled_ = false;
  // The whole-array mode: every item at once, sorted through handles.
  uint8_t* all_ = nullptr;
  size_t all_bytes_ = 0;
  Handle* handles_ = nullptr;
  size_t handle_bytes_ = 0;
  int32_t capacity_ = 0;
  bool sorted_ = false;
  int rest_ = 0;  // key place from which handles no longer hold the bytes
};

}  // namespace ix

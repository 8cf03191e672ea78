// Index_On's key sort: the items in heap pages that spill to the sort file,
// the quicksort over them, and the writer of the balanced tree.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "index/build_internal.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace ix {

// ---- Index_On --------------------------------------------------------------------------------------
namespace {

// Index_On's quicksort over items 0 .. n - 1, whatever holds them: each
// range lo .. hi is split by partition(lo, hi, i, j), which starts with i =
// lo and j = hi and scans and exchanges around the pivot at (lo + hi) >> 1
// until i and j cross (false stops the sort); the larger part waits on a
// stack and the smaller one is sorted next; before a waiting range is taken
// up, between() runs. False when a partition failed.
template <class Partition, class Between>
bool Quicksort(int32_t n, Partition partition, Between between) {
  struct Range {
    int32_t lo, hi;
  };
  std::vector<Range> stack;
  stack.reserve(64);
  int32_t lo = 0, hi = n - 1;
  for (;;) {
    while (lo < hi) {
      int32_t i = lo, j = hi;
      if (!partition(lo, hi, i, j)) return false;
      // The larger part waits; the smaller one is sorted next.
      if (j - lo > hi - i) {
        stack.push_back({lo, j});
        lo = i;
      } else {
        stack.push_back({i, hi});
        hi = j;
      }
    }
    if (stack.empty()) return true;
    between();
    lo = stack.back().lo;
    hi = stack.back().hi;
    stack.pop_back();
  }
}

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
// Items are compared on bytes 5 .. 6 + L as unsigned bytes, so equal keys
// keep record order (modulo 65536). ipp = page size / (L + 7) items fill one
// page; page p holds items p x ipp .. (p + 1) x ipp - 1 from its start, the
// rest of the page unused. The page size is `units` x 128 bytes; page p lies
// at byte p x units x 128 of the sort file (kSortFile), which is created only
// when the items outgrow the page buffers, and removed after the build.
class SortArea {
 public:
  explicit SortArea(int key_length) : L_(key_length), item_size_(key_length + 7) {}

  // The heap the whole-array mode takes for count items of keys of length L.
  static size_t MemoryFor(int32_t count, int key_length) {
    return size_t(count) * (size_t(key_length) + 7 + sizeof(Handle));
  }
  ~SortArea() { Release(); }

  // Sizes and buffers from the free heap. With room for all count items at
  // once (and their sort handles) beyond the historical cap, they are held
  // in one array and sorted through handles (see SortAll); otherwise in the
  // page buffers of the historical sizes, spilling to the sort file.
  bool Prepare(int32_t count) {
    if (IndexSortMemory && count > 1) {
      size_t items = size_t(count) * size_t(item_size_);
      size_t handles = size_t(count) * sizeof(Handle);
      if (pc::MaxAvail() > int64_t(items + handles) + 2 * 589824) {
        all_ = static_cast<uint8_t*>(pc::HeapAlloc(items));
        handles_ = static_cast<Handle*>(all_ ? pc::HeapAlloc(handles) : nullptr);
        if (handles_) {
          all_bytes_ = items;
          handle_bytes_ = handles;
          capacity_ = count;
          return true;
        }
        if (all_) pc::HeapFree(all_, items);
        all_ = nullptr;
      }
    }
    int64_t avail = pc::MaxAvail() - 2 * item_size_ - 2000;
    if (avail > 589824) avail = 589824;
    if (avail < 0) avail = 0;
    P_ = int(avail >> 16) + 1;
    if (P_ < 3) P_ = 3;
    int32_t units = int32_t((avail / 128) / P_);
    if (units > 20) units &= ~3;
    int32_t page = units * 128;
    while (page > 65520) {
      units -= 4;
      page = units * 128;
    }
    units_ = units;
    page_size_ = page;
    ipp_ = page_size_ / item_size_;
    if (ipp_ <= 0) {
      RaiseError(kErrInsufficientMemory, "Insufficient memory to sort keys: [Index_On]");
      return false;
    }
    pivot_token_ = TakeHeap(size_t(item_size_));
    swap_token_ = TakeHeap(size_t(item_size_));
    if (!pivot_token_ || !swap_token_) {
      RaiseError(kErrInsufficientMemory, "Insufficient memory to sort keys: ");
      return false;
    }
    pivot_ = static_cast<uint8_t*>(pivot_token_);
    tmp_ = static_cast<uint8_t*>(swap_token_);
    for (int b = 0; b < P_; ++b) {
      void* p = TakeHeap(size_t(page_size_));
      if (!p) {
        RaiseError(kErrInsufficientMemory, "Insufficient memory to sort keys: ");
        return false;
      }
      // A page is written to the sort file whole, also the part behind its
      // last item: that part holds zeros, not what the heap held before.
      std::memset(p, 0, size_t(page_size_));
      buf_.push_back(static_cast<uint8_t*>(p));
      buf_page_.push_back(-1);
      buf_dirty_.push_back(false);
      buf_used_.push_back(0);
    }
    return true;
  }

  bool Spilled() const { return spilled_; }
  int32_t Count() const { return n_; }

  // Appends an item (record number and stored key).
  bool Add(int32_t rec, const std::string& key) {
    if (all_) {
      if (n_ >= capacity_) {
        RaiseError(kErrInternalError, "Sequence Number greater than Max [MakeIndex/IndexOn]");
        return false;
      }
      uint8_t* it = all_ + size_t(n_) * size_t(item_size_);
      Put32(it, rec);
      it[4] = uint8_t(L_ + 2);
      std::memcpy(it + 5, key.data(), size_t(L_));
      it[5 + L_] = uint8_t(uint32_t(rec) >> 8);
      it[6 + L_] = uint8_t(rec);
      ++n_;
      return true;
    }
    int32_t k = n_;
    int32_t p = k / ipp_;
    int b;
    if (!spilled_ && p < P_) {
      b = p;
      if (buf_page_[b] != p) {
        buf_page_[b] = p;
        MapPage(p, b);
      }
    } else {
      if (!spilled_) {
        if (!StartSpill()) return false;
      }
      b = P_ - 1;
      if (buf_page_[b] != p) {
        if (buf_page_[b] >= 0) {
          if (!WritePage(b)) return false;
          page_buf_[size_t(buf_page_[b])] = -1;
        }
        buf_page_[b] = p;
        MapPage(p, b);
      }
    }
    buf_dirty_[size_t(b)] = true;
    uint8_t* it = buf_[size_t(b)] + size_t(k % ipp_) * size_t(item_size_);
    Put32(it, rec);
    it[4] = uint8_t(L_ + 2);
    std::memcpy(it + 5, key.data(), size_t(L_));
    it[5 + L_] = uint8_t(uint32_t(rec) >> 8);
    it[6 + L_] = uint8_t(rec);
    ++n_;
    return true;
  }

  // Item k (0-based); the page keep (-1 none) is not evicted for it.
  uint8_t* Item(int32_t k, int32_t keep = -1) {
    if (k < 0) {
      FlushTicks();
      RaiseError(kErrInternalError, "Sequence Number less than 0 [MakeIndex/IndexOn]");
      return nullptr;
    }
    if (k >= n_) {
      FlushTicks();
      RaiseError(kErrInternalError, "Sequence Number greater than Max [MakeIndex/IndexOn]");
      return nullptr;
    }
    if (all_) return all_ + size_t(sorted_ ? handles_[k].index : uint32_t(k)) * size_t(item_size_);
    int32_t p = k / ipp_;
    int b = page_buf_[size_t(p)];
    if (b < 0) {
      FlushTicks();  // a page transfer may fail and show the screen
      b = Victim(keep);
      if (!Load(b, p)) return nullptr;
    }
    buf_used_[size_t(b)] = ++clock_;
    last_buffer_ = b;
    return buf_[size_t(b)] + size_t(k % ipp_) * size_t(item_size_);
  }
  int32_t PageOf(int32_t k) const { return k / ipp_; }

  bool SameKey(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a + 5, b + 5, size_t(L_)) == 0; }

  bool Sort() {
    if (all_) return SortAll();
    bool sorted = Quicksort(
        n_,
        [&](int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
          uint8_t* pv = Item((lo + hi) >> 1);
          if (!pv) return false;
          std::memcpy(pivot_, pv, size_t(item_size_));
          SetPivot();
          uint8_t* a = nullptr;
          uint8_t* b = nullptr;
          int ba = 0, bb = 0;  // their buffers
          // The pages the scans are in: items a_first..a_last from a_base, and
          // b_first..b_last from b_base. Neither scan evicts the other's page,
          // so a scan that goes on in the same page takes it from there and
          // counts the use as Item would.
          int32_t a_first = 1, a_last = 0, b_first = 1, b_last = 0;
          uint8_t* a_base = nullptr;
          uint8_t* b_base = nullptr;
          do {
            // Scan within one page at a time: the page is fetched once.
            for (bool stop = false; !stop;) {
              if (i >= a_first && i <= a_last) {
                a = a_base + size_t(i - a_first) * size_t(item_size_);
                buf_used_[size_t(ba)] = ++clock_;
              } else {
                a = Item(i, PageOf(j));
                if (!a) return false;
                ba = last_buffer_;
                a_first = PageOf(i) * ipp_;
                a_last = a_first + ipp_ - 1;
                a_base = a - size_t(i - a_first) * size_t(item_size_);
                if (bb == ba) b_last = b_first - 1;  // that page may have left its buffer
              }
              int32_t page_end = a_last;
              for (;;) {
                ++ticks_;
                if (ToPivot(a) >= 0) {
                  stop = true;
                  break;
                }
                if (i == page_end) {
                  ++i;
                  break;
                }
                ++i;
                a += item_size_;
              }
            }
            for (bool stop = false; !stop;) {
              if (j >= b_first && j <= b_last) {
                b = b_base + size_t(j - b_first) * size_t(item_size_);
                buf_used_[size_t(bb)] = ++clock_;
              } else {
                b = Item(j, PageOf(i));
                if (!b) return false;
                bb = last_buffer_;
                b_first = PageOf(j) * ipp_;
                b_last = b_first + ipp_ - 1;
                b_base = b - size_t(j - b_first) * size_t(item_size_);
                if (ba == bb) a_last = a_first - 1;
              }
              int32_t page_start = b_first;
              for (;;) {
                ++ticks_;
                if (ToPivot(b) <= 0) {
                  stop = true;
                  break;
                }
                if (j == page_start) {
                  --j;
                  break;
                }
                --j;
                b -= item_size_;
              }
            }
            if (i <= j) {
              if (i != j) {
                // Both pages are still in their buffers (neither scan may
                // evict the other's page); they count as used, i's first.
                buf_used_[size_t(ba)] = ++clock_;
                buf_used_[size_t(bb)] = ++clock_;
                SwapItems(a, b);
                buf_dirty_[size_t(ba)] = true;
                buf_dirty_[size_t(bb)] = true;
              }
              ++i;
              --j;
            }
          } while (i <= j);
          return true;
        },
        [&] {
          // A progress point every 256 ranges: the clock, and a termination
          // signal ends the program here (see pc::TickPoint).
          if ((++ranges_ & 255) == 0) pc::TickPoint();
        });
    if (!sorted) return false;
    FlushTicks();
    return true;
  }

  void Release() {
    FlushTicks();
    if (all_) pc::HeapFree(all_, all_bytes_);
    if (handles_) pc::HeapFree(handles_, handle_bytes_);
    all_ = nullptr;
    handles_ = nullptr;
    for (size_t b = 0; b < buf_.size(); ++b) {
      void* p = buf_[b];
      GiveHeap(p, size_t(page_size_));
    }
    buf_.clear();
    GiveHeap(pivot_token_, size_t(item_size_));
    GiveHeap(swap_token_, size_t(item_size_));
    if (file_ >= 0) {
      pc::FileClose(file_);
      file_ = -1;
      pc::FileDelete(kSortFile);
      sort_file_open = false;
    }
  }

 private:
  // An item of the whole array as the sort moves it: the first eight key
  // bytes read high byte first (zeros past a shorter key), its place in the
  // array and its record number.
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

  // a against b as ToPivot orders items: key bytes, then record number.
  int CompareHandles(const Handle& a, const Handle& b) const {
    for (int w = 0; w < kWords; ++w)
      if (a.word[w] != b.word[w]) return a.word[w] < b.word[w] ? -1 : 1;
    if (rest_ < L_) {
      // The keys agree up to the 33rd place that varies: the rest decides.
      int c = std::memcmp(all_ + size_t(a.index) * size_t(item_size_) + 5 + rest_,
                          all_ + size_t(b.index) * size_t(item_size_) + 5 + rest_, size_t(L_ - rest_));
      if (c != 0) return c < 0 ? -1 : 1;
    }
    return a.rec < b.rec ? -1 : a.rec > b.rec ? 1 : 0;
  }

  // The quicksort of Sort, step for step (the same pivots, scans and
  // exchanges, so the same spinner steps), over the handles: items compare
  // as a total order (key, then record number), so the order that results
  // is the one the page buffers give, whatever memory the sort had.
  bool SortAll() {
    SortAllItems();
    FinishSortAll();
    return true;
  }

 public:
  // The whole-array mode (Prepare chose it).
  bool InMemory() const { return all_ != nullptr; }

  // The quicksort of the whole array, without the screen or the heap (the
  // spinner steps are kept in ticks_), so that builds can sort at the same
  // time on threads of their own: one thread per SortArea.
  void SortAllItems() {
    // The places where some key differs from the first one.
    std::vector<int> places;
    {
      std::vector<uint8_t> differs(size_t(L_), 0);
      const uint8_t* first = all_ + 5;
      for (int32_t k = 1; k < n_; ++k) {
        const uint8_t* key = all_ + size_t(k) * size_t(item_size_) + 5;
        for (int i = 0; i < L_; ++i) differs[size_t(i)] |= key[i] != first[i];
      }
      for (int i = 0; i < L_; ++i)
        if (differs[size_t(i)]) places.push_back(i);
    }
    const size_t kept = std::min<size_t>(places.size(), 8 * kWords);
    rest_ = kept < places.size() ? places[kept] : L_;
    for (int32_t k = 0; k < n_; ++k) {
      const uint8_t* it = all_ + size_t(k) * size_t(item_size_);
      uint8_t bytes[8 * kWords] = {};
      for (size_t i = 0; i < kept; ++i) bytes[i] = it[5 + places[i]];
      Handle& hk = handles_[k];
      for (int w = 0; w < kWords; ++w) hk.word[w] = BigEndian64(bytes + 8 * w);
      hk.index = uint32_t(k);
      hk.rec = Get32(it);
    }
    sorted_ = true;
    if (n_ < 2) return;
    Handle* h = handles_;
    uint64_t ticks = 0;
    Quicksort(
        n_,
        [&](int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
          const Handle pivot = h[(lo + hi) >> 1];
          do {
            while (++ticks, CompareHandles(h[i], pivot) < 0) ++i;
            while (++ticks, CompareHandles(pivot, h[j]) < 0) --j;
            if (i <= j) {
              if (i != j) std::swap(h[i], h[j]);
              ++i;
              --j;
            }
          } while (i <= j);
          return true;
        },
        [] {});
    ticks_ += ticks;
  }

  // After SortAllItems: moves the items into sorted order in their own
  // array (one cycle of moves at a time, through the handles), so that item
  // k lies at place k. Like SortAllItems it touches neither the screen nor
  // the heap.
  void PutItemsInOrder() {
    if (!sorted_) return;
    std::vector<uint8_t> held(static_cast<size_t>(item_size_));
    for (int32_t k = 0; k < n_; ++k) {
      if (handles_[k].index == uint32_t(k)) continue;
      // The cycle through k: each place takes the item that belongs there.
      std::memcpy(held.data(), all_ + size_t(k) * size_t(item_size_), size_t(item_size_));
      int32_t j = k;
      for (;;) {
        const uint32_t from = handles_[j].index;
        handles_[j].index = uint32_t(j);
        if (from == uint32_t(k)) {
          std::memcpy(all_ + size_t(j) * size_t(item_size_), held.data(), size_t(item_size_));
          break;
        }
        std::memcpy(all_ + size_t(j) * size_t(item_size_), all_ + size_t(from) * size_t(item_size_),
                    size_t(item_size_));
        j = int32_t(from);
      }
    }
    sorted_ = false;
  }

  // After SortAllItems: the spinner steps shown, and (with sorted_copy) the
  // items in sorted order when the heap has room for a second array.
  void FinishSortAll(bool sorted_copy = true) {
    FlushTicks();
    if (n_ < 2 || !sorted_copy) return;
    // The items in sorted order, when the heap has room for a second array:
    // the tree is then written from consecutive items.
    size_t bytes = size_t(n_) * size_t(item_size_);
    if (pc::MaxAvail() > int64_t(bytes) + 2 * 589824) {
      if (auto* in_order = static_cast<uint8_t*>(pc::HeapAlloc(bytes))) {
        for (int32_t k = 0; k < n_; ++k)
          std::memcpy(in_order + size_t(k) * size_t(item_size_), all_ + size_t(handles_[k].index) * size_t(item_size_),
                      size_t(item_size_));
        pc::HeapFree(all_, all_bytes_);
        all_ = in_order;
        all_bytes_ = bytes;
        // Item k is now at place k: the handles are done with.
        pc::HeapFree(handles_, handle_bytes_);
        handles_ = nullptr;
        sorted_ = false;
      }
    }
  }

 private:
  static uint64_t BigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }

  // The pivot's key read as eight-byte words, high byte first.
  void SetPivot() {
    pivot_words_ = L_ / 8;
    for (int w = 0; w < pivot_words_; ++w) pivot_word_[w] = BigEndian64(pivot_ + 5 + 8 * w);
  }

  // x against the pivot: as memcmp of the keys would order them (eight key
  // bytes at a time, read high byte first), then by record number.
  int ToPivot(const uint8_t* x) const {
    const uint8_t* k = x + 5;
    for (int w = 0; w < pivot_words_; ++w, k += 8) {
      uint64_t u = BigEndian64(k);
      if (u != pivot_word_[w]) return u < pivot_word_[w] ? -1 : 1;
    }
    const uint8_t* p = pivot_ + 5 + 8 * pivot_words_;
    for (const uint8_t* end = x + 5 + L_; k < end; ++k, ++p)
      if (*k != *p) return *k < *p ? -1 : 1;
    int32_t rx = Get32(x), rp = Get32(pivot_);
    return rx < rp ? -1 : rx > rp ? 1 : 0;
  }

  // Exchanges two items, eight bytes at a time.
  void SwapItems(uint8_t* a, uint8_t* b) const {
    int k = 0;
    for (; k + 8 <= item_size_; k += 8) {
      uint64_t u, v;
      std::memcpy(&u, a + k, 8);
      std::memcpy(&v, b + k, 8);
      std::memcpy(a + k, &v, 8);
      std::memcpy(b + k, &u, 8);
    }
    for (; k < item_size_; ++k) std::swap(a[k], b[k]);
  }

  // The scan counts its spinner steps in ticks_ and hands them on before
  // anything can show the screen (a page transfer, an error, the end of the
  // sort): the spinner ends on the same step, in the same cell, as if it had
  // been advanced at every step.
  void FlushTicks() {
    if (ticks_ == 0) return;
    uint64_t n = (ticks_ - 1) % 4 + 1;
    ticks_ = 0;
    while (n-- > 0) SpinnerTick();
  }

  void MapPage(int32_t p, int b) {
    if (page_buf_.size() <= size_t(p)) page_buf_.resize(size_t(p) + 1, -1);
    page_buf_[size_t(p)] = b;
  }

  bool StartSpill() {
    int err = pc::FileCreate(kSortFile, &file_);
    if (err) {
      file_ = -1;
      RaiseError(uint16_t(err), "Failure sorting keys. [Index_On]");
      return false;
    }
    sort_file_open = true;
    spilled_ = true;
    for (int b = 0; b < P_; ++b)
      if (buf_page_[size_t(b)] >= 0 && !WritePage(b)) return false;
    return true;
  }

  bool WritePage(int b) {
    int64_t pos;
    int32_t p = buf_page_[size_t(b)];
    int err = pc::FileSeek(file_, int64_t(p) * units_ * 128, pc::kFromStart, &pos);
    if (err) {
      RaiseError(uint16_t(err), "Error reading sort page.  [Index_On]");
      return false;
    }
    uint32_t put = 0;
    err = pc::FileWrite(file_, buf_[size_t(b)], uint32_t(page_size_), &put);
    if (err || put != uint32_t(page_size_)) {
      RaiseError(uint16_t(err ? err : 39), "Write error - disk full. [Index_On]");
      return false;
    }
    buf_dirty_[size_t(b)] = false;
    return true;
  }

  int Victim(int32_t keep) {
    int best = -1;
    for (int b = 0; b < P_; ++b) {
      if (buf_page_[size_t(b)] == keep && keep >= 0) continue;
      if (best < 0 || buf_used_[size_t(b)] < buf_used_[size_t(best)]) best = b;
    }
    return best;
  }

  bool Load(int b, int32_t p) {
    if (buf_page_[size_t(b)] >= 0) {
      if (buf_dirty_[size_t(b)] && !WritePage(b)) return false;
      page_buf_[size_t(buf_page_[size_t(b)])] = -1;
    }
    buf_page_[size_t(b)] = -1;
    int64_t pos;
    int err = pc::FileSeek(file_, int64_t(p) * units_ * 128, pc::kFromStart, &pos);
    uint32_t got = 0;
    if (!err) err = pc::FileRead(file_, buf_[size_t(b)], uint32_t(page_size_), &got);
    if (err) {
      RaiseError(uint16_t(err), "Error reading sort page. [Index_On]");
      return false;
    }
    if (got != uint32_t(page_size_)) {
      RaiseError(kErrUnexpectedEof, "Error reading sort page. [Index_On]");
      return false;
    }
    buf_page_[size_t(b)] = p;
    buf_dirty_[size_t(b)] = false;
    page_buf_[size_t(p)] = b;
    return true;
  }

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

// Writes count nodes of ix from bytes as nodes n .. n + count - 1; false
// after raising the write error with suffix.
bool WriteNodes(OpenIndex& ix, const std::string& suffix, int32_t n, const uint8_t* bytes, int32_t count) {
  int64_t pos;
  uint32_t size = uint32_t(count) * uint32_t(ix.node_size);
  int err = pc::FileSeek(ix.file, int64_t(n) * ix.node_size, pc::kFromStart, &pos);
  uint32_t put = 0;
  if (!err) err = pc::FileWrite(ix.file, bytes, size, &put);
  if (!err && put != size) err = 101;
  if (err) {
    RaiseError(uint16_t(err), "Error writing index file: " + ix.name + suffix);
    return false;
  }
  if (FlushAfterWrite && !CommitIndexFile(ix.file)) return false;
  ix.changed = true;
  return true;
}

// Writes nodes 1 .. count from an image of them, a megabyte at a time.
bool WriteNodeImage(OpenIndex& ix, const std::string& suffix, const uint8_t* image, int32_t count) {
  const int32_t per_write = std::max<int32_t>(1, int32_t((1 << 20) / ix.node_size));
  for (int32_t n = 1; n <= count; n += per_write) {
    int32_t k = std::min(per_write, count - n + 1);
    if (!WriteNodes(ix, suffix, n, image + size_t(n - 1) * size_t(ix.node_size), k)) return false;
    pc::TickPoint();
  }
  return true;
}

// Collects node writes of a build in a window of consecutive node numbers and
// writes each run of them with one seek; nodes outside the window go straight
// to the file.
class NodeWriter {
 public:
  // With room in the heap for all count nodes (and no commit after every
  // write), the nodes are collected in one image of the file and written
  // in large pieces at the end.
  NodeWriter(OpenIndex& ix, const std::string& suffix, int32_t count) : ix_(ix), suffix_(suffix) {
    size_t bytes = size_t(count) * size_t(ix.node_size);
    if (IndexSortMemory && !FlushAfterWrite && count > 1 && pc::MaxAvail() > int64_t(bytes) + 2 * 589824) {
      image_ = static_cast<uint8_t*>(pc::HeapAlloc(bytes));
      if (image_) {
        image_bytes_ = bytes;
        image_count_ = count;
        return;
      }
    }
    cap_ = 65536 / ix.node_size;
    token_ = TakeHeap(size_t(cap_) * size_t(ix.node_size));
    if (!token_) cap_ = 0;
    buf_ = static_cast<uint8_t*>(token_);
    dirty_.assign(size_t(cap_), false);
  }
  ~NodeWriter() {
    GiveHeap(token_, size_t(cap_) * size_t(ix_.node_size));
    if (image_) pc::HeapFree(image_, image_bytes_);
  }

  bool Put(int32_t n, const uint8_t* node) {
    if (image_ && n >= 1 && n <= image_count_) {
      std::memcpy(image_ + size_t(n - 1) * size_t(ix_.node_size), node, size_t(ix_.node_size));
      return true;
    }
    if (cap_ > 0 && n >= base_ + cap_) {
      if (!Flush()) return false;
      base_ = n;
    }
    if (cap_ > 0 && n >= base_ && n < base_ + cap_) {
      std::memcpy(buf_ + size_t(n - base_) * size_t(ix_.node_size), node, size_t(ix_.node_size));
      dirty_[size_t(n - base_)] = true;
      any_ = true;
      return true;
    }
    return Write(n, node, 1);
  }

  bool Flush() {
    if (image_) {
      if (!WriteNodeImage(ix_, suffix_, image_, image_count_)) return false;
      pc::HeapFree(image_, image_bytes_);
      image_ = nullptr;
      return true;
    }
    if (!any_) return true;
    int32_t i = 0;
    while (i < cap_) {
      if (!dirty_[size_t(i)]) {
        ++i;
        continue;
      }
      int32_t j = i;
      while (j < cap_ && dirty_[size_t(j)]) dirty_[size_t(j++)] = false;
      if (!Write(base_ + i, buf_ + size_t(i) * size_t(ix_.node_size), j - i)) return false;
      i = j;
    }
    any_ = false;
    return true;
  }

 private:
  bool Write(int32_t n, const uint8_t* bytes, int32_t count) { return WriteNodes(ix_, suffix_, n, bytes, count); }

  OpenIndex& ix_;
  std::string suffix_;
  int32_t cap_ = 0;
  int32_t base_ = 1;
  void* token_ = nullptr;
  uint8_t* buf_ = nullptr;
  std::vector<bool> dirty_;
  bool any_ = false;
  uint8_t* image_ = nullptr;  // nodes 1 .. image_count_ of the whole file
  size_t image_bytes_ = 0;
  int32_t image_count_ = 0;
};

std::string Width(int32_t v, int w) {
  char b[16];
  std::snprintf(b, sizeof b, "%*d", w, int(v));
  return b;
}

}  // namespace

void Progress(const std::string& text) {
  if (IndexProgress) pc::Write(text);
}

namespace {

// The key of the current record as the index stores it, into key; false
// after raising an error.
bool KeyOfRecord(OpenIndex& ix, KeyMaker key_maker, std::string& key) {
  std::string text = key_maker();
  if (Failed()) return false;
  // A plain key is stored as the text itself.
  if (ix.soundex || ix.descending)
    key = Transform(ix, text);
  else
    key.swap(text);
  if (key.size() != ix.key_length) {
    RaiseError(kErrInvalidSize, KeyLengthText(ix, ix.soundex || ix.descending ? text : key, " [Index_On]"));
    return false;
  }
  return true;
}

// The nodes of the balanced tree over the sorted items of ix (count > 1),
// each handed to put(node number, node bytes) in the order they are made.
// False when an item cannot be had or put fails.
template <class Put>
bool WalkTree(OpenIndex& ix, SortArea& sort, int32_t count, Put put) {
  // Start of each run of equal keys, so the root of every subtree can be put
  // on the first of its run without scanning back item by item.
  std::vector<int32_t> run(size_t(count) + 1);
  std::vector<uint8_t> prev(size_t(ix.key_length) + 7);
  for (int32_t k = 0; k < count; ++k) {
    uint8_t* it = sort.Item(k);
    if (!it) return false;
    int32_t pos = k + 1;
    run[size_t(pos)] = (k > 0 && sort.SameKey(prev.data(), it)) ? run[size_t(pos - 1)] : pos;
    std::memcpy(prev.data(), it, prev.size());
  }
  struct Frame {
    int32_t parent, self, lo, hi;
  };
  std::vector<Frame> stack;
  stack.push_back({0, 1, 1, count});
  int32_t counter = 1;
  uint8_t node[kNodeBytes];
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    int32_t mid = (f.lo + f.hi) / 2;
    mid = std::max(f.lo, run[size_t(mid)]);
    int32_t lesser = (mid - 1 < f.lo) ? 0 : ++counter;
    int32_t greater = (mid + 1 > f.hi) ? 0 : ++counter;
    uint8_t* it = sort.Item(mid - 1);
    if (!it) return false;
    std::memset(node, 0, sizeof node);
    Put32(node + kRec, Get32(it));
    Put32(node + kNode, f.self);
    Put32(node + kGreater, greater);
    Put32(node + kLesser, lesser);
    Put32(node + kParent, f.parent);
    node[kKeyLen] = ix.key_length;
    std::memcpy(node + kKey, it + 5, ix.key_length);
    if (!put(f.self, node)) return false;
    if (greater) stack.push_back({f.self, greater, mid + 1, f.hi});
    if (lesser) stack.push_back({f.self, lesser, f.lo, mid - 1});
  }
  return true;
}

// The first and last records of the sorted items into the header.
bool HeaderEnds(OpenIndex& ix, SortArea& sort, int32_t count) {
  uint8_t* first = sort.Item(0);
  if (!first) return false;
  ix.header.first = Get32(first);
  uint8_t* last = sort.Item(count - 1);
  if (!last) return false;
  ix.header.last = Get32(last);
  return true;
}

// Writes the tree of the sorted items of ix over count > 1 records.
bool WriteTree(OpenIndex& ix, SortArea& sort, int32_t count) {
  NodeWriter writer(ix, ". [Index_On]", count);
  bool ok = WalkTree(ix, sort, count, [&](int32_t self, const uint8_t* node) {
    if (!writer.Put(self, node)) return false;
    SpinnerTick();
    if ((self & 255) == 0) pc::TickPoint();  // a progress point every 256 nodes
    if (IndexProgress) Progress("\r" + Width(self, 5));
    if (RecordReadProgress) RecordReadProgress();
    return true;
  });
  return ok && writer.Flush() && HeaderEnds(ix, sort, count);
}

// The tree of the sorted items of ix over count > 1 records into image
// (node n at (n - 1) x node size), for a build that writes it whole later.
// Touches neither the screen, the heap nor a file, so that builds can make
// their trees at the same time on threads of their own.
void FillTree(OpenIndex& ix, SortArea& sort, int32_t count, uint8_t* image) {
  const size_t size = size_t(ix.node_size);
  WalkTree(ix, sort, count, [&](int32_t self, const uint8_t* node) {
    std::memcpy(image + size_t(self - 1) * size, node, size);
    return true;
  });
  HeaderEnds(ix, sort, count);
}

}  // namespace

// Generates, sorts and writes the tree of an index over N > 1 records.
bool BuildTree(OpenIndex& ix, KeyMaker key_maker, int32_t count) {
  SortArea sort(ix.key_length);
  if (!sort.Prepare(count)) return false;
  // Only the fields the key maker reads are decoded, when it has said which.
  // A build that stops early leaves the record it was on whole in the
  // buffer, as one that decodes every field does.
  std::vector<bool> fields;
  const bool some_fields = KeyFieldsOf(key_maker, FieldCount(), fields);
  auto stop = [&] {
    if (some_fields) RecordToBuffer();
    return false;
  };
  Progress("Generating keys...");
  std::string key;
  for (int32_t r = 1; r <= count; ++r) {
    int32_t rr = r;
    if (some_fields) {
      LoadRecordFields(rr, fields);
    } else {
      LoadRecord(rr);
    }
    if (Failed()) return stop();
    if (!KeyOfRecord(ix, key_maker, key)) return stop();
    if (!sort.Add(r, key)) return stop();
    if (IndexProgress) Progress("\r" + std::to_string(r));
  }
  Progress("\r" + std::string(10, ' ') + "\rSorting keys...   ");
  if (!sort.Sort()) return false;
  Progress("Creating Index File...");
  return WriteTree(ix, sort, count);
}

bool BuildTogether(std::vector<OpenIndex>& ixs, int32_t count) {
  TableDescriptor* table = CurrentTable();
  // A relation runs on every record read: the reads must be as many as
  // one build after the other makes.
  if (!table || table->relation) return false;
  // Room for the keys of every build at once, in whole arrays.
  int64_t need = 2 * 589824 + 65536;
  for (const OpenIndex& ix : ixs) need += int64_t(SortArea::MemoryFor(count, ix.key_length));
  if (pc::MaxAvail() <= need) return false;
  std::vector<std::unique_ptr<SortArea>> sorts;
  for (const OpenIndex& ix : ixs) {
    sorts.push_back(std::make_unique<SortArea>(ix.key_length));
    if (!sorts.back()->Prepare(count) || !sorts.back()->InMemory()) {
      ErrorNumber = 0;
      return false;
    }
  }
  // The fields that any of the key makers reads (all, when one has not said).
  std::vector<bool> fields;
  bool some_fields = true;
  for (const OpenIndex& ix : ixs) {
    std::vector<bool> f;
    if (!KeyFieldsOf(ix.key_maker, FieldCount(), f)) {
      some_fields = false;
      break;
    }
    if (fields.empty()) fields.assign(f.size(), false);
    for (size_t n = 0; n < f.size(); ++n)
      if (f[n]) fields[n] = true;
  }
  // Every record read once, keyed for every build. An error is left for
  // Index_On to raise: it is quietly forgotten here, and the buffer gets
  // back the record it held.
  const int32_t back = RecNo();
  const bool back_read = back >= 1 && back <= count;  // the read after each build
  const bool screen = ErrorScreenOn;
  const std::string text = ContextText;
  ErrorScreenOn = false;
  ErrorNumber = 0;
  Indexing = true;
  bool ok = true;
  int32_t reads = 0;
  std::string key;
  for (int32_t r = 1; r <= count && ok; ++r) {
    int32_t rr = r;
    if (some_fields) {
      LoadRecordFields(rr, fields);
    } else {
      LoadRecord(rr);
    }
    ++reads;
    ok = !Failed();
    for (size_t b = 0; b < ixs.size() && ok; ++b)
      ok = KeyOfRecord(ixs[b], ixs[b].key_maker, key) && sorts[b]->Add(r, key);
  }
  Indexing = false;
  ErrorScreenOn = screen;
  if (!ok) {
    ErrorNumber = 0;
    ContextText = text;
    int32_t again = back;
    LoadRecord(again);
    // The spinner as if none of this had been read: a step count that is a
    // multiple of four.
    int32_t steps = reads + (back_read ? 1 : 0);
    for (int32_t t = (4 - steps % 4) % 4; t > 0; --t) SpinnerTick();
    return false;
  }
  if (back >= 1) {
    int32_t again = back;
    LoadRecord(again);
  }
  // The spinner as after one read of every record per build.
  {
    int64_t steps = int64_t(ixs.size() - 1) * (int64_t(count) + (back_read ? 1 : 0));
    for (int64_t t = steps % 4; t > 0; --t) SpinnerTick();
  }
  // Each build's sort, and its tree into an image of the file where the heap
  // has room for one, at the same time: one thread each (on this one when a
  // thread cannot be had). The memory is taken here, before.
  struct Images {
    std::vector<uint8_t*> at;
    std::vector<size_t> bytes;
    void Free(size_t b) {
      if (at[b]) pc::HeapFree(at[b], bytes[b]);
      at[b] = nullptr;
    }
    ~Images() {
      for (size_t b = 0; b < at.size(); ++b) Free(b);
    }
  } image;
  image.at.assign(sorts.size(), nullptr);
  image.bytes.assign(sorts.size(), 0);
  std::vector<uint8_t*>& images = image.at;
  if (!FlushAfterWrite)
    for (size_t b = 0; b < sorts.size(); ++b) {
      size_t bytes = size_t(count) * size_t(ixs[b].node_size);
      if (pc::MaxAvail() > int64_t(bytes) + 2 * 589824) {
        images[b] = static_cast<uint8_t*>(pc::HeapAlloc(bytes));
        if (images[b]) image.bytes[b] = bytes;
      }
    }
  // One thread per build (the build is done on this thread when a thread
  // cannot be had); each file is written as soon as its build is ready,
  // while the others still sort.
  auto work = [&](size_t b) {
    sorts[b]->SortAllItems();
    if (images[b]) {
      sorts[b]->PutItemsInOrder();
      FillTree(ixs[b], *sorts[b], count, images[b]);
    }
  };
  // Joined on every way out (an error screen that ends the program unwinds
  // through here in tests), before the memory they work in is given back.
  struct Threads {
    std::vector<std::thread> t;
    ~Threads() {
      for (std::thread& x : t)
        if (x.joinable()) x.join();
    }
  } joined;
  std::vector<std::thread>& threads = joined.t;
  threads.resize(sorts.size());
  for (size_t b = 0; b < sorts.size(); ++b) {
    try {
      threads[b] = std::thread(work, b);
    } catch (const std::system_error&) {
    }
  }
  // The files, one after the other, each as its Index_On writes it.
  for (size_t b = 0; b < ixs.size(); ++b) {
    if (threads[b].joinable())
      threads[b].join();
    else
      work(b);
    Guarded(true, [&] {
      OpenIndex& ix = ixs[b];
      IndexFile file;
      if (!BeginIndexFile(ix, file)) return;
      sorts[b]->FinishSortAll(!images[b]);
      Indexing = true;
      bool written;
      if (images[b]) {
        // A spinner step per node, as the node writes of Index_On make.
        for (int32_t t = count % 4; t > 0; --t) SpinnerTick();
        written = WriteNodeImage(ix, ". [Index_On]", images[b], count);
      } else {
        written = WriteTree(ix, *sorts[b], count);
      }
      Indexing = false;
      sorts[b].reset();
      if (!written || Failed()) {
        FinishIndexFile(ix, file);
        return;
      }
      EndIndexFile(ix, file);
    });
    image.Free(b);
    sorts[b].reset();
  }
  return true;
}

}  // namespace ix

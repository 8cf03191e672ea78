// Index_On's key sort: the items in heap pages that spill to the sort file
// (or in one array when the heap has room) and the quicksort over them.
#include "index/sort.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace ix {

uint64_t QuicksortSteps(int32_t* rank, int32_t n) {
  uint64_t ticks = 0;
  Quicksort(
      n,
      [&](int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
        const int32_t pivot = rank[(lo + hi) >> 1];
        do {
          while (++ticks, rank[i] < pivot) ++i;
          while (++ticks, pivot < rank[j]) --j;
          if (i <= j) {
            if (i != j) std::swap(rank[i], rank[j]);
            ++i;
            --j;
          }
        } while (i <= j);
        return true;
      },
      [] {});
  return ticks;
}

bool SortArea::Prepare(int32_t count) {
  if (IndexSortMemory && count > 1 && PrepareWholeArray(count)) return true;
  return PreparePages();
}

bool SortArea::PrepareWholeArray(int32_t count) {
  size_t items = size_t(count) * size_t(item_size_);
  size_t handles = size_t(count) * sizeof(Handle);
  if (pc::MaxAvail() <= int64_t(items + handles) + kSortReserve) return false;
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
  return false;
}

bool SortArea::PreparePages() {
  int64_t avail = pc::MaxAvail() - 2 * item_size_ - 2000;
  if (avail > kSortCap) avail = kSortCap;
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
  return true;
}

void SortArea::PutItem(uint8_t* it, int32_t rec, const std::string& key) const {
  Put32(it, rec);
  it[4] = uint8_t(L_ + 2);
  std::memcpy(it + 5, key.data(), size_t(L_));
  it[5 + L_] = uint8_t(uint32_t(rec) >> 8);
  it[6 + L_] = uint8_t(rec);
}

bool SortArea::Add(int32_t rec, const std::string& key) {
  if (all_) {
    if (n_ >= capacity_) {
      RaiseError(kErrInternalError, "Sequence Number greater than Max [MakeIndex/IndexOn]");
      return false;
    }
    PutItem(all_ + size_t(n_) * size_t(item_size_), rec, key);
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
  PutItem(buf_[size_t(b)] + size_t(k % ipp_) * size_t(item_size_), rec, key);
  ++n_;
  return true;
}

uint8_t* SortArea::Item(int32_t k, int32_t keep) {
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

bool SortArea::SameKey(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a + 5, b + 5, size_t(L_)) == 0; }

bool SortArea::Sort() {
  if (all_) {
    SortAll();
    FlushTicks();
    PutInOrder();
    return true;
  }
  bool sorted = Quicksort(
      n_, [&](int32_t lo, int32_t hi, int32_t& i, int32_t& j) { return Partition(lo, hi, i, j); },
      [&] {
        // A progress point every 256 ranges: the clock, and a termination
        // signal ends the program here (see pc::TickPoint).
        if ((++ranges_ & 255) == 0) pc::TickPoint();
      });
  if (!sorted) return false;
  FlushTicks();
  return true;
}

bool SortArea::Partition(int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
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
}

void SortArea::Release() {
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

int SortArea::CompareHandles(const Handle& a, const Handle& b) const {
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

// The quicksort of the paged items, step for step (the same pivots, scans
// and exchanges, so the same spinner steps), over the handles: items compare
// as a total order (key, then record number), so the order that results is
// the one the page buffers give, whatever memory the sort had.
void SortArea::SortAll() {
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

// After SortAll: the items in sorted order in a second array, when the heap
// has room for one: the tree is then written from consecutive items.
void SortArea::PutInOrder() {
  if (n_ < 2) return;
  size_t bytes = size_t(n_) * size_t(item_size_);
  if (pc::MaxAvail() > int64_t(bytes) + kSortReserve) {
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

uint64_t SortArea::BigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// The pivot's key read as eight-byte words, high byte first.
void SortArea::SetPivot() {
  pivot_words_ = L_ / 8;
  for (int w = 0; w < pivot_words_; ++w) pivot_word_[w] = BigEndian64(pivot_ + 5 + 8 * w);
}

// x against the pivot: as memcmp of the keys would order them (eight key
// bytes at a time, read high byte first), then by record number.
int SortArea::ToPivot(const uint8_t* x) const {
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
void SortArea::SwapItems(uint8_t* a, uint8_t* b) const {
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
void SortArea::FlushTicks() {
  if (ticks_ == 0) return;
  uint64_t n = (ticks_ - 1) % 4 + 1;
  ticks_ = 0;
  while (n-- > 0) SpinnerTick();
}

void SortArea::MapPage(int32_t p, int b) {
  if (page_buf_.size() <= size_t(p)) page_buf_.resize(size_t(p) + 1, -1);
  page_buf_[size_t(p)] = b;
}

bool SortArea::StartSpill() {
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

bool SortArea::WritePage(int b) {
  int64_t pos;
  int32_t p = buf_page_[size_t(b)];
  int err = pc::FileSeek(file_, int64_t(p) * units_ * 128, pc::kFromStart, &pos);
  if (err) {
    RaiseError(uint16_t(err), "Error reading sort page.  [Index_On]");
    return false;
  }
  err = pc::FileWriteAll(file_, buf_[size_t(b)], uint32_t(page_size_), pc::kDiskFull);
  if (err) {
    RaiseError(uint16_t(err), "Write error - disk full. [Index_On]");
    return false;
  }
  buf_dirty_[size_t(b)] = false;
  return true;
}

int SortArea::Victim(int32_t keep) {
  int best = -1;
  for (int b = 0; b < P_; ++b) {
    if (buf_page_[size_t(b)] == keep && keep >= 0) continue;
    if (best < 0 || buf_used_[size_t(b)] < buf_used_[size_t(best)]) best = b;
  }
  return best;
}

bool SortArea::Load(int b, int32_t p) {
  if (buf_page_[size_t(b)] >= 0) {
    if (buf_dirty_[size_t(b)] && !WritePage(b)) return false;
    page_buf_[size_t(buf_page_[size_t(b)])] = -1;
  }
  buf_page_[size_t(b)] = -1;
  int err = pc::ReadAt(file_, int64_t(p) * units_ * 128, buf_[size_t(b)], uint32_t(page_size_), kErrUnexpectedEof);
  if (err) {
    RaiseError(uint16_t(err), "Error reading sort page. [Index_On]");
    return false;
  }
  buf_page_[size_t(b)] = p;
  buf_dirty_[size_t(b)] = false;
  page_buf_[size_t(p)] = b;
  return true;
}

}  // namespace ix

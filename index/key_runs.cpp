// The keys of the builds together in bounded memory: run buffers sorted
// through handles, spilled to the sort file, merged on reading back.
#include "index/key_runs.h"

#include <algorithm>
#include <cstring>

#include "index/tree_writer.h"
#include "platform/clock.h"
#include "platform/heap.h"

namespace ix {

namespace {
// Each spilled run is read back a piece at a time: 256 KB, less when there
// are many runs (all the pieces of a merge take at most kReadBytes), at least
// 16 KB.
constexpr size_t kPieceBytes = 256 * 1024;
constexpr size_t kLeastPieceBytes = 16 * 1024;
// A sorted buffer goes to the sort file a piece of this size at a time.
constexpr size_t kSpillBytes = 1 << 20;
// a against b over n bytes as memcmp orders them, eight bytes at a time
// (the keys are short: a call of memcmp costs more than the compare).
inline int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; n > 0; --n, ++a, ++b)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

// The eight bytes from p read high byte first (zeros past n bytes).
inline uint64_t Prefix(const uint8_t* p, size_t n) {
  uint8_t b[8] = {};
  std::memcpy(b, p, std::min<size_t>(n, 8));
  uint64_t v;
  std::memcpy(&v, b, 8);
  return __builtin_bswap64(v);
}

}  // namespace

SortFile::~SortFile() {
  if (h_ < 0) return;
  pc::FileClose(h_);
  pc::FileDelete(kSortFile);
  sort_file_open = false;
}

bool SortFile::Append(const uint8_t* bytes, uint32_t n, int64_t* at) {
  if (h_ < 0) {
    int err = pc::FileCreate(kSortFile, &h_);
    if (err) {
      h_ = -1;
      RaiseError(uint16_t(err), "Failure sorting keys. [Index_On]");
      return false;
    }
    sort_file_open = true;
  }
  int64_t pos = 0;
  int err = pc::FileSeek(h_, end_, pc::kFromStart, &pos);
  if (err) {
    RaiseError(uint16_t(err), "Error reading sort page.  [Index_On]");
    return false;
  }
  err = pc::FileWriteAll(h_, bytes, n, pc::kDiskFull);
  if (err) {
    RaiseError(uint16_t(err), "Write error - disk full. [Index_On]");
    return false;
  }
  *at = end_;
  end_ += n;
  return true;
}

bool SortFile::ReadAt(int64_t at, uint8_t* buf, uint32_t n) {
  int err = pc::ReadAt(h_, at, buf, n, kErrUnexpectedEof);
  if (err) {
    RaiseError(uint16_t(err), "Error reading sort page. [Index_On]");
    return false;
  }
  return true;
}

KeyRuns::KeyRuns(int key_length, int32_t capacity) : L_(key_length), stride_(key_length + 4), capacity_(capacity) {
  const size_t items = size_t(capacity) * size_t(stride_), handles = size_t(capacity) * sizeof(Handle);
  if (capacity < 1 || pc::MaxAvail() <= int64_t(items + handles)) return;
  items_ = static_cast<uint8_t*>(pc::HeapAlloc(items));
  handles_ = static_cast<Handle*>(items_ ? pc::HeapAlloc(handles) : nullptr);
  if (!handles_ && items_) {
    pc::HeapFree(items_, items);
    items_ = nullptr;
  }
}

KeyRuns::~KeyRuns() {
  if (items_) pc::HeapFree(items_, size_t(capacity_) * size_t(stride_));
  if (handles_) pc::HeapFree(handles_, size_t(capacity_) * sizeof(Handle));
  if (read_) pc::HeapFree(read_, read_bytes_);
  if (script_) pc::HeapFree(script_, script_bytes_);
}

void KeyRuns::Add(int32_t rec, const std::string& key) {
  uint8_t* it = items_ + size_t(held_) * size_t(stride_);
  Put32(it, rec);
  std::memcpy(it + 4, key.data(), size_t(L_));
  ++held_;
}

bool KeyRuns::Less(const Handle& a, const Handle& b) const {
  for (int w = 0; w < kWords; ++w)
    if (a.word[w] != b.word[w]) return a.word[w] < b.word[w];
  if (rest_ < L_) {
    int c = CompareBytes(ItemAt(a.index) + 4 + rest_, ItemAt(b.index) + 4 + rest_, size_t(L_ - rest_));
    if (c != 0) return c < 0;
  }
  return a.rec < b.rec;
}

bool KeyRuns::After(const uint8_t* a, const uint8_t* b) const {
  int c = CompareBytes(a + 4, b + 4, size_t(L_));
  if (c != 0) return c > 0;
  return Get32(a) > Get32(b);
}

void KeyRuns::SortBuffer() {
  // The places where some key differs from the first one.
  uint8_t differs[kMaxKey] = {};
  const uint8_t* first = items_ + 4;
  for (int32_t k = 1; k < held_; ++k) {
    const uint8_t* key = ItemAt(uint32_t(k)) + 4;
    for (int i = 0; i < L_; ++i) differs[i] |= key[i] ^ first[i];
  }
  int places[kMaxKey];
  int count = 0;
  for (int i = 0; i < L_; ++i)
    if (differs[i]) places[count++] = i;
  const int kept = std::min(count, 8 * kWords);
  rest_ = kept < count ? places[kept] : L_;
  for (int32_t k = 0; k < held_; ++k) {
    const uint8_t* it = ItemAt(uint32_t(k));
    uint8_t bytes[8 * kWords] = {};
    for (int i = 0; i < kept; ++i) bytes[i] = it[4 + places[i]];
    Handle& h = handles_[k];
    for (int w = 0; w < kWords; ++w) h.word[w] = Prefix(bytes + 8 * w, 8);
    h.index = uint32_t(k);
    h.rec = Get32(it);
  }
  std::sort(handles_, handles_ + held_, [this](const Handle& a, const Handle& b) { return Less(a, b); });
  // The items in sorted order in the buffer itself, one cycle of moves at a
  // time: the spill and the merge then read them one after the other.
  uint8_t held[kMaxKey + 4];
  for (int32_t k = 0; k < held_; ++k) {
    if (handles_[k].index == uint32_t(k)) continue;
    std::memcpy(held, ItemAt(uint32_t(k)), size_t(stride_));
    uint32_t j = uint32_t(k);
    for (;;) {
      const uint32_t from = handles_[j].index;
      handles_[j].index = j;
      uint8_t* to = items_ + size_t(j) * size_t(stride_);
      if (from == uint32_t(k)) {
        std::memcpy(to, held, size_t(stride_));
        break;
      }
      std::memcpy(to, ItemAt(from), size_t(stride_));
      j = from;
    }
  }
}

bool KeyRuns::Spill(SortFile& file) {
  // The buffer holds its items in sorted order (SortBuffer): written as it is,
  // a megabyte at a time.
  const int32_t per_piece = int32_t(std::max<size_t>(1, kSpillBytes / size_t(stride_)));
  Run run{0, held_};
  for (int32_t k = 0; k < held_; k += per_piece) {
    const int32_t n = std::min(per_piece, held_ - k);
    int64_t at = 0;
    if (!file.Append(ItemAt(uint32_t(k)), uint32_t(size_t(n) * size_t(stride_)), &at)) return false;
    if (k == 0) run.at = at;
  }
  runs_.push_back(run);
  held_ = 0;
  return true;
}

bool KeyRuns::Advance(Cursor& c) {
  if (!c.piece) {
    // The sorted buffer, in order.
    c.item = c.next < held_ ? ItemAt(uint32_t(c.next++)) : nullptr;
    return true;
  }
  if (c.next == c.in_piece) {
    if (c.left == 0) {
      c.item = nullptr;
      return true;
    }
    c.in_piece = std::min(c.left, piece_items_);
    const uint32_t bytes = uint32_t(size_t(c.in_piece) * size_t(stride_));
    if (!file_->ReadAt(c.at, c.piece, bytes)) return false;
    c.at += bytes;
    c.left -= c.in_piece;
    c.next = 0;
  }
  c.item = c.piece + size_t(c.next++) * size_t(stride_);
  return true;
}

bool KeyRuns::Rewind(SortFile& file, bool replay) {
  file_ = &file;
  replay_ = replay;
  replayed_ = 0;
  if (!runs_.empty() && !read_) {
    const size_t piece = std::clamp(kReadBytes / runs_.size(), kLeastPieceBytes, kPieceBytes);
    piece_items_ = int32_t(std::max<size_t>(1, piece / size_t(stride_)));
    read_bytes_ = runs_.size() * size_t(piece_items_) * size_t(stride_);
    read_ = static_cast<uint8_t*>(pc::MaxAvail() > int64_t(read_bytes_) ? pc::HeapAlloc(read_bytes_) : nullptr);
    if (!read_) {
      RaiseError(kErrInsufficientMemory, "Insufficient memory to sort keys: [Index_On]");
      return false;
    }
  }
  cursors_.assign(runs_.size() + 1, Cursor{});
  for (size_t r = 0; r < runs_.size(); ++r) {
    Cursor& c = cursors_[r];
    c.at = runs_[r].at;
    c.left = runs_[r].count;
    c.piece = read_ + r * size_t(piece_items_) * size_t(stride_);
  }
  heap_.clear();
  taken_ = -1;
  auto later = [this](int a, int b) { return After(cursors_[size_t(a)].item, cursors_[size_t(b)].item); };
  for (size_t r = 0; r < cursors_.size(); ++r) {
    if (!Advance(cursors_[r])) return false;
    if (cursors_[r].item && !replay) heap_.push_back(int(r));
  }
  std::make_heap(heap_.begin(), heap_.end(), later);
  return true;
}

const uint8_t* KeyRuns::Next() {
  auto later = [this](int a, int b) { return After(cursors_[size_t(a)].item, cursors_[size_t(b)].item); };
  if (taken_ >= 0) {
    // The item given out last is done with: its cursor moves on.
    Cursor& c = cursors_[size_t(taken_)];
    if (!Advance(c)) return nullptr;
    if (c.item && !replay_) {
      heap_.push_back(taken_);
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
    taken_ = -1;
  }
  if (replay_) {
    if (replayed_ == script_bytes_) return nullptr;
    taken_ = script_[replayed_++];
    return cursors_[size_t(taken_)].item;
  }
  if (heap_.empty()) return nullptr;
  std::pop_heap(heap_.begin(), heap_.end(), later);
  taken_ = heap_.back();
  heap_.pop_back();
  return cursors_[size_t(taken_)].item;
}

bool KeyRuns::Replay(SortFile& file) { return Rewind(file, true); }

bool KeyRuns::PrepareSurvey() {
  size_t items = size_t(held_);
  for (const Run& r : runs_) items += size_t(r.count);
  if (script_) return true;
  script_ = static_cast<uint8_t*>(pc::MaxAvail() > int64_t(items) ? pc::HeapAlloc(items) : nullptr);
  if (!script_) {
    RaiseError(kErrInsufficientMemory, "Insufficient memory to sort keys: [Index_On]");
    return false;
  }
  script_bytes_ = items;
  return true;
}

bool KeyRuns::Survey(SortFile& file, RunStarts& starts, int32_t* rank) {
  const bool on_thread = runs_.empty();
  if (!Rewind(file, false)) return false;
  uint8_t prev[kMaxKey];
  for (int32_t p = 0;; ++p) {
    const uint8_t* it = Next();
    if (!it) {
      EndPass();
      return on_thread || !Failed();
    }
    starts.Note(p, p > 0 && CompareBytes(prev, it + 4, size_t(L_)) == 0);
    std::memcpy(prev, it + 4, size_t(L_));
    rank[Get32(it) - 1] = p;
    script_[p] = uint8_t(taken_);
    // The clock; a termination signal ends the program here.
    if (!on_thread && (p & 65535) == 65535) pc::TickPoint();
  }
}

void KeyRuns::EndPass() {
  if (read_) pc::HeapFree(read_, read_bytes_);
  read_ = nullptr;
  read_bytes_ = 0;
}

}  // namespace ix

// Index building and orders: option words, opening and closing order slots,
// Index_On with its paged sort, SET_ORDER_TO, CurrentOrder, REINDEX.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "index/index_internal.h"
#include "platform/console.h"
#include "platform/heap.h"

namespace ix {

namespace {

void* TakeHeap(size_t n) {
  if (pc::MaxAvail() <= int64_t(n)) return nullptr;
  return pc::HeapAlloc(n);
}

void GiveHeap(void*& p, size_t n) {
  if (p) pc::HeapFree(p, n);
  p = nullptr;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

size_t BaseStart(const std::string& name) {
  size_t p = name.find_last_of("/\\:");
  return p == std::string::npos ? 0 : p + 1;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

const char kSortFile[] = "843~~567.$$$";

// The work files of the build in progress (its new index file, and the sort
// file once it exists): removed on every way out of the build, and at program
// end when the program is ended in the middle of one (a termination signal
// at a progress point).
std::string g_build_work;
bool g_sort_file_open = false;

}  // namespace

// The file an index is built in before it replaces name: the name with the
// extension $$N.
std::string BuildWorkName(const std::string& name) {
  size_t base = BaseStart(name);
  size_t dot = name.find('.', base);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".$$N";
}

void RemoveBuildLeftovers() {
  if (!g_build_work.empty()) pc::FileDelete(g_build_work);
  g_build_work.clear();
  if (g_sort_file_open) pc::FileDelete(kSortFile);
  g_sort_file_open = false;
}

// Cuts the option words out of text and returns the file name: the name
// itself upper case (directories as given), ".IND" added without extension.
std::string ParseOptions(std::string text, bool* nocache, bool* soundex, bool* descending, std::string* bare) {
  std::string upper = UpperAscii(text);
  auto cut = [&](const char* word) {
    size_t p = upper.find(word);
    if (p == std::string::npos) return false;
    size_t n = std::strlen(word);
    upper.erase(p, n);
    text.erase(p, n);
    return true;
  };
  bool nc = cut(" NOCACHE");
  bool sx = cut(" SOUNDEX");
  bool ds = cut(" DESCENDING");
  if (nocache) *nocache = nc;
  if (soundex) *soundex = sx;
  if (descending) *descending = ds;
  std::string name = Trim(text);
  if (name.empty()) return name;
  size_t base = BaseStart(name);
  name = name.substr(0, base) + UpperAscii(name.substr(base));
  if (bare) *bare = name;
  if (name.find('.', base) == std::string::npos) name += ".IND";
  return name;
}

static bool SameIndexFile(const std::string& a, const std::string& b) {
  if (UpperAscii(a) == UpperAscii(b)) return true;
  return pc::FileExists(a) && pc::FileExists(b) && pc::SameFile(a, b);
}

bool FileOpenAsIndex(const std::string& name, int* area, int* slot) {
  for (int a = 1; a <= kAreas; ++a)
    for (int s = 1; s <= kSlots; ++s)
      if (areas[a].opened[s] && SameIndexFile(areas[a].opened[s]->name, name)) {
        if (area) *area = a;
        if (slot) *slot = s;
        return true;
      }
  return false;
}

void RebuildActive(AreaIndexes& a) {
  OpenIndex* old = a.active[1];
  for (int i = 1; i <= kSlots; ++i) a.active[i] = a.opened[i];
  if (a.order >= 2 && a.order <= kSlots) std::swap(a.active[1], a.active[a.order]);
  if (a.active[1] != old) {
    if (old) DetachFromCache(a, *old);
    if (a.active[1]) DetachFromCache(a, *a.active[1]);
    ClearCache(a);
  }
}

static void FreeIndex(OpenIndex*& ix) {
  if (!ix) return;
  void* block = ix->block;
  GiveHeap(block, kBlockBytes);
  ix->block = nullptr;
  GiveHeap(ix->key_token, size_t(ix->key_length) + 1);
  void* token = ix->token;
  delete ix;
  GiveHeap(token, kIndexRecordBytes);
  ix = nullptr;
}

void CloseSlot(AreaIndexes& a, uint8_t n) {
  OpenIndex* ix = a.opened[n];
  if (!ix) return;
  uint16_t error = 0;
  std::string text;
  if (ix->changed && ix->file >= 0) {
    uint16_t before = ErrorNumber;
    ErrorNumber = 0;
    WriteHeader(*ix);
    if (ErrorNumber != 0) {
      error = ErrorNumber;
      text = ContextText;
    } else {
      ErrorNumber = before;
    }
  }
  if (ix->file >= 0) {
    int err = pc::FileClose(ix->file);
    ix->file = -1;
    if (err && !error) {
      error = uint16_t(err);
      text = "Error closing index file: " + ix->name;
    }
  }
  for (int i = 1; i <= kSlots; ++i)
    if (a.active[i] == ix) a.active[i] = nullptr;
  a.opened[n] = nullptr;
  if (n == 1) {
    if (a.cache) {
      for (int i = 1; i <= kSlots; ++i)
        if (a.opened[i]) DetachFromCache(a, *a.opened[i]);
      void* c = a.cache;
      GiveHeap(c, kCacheBytes);
      a.cache = nullptr;
      ClearCache(a);
    }
    GiveHeap(a.scratch_token, kNodeBytes);
  }
  FreeIndex(ix);
  if (error) RaiseError(error, text);
}

// Opens and checks the file; fills ix (file, key length, node size, header).
static bool OpenAndValidate(OpenIndex& ix) {
  const std::string& name = ix.name;
  pc::Handle h = -1;
  int err = pc::FileOpen(name, pc::kRead, &h);
  if (err) {
    RaiseError(uint16_t(err), "Unable to open index: " + name);
    return false;
  }
  uint8_t head[kHeaderBytes] = {};
  uint32_t got = 0;
  err = pc::FileRead(h, head, kHeaderBytes, &got);
  if (!err && got != kHeaderBytes) err = 100;
  if (err) {
    pc::FileClose(h);
    RaiseError(uint16_t(err), "Error reading index file: " + name);
    return false;
  }
  err = pc::FileClose(h);
  if (err) {
    RaiseError(uint16_t(err), "Error closing index file: " + name);
    return false;
  }
  ix.key_length = head[10];
  ix.node_size = int32_t(head[10]) + kHeaderBytes;
  err = pc::FileOpen(name, pc::kReadWrite, &ix.file);
  if (err) {
    ix.file = -1;
    RaiseError(uint16_t(err), "Error opening index file: " + name);
    return false;
  }
  std::vector<uint8_t> rec(size_t(ix.node_size));
  int64_t pos;
  err = pc::FileSeek(ix.file, 0, pc::kFromStart, &pos);
  got = 0;
  if (!err) err = pc::FileRead(ix.file, rec.data(), uint32_t(ix.node_size), &got);
  if (!err && got != uint32_t(ix.node_size)) err = 100;
  if (err) {
    RaiseError(uint16_t(err), "Error reading index file: " + name);
    return false;
  }
  if (uint16_t(rec[0] | rec[1] << 8) != kSignature) {
    RaiseError(223, "Index file version mismatch: " + name);
    return false;
  }
  ix.header.first = Get32(&rec[2]);
  ix.header.last = Get32(&rec[6]);
  ix.header.key_length = rec[10];
  ix.header.count = Get32(&rec[13]);
  bool sized = false;
  ix.nodes = NodeCountOnDisk(ix, &sized);
  if (!sized) return false;
  if (ix.header.count != RecCount()) {
    RaiseError(222, "Index file corrupted. \r\nRecord count mismatch between " + name + " and " + TableName());
    return false;
  }
  // The node buffer holds keys of 1..100 bytes; any other length cannot be
  // this format's and is refused like a wrong KeyMaker length.
  if (ix.key_length < 1 || ix.key_length > kMaxKey) {
    std::string text = ix.key_maker ? ix.key_maker() : std::string();
    RaiseError(216, KeyLengthText(ix, text, " [Set_Index_To]"));
    return false;
  }
  bool ok = false;
  StoredKey(ix, " [Set_Index_To]", &ok);
  return ok;
}

static void SetIndexTo(const std::string& text, uint8_t n, KeyMaker key_maker) {
  if (n == 0 || n > kSlots) {
    RaiseError(220, "Index Order parameter out of range [Set_Index_To(<>," + text + "," + std::to_string(n) + ")]");
    return;
  }
  AreaIndexes* ap = Area();
  if (ap && ap->opened[n]) {
    CloseSlot(*ap, n);
    if (Failed()) return;
  }
  if (Trim(text).empty()) return;
  bool nocache = false, soundex = false, descending = false;
  // The checks before the extension is added name the file as given
  // (upper case, options cut out).
  std::string given;
  std::string name = ParseOptions(text, &nocache, &soundex, &descending, &given);
  if (!key_maker) {
    RaiseError(220, "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO(<>," + given + "," + std::to_string(n) + ")]");
    return;
  }
  if (!CurrentTable() || !ap) {
    RaiseError(215, "Attempt to open " + given + " index file with no DBF file open. [SET_INDEX_TO(<>," + given + "," +
                        std::to_string(n) + ")]");
    return;
  }
  AreaIndexes& a = *ap;
  int other_area = 0, other_slot = 0;
  if (FileOpenAsIndex(name, &other_area, &other_slot)) {
    std::string other = WorkArea[other_area] ? WorkArea[other_area]->file_name : std::string();
    RaiseError(220, "Index file already open: " + name + " for " + other + "\n\rAttempting to set index of same name for " +
                        TableName() + ". [Index_On]");
    return;
  }
  if (a.opened[n]) {
    RaiseError(254, "Internal error: IND pointer already allocated L:1145.");
    return;
  }
  if (n == 1 && a.cache) {
    RaiseError(254, "Internal error: Cache already allocated  (L1275).");
    return;
  }
  void* token = TakeHeap(kIndexRecordBytes);
  if (!token) {
    RaiseError(217, "Insufficient memory to open index: " + name);
    return;
  }
  OpenIndex* ix = new OpenIndex();
  ix->token = token;
  ix->name = name;
  ix->soundex = soundex;
  ix->descending = descending;
  ix->key_maker = key_maker;
  ix->cached = !nocache;
  bool took_scratch = false, took_cache = false;
  auto fail = [&]() {
    if (ix->file >= 0) pc::FileClose(ix->file);
    ix->file = -1;
    if (took_cache) {
      void* c = a.cache;
      GiveHeap(c, kCacheBytes);
      a.cache = nullptr;
      ClearCache(a);
    }
    if (took_scratch) GiveHeap(a.scratch_token, kNodeBytes);
    FreeIndex(ix);
  };
  if (n == 1 && !a.scratch_token) {
    a.scratch_token = TakeHeap(kNodeBytes);
    if (!a.scratch_token) {
      RaiseError(217, "Insufficient memory to open index: " + name);
      fail();
      return;
    }
    took_scratch = true;
  }
  if (n == 1 && !nocache && !IndexNoCache && pc::MaxAvail() > kCacheBytes) {
    a.cache = static_cast<uint8_t*>(pc::HeapAlloc(kCacheBytes));
    if (a.cache) {
      ClearCache(a);
      took_cache = true;
    }
  }
  if (!OpenAndValidate(*ix)) {
    fail();
    return;
  }
  ix->key_token = TakeHeap(size_t(ix->key_length) + 1);
  if (!ix->key_token) {
    RaiseError(217, "Insufficient memory to open index: " + name);
    fail();
    return;
  }
  // The read-ahead block is a convenience: without the memory, nodes are
  // read one by one.
  if (kBlockBytes / ix->node_size >= 2) ix->block = static_cast<uint8_t*>(TakeHeap(kBlockBytes));
  a.opened[n] = ix;
  if (n == 1) a.order = 1;
  RebuildActive(a);
  uint8_t s = 0;
  for (uint8_t i = 1; i <= kSlots; ++i)
    if (a.active[i] == ix) s = i;
  if (s == 0) {
    // Another order controls: the new index is not reachable before
    // SET_ORDER_TO, but it still follows every change.
    s = n;
  }
  auto remove = [&]() {
    for (int i = 1; i <= kSlots; ++i)
      if (a.active[i] == ix) a.active[i] = nullptr;
    a.opened[n] = nullptr;
    fail();
  };
  if (RecCount() == 0) {
    if (!ReadRecordAt(*ix, 1, ix->node)) {
      remove();
      return;
    }
    ix->current = ix->node;
    ix->at_top = ix->at_bottom = true;
  } else {
    uint8_t saved = selected_slot;
    selected_slot = s;
    bool ok = a.active[s] == ix ? FirstNode(s) : ReadRecordAt(*ix, 1, ix->node);
    if (ok && a.active[s] != ix) {
      // Not in the active table: walk it through the node buffer.
      ix->current = ix->node;
      WalkLimit limit(*ix);
      while (ok && Lesser(ix->current) != 0) {
        int32_t next = Lesser(ix->current);
        if (next < 0 || next > ix->nodes) {
          RaiseError(kErrCorruptedIndex, "Index file corrupted. \r\nNode " + std::to_string(next) + " named in " +
                                             ix->name + " lies outside the file");
          ok = false;
        } else {
          ok = limit.Step() && ReadRecordAt(*ix, next, ix->node);
        }
      }
    }
    selected_slot = saved;
    if (!ok) {
      remove();
      return;
    }
    ix->at_top = ix->header.first == 0;
    ix->at_bottom = ix->header.last == 0;
    if (n != 1 && s == 1) {
      // Opened into the slot of the current order: the new index controls
      // at once and follows the record the table is on.
      DoIndexGo();
      if (Failed()) {
        remove();
        return;
      }
    }
    if (n == 1) {
      int32_t r = Rec(ix->current);
      LoadRecord(r);
      while (!Failed() && !RecordVisible()) {
        int32_t was = NodeNo(ix->current);
        NextRec(1);
        if (Failed()) break;
        if (NodeNo(ix->current) == was) {
          // No visible record: end-of-file, as GoTop leaves it.
          int32_t end = RecCount() + 1;
          LoadRecord(end);
          if (!Failed()) GoEndOfFile(*ix);
          break;
        }
        r = Rec(ix->current);
        LoadRecord(r);
      }
      if (Failed()) {
        remove();  // the table stays where the error struck
        return;
      }
    }
  }
  bool ok = false;
  ix->current_key = StoredKey(*ix, " [Set_Index_To]", &ok);
  if (!ok) {
    remove();
    return;
  }
  DoSaveIndexKeys();
  if (Failed()) remove();
}

// ---- Index_On --------------------------------------------------------------------------------------
namespace {

// The sorted array of items, in page buffers, spilling to the sort file.
class SortArea {
 public:
  explicit SortArea(int key_length) : L_(key_length), item_size_(key_length + 7) {}
  ~SortArea() { Release(); }

  // Sizes and buffers from the free heap.
  bool Prepare() {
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
      RaiseError(217, "Insufficient memory to sort keys: [Index_On]");
      return false;
    }
    pivot_token_ = TakeHeap(size_t(item_size_));
    swap_token_ = TakeHeap(size_t(item_size_));
    if (!pivot_token_ || !swap_token_) {
      RaiseError(217, "Insufficient memory to sort keys: ");
      return false;
    }
    pivot_ = static_cast<uint8_t*>(pivot_token_);
    tmp_ = static_cast<uint8_t*>(swap_token_);
    for (int b = 0; b < P_; ++b) {
      void* p = TakeHeap(size_t(page_size_));
      if (!p) {
        RaiseError(217, "Insufficient memory to sort keys: ");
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
      RaiseError(254, "Sequence Number less than 0 [MakeIndex/IndexOn]");
      return nullptr;
    }
    if (k >= n_) {
      FlushTicks();
      RaiseError(254, "Sequence Number greater than Max [MakeIndex/IndexOn]");
      return nullptr;
    }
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
    if (n_ < 2) return true;
    struct Range {
      int32_t lo, hi;
    };
    std::vector<Range> stack;
    stack.reserve(64);
    int32_t lo = 0, hi = n_ - 1;
    for (;;) {
      while (lo < hi) {
        uint8_t* pv = Item((lo + hi) >> 1);
        if (!pv) return false;
        std::memcpy(pivot_, pv, size_t(item_size_));
        SetPivot();
        int32_t i = lo, j = hi;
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
        // The larger part waits; the smaller one is sorted next.
        if (j - lo > hi - i) {
          stack.push_back({lo, j});
          lo = i;
        } else {
          stack.push_back({i, hi});
          hi = j;
        }
      }
      if (stack.empty()) break;
      lo = stack.back().lo;
      hi = stack.back().hi;
      stack.pop_back();
    }
    FlushTicks();
    return true;
  }

  void Release() {
    FlushTicks();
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
      g_sort_file_open = false;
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
    g_sort_file_open = true;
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
      RaiseError(213, "Error reading sort page. [Index_On]");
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
  uint64_t ticks_ = 0;  // spinner steps not yet handed on
  int last_buffer_ = 0;  // buffer of the item Item returned last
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
};

// Collects node writes of a build in a window of consecutive node numbers and
// writes each run of them with one seek; nodes outside the window go straight
// to the file.
class NodeWriter {
 public:
  NodeWriter(OpenIndex& ix, const std::string& suffix) : ix_(ix), suffix_(suffix) {
    cap_ = 65536 / ix.node_size;
    token_ = TakeHeap(size_t(cap_) * size_t(ix.node_size));
    if (!token_) cap_ = 0;
    buf_ = static_cast<uint8_t*>(token_);
    dirty_.assign(size_t(cap_), false);
  }
  ~NodeWriter() { GiveHeap(token_, size_t(cap_) * size_t(ix_.node_size)); }

  bool Put(int32_t n, const uint8_t* node) {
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
  bool Write(int32_t n, const uint8_t* bytes, int32_t count) {
    int64_t pos;
    uint32_t size = uint32_t(count) * uint32_t(ix_.node_size);
    int err = pc::FileSeek(ix_.file, int64_t(n) * ix_.node_size, pc::kFromStart, &pos);
    uint32_t put = 0;
    if (!err) err = pc::FileWrite(ix_.file, bytes, size, &put);
    if (!err && put != size) err = 101;
    if (err) {
      RaiseError(uint16_t(err), "Error writing index file: " + ix_.name + suffix_);
      return false;
    }
    if (FlushAfterWrite && !CommitIndexFile(ix_.file)) return false;
    ix_.changed = true;
    return true;
  }

  OpenIndex& ix_;
  std::string suffix_;
  int32_t cap_ = 0;
  int32_t base_ = 1;
  void* token_ = nullptr;
  uint8_t* buf_ = nullptr;
  std::vector<bool> dirty_;
  bool any_ = false;
};

void Progress(const std::string& text) {
  if (IndexProgress) pc::Write(text);
}

std::string Width(int32_t v, int w) {
  char b[16];
  std::snprintf(b, sizeof b, "%*d", w, int(v));
  return b;
}

// Generates, sorts and writes the tree of an index over N > 1 records.
bool BuildTree(OpenIndex& ix, KeyMaker key_maker, int32_t count) {
  SortArea sort(ix.key_length);
  if (!sort.Prepare()) return false;
  Progress("Generating keys...");
  for (int32_t r = 1; r <= count; ++r) {
    int32_t rr = r;
    LoadRecord(rr);
    if (Failed()) return false;
    std::string text = key_maker();
    if (Failed()) return false;
    // A plain key is stored as the text itself.
    const bool plain = !ix.soundex && !ix.descending;
    std::string transformed;
    if (!plain) transformed = Transform(ix, text);
    const std::string& key = plain ? text : transformed;
    if (key.size() != ix.key_length) {
      RaiseError(216, KeyLengthText(ix, text, " [Index_On]"));
      return false;
    }
    if (!sort.Add(r, key)) return false;
    if (IndexProgress) Progress("\r" + std::to_string(r));
  }
  Progress("\r" + std::string(10, ' ') + "\rSorting keys...   ");
  if (!sort.Sort()) return false;
  Progress("Creating Index File...");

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

  NodeWriter writer(ix, ". [Index_On]");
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
    if (!writer.Put(f.self, node)) return false;
    SpinnerTick();
    if (IndexProgress) Progress("\r" + Width(f.self, 5));
    if (RecordReadProgress) RecordReadProgress();
    if (greater) stack.push_back({f.self, greater, mid + 1, f.hi});
    if (lesser) stack.push_back({f.self, lesser, f.lo, mid - 1});
  }
  if (!writer.Flush()) return false;
  uint8_t* first = sort.Item(0);
  if (!first) return false;
  ix.header.first = Get32(first);
  uint8_t* last = sort.Item(count - 1);
  if (!last) return false;
  ix.header.last = Get32(last);
  return true;
}

}  // namespace

static void IndexOn(const std::string& text, KeyMaker key_maker) {
  if (Trim(text).empty()) {
    RaiseError(220, "Index filename not specified. [Index_On/MakeIndex]");
    return;
  }
  bool soundex = false, descending = false;
  std::string name = ParseOptions(text, nullptr, &soundex, &descending);
  if (!CurrentTable()) {
    RaiseError(215, "Database not open attempting to index to " + name + ". [Index_On/MakeIndex]");
    return;
  }
  if (FileOpenAsIndex(name, nullptr, nullptr)) {
    RaiseError(214, name + "  [MakeIndex/INDEX_ON]");
    return;
  }
  if (!key_maker) {
    RaiseError(220, "Attempt to index with NIL KeyMaker. [Index_On/MakeIndex]");
    return;
  }
  OpenIndex ix;
  ix.name = name;
  ix.soundex = soundex;
  ix.descending = descending;
  ix.key_maker = key_maker;
  if (soundex) {
    ix.key_length = SoundexLength;
  } else {
    std::string key = key_maker();
    if (Failed()) return;
    if (key.empty() || key.size() > size_t(kMaxKey)) {
      ix.key_length = key.empty() ? 1 : kMaxKey;
      RaiseError(216, KeyLengthText(ix, key, " [Index_On]"));
      return;
    }
    ix.key_length = uint8_t(key.size());
  }
  ix.node_size = ix.key_length + kHeaderBytes;
  ix.header.key_length = ix.key_length;
  ix.header.count = RecCount();
  void* token = TakeHeap(kIndexRecordBytes);
  if (!token) {
    RaiseError(217, "Insufficient memory to create index " + name + ". [Index_On/MakeIndex]");
    return;
  }
  // The tree is written to a work file that replaces the index file in one
  // rename once it is whole: a build that fails or is cut off leaves the
  // index file as it was (or missing, as it was), never half written.
  const std::string work = BuildWorkName(name);
  auto finish = [&]() {
    if (ix.file >= 0) pc::FileClose(ix.file);
    ix.file = -1;
    if (!g_build_work.empty()) pc::FileDelete(g_build_work);
    g_build_work.clear();
    GiveHeap(token, kIndexRecordBytes);
  };
  int err = pc::FileCreate(work, &ix.file);
  if (err) {
    ix.file = -1;
    RaiseError(uint16_t(err), "Error creating index file: " + name);
    finish();
    return;
  }
  g_build_work = work;
  if (!WriteHeader(ix)) {
    finish();
    return;
  }
  int32_t count = RecCount();
  uint8_t node[kNodeBytes] = {};
  Put32(node + kNode, 1);
  node[kKeyLen] = ix.key_length;
  if (count == 0) {
    if (!WriteRecordAt(ix, 1, node)) {
      finish();
      return;
    }
  } else if (count == 1) {
    int32_t back = RecNo();
    if (back != 1) {
      int32_t one = 1;
      LoadRecord(one);
      if (Failed()) {
        finish();
        return;
      }
    }
    bool ok = false;
    std::string key = StoredKey(ix, " [Index_On]", &ok);
    if (ok && back != 1 && back >= 1) LoadRecord(back);
    if (!ok || Failed()) {
      finish();
      return;
    }
    Put32(node + kRec, 1);
    std::memcpy(node + kKey, key.data(), ix.key_length);
    if (!WriteRecordAt(ix, 1, node)) {
      finish();
      return;
    }
    ix.header.first = ix.header.last = 1;
  } else {
    int32_t back = RecNo();
    Indexing = true;
    bool ok = BuildTree(ix, key_maker, count);
    Indexing = false;
    if (ok && back >= 1) LoadRecord(back);
    if (!ok || Failed()) {
      finish();
      return;
    }
  }
  WriteHeader(ix);
  if (!Failed()) {
    err = pc::FileCommit(ix.file);
    if (err) RaiseError(uint16_t(err), "Error writing index file: " + name + ". [Index_On]");
  }
  if (!Failed()) {
    err = pc::FileClose(ix.file);
    ix.file = -1;
    if (err) RaiseError(uint16_t(err), "Error closing index file: " + name);
  }
  if (!Failed()) {
    err = pc::FileRename(work, name);
    if (err) RaiseError(uint16_t(err), "Error writing index file: " + name + ". [Index_On]");
    else g_build_work.clear();
  }
  finish();
}

static void ChangeOrder(AreaIndexes& a, uint8_t n, bool at_bottom);

static void SetOrderTo(uint8_t n) {
  std::string tag = " [SET_ORDER_TO(" + std::to_string(n) + ")]";
  if (!CurrentTable()) {
    RaiseError(215, "No database open in current work area" + tag);
    return;
  }
  AreaIndexes* ap = Area();
  if (!ap || !ap->active[1]) {
    RaiseError(221, "No primary index active. (DBF=" + TableName() + ")" + tag);
    return;
  }
  AreaIndexes& a = *ap;
  if (n == (AnyIndex(a) ? a.order : 0)) return;
  if (n == 0 || n > kSlots) {
    RaiseError(220, "Invalid Index Order Specified: SET_ORDER_TO. (DBF=" + TableName() + ")" + tag);
    return;
  }
  if (!a.opened[n]) {
    RaiseError(221, "Index not open.. (DBF=" + TableName() + ")" + tag);
    return;
  }
  ChangeOrder(a, n, a.active[1]->at_bottom);
}

// Makes opened slot n the controlling index and puts it on the current
// record (at_bottom: the area stays at end-of-file).
static void ChangeOrder(AreaIndexes& a, uint8_t n, bool at_bottom) {
  a.order = n;
  RebuildActive(a);
  OpenIndex& ix = *a.active[1];
  DetachFromCache(a, ix);
  ClearCache(a);
  selected_slot = 1;
  if (RecCount() == 0) {
    ix.at_top = ix.at_bottom = true;
  } else if (at_bottom) {
    int32_t end = RecCount() + 1;
    LoadRecord(end);
    if (Failed()) return;
    GoEndOfFile(ix);
  } else {
    DoIndexGo();
  }
  if (Failed()) return;
  DoSaveIndexKeys();
}

static void Reindex() {
  if (!CurrentTable()) {
    RaiseError(215, "No database open in current work area [REINDEX]");
    return;
  }
  AreaIndexes* ap = Area();
  if (!ap || !AnyIndex(*ap)) {
    RaiseError(221, "No open indexes with " + TableName() + " [REINDEX]");
    return;
  }
  AreaIndexes& a = *ap;
  uint8_t order = a.order;
  // Back to order 1 without looking records up: the indexes may no longer
  // match the table (Pack has just moved its records), and Set_Index_To of
  // slot 1 positions the table afresh.
  if (order != 1) {
    a.order = 1;
    RebuildActive(a);
  }
  for (uint8_t s = 1; s <= kSlots; ++s) {
    OpenIndex* ix = a.opened[s];
    if (!ix) continue;
    bool had_cache = s == 1 && a.cache != nullptr;
    bool soundex = ix->soundex, descending = ix->descending;
    KeyMaker km = ix->key_maker;
    std::string name = ix->name;
    CloseSlot(a, s);
    if (Failed()) return;
    std::string opts = name + (soundex ? " SOUNDEX" : "") + (descending ? " DESCENDING" : "");
    Guarded(true, [&] { IndexOn(opts, km); });
    if (Failed()) return;
    Guarded(true, [&] { SetIndexTo(opts + (had_cache ? "" : " NOCACHE"), s, km); });
    if (Failed()) return;
  }
  if (order != 1 && a.opened[order]) {
    if (a.active[1]) {
      SetOrderTo(order);
    } else {
      // Slot 1 was closed while this order controlled: nothing to exchange
      // from, the order simply comes back.
      ChangeOrder(a, order, RecNo() > RecCount());
    }
  }
}

}  // namespace ix

using namespace ix;

void Set_Index_To(const std::string& text, uint8_t n, KeyMaker key_maker) {
  Guarded(true, [&] { SetIndexTo(text, n, key_maker); });
}

void Index_On(const std::string& text, KeyMaker key_maker) {
  Guarded(true, [&] { IndexOn(text, key_maker); });
}

void SET_ORDER_TO(uint8_t n) {
  Guarded(true, [&] { SetOrderTo(n); });
}

uint8_t CurrentOrder() {
  return Guarded(false, []() -> uint8_t {
    if (!CurrentTable()) {
      RaiseError(215, "No database open in current work area [CurrentOrder]");
      return 0;
    }
    AreaIndexes* a = Area();
    return a && AnyIndex(*a) ? a->order : 0;
  });
}

void REINDEX() {
  Guarded(false, [] { Reindex(); });
}

void CloseIndexes() {
  Guarded(false, [] {
    AreaIndexes* a = Area();
    if (!a) return;
    uint16_t first_error = 0;
    std::string text;
    for (int s = kSlots; s >= 1; --s) {
      CloseSlot(*a, uint8_t(s));
      if (Failed() && !first_error) {
        first_error = ErrorNumber;
        text = ContextText;
      }
      ErrorNumber = 0;
    }
    a->order = 1;
    std::memset(a->active, 0, sizeof a->active);
    if (first_error) RaiseError(first_error, text);
  });
}

void CloseAllIndexes() {
  Guarded(false, [] {
    uint16_t first_error = 0;
    std::string text;
    for (int area = 1; area <= kAreas; ++area) {
      for (int s = kSlots; s >= 1; --s) {
        CloseSlot(areas[area], uint8_t(s));
        if (Failed() && !first_error) {
          first_error = ErrorNumber;
          text = ContextText;
        }
        ErrorNumber = 0;
      }
      areas[area].order = 1;
    }
    if (first_error) RaiseError(first_error, text);
  });
}

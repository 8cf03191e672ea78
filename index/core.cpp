// Index engine core: state, the call-scoped recovery point, node I/O, key
// making, walking the tree, FIND, IndexGo, the hooks and start-up.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "index/build_internal.h"
#include "index/index_internal.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "runtime/text.h"

// Keeps each area's open indexes as binary search trees in files and moves through them in key
// order. Record 0 of a file is the header and node 1 the root; ReadNode checks a node and makes it
// the current one, and the walks, FIND and DoIndexGo build on it. They share the selected area's
// slots, the current node of each index and the global error number, which is tested after steps
// that can fail. Public operations run inside Guarded, so that EnterGuard and LeaveGuard frame
// them. InitIndexEngine has to run first: it resets this state and fills the hooks through which
// the table code calls in.
bool Found = false;
bool ExactMatch = false;
bool FlushAfterWrite = false;
bool IndexProgress = false;
bool Indexing = false;
bool IndexNoCache = false;
bool IndexRunHints = true;
bool IndexSortMemory = true;
uint8_t SoundexLength = 4;
bool IndexEngineReady = false;

namespace ix {

// Indexed by area number from 1; Area refuses 0, so entry 0 is not reached through it.
AreaIndexes areas[kAreas + 1];
uint8_t selected_slot = 1;

// ---- Guard ------------------------------------------------------------------------
GuardState EnterGuard(bool clears_error) {
  // The caller's error number is set aside and zeroed, so that the Failed tests inside the
  // operation see only errors raised by the operation itself.
  GuardState g{ErrorScreenOn, ErrorNumber, clears_error};
  ErrorScreenOn = false;
  ErrorNumber = 0;
  return g;
}

// Without a new error, an operation that does not clear errors puts the earlier number back: saved
// 5 becomes 5 again, while with clears set it stays 0. A new error replaces the saved number in
// both cases.
void LeaveGuard(const GuardState& g) {
  ErrorScreenOn = g.screen;
  if (ErrorNumber == 0) {
    if (!g.clears) ErrorNumber = g.saved;
    return;
  }
  // Internal modes never outlive the operation that set them.
  selected_slot = 1;
  // In nested guards the inner one saved the screen as off, so the error is shown once, by the
  // outermost guard.
  if (ErrorScreenOn) ShowErrorScreen();
}

// ---- Areas ----------------------------------------------------------------------------
uint8_t CurrentArea() { return SelectedArea(); }

AreaIndexes* Area() {
  uint8_t a = SelectedArea();
  if (a < 1 || a > kAreas) return nullptr;
  return &areas[a];
}

// Looks in active, where slot 1 is the controlling order; AnyIndex goes through opened instead,
// which tells whether a slot is in use whatever the order. Gives nullptr for a bad area, a slot
// out of range or an empty slot, and callers that dereference the result must have ruled these
// out.
OpenIndex* Slot(uint8_t s) {
  AreaIndexes* a = Area();
  if (!a || s < 1 || s > kSlots) return nullptr;
  return a->active[s];
}

bool AnyIndex(const AreaIndexes& a) {
  for (int i = 1; i <= kSlots; ++i)
    if (a.opened[i]) return true;
  return false;
}

std::string TableName() { return DbfName(); }

// ---- File routines -----------------------------------------------------------------------
bool CommitIndexFile(pc::Handle h) {
  if (pc::FileCommit(h) != 0) {
    RaiseError(kErrCannotDuplicateHandle, "Unable to flush file  [Index4.FlushFile]");
    return false;
  }
  return true;
}

// Record n of the file (n >= 0, 0 the header) as the view of ViewIndexNodes
// shows it, or nullptr without a view or beyond it.
static const uint8_t* ViewedRecord(const OpenIndex& ix, int32_t n) {
  if (!ix.view || ix.view_file != ix.file || n < 0 || (int64_t(n) + 1) * ix.node_size > ix.view_size) return nullptr;
  return ix.view + int64_t(n) * ix.node_size;
}

// Node reads come from the view of the file while there is one, else go
// through the read-ahead block when the index has one: the
// nodes of a subtree of a built file lie close together, so one read serves
// the last levels of a descent and most steps of a walk.
bool ReadRecordAt(OpenIndex& ix, int32_t n, uint8_t* buf) {
  const uint32_t size = uint32_t(ix.node_size);
  if (const uint8_t* viewed = ViewedRecord(ix, n)) {
    std::memcpy(buf, viewed, size);
    return true;
  }
  if (ix.block && n >= 1) {
    if (n >= ix.block_first && n < ix.block_first + ix.block_count) {
      std::memcpy(buf, ix.block + size_t(n - ix.block_first) * size, size);
      return true;
    }
    int32_t per_block = int32_t(kBlockBytes / size);
    int32_t first = n - (n - 1) % per_block;
    int64_t pos;
    ix.block_count = 0;
    int err = pc::FileSeek(ix.file, int64_t(first) * size, pc::kFromStart, &pos);
    uint32_t got = 0;
    if (!err) err = pc::FileRead(ix.file, ix.block, uint32_t(per_block) * size, &got);
    if (!err) {
      ix.block_first = first;
      ix.block_count = int32_t(got / size);
      if (n < first + ix.block_count) {
        std::memcpy(buf, ix.block + size_t(n - first) * size, size);
        return true;
      }
      err = kErrDiskRead;
    }
    RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
    return false;
  }
  int err = pc::FileReadAllAt(ix.file, int64_t(n) * ix.node_size, buf, size, kErrDiskRead);
  if (err) {
    RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
    return false;
  }
  return true;
}

bool WriteRecordAt(OpenIndex& ix, int32_t n, const uint8_t* buf) {
  int64_t pos;
  int err = pc::FileSeek(ix.file, int64_t(n) * ix.node_size, pc::kFromStart, &pos);
  if (err) {
    RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
    return false;
  }
  err = pc::FileWriteAll(ix.file, buf, uint32_t(ix.node_size));
  if (ix.block && n >= ix.block_first && n < ix.block_first + ix.block_count) {
    if (err)
      ix.block_count = 0;  // what the file holds now is unknown
    else
      std::memcpy(ix.block + size_t(n - ix.block_first) * size_t(ix.node_size), buf, size_t(ix.node_size));
  }
  if (err) {
    RaiseError(uint16_t(err), "Error writing index file: " + ix.name);
    return false;
  }
  if (n >= 1) NoteNode(ix, n, Get32(buf + kRec));
  if (n > ix.nodes) ix.nodes = n;
  if (FlushAfterWrite && !CommitIndexFile(ix.file)) return false;
  ix.changed = true;
  return true;
}

void NoteNode(OpenIndex& ix, int32_t n, int32_t rec) {
  RunMap& m = ix.runs;
  // Record numbers of 0 or less belong to no table record, and without a map there is nothing to
  // keep.
  if (!m.node_map || rec <= 0) return;
  if (size_t(rec) >= m.node_of.size()) {
    // At least doubles, so that a table growing record by record does not reallocate each time:
    // with 101 entries, record 101 asks for max(102, 202) = 202.
    size_t want = std::max(size_t(rec) + 1, m.node_of.size() * 2);
    size_t bytes = want * sizeof(int32_t);
    // The map grows with the table; without the memory it is dropped and
    // key upkeep walks the runs as it would without it.
    if (m.token) pc::HeapFree(m.token, m.token_bytes);
    // The numbers live in the vector; the token is a heap block of the same size that holds their
    // share of the heap budget. The old token is freed first so that its bytes are available to
    // the new one.
    m.token = pc::MaxAvail() > int64_t(bytes) ? pc::HeapAlloc(bytes) : nullptr;
    if (!m.token) {
      m.token_bytes = 0;
      m.node_map = false;
      std::vector<int32_t>().swap(m.node_of);
      return;
    }
    m.token_bytes = bytes;
    m.node_of.resize(want, 0);
  }
  m.node_of[size_t(rec)] = n;
}

bool BuildNodeMap(OpenIndex& ix) {
  RunMap& m = ix.runs;
  if (m.node_map) return true;
  if (!IndexRunHints) return false;
  bool ok = false;
  int32_t nodes = NodeCountOnDisk(ix, &ok);
  if (!ok) return false;
  size_t want = size_t(std::max(nodes, RecCount())) + 1;
  size_t bytes = want * sizeof(int32_t);
  if (pc::MaxAvail() <= int64_t(bytes)) return false;
  m.token = pc::HeapAlloc(bytes);
  if (!m.token) return false;
  m.token_bytes = bytes;
  m.node_of.assign(want, 0);
  // One pass over the file. Chains of equal keys laid out node after node
  // (as a build writes a run of equal keys) are noted on the way, so that
  // no descent has to walk them first.
  struct Segment {
    int32_t first = 0, last = 0;
    std::string key;
  } seg;
  int32_t prev_greater = 0;
  auto close = [&] {
    if (seg.first != 0 && seg.last - seg.first + 1 >= kChainNote && IndexRunHints && !m.chains.count(seg.key)) {
      m.chains[seg.key] = KeyChain{seg.first, seg.last};
      for (int32_t k = seg.first; k <= seg.last; ++k) m.MarkChain(k, true);
    }
    seg.first = 0;
  };
  bool read = ReadEveryNode(ix, nodes, [&](int32_t n, const uint8_t* node) {
    int32_t rec = Get32(node + kRec);
    if (rec > 0 && size_t(rec) < m.node_of.size()) m.node_of[size_t(rec)] = n;
    const std::string_view key = KeyOf(ix, node);
    if (seg.first != 0 && prev_greater == n && Parent(node) == n - 1 && Lesser(node) == 0 && key == seg.key) {
      seg.last = n;
    } else {
      close();
      seg.first = seg.last = n;
      seg.key.assign(key);
    }
    prev_greater = Greater(node);
  });
  close();
  if (!read) {
    DropRunMap(ix);
    m.ForgetChains();
    return false;
  }
  m.node_map = true;
  return true;
}

void DropRunMap(OpenIndex& ix) {
  RunMap& m = ix.runs;
  if (m.token) pc::HeapFree(m.token, m.token_bytes);
  m.token = nullptr;
  m.token_bytes = 0;
  m.node_map = false;
  // Swapping with an empty vector really frees the memory, where clear would keep the capacity.
  // With the token set to null above, a second call does no harm.
  std::vector<int32_t>().swap(m.node_of);
  m.run_end.clear();
}

bool WriteHeader(OpenIndex& ix) {
  uint8_t rec[kNodeBytes] = {};
  coding::PutLe16(rec + ixfmt::kSignatureOffset, kSignature);
  Put32(rec + ixfmt::kFirstOffset, ix.header.first);
  Put32(rec + ixfmt::kLastOffset, ix.header.last);
  rec[ixfmt::kKeyLengthOffset] = ix.header.key_length;
  Put32(rec + ixfmt::kCountOffset, ix.header.count);
  if (!WriteRecordAt(ix, 0, rec)) return false;
  ix.changed = false;
  ix.on_disk = ix.header;
  return true;
}

bool SyncHeader(OpenIndex& ix) {
  const Header& h = ix.header;
  const Header& d = ix.on_disk;
  if (h.first == d.first && h.last == d.last && h.key_length == d.key_length && h.count == d.count) return true;
  return WriteHeader(ix);
}

int32_t NodeCountOnDisk(OpenIndex& ix, bool* ok) {
  int64_t size = 0;
  int err = pc::FileSize(ix.file, &size);
  if (err) {
    RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
    *ok = false;
    return 0;
  }
  *ok = true;
  // The header takes one record, so 330 bytes at 30 a node are 11 records and 10 nodes. The
  // division drops an incomplete record at the end.
  return int32_t(size / ix.node_size) - 1;
}

bool RecordInTable(const OpenIndex& ix, int32_t n, int32_t rec, int32_t count) {
  if ((rec >= 1 && rec <= count) || (rec == 0 && count == 0)) return true;
  RaiseError(kErrCorruptedIndex, "Index file corrupted. \r\nNode " + std::to_string(n) + " of " + ix.name +
                                     " names record " + std::to_string(rec) + " of " + TableName() + ", which has " +
                                     std::to_string(count) + " records");
  return false;
}

void LoopError(const OpenIndex& ix) {
  RaiseError(kErrCorruptedIndex, "Index file corrupted. \r\nThe nodes of " + ix.name + " link in a loop");
}

bool WalkStep(OpenIndex& ix, int8_t dir) {
  if (ix.walk_dir != dir) {
    ix.walk_dir = dir;
    ix.walk_steps = 0;
  }
  // A walk in one direction cannot take more steps than there are nodes unless links form a loop.
  // With 10 nodes, 11 steps pass and the twelfth raises the error; turning round starts the count
  // again.
  if (++ix.walk_steps <= ix.nodes + 1) return true;
  ResetWalk(ix);
  LoopError(ix);
  return false;
}

// Makes an artificial current node without a record, which stands for the position past the end.
// Its parent field carries the last real node, from which PrevRec finds its way back; 0 means
// there is none.
void UseScratch(OpenIndex& ix, int32_t parent) {
  AreaIndexes* a = Area();
  if (!a) return;
  uint8_t* s = a->scratch;
  std::memset(s, 0, kNodeBytes);
  Put32(s + kRec, 0);
  Put32(s + kNode, kScratchNode);
  Put32(s + kParent, parent);
  ix.current = s;
}

void DetachFromCache(AreaIndexes& a, OpenIndex& ix) {
  // Current may point straight into the cache. Copying the node into the index's own buffer keeps
  // the position valid once the cache is emptied or passes to another index.
  if (a.cache && ix.current >= a.cache && ix.current < a.cache + kCacheBytes) {
    std::memcpy(ix.node, ix.current, kNodeBytes);
    ix.current = ix.node;
  }
}

void ClearCache(AreaIndexes& a) {
  if (a.cache) std::memset(a.cache, 0, kCacheBytes);
  std::memset(a.cache_node, 0, sizeof a.cache_node);
  std::memset(a.cache_probe_node, 0, sizeof a.cache_probe_node);
  std::memset(a.cache_probe_slot, 0, sizeof a.cache_probe_slot);
  a.cache_used = 0;
}

// Keeps the top 9 bits of the 32-bit product, which scatters neighbouring numbers: node 1 starts
// at 316 and node 2 at 120.
static unsigned Probe(int32_t n) { return (uint32_t(n) * 2654435761u) >> 23; }  // 0..511

uint8_t* CacheFind(AreaIndexes& a, int32_t n) {
  if (!a.cache || n <= 0) return nullptr;
  // The search ends at an empty entry, and there is one: the probe table has twice as many entries
  // as CacheTake hands out slots. Node 0 cannot be looked up because 0 marks an empty entry.
  for (unsigned i = Probe(n);; i = (i + 1) & (2 * kCacheNodes - 1)) {
    if (a.cache_probe_node[i] == n) return a.cache + size_t(a.cache_probe_slot[i]) * kNodeBytes;
    if (a.cache_probe_node[i] == 0) return nullptr;
  }
}

static uint8_t* CacheTake(AreaIndexes& a, int32_t n) {
  // Nothing is evicted; a full cache gives nullptr and the caller keeps using its own buffer. The
  // caller must have missed in CacheFind first, or the node would be entered twice, and must fill
  // the returned slot.
  if (!a.cache || n <= 0 || a.cache_used >= kCacheNodes) return nullptr;
  int slot = a.cache_used++;
  a.cache_node[slot] = n;
  unsigned i = Probe(n);
  while (a.cache_probe_node[i] != 0) i = (i + 1) & (2 * kCacheNodes - 1);
  a.cache_probe_node[i] = n;
  a.cache_probe_slot[i] = int16_t(slot);
  return a.cache + size_t(slot) * kNodeBytes;
}

// A node read from the file holds its own number: one that names another
// was written elsewhere or damaged, and is not followed (its number would be
// taken over by the next deletion and insertion).
static bool NamesItself(const OpenIndex& ix, int32_t n, const uint8_t* node) {
  if (NodeNo(node) == n) return true;
  RaiseError(kErrCorruptedIndex, "Index file corrupted. \r\nNode " + std::to_string(n) + " of " + ix.name +
                                     " names itself node " + std::to_string(NodeNo(node)));
  return false;
}

// A node read from the file, before anything uses it: it names itself and a
// record of the table (record 0 only in the root of an empty index).
static bool SoundNode(const OpenIndex& ix, int32_t n, const uint8_t* node) {
  return NamesItself(ix, n, node) && RecordInTable(ix, n, Rec(node), RecCount());
}

bool ReadNode(uint8_t s, int32_t n, int depth) {
  AreaIndexes* a = Area();
  OpenIndex& ix = *a->active[s];
  if (n == kScratchNode) {
    ix.current = a->scratch;
    return true;
  }
  if (n == 0) {
    RaiseError(kErrInternalError, "Invalid Node Number (0) in DBF Area " + std::to_string(CurrentArea()) + ", Order " +
                                      std::to_string(s) + " " + ix.name);
    return false;
  }
  if (n < 0 || n > ix.nodes) {
    RaiseError(kErrCorruptedIndex, "Index file corrupted. \r\nNode " + std::to_string(n) + " named in " + ix.name +
                                       " lies outside the file");
    return false;
  }
  if (s == 1 && a->cache) {
    if (uint8_t* slot = CacheFind(*a, n)) {
      ix.current = slot;
      return true;
    }
    if (depth >= 1 && depth <= kCacheDepth) {
      if (!ReadRecordAt(ix, n, ix.node) || !SoundNode(ix, n, ix.node)) return false;
      if (uint8_t* slot = CacheTake(*a, n)) {
        std::memcpy(slot, ix.node, kNodeBytes);
        ix.current = slot;
        return true;
      }
      ix.current = ix.node;
      return true;
    }
  }
  if (!ReadRecordAt(ix, n, ix.node) || !SoundNode(ix, n, ix.node)) return false;
  ix.current = ix.node;
  return true;
}

bool WriteNode(uint8_t s, int32_t n, const uint8_t* bytes) {
  AreaIndexes* a = Area();
  OpenIndex& ix = *a->active[s];
  if (!WriteRecordAt(ix, n, bytes)) return false;
  if (s == 1) {
    // The file is written first, so a failed write leaves the cached copy alone. When bytes
    // already is the cache slot, it needs no copying.
    if (uint8_t* slot = CacheFind(*a, n))
      if (slot != bytes) std::memcpy(slot, bytes, kNodeBytes);
  }
  return true;
}

// ---- Keys -----------------------------------------------------------------------------------
std::string Transform(const OpenIndex& ix, std::string text) {
  // The sound code wins over descending. Otherwise descending order comes from inverting the
  // bytes: A (41 hex) becomes BE and B (42) becomes BD, so B sorts first. Inverting again restores
  // the text, which DoIndexGo uses for its messages.
  if (ix.soundex) return Soundex(text);
  if (ix.descending)
    for (char& c : text) c = char(uint8_t(c) ^ 0xFF);
  return text;
}

static std::string Right3(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%3d", v);
  return b;
}

std::string KeyLengthText(const OpenIndex& ix, const std::string& key, const std::string& tag) {
  return "Incorrect key length returned by user defined key maker.\r\nExpected Length= " + Right3(ix.key_length) +
         "\r\nKey= [" + key + "] " + ix.name + tag;
}

std::string StoredKey(OpenIndex& ix, const std::string& tag, bool* ok) {
  *ok = false;
  if (!ix.key_maker) {
    RaiseError(kErrInvalidParameter, "Index has no KeyMaker: " + ix.name + tag);
    return {};
  }
  std::string text = ix.key_maker();
  if (Failed()) return {};
  // An untransformed text is the key itself: taken over, not copied (every
  // move makes the key of each open index).
  const bool plain = !ix.soundex && !ix.descending;
  std::string key = plain ? std::move(text) : Transform(ix, text);
  if (key.size() != ix.key_length) {
    RaiseError(kErrInvalidSize, KeyLengthText(ix, plain ? key : text, tag));
    return {};
  }
  *ok = true;
  return key;
}

}  // namespace ix

std::string Soundex(const std::string& text) {
  // One digit for each letter from A to Z, with 0 for letters that add nothing to the code.
  static const char digits[27] = "01230120022455012623010202";
  size_t n = SoundexLength ? SoundexLength : 4;
  std::string code(n, '0');
  if (text.empty()) return code;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  char first = up(text[0]);
  code[0] = first;
  // The first letter's own digit counts as already used: in Jackson, J has 2, the a resets it, c
  // adds 2, k and s repeat it and n adds 5, which gives J250.
  char prev = (first >= 'A' && first <= 'Z') ? digits[first - 'A'] : '0';
  size_t filled = 1;
  for (size_t i = 1; i < text.size() && filled < n; ++i) {
    char c = up(text[i]);
    // Blanks and other characters are passed over without touching prev, so equal digits on both
    // sides of them still merge, while a letter with digit 0 separates them.
    if (c < 'A' || c > 'Z') continue;
    char d = digits[c - 'A'];
    if (d != prev && d != '0') code[filled++] = d;
    prev = d;
  }
  return code;
}

namespace ix {

// ---- Walking ------------------------------------------------------------------------------------
bool FirstNode(uint8_t s) {
  OpenIndex& ix = *Slot(s);
  ResetWalk(ix);
  WalkLimit limit(ix);
  int depth = 1;
  if (!ReadNode(s, 1, depth)) return false;
  // The smallest key lies at the end of the lesser links from the root. The growing depth lets
  // ReadNode cache the upper part of the path, and the limit stops links that form a loop.
  while (Lesser(ix.current) != 0)
    if (!limit.Step() || !ReadNode(s, Lesser(ix.current), ++depth)) return false;
  return true;
}

bool LastNode(uint8_t s) {
  OpenIndex& ix = *Slot(s);
  ResetWalk(ix);
  WalkLimit limit(ix);
  int depth = 1;
  if (!ReadNode(s, 1, depth)) return false;
  while (Greater(ix.current) != 0)
    if (!limit.Step() || !ReadNode(s, Greater(ix.current), ++depth)) return false;
  return true;
}

// Steps to the next node in key order and returns its record. At the end it stays put and returns
// the same record with at_bottom set; 0 means an error was raised, so callers test Failed as well.
int32_t NextRec(uint8_t s) {
  OpenIndex& ix = *Slot(s);
  if (RecCount() == 0) {
    ix.at_top = ix.at_bottom = true;
    return Rec(ix.current);
  }
  if (NodeNo(ix.current) == kScratchNode) {
    ix.at_bottom = true;
    ix.at_top = false;
    return Rec(ix.current);
  }
  ix.at_bottom = Rec(ix.current) == ix.header.last;
  ix.at_top = false;
  if (ix.at_bottom) return Rec(ix.current);
  if (!WalkStep(ix, +1)) return 0;
  WalkLimit limit(ix);
  if (Greater(ix.current) != 0) {
    if (!ReadNode(s, Greater(ix.current))) return 0;
    while (Lesser(ix.current) != 0)
      if (!limit.Step() || !ReadNode(s, Lesser(ix.current))) return 0;
    return Rec(ix.current);
  }
  if (Parent(ix.current) == 0) return Rec(ix.current);
  // A copy is needed, because reading the parents can overwrite the buffer that the key lies in.
  std::string key(KeyOf(ix, ix.current));
  int32_t start = NodeNo(ix.current);
  while (Parent(ix.current) != 0) {
    if (!limit.Step() || !ReadNode(s, Parent(ix.current))) return 0;
    // Equal keys hang in the greater subtree of the node they equal, so an ancestor with the same
    // key comes earlier and is climbed past. PrevRec accepts such an ancestor for the same reason.
    if (CompareBytes(KeyOf(ix, ix.current), key) > 0) return Rec(ix.current);
  }
  // No ancestor comes later, so the starting node is restored. Callers recognise this by the
  // unchanged node number.
  if (!ReadNode(s, start)) return 0;
  return Rec(ix.current);
}

int32_t PrevRec(uint8_t s) {
  OpenIndex& ix = *Slot(s);
  ix.at_top = Rec(ix.current) == ix.header.first;
  ix.at_bottom = false;
  if (ix.at_top) return Rec(ix.current);
  if (!WalkStep(ix, -1)) return 0;
  WalkLimit limit(ix);
  if (Lesser(ix.current) != 0) {
    if (!ReadNode(s, Lesser(ix.current))) return 0;
    while (Greater(ix.current) != 0)
      if (!limit.Step() || !ReadNode(s, Greater(ix.current))) return 0;
    return Rec(ix.current);
  }
  if (NodeNo(ix.current) == kScratchNode) {
    // From the position past the end, one step back is the last real node, which UseScratch kept
    // in the parent field.
    int32_t last = Parent(ix.current);
    if (last == 0) return Rec(ix.current);
    if (!ReadNode(s, last)) return 0;
    return Rec(ix.current);
  }
  if (Parent(ix.current) == 0) return Rec(ix.current);
  std::string key(KeyOf(ix, ix.current));
  int32_t start = NodeNo(ix.current);
  while (Parent(ix.current) != 0) {
    if (!limit.Step() || !ReadNode(s, Parent(ix.current))) return 0;
    if (CompareBytes(KeyOf(ix, ix.current), key) <= 0) return Rec(ix.current);
  }
  if (!ReadNode(s, start)) return 0;
  return Rec(ix.current);
}

void GoEndOfFile(OpenIndex& ix) {
  if (!LastNode(1)) return;
  // An index of an empty table still has a root, with record 0; it does not count as a last node.
  int32_t last = Rec(ix.current) == 0 ? 0 : NodeNo(ix.current);
  ix.at_bottom = true;
  ix.at_top = false;
  UseScratch(ix, last);
}

// Puts slot s on the first node in key order whose key, cut to the length of
// s_key (the whole key when whole is set), equals s_key. The descent keeps
// going left from every match, so it lands on the first of them whatever
// node it met first. False (nothing moved) when no node matches.
static bool LowerBound(uint8_t s, std::string_view key, bool* found) {
  OpenIndex& ix = *Slot(s);
  *found = false;
  int32_t n = 1;
  int32_t match = 0;
  int depth = 0;
  ResetWalk(ix);
  WalkLimit limit(ix);
  ChainWalk chain(ix);
  while (n != 0) {
    if (!limit.Step() || !ReadNode(s, n, ++depth)) return false;
    std::string_view t = KeyOf(ix, ix.current);
    if (t.size() > key.size()) t = t.substr(0, key.size());
    int c = CompareBytes(key, t);
    if (c > 0) {
      // A chain of equal keys below the search text: noted when long, and
      // gone past at once when noted.
      if (!PassChain(s, depth, chain)) return false;
      n = Greater(ix.current);
    } else {
      chain.End();
      if (c == 0 && Rec(ix.current) != 0) {
        match = NodeNo(ix.current);
        // A whole key: the lesser subtree holds only smaller keys.
        if (key.size() == ix.key_length) break;
      }
      n = Lesser(ix.current);
    }
  }
  if (match == 0) return true;
  *found = true;
  return ReadNode(s, match);
}

static bool Matches(const OpenIndex& ix, std::string_view key) {
  std::string_view t = KeyOf(ix, ix.current);
  if (t.size() > key.size()) t = t.substr(0, key.size());
  return Rec(ix.current) != 0 && t == key;
}

void DoFind(const std::string& text) {
  Found = false;
  if (NoDatabaseInUse("FIND")) return;
  uint8_t s = selected_slot;
  OpenIndex* ixp = Slot(s);
  if (!ixp) {
    RaiseError(kErrIndexNotOpen, "Index not open. while searching for \"" + text + "\" in " + TableName() + " [FIND]");
    return;
  }
  OpenIndex& ix = *ixp;
  // Nothing to search for: Found stays false and neither the table nor the index moves.
  if (text.empty() || RecCount() == 0) return;
  std::string key = text;
  // Padding to the full length leaves out longer keys: with 5-byte keys, AB becomes AB and three
  // blanks and no longer matches ABC. It comes before the transformation because the stored blanks
  // are transformed too.
  if (ExactMatch && key.size() < ix.key_length) key.append(ix.key_length - key.size(), ' ');
  // The search text takes the stored form of the keys (a SOUNDEX index that
  // is also descending stores the plain sound code).
  key = Transform(ix, key);
  if (key.size() > ix.key_length) key.resize(ix.key_length);
  bool found = false;
  if (!LowerBound(s, key, &found)) return;
  if (found) {
    Found = true;
    ix.at_top = ix.at_bottom = false;
  }
  // Only the controlling order moves the table. Records that are not visible are stepped over
  // while the key still matches, and Found is withdrawn if none of them is visible.
  if (Found && s == 1) {
    int32_t r = Rec(ix.current);
    LoadRecord(r);
    if (Failed()) return;
    while (!RecordVisible()) {
      int32_t was = NodeNo(ix.current);
      NextRec(s);
      if (Failed()) return;
      if (NodeNo(ix.current) == was || !Matches(ix, key)) {
        Found = false;
        break;
      }
      r = Rec(ix.current);
      LoadRecord(r);
      if (Failed()) return;
    }
    ix.at_top = ix.at_bottom = false;
  }
  if (!Found) {
    // A failed search leaves the table one past its last record and the controlling index at the
    // matching end position, so the two stay in step.
    int32_t end = RecCount() + 1;
    LoadRecord(end);
    if (Failed()) return;
    OpenIndex* control = Slot(1);
    if (control) {
      selected_slot = 1;
      GoEndOfFile(*control);
      selected_slot = s;
      if (Failed()) return;
    }
  }
  DoSaveIndexKeys();
}

void DoIndexGo() {
  OpenIndex* ixp = Slot(1);
  if (!ixp) return;
  OpenIndex& ix = *ixp;
  int32_t r = RecNo();
  if (r > RecCount()) {
    GoEndOfFile(ix);
    return;
  }
  if (r == 0) {
    ix.at_top = ix.at_bottom = true;
    UseScratch(ix, 0);
    return;
  }
  bool ok = false;
  std::string key = StoredKey(ix, " [GO]", &ok);
  if (!ok) return;
  std::string shown = TrimRight(ix.soundex || !ix.descending ? key : Transform(ix, key));
  bool found = NodeOfRecord(1, key);
  if (Failed()) return;
  if (!found && !LowerBound(1, key, &found)) return;
  if (!found) {
    RaiseError(kErrBeyondRange, "Key: \"" + shown + "\" not in index: " + ix.name + ". [GO]");
    return;
  }
  // Inside a run of equal keys the search of the run finds the record's node
  // in a few reads, else the node map at once.
  if (Rec(ix.current) != r && !FindInRun(1, key) && !Failed() && BuildNodeMap(ix) && !NodeOfRecord(1, key)) {
    if (Failed()) return;
    bool again = false;
    if (!LowerBound(1, key, &again)) return;
  }
  if (Failed()) return;
  while (Rec(ix.current) != r) {
    int32_t was = NodeNo(ix.current);
    NextRec(1);
    if (Failed()) return;
    if (NodeNo(ix.current) == was || !Matches(ix, key)) {
      RaiseError(kErrBeyondRange, "Record with key: \"" + shown + "\" not in index: " + ix.name + ". [GO]");
      return;
    }
  }
  ix.at_top = ix.at_bottom = false;
}

}  // namespace ix

using namespace ix;

// ---- Public walking operations and hooks ---------------------------------------------
bool IndexActive() {
  AreaIndexes* a = Area();
  return a && CurrentTable() && a->active[1] != nullptr;
}

void FIND(const std::string& key) {
  Guarded(true, [&] {
    // The public search goes by the controlling order, whichever slot was selected before.
    selected_slot = 1;
    DoFind(key);
  });
}

namespace {

// FindFirstRec / FindLastRec: moves the selected index to its end node with
// step and reports that node's record; 221 with the routine's text when the
// slot is empty.
int32_t FindEndRec(bool (*step)(uint8_t), const char* not_open) {
  return Guarded(false, [&]() -> int32_t {
    OpenIndex* ix = Slot(selected_slot);
    if (!ix) {
      RaiseError(kErrIndexNotOpen, not_open);
      return 0;
    }
    if (!step(selected_slot)) return 0;
    // Standing on an end node is not yet being past it, so both flags are set only when the header
    // names no record, as in an empty index.
    ix->at_top = ix->header.first == 0;
    ix->at_bottom = ix->header.last == 0;
    return Rec(ix->current);
  });
}


// ---- Looking ahead ---------------------------------------------------------------------
// The node n as the view shows it, or nullptr outside the view.
const uint8_t* ViewedNode(const OpenIndex& ix, int32_t n) { return n >= 1 ? ViewedRecord(ix, n) : nullptr; }

// The node after n in key order as NextRec would find it, taken from the view
// without moving the index; 0 at the end, outside the view, or where the way
// there is longer than a look-ahead should go (*long_way set then).
int32_t ViewedSuccessor(const OpenIndex& ix, int32_t n, bool* long_way) {
  constexpr int kMostSteps = 48;
  const uint8_t* p = ViewedNode(ix, n);
  if (!p || Rec(p) == ix.header.last) return 0;
  if (Greater(p) != 0) {
    n = Greater(p);
    for (int k = 0;; ++k) {
      if (!(p = ViewedNode(ix, n))) return 0;
      if (Lesser(p) == 0) return n;
      if (k == kMostSteps) break;
      n = Lesser(p);
    }
    *long_way = true;
    return 0;
  }
  const std::string_view key = KeyOf(ix, p);
  for (int k = 0; k < kMostSteps && Parent(p) != 0; ++k) {
    n = Parent(p);
    if (!(p = ViewedNode(ix, n))) return 0;
    if (CompareBytes(KeyOf(ix, p), key) > 0) return n;
  }
  *long_way = Parent(p) != 0;
  return 0;
}

// After a step forward: the places ahead are kept kAhead deep, and the
// record of each place that joins them is named to the routine.
void LookAhead(OpenIndex& ix) {
  const int32_t here = ix.current ? NodeNo(ix.current) : 0;
  if (ix.ahead_count > 0 && ix.ahead[ix.ahead_head] == here) {
    ix.ahead_head = (ix.ahead_head + 1) % OpenIndex::kAhead;
    --ix.ahead_count;
  } else {
    ix.ahead_count = 0;  // the walk went elsewhere: the places ahead start from here
  }
  if (ix.ahead_pause > 0) {
    --ix.ahead_pause;
    return;
  }
  if (here == kScratchNode || here == 0) return;
  while (ix.ahead_count < OpenIndex::kAhead) {
    const int32_t from = ix.ahead_count == 0
                             ? here
                             : ix.ahead[(ix.ahead_head + ix.ahead_count - 1) % OpenIndex::kAhead];
    bool long_way = false;
    const int32_t next = ViewedSuccessor(ix, from, &long_way);
    if (next == 0) {
      if (long_way) ix.ahead_pause = OpenIndex::kAhead;
      return;
    }
    ix.ahead[(ix.ahead_head + ix.ahead_count) % OpenIndex::kAhead] = next;
    ++ix.ahead_count;
    ix.ahead_routine(Rec(ViewedNode(ix, next)));
  }
}

}  // namespace

void ViewIndexNodes(bool on, void (*ahead)(int32_t rec)) {
  OpenIndex* ix = Slot(1);
  if (!ix) return;
  ix->view = nullptr;
  ix->view_size = 0;
  ix->view_file = -1;
  ix->ahead_routine = nullptr;
  ix->ahead_count = 0;
  ix->ahead_pause = 0;
  if (!on || ix->file < 0) return;
  ix->ahead_routine = ahead;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  if (pc::FileView(ix->file, &data, &size) != 0) return;  // the nodes are read
  ix->view = data;
  ix->view_size = size;
  ix->view_file = ix->file;
}

int32_t FindFirstRec() { return FindEndRec(FirstNode, "Index not open. [GoTop/FindFirstRec]"); }

int32_t FindLastRec() { return FindEndRec(LastNode, "Index not open. [GoBottom/FindLastRec]"); }

int32_t FindNextRec() {
  return Guarded(false, [&]() -> int32_t {
    OpenIndex* ix = Slot(selected_slot);
    if (!ix) return 0;
    int32_t r = NextRec(selected_slot);
    if (ix->ahead_routine && selected_slot == 1 && !Failed()) LookAhead(*ix);
    return r;
  });
}

int32_t FindPrevRec() {
  return Guarded(false, [&]() -> int32_t {
    if (!Slot(selected_slot)) return 0;
    return PrevRec(selected_slot);
  });
}

bool IndexAtTop() {
  OpenIndex* ix = Slot(1);
  return ix && ix->at_top;
}

bool IndexAtBottom() {
  OpenIndex* ix = Slot(1);
  return ix && ix->at_bottom;
}

void SetIndexAtTop() {
  if (OpenIndex* ix = Slot(1)) ix->at_top = true;
}

void SetIndexAtBottom() {
  if (OpenIndex* ix = Slot(1)) ix->at_bottom = true;
}

void IndexGo() {
  Guarded(false, [] { DoIndexGo(); });
}

KeyMaker IndexKeyMaker(uint8_t slot) {
  OpenIndex* ix = Slot(slot);
  return ix ? ix->key_maker : nullptr;
}

bool IndexAscending(uint8_t slot) {
  OpenIndex* ix = Slot(slot);
  // False for an empty slot as well as for a descending index.
  return ix && !ix->descending;
}

bool IndexSoundex(uint8_t slot) {
  OpenIndex* ix = Slot(slot);
  return ix && ix->soundex;
}

std::string IndexFileName(uint8_t slot) {
  OpenIndex* ix = Slot(slot);
  return ix ? ix->name : std::string();
}

namespace {

bool HookHasIndexes() {
  AreaIndexes* a = Area();
  return a && AnyIndex(*a);
}

void HookFindKey(const std::string& key) { FIND(key); }

void CloseAtExit() {
  // Errors while closing must not bring up the error screen during program end. The setting is
  // restored for the exit handlers that follow.
  bool screen = ErrorScreenOn;
  ErrorScreenOn = false;
  CloseAllIndexes();
  RemoveBuildLeftovers();
  ErrorScreenOn = screen;
}

// The heap run of the engine's last start (pc::HeapRun).
uint32_t started_in_run = 0;

// Started again in the same process with indexes still open: the earlier
// run's index files are closed without a write (as a killed run leaves them)
// and its memory is freed; after a platform restart its blocks are no longer
// in the heap count and are discarded, otherwise they are given back.
void DropEarlierRun() {
  auto give = [](void* p, size_t n) { pc::HeapGiveBack(p, n, started_in_run); };
  auto release = [](bool charged, size_t n) {
    if (charged) pc::HeapReleaseFrom(n, started_in_run);
  };
  // Goes through opened rather than active, which lists the same indexes in another order, so that
  // each object is deleted once.
  for (int n = 0; n <= kAreas; ++n) {
    AreaIndexes& a = areas[n];
    for (int i = 1; i <= kSlots; ++i) {
      OpenIndex* x = a.opened[i];
      if (!x) continue;
      if (x->file >= 0) pc::FileClose(x->file);
      give(x->block, kBlockBytes);
      release(x->key_charged, size_t(x->key_length) + 1);
      release(x->charged, kIndexRecordBytes);
      delete x;
    }
    give(a.cache, kCacheBytes);
    give(a.scratch_token, kNodeBytes);
    // Clears the pointers just freed, so that a further start finds nothing to free again.
    a = AreaIndexes();
  }
}

}  // namespace

void InitIndexEngine() {
  // Has to come before the run number is renewed, since the old memory is given back under the run
  // it was taken in. On the first start the areas are empty and nothing happens.
  DropEarlierRun();
  started_in_run = pc::HeapRun();
  selected_slot = 1;
  Found = false;
  ExactMatch = false;
  FlushAfterWrite = false;
  IndexProgress = false;
  Indexing = false;
  IndexNoCache = false;
  IndexRunHints = true;
  IndexSortMemory = true;
  SoundexLength = 4;
  ForgetKeyFields();

  IndexHook.IndexActive = IndexActive;
  IndexHook.FindFirstRec = FindFirstRec;
  IndexHook.FindLastRec = FindLastRec;
  IndexHook.FindNextRec = FindNextRec;
  IndexHook.FindPrevRec = FindPrevRec;
  IndexHook.IndexAtTop = IndexAtTop;
  IndexHook.IndexAtBottom = IndexAtBottom;
  IndexHook.SetIndexAtTop = SetIndexAtTop;
  IndexHook.SetIndexAtBottom = SetIndexAtBottom;
  IndexHook.IndexGo = IndexGo;
  IndexHook.SaveIndexKeys = SaveIndexKeys;
  IndexHook.AddIndexKeys = AddIndexKeys;
  IndexHook.ReplaceIndexKeys = ReplaceIndexKeys;
  IndexHook.REINDEX = REINDEX;
  IndexHook.HasIndexes = HookHasIndexes;
  IndexHook.CloseIndexes = CloseIndexes;
  IndexHook.FindKey = HookFindKey;
  IndexHook.IndexKeyMaker = IndexKeyMaker;
  IndexHook.IndexAscending = IndexAscending;
  IndexHook.IndexSoundex = IndexSoundex;
  IndexHook.IndexFileName = IndexFileName;
  // The address is handed over rather than the value, so the result of each later FIND can be read
  // through it.
  FindResultFlag = &Found;
  IndexEnginePresent = true;
  IndexEngineReady = true;
  // Registered last, once the state that the handler closes has been reset.
  pc::AddExitHandler(CloseAtExit);
}

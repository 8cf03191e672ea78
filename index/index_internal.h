// Internal state and helpers shared by the index engine's source files.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "index/index.h"
#include "index/index_format.h"
#include "platform/files.h"
#include "runtime/coding.h"
#include "runtime/errors.h"
#include "table/hooks.h"

namespace ix {

constexpr int kAreas = 34;  // work areas with order slots
constexpr int kSlots = 16;
constexpr int kMaxKey = ixfmt::kMaxKey;
constexpr int kHeaderBytes = int(ixfmt::kFixedBytes);
constexpr int kNodeBytes = kHeaderBytes + kMaxKey;  // node buffer: 121
constexpr int kCacheNodes = 256;
constexpr int kCacheBytes = kCacheNodes * kNodeBytes;  // 30,976
constexpr int kIndexRecordBytes = 200;                 // heap accounted per open index
constexpr uint16_t kSignature = ixfmt::kSignature;
constexpr int32_t kScratchNode = -1;

// ---- Node bytes ---------------------------------------------------------------
inline int32_t Get32(const uint8_t* p) { return coding::GetLeInt32(p); }
inline void Put32(uint8_t* p, int32_t v) { coding::PutLeInt32(p, v); }
enum : int {
  kRec = int(ixfmt::kRecOffset),
  kNode = int(ixfmt::kNodeOffset),
  kGreater = int(ixfmt::kGreaterOffset),
  kLesser = int(ixfmt::kLesserOffset),
  kParent = int(ixfmt::kParentOffset),
  kKeyLen = int(ixfmt::kNodeKeyLengthOffset),
  kKey = int(ixfmt::kKeyOffset)
};
inline int32_t Rec(const uint8_t* n) { return Get32(n + kRec); }
inline int32_t NodeNo(const uint8_t* n) { return Get32(n + kNode); }
inline int32_t Greater(const uint8_t* n) { return Get32(n + kGreater); }
inline int32_t Lesser(const uint8_t* n) { return Get32(n + kLesser); }
inline int32_t Parent(const uint8_t* n) { return Get32(n + kParent); }

struct Node {
  uint8_t b[kNodeBytes] = {};
};

struct Header {
  int32_t first = 0;
  int32_t last = 0;
  uint8_t key_length = 0;
  int32_t count = 0;
};

// Where runs of equal keys end and which node holds each record, so that key
// upkeep never walks a run (a catalog key has no record number: thousands of
// articles share one key, and the built tree holds such a run as one long
// chain of greater children). Both are hints checked before use: a hint that
// no longer matches the file falls back to the walk.
//
// Invariants:
//   1. run_end[K], when present, names a node that held the record rec with
//      key K and was the last node of K in key order when it was noted
//      (Insert notes every key it inserts next to an equal one; Delete drops
//      the entry of the record it removes).
//   2. While node_of is built, node_of[r] is the node number most recently
//      written with record r (every node write of the index keeps it, see
//      WriteRecordAt); it is built by one sequential read of the file
//      (BuildNodeMap) the first time a record must be found inside a run
//      that the search of the run (FindInRun) cannot find it in.
//   5. found_rec / found_node: the node that last held record found_rec when
//      the search of a run found it (a hint, checked before use like the
//      others), so that the Replace after a GO does not search again.
struct RunEnd {
  int32_t rec = 0;
  int32_t node = 0;
};
// A chain of equal keys on a descent: from node first, greater children
// all holding the key, down to node last. A key greater than the chain's
// goes from first straight on past last (Insert, FIND and the search of a
// replaced key all do).
//
// Invariants:
//   3. chains[K] = {first, last}: the nodes from first along greater
//      children down to last all hold K, and none of them but first has a
//      lesser child; a descent reaches the chain only at first.
//   4. on_chain has the bit of node n set exactly when n lies on a noted
//      chain (from its first to its last node). Insertions only add leaves,
//      so a noted chain stays a chain; a deletion repairs the chain it
//      touches (RepairChains in keys.cpp) and forgets all of them only where
//      a repair is not worth it.
struct KeyChain {
  int32_t first = 0;
  int32_t last = 0;
};
struct RunMap {
  std::unordered_map<std::string, RunEnd> run_end;
  std::unordered_map<std::string, KeyChain> chains;  // by the chain's key
  std::vector<uint64_t> on_chain;                    // bit per node number
  bool node_map = false;                             // node_of is built and kept
  std::vector<int32_t> node_of;                      // record -> node (0 = none)
  void* token = nullptr;                             // heap accounted for node_of
  size_t token_bytes = 0;
  int32_t found_rec = 0;  // invariant 5
  int32_t found_node = 0;
  bool OnChain(int32_t n) const {
    return n > 0 && size_t(n >> 6) < on_chain.size() && (on_chain[size_t(n >> 6)] >> (n & 63) & 1) != 0;
  }
  void MarkChain(int32_t n, bool on) {
    if (size_t(n >> 6) >= on_chain.size()) {
      if (!on) return;
      on_chain.resize(size_t(n >> 6) + 1, 0);
    }
    if (on)
      on_chain[size_t(n >> 6)] |= uint64_t(1) << (n & 63);
    else
      on_chain[size_t(n >> 6)] &= ~(uint64_t(1) << (n & 63));
  }
  uint32_t generation = 0;  // how often the notes were forgotten
  void ForgetChains() {
    chains.clear();
    std::vector<uint64_t>().swap(on_chain);
    ++generation;
  }
};
// One open index.
struct OpenIndex {
  pc::Handle file = -1;
  std::string name;        // file name as opened (upper case, extension added)
  uint8_t key_length = 0;  // L
  bool descending = false;
  bool soundex = false;
  bool cached = false;  // opened with caching (it may still have no cache)
  KeyMaker key_maker = nullptr;
  int32_t node_size = 0;  // R = L + 21
  Header header;
  Header on_disk;  // the header as the file holds it (read at open, then each write)
  uint8_t node[kNodeBytes] = {};
  std::string current_key;     // stored key of the current record (SaveIndexKeys)
  bool key_charged = false;    // the heap is charged for the current key
  bool charged = false;        // the heap is charged for this record
  uint8_t* current = nullptr;  // node buffer, cache slot or the area's scratch node
  bool at_top = false;
  bool at_bottom = false;
  bool changed = false;
  int32_t free_node = 0;  // node freed by the latest deletion; the next insertion takes it
  // Nodes in the file (records after the header): no walk through a sound
  // tree takes more steps than that, so a longer one has met a loop.
  int32_t nodes = 0;
  // Steps of the walk in progress: NextRec / PrevRec calls in one direction
  // since the index was last put on a node by a descent (walk_dir +1 / -1).
  int32_t walk_steps = 0;
  int8_t walk_dir = 0;
  // Read-ahead block: the records block_first .. block_first + block_count - 1
  // as last read from the file (kept in step with every write).
  uint8_t* block = nullptr;  // kBlockBytes from the heap, or nullptr
  int32_t block_first = 0;
  int32_t block_count = 0;
  // Read-only view of the file (ViewIndexNodes), taken for the handle
  // view_file: nodes inside it are copied from there instead of read.
  const uint8_t* view = nullptr;
  int64_t view_size = 0;
  pc::Handle view_file = -1;
  // Look-ahead of a forward walk through the view (ViewIndexNodes with a
  // routine): the nodes of the next places in key order after the current
  // one, the first at ahead[ahead_head]; ahead_pause counts steps during
  // which no look-ahead is tried after one ran into a long descent.
  static constexpr int kAhead = 16;
  void (*ahead_routine)(int32_t rec) = nullptr;
  int32_t ahead[kAhead] = {};
  int ahead_head = 0;
  int ahead_count = 0;
  int ahead_pause = 0;
  RunMap runs;
};
constexpr int kBlockBytes = 4096;

// Order slots and per-area node storage of one work area.
struct AreaIndexes {
  OpenIndex* opened[kSlots + 1] = {};
  OpenIndex* active[kSlots + 1] = {};
  uint8_t order = 1;
  uint8_t* cache = nullptr;  // kCacheBytes from the heap, or nullptr
  // Which node each cache slot holds (0 = free) and a probe table from node
  // number to slot + 1.
  int32_t cache_node[kCacheNodes] = {};
  int32_t cache_probe_node[2 * kCacheNodes] = {};
  int16_t cache_probe_slot[2 * kCacheNodes] = {};
  int cache_used = 0;
  uint8_t scratch[kNodeBytes] = {};
  void* scratch_token = nullptr;
};

extern AreaIndexes areas[kAreas + 1];
extern uint8_t selected_slot;  // active slot the search and walk routines use

// ---- Guard (recovery point scoped to one call) ----------------------------------
// The work runs with the error screen off and the error number 0; an error
// raised inside it returns up to the guard. On leaving: the error screen
// setting comes back; with no error the earlier error number is restored
// (unless the operation clears it); with an error and the screen on, the
// error screen is shown.
struct GuardState {
  bool screen;
  uint16_t saved;
  bool clears;
};
GuardState EnterGuard(bool clears_error);
void LeaveGuard(const GuardState& g);
inline bool Failed() { return ErrorNumber != 0; }

template <class F>
auto Guarded(bool clears_error, F&& f) {
  GuardState g = EnterGuard(clears_error);
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    LeaveGuard(g);
  } else {
    auto r = f();
    LeaveGuard(g);
    return r;
  }
}

// ---- Area and slot helpers ------------------------------------------------------
uint8_t CurrentArea();                 // 1..35
AreaIndexes* Area();                   // nullptr for area 35 or no table
OpenIndex* Slot(uint8_t active_slot);  // active slot of the current area
bool AnyIndex(const AreaIndexes& a);
std::string TableName();

// ---- Node I/O (file routines) ---------------------------------------------------
// Reads record n of ix into buf (R bytes). Raises on failure.
bool ReadRecordAt(OpenIndex& ix, int32_t n, uint8_t* buf);
// Writes R bytes of buf as record n; commit with FlushAfterWrite; marks changed.
bool WriteRecordAt(OpenIndex& ix, int32_t n, const uint8_t* buf);
bool WriteHeader(OpenIndex& ix);
// Writes the header when it differs from the one in the file: key upkeep
// calls it at the end of every change, so that the file's header (record
// count, first and last record) is current whenever its nodes are.
bool SyncHeader(OpenIndex& ix);
bool CommitIndexFile(pc::Handle h);
// Reads node n of active slot s of the current area: makes it the index's
// current node (cache slot, node buffer or scratch node). depth is the
// node's level when the read is part of a descent from the root (1 = root),
// else 0: the cache of the controlling index takes the nodes of the top
// kCacheDepth levels as descents meet them.
constexpr int kCacheDepth = 8;
bool ReadNode(uint8_t s, int32_t n, int depth = 0);
uint8_t* CacheFind(AreaIndexes& a, int32_t n);
// Writes node bytes as node n of active slot s (updates the cache slot).
bool WriteNode(uint8_t s, int32_t n, const uint8_t* bytes);
// Makes the scratch node current with the given parent.
void UseScratch(OpenIndex& ix, int32_t parent);
// Copies the current node into the node buffer when it lives in the cache.
void DetachFromCache(AreaIndexes& a, OpenIndex& ix);
void ClearCache(AreaIndexes& a);
int32_t NodeCountOnDisk(OpenIndex& ix, bool* ok);
// Reads nodes 1 .. nodes of ix in one pass, 64 KB at a time, handing each
// to each(node number, node bytes). False after raising the read error
// ("Error reading index file: " name; 100 for a short read).
template <class Each>
bool ReadEveryNode(OpenIndex& ix, int32_t nodes, Each each) {
  const size_t size = size_t(ix.node_size);
  const int32_t per_read = int32_t(std::max<size_t>(1, 65536 / size));
  std::vector<uint8_t> buf(size_t(per_read) * size);
  for (int32_t first = 1; first <= nodes; first += per_read) {
    int32_t count = std::min(per_read, nodes - first + 1);
    int err = pc::ReadAt(ix.file, int64_t(first) * ix.node_size, buf.data(), uint32_t(size_t(count) * size));
    if (err) {
      RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
      return false;
    }
    for (int32_t i = 0; i < count; ++i) each(first + i, buf.data() + size_t(i) * size);
  }
  return true;
}
// Notes that node n now holds record rec (node_of, when built).
void NoteNode(OpenIndex& ix, int32_t n, int32_t rec);
// Reads the whole file once, in large blocks, into node_of; false (and no
// map: key upkeep walks instead) when the heap cannot hold it. Raises on a
// read failure.
bool BuildNodeMap(OpenIndex& ix);
// Puts slot s on the node of the current record (RecNo) through node_of (or
// the node the last search of a run found it in) when that node still holds
// the record with the stored key and its parent names it; the walk flags as
// a walk from the first node of the key would leave them. False when the
// map cannot tell (the caller walks).
bool NodeOfRecord(uint8_t s, const std::string& key);
// Slot s stands on the first node of key in key order, which does not hold
// the current record: puts it on the node of the current record without
// walking the run, by a search of a bounded number of reads that a built
// file's layout guides (keys.cpp). False, with the slot back on that first
// node, when the search cannot tell (the caller reads the whole file or
// walks).
bool FindInRun(uint8_t s, const std::string& key);
// Gives back node_of and the run ends.
void DropRunMap(OpenIndex& ix);
// Bounded walks. LoopError raises the index-damage error 222 for a walk that
// took more steps than the file has nodes. A WalkLimit counts the steps of
// one descent or climb; WalkStep counts one NextRec / PrevRec of a longer
// walk in direction dir, and ResetWalk starts a new one (every descent from
// the root does).
void LoopError(const OpenIndex& ix);
// True when record rec, named by node n, is one of the table's count
// records (0 only when the table is empty); otherwise raises the
// index-damage error 222 naming the file. Every record number read from an
// index file passes here before it is used.
bool RecordInTable(const OpenIndex& ix, int32_t n, int32_t rec, int32_t count);
struct WalkLimit {
  const OpenIndex& ix;
  int32_t steps = 0;
  explicit WalkLimit(const OpenIndex& i) : ix(i) {}
  bool Step() {
    if (++steps <= ix.nodes + 1) return true;
    LoopError(ix);
    return false;
  }
};
bool WalkStep(OpenIndex& ix, int8_t dir);
inline void ResetWalk(OpenIndex& ix) {
  ix.walk_steps = 0;
  ix.walk_dir = 0;
}

// ---- Keys -------------------------------------------------------------------------
std::string Transform(const OpenIndex& ix, std::string text);
std::string KeyLengthText(const OpenIndex& ix, const std::string& key, const std::string& tag);
// KeyMaker text of the current record, transformed; length check with the
// tag (" [GO]", ...). Sets ok false (error 216 raised) when the length is wrong.
std::string StoredKey(OpenIndex& ix, const std::string& tag, bool* ok);
// The area stands at its end position (record count + 1): there is no
// record there, and so no key. The key makers are not asked for one: a key
// that numbers its record would number one more than the table holds (seven
// digits at the end of a table of 999,999 records keyed with six).
inline bool AtEndPosition() { return RecCount() > 0 && RecNo() > RecCount(); }
inline std::string_view KeyOf(const OpenIndex& ix, const uint8_t* node) {
  return std::string_view(reinterpret_cast<const char*>(node + kKey), ix.key_length);
}
inline int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// ---- Chains of equal keys (keys.cpp) ------------------------------------------------
// Chains of equal keys at least this long are noted (shorter ones cost
// little to walk).
constexpr int32_t kChainNote = 64;
// A chain of equal keys smaller than the key of a descent, as the descent
// goes down it: noted when long (or longer than its note), so that the next
// descent goes past it at once.
class ChainWalk {
 public:
  explicit ChainWalk(OpenIndex& ix) : ix_(ix) {}
  ~ChainWalk() { End(); }
  ChainWalk(const ChainWalk&) = delete;
  ChainWalk& operator=(const ChainWalk&) = delete;
  // The descent goes on to the greater side of node n, which holds here.
  void Step(int32_t n, std::string_view here) {
    if (length_ > 0 && here.size() == key_length_ && std::memcmp(here.data(), key_, key_length_) == 0) {
      last_ = n;
      ++length_;
      ++unscanned_;
      if (state_ == kWalking) {
        held_[held_count_++] = n;
        if (length_ == kChainNote) Decide();
      } else if (state_ != kSkip) {
        Mark(n);
      }
      return;
    }
    End();
    key_length_ = here.size();
    std::memcpy(key_, here.data(), here.size());
    first_ = last_ = n;
    length_ = 1;
    unscanned_ = 1;
    held_[0] = n;
    held_count_ = 1;
    state_ = kWalking;
  }
  // The descent went from node n, where a noted chain starts, straight to
  // its last node: a longer walk down the key extends that note.
  void Skipped(int32_t n, int32_t last) {
    note_first_ = n;
    last_ = last;
    length_ = kChainNote;
    state_ = kExtend;
    generation_ = ix_.runs.generation;
  }
  // The chain is long, has no note yet, and the walk has gone a stretch
  // down it node by node since it became so (or since the last scan): the
  // nodes ahead are worth a scan (ScanChain in keys.cpp).
  // So is a long chain whose key has a note starting elsewhere, which the
  // walk goes down without noting (with the run hints on).
  bool WantsScan() const {
    return (state_ == kNoting || (state_ == kSkip && IndexRunHints)) && unscanned_ >= kChainNote;
  }
  // The walk goes down the chain without noting it (nor marking its nodes).
  bool Skipping() const { return state_ == kSkip; }
  // A scan went past gone more nodes of the chain, marked, to node last.
  void Scanned(int32_t last, int32_t gone) {
    last_ = last;
    length_ += gone;
    unscanned_ = 0;
  }
  // The chain ends: a long one is noted (a longer one extends its note).
  void End() {
    if (length_ == 0) return;
    RunMap& m = ix_.runs;
    if (state_ != kWalking && state_ != kSkip && m.generation != generation_) {
      // The notes were forgotten on the way: so are the marks made since.
      if (marked_) m.ForgetChains();
    } else if (state_ == kNoting) {
      m.chains[std::string(reinterpret_cast<const char*>(key_), key_length_)] = KeyChain{first_, last_};
    } else if (state_ == kExtend && marked_) {
      auto it = m.chains.find(std::string(reinterpret_cast<const char*>(key_), key_length_));
      if (it != m.chains.end() && it->second.first == note_first_)
        it->second.last = last_;
      else
        m.ForgetChains();
    }
    length_ = 0;
    marked_ = false;
    state_ = kWalking;
  }

 private:
  enum State { kWalking, kNoting, kExtend, kSkip };
  // The chain is long: noted at its end unless another note of its key
  // starts elsewhere.
  void Decide() {
    RunMap& m = ix_.runs;
    auto it = m.chains.find(std::string(reinterpret_cast<const char*>(key_), key_length_));
    if (!IndexRunHints || (it != m.chains.end() && it->second.first != first_)) {
      state_ = kSkip;
      return;
    }
    state_ = kNoting;
    generation_ = m.generation;
    for (int i = 0; i < held_count_; ++i) Mark(held_[i]);
  }
  void Mark(int32_t n) {
    ix_.runs.MarkChain(n, true);
    marked_ = true;
  }
  OpenIndex& ix_;
  uint8_t key_[kMaxKey];
  size_t key_length_ = 0;
  int32_t first_ = 0, last_ = 0, note_first_ = 0;
  int32_t length_ = 0;
  int32_t unscanned_ = 0;  // nodes walked one by one since the chain began or was last scanned
  State state_ = kWalking;
  uint32_t generation_ = 0;
  bool marked_ = false;
  int32_t held_[kChainNote];  // the first nodes, marked once the chain is long
  int held_count_ = 0;
};

// When the current node of slot s starts a noted chain and a descent goes
// on past its key (to its greater side), puts slot s on the chain's last
// node (checked to hold the key) and returns true (keys.cpp).
bool SkipChain(uint8_t s, int depth);
// A descent of slot s goes on to the greater side of its current node
// (depth: its level): the chain walk steps over it, a noted chain is gone
// past at once (SkipChain), and a long chain not yet noted is gone down in
// large reads where it lies node after node in the file (ScanChain). False
// after raising.
bool PassChain(uint8_t s, int depth, ChainWalk& chain);
// Bytes the first read of a scan of a chain takes; each further read of the
// scan takes twice as many, up to kScanMostBytes.
constexpr size_t kScanBytes = 65536;
constexpr size_t kScanMostBytes = 1 << 20;
// For tests: "" when every noted chain of slot s holds (invariants 3 and 4),
// else what does not; notes receives the number of noted chains. Moves the
// slot's current node.
std::string CheckChainNotes(uint8_t s, size_t* notes);

// ---- Walking (on the selected slot) ----------------------------------------------
bool FirstNode(uint8_t s);            // current := first node
bool LastNode(uint8_t s);             // current := last node
int32_t NextRec(uint8_t s);           // FindNextRec on slot s
int32_t PrevRec(uint8_t s);           // FindPrevRec on slot s
void DoFind(const std::string& key);  // FIND on the selected slot, unguarded
void DoIndexGo();
void DoSaveIndexKeys();
void GoEndOfFile(OpenIndex& ix);  // FindLastRec, at-bottom, scratch current

// ---- Building ------------------------------------------------------------------------
std::string BuildWorkName(const std::string& name);  // name with the extension $$N
// Removes the work files of a build that the program was ended in.
void RemoveBuildLeftovers();

// ---- Slots --------------------------------------------------------------------------
void CloseSlot(AreaIndexes& a, uint8_t n);  // opened slot n
void RebuildActive(AreaIndexes& a);
bool FileOpenAsIndex(const std::string& name, int* area, int* slot);
// bare, when given, receives the name before the extension is added.
std::string ParseOptions(std::string text, bool* nocache, bool* soundex, bool* descending, std::string* bare = nullptr);

}  // namespace ix

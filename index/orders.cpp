// Index orders: option words, opening, validating and closing order slots,
// Set_Index_To, SET_ORDER_TO, CurrentOrder, CloseIndexes, CloseAllIndexes.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "index/build_internal.h"
#include "platform/console.h"

namespace ix {

// Cuts the option words out of text and returns the file name: the name
// itself upper case (directories as given), ".IND" added without extension.
std::string ParseOptions(std::string text, bool* nocache, bool* soundex, bool* descending, std::string* bare) {
  // Both copies are cut at the same offset and length, so a position found in the upper case copy
  // also fits text, whose directory part keeps its case. With "data\cust nocache" the word is
  // found at offset 9, and 8 characters leave both strings.
  std::string upper = UpperAscii(text);
  // The leading blank belongs to the word, so a file that is itself called NOCACHE is not taken
  // for an option.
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
  std::string name = TrimBlanks(text);
  // The flags are already set at this point, but bare is left as the caller had it.
  if (name.empty()) return name;
  size_t base = BaseStart(name);
  // The part before base keeps its case, and the search for a dot starts at base, so a dot in a
  // directory does not count as an extension: "my.dir\cust" becomes "my.dir\CUST.IND" and bare
  // gets "my.dir\CUST".
  name = name.substr(0, base) + UpperAscii(name.substr(base));
  if (bare) *bare = name;
  if (name.find('.', base) == std::string::npos) name += ".IND";
  return name;
}

// Equal names settle it without touching the disk. Two different spellings can still lead to one
// file, which is asked of the platform only when both exist.
static bool SameIndexFile(const std::string& a, const std::string& b) {
  if (UpperAscii(a) == UpperAscii(b)) return true;
  return pc::FileExists(a) && pc::FileExists(b) && pc::SameFile(a, b);
}

// Searches the opened tables of all areas, since an index counts as open whatever order controls.
// area and slot are written only on a match and may be null.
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

// active is opened with the controlling order swapped into place 1: with order 3, active[1] is
// opened[3] and active[3] is opened[1]. The cache serves the controlling index alone, so a change
// there detaches the old and the new one before the cache is cleared. The old active[1] is still
// used here, so it must be null or alive.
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

// Expects the file to be closed already. It also serves an index whose opening stopped halfway,
// which is why the charged flags go along with the sizes. The key size must be the same key_length
// + 1 that SetIndexTo charged.
static void FreeIndex(OpenIndex*& ix) {
  if (!ix) return;
  DropRunMap(*ix);
  void* block = ix->block;
  GiveHeap(block, kBlockBytes);
  ix->block = nullptr;
  ReleaseHeap(ix->key_charged, size_t(ix->key_length) + 1);
  ReleaseHeap(ix->charged, kIndexRecordBytes);
  delete ix;
  ix = nullptr;
}

// Errors are kept until the slot is completely released, so a failed header write or close still
// leaves the slot empty and reusable. The first error is the one reported.
void CloseSlot(AreaIndexes& a, uint8_t n) {
  OpenIndex* ix = a.opened[n];
  if (!ix) return;
  uint16_t error = 0;
  std::string text;
  if (ix->changed && ix->file >= 0) {
    // ErrorNumber is zeroed so that a failure of WriteHeader can be told from an error that was
    // pending before. On success the pending one is put back.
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
  // RebuildActive later reads the old active[1], so no entry may keep pointing at an index that is
  // about to be freed.
  for (int i = 1; i <= kSlots; ++i)
    if (a.active[i] == ix) a.active[i] = nullptr;
  a.opened[n] = nullptr;
  // The cache and the scratch node of the area go with slot 1. Indexes still open in other slots
  // are detached first, while the cache memory still exists.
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
  err = pc::FileReadAll(h, head, kHeaderBytes);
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
  ix.key_length = head[ixfmt::kKeyLengthOffset];
  ix.node_size = int32_t(ix.key_length) + kHeaderBytes;
  err = pc::FileOpen(name, pc::kReadWrite, &ix.file);
  if (err) {
    ix.file = -1;
    RaiseError(uint16_t(err), "Error opening index file: " + name);
    return false;
  }
  std::vector<uint8_t> rec(size_t(ix.node_size));
  err = pc::ReadAt(ix.file, 0, rec.data(), uint32_t(ix.node_size));
  if (err) {
    RaiseError(uint16_t(err), "Error reading index file: " + name);
    return false;
  }
  if (coding::GetLe16(&rec[ixfmt::kSignatureOffset]) != kSignature) {
    RaiseError(kErrIndexVersionMismatch, "Index file version mismatch: " + name);
    return false;
  }
  ix.header.first = Get32(&rec[ixfmt::kFirstOffset]);
  ix.header.last = Get32(&rec[ixfmt::kLastOffset]);
  ix.header.key_length = rec[ixfmt::kKeyLengthOffset];
  ix.header.count = Get32(&rec[ixfmt::kCountOffset]);
  ix.on_disk = ix.header;
  bool sized = false;
  ix.nodes = NodeCountOnDisk(ix, &sized);
  if (!sized) return false;
  if (ix.header.count != RecCount()) {
    RaiseError(kErrCorruptedIndex,
               "Index file corrupted. \r\nRecord count mismatch between " + name + " and " + TableName());
    return false;
  }
  // The node buffer holds keys of 1..100 bytes; any other length cannot be
  // this format's and is refused like a wrong KeyMaker length.
  if (ix.key_length < 1 || ix.key_length > kMaxKey) {
    std::string text = ix.key_maker ? ix.key_maker() : std::string();
    RaiseError(kErrInvalidSize, KeyLengthText(ix, text, " [Set_Index_To]"));
    return false;
  }
  // The key of the current record has the file's length (checked with the
  // next key made when the table stands at its end position).
  if (AtEndPosition()) return true;
  bool ok = false;
  StoredKey(ix, " [Set_Index_To]", &ok);
  return ok;
}

namespace {

// What Set_Index_To asks for, once its checks have passed.
struct IndexRequest {
  std::string name;   // file name, extension added
  std::string given;  // the name as given (upper case, options cut out)
  bool nocache = false, soundex = false, descending = false;
};

// An index being opened into slot n of an area, and what it has taken.
struct Opening {
  AreaIndexes& a;
  uint8_t n;
  OpenIndex* ix = nullptr;
  bool took_scratch = false, took_cache = false;
};

// Step 1: the slot, the name and options, the key maker, the table, and no
// other slot holding the file. False after raising (or, for an empty name,
// once slot n is closed: nothing more to do).
bool CheckIndexRequest(const std::string& text, uint8_t n, KeyMaker key_maker, IndexRequest* rq) {
  if (n == 0 || n > kSlots) {
    RaiseError(kErrInvalidParameter,
               "Index Order parameter out of range [Set_Index_To(<>," + text + "," + std::to_string(n) + ")]");
    return false;
  }
  AreaIndexes* ap = Area();
  if (ap && ap->opened[n]) {
    CloseSlot(*ap, n);
    if (Failed()) return false;
  }
  if (TrimBlanks(text).empty()) return false;
  // The checks before the extension is added name the file as given
  // (upper case, options cut out).
  rq->name = ParseOptions(text, &rq->nocache, &rq->soundex, &rq->descending, &rq->given);
  const std::string& given = rq->given;
  if (!key_maker) {
    RaiseError(kErrInvalidParameter,
               "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO(<>," + given + "," + std::to_string(n) + ")]");
    return false;
  }
  if (!CurrentTable() || !ap) {
    RaiseError(kErrNoDatabaseInUse, "Attempt to open " + given +
                                        " index file with no DBF file open. [SET_INDEX_TO(<>," + given + "," +
                                        std::to_string(n) + ")]");
    return false;
  }
  int other_area = 0, other_slot = 0;
  if (FileOpenAsIndex(rq->name, &other_area, &other_slot)) {
    std::string other = WorkArea[other_area] ? WorkArea[other_area]->file_name : std::string();
    RaiseError(kErrInvalidParameter, "Index file already open: " + rq->name + " for " + other +
                                         "\n\rAttempting to set index of same name for " + TableName() +
                                         ". [Index_On]");
    return false;
  }
  if (ap->opened[n]) {
    RaiseError(kErrInternalError, "Internal error: IND pointer already allocated L:1145.");
    return false;
  }
  if (n == 1 && ap->cache) {
    RaiseError(kErrInternalError, "Internal error: Cache already allocated  (L1275).");
    return false;
  }
  return true;
}

// Gives back everything the opening took; the index record goes.
void GiveBackOpening(Opening& o) {
  OpenIndex*& ix = o.ix;
  if (ix->file >= 0) pc::FileClose(ix->file);
  ix->file = -1;
  if (o.took_cache) {
    void* c = o.a.cache;
    GiveHeap(c, kCacheBytes);
    o.a.cache = nullptr;
    ClearCache(o.a);
  }
  if (o.took_scratch) GiveHeap(o.a.scratch_token, kNodeBytes);
  FreeIndex(ix);
}

// Takes the index out of the area's slots again, then gives everything back.
void RemoveOpening(Opening& o) {
  for (int i = 1; i <= kSlots; ++i)
    if (o.a.active[i] == o.ix) o.a.active[i] = nullptr;
  o.a.opened[o.n] = nullptr;
  GiveBackOpening(o);
}

// Step 2: the open-index record, and for slot 1 the area's scratch node and
// (unless NOCACHE) its node cache. False after raising.
bool TakeIndexMemory(Opening& o, const IndexRequest& rq, KeyMaker key_maker) {
  if (!ChargeHeap(kIndexRecordBytes)) {
    RaiseError(kErrInsufficientMemory, "Insufficient memory to open index: " + rq.name);
    return false;
  }
  o.ix = new OpenIndex();
  OpenIndex& ix = *o.ix;
  ix.charged = true;
  ix.name = rq.name;
  ix.soundex = rq.soundex;
  ix.descending = rq.descending;
  ix.key_maker = key_maker;
  ix.cached = !rq.nocache;
  AreaIndexes& a = o.a;
  if (o.n == 1 && !a.scratch_token) {
    a.scratch_token = TakeHeap(kNodeBytes);
    if (!a.scratch_token) {
      RaiseError(kErrInsufficientMemory, "Insufficient memory to open index: " + rq.name);
      GiveBackOpening(o);
      return false;
    }
    o.took_scratch = true;
  }
  if (o.n == 1 && !rq.nocache && !IndexNoCache && pc::MaxAvail() > kCacheBytes) {
    a.cache = static_cast<uint8_t*>(pc::HeapAlloc(kCacheBytes));
    if (a.cache) {
      ClearCache(a);
      o.took_cache = true;
    }
  }
  return true;
}

// Walks an index that is not in the active table to its first node through
// its own node buffer.
bool FirstNodeOutsideActive(OpenIndex& ix) {
  if (!ReadRecordAt(ix, 1, ix.node)) return false;
  ix.current = ix.node;
  WalkLimit limit(ix);
  while (Lesser(ix.current) != 0) {
    int32_t next = Lesser(ix.current);
    if (next < 0 || next > ix.nodes) {
      RaiseError(kErrCorruptedIndex, "Index file corrupted. \r\nNode " + std::to_string(next) + " named in " + ix.name +
                                         " lies outside the file");
      return false;
    }
    if (!limit.Step() || !ReadRecordAt(ix, next, ix.node)) return false;
  }
  return true;
}

// Slot 1: the table goes to the first visible record in the new order, or
// to its end when none is visible, as GoTop leaves it.
bool FirstVisibleRecord(OpenIndex& ix) {
  int32_t r = Rec(ix.current);
  LoadRecord(r);
  while (!Failed() && !RecordVisible()) {
    int32_t was = NodeNo(ix.current);
    NextRec(1);
    if (Failed()) break;
    if (NodeNo(ix.current) == was) {
      int32_t end = RecCount() + 1;
      LoadRecord(end);
      if (!Failed()) GoEndOfFile(ix);
      break;
    }
    r = Rec(ix.current);
    LoadRecord(r);
  }
  return !Failed();
}

// Step 4: the new index on its first key (s: its active slot). Slot 1
// positions the table; an index opened into the slot of the current order
// controls at once and follows the record the table is on. False after
// raising (the table stays where the error struck).
bool PositionNewIndex(Opening& o, uint8_t s) {
  OpenIndex& ix = *o.ix;
  if (RecCount() == 0) {
    if (!ReadRecordAt(ix, 1, ix.node)) return false;
    ix.current = ix.node;
    ix.at_top = ix.at_bottom = true;
    return true;
  }
  uint8_t saved = selected_slot;
  selected_slot = s;
  bool ok = o.a.active[s] == o.ix ? FirstNode(s) : FirstNodeOutsideActive(ix);
  selected_slot = saved;
  if (!ok) return false;
  ix.at_top = ix.header.first == 0;
  ix.at_bottom = ix.header.last == 0;
  if (o.n != 1 && s == 1) {
    DoIndexGo();
    if (Failed()) return false;
  }
  if (o.n == 1 && !FirstVisibleRecord(ix)) return false;
  return true;
}

}  // namespace

void SetIndexTo(const std::string& text, uint8_t n, KeyMaker key_maker) {
  IndexRequest rq;
  if (!CheckIndexRequest(text, n, key_maker, &rq)) return;
  Opening o{*Area(), n};
  if (!TakeIndexMemory(o, rq, key_maker)) return;
  OpenIndex* ix = o.ix;
  // Step 3: the file and its checks.
  if (!OpenAndValidate(*ix)) {
    GiveBackOpening(o);
    return;
  }
  ix->key_charged = ChargeHeap(size_t(ix->key_length) + 1);
  if (!ix->key_charged) {
    RaiseError(kErrInsufficientMemory, "Insufficient memory to open index: " + rq.name);
    GiveBackOpening(o);
    return;
  }
  // The read-ahead block is a convenience: without the memory, nodes are
  // read one by one.
  if (kBlockBytes / ix->node_size >= 2) ix->block = static_cast<uint8_t*>(TakeHeap(kBlockBytes));
  AreaIndexes& a = o.a;
  a.opened[n] = ix;
  if (n == 1) a.order = 1;
  RebuildActive(a);
  uint8_t s = 0;
  for (uint8_t i = 1; i <= kSlots; ++i)
    if (a.active[i] == ix) s = i;
  // Another order controls: the new index is not reachable before
  // SET_ORDER_TO, but it still follows every change.
  if (s == 0) s = n;
  if (!PositionNewIndex(o, s)) {
    RemoveOpening(o);
    return;
  }
  // Step 5: the key of the current record (none at the end position).
  bool ok = AtEndPosition();
  if (!ok) ix->current_key = StoredKey(*ix, " [Set_Index_To]", &ok);
  if (!ok) {
    RemoveOpening(o);
    return;
  }
  DoSaveIndexKeys();
  if (Failed()) RemoveOpening(o);
}

void SetOrderTo(uint8_t n) {
  std::string tag = " [SET_ORDER_TO(" + std::to_string(n) + ")]";
  if (!CurrentTable()) {
    RaiseError(kErrNoDatabaseInUse, "No database open in current work area" + tag);
    return;
  }
  AreaIndexes* ap = Area();
  if (!ap || !ap->active[1]) {
    RaiseError(kErrIndexNotOpen, "No primary index active. (DBF=" + TableName() + ")" + tag);
    return;
  }
  AreaIndexes& a = *ap;
  // Asking for the order already in force changes nothing: the record, the cache and the saved
  // keys stay as they are.
  if (n == (AnyIndex(a) ? a.order : 0)) return;
  if (n == 0 || n > kSlots) {
    RaiseError(kErrInvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. (DBF=" + TableName() + ")" + tag);
    return;
  }
  if (!a.opened[n]) {
    RaiseError(kErrIndexNotOpen, "Index not open.. (DBF=" + TableName() + ")" + tag);
    return;
  }
  // at_bottom is read from the index still in control, before ChangeOrder puts another one in
  // active[1].
  ChangeOrder(a, n, a.active[1]->at_bottom);
}

// Makes opened slot n the controlling index and puts it on the current
// record (at_bottom: the area stays at end-of-file).
void ChangeOrder(AreaIndexes& a, uint8_t n, bool at_bottom) {
  // Slot n must be open, as active[1] is used below without a test. order is set first because
  // RebuildActive works from it.
  a.order = n;
  RebuildActive(a);
  OpenIndex& ix = *a.active[1];
  // RebuildActive skips this when the controlling index stays the same, so it is done here in
  // either case.
  DetachFromCache(a, ix);
  ClearCache(a);
  selected_slot = 1;
  if (RecCount() == 0) {
    ix.at_top = ix.at_bottom = true;
  } else if (at_bottom) {
    // End-of-file is the record number one past the last: 51 for a table of 50 records.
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

}  // namespace ix

using namespace ix;

void Set_Index_To(const std::string& text, uint8_t n, KeyMaker key_maker) {
  Guarded(true, [&] { SetIndexTo(text, n, key_maker); });
}

void SET_ORDER_TO(uint8_t n) {
  Guarded(true, [&] { SetOrderTo(n); });
}

// 0 means no table or no index. Only the missing table raises an error.
uint8_t CurrentOrder() {
  return Guarded(false, []() -> uint8_t {
    if (!CurrentTable()) {
      RaiseError(kErrNoDatabaseInUse, "No database open in current work area [CurrentOrder]");
      return 0;
    }
    AreaIndexes* a = Area();
    return a && AnyIndex(*a) ? a->order : 0;
  });
}

void CloseIndexes() {
  Guarded(false, [] {
    AreaIndexes* a = Area();
    if (!a) return;
    uint16_t first_error = 0;
    std::string text;
    // Slots are closed from the highest down, so slot 1, which holds the shared cache and scratch
    // node, goes last and the others are not detached from it one by one.
    for (int s = kSlots; s >= 1; --s) {
      CloseSlot(*a, uint8_t(s));
      if (Failed() && !first_error) {
        first_error = ErrorNumber;
        text = ContextText;
      }
      // Cleared after each slot so that Failed() speaks for the next one alone. The first error is
      // raised once the last slot is closed.
      ErrorNumber = 0;
    }
    a->order = 1;
    std::memset(a->active, 0, sizeof a->active);
    if (first_error) RaiseError(first_error, text);
  });
}

// Closes the slots of each area by number, without selecting it. One failing file does not keep
// the rest open, and only the first error is reported at the end.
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
      // The next index opened in this area then finds slot 1 as the controlling order.
      areas[area].order = 1;
    }
    if (first_error) RaiseError(first_error, text);
  });
}

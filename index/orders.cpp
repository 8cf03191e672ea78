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
  std::string name = TrimBlanks(text);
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
  DropRunMap(*ix);
  void* block = ix->block;
  GiveHeap(block, kBlockBytes);
  ix->block = nullptr;
  ReleaseHeap(ix->key_charged, size_t(ix->key_length) + 1);
  ReleaseHeap(ix->charged, kIndexRecordBytes);
  delete ix;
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
  ix.key_length = head[ixfmt::kKeyLengthOffset];
  ix.node_size = int32_t(ix.key_length) + kHeaderBytes;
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

void SetIndexTo(const std::string& text, uint8_t n, KeyMaker key_maker) {
  if (n == 0 || n > kSlots) {
    RaiseError(kErrInvalidParameter,
               "Index Order parameter out of range [Set_Index_To(<>," + text + "," + std::to_string(n) + ")]");
    return;
  }
  AreaIndexes* ap = Area();
  if (ap && ap->opened[n]) {
    CloseSlot(*ap, n);
    if (Failed()) return;
  }
  if (TrimBlanks(text).empty()) return;
  bool nocache = false, soundex = false, descending = false;
  // The checks before the extension is added name the file as given
  // (upper case, options cut out).
  std::string given;
  std::string name = ParseOptions(text, &nocache, &soundex, &descending, &given);
  if (!key_maker) {
    RaiseError(kErrInvalidParameter,
               "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO(<>," + given + "," + std::to_string(n) + ")]");
    return;
  }
  if (!CurrentTable() || !ap) {
    RaiseError(kErrNoDatabaseInUse, "Attempt to open " + given +
                                        " index file with no DBF file open. [SET_INDEX_TO(<>," + given + "," +
                                        std::to_string(n) + ")]");
    return;
  }
  AreaIndexes& a = *ap;
  int other_area = 0, other_slot = 0;
  if (FileOpenAsIndex(name, &other_area, &other_slot)) {
    std::string other = WorkArea[other_area] ? WorkArea[other_area]->file_name : std::string();
    RaiseError(kErrInvalidParameter, "Index file already open: " + name + " for " + other +
                                         "\n\rAttempting to set index of same name for " + TableName() +
                                         ". [Index_On]");
    return;
  }
  if (a.opened[n]) {
    RaiseError(kErrInternalError, "Internal error: IND pointer already allocated L:1145.");
    return;
  }
  if (n == 1 && a.cache) {
    RaiseError(kErrInternalError, "Internal error: Cache already allocated  (L1275).");
    return;
  }
  if (!ChargeHeap(kIndexRecordBytes)) {
    RaiseError(kErrInsufficientMemory, "Insufficient memory to open index: " + name);
    return;
  }
  OpenIndex* ix = new OpenIndex();
  ix->charged = true;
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
      RaiseError(kErrInsufficientMemory, "Insufficient memory to open index: " + name);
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
  ix->key_charged = ChargeHeap(size_t(ix->key_length) + 1);
  if (!ix->key_charged) {
    RaiseError(kErrInsufficientMemory, "Insufficient memory to open index: " + name);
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
  bool ok = AtEndPosition();
  if (!ok) ix->current_key = StoredKey(*ix, " [Set_Index_To]", &ok);
  if (!ok) {
    remove();
    return;
  }
  DoSaveIndexKeys();
  if (Failed()) remove();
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
  if (n == (AnyIndex(a) ? a.order : 0)) return;
  if (n == 0 || n > kSlots) {
    RaiseError(kErrInvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. (DBF=" + TableName() + ")" + tag);
    return;
  }
  if (!a.opened[n]) {
    RaiseError(kErrIndexNotOpen, "Index not open.. (DBF=" + TableName() + ")" + tag);
    return;
  }
  ChangeOrder(a, n, a.active[1]->at_bottom);
}

// Makes opened slot n the controlling index and puts it on the current
// record (at_bottom: the area stays at end-of-file).
void ChangeOrder(AreaIndexes& a, uint8_t n, bool at_bottom) {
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

}  // namespace ix

using namespace ix;

void Set_Index_To(const std::string& text, uint8_t n, KeyMaker key_maker) {
  Guarded(true, [&] { SetIndexTo(text, n, key_maker); });
}

void SET_ORDER_TO(uint8_t n) {
  Guarded(true, [&] { SetOrderTo(n); });
}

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

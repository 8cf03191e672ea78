// Virtual-file records: the doubly linked list of a virtual file, its five
// orders, and the handler that serves the table engine's requests.
//
// Invariants (for a descriptor d with is_virtual):
//  1. d.vf_first .. d.vf_last link exactly d.record_count nodes; both are nil
//     when the count is 0.
//  2. When 1 <= d.current_record <= d.record_count, d.vf_current is the node
//     of that record; otherwise it is nil or a stale position that the next
//     positioning replaces.
//  3. Each node's record lives in the storage kind d.vf_storage (settled at
//     open: 1, 2 or 3) and is node.size bytes long.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/heap.h"
#include "runtime/coding.h"
#include "runtime/errors.h"
#include "vfile/vfile.h"
#include "vfile/vfile_internal.h"

using namespace vfile_detail;

// One record of the list (taken from the accounted heap).
struct VirtualRecordNode {
  // The first node has a nil prev and the last a nil next, so a walk either way ends on nil.
  VirtualRecordNode* prev;
  VirtualRecordNode* next;
  // Kept in each node because a file with record_length 0 mixes sizes, and FreeStorage needs the
  // exact byte count back.
  uint16_t size;
  StorageAddress address;
};

namespace {

using VNode = VirtualRecordNode;

// Below this count Position walks from the first node, or from nowhere if it is already there;
// from it on, the nearest of three starting points is used.
constexpr int32_t kNearestNodeThreshold = 2000;
// Longer keys are cut to this length, so two keys that differ only after byte 100 count as equal
// in a sorted file.
constexpr size_t kKeyLength = 100;

// AddRecord refuses a value above kDescending once the file holds records, so kDescending must
// stay the largest.
enum : uint8_t { kFifo = 0, kLifo = 1, kInsertion = 2, kAscending = 3, kDescending = 4 };

VNode* First(TableDescriptor& d) { return d.vf_first; }
VNode* Last(TableDescriptor& d) { return d.vf_last; }
VNode* Current(TableDescriptor& d) { return d.vf_current; }

// A record_length of 0 means that each record starts with its own little-endian byte count, which
// leaves out the two count bytes: a count of 5 gives a size of 7.
uint16_t BufferRecordSize(const TableDescriptor& d) {
  if (d.record_length != 0) return d.record_length;
  const uint8_t* b = d.record_buffer;
  return static_cast<uint16_t>(coding::GetLe16(b) + 2);
}
// The deletion flag is the first byte of a record, or the one after the two count bytes when sizes
// vary.
size_t FlagOffset(const TableDescriptor& d) { return d.record_length == 0 ? 2 : 0; }

// Error state around one request: errors raised inside are noticed, the
// caller's earlier error number is kept when none is.
struct ErrorWatch {
  // Watches may nest: when an inner one ends without an error it restores the number it found, so
  // the outer failed() still sees an error raised earlier.
  uint16_t before;
  ErrorWatch() : before(ErrorNumber) { ErrorNumber = 0; }
  ~ErrorWatch() {
    if (ErrorNumber == 0) ErrorNumber = before;
  }
  bool failed() const { return ErrorNumber != 0; }
};

void FreeNode(VNode* n) { pc::HeapFree(n, sizeof(VNode)); }

// ---- Positioning ----------------------------------------------------------------

void Position(TableDescriptor& d, int32_t n) {
  VNode* cur = Current(d);
  // The number alone is not enough: with a nil vf_current the walk must still be made.
  if (n == d.current_record && cur) return;
  int32_t count = d.record_count;
  VNode* node = First(d);
  int32_t at = 1;
  if (count >= kNearestNodeThreshold) {
    int32_t from_first = n;
    int32_t from_last = count - n;
    // INT32_MAX keeps a missing or out-of-range current record from being chosen. With 3000
    // records, current 100 and n 2900, the distances are 2900, 100 and 2800, so the walk starts at
    // the last node and goes back 100 steps.
    int32_t from_current = cur && d.current_record >= 1 && d.current_record <= count
                               ? (n > d.current_record ? n - d.current_record : d.current_record - n)
                               : INT32_MAX;
    if (from_current <= from_first && from_current <= from_last) {
      node = cur;
      at = d.current_record;
    } else if (from_last <= from_first) {
      node = Last(d);
      at = count;
    }
  }
  // At most one of these two loops moves. For an n outside the list the walk runs off the end,
  // leaving vf_current nil and forcing a fresh walk next time.
  while (node && at < n) {
    node = node->next;
    ++at;
  }
  while (node && at > n) {
    node = node->prev;
    --at;
  }
  d.vf_current = node;
  d.current_record = n;
}

// Reads record n into the buffer. REQUIRES: 1 <= n <= count.
bool ReadRecord(TableDescriptor& d, int32_t n) {
  Position(d, n);
  VNode* node = Current(d);
  if (!node) return false;
  ErrorWatch w;
  CopyStorage(d.vf_storage, false, d.record_buffer, node->address, node->size, d.alias);
  return !w.failed();
}

// The key maker gets no argument, so callers put the record to be keyed into the record buffer
// before they call this.
std::string KeyOfBuffer(TableDescriptor& d) {
  std::string k = d.vf_key_maker();
  if (k.size() > kKeyLength) k.resize(kKeyLength);
  return k;
}

// ---- Linking ----------------------------------------------------------------------

void LinkAfter(TableDescriptor& d, VNode* at, VNode* node) {
  // A nil at means the front of the list. The links of the new node are set first, because the old
  // at->next is needed before it is overwritten.
  node->prev = at;
  node->next = at ? at->next : First(d);
  if (node->next)
    node->next->prev = node;
  else
    d.vf_last = node;
  if (at)
    at->next = node;
  else
    d.vf_first = node;
}

void LinkBefore(TableDescriptor& d, VNode* at, VNode* node) {
  if (!at) {
    LinkAfter(d, Last(d), node);
    return;
  }
  LinkAfter(d, at->prev, node);
}

// Changes neither record_count nor the current position; the callers settle both.
void Unlink(TableDescriptor& d, VNode* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    d.vf_first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    d.vf_last = node->prev;
  node->prev = node->next = nullptr;
}

// Unlinks node (at position pos), gives its room and the node back.
void RemoveNode(TableDescriptor& d, VNode* node) {
  // The node goes last, since its address and size are needed to free the room. vf_current may
  // still point at it afterwards, so the caller must set a new position.
  Unlink(d, node);
  FreeStorage(d.vf_storage, node->address, node->size, d.alias);
  FreeNode(node);
  --d.record_count;
}

// ---- Adding ------------------------------------------------------------------------

// Binary search for the place after which key k goes (see AddRecord).
int32_t SortedPlace(TableDescriptor& d, const std::string& k, bool ascending) {
  // Needs at least two records and a key strictly between the first and last keys, which AddRecord
  // checks beforehand. With ascending keys A C E G and D to add, mid 2 (C) moves lo to 2, mid 3
  // (E) moves hi to 3, and place becomes 2, so D turns into record 3.
  int32_t lo = 1, hi = d.record_count, mid = (d.record_count + 1) / 2;
  int32_t place = lo;
  for (;;) {
    if (!ReadRecord(d, mid)) return -1;
    std::string m = KeyOfBuffer(d);
    if (ascending ? m > k : m < k) {
      hi = mid;
    } else if (m != k) {
      lo = mid;
    } else {
      place = mid;
      break;
    }
    // Once lo and hi are neighbours, the key at hi decides between them. Until then mid lies
    // strictly between the two, so each round narrows the range.
    if (lo + 1 >= hi) {
      if (!ReadRecord(d, hi)) return -1;
      std::string h = KeyOfBuffer(d);
      place = (ascending ? k >= h : k <= h) ? hi : lo;
      break;
    }
    mid = (hi - lo) / 2 + lo;
  }
  // The last record read may have been hi, while as_insertion links after the current node, so the
  // position must be put back on place.
  Position(d, place);
  return place;
}

// Adds the record in the buffer in the file's order (AddLL), or with `order`
// when it is given (>= 0). False after an error; the list is then unchanged.
bool AddRecord(TableDescriptor& d, int order = -1) {
  if (order < 0) order = d.vf_order;
  uint16_t size = BufferRecordSize(d);
  bool sorted = order == kAscending || order == kDescending;
  // The first record of an empty file has nothing to be compared with, so neither the order nor
  // the key maker is checked for it.
  if (d.record_count > 0) {
    if (order > kDescending) {
      RaiseError(kErrInvalidListOperation, std::to_string(order) + " is an invalid VFile Mode set for " + d.alias +
                                               " [(AddLL) VFILES INTERNAL ERROR]");
      return false;
    }
    if (sorted && !d.vf_key_maker) {
      RaiseError(kErrInvalidListOperation,
                 d.alias + " is a \"Sorted\" Virtual File with no Key Maker function. [Append/InsertRec/PushRec]");
      return false;
    }
  }
  if (pc::MaxAvail() < int64_t(sizeof(VNode))) {
    RaiseError(kErrInsufficientMemory,
               "Not Enough HEAP to Setup Pointers.  Cannot Add new record to " + d.alias + " [VFILES]");
    return false;
  }
  ErrorWatch w;
  auto* node = static_cast<VNode*>(pc::HeapAlloc(sizeof(VNode)));
  if (!node) {
    RaiseError(kErrInsufficientMemory,
               "Not Enough HEAP to Setup Pointers.  Cannot Add new record to " + d.alias + " [VFILES]");
    return false;
  }
  node->prev = node->next = nullptr;
  node->size = size;
  node->address = GetStorage(d.vf_storage, size, d.alias);
  if (w.failed()) {
    FreeNode(node);
    return false;
  }
  // The bytes are stored before the node is linked, so a failure up to here only has to give back
  // the room and the node.
  CopyStorage(d.vf_storage, true, d.record_buffer, node->address, size, d.alias);
  if (w.failed()) {
    FreeStorage(d.vf_storage, node->address, size, d.alias);
    FreeNode(node);
    return false;
  }
  d.at_end = false;

  if (d.record_count == 0) {
    d.vf_first = d.vf_last = d.vf_current = node;
    d.record_count = 1;
    d.current_record = 1;
    return true;
  }
  auto as_fifo = [&] {
    LinkAfter(d, Last(d), node);
    ++d.record_count;
    d.current_record = d.record_count;
    d.vf_current = node;
  };
  auto as_lifo = [&] {
    LinkBefore(d, First(d), node);
    ++d.record_count;
    d.current_record = 1;
    d.vf_current = node;
  };
  // Links behind the current record, or at the end when there is no valid one. With record 3 of 5
  // current, the new record becomes 4 of 6.
  auto as_insertion = [&] {
    VNode* at = Current(d);
    if (!at || d.current_record < 1 || d.current_record > d.record_count) {
      at = Last(d);
      d.current_record = d.record_count;
    }
    LinkAfter(d, at, node);
    ++d.record_count;
    ++d.current_record;
    d.vf_current = node;
  };
  switch (order) {
    case kFifo: as_fifo(); break;
    case kLifo: as_lifo(); break;
    case kInsertion: as_insertion(); break;
    default: {
      bool ascending = order == kAscending;
      // The comparisons below read other records into the record buffer, so the new record's bytes
      // are set aside and put back afterwards, on failure too.
      std::vector<uint8_t> mine(d.record_buffer, d.record_buffer + size);
      std::string k = KeyOfBuffer(d);
      bool ok = ReadRecord(d, 1);
      std::string f = ok ? KeyOfBuffer(d) : std::string();
      // A key equal to the first one goes in front of it, while a key equal to the last one goes
      // behind that. Only keys strictly between need the binary search.
      if (ok && (ascending ? k <= f : k >= f)) {
        as_lifo();
      } else if (ok) {
        bool after_last = true;
        if (d.record_count > 1) {
          ok = ReadRecord(d, d.record_count);
          std::string l = ok ? KeyOfBuffer(d) : std::string();
          after_last = !(ascending ? k < l : k > l);
        }
        if (ok && after_last) {
          as_fifo();
        } else if (ok) {
          ok = SortedPlace(d, k, ascending) > 0;
          if (ok) as_insertion();
        }
      }
      std::memcpy(d.record_buffer, mine.data(), size);
      if (!ok) {
        FreeStorage(d.vf_storage, node->address, size, d.alias);
        FreeNode(node);
        return false;
      }
      break;
    }
  }
  return true;
}

// ---- Operations ---------------------------------------------------------------------

void ReadOp(TableDescriptor& d, int32_t n) {
  if (n < 1 || n > d.record_count) {
    RaiseError(kErrBeyondRange, "Attempted to position to record number " + std::to_string(n) +
                                    "  Database record count is " + std::to_string(d.record_count) + d.alias +
                                    " [VFILES]");
    return;
  }
  ReadRecord(d, n);
}

// Replaces the record at the current node by a new version added with
// `order`, then removes the old node; the new one stays current.
void ReplaceByNew(TableDescriptor& d, int order) {
  // The new version is added before the old one is removed, so when there is no room for it the
  // old record stays in the list.
  VNode* old = Current(d);
  int32_t old_pos = d.current_record;
  if (!AddRecord(d, order)) return;
  VNode* added = Current(d);
  int32_t pos = d.current_record;
  // A new record at or before the old position pushes the old one down by one; otherwise removing
  // the old one pulls the new one up. Old 5 and new 2 leave the new record at 2; old 5 and new 8
  // leave it at 7.
  if (pos <= old_pos) ++old_pos;
  RemoveNode(d, old);
  if (old_pos < pos) --pos;
  d.vf_current = added;
  d.current_record = pos;
}

void WriteOp(TableDescriptor& d, int32_t n) {
  // A number outside the list turns the write into an add in the file's own order.
  if (n > d.record_count || n < 1) {
    AddRecord(d);
    return;
  }
  Position(d, n);
  VNode* node = Current(d);
  if (!node) return;
  // A lone record of a sorted file keeps its only place, key maker or not.
  bool sorted = (d.vf_order == kAscending || d.vf_order == kDescending) && d.record_count > 1;
  if (!sorted) {
    uint16_t size = BufferRecordSize(d);
    // Room of the same size can be overwritten in place. A record whose size changed needs new
    // room, and kInsertion followed by removal of the old node leaves it at the same number.
    if (d.record_length != 0 || size == node->size) {
      CopyStorage(d.vf_storage, true, d.record_buffer, node->address, node->size, d.alias);
      return;
    }
    ReplaceByNew(d, kInsertion);
    return;
  }
  // The key may have changed, so the record is placed anew by its key even when its size is the
  // same.
  ReplaceByNew(d, d.vf_order);
}

void MarkOp(TableDescriptor& d, bool deleted) {
  int32_t n = d.vf_record >= 1 ? d.vf_record : d.current_record;
  if (n < 1 || n > d.record_count) return;
  Position(d, n);
  VNode* node = Current(d);
  if (!node) return;
  size_t flag = FlagOffset(d);
  if (node->size <= flag) return;
  // The flag is changed in a copy of the stored record, so other edits waiting in the record
  // buffer are not written along with it.
  std::vector<uint8_t> bytes(node->size);
  ErrorWatch w;
  CopyStorage(d.vf_storage, false, bytes.data(), node->address, node->size, d.alias);
  if (w.failed()) return;
  bytes[flag] = deleted ? 1 : 0;
  CopyStorage(d.vf_storage, true, bytes.data(), node->address, node->size, d.alias);
  if (w.failed()) return;
  d.record_buffer[flag] = deleted ? 1 : 0;
}

void RemoveCurrentOp(TableDescriptor& d) {
  VNode* node = Current(d);
  if (!node || d.current_record < 1 || d.current_record > d.record_count) return;
  VNode* next = node->next;
  VNode* prev = node->prev;
  RemoveNode(d, node);
  if (d.record_count == 0) {
    d.vf_current = nullptr;
    d.current_record = 0;
    d.at_start = d.at_end = true;
  } else if (next) {
    // The next record moves up into the same number, so current_record stays: after removing 3 of
    // 5, the former record 4 is record 3.
    d.vf_current = next;
  } else {
    d.vf_current = prev;
    d.current_record = d.record_count;
  }
}

void PopOp(TableDescriptor& d) {
  if (d.record_count == 0) {
    RaiseError(kErrInvalidListOperation,
               "Virtual File Empty - No more records to POP from " + d.alias + " [(PopRec) VFILES]");
    return;
  }
  if (d.vf_order == kInsertion) {
    RaiseError(kErrInvalidListOperation,
               "Cannot POP a Record in INSERTION Mode from " + d.alias + " [(PopRec) VFILES]");
    return;
  }
  // Record 1 is the oldest in FIFO order, the newest in LIFO order and the first by key in a
  // sorted file. If it cannot be read, it is not removed.
  if (!ReadRecord(d, 1)) return;
  RemoveCurrentOp(d);
  if (d.record_count == 0) d.at_start = d.at_end = true;
}

// True when another open virtual file (areas 1..33) of this kind holds records.
bool KindSharedWithOthers(const TableDescriptor& d) {
  for (int a = 1; a <= kUserAreas; ++a) {
    const TableDescriptor* o = WorkArea[a];
    if (o && o != &d && o->is_virtual && o->vf_storage == d.vf_storage && o->record_count > 0) return true;
  }
  return false;
}

// Gives back every record and node of the file (the storage release).
void ReleaseFile(TableDescriptor& d) {
  uint8_t kind = d.vf_storage;
  // Whole pages may go back only when no other open file has records in them. While VFilesEnding
  // is set, EndStorage deals with the pages and only the nodes and heap records are freed here.
  bool whole_kind = (kind == kStorageEms || kind == kStorageXms) && !KindSharedWithOthers(d) && !VFilesEnding;
  std::vector<std::pair<uint16_t, StorageAddress>> xms_records;
  VFilesEmptying = true;
  for (VNode* n = First(d); n;) {
    VNode* next = n->next;
    if (kind == kStorageHeap) {
      FreeStorage(kind, n->address, n->size, d.alias);
    } else if (!whole_kind && !VFilesEnding) {
      // Collected so that the free-list page is brought into the buffer once for the whole file
      // and not once per record.
      if (kind == kStorageXms) {
        xms_records.emplace_back(n->size, n->address);
      } else {
        FreeStorage(kind, n->address, n->size, d.alias);
      }
    }
    FreeNode(n);
    n = next;
  }
  VFilesEmptying = false;
  if (!xms_records.empty()) FreeXmsRecords(xms_records, d.alias);
  if (whole_kind) ReleaseKind(kind, d.alias);
  d.vf_first = d.vf_last = d.vf_current = nullptr;
  d.record_count = 0;
  d.current_record = 0;
}

void PackOp(TableDescriptor& d) {
  size_t flag = FlagOffset(d);
  std::vector<std::pair<uint16_t, StorageAddress>> xms_records;
  ErrorWatch w;
  for (VNode* n = First(d); n;) {
    VNode* next = n->next;
    uint8_t head[3] = {0, 0, 0};
    // Three bytes reach the flag at either offset, 0 or 2, so the whole record need not be copied.
    uint16_t len = n->size < 3 ? n->size : 3;
    CopyStorage(d.vf_storage, false, head, n->address, len, d.alias);
    // A read error ends the pass, but records already removed stay removed, and the steps below
    // still leave a valid position.
    if (w.failed()) break;
    if (flag < len && head[flag] != 0) {
      Unlink(d, n);
      if (d.vf_storage == kStorageXms) {
        xms_records.emplace_back(n->size, n->address);
      } else {
        FreeStorage(d.vf_storage, n->address, n->size, d.alias);
      }
      FreeNode(n);
      --d.record_count;
    }
    n = next;
  }
  if (!xms_records.empty()) FreeXmsRecords(xms_records, d.alias);
  // The former current node may have been freed above, so the position is set anew before
  // ReadRecord uses it.
  d.vf_current = d.vf_first;
  if (d.record_count > 0) {
    // As after packing a table: the first record is current and in the buffer.
    d.current_record = 1;
    d.at_start = d.at_end = false;
    ReadRecord(d, 1);
  } else {
    d.current_record = 0;
    d.at_start = d.at_end = true;
    if (d.record_length > 0) std::memset(d.record_buffer, 0, d.record_length);
  }
}

void OpenOp(TableDescriptor& d) {
  d.vf_first = d.vf_last = d.vf_current = nullptr;
  d.record_count = 0;
  d.current_record = 0;
  d.at_start = d.at_end = true;
  ErrorWatch w;
  uint8_t kind = DetermineStorageType(d.vf_storage, d.alias);
  if (w.failed() || kind == 0) return;
  OpenStorage(kind);
  if (w.failed()) return;
  // Stored only after the kind was opened, so a failed open leaves the requested kind in the
  // descriptor.
  d.vf_storage = kind;
}

void CloseOp(TableDescriptor& d) {
  ReleaseFile(d);
  d.at_start = d.at_end = true;
  if (d.field_table) {
    // The size is worked out from field_count, so the count may be cleared only after the table is
    // freed.
    pc::HeapFree(d.field_table, size_t(d.field_count) * sizeof(FieldEntry));
    d.field_table = nullptr;
    d.field_count = 0;
  }
}

void EmptyOp(TableDescriptor& d) {
  ReleaseFile(d);
  d.at_start = d.at_end = true;
}

}  // namespace

// InitVirtualFiles installs this as the table engine's handler. The request comes in through
// vf_operation and vf_record; results go back through the descriptor, its record buffer and
// ErrorNumber.
void VirtualFileRequest(TableDescriptor& d) {
  switch (d.vf_operation) {
    case kVfClose: CloseOp(d); break;
    case kVfDelete: MarkOp(d, true); break;
    case kVfRead: ReadOp(d, d.vf_record); break;
    case kVfOpen: OpenOp(d); break;
    case kVfPack: PackOp(d); break;
    case kVfPop: PopOp(d); break;
    case kVfAdd: AddRecord(d); break;
    case kVfWrite: WriteOp(d, d.vf_record); break;
    case kVfRecall: MarkOp(d, false); break;
    case kVfRemove: RemoveCurrentOp(d); break;
    case kVfEmpty: EmptyOp(d); break;
    default:
      RaiseError(kErrVfileInvalidOperation, std::to_string(d.vf_operation) + " on " + d.alias + " [VFILES]");
      break;
  }
}

// Acts on the current table. Records already in the list keep their places; the new key maker is
// used from the next sorted add or write.
void Set_VFileKeyMaker_To(KeyMakerProc key_maker) {
  TableDescriptor* d = CurrentTable();
  if (!d || !d->is_virtual) {
    RaiseError(kErrInvalidParameter, "Not a virtual file [Set_VFileKeyMaker_To]");
    return;
  }
  d->vf_key_maker = key_maker;
}

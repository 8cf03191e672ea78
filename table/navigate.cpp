// Record navigation, filter, relation and the services for the index engine.
#include <cstdio>

#include "runtime/dates.h"
#include "runtime/errors.h"
#include "table/table_internal.h"

using namespace table_detail;

namespace {

// Areas whose relation is running now: a relation chain that comes back to
// an area does not start that area's relation again (it would never end).
bool relation_running[kWorkAreas + 1] = {};

// These wrappers answer 0 or false when the hook is not installed. The moves below treat record
// number 0 as outside the table, so a missing hook ends a walk instead of calling through a null
// pointer.
int32_t HookFirst() { return IndexHook.FindFirstRec ? IndexHook.FindFirstRec() : 0; }
int32_t HookLast() { return IndexHook.FindLastRec ? IndexHook.FindLastRec() : 0; }
int32_t HookNext() { return IndexHook.FindNextRec ? IndexHook.FindNextRec() : 0; }
int32_t HookPrev() { return IndexHook.FindPrevRec ? IndexHook.FindPrevRec() : 0; }
bool HookAtTop() { return IndexHook.IndexAtTop && IndexHook.IndexAtTop(); }
bool HookAtBottom() { return IndexHook.IndexAtBottom && IndexHook.IndexAtBottom(); }
void HookGo() {
  if (IndexHook.IndexGo) IndexHook.IndexGo();
}
// The area whose moves leave the saved keys alone (HoldKeySaving), 0 for
// none, and whether one of them happened.
uint8_t g_keys_held_area = 0;
bool g_keys_unsaved = false;

// While the current area is held, a due save is only noted in g_keys_unsaved; HoldKeySaving(false)
// then makes it once for the whole walk.
void HookSaveKeys() {
  if (g_keys_held_area != 0 && g_keys_held_area == SelectedArea()) {
    g_keys_unsaved = true;
    return;
  }
  // After a failed step of the move the keys stay as they were and the
  // first error keeps its text.
  if (ErrorNumber == 0 && IndexHook.SaveIndexKeys) IndexHook.SaveIndexKeys();
}

std::string DbName(const TableDescriptor& d) { return Quote(d.file_name); }

}  // namespace

namespace table_detail {

// A flag left set would keep RunRelation from starting that area's relation again.
void ResetNavigation() {
  for (bool& b : relation_running) b = false;
}

// Fields are decoded only after a read without error; on false, ErrorNumber tells why and the
// caller must stop its move.
bool ReadRecord(TableDescriptor& d, int32_t r, const std::vector<bool>* only) {
  GetDbfRecord(d, r);
  if (ErrorNumber != 0) return false;
  DecodeRecord(only);
  return true;
}

// The end position is one past the last record: with 5 records, current_record becomes 6. The
// index is not told here, so the moves that use one call HookGo afterwards.
void GoEndPosition(TableDescriptor& d) {
  d.current_record = d.record_count + 1;
  d.at_end = true;
  d.at_start = false;
  ClearRecord();
}

}  // namespace table_detail

void HoldKeySaving(bool on) {
  const uint8_t area = SelectedArea();
  if (on) {
    g_keys_held_area = area;
    g_keys_unsaved = false;
    return;
  }
  // The late save is made only if the held area is current again, because the hook works on the
  // current area. Ending the hold from another area drops the save.
  const bool save = g_keys_unsaved && g_keys_held_area == area && area != 0;
  g_keys_held_area = 0;
  g_keys_unsaved = false;
  if (!save || !IndexHook.SaveIndexKeys) return;
  // The keys of the record in the buffer are made even after a walk that
  // ended in an error, which keeps its number and text.
  const uint16_t error = ErrorNumber;
  const std::string context = error != 0 ? ContextText : std::string();
  // Cleared so that the hook does not start under the walk's error. That error is put back below;
  // without one, an error from the save itself stays.
  ErrorNumber = 0;
  IndexHook.SaveIndexKeys();
  if (error != 0) {
    ErrorNumber = error;
    ContextText = context;
  }
}

void GoTop() {
  if (NoDatabaseInUse("GoTop")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  if (d.record_count == 0) return;
  bool indexed = Indexed();
  int32_t r = indexed ? HookFirst() : 1;
  if (ErrorNumber != 0) return;
  // The controlling index can yield no usable record number; the table then goes to its end
  // position.
  if (r < 1 || r > d.record_count) {
    GoEndPosition(d);
    if (indexed) HookGo();
  } else if (!ReadRecord(d, r)) {
    return;
  }
  while (!d.at_end && ErrorNumber == 0 && !RecordVisible()) {
    if (indexed) {
      r = HookNext();
      if (ErrorNumber != 0) return;
      // At its end the index gives the same number again. Turning that into record_count + 1 leads
      // to the end position and stops the loop when no record is visible.
      if (HookAtBottom()) r = d.record_count + 1;
    } else {
      r = r + 1;
    }
    if (r >= 1 && r <= d.record_count) {
      if (!ReadRecord(d, r)) return;
    } else {
      GoEndPosition(d);
      if (indexed) HookGo();
    }
  }
  // Keys are saved once, for the record finally reached, and before the relation, which may work
  // in other areas.
  if (indexed) HookSaveKeys();
  RunRelation();
}

void GoBottom() {
  if (NoDatabaseInUse("GoBottom")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  if (d.record_count == 0) return;
  bool indexed = Indexed();
  int32_t r = indexed ? HookLast() : d.record_count;
  if (ErrorNumber != 0) return;
  bool at_top = false;
  if (r < 1 || r > d.record_count) {
    GoEndPosition(d);
    if (indexed) HookGo();
    at_top = true;
  } else if (!ReadRecord(d, r)) {
    return;
  }
  while (!at_top && !RecordVisible()) {
    if (indexed) {
      r = HookPrev();
      if (ErrorNumber != 0) return;
      at_top = HookAtTop();
    } else {
      at_top = d.at_start;
      r = r - 1;
    }
    if (r >= 1 && r <= d.record_count && !at_top) {
      if (!ReadRecord(d, r)) return;
      at_top = indexed ? HookAtTop() : d.at_start;
    } else {
      // A backward search that runs out also stops past the last record, not before the first.
      at_top = true;
      GoEndPosition(d);
      if (indexed) HookGo();
    }
  }
  if (indexed) HookSaveKeys();
  RunRelation();
}

// Only visible records count as steps, and moved runs towards n with the same sign. SKIP(-2) from
// record 5 with record 4 hidden reads 4 (moved 0), 3 (-1) and 2 (-2), then stops.
void SKIP(int32_t n) {
  if (NoDatabaseInUse("SKIP()")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  // SKIP(0) reads the current record afresh and runs the relation, without moving or saving keys.
  if (n == 0) {
    if (d.record_count > 0 && !d.at_end && d.current_record >= 1 && d.current_record <= d.record_count) {
      if (!ReadRecord(d, d.current_record)) return;
    }
    RunRelation();
    return;
  }
  if (d.at_end && n > 0) {
    RaiseError(kErrBeyondRange, "Database " + DbName(d) + " is past EOF." + " [SKIP]");
    return;
  }
  if (d.record_count == 0) {
    d.at_start = d.at_end = true;
    RaiseError(kErrBeyondRange, "Database " + DbName(d) + " is empty." + " [SKIP]");
    return;
  }
  // Skipping back at the start does nothing and raises no error, unlike skipping forward at the
  // end.
  if (d.at_start && n < 0) return;
  bool indexed = Indexed();
  d.at_start = d.at_end = false;
  int32_t moved = 0;
  bool hit_end = false;
  int32_t r = d.current_record;
  do {
    if (n > 0) {
      if (indexed) {
        int32_t prev = r;
        r = HookNext();
        if (ErrorNumber != 0) return;  // the index is damaged
        hit_end = (r == prev);
      } else {
        r = d.current_record + 1;
        // On the last record r stays there and is read once more. hit_end still wins when that
        // read completes the count, so SKIP(1) from the last record ends at the end position.
        if (r > d.record_count) {
          hit_end = true;
          r = d.record_count;
        }
      }
      if (r < 1 || r > d.record_count) {
        hit_end = true;
        break;
      }
      if (!ReadRecord(d, r)) return;
      if (RecordVisible()) ++moved;
    } else {
      if (indexed) {
        int32_t prev = r;
        r = HookPrev();
        if (ErrorNumber != 0) return;  // the index is damaged
        hit_end = (r == prev);
      } else {
        // From the end position this gives the last record: with 5 records, 6 - 1 = 5.
        r = d.current_record - 1;
        if (r < 1) {
          hit_end = true;
          r = 1;
        }
        if (r > d.record_count) r = d.record_count;
      }
      if (r < 1 || r > d.record_count) {
        hit_end = true;
        break;
      }
      if (!ReadRecord(d, r)) return;
      if (RecordVisible()) --moved;
    }
  } while (moved != n && !hit_end);
  if (hit_end) {
    if (n > 0) {
      GoEndPosition(d);
      if (indexed) HookGo();
    } else {
      GoTop();
      // Set after GoTop, because GoTop may finish in GoEndPosition, which clears at_start.
      d.at_start = true;
      if (indexed && IndexHook.SetIndexAtTop) IndexHook.SetIndexAtTop();
    }
  }
  if (indexed) HookSaveKeys();
  RunRelation();
}

// Goes to the record by number whether or not RecordVisible would accept it, so a filtered or
// deleted record can be reached.
void GO(int32_t r) {
  if (NoDatabaseInUse("GO()")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  std::string text = "Invalid record number = " + IntText(r) + " " + "Database " + DbName(d) + " [GO]";
  if (d.record_count == 0) {
    d.at_start = d.at_end = true;
    ClearRecord();
    RaiseError(kErrBeyondRange, text);
    return;
  }
  d.at_start = d.at_end = false;
  bool indexed = Indexed();
  if (r < 1 || r > d.record_count) {
    d.current_record = d.record_count + 1;
    d.at_end = true;
    if (indexed) HookGo();
    RaiseError(kErrBeyondRange, text);
    return;
  }
  if (!ReadRecord(d, r)) return;
  if (indexed) {
    // The index must stand on the new record before its keys are saved.
    HookGo();
    HookSaveKeys();
  }
  if (ErrorNumber != 0 && ErrorScreenOn) ShowErrorScreen();
  RunRelation();
}

// With a controlling index the answer comes from the index engine, not from at_end, so moves must
// keep both in step.
bool dEOF() {
  if (NoDatabaseInUse("dEOF")) return false;
  if (Indexed()) return HookAtBottom();
  return CurrentTable()->at_end;
}

bool dBOF() {
  if (NoDatabaseInUse("dBOF")) return false;
  if (Indexed()) return HookAtTop();
  return CurrentTable()->at_start;
}

int32_t RecNo() {
  if (NoDatabaseInUse("RecNo")) return 0;
  return CurrentTable()->current_record;
}

int32_t RecCount() {
  if (NoDatabaseInUse("RecCount")) return 0;
  return CurrentTable()->record_count;
}

uint16_t RecSize() {
  if (NoDatabaseInUse("RecSize")) return 0;
  return CurrentTable()->record_length;
}

std::string LUpdate() {
  if (NoDatabaseInUse("LUpdate")) return "";
  const TableDescriptor& d = *CurrentTable();
  std::string t = d.last_update;
  // Padding keeps the substr calls below within the string, as a start beyond its end would throw.
  if (t.size() < 8) t.resize(8, ' ');
  std::string mm = t.substr(0, 2), dd = t.substr(3, 2), yy = t.substr(6, 2);
  if (Century) {
    char b[8];
    std::snprintf(b, sizeof b, "%04d", d.last_update_year % 10000);
    yy = b;
  }
  // For March 15, 2024 without Century, format 0 gives 03/15/24, format 1 gives 24.03.15 and the
  // default 15/03/24.
  switch (DateFormat) {
    case 0: return mm + "/" + dd + "/" + yy;
    case 1: return yy + "." + mm + "." + dd;
    case 3: return dd + "-" + mm + "-" + yy;
    case 4:
    case 5:
    case 6: return dd + "." + mm + "." + yy;
    default: return dd + "/" + mm + "/" + yy;
  }
}

// Takes effect with the next move; the current record is not tested here. Null removes the filter.
void Set_Filter_To(FilterProc filter) {
  if (NoDatabaseInUse("Set_Filter_To")) return;
  CurrentTable()->filter = filter;
}

void Set_Relation_To(RelationProc relation) {
  if (NoDatabaseInUse("Set_Relation_To")) return;
  CurrentTable()->relation = relation;
  if (relation) RunRelation();
}

// Judges the record now in the buffer, so it must be read first. The filter is not called for a
// record already hidden as deleted.
bool RecordVisible() {
  TableDescriptor* d = CurrentTable();
  if (!d || !d->record_buffer) return false;
  if (HideDeleted) {
    bool deleted;
    if (d->is_virtual)
      deleted = d->record_length == 0 ? d->record_buffer[2] != 0 : d->record_buffer[0] != 0;
    else
      deleted = d->record_buffer[0] == '*';
    if (deleted) return false;
  }
  if (d->filter && !d->filter()) return false;
  return true;
}

void RunRelation() {
  TableDescriptor* d = CurrentTable();
  if (!d || !d->relation) return;
  uint8_t area = current_area;
  if (relation_running[area]) return;
  bool found = FindResultFlag ? *FindResultFlag : false;
  int32_t record = d->current_record;
  // Copied beforehand, since the relation might close or change the table whose name the error
  // needs.
  std::string name = d->file_name;
  relation_running[area] = true;
  d->relation();
  relation_running[area] = false;
  current_area = area;
  TableDescriptor* again = CurrentTable();
  // The relation may move other areas but must leave this table open on the same record; going
  // from record 7 to 8 gives error 224.
  if (again != d || again->current_record != record) ErrorNumber = 224;
  if (ErrorNumber != 0) RaiseError(ErrorNumber, name);
  if (FindResultFlag) *FindResultFlag = found;
}

namespace {

// With 10 records, 11 goes to the end position and 0 sets error 212. Unlike GO, this neither
// repositions the index nor saves keys, which suits calls from the index engine.
void Load(int32_t& r, const std::vector<bool>* only) {
  ErrorNumber = 0;
  TableDescriptor* d = CurrentTable();
  if (!d) return;
  if (r > d->record_count) {
    GoEndPosition(*d);
  } else if (r >= 1) {
    if (!ReadRecord(*d, r, only)) return;
  } else {
    ErrorNumber = 212;
  }
  if (ErrorNumber != 0 && ErrorScreenOn) ShowErrorScreen();
  RunRelation();
}

}  // namespace

void LoadRecord(int32_t& r) { Load(r, nullptr); }

void LoadRecordFields(int32_t& r, const std::vector<bool>& fields) {
  TableDescriptor* d = CurrentTable();
  // The selection needs more entries than there are fields, at least 6 for 5 fields; a shorter one
  // is ignored and the load runs as in LoadRecord.
  Load(r, d && fields.size() > size_t(d->field_count) ? &fields : nullptr);
}

std::string DbfName() {
  TableDescriptor* d = CurrentTable();
  return d ? d->file_name : std::string();
}

// Work areas, USE, aliases, closing, engine start-up and shared helpers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "table/table_internal.h"

// ---- Engine-wide state ---------------------------------------------------------
TableDescriptor* WorkArea[kWorkAreas + 1] = {};
bool CommitOn = false;
bool HideDeleted = false;
bool ConfirmPack = false;
bool PackProgress = false;
bool SearchStop = false;
// Places 0 and 1 are the letters for no and yes, 2 the decimal and 3 the thousands character.
// InitTableEngine sets them anew from the runtime's settings.
char DisplayChars[4] = {'N', 'Y', '.', ','};
bool TableEnginePresent = false;

// Code that calls an index hook tests this flag and the hook pointer too, as a hook may be left
// empty.
bool IndexEnginePresent = false;
IndexHooks IndexHook;
bool* FindResultFlag = nullptr;
bool MemoStorePresent = false;
MemoHooks MemoHook;
bool VirtualFilesPresent = false;
void (*VirtualFileHandler)(TableDescriptor& d) = nullptr;
TableServices TableService;

namespace table_detail {

// Index into WorkArea. Closing code changes it for a moment, because the index and memo hooks work
// on the current area.
uint8_t current_area = 1;
uint16_t file_mode = 2;
void (*search_progress)() = nullptr;

namespace {
// The amount charged to the heap count for a descriptor, whatever sizeof(TableDescriptor) is; the
// object itself comes from new.
constexpr size_t kDescriptorBytes = 301;
bool area_charged[kWorkAreas + 1] = {};  // the heap is charged for its descriptor
}  // namespace

// Returns the index just after the last separator, or 0 without one: 8 for "C:\DATA\X.DBF".
static size_t LastSeparator(const std::string& name) {
  size_t p = name.find_last_of("/\\:");
  return p == std::string::npos ? 0 : p + 1;
}

// Looks for the dot after the last separator only, so "my.dir/items" has no extension and
// WithDbfExtension adds one.
bool HasExtension(const std::string& name) { return name.find('.', LastSeparator(name)) != std::string::npos; }

std::string WithDbfExtension(const std::string& name) { return HasExtension(name) ? name : name + ".DBF"; }

// Cuts at the first dot of the last component, not the last dot: "a/b.c.DBF" with ".X" becomes
// "a/b.X". BareName cuts at the same place.
std::string ReplaceExtension(const std::string& name, const std::string& ext) {
  size_t start = LastSeparator(name);
  size_t dot = name.find('.', start);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string BareName(const std::string& name) {
  std::string base = name.substr(LastSeparator(name));
  size_t dot = base.find('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string IntText(long long v) { return std::to_string(v); }

void* TakeHeap(size_t n) {
  // Needs more than n bytes free; a block of exactly n is refused. The null result raises no
  // error, which is left to the caller.
  if (pc::MaxAvail() <= static_cast<int64_t>(n)) return nullptr;
  return pc::HeapAlloc(n);
}

void GiveHeap(void* p, size_t n) {
  if (p) pc::HeapFree(p, n);
}

bool Indexed() { return IndexEnginePresent && IndexHook.IndexActive && IndexHook.IndexActive(); }

bool AreaHasIndexes() {
  if (!IndexEnginePresent) return false;
  // HasIndexes is asked first, and IndexActive stands in where that hook is not filled in.
  // CloseArea relies on the answer to decide whether to close indexes.
  if (IndexHook.HasIndexes) return IndexHook.HasIndexes();
  return IndexHook.IndexActive && IndexHook.IndexActive();
}

// The handler receives nothing but the descriptor, so the operation and record number travel in
// its fields and must be set before the call.
void VirtualRequest(TableDescriptor& d, uint8_t op, int32_t record) {
  d.vf_operation = op;
  d.vf_record = record;
  if (!VirtualFilesPresent || !VirtualFileHandler) {
    RaiseError(kErrVfileNotLinked, "[" + d.file_name + "]");
    return;
  }
  VirtualFileHandler(d);
}

namespace {

// Absolute form of a file name: the current directory put in front of a
// relative name, "." and ".." components resolved. Letter case is kept (the
// file services find a name that differs only in case).
std::string FullPath(const std::string& name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    std::string cwd = pc::CurrentDir();
    if (!cwd.empty() && cwd.back() != '/') cwd += '/';
    path = cwd + path;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound includes path.size(), so the loop ends through i = j + 1 after the last component.
  // With "/data" as the current directory, "../x/./t" gives "/x/t".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Normalised option text: trimmed, one blank between words, one at the end.
std::string Normalise(const std::string& text) {
  // The blank added at the end lets searches such as " ALIAS " and the cut at the first blank work
  // for the last word too: "items  alias  a" becomes "items alias a ".
  std::string t = TrimBlanks(text) + " ";
  std::string out;
  for (char c : t) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

// Expects normalised upper-case text. The 7 skipped characters are " ALIAS " itself; at most 10
// characters follow, cut at a blank, so "ITEMS ALIAS STOCK " gives "STOCK". Empty means that no
// alias was given.
std::string AliasFromText(const std::string& upper) {
  size_t p = upper.find(" ALIAS ");
  if (p == std::string::npos) return "";
  std::string a = upper.substr(p + 7, 10);
  size_t blank = a.find(' ');
  if (blank != std::string::npos) a = a.substr(0, blank);
  return a;
}

// The comparison is exact, so callers pass the alias in upper case and cut to 10 characters. The
// area given as except is skipped, which lets a table keep its own alias.
bool AliasTaken(const std::string& alias, int except) {
  for (int n = 1; n <= kUserAreas; ++n)
    if (n != except && WorkArea[n] && WorkArea[n]->alias == alias) return true;
  return false;
}

// Returns null without raising an error. The caller must store the result in WorkArea[area], where
// FreeDescriptor looks for it.
TableDescriptor* NewDescriptor(int area) {
  if (pc::MaxAvail() < static_cast<int64_t>(kDescriptorBytes)) return nullptr;
  if (!pc::HeapCharge(kDescriptorBytes)) return nullptr;
  area_charged[area] = true;
  return new TableDescriptor();
}

// Frees the descriptor alone; file and buffers must have been dealt with before. The charge is
// released just once, and an empty area does no harm.
void FreeDescriptor(int area) {
  delete WorkArea[area];
  WorkArea[area] = nullptr;
  if (area_charged[area]) pc::HeapRelease(kDescriptorBytes);
  area_charged[area] = false;
}

// The heap run of the engine's last start (pc::HeapRun).
uint32_t started_in_run = 0;

// Started again in the same process with tables still open (a test that
// starts the program anew, a run that ended without closing): the earlier
// run's handles are closed without a write, as a killed run leaves its files,
// and its memory is freed. After a platform restart its blocks are no longer
// in the heap count and are discarded; otherwise they are given back.
void DropEarlierRun() {
  // A different run number means that the platform heap was restarted since these blocks were
  // taken.
  const bool stale = pc::HeapRun() != started_in_run;
  auto give = [](void* p, size_t n) { pc::HeapGiveBack(p, n, started_in_run); };
  for (int n = 0; n <= kWorkAreas; ++n) {
    TableDescriptor* d = WorkArea[n];
    if (!d) continue;
    if (d->memo_file && MemoStorePresent && MemoHook.DropMemo) {
      // DropMemo takes no area number, so the area is made current around the call. Its argument
      // is false when the memo's blocks belong to an earlier heap run.
      uint8_t saved = current_area;
      current_area = static_cast<uint8_t>(n);
      MemoHook.DropMemo(!stale);
      current_area = saved;
    }
    // A virtual table has no file here, and its record buffer is the caller's own buffer, so
    // neither may be closed or given back.
    if (!d->is_virtual) {
      DropReadAhead(d);
      if (d->file >= 0) pc::FileClose(d->file);
      d->file = -1;
      give(d->record_buffer, d->record_length);
    }
    give(d->field_table, size_t(d->field_count) * sizeof(FieldEntry));
    if (d->user_buffer_owned) give(d->user_buffer, d->user_buffer_size);
    delete d;
    WorkArea[n] = nullptr;
    if (area_charged[n]) pc::HeapReleaseFrom(kDescriptorBytes, started_in_run);
    area_charged[n] = false;
  }
}

// Closes one area, whichever is selected, and restores the selection; an empty area is left alone.
// Indexes and memo go first, while the table and its descriptor still exist for their hooks.
void CloseArea(int area) {
  TableDescriptor* d = WorkArea[area];
  if (!d) return;
  uint8_t saved = current_area;
  current_area = static_cast<uint8_t>(area);
  if (AreaHasIndexes() && IndexHook.CloseIndexes) IndexHook.CloseIndexes();
  if (d->has_memo && MemoStorePresent && MemoHook.CloseMemo) MemoHook.CloseMemo();
  CloseDbf(*d);
  // A buffer passed to USE by the caller stays the caller's; only one that USE allocated is freed.
  if (d->user_buffer_owned && d->user_buffer) GiveHeap(d->user_buffer, d->user_buffer_size);
  d->user_buffer = nullptr;
  FreeDescriptor(area);
  current_area = saved;
}

// The context of USE's memory and virtual-file errors: the call as it is
// written in the error table, "<@Buffer>,<size>" standing for the arguments.
std::string UseContext(const std::string& text) { return "[USE(" + text + ",<@Buffer>,<size>)]"; }

// Opens a table that has no file, its records kept by VirtualFileHandler. The text comes
// normalised and in upper case from USE, which has already closed the current area. The caller's
// buffer serves as both record and user buffer, so it is required, and its size is taken as the
// record length.
void VirtualUse(const std::string& text, void* buffer, uint16_t size) {
  if (!VirtualFilesPresent || !VirtualFileHandler) {
    RaiseError(kErrVfileNotLinked, UseContext(text));
    return;
  }
  if (!buffer) {
    RaiseError(kErrInvalidParameter, "Nil buffer pointer [USE(" + text + ",NIL,<size>)]");
    return;
  }
  std::string name = text;
  for (const char* word : {" LINKED LIST", " VIRTUAL FILE"}) {
    size_t p = name.find(word);
    if (p != std::string::npos) name.erase(p, std::strlen(word));
  }
  name = TrimBlanks(name);
  for (int n = 1; n <= kUserAreas; ++n) {
    if (n != current_area && WorkArea[n] && WorkArea[n]->file_name == name) {
      RaiseError(kErrFileInUse, "File: " + name + " is already in use." + " [" + "USE" + "]");
      return;
    }
  }
  std::string alias = AliasFromText(text);
  if (alias.empty()) {
    // Without an ALIAS word the first word of the name is used, up to a dot and at most 10
    // characters: "QUEUE VIRTUAL FILE TO EMS " gives "QUEUE".
    alias = name.substr(0, name.find(' '));
    alias = alias.substr(0, alias.find('.')).substr(0, 10);
  }
  if (AliasTaken(alias, current_area)) {
    RaiseError(kErrInvalidParameter, "Alias name " + Quote(alias) + " already in use." + " [USE]");
    return;
  }
  TableDescriptor* d = NewDescriptor(current_area);
  if (!d) {
    RaiseError(kErrInsufficientMemory, UseContext(text));
    return;
  }
  std::memset(buffer, 0, size);
  d->file_name = name;
  d->alias = alias;
  d->is_virtual = true;
  d->record_length = size;
  d->at_start = d->at_end = true;
  d->user_buffer = buffer;
  d->record_buffer = static_cast<uint8_t*>(buffer);
  d->user_buffer_size = size;
  d->field_count = 0;
  d->state = kDbfOpen;
  // Storage 1 is the default. Each later test overrides the earlier ones, so with several words
  // the last match in this order counts, not the last one written.
  d->vf_storage = 1;
  if (text.find("TO EMS") != std::string::npos) d->vf_storage = 2;
  if (text.find("TO EXT") != std::string::npos) d->vf_storage = 3;
  if (text.find("TO XMS") != std::string::npos) d->vf_storage = 3;
  if (text.find("TO HEAP") != std::string::npos) d->vf_storage = 1;
  if (text.find("TO BIGGEST") != std::string::npos) d->vf_storage = 5;
  // Stored before the open request, so that code reached from the handler finds the table through
  // CurrentTable.
  WorkArea[current_area] = d;
  uint16_t before = ErrorNumber;
  VirtualRequest(*d, kVfOpen, 0);
  // The request returns no result, so failure is read from a change of ErrorNumber.
  if (ErrorNumber != before && ErrorNumber != 0) {
    // The storage could not be prepared: the area stays empty.
    FreeDescriptor(current_area);
    return;
  }
  // Set after the open request, so the handler does not yet see the chosen order during kVfOpen.
  // The leading blank in the words keeps a name such as "MYFIFO" from matching.
  d->vf_order = 0;
  if (text.find(" FIFO") != std::string::npos) d->vf_order = 0;
  if (text.find(" LIFO") != std::string::npos) d->vf_order = 1;
  if (text.find(" INSERTION") != std::string::npos) d->vf_order = 2;
  if (text.find(" ASCENDING") != std::string::npos) d->vf_order = 3;
  if (text.find(" DESCENDING") != std::string::npos) d->vf_order = 4;
}

void CloseAtExit() {
  // Errors while closing at program end are recorded, not shown: the error
  // screen itself may be what is ending the program.
  bool screen = ErrorScreenOn;
  ErrorScreenOn = false;
  CloseAllWorkAreas();
  RemovePackLeftover();  // a pack ended part-way: its table is the old one, whole
  ErrorScreenOn = screen;
}

}  // namespace

}  // namespace table_detail

using namespace table_detail;

// ---- Start-up and end ----------------------------------------------------------
void SetFileMode(uint16_t mode) { file_mode = mode; }

void InitTableEngine() {
  // Must come first: it needs the memo hook, its flag and started_in_run from the earlier start,
  // which the lines below overwrite.
  DropEarlierRun();
  started_in_run = pc::HeapRun();
  current_area = 1;
  file_mode = 2;
  search_progress = nullptr;
  CommitOn = false;
  HideDeleted = false;
  ConfirmPack = false;
  PackProgress = false;
  SearchStop = false;
  DisplayChars[0] = 'N';
  DisplayChars[1] = 'Y';
  DisplayChars[2] = DecimalChar ? DecimalChar : '.';
  DisplayChars[3] = ThousandsChar ? ThousandsChar : ',';
  ResetSpinner();
  ResetNavigation();
  // The flags and hooks of the optional engines are cleared here, so those engines must be started
  // after this one.
  IndexEnginePresent = false;
  IndexHook = IndexHooks();
  FindResultFlag = nullptr;
  MemoStorePresent = false;
  MemoHook = MemoHooks();
  MemoEditLink = nullptr;
  VirtualFilesPresent = false;
  VirtualFileHandler = nullptr;
  RecordPosition.Alias = [] { return Alias(); };
  RecordPosition.RecNo = RecNo;
  RecordPosition.RecCount = RecCount;
  TableService.RecNo = RecNo;
  TableService.RecCount = RecCount;
  TableService.LoadRecord = LoadRecord;
  TableService.DbfName = DbfName;
  TableService.RecordVisible = RecordVisible;
  TableService.SpinnerTick = SpinnerTick;
  TableEnginePresent = true;
  pc::AddExitHandler(CloseAtExit);
}

// CloseDatabases covers the user areas; 34 and 35 are closed here by number. It runs last and
// leaves area 1 selected.
void CloseAllWorkAreas() {
  CloseArea(34);
  CloseArea(35);
  CloseDatabases();
}

// Null for an empty area as well as for a number out of range, so callers need one test.
TableDescriptor* CurrentTable() {
  if (current_area < 1 || current_area > kWorkAreas) return nullptr;
  return WorkArea[current_area];
}

// ---- USE ---------------------------------------------------------------------------
void USE(const std::string& options, void* buffer, uint16_t size) {
  ErrorNumber = 0;
  // The old table is closed before the options are looked at, so a failing USE does not bring it
  // back. Blank options simply close the area.
  CloseArea(current_area);
  if (TrimBlanks(options).empty()) return;
  std::string original = Normalise(options);
  std::string text = UpperAscii(original);
  if (text.find("LINKED LIST") != std::string::npos || text.find("VIRTUAL FILE") != std::string::npos) {
    VirtualUse(text, buffer, size);
    return;
  }
  // Buffer and size go together: both given, or neither to have the engine allocate the buffer.
  if ((buffer == nullptr && size != 0) || (buffer != nullptr && size == 0)) {
    RaiseError(kErrInvalidParameter, "Buffer is NIL or size is zero, attempting to open " + text + " [USE]");
    return;
  }
  std::string alias = AliasFromText(text);
  // Taken from the text before upper-casing, so that the file name keeps its letter case.
  // Normalise guarantees the blank searched for here.
  std::string first = original.substr(0, original.find(' '));
  std::string full = WithDbfExtension(FullPath(first));
  if (alias.empty()) alias = UpperAscii(BareName(first)).substr(0, 10);
  for (int n = 1; n <= kUserAreas; ++n) {
    if (n == current_area || !WorkArea[n] || WorkArea[n]->is_virtual) continue;
    const std::string& other = WorkArea[n]->file_name;
    // Differing names may still lead to one file, so the file services are asked when the names do
    // not match.
    if (other == full || pc::SameFile(other, full)) {
      RaiseError(kErrFileInUse, "File: " + full + " is already in use." + " [" + "USE" + "]");
      return;
    }
  }
  // Opened in a local descriptor first, so a failed open leaves the area empty with nothing
  // charged to the heap. On success it is copied whole into the new descriptor, which then holds
  // the file handle.
  TableDescriptor scratch;
  scratch.file_name = full;
  OpenDbf(scratch);
  if (scratch.state == kDbfClosed) return;  // the open failed (error raised)
  // Messages and the memo file use the name as it is on disk.
  scratch.file_name = pc::ResolveName(full);
  // A pack that was cut off before its switch left its work file; the table
  // itself is the one from before that pack.
  std::string leftover = PackWorkName(scratch.file_name);
  if (pc::FileExists(leftover)) pc::FileDelete(leftover);
  TableDescriptor* d = NewDescriptor(current_area);
  if (!d) {
    CloseDbf(scratch);
    RaiseError(kErrInsufficientMemory, UseContext(text));
    return;
  }
  *d = scratch;
  d->alias = alias;
  d->is_virtual = false;
  // The errors below return with the table already in its area, so the file stays open until the
  // area is closed.
  WorkArea[current_area] = d;

  // One byte for the deletion flag plus the size of each field. Fields C 10, N 6 without decimals
  // and D 8 need 1 + 11 + 4 + 11 = 27 bytes.
  uint16_t needed = 1;
  for (int i = 0; i < d->field_count; ++i) needed = static_cast<uint16_t>(needed + UserSizeOf(d->field_table[i]));
  if (!buffer) {
    if (pc::MaxAvail() < needed) {
      RaiseError(kErrInsufficientMemory, "[USE(" + text + ",NIL,0)]");
      return;
    }
    void* own = pc::HeapAlloc(needed);
    if (!own) {
      RaiseError(kErrInsufficientMemory, "[USE(" + text + ",NIL,0)]");
      return;
    }
    std::memset(own, 0, needed);
    d->user_buffer = own;
    d->user_buffer_size = needed;
    d->user_buffer_owned = true;
  } else {
    // The size must match exactly, since the engine fills the buffer by field offsets; a shorter
    // one would be written past its end.
    if (size != needed) {
      RaiseError(kErrInvalidSize, "Database record/buffer size mismatch: " + d->file_name + " [USE]" + "\n\r" +
                                      "Record Size=" + IntText(needed) + ", Buffer Size=" + IntText(size));
      return;
    }
    d->user_buffer = buffer;
    d->user_buffer_size = size;
    d->user_buffer_owned = false;
  }
  if (AliasTaken(alias, current_area)) {
    d->alias.clear();  // two areas never share an alias
    RaiseError(kErrInvalidParameter, "Alias name " + Quote(alias) + " already in use." + " [USE]");
    return;
  }
  if (d->record_count > 0) {
    // Positioning comes after the buffer is bound, because it loads a record. An empty table gets
    // a cleared record and stands at both start and end.
    GoTop();
  } else {
    std::memset(d->user_buffer, 0, d->user_buffer_size);
    ClearRecord();
    d->at_start = d->at_end = true;
  }
  if (d->has_memo && MemoStorePresent && MemoHook.OpenMemo) {
    // The hook gets the path without extension: "/data/items.DBF" is passed as "/data/items".
    MemoHook.OpenMemo(ReplaceExtension(d->file_name, ""));
  }
}

// An empty area may be selected, ready for USE. Area 0 asks for the lowest free one; when an error
// is raised the selection stays as it was.
void Select(uint8_t area) {
  ErrorNumber = 0;
  if (area >= 1 && area <= kUserAreas) {
    current_area = area;
    return;
  }
  if (area == 0) {
    for (int n = 1; n <= kUserAreas; ++n) {
      if (!WorkArea[n]) {
        current_area = static_cast<uint8_t>(n);
        return;
      }
    }
    RaiseError(kErrInvalidParameter, "No free workarea available [Select(0)]");
    return;
  }
  RaiseError(kErrInvalidParameter, "Invalid workarea selected = [Select(" + IntText(area) + ")]");
}

void SelectAlias(const std::string& alias) {
  ErrorNumber = 0;
  // Shaped as USE shapes an alias, so a longer name still matches: "customers_old" is looked up as
  // "CUSTOMERS_".
  std::string a = UpperAscii(TrimRight(alias)).substr(0, 10);
  for (int n = 1; n <= kUserAreas; ++n) {
    if (WorkArea[n] && WorkArea[n]->alias == a) {
      current_area = static_cast<uint8_t>(n);
      return;
    }
  }
  RaiseError(kErrInvalidParameter, "Alias name " + Quote(a) + " not found." + " [SelectAlias]");
}

uint8_t SelectedArea() { return current_area; }

std::string Alias() {
  TableDescriptor* d = CurrentTable();
  return d ? d->alias : std::string();
}

void Set_Alias_To(const std::string& alias) {
  if (NoDatabaseInUse("Set_Alias_To")) return;
  std::string a = UpperAscii(TrimRight(alias)).substr(0, 10);
  // The current area is left out of the check, so setting the alias it already has is no error.
  if (AliasTaken(a, current_area)) {
    RaiseError(kErrInvalidParameter, "Alias name " + Quote(a) + " already in use." + " [Set_Alias_To]");
    return;
  }
  CurrentTable()->alias = a;
}

void CloseDatabases() {
  ErrorNumber = 0;
  for (int n = 1; n <= kUserAreas; ++n) CloseArea(n);
  current_area = 1;
}

// True means that no table is open and the error has been raised, so the caller just returns.
bool NoDatabaseInUse(const std::string& routine) {
  if (CurrentTable()) return false;
  RaiseError(kErrNoDatabaseInUse, "No database in use [" + routine + "]  WorkArea = " + IntText(current_area));
  return true;
}

bool NoDatabaseInUse(const char* routine) {
  // Tested here first so that no std::string is built in the usual case of an open table.
  if (CurrentTable()) return false;
  return NoDatabaseInUse(std::string(routine));
}

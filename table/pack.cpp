// Pack: removes the deleted records of a table, then has the memo file
// packed and the indexes rebuilt.
//
// The table is never changed in place. The records that stay are written, in
// order, to a work file beside the table (PackWorkName: the table's name with
// the extension $$D): the header as the table has it (with today's date and
// the new count, as the header update writes them), the records, the end
// mark; the work file is committed and then renamed over the table in one
// atomic step. So at every moment the table on disk is either the old one,
// whole, or the packed one, whole:
//  1. Copying: the work file grows; the table is untouched. Cut off here (a
//     kill, an I/O error, Esc answered with Y): the work file goes (at once,
//     or at the next USE of the table, or at program end), the table is as
//     before.
//  2. Switch: FileRename puts the work file in the table's place.
//  3. The memo pack (memo/pack.cpp, with its own journal) and REINDEX (each
//     index built anew and switched in by a rename) follow. Cut off between
//     them, the table holds every live record once and its memo fields point
//     into a whole memo file; an index not yet rebuilt no longer matches the
//     table's record count and is refused when opened (error 222), so the
//     cataloger builds it again at its next start.
//
// Records are read and written in blocks of whole records; the keyboard (Esc),
// the progress text, the clock and a termination signal are looked at every
// kProgressRecords records. Memory taken does not grow with the table.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "runtime/errors.h"
#include "table/table_internal.h"

using namespace table_detail;

namespace {

constexpr int32_t kProgressRecords = 256;               // records between two progress points
constexpr uint32_t kPackBlockBytes = 64 * 1024;         // bytes per read and per write, at most
constexpr int64_t kPackRebuildBytes = 8 * 1024 * 1024;  // heap for the index rebuild, at most

std::string g_work;  // the work file of the pack in progress, "" when none

// Waits for Y or N (either case); true for Y.
bool AskYesNo() {
  for (;;) {
    uint8_t c = GetKey();
    if (c == 0) {
      GetKey();  // second half of an extended key
      continue;
    }
    c = static_cast<uint8_t>(std::toupper(c));
    if (c == 'Y') return true;
    if (c == 'N') return false;
  }
}

bool EscapeOn() { return EscapeEnabledHook && EscapeEnabledHook(); }

void WriteProgress(int x, int y, int32_t r, int32_t count) {
  char b[32];
  long pct = std::lround(double(r) / double(count) * 100.0);
  std::snprintf(b, sizeof b, "%3ld", pct);
  pc::GotoXY(x, y);
  pc::Write(std::string(b) + "% complete.");
}

// Writes the packed table into the work file (state 1). Returns 0 or the
// error to raise (with *context); *kept is the number of records written.
// *aborted is set when Esc was answered with Y: from there on every record is
// copied, deleted or not, so the table ends whole and without doubles.
int CopyLiveRecords(TableDescriptor& d, pc::Handle work, int cx, int cy, int32_t* kept, bool* aborted,
                    std::string* context) {
  const uint32_t rl = d.record_length;
  const int32_t count = d.record_count;
  *context = "Error packing " + d.file_name;
  std::vector<uint8_t> header(d.header_length);
  int err = pc::ReadAt(d.file, 0, header.data(), d.header_length, kErrUnexpectedEof);
  if (err) return err;
  int64_t out_at = d.header_length;
  err = pc::WriteAt(work, 0, header.data(), d.header_length);
  if (err) return err;

  const int32_t per_block = int32_t(std::max<uint32_t>(1, kPackBlockBytes / rl));
  std::vector<uint8_t> in(size_t(per_block) * rl), out(size_t(per_block) * rl);
  size_t out_used = 0;
  auto flush = [&]() {
    if (out_used == 0) return 0;
    int e = pc::WriteAt(work, out_at, out.data(), uint32_t(out_used));
    out_at += int64_t(out_used);
    out_used = 0;
    return e;
  };
  *kept = 0;
  for (int32_t r = 1; r <= count;) {
    int32_t n = std::min(per_block, count - r + 1);
    err = pc::ReadAt(d.file, int64_t(d.header_length) + int64_t(r - 1) * rl, in.data(), uint32_t(n) * rl,
                     kErrUnexpectedEof);
    if (err) {
      *context = "File:  " + d.file_name + "  [GetDbfRecord]";
      return err;
    }
    for (int32_t i = 0; i < n; ++i, ++r) {
      if ((r - 1) % kProgressRecords == 0) {
        pc::TickPoint();
        if (!*aborted && EscapeOn() && KeyReady()) {
          uint8_t c = GetKey();
          if (c == 0) GetKey();
          if (c == pc::kCharEsc) {
            pc::GotoXY(1, 1);
            pc::WriteLn();
            pc::Write("Abort Pack? [y/n] ");
            if (AskYesNo()) *aborted = true;
          }
        }
        if (PackProgress) WriteProgress(cx, cy, r, count);
      }
      SpinnerTick();
      d.current_record = r;
      if (RecordReadProgress) RecordReadProgress();
      const uint8_t* rec = in.data() + size_t(i) * rl;
      if (rec[0] != '*' || *aborted) {
        std::memcpy(out.data() + out_used, rec, rl);
        out_used += rl;
        ++*kept;
        if (out_used == out.size() && (err = flush()) != 0) return err;
      }
    }
  }
  if (PackProgress) WriteProgress(cx, cy, count, count);
  if ((err = flush()) != 0) return err;
  uint8_t mark = 26;
  err = pc::WriteAt(work, out_at, &mark, 1);
  if (err) return err;
  // The header of the packed table: today's date and the new count.
  uint8_t stamped[32];
  std::memcpy(stamped, d.header, 32);
  int32_t was = d.record_count;
  d.record_count = *kept;
  StampHeader(d);
  std::swap_ranges(d.header, d.header + 32, stamped);  // d.header keeps the old copy for now
  d.record_count = was;
  err = pc::WriteAt(work, 0, stamped, 8);
  if (err) return err;
  err = pc::FileCommit(work);
  return err;
}

}  // namespace

namespace table_detail {

std::string PackWorkName(const std::string& table_file) { return ReplaceExtension(table_file, ".$$D"); }

void RemovePackLeftover() {
  if (g_work.empty()) return;
  pc::FileDelete(g_work);
  g_work.clear();
}

}  // namespace table_detail

namespace {

// What Pack keeps of the area while it runs: commit and the relation are off.
struct PackGuard {
  TableDescriptor& d;
  bool saved_commit = CommitOn;
  RelationProc saved_relation = d.relation;
  explicit PackGuard(TableDescriptor& t) : d(t) {
    CommitOn = false;
    d.relation = nullptr;
  }
  void Restore() {
    d.relation = saved_relation;
    CommitOn = saved_commit;
  }
};

// Step 1: the packed table in the work file. False after raising (the work
// file gone, the table as it was).
bool WritePackedTable(TableDescriptor& d, PackGuard& guard, int cx, int cy, int32_t* kept, bool* aborted) {
  const int32_t was_current = d.current_record;
  std::string work = PackWorkName(d.file_name);
  pc::Handle w = -1;
  DropReadAhead(&d);
  int err = pc::FileCreate(work, &w);
  if (err) {
    guard.Restore();
    RaiseError(static_cast<uint16_t>(err), "Error packing " + d.file_name);
    return false;
  }
  g_work = work;
  std::string context;
  err = CopyLiveRecords(d, w, cx, cy, kept, aborted, &context);
  int close_err = pc::FileClose(w);
  if (!err) err = close_err;
  if (PackProgress) pc::WriteLn();
  if (err) {
    RemovePackLeftover();
    d.current_record = was_current;
    guard.Restore();
    RaiseError(static_cast<uint16_t>(err), context);
    return false;
  }
  return true;
}

// Step 2: the switch, and the table opened again on its first record. The
// old table's handle stays open until the rename has succeeded, so a refused
// rename leaves everything as it was. False after raising.
bool SwitchToPackedTable(TableDescriptor& d, PackGuard& guard, int32_t kept) {
  int err = pc::FileRename(PackWorkName(d.file_name), d.file_name);
  if (err) {
    RemovePackLeftover();
    guard.Restore();
    RaiseError(static_cast<uint16_t>(err), "Error packing " + d.file_name);
    return false;
  }
  g_work.clear();
  DropReadAhead(&d);
  pc::FileClose(d.file);  // the replaced file: nothing of it is needed any more
  d.file = -1;
  err = pc::FileOpen(d.file_name, pc::kReadWrite, &d.file);
  guard.Restore();
  if (err) {
    d.file = -1;
    RaiseError(static_cast<uint16_t>(err), "Error packing " + d.file_name);
    return false;
  }
  d.record_count = kept;
  d.uncounted_tail = false;  // the packed file holds the counted records only
  StampHeader(d);
  d.state = kDbfOpen;  // the file's header, records and end mark are current
  if (kept > 0) {
    GetDbfRecord(d, 1);
    if (ErrorNumber == 0) RecordToBuffer();
    d.current_record = 1;
    d.at_end = d.at_start = false;
  } else {
    ClearRecord();
    d.at_end = d.at_start = true;
    d.current_record = 0;
  }
  return true;
}

// Step 3: the indexes rebuilt, in at most kPackRebuildBytes of the heap beyond
// what is in use, so that the memory of a pack does not grow with the table:
// a small table is still sorted in one array, a large one in the page buffers
// of the historical sizes. Either gives the same files. False after an error.
bool RebuildIndexesAfterPack() {
  const int64_t budget = pc::MemAvail() + pc::HeapInUse();
  pc::SetHeapBudget(std::min(budget, pc::HeapInUse() + kPackRebuildBytes));
  IndexHook.REINDEX();
  pc::SetHeapBudget(budget);
  return ErrorNumber == 0;
}

// The end: the buffers and the controlling index on the current record (the
// memo pack rewrote the block numbers in the file: the buffers must show the
// new ones, or the next Replace would write the old ones back).
void SettleAfterPack(TableDescriptor& d, bool memo_packed) {
  if (d.current_record >= 1 && d.current_record <= d.record_count && !d.at_end) {
    // The record is the one the table is on: record 1, or the first of the
    // controlling order when the indexes were rebuilt.
    if (memo_packed) {
      GetDbfRecord(d, d.current_record);
      if (ErrorNumber != 0) return;
      RecordToBuffer();
    }
    if (Indexed()) {
      if (IndexHook.IndexGo) IndexHook.IndexGo();
      if (ErrorNumber == 0 && IndexHook.SaveIndexKeys) IndexHook.SaveIndexKeys();
    }
  }
  RunRelation();
}

}  // namespace

void Pack() {
  if (NoDatabaseInUse("Pack")) return;
  ErrorNumber = 0;
  TableDescriptor& d = *CurrentTable();
  if (d.record_count == 0) return;
  if (ConfirmPack) {
    pc::WriteLn();
    pc::Write("Pack " + d.file_name + " ?  [y/n] ");
    if (!AskYesNo()) return;
  }
  if (d.is_virtual) {
    VirtualRequest(d, kVfPack, d.current_record);
    return;
  }
  int cx = pc::WhereX(), cy = pc::WhereY();
  PackGuard guard(d);
  if (PackProgress) {
    pc::GotoXY(cx, cy);
    pc::Write("% complete.");
  }
  const int32_t count = d.record_count;
  int32_t kept = 0;
  bool aborted = false;
  if (!WritePackedTable(d, guard, cx, cy, &kept, &aborted)) return;
  if (!SwitchToPackedTable(d, guard, kept)) return;
  // The indexes are rebuilt before the memo pack: the memo store reads the
  // current record again with GO, and that must find it in indexes that
  // already know the new record numbers.
  if (kept != count && AreaHasIndexes() && IndexHook.REINDEX && !RebuildIndexesAfterPack()) return;
  bool memo_packed = false;
  if (!aborted && d.has_memo && MemoStorePresent && MemoHook.PackMemo) {
    MemoHook.PackMemo();
    if (ErrorNumber != 0) return;
    memo_packed = true;
  }
  if (aborted) {
    GoBottom();
    return;
  }
  SettleAfterPack(d, memo_packed);
}

// PackMemoFile: rewriting a memo file without superseded texts, so that at
// every moment a complete memo file exists whose memos match the memo
// fields of the table.
//
// The pack runs in these states; each step names what it leaves on disk and
// what the next open of the table (RecoverInterruptedPack) does with it:
//  1. Building: the work file W (memo name, extension $$$) receives every
//     memo in record order; the memo file and the table are untouched.
//     Cut off here: W is deleted.
//  2. Journal: W is complete and committed; the journal J (extension $$J)
//     is written and committed with every memo field's new value. Cut off
//     while J is incomplete: J and W are deleted.
//  3. Switch: W replaces the memo file in one atomic rename (pc::FileRename).
//     Cut off before it (J complete, W present): the rename is done anew,
//     then 4.
//  4. Fields: the new numbers are written into the table and it is
//     committed. Cut off here (J complete, W gone): the fields are written
//     again from J (writing them twice is harmless).
//  5. Done: J is deleted.
#include <cstring>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_file.h"
#include "memo/memo_format.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "table/table.h"

using memofmt::kBlockSize;

namespace {

struct FieldUpdate {
  int32_t record;
  uint8_t field;
  char text[10];
};

std::string WorkName(const std::string& memo_name) { return ForceExtension(memo_name, "$$$"); }
std::string JournalName(const std::string& memo_name) { return ForceExtension(memo_name, "$$J"); }

std::string RightAligned10(int32_t n) {
  std::string s = std::to_string(n);
  return s.size() >= 10 ? s.substr(s.size() - 10) : std::string(10 - s.size(), ' ') + s;
}

int32_t BlockOfFieldText(const std::string& text) {
  int64_t n = 0;
  bool digits = false;
  for (char c : text) {
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') break;
    digits = true;
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(n);
}

bool WriteJournal(const std::string& name, const std::vector<FieldUpdate>& updates) {
  std::vector<uint8_t> bytes(12 + memofmt::kJournalEntrySize * updates.size());
  std::memcpy(bytes.data(), memofmt::kJournalMagic, 8);
  memofmt::PutU32(bytes.data() + 8, static_cast<uint32_t>(updates.size()));
  uint8_t* p = bytes.data() + 12;
  for (const FieldUpdate& u : updates) {
    memofmt::PutU32(p, static_cast<uint32_t>(u.record));
    p[4] = u.field;
    std::memcpy(p + 5, u.text, 10);
    p += memofmt::kJournalEntrySize;
  }
  uint8_t tail[8];
  memofmt::PutU32(tail, memofmt::Fnv1a(bytes.data(), bytes.size()));
  std::memcpy(tail + 4, memofmt::kJournalEnd, 4);
  bytes.insert(bytes.end(), tail, tail + 8);
  pc::Handle h = -1;
  int rc = pc::FileCreate(name, &h);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), "Unable to create temporary file for PackMemoFile");
    return false;
  }
  uint32_t put = 0;
  rc = pc::FileWrite(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
  if (rc == 0 && put != bytes.size()) rc = 1005;
  if (rc == 0) rc = pc::FileCommit(h);
  int rc2 = pc::FileClose(h);
  if (rc == 0) rc = rc2;
  if (rc != 0) {
    pc::FileDelete(name);
    RaiseError(static_cast<uint16_t>(rc), name + " [PackMemoFile]");
    return false;
  }
  return true;
}

// Reads a complete journal; false when it is missing, cut short or damaged.
bool ReadJournal(const std::string& name, std::vector<FieldUpdate>* updates) {
  pc::Handle h = -1;
  if (pc::FileOpen(name, pc::kRead, &h) != 0) return false;
  int64_t size = 0;
  std::vector<uint8_t> bytes;
  bool ok = pc::FileSize(h, &size) == 0 && size >= 20 && size < (int64_t(1) << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    uint32_t got = 0;
    ok = pc::FileRead(h, bytes.data(), static_cast<uint32_t>(size), &got) == 0 && got == size;
  }
  pc::FileClose(h);
  if (!ok || std::memcmp(bytes.data(), memofmt::kJournalMagic, 8) != 0) return false;
  uint32_t n = memofmt::GetU32(bytes.data() + 8);
  size_t body = 12 + size_t(n) * memofmt::kJournalEntrySize;
  if (bytes.size() != body + 8) return false;
  if (memofmt::GetU32(bytes.data() + body) != memofmt::Fnv1a(bytes.data(), body)) return false;
  if (std::memcmp(bytes.data() + body + 4, memofmt::kJournalEnd, 4) != 0) return false;
  updates->clear();
  const uint8_t* p = bytes.data() + 12;
  for (uint32_t i = 0; i < n; ++i, p += memofmt::kJournalEntrySize) {
    FieldUpdate u;
    u.record = static_cast<int32_t>(memofmt::GetU32(p));
    u.field = p[4];
    std::memcpy(u.text, p + 5, 10);
    updates->push_back(u);
  }
  return true;
}

// Writes the new memo field values into the current area's table and
// commits it. False after an error was raised.
bool ApplyUpdates(const std::vector<FieldUpdate>& updates) {
  TableDescriptor* d = CurrentTable();
  for (const FieldUpdate& u : updates) {
    Poke(std::string(u.text, 10), u.field, u.record);
    if (ErrorNumber != 0) {
      RaiseError(ErrorNumber, (d ? d->file_name : std::string()) + " [PackMemoFile]");
      return false;
    }
  }
  if (d && d->file >= 0) {
    int rc = pc::FileCommit(d->file);
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), d->file_name + " [PackMemoFile]");
      return false;
    }
  }
  return true;
}

bool SeekWork(pc::Handle work, int64_t pos, const std::string& work_name) {
  int64_t at = 0;
  int rc = pc::FileSeek(work, pos, pc::kFromStart, &at);
  if (rc != 0) RaiseError(static_cast<uint16_t>(rc), work_name + " [PackMemoFile]");
  return rc == 0;
}

// Ends a failed pack in state 1: the work file goes, nothing else changed.
void AbandonWork(pc::Handle work, const std::string& work_name) {
  if (work >= 0) pc::FileClose(work);
  pc::FileDelete(work_name);
}

}  // namespace

namespace memoio {

void RecoverInterruptedPack(const std::string& name) {
  std::string memo_name = pc::ResolveName(name);
  std::string work = WorkName(memo_name);
  std::string journal = JournalName(memo_name);
  std::vector<FieldUpdate> updates;
  if (!pc::FileExists(journal) || !ReadJournal(journal, &updates)) {
    // Cut off in state 1 or 2: the memo file and the table are as before.
    if (pc::FileExists(journal)) pc::FileDelete(journal);
    if (pc::FileExists(work)) pc::FileDelete(work);
    return;
  }
  if (pc::FileExists(work)) {
    int rc = pc::FileRename(work, memo_name);
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), memo_name + " [USE or PACK]");
      return;
    }
  }
  uint16_t saved = ErrorNumber;
  ErrorNumber = 0;
  if (!ApplyUpdates(updates)) return;
  ErrorNumber = saved;
  pc::FileDelete(journal);
  // The record already in the buffer was read before the fields changed.
  int32_t r = RecNo();
  if (r >= 1 && r <= RecCount()) GO(r);
}

}  // namespace memoio

using namespace memoio;

void PackMemoFile() {
  if (!MemoFieldCheck("PackMemoFile")) return;
  TableDescriptor* d = CurrentTable();
  OpenMemoFile* m = CurrentMemo();
  ErrorNumber = 0;

  // 2. Room for the work file on the file system that holds the memo file.
  int64_t size = 0;
  int rc = pc::FileSize(m->handle, &size);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), m->name + " [PackMemoFile]");
    return;
  }
  if (pc::DiskFree(m->name) < size) {
    RaiseError(1012, d->file_name + " [PackMemoFile]");
    return;
  }

  // 3. The work file with a zero header, beside the memo file as it exists
  // on disk (which may differ in letter case from the name asked for).
  std::string real_name = pc::ResolveName(m->name);
  std::string work_name = WorkName(real_name);
  pc::Handle work = -1;
  rc = pc::FileCreate(work_name, &work);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), "Unable to create temporary file for PackMemoFile");
    return;
  }
  // The header starts as zeros; bytes that another writer keeps in the
  // reserved parts (a name, a version, the block size) are carried over, so
  // that its readers still know the file. Ours are zero there anyway.
  uint8_t header[kBlockSize] = {};
  {
    int64_t at = 0;
    uint32_t got = 0;
    rc = pc::FileSeek(m->handle, 0, pc::kFromStart, &at);
    if (rc == 0) rc = pc::FileRead(m->handle, header, kBlockSize, &got);
    if (rc != 0) {
      AbandonWork(work, work_name);
      RaiseError(static_cast<uint16_t>(rc), m->name + " [PackMemoFile]");
      return;
    }
    memofmt::PutU32(header + memofmt::kNextFreeOffset, 0);
    memofmt::PutU32(header + memofmt::kSupersededOffset, 0);
  }
  if (!WriteAll(work, header, kBlockSize, work_name + " [PackMemoFile]")) {
    AbandonWork(work, work_name);
    return;
  }
  int64_t work_size = kBlockSize;

  // 4. Every memo of every record, in record order.
  std::vector<FieldUpdate> updates;
  int32_t count = RecCount();
  for (int32_t r = 1; r <= count; ++r) {
    for (uint8_t f = 1; f <= d->field_count; ++f) {
      if (d->field_table[f - 1].type != 'M') continue;
      std::string text = Peek(f, r);
      if (ErrorNumber != 0) {
        uint16_t e = ErrorNumber;
        AbandonWork(work, work_name);
        RaiseError(e, d->file_name + " [PackMemoFile]");
        return;
      }
      int32_t block = BlockOfFieldText(text);
      if (block <= 0) continue;
      if (int64_t(block) * kBlockSize >= size) {
        AbandonWork(work, work_name);
        RaiseError(1003, m->name + " Record # " + std::to_string(r));
        return;
      }
      int64_t pos = (work_size + kBlockSize - 1) / kBlockSize * kBlockSize;
      if (pos > work_size) {
        std::vector<uint8_t> zeros(static_cast<size_t>(pos - work_size), 0);
        if (!SeekWork(work, work_size, work_name) ||
            !WriteAll(work, zeros.data(), static_cast<uint32_t>(zeros.size()), work_name + " [PackMemoFile]")) {
          AbandonWork(work, work_name);
          return;
        }
      }
      if (!SeekWork(work, pos, work_name) ||
          !CopyMemoText(*m, block, work, true, work_name + " [PackMemoFile]")) {
        AbandonWork(work, work_name);
        return;
      }
      rc = pc::FileSize(work, &work_size);
      if (rc != 0) {
        AbandonWork(work, work_name);
        RaiseError(static_cast<uint16_t>(rc), work_name + " [PackMemoFile]");
        return;
      }
      FieldUpdate u;
      u.record = r;
      u.field = f;
      std::memcpy(u.text, RightAligned10(static_cast<int32_t>(pos / kBlockSize)).data(), 10);
      updates.push_back(u);
    }
  }

  // 5. End mark, header, commit. A file without memos gets the end mark of a
  // fresh memo file; otherwise the last memo's own 1A ends the file (a second
  // one right behind it would read as the 1A 1A ending of other writers and
  // mislead readers that guess the ending from the last block).
  {
    uint8_t end = memofmt::kEndOfText;
    if (updates.empty()) {
      if (!SeekWork(work, work_size, work_name) || !WriteAll(work, &end, 1, work_name + " [PackMemoFile]")) {
        AbandonWork(work, work_name);
        return;
      }
      work_size += 1;
    }
    uint8_t b[4];
    uint32_t next_free = updates.empty() ? 1 : static_cast<uint32_t>((work_size + kBlockSize - 1) / kBlockSize);
    memofmt::PutU32(b, next_free);
    if (!SeekWork(work, memofmt::kNextFreeOffset, work_name) ||
        !WriteAll(work, b, 4, work_name + " [PackMemoFile]")) {
      AbandonWork(work, work_name);
      return;
    }
    rc = pc::FileCommit(work);
    int rc2 = pc::FileClose(work);
    if (rc == 0) rc = rc2;
    if (rc != 0) {
      pc::FileDelete(work_name);
      RaiseError(static_cast<uint16_t>(rc), work_name + " [PackMemoFile]");
      return;
    }
  }

  // Journal, then the switch.
  std::string journal = JournalName(real_name);
  if (!WriteJournal(journal, updates)) {
    pc::FileDelete(work_name);
    return;
  }
  pc::FileClose(m->handle);
  m->handle = -1;
  rc = pc::FileRename(work_name, real_name);
  if (rc != 0) {
    // Still in state 2: the old memo file and table are whole.
    pc::FileDelete(journal);
    pc::FileDelete(work_name);
    int rc2 = pc::FileOpen(m->name, pc::kReadWrite, &m->handle);
    RaiseError(static_cast<uint16_t>(rc != 0 ? rc : rc2), m->name + " [USE or PACK]");
    return;
  }
  rc = pc::FileOpen(m->name, pc::kReadWrite, &m->handle);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), m->name + " [USE or PACK]");
    return;
  }
  LastReadBlocks = 0;
  if (!ApplyUpdates(updates)) return;
  rc = pc::FileDelete(journal);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), journal + " [PackMemoFile]");
    return;
  }
  // The record in the buffer carries the memo numbers read before the pack.
  int32_t r = RecNo();
  if (r >= 1 && r <= RecCount()) GO(r);
}

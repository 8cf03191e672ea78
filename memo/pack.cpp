// PackMemoFile: rewriting a memo file without superseded texts, so that at
// every moment a complete memo file exists whose memos match the memo
// fields of the table.
//
// The pack runs in these states; each step names what it leaves on disk and
// what the next open of the table (RecoverInterruptedPack) does with it:
//  1. Building: the work file W (memo name, extension $$$) receives every
//     memo in record order, and the journal J (extension $$J) every memo
//     field's new value, both written in large pieces; the memo file and the
//     table are untouched. Cut off here: W and J (which has no head and no
//     check yet) are deleted.
//  2. Journal: W is complete and committed; J's head (naming W) and check
//     are written and J is committed. Cut off while J is incomplete: J and W
//     are deleted.
//  3. Switch: W replaces the memo file in one atomic rename (pc::FileRename).
//     Cut off before it (J complete, W present): the rename is done anew,
//     then 4.
//  4. Fields: the new numbers are written into the table and it is
//     committed. Cut off here (J complete, W gone): the fields are written
//     again from J (writing them twice is harmless).
//  5. Done: J is deleted.
// J names the files it belongs to (memo/memo_format.h): the memo file before
// and after, by size and check, and the table's memo fields before and after.
// The next open applies it only to exactly those files - the old memo file
// with the finished W beside it (state 3), or the new memo file (state 4),
// and a table whose memo fields each hold their value from before or from
// after the pack. A journal that matches nothing beside it (the files were
// restored, replaced or packed anew since) is deleted unapplied, with a work
// file it does not describe.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_file.h"
#include "memo/memo_format.h"
#include "runtime/coding.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "table/table.h"

using memofmt::kBlockSize;

namespace {

struct FieldUpdate {
  int32_t record;
  uint8_t field;
  char before[10];  // the field as the pack found it
  char text[10];    // its new value
};

// What tells one file's contents from another's: size and a check of every
// byte. present false for a file that does not exist.
struct FileId {
  bool present = false;
  int64_t size = 0;
  uint64_t check = 0;
  bool operator==(const FileId& o) const { return present == o.present && size == o.size && check == o.check; }
};

// The journal: the files it belongs to and the memo field updates.
struct Journal {
  bool sampled = true;  // checks of sampled pieces (false: of every byte, an earlier journal)
  FileId old_memo, new_memo;
  int32_t record_count = 0;
  uint16_t record_length = 0;
  std::vector<FieldUpdate> updates;
};

// Size and check of the open file h. A DOS code, or 0. The check of a
// sampled journal (the kind PackMemoFile writes) covers the first and the
// last 64 KB and 32 pieces of 4 KB spread evenly between them, so that a
// memo file of any size is identified with a few reads; a file of up to
// 256 KB is checked whole. The check of a journal of the earlier kind covers
// every byte.
constexpr int64_t kEdgeBytes = 64 * 1024, kPieceBytes = 4 * 1024, kPieces = 32;

int CheckRange(pc::Handle h, int64_t from, int64_t n, std::vector<uint8_t>& piece, uint64_t* check, int64_t* read) {
  int64_t at = 0;
  int rc = pc::FileSeek(h, from, pc::kFromStart, &at);
  if (rc != 0) return rc;
  while (n > 0) {
    uint32_t want = static_cast<uint32_t>(std::min<int64_t>(n, int64_t(piece.size())));
    uint32_t got = 0;
    rc = pc::FileRead(h, piece.data(), want, &got);
    if (rc != 0) return rc;
    if (got == 0) break;
    *check = memofmt::Fnv1a64(*check, piece.data(), got);
    *read += got;
    n -= got;
  }
  return 0;
}

int IdentifyHandle(pc::Handle h, FileId* id, bool sampled = true) {
  *id = FileId();
  int64_t size = 0;
  int rc = pc::FileSize(h, &size);
  if (rc != 0) return rc;
  std::vector<uint8_t> piece(64 * 1024);
  uint64_t check = memofmt::kFnv64Start;
  int64_t read = 0;
  if (!sampled || size <= 4 * kEdgeBytes) {
    rc = CheckRange(h, 0, INT64_MAX, piece, &check, &read);
    size = read;
  } else {
    rc = CheckRange(h, 0, kEdgeBytes, piece, &check, &read);
    int64_t span = size - 2 * kEdgeBytes - kPieceBytes;
    for (int64_t k = 0; rc == 0 && k < kPieces; ++k)
      rc = CheckRange(h, kEdgeBytes + span * k / (kPieces - 1), kPieceBytes, piece, &check, &read);
    if (rc == 0) rc = CheckRange(h, size - kEdgeBytes, kEdgeBytes, piece, &check, &read);
  }
  if (rc != 0) return rc;
  id->present = true;
  id->size = size;
  id->check = check;
  return 0;
}

// The same for a file by name; a missing file gives present false and 0.
int IdentifyFile(const std::string& name, FileId* id, bool sampled = true) {
  *id = FileId();
  if (!pc::FileExists(name)) return 0;
  pc::Handle h = -1;
  int rc = pc::FileOpen(name, pc::kRead, &h);
  if (rc != 0) return rc;
  rc = IdentifyHandle(h, id, sampled);
  int rc2 = pc::FileClose(h);
  return rc != 0 ? rc : rc2;
}

// The 10 characters of a memo field as Peek gave them.
void TenOf(const std::string& text, char out[10]) {
  std::memset(out, ' ', 10);
  std::memcpy(out, text.data(), text.size() < 10 ? text.size() : 10);
}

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

// Reads a complete journal; false when it is missing, cut short or damaged.
bool ReadJournal(const std::string& name, Journal* j) {
  pc::Handle h = -1;
  if (pc::FileOpen(name, pc::kRead, &h) != 0) return false;
  int64_t size = 0;
  std::vector<uint8_t> bytes;
  bool ok = pc::FileSize(h, &size) == 0 && size >= memofmt::kJournalHeadSize + 8 && size < (int64_t(1) << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = pc::FileReadAll(h, bytes.data(), static_cast<uint32_t>(size)) == 0;
  }
  pc::FileClose(h);
  if (!ok) return false;
  bool sampled = std::memcmp(bytes.data(), memofmt::kSampledJournalMagic, 8) == 0;
  if (!sampled && std::memcmp(bytes.data(), memofmt::kJournalMagic, 8) != 0) return false;
  uint32_t n = coding::GetLe32(bytes.data() + 46);
  uint64_t body = memofmt::kJournalHeadSize + uint64_t(n) * memofmt::kJournalEntrySize;
  if (bytes.size() != body + 8) return false;
  if (coding::GetLe32(bytes.data() + body) != memofmt::Fnv1a(bytes.data(), static_cast<size_t>(body))) return false;
  if (std::memcmp(bytes.data() + body + 4, memofmt::kJournalEnd, 4) != 0) return false;
  *j = Journal();
  j->sampled = sampled;
  j->old_memo.present = j->new_memo.present = true;
  j->old_memo.size = static_cast<int64_t>(coding::GetLe64(bytes.data() + 8));
  j->old_memo.check = coding::GetLe64(bytes.data() + 16);
  j->new_memo.size = static_cast<int64_t>(coding::GetLe64(bytes.data() + 24));
  j->new_memo.check = coding::GetLe64(bytes.data() + 32);
  j->record_count = static_cast<int32_t>(coding::GetLe32(bytes.data() + 40));
  j->record_length = coding::GetLe16(bytes.data() + 44);
  const uint8_t* p = bytes.data() + memofmt::kJournalHeadSize;
  for (uint32_t i = 0; i < n; ++i, p += memofmt::kJournalEntrySize) {
    FieldUpdate u;
    u.record = static_cast<int32_t>(coding::GetLe32(p));
    u.field = p[4];
    std::memcpy(u.before, p + 5, 10);
    std::memcpy(u.text, p + 15, 10);
    j->updates.push_back(u);
  }
  return true;
}

// True when the current area's table is the one the journal was written
// for: its record count and length, and every memo field listed holding
// either its value from before the pack or its new one. A read failure
// leaves its DOS code in *error.
bool TableMatches(const Journal& j, uint16_t* error) {
  *error = 0;
  TableDescriptor* d = CurrentTable();
  if (!d || d->is_virtual || RecCount() != j.record_count || d->record_length != j.record_length) return false;
  for (const FieldUpdate& u : j.updates) {
    if (u.field < 1 || u.field > d->field_count || d->field_table[u.field - 1].type != 'M') return false;
    if (u.record < 1 || u.record > j.record_count) return false;
    std::string now = Peek(u.field, u.record);
    if (ErrorNumber != 0) {
      *error = ErrorNumber;
      return false;
    }
    char ten[10];
    TenOf(now, ten);
    if (std::memcmp(ten, u.before, 10) != 0 && std::memcmp(ten, u.text, 10) != 0) return false;
  }
  return true;
}

// Writes memo field values into the current area's table. False after an
// error was raised.
bool PokeUpdates(const std::vector<FieldUpdate>& updates) {
  TableDescriptor* d = CurrentTable();
  std::vector<PokeEntry> entries;
  entries.reserve(updates.size());
  for (const FieldUpdate& u : updates) entries.push_back({u.record, u.field, std::string(u.text, 10)});
  PokeMany(entries);
  if (ErrorNumber != 0) {
    RaiseError(ErrorNumber, (d ? d->file_name : std::string()) + " [PackMemoFile]");
    return false;
  }
  return true;
}

// Commits the current area's table. False after an error was raised.
bool CommitTable() {
  TableDescriptor* d = CurrentTable();
  if (d && d->file >= 0) {
    int rc = pc::FileCommit(d->file);
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), d->file_name + " [PackMemoFile]");
      return false;
    }
  }
  return true;
}

// Writes the new memo field values into the current area's table and
// commits it. False after an error was raised.
bool ApplyUpdates(const std::vector<FieldUpdate>& updates) { return PokeUpdates(updates) && CommitTable(); }

// The journal as the pack writes it: the entries go to the file as they are
// found, in large pieces, so that memory does not grow with the table; the
// head (which names the finished work file) and the check follow at the end.
// Until then the file fails ReadJournal and is deleted like a cut-off one.
constexpr uint32_t kJournalPieceBytes = 64 * 1024;

class JournalFile {
 public:
  ~JournalFile() { Discard(); }

  // Creates the file with room for the head. False after an error was raised.
  bool Create(const std::string& name) {
    name_ = name;
    int rc = pc::FileCreate(name, &h_);
    if (rc != 0) {
      h_ = -1;
      RaiseError(static_cast<uint16_t>(rc), "Unable to create temporary file for PackMemoFile");
      return false;
    }
    buf_.assign(memofmt::kJournalHeadSize, 0);
    return true;
  }

  bool Add(const FieldUpdate& u) {
    uint8_t e[memofmt::kJournalEntrySize];
    coding::PutLe32(e, static_cast<uint32_t>(u.record));
    e[4] = u.field;
    std::memcpy(e + 5, u.before, 10);
    std::memcpy(e + 15, u.text, 10);
    buf_.insert(buf_.end(), e, e + sizeof e);
    ++count_;
    return buf_.size() < kJournalPieceBytes || Flush();
  }

  uint32_t count() const { return count_; }

  // Writes the head of j and the check, and commits and closes the file.
  bool Finish(const Journal& j) {
    if (!Flush()) return false;
    uint8_t head[memofmt::kJournalHeadSize] = {};
    std::memcpy(head, memofmt::kSampledJournalMagic, 8);
    coding::PutLe64(head + 8, static_cast<uint64_t>(j.old_memo.size));
    coding::PutLe64(head + 16, j.old_memo.check);
    coding::PutLe64(head + 24, static_cast<uint64_t>(j.new_memo.size));
    coding::PutLe64(head + 32, j.new_memo.check);
    coding::PutLe32(head + 40, static_cast<uint32_t>(j.record_count));
    coding::PutLe16(head + 44, static_cast<uint16_t>(j.record_length));
    coding::PutLe32(head + 46, count_);
    int rc = pc::WriteAt(h_, 0, head, sizeof head, kErrMemoWriteError);
    // The check covers the head and every entry, read back in large pieces.
    uint32_t check = 2166136261u;
    for (uint32_t i = 0; i < sizeof head; ++i) check = (check ^ head[i]) * 16777619u;
    uint64_t left = uint64_t(count_) * memofmt::kJournalEntrySize;
    std::vector<uint8_t> piece(kJournalPieceBytes);
    while (rc == 0 && left > 0) {
      uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, piece.size()));
      rc = pc::FileReadAll(h_, piece.data(), want, kErrUnexpectedEof);
      for (uint32_t i = 0; rc == 0 && i < want; ++i) check = (check ^ piece[i]) * 16777619u;
      left -= want;
    }
    uint8_t tail[8];
    coding::PutLe32(tail, check);
    std::memcpy(tail + 4, memofmt::kJournalEnd, 4);
    if (rc == 0) rc = pc::FileWriteAll(h_, tail, sizeof tail, kErrMemoWriteError);
    if (rc == 0) rc = pc::FileCommit(h_);
    int rc2 = pc::FileClose(h_);
    h_ = -1;
    if (rc == 0) rc = rc2;
    if (rc != 0) {
      pc::FileDelete(name_);
      RaiseError(static_cast<uint16_t>(rc), name_ + " [PackMemoFile]");
      name_.clear();
      return false;
    }
    finished_ = true;
    return true;
  }

  // Writes the fields the finished journal names into the table, reading it
  // in large pieces, and commits the table. False after an error was raised.
  bool Apply() {
    pc::Handle h = -1;
    int rc = pc::FileOpen(name_, pc::kRead, &h);
    int64_t at = 0;
    if (rc == 0) rc = pc::FileSeek(h, memofmt::kJournalHeadSize, pc::kFromStart, &at);
    const uint32_t per_piece = kJournalPieceBytes / memofmt::kJournalEntrySize;
    std::vector<uint8_t> piece(size_t(per_piece) * memofmt::kJournalEntrySize);
    std::vector<FieldUpdate> updates;
    for (uint32_t done = 0; rc == 0 && done < count_;) {
      uint32_t n = std::min(per_piece, count_ - done);
      rc = pc::FileReadAll(h, piece.data(), n * memofmt::kJournalEntrySize, kErrUnexpectedEof);
      if (rc != 0) break;
      updates.clear();
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = piece.data() + size_t(i) * memofmt::kJournalEntrySize;
        FieldUpdate u;
        u.record = static_cast<int32_t>(coding::GetLe32(p));
        u.field = p[4];
        std::memcpy(u.before, p + 5, 10);
        std::memcpy(u.text, p + 15, 10);
        updates.push_back(u);
      }
      if (!PokeUpdates(updates)) {
        pc::FileClose(h);
        return false;
      }
      done += n;
    }
    if (!CommitTable()) {
      if (h >= 0) pc::FileClose(h);
      return false;
    }
    if (h >= 0) {
      int rc2 = pc::FileClose(h);
      if (rc == 0) rc = rc2;
    }
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), name_ + " [PackMemoFile]");
      return false;
    }
    return true;
  }

  // Closes and deletes an unfinished journal (state 1 or 2).
  void Discard() {
    if (h_ >= 0) pc::FileClose(h_);
    h_ = -1;
    if (!name_.empty() && !finished_) pc::FileDelete(name_);
    name_.clear();
  }

 private:
  bool Flush() {
    if (buf_.empty()) return true;
    int rc = pc::FileWriteAll(h_, buf_.data(), static_cast<uint32_t>(buf_.size()), kErrMemoWriteError);
    buf_.clear();
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), name_ + " [PackMemoFile]");
      return false;
    }
    return true;
  }

  std::string name_;
  pc::Handle h_ = -1;
  std::vector<uint8_t> buf_;
  uint32_t count_ = 0;
  bool finished_ = false;
};

// The pack reads and writes in pieces of this size.
constexpr uint32_t kCopyPiece = 64 * 1024;

// The records of the current area's table, read from its file in blocks of
// whole records.
class RecordBlocks {
 public:
  explicit RecordBlocks(const TableDescriptor& d)
      : d_(d),
        per_(std::max<int32_t>(1, int32_t(kCopyPiece / std::max<uint16_t>(1, d.record_length)))),
        buf_(size_t(per_) * d.record_length) {}

  // The bytes of record r (1..count) that the file holds, *n of them (fewer
  // than a record at a cut-off end). A DOS code, or 0.
  int Get(int32_t r, const uint8_t** rec, uint32_t* n) {
    if (r < first_ || r >= first_ + count_) {
      first_ = r;
      count_ = std::min(per_, d_.record_count - r + 1);
      got_ = 0;
      int64_t at = 0;
      int rc =
          pc::FileSeek(d_.file, int64_t(d_.header_length) + int64_t(r - 1) * d_.record_length, pc::kFromStart, &at);
      if (rc == 0) rc = pc::FileRead(d_.file, buf_.data(), uint32_t(count_) * d_.record_length, &got_);
      if (rc != 0) {
        count_ = 0;
        return rc;
      }
    }
    size_t from = size_t(r - first_) * d_.record_length;
    *rec = buf_.data() + from;
    *n = got_ > from ? uint32_t(std::min<size_t>(got_ - from, d_.record_length)) : 0;
    return 0;
  }

 private:
  const TableDescriptor& d_;
  int32_t per_;
  std::vector<uint8_t> buf_;
  int32_t first_ = 0, count_ = 0;
  uint32_t got_ = 0;
};

// The memo file read through a window of kCopyPiece bytes: the texts of a
// table mostly follow one another in the file.
class TextWindow {
 public:
  explicit TextWindow(pc::Handle h) : h_(h), buf_(kCopyPiece) {}

  // The bytes from pos to the end of the window (*n = 0 at the end of the
  // file). A DOS code, or 0.
  int At(int64_t pos, const uint8_t** data, uint32_t* n) {
    if (pos < start_ || pos >= start_ + int64_t(len_)) {
      start_ = pos;
      len_ = 0;
      int64_t at = 0;
      int rc = pc::FileSeek(h_, pos, pc::kFromStart, &at);
      if (rc == 0) rc = pc::FileRead(h_, buf_.data(), uint32_t(buf_.size()), &len_);
      if (rc != 0) {
        len_ = 0;
        return rc;
      }
    }
    *data = buf_.data() + (pos - start_);
    *n = uint32_t(start_ + int64_t(len_) - pos);
    return 0;
  }

 private:
  pc::Handle h_;
  std::vector<uint8_t> buf_;
  int64_t start_ = 0;
  uint32_t len_ = 0;
};

// The work file written from its current position on, in pieces of
// kCopyPiece bytes.
class WorkWriter {
 public:
  WorkWriter(pc::Handle h, int64_t size, std::string context) : h_(h), size_(size), context_(std::move(context)) {
    buf_.reserve(kCopyPiece);
  }
  int64_t size() const { return size_; }

  bool Put(const uint8_t* data, uint32_t n) {
    while (n > 0) {
      uint32_t k = std::min<uint32_t>(n, kCopyPiece - uint32_t(buf_.size()));
      buf_.insert(buf_.end(), data, data + k);
      data += k;
      n -= k;
      size_ += k;
      if (buf_.size() == kCopyPiece && !Flush()) return false;
    }
    return true;
  }
  bool Zeros(uint32_t n) {
    static const uint8_t zeros[kBlockSize] = {};
    for (; n > 0; n -= std::min<uint32_t>(n, kBlockSize))
      if (!Put(zeros, std::min<uint32_t>(n, kBlockSize))) return false;
    return true;
  }
  // Copies the text at pos of the memo file up to and with its end mark; a
  // text that runs to the end of the file without one gets one, so that it
  // does not run on into whatever follows it.
  bool CopyText(TextWindow& from, int64_t pos) {
    for (;;) {
      const uint8_t* p = nullptr;
      uint32_t n = 0;
      int rc = from.At(pos, &p, &n);
      if (rc != 0) {
        RaiseError(static_cast<uint16_t>(rc), context_);
        return false;
      }
      if (n == 0) {
        const uint8_t end = memofmt::kEndOfText;
        return Put(&end, 1);
      }
      const void* mark = std::memchr(p, memofmt::kEndOfText, n);
      if (mark) return Put(p, uint32_t(static_cast<const uint8_t*>(mark) - p) + 1);
      if (!Put(p, n)) return false;
      pos += n;
    }
  }
  bool Flush() {
    if (buf_.empty()) return true;
    bool ok = memoio::WriteAll(h_, buf_.data(), uint32_t(buf_.size()), context_);
    buf_.clear();
    return ok;
  }

 private:
  pc::Handle h_;
  int64_t size_;
  std::string context_;
  std::vector<uint8_t> buf_;
};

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

bool RecoverInterruptedPack(const std::string& name) {
  std::string memo_name = pc::ResolveName(name);
  std::string work = WorkName(memo_name);
  std::string journal = JournalName(memo_name);
  Journal j;
  bool have_journal = pc::FileExists(journal);
  if (!have_journal || !ReadJournal(journal, &j)) {
    // Cut off in state 1 or 2: the memo file and the table are as before.
    if (have_journal) pc::FileDelete(journal);
    if (pc::FileExists(work)) pc::FileDelete(work);
    return true;
  }
  // Does the journal belong to the files beside it?
  bool work_present = pc::FileExists(work);
  FileId memo_id, work_id;
  int rc = IdentifyFile(memo_name, &memo_id, j.sampled);
  if (rc == 0 && work_present) rc = IdentifyFile(work, &work_id, j.sampled);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), memo_name + " [USE or PACK]");
    return false;
  }
  bool belongs = work_present ? work_id == j.new_memo && memo_id == j.old_memo : memo_id == j.new_memo;
  if (belongs) {
    uint16_t saved = ErrorNumber;
    ErrorNumber = 0;
    uint16_t e = 0;
    belongs = TableMatches(j, &e);
    ErrorNumber = saved;
    if (e != 0) {
      RaiseError(e, TableName() + " [USE or PACK]");
      return false;
    }
  }
  if (!belongs) {
    // Left over from another run: it describes none of these files.
    pc::FileDelete(journal);
    if (work_present) pc::FileDelete(work);
    return true;
  }
  if (work_present) {
    rc = pc::FileRename(work, memo_name);
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), memo_name + " [USE or PACK]");
      return false;
    }
  }
  uint16_t saved = ErrorNumber;
  ErrorNumber = 0;
  if (!ApplyUpdates(j.updates)) return false;
  ErrorNumber = saved;
  pc::FileDelete(journal);
  // The record already in the buffer was read before the fields changed.
  int32_t r = RecNo();
  if (r >= 1 && r <= RecCount()) GO(r);
  return true;
}

}  // namespace memoio

using namespace memoio;

namespace {

// The files of one pack: the work file (beside the memo file as it exists on
// disk, which may differ in letter case from the name asked for) and the
// journal, deleted when the pack stops before the switch.
struct PackFiles {
  std::string real_name, work_name, journal;
  pc::Handle work = -1;
  JournalFile journal_file;
  // Ends a failed pack in state 1: the work file and the journal go.
  void Abandon() {
    journal_file.Discard();
    AbandonWork(work, work_name);
  }
};

// Step 1: an earlier pack of this file that could not write every memo field
// (its journal is still there) is finished first: the fields are read below
// and must match the memo file. False after an error was raised.
bool FinishEarlierPack(OpenMemoFile* m) {
  if (!pc::FileExists(JournalName(pc::ResolveName(m->name)))) return true;
  DropMemoView(m);
  if (m->handle >= 0) pc::FileClose(m->handle);
  m->handle = -1;
  bool finished = RecoverInterruptedPack(m->name);
  int reopened = pc::FileOpen(m->name, pc::kReadWrite, &m->handle);
  if (!finished) return false;
  if (reopened != 0) {
    RaiseError(static_cast<uint16_t>(reopened), m->name + " [USE or PACK]");
    return false;
  }
  ErrorNumber = 0;
  return true;
}

// Step 2: room for the work file on the file system that holds the memo
// file; the memo file's size and identity. False after raising.
bool CheckRoom(const TableDescriptor* d, OpenMemoFile* m, int64_t* size, Journal* journal_data) {
  int rc = pc::FileSize(m->handle, size);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), m->name + " [PackMemoFile]");
    return false;
  }
  if (pc::DiskFree(m->name) < *size) {
    RaiseError(kErrMemoPackNoSpace, d->file_name + " [PackMemoFile]");
    return false;
  }
  rc = IdentifyHandle(m->handle, &journal_data->old_memo);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), m->name + " [PackMemoFile]");
    return false;
  }
  return true;
}

// Step 3: the work file with its header, and the journal. The header starts
// as zeros; bytes that another writer keeps in the reserved parts (a name, a
// version, the block size) are carried over, so that its readers still know
// the file. Ours are zero there anyway. False after raising (nothing left).
bool StartWork(OpenMemoFile* m, PackFiles& f) {
  f.real_name = pc::ResolveName(m->name);
  f.work_name = WorkName(f.real_name);
  int rc = pc::FileCreate(f.work_name, &f.work);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), "Unable to create temporary file for PackMemoFile");
    return false;
  }
  f.journal = JournalName(f.real_name);
  if (!f.journal_file.Create(f.journal)) {
    AbandonWork(f.work, f.work_name);
    return false;
  }
  uint8_t header[kBlockSize] = {};
  int64_t at = 0;
  uint32_t got = 0;
  rc = pc::FileSeek(m->handle, 0, pc::kFromStart, &at);
  if (rc == 0) rc = pc::FileRead(m->handle, header, kBlockSize, &got);
  if (rc != 0) {
    f.Abandon();
    RaiseError(static_cast<uint16_t>(rc), m->name + " [PackMemoFile]");
    return false;
  }
  coding::PutLe32(header + memofmt::kNextFreeOffset, 0);
  coding::PutLe32(header + memofmt::kSupersededOffset, 0);
  if (!WriteAll(f.work, header, kBlockSize, f.work_name + " [PackMemoFile]")) {
    f.Abandon();
    return false;
  }
  return true;
}

// Step 4: every memo of every record, in record order, copied into the work
// file, each field's new number in the journal. False after raising; *work_size
// is the work file's size.
bool CopyMemos(TableDescriptor* d, OpenMemoFile* m, int64_t size, PackFiles& f, int64_t* work_size) {
  const int32_t count = RecCount();
  RecordBlocks rows(*d);
  TextWindow texts(m->handle);
  WorkWriter out(f.work, *work_size, f.work_name + " [PackMemoFile]");
  for (int32_t r = 1; r <= count; ++r) {
    const uint8_t* rec = nullptr;
    uint32_t have = 0;
    bool read = false;
    for (uint8_t fld = 1; fld <= d->field_count; ++fld) {
      const FieldEntry& fe = d->field_table[fld - 1];
      if (fe.type != 'M') continue;
      SpinnerTick();
      if (!read) {
        int rc = rows.Get(r, &rec, &have);
        if (rc != 0) {
          f.Abandon();
          RaiseError(static_cast<uint16_t>(rc), d->file_name + " [PackMemoFile]");
          return false;
        }
        read = true;
      }
      uint32_t off = fe.offset, width = fe.length;
      std::string text(reinterpret_cast<const char*>(rec) + std::min(off, have),
                       have > off ? std::min(width, have - off) : 0);
      int32_t block = BlockOfFieldText(text);
      if (block <= 0) continue;
      if (int64_t(block) * kBlockSize >= size) {
        f.Abandon();
        RaiseError(kErrInvalidMemoAddress, m->name + " Record # " + std::to_string(r));
        return false;
      }
      int64_t pos = (out.size() + kBlockSize - 1) / kBlockSize * kBlockSize;
      if (!out.Zeros(uint32_t(pos - out.size())) || !out.CopyText(texts, int64_t(block) * kBlockSize)) {
        f.Abandon();
        return false;
      }
      FieldUpdate u;
      u.record = r;
      u.field = fld;
      TenOf(text, u.before);
      std::memcpy(u.text, RightAligned10(static_cast<int32_t>(pos / kBlockSize)).data(), 10);
      if (!f.journal_file.Add(u)) {
        f.Abandon();
        return false;
      }
    }
  }
  if (!out.Flush()) {
    f.Abandon();
    return false;
  }
  *work_size = out.size();
  return true;
}

// Step 5: end mark, header, commit. A file without memos gets the end mark of
// a fresh memo file; otherwise the last memo's own 1A ends the file (a second
// one right behind it would read as the 1A 1A ending of other writers and
// mislead readers that guess the ending from the last block). False after
// raising.
bool FinishWork(PackFiles& f, int64_t work_size, Journal* journal_data) {
  uint8_t end = memofmt::kEndOfText;
  if (f.journal_file.count() == 0) {
    if (!SeekWork(f.work, work_size, f.work_name) || !WriteAll(f.work, &end, 1, f.work_name + " [PackMemoFile]")) {
      f.Abandon();
      return false;
    }
    work_size += 1;
  }
  uint8_t b[4];
  uint32_t next_free =
      f.journal_file.count() == 0 ? 1 : static_cast<uint32_t>((work_size + kBlockSize - 1) / kBlockSize);
  coding::PutLe32(b, next_free);
  if (!SeekWork(f.work, memofmt::kNextFreeOffset, f.work_name) ||
      !WriteAll(f.work, b, 4, f.work_name + " [PackMemoFile]")) {
    f.Abandon();
    return false;
  }
  int rc = pc::FileCommit(f.work);
  int rc2 = pc::FileClose(f.work);
  if (rc == 0) rc = rc2;
  if (rc == 0) rc = IdentifyFile(f.work_name, &journal_data->new_memo);
  if (rc != 0) {
    pc::FileDelete(f.work_name);
    RaiseError(static_cast<uint16_t>(rc), f.work_name + " [PackMemoFile]");
    return false;
  }
  return true;
}

// The journal, then the switch: the work file renamed over the memo file,
// which is opened again, and the new numbers written into the table. False
// after raising.
bool SwitchIn(OpenMemoFile* m, PackFiles& f, const Journal& journal_data) {
  if (!f.journal_file.Finish(journal_data)) {
    pc::FileDelete(f.work_name);
    return false;
  }
  DropMemoView(m);
  int rc = pc::FileClose(m->handle);
  m->handle = -1;
  if (rc != 0) {
    // Still in state 2: the old memo file and table are whole, and the file
    // that could not be closed is not replaced under a handle of its own.
    pc::FileDelete(f.journal);
    pc::FileDelete(f.work_name);
    pc::FileOpen(m->name, pc::kReadWrite, &m->handle);
    RaiseError(static_cast<uint16_t>(rc), m->name + " [PackMemoFile]");
    return false;
  }
  rc = pc::FileRename(f.work_name, f.real_name);
  if (rc != 0) {
    // Still in state 2: the old memo file and table are whole.
    pc::FileDelete(f.journal);
    pc::FileDelete(f.work_name);
    int rc2 = pc::FileOpen(m->name, pc::kReadWrite, &m->handle);
    RaiseError(static_cast<uint16_t>(rc != 0 ? rc : rc2), m->name + " [USE or PACK]");
    return false;
  }
  rc = pc::FileOpen(m->name, pc::kReadWrite, &m->handle);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), m->name + " [USE or PACK]");
    return false;
  }
  LastReadBlocks = 0;
  if (!f.journal_file.Apply()) return false;
  rc = pc::FileDelete(f.journal);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), f.journal + " [PackMemoFile]");
    return false;
  }
  return true;
}

}  // namespace

void PackMemoFile() {
  if (!MemoFieldCheck("PackMemoFile")) return;
  TableDescriptor* d = CurrentTable();
  OpenMemoFile* m = CurrentMemo();
  ErrorNumber = 0;
  if (!FinishEarlierPack(m)) return;
  int64_t size = 0;
  Journal journal_data;
  if (!CheckRoom(d, m, &size, &journal_data)) return;
  PackFiles files;
  if (!StartWork(m, files)) return;
  int64_t work_size = kBlockSize;
  journal_data.record_count = RecCount();
  journal_data.record_length = d->record_length;
  if (!CopyMemos(d, m, size, files, &work_size)) return;
  if (!FinishWork(files, work_size, &journal_data)) return;
  if (!SwitchIn(m, files, journal_data)) return;
  // The record in the buffer carries the memo numbers read before the pack.
  int32_t r = RecNo();
  if (r >= 1 && r <= RecCount()) GO(r);
}

// Block search of a table file, Peek, Poke, CopyFile and ValidFileName.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/errors.h"
#include "table/table_internal.h"
#include "table/text_scan.h"

using namespace table_detail;

namespace {

// With no hook installed the Esc setting counts as off, and Search then leaves waiting keys
// unread.
bool EscapeOn() { return EscapeEnabledHook && EscapeEnabledHook(); }

// Drains waiting keys; true when one of them was Esc.
bool EscPressed() {
  bool esc = false;
  while (KeyReady()) {
    uint8_t c = GetKey();
    // A zero byte announces a two-byte key; its second byte is read and dropped here, so a second
    // byte of 27 is not taken for Esc.
    if (c == 0) {
      GetKey();
      continue;
    }
    if (c == 27) esc = true;
  }
  return esc;
}

}  // namespace

void Set_SearchProgress_To(void (*proc)()) { search_progress = proc; }

namespace {

// The scan takes the table in blocks of at most this many bytes: from the
// file mapped into memory, or read from the file's place (without a seek)
// where it cannot be mapped. It looks at the keyboard for Esc at most this
// often (and at the first block). The places of the text in a mapped table
// are found on several threads a few blocks ahead of the scan.
constexpr int64_t kSearchBlockBytes = 1 << 20;
constexpr int64_t kEscTestNs = 50'000'000;
constexpr size_t kChoiceSample = 64 * 1024;  // bytes counted to choose what to look for

// One scan of the current table: its text, buffer or view and what it found.
struct Scan {
  TableDescriptor& d;
  uint8_t area;
  uint8_t requested;  // the field asked for, 0 for any
  std::string text;   // upper case, trailing blanks removed
  uint8_t* buf = nullptr;
  size_t buf_size = 0;
  const uint8_t* view = nullptr;  // the file mapped, nullptr when it is read
  int64_t view_size = 0;
  BlockPlaces* ahead = nullptr;  // the workers over the view
  bool routine_ran = false;      // in this block
  bool holding = false;          // the workers wait
  uint64_t writes = 0;           // to the file, seen at the start of the block
  bool moved = false;            // the area left its starting record
  bool hit = false;              // the scan ends on a hit
  bool done = false;
  uint8_t& field;  // the caller's: the field of the hit (the progress routine sees it)
  bool esc_tested = false;
  int64_t esc_tested_ns = 0;
};

// The buffer: the free heap (half of it with a progress routine), at most a
// block, at most the bytes to scan, in whole records. 0 after raising 217.
size_t BlockBytes(const TableDescriptor& d, int32_t first) {
  const uint32_t rl = d.record_length;
  int64_t room = pc::MaxAvail();
  if (search_progress) room /= 2;
  room = std::min<int64_t>(room, kSearchBlockBytes);
  if (room < 4096) {
    RaiseError(kErrInsufficientMemory, "[Search]");
    return 0;
  }
  int64_t to_scan = int64_t(d.record_count - first + 1) * rl;
  int64_t size = std::min(room, to_scan);
  size -= size % rl;
  if (size < int64_t(rl)) size = rl;
  return static_cast<size_t>(size);
}

// Esc while the Esc setting is on, looked for when due (other waiting keys
// are discarded then).
bool Escaped(Scan& s) {
  if (!EscapeOn()) return false;
  int64_t now = pc::ActiveClockBackend().MonotonicNs();
  if (s.esc_tested && now - s.esc_tested_ns < kEscTestNs) return false;
  s.esc_tested = true;
  s.esc_tested_ns = now;
  return EscPressed();
}

// What the scan does after a place where the whole text stands.
enum class After { kNextPlace, kNextRecord, kStop };

// The text found at block position p (the start of the whole text) of the
// block whose first record is `rec`: a text outside the field asked for is
// passed over; otherwise the area goes there and, when the record is visible,
// the hit counts (the progress routine decides whether the scan goes on).
After TakeHit(Scan& s, int32_t rec, size_t p) {
  const uint32_t rl = s.d.record_length;
  size_t in_rec = p % rl;
  uint8_t fld = 0;
  for (int f = 0; f < s.d.field_count; ++f)
    if (s.d.field_table[f].offset <= in_rec) fld = static_cast<uint8_t>(f + 1);
  if (s.requested != 0 && fld != s.requested) return After::kNextPlace;
  GO(rec + static_cast<int32_t>(p / rl));
  s.moved = true;
  if (ErrorNumber != 0) return After::kStop;
  if (!RecordVisible()) return After::kNextRecord;
  s.field = fld;
  if (!search_progress) {
    s.hit = true;
    return After::kStop;
  }
  // The routine may change the file: the workers wait from the first hit of
  // a block that calls it to the next block (CheckAfterRoutines).
  if (s.ahead && !s.holding) {
    s.ahead->Hold();
    s.holding = true;
  }
  s.routine_ran = true;
  search_progress();
  current_area = s.area;
  if (SearchStop) {
    s.hit = true;
    return After::kStop;
  }
  s.field = 0;
  return After::kNextRecord;
}

// Before the next block, after the progress routine ran in this one: the
// file is read from now on when it is no longer the view's size (or the table
// left its area); what the workers found ahead is dropped when the file was
// written; else they go on.
void CheckAfterRoutines(Scan& s, std::unique_ptr<BlockPlaces>& ahead) {
  if (s.routine_ran && s.view) {
    int64_t size = -1;
    if (WorkArea[s.area] != &s.d || pc::FileSize(s.d.file, &size) != 0 || size != s.view_size) s.view = nullptr;
  }
  if (ahead && (!s.view || watched_writes != s.writes)) {
    ahead.reset();
    s.ahead = nullptr;
  } else if (s.holding) {
    s.ahead->Release();
  }
  s.routine_ran = false;
  s.holding = false;
  s.writes = watched_writes;
}

// The places of the whole text in the block whose first record is `rec`, in
// order: the hits of a record after the one the progress routine saw are
// passed over.
void TakePlaces(Scan& s, int32_t rec, const std::vector<uint32_t>& places) {
  const uint32_t rl = s.d.record_length;
  size_t next_record = 0;
  for (uint32_t p : places) {
    if (p < next_record) continue;
    After next = TakeHit(s, rec, p);
    if (next == After::kStop) {
      s.done = true;
      return;
    }
    if (next == After::kNextRecord) next_record = p - p % rl + rl;
  }
}

// No hit: the area goes back to the record the scan started on (when it
// still exists), keeping an error of the scan.
void BackToStart(Scan& s, int32_t start_record, bool start_at_end) {
  s.field = 0;
  if (!s.moved || WorkArea[s.area] != &s.d) return;
  current_area = s.area;
  uint16_t err = ErrorNumber;
  if (start_record >= 1 && start_record <= s.d.record_count && !start_at_end) {
    GO(start_record);
  } else if (s.d.record_count > 0) {
    GoEndPosition(s.d);
  }
  if (err != 0 && ErrorNumber == 0) ErrorNumber = err;
}

}  // namespace

void Search(const std::string& text_in, uint8_t& field, bool from_top) {
  std::string text = UpperAscii(text_in);
  uint8_t requested = field;
  field = 0;
  if (NoDatabaseInUse("Search")) return;
  TableDescriptor& d = *CurrentTable();
  if (d.is_virtual) {
    RaiseError(kErrInvalidListOperation, "Operation cannot be used on virtual files. [Search]");
    return;
  }
  text = TrimRight(text);
  if (text.empty()) return;
  if (requested > d.field_count) requested = 0;
  SearchStop = false;

  Scan s{.d = d, .area = current_area, .requested = requested, .text = text, .field = field};
  const int32_t start_record = d.current_record;
  const bool start_at_end = d.at_end;
  const uint32_t rl = d.record_length;
  const int32_t first = from_top ? 1 : std::max<int32_t>(d.current_record, 0) + 1;
  if (first <= d.record_count) {
    const size_t block_bytes = BlockBytes(d, first);
    if (block_bytes == 0) return;
    if (pc::FileView(d.file, &s.view, &s.view_size) != 0) s.view = nullptr;
    s.buf_size = block_bytes;
    if (!s.view) {
      s.buf = static_cast<uint8_t*>(pc::HeapAlloc(s.buf_size));
      if (!s.buf) {
        RaiseError(kErrInsufficientMemory, "[Search]");
        return;
      }
    }
    // The blocks in the view: their bytes, as the record count stands now.
    const int32_t records_per_block = static_cast<int32_t>(block_bytes / rl);
    const int32_t count = d.record_count;
    std::vector<BlockPlaces::Block> blocks;
    for (int32_t rec = first; s.view && rec <= count; rec += records_per_block) {
      int32_t nrec = std::min<int32_t>(records_per_block, count - rec + 1);
      int64_t at = int64_t(d.header_length) + int64_t(rec - 1) * rl;
      int64_t n = std::clamp<int64_t>(s.view_size - at, 0, int64_t(nrec) * rl);
      blocks.push_back({s.view + std::min(at, s.view_size), size_t(n - n % rl)});
    }
    TextPlaces finder(text, rl);
    bool chosen = false;
    const TableDescriptor* outer_watch = watched_table;  // a search whose progress routine runs this one
    watched_table = &d;
    s.writes = watched_writes;
    std::unique_ptr<BlockPlaces> ahead;
    const int threads = ScanThreads();
    if (blocks.size() >= 2 && threads >= 2) {
      finder.Choose(blocks[0].first, std::min(blocks[0].second, kChoiceSample));
      chosen = true;
      ahead = std::make_unique<BlockPlaces>(finder, blocks, threads);
      s.ahead = ahead.get();
    }
    std::vector<uint32_t> places;
    size_t b = 0;
    for (int32_t rec = first; rec <= d.record_count && !s.done; ++b) {
      CheckAfterRoutines(s, ahead);
      const int32_t nrec = std::min<int32_t>(records_per_block, d.record_count - rec + 1);
      const uint8_t* data;
      size_t n;
      if (s.view && d.record_count == count) {
        data = blocks[b].first;
        n = blocks[b].second;
      } else {
        s.view = nullptr;
        ahead.reset();
        s.ahead = nullptr;
        if (!s.buf) {  // the file changed under the view
          s.buf = static_cast<uint8_t*>(pc::HeapAlloc(s.buf_size));
          if (!s.buf) {
            RaiseError(kErrInsufficientMemory, "[Search]");
            break;
          }
        }
        uint32_t got = 0;
        int err = pc::FileReadAt(d.file, int64_t(d.header_length) + int64_t(rec - 1) * rl, s.buf,
                                 static_cast<uint32_t>(nrec) * rl, &got);
        if (err) {
          RaiseError(static_cast<uint16_t>(err), "File:  " + d.file_name + "  [Search]");
          break;
        }
        data = s.buf;
        n = got - got % rl;
      }
      SpinnerTick();
      pc::TickPoint();
      if (Escaped(s)) break;
      if (!chosen) {
        finder.Choose(data, std::min(n, kChoiceSample));
        chosen = true;
      }
      places.clear();
      if (s.ahead) {
        places = s.ahead->Take(b);
      } else {
        finder.Find(data, n, &places);
      }
      TakePlaces(s, rec, places);
      rec += nrec;
    }
    ahead.reset();
    watched_table = outer_watch;
    if (s.buf) pc::HeapFree(s.buf, s.buf_size);
  }
  if (!s.hit) BackToStart(s, start_record, start_at_end);
}

bool StoredFieldNumbers(uint8_t field, std::vector<int32_t>& values) {
  values.clear();
  TableDescriptor* dp = CurrentTable();
  if (!dp || dp->is_virtual || field < 1 || field > dp->field_count) return false;
  TableDescriptor& d = *dp;
  const FieldEntry& f = d.field_table[field - 1];
  if (f.type != 'M' && !(f.type == 'N' && f.decimals == 0)) return false;
  const uint32_t rl = d.record_length;
  const int32_t per_read = int32_t(std::max<uint32_t>(1, 65536 / rl));
  std::vector<uint8_t> buf(size_t(per_read) * rl);
  values.assign(size_t(d.record_count) + 1, 0);
  for (int32_t first = 1; first <= d.record_count; first += per_read) {
    int32_t n = std::min(per_read, d.record_count - first + 1);
    int err = pc::ReadAt(d.file, int64_t(d.header_length) + int64_t(first - 1) * rl, buf.data(), uint32_t(n) * rl);
    if (err) {
      ErrorNumber = static_cast<uint16_t>(err);
      values.clear();
      return false;
    }
    for (int32_t i = 0; i < n; ++i) {
      const char* src = reinterpret_cast<const char*>(buf.data()) + size_t(i) * rl + f.offset;
      values[size_t(first + i)] = ToInt32(ParseNumber(src, f.length));
    }
  }
  return true;
}

// ---- Peek and Poke ----------------------------------------------------------------------
namespace {

// File position and width of a field of a record; false when out of range.
bool FieldPlace(const TableDescriptor& d, uint8_t field, int32_t record, int64_t* at, uint32_t* width) {
  if (record < 1 || record > d.record_count || field > d.field_count) return false;
  // With a header of 97 bytes and records of 30, a field at offset 11 of record 3 lies at 97 + 60
  // + 11 = 168. Field 0 is the deletion flag, one byte at the start of the record.
  int64_t base = int64_t(d.header_length) + int64_t(record - 1) * d.record_length;
  if (field == 0) {
    *at = base;
    *width = 1;
  } else {
    *at = base + d.field_table[field - 1].offset;
    *width = d.field_table[field - 1].length;
  }
  return true;
}

}  // namespace

std::string Peek(uint8_t field, int32_t record) {
  if (NoDatabaseInUse("Peek")) return "";
  TableDescriptor& d = *CurrentTable();
  if (d.is_virtual) {
    RaiseError(kErrInvalidListOperation, "Operation cannot be used on virtual files. [Peek]");
    return "";
  }
  int64_t at;
  uint32_t width;
  // A record or field out of range gives an empty string and raises no error.
  if (!FieldPlace(d, field, record, &at, &width)) return "";
  SpinnerTick();
  std::string out(width, ' ');
  int64_t pos;
  uint32_t got = 0;
  int err = pc::FileSeek(d.file, at, pc::kFromStart, &pos);
  if (!err) err = pc::FileRead(d.file, out.data(), width, &got);
  if (err) {
    ErrorNumber = static_cast<uint16_t>(err);
    return "";
  }
  // Cut to the bytes really read; blanks that pad the field in the file are kept.
  out.resize(got);
  return out;
}

void Poke(const std::string& text, uint8_t field, int32_t record) {
  if (NoDatabaseInUse("Poke")) return;
  TableDescriptor& d = *CurrentTable();
  if (d.is_virtual) {
    RaiseError(kErrInvalidListOperation, "Operation cannot be used on virtual files. [Poke]");
    return;
  }
  int64_t at;
  uint32_t width;
  if (!FieldPlace(d, field, record, &at, &width)) return;
  uint32_t n = std::min<uint32_t>(width, static_cast<uint32_t>(text.size()));
  if (n == 0) return;
  SpinnerTick();
  int err = pc::WriteAt(d.file, at, text.data(), n);
  NoteTableWrite(d, at, text.data(), n, err == 0);
  if (err) ErrorNumber = static_cast<uint16_t>(err);
}

void PokeMany(const std::vector<PokeEntry>& entries) {
  if (NoDatabaseInUse("Poke")) return;
  TableDescriptor& d = *CurrentTable();
  if (d.is_virtual) {
    RaiseError(kErrInvalidListOperation, "Operation cannot be used on virtual files. [Poke]");
    return;
  }
  constexpr int64_t kPieceBytes = 64 * 1024;
  const int64_t rl = d.record_length;
  const int32_t per_piece = int32_t(std::max<int64_t>(1, kPieceBytes / rl));
  std::vector<uint8_t> piece;
  for (size_t i = 0; i < entries.size();) {
    if (entries[i].record < 1 || entries[i].record > d.record_count) {  // Poke does nothing there
      SpinnerTick();
      ++i;
      continue;
    }
    // The entries whose records lie in one piece from the first one's.
    const int32_t first = entries[i].record;
    size_t j = i;
    int32_t last = first;
    while (j < entries.size() && entries[j].record >= first && entries[j].record < first + per_piece &&
           entries[j].record <= d.record_count) {
      last = std::max(last, entries[j].record);
      ++j;
    }
    const int64_t at = int64_t(d.header_length) + int64_t(first - 1) * rl;
    const uint32_t n = uint32_t(int64_t(last - first + 1) * rl);
    piece.resize(n);
    int err = pc::FileReadAllAt(d.file, at, piece.data(), n, kErrDiskRead);
    if (err) {
      ErrorNumber = static_cast<uint16_t>(err);
      return;
    }
    for (; i < j; ++i) {
      const PokeEntry& e = entries[i];
      int64_t place;
      uint32_t width;
      SpinnerTick();
      if (!FieldPlace(d, e.field, e.record, &place, &width)) continue;
      uint32_t k = std::min<uint32_t>(width, static_cast<uint32_t>(e.text.size()));
      std::memcpy(piece.data() + (place - at), e.text.data(), k);
    }
    err = pc::WriteAt(d.file, at, piece.data(), n);
    NoteTableWrite(d, at, piece.data(), n, err == 0);
    if (err) {
      ErrorNumber = static_cast<uint16_t>(err);
      return;
    }
  }
}

// ---- CopyFile ----------------------------------------------------------------------------
void CopyFile(const std::string& source, const std::string& target) {
  ErrorNumber = 0;
  int64_t room = pc::MaxAvail();
  if (room < 4096) {
    RaiseError(kErrInsufficientMemory, "Minimum free memory required = 4096 bytes. [CopyFile]");
    return;
  }
  const std::string suffix = " [CopyFile(" + source + "," + target + ")]";
  // A file copied onto itself is already its own copy; creating the target
  // would empty it first.
  if (pc::FileExists(source) && pc::SameFile(source, target)) return;
  size_t size = static_cast<size_t>(std::min<int64_t>(room, 65520));
  uint16_t saved_mode = file_mode;
  file_mode = 64;
  pc::Handle in, out;
  int err = pc::FileOpen(source, pc::kRead, &in);
  if (err) {
    file_mode = saved_mode;
    RaiseError(static_cast<uint16_t>(err), "Error reading " + source + suffix);
    return;
  }
  uint16_t date = 0, time = 0;
  pc::GetFileTime(in, &date, &time);
  file_mode = 2;
  DropReadAhead(nullptr);  // the target may be a table that is open
  err = pc::FileCreate(target, &out);
  if (err) {
    pc::FileClose(in);
    file_mode = saved_mode;
    RaiseError(static_cast<uint16_t>(err), "Error writing " + target + suffix);
    return;
  }
  uint8_t* buf = static_cast<uint8_t*>(pc::HeapAlloc(size));
  int failure = 0;
  std::string failure_text;
  if (!buf) {
    failure = 217;
    failure_text = "Minimum free memory required = 4096 bytes. [CopyFile]";
  }
  while (!failure) {
    uint32_t got = 0;
    err = pc::FileRead(in, buf, static_cast<uint32_t>(size), &got);
    if (err) {
      failure = err;
      failure_text = "Error reading " + source + suffix;
      break;
    }
    if (got == 0) break;
    if (pc::FileWriteAll(out, buf, got) != 0) {
      failure = kErrDiskWrite;
      failure_text = "Error writing " + target + suffix;
      break;
    }
  }
  if (buf) pc::HeapFree(buf, size);
  if (!failure) pc::SetFileTime(out, date, time);
  pc::FileClose(in);
  pc::FileClose(out);
  file_mode = saved_mode;
  if (failure) RaiseError(static_cast<uint16_t>(failure), failure_text);
}

// ---- ValidFileName ------------------------------------------------------------------------
bool ValidFileName(const std::string& name_in) {
  std::string name = TrimBlanks(name_in);
  // The drive prefix is dropped before the checks, so "C:" alone becomes empty and is refused.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name = name.substr(2);
  if (name.empty() || name.find(' ') != std::string::npos) return false;
  if (name.find_first_of("*?") != std::string::npos) return false;  // a pattern names no one file
  if (pc::FileExists(name)) {
    std::vector<pc::DirEntry> found;
    if (pc::FindFiles(name, 0x37, &found) == 0 && !found.empty()) {
      for (const pc::DirEntry& e : found)
        if (!(e.attr & 0x18)) return true;
      return false;  // a directory of that name: no file can be made there
    }
    return true;
  }
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) {
    std::string dir = name.substr(0, slash);
    // The current directory is noted before the trial change and restored after it, so that a
    // relative name still resolves from the same place below.
    std::string cwd = pc::CurrentDir();
    if (pc::ChangeDir(dir) != 0) {
      // A missing directory passes if it can be made; it is removed again at once, as this is only
      // a trial.
      if (pc::MakeDir(dir) != 0) return false;
      pc::RemoveDir(dir);
    }
    pc::ChangeDir(cwd);
  }
  pc::Handle h;
  // The final proof is to create the file and delete it again. An existing file never gets this
  // far, so its content is not emptied.
  if (pc::FileCreate(name, &h) != 0) return false;
  if (pc::FileClose(h) != 0) return false;
  int err = pc::FileDelete(name);
  if (err) {
    RaiseError(static_cast<uint16_t>(err), "Error erasing " + name);
    return false;
  }
  return true;
}

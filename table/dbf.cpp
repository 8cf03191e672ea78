// Table files: create, open, close, record transfer, header upkeep, spinner.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/video.h"
#include "runtime/coding.h"
#include "runtime/errors.h"
#include "table/dbf_format.h"
#include "table/table_internal.h"

using namespace table_detail;

namespace {

using namespace dbffmt;
using coding::GetLe16;
using coding::GetLe32;
using coding::PutLe16;
using coding::PutLe32;

constexpr uint32_t kHeaderBlock = kMaxHeaderSize;

// Spinner state.
bool spinner_on = false;
int spinner_step = 0;
int spinner_col = 80;  // 1..80
int spinner_row = 1;   // 1..rows
const uint8_t kSpinnerChars[4] = {16, 31, 17, 30};

void PutSpinnerChar(uint8_t ch) {
  int rows = pc::VideoRows();
  int row = std::min(spinner_row, rows);
  pc::VideoCells()[(row - 1) * pc::kScreenCols + (spinner_col - 1)].ch = ch;
}

std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
  return b;
}

bool ValidType(char t) { return t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'M' || t == 'N'; }

void FreeBuffers(TableDescriptor& d) {
  if (d.record_buffer && !d.is_virtual) GiveHeap(d.record_buffer, d.record_length);
  if (d.field_table) GiveHeap(d.field_table, size_t(d.field_count) * sizeof(FieldEntry));
  if (!d.is_virtual) d.record_buffer = nullptr;
  d.field_table = nullptr;
}

// Seeks to off in the table's file and writes n bytes; 0 or a DOS error
// number (101 for a short write). The read-ahead block follows the write.
int WriteAt(const TableDescriptor& d, int64_t off, const void* data, uint32_t n) {
  int err = pc::WriteAt(d.file, off, data, n);
  NoteTableWrite(d, off, data, n, err == 0);
  return err;
}

// Writes today's date and the count into the header; false after an error
// (raised with the given context).
bool WriteHeaderDate(TableDescriptor& d, const std::string& context) {
  StampHeader(d);
  int err = WriteAt(d, 0, d.header, kDateAndCountSize);
  if (err) {
    RaiseError(static_cast<uint16_t>(err), context);
    return false;
  }
  return true;
}

bool WriteEndMark(TableDescriptor& d, const std::string& context) {
  uint8_t mark = kEndOfFile;
  int err = WriteAt(d, int64_t(d.header_length) + int64_t(d.record_count) * d.record_length, &mark, 1);
  if (err) {
    RaiseError(static_cast<uint16_t>(err), context);
    return false;
  }
  return true;
}

void CloseAfterFailedOpen(TableDescriptor& d) {
  DropReadAhead(&d);
  pc::FileClose(d.file);
  d.file = -1;
  FreeBuffers(d);
  d.state = kDbfClosed;
}

// ---- Read-ahead ----------------------------------------------------------------------
// Reading a table from front to back (record n right after record n - 1 of
// the same table, as Index_On, Pack, COPY-like loops and SKIP in record order
// do) reads one block of whole records at once and serves the following
// records from it: one seek and one transfer per block instead of per record.
// Random reads (GO, FIND) read their record alone, as before.
//
// The block never serves stale bytes: every write of the table engine to a
// table file passes through NoteTableWrite, which copies the written bytes
// into the block (same handle) or drops the block (another handle on the same
// file, or a failed write); closing, truncating or re-creating a file drops it.
constexpr uint32_t kReadAheadBytes = 32768;

struct ReadAhead {
  const TableDescriptor* owner = nullptr;  // table of the block; nullptr: empty
  pc::Handle file = -1;                    // its handle when the block was read
  std::string name;                        // its file name
  int64_t start = 0;                       // file offset of bytes[0]
  uint32_t size = 0;                       // valid bytes
  std::vector<uint8_t> bytes;
  // Another handle, already compared with the block's file.
  pc::Handle other = -1;
  bool other_same = false;
  // The read that a sequential reader would make next.
  const TableDescriptor* next_owner = nullptr;
  int32_t next_record = 0;
};

ReadAhead& Block() {
  static ReadAhead block;
  return block;
}

void EmptyBlock(ReadAhead& b) {
  b.owner = nullptr;
  b.file = -1;
  b.size = 0;
  b.other = -1;
  b.other_same = false;
}

bool SameTableFile(ReadAhead& b, const TableDescriptor& d) {
  if (d.file != b.other) {
    b.other = d.file;
    b.other_same = UpperAscii(d.file_name) == UpperAscii(b.name) ||
                   (pc::FileExists(d.file_name) && pc::FileExists(b.name) && pc::SameFile(d.file_name, b.name));
  }
  return b.other_same;
}

// Serves record n from the block when it holds all of it.
bool ReadFromBlock(TableDescriptor& d, int64_t off) {
  ReadAhead& b = Block();
  if (b.owner != &d || b.file != d.file || off < b.start || off + d.record_length > b.start + b.size) return false;
  std::memcpy(d.record_buffer, b.bytes.data() + (off - b.start), d.record_length);
  return true;
}

// Reads the block that begins with record n (at file offset off) and copies
// record n into the record buffer. 0 or the DOS error (*seek_failed when the
// seek failed); *short_read when the file ends inside record n (the bytes that
// are there are in the record buffer, as a single read leaves them).
int FillBlock(TableDescriptor& d, int32_t n, int64_t off, bool* seek_failed, bool* short_read) {
  ReadAhead& b = Block();
  EmptyBlock(b);
  *seek_failed = false;
  *short_read = false;
  uint32_t per_block = std::max<uint32_t>(1, kReadAheadBytes / d.record_length);
  uint32_t records = std::min<uint32_t>(per_block, uint32_t(d.record_count - n + 1));
  uint32_t want = records * d.record_length;
  if (b.bytes.size() < want) b.bytes.resize(want);
  int64_t pos;
  int err = pc::FileSeek(d.file, off, pc::kFromStart, &pos);
  if (err) {
    *seek_failed = true;
    return err;
  }
  uint32_t got = 0;
  err = pc::FileRead(d.file, b.bytes.data(), want, &got);
  if (err) return err;
  std::memcpy(d.record_buffer, b.bytes.data(), std::min<uint32_t>(got, d.record_length));
  if (got < d.record_length) {
    *short_read = true;
    return 0;
  }
  b.owner = &d;
  b.file = d.file;
  b.name = d.file_name;
  b.start = off;
  b.size = got;
  return 0;
}

// ---- Record view -----------------------------------------------------------------------
// A long walk in an index order (a report) reads its records from a
// read-only view of the table file instead of one read each: the view shows
// every write to the file, so what it serves is what a read would. It lasts
// until the walk ends it or the file is closed, truncated or re-created
// (DropReadAhead); a record beyond the view's end (appended meanwhile) is
// read as before.
struct RecordView {
  const TableDescriptor* owner = nullptr;
  pc::Handle file = -1;
  const uint8_t* data = nullptr;
  int64_t size = 0;
};

RecordView& View() {
  static RecordView view;
  return view;
}

// The record of d at file offset off as the view shows it, or nullptr when
// there is no view of d or the record lies beyond it.
const uint8_t* ViewedAt(const TableDescriptor& d, int64_t off) {
  const RecordView& v = View();
  if (v.owner != &d || v.file != d.file || off < 0 || off + d.record_length > v.size) return nullptr;
  return v.data + off;
}

bool ReadFromView(TableDescriptor& d, int64_t off) {
  const uint8_t* viewed = ViewedAt(d, off);
  if (viewed) std::memcpy(d.record_buffer, viewed, d.record_length);
  return viewed != nullptr;
}
}  // namespace

namespace table_detail {

void StampHeader(TableDescriptor& d) {
  pc::DosDate today = pc::GetDate();
  uint8_t* h = d.header;
  if (h[kVersionOffset] == kDbase2) {
    h[kDbase2DateOffset] = static_cast<uint8_t>(today.month);
    h[kDbase2DateOffset + 1] = static_cast<uint8_t>(today.day);
    h[kDbase2DateOffset + 2] = static_cast<uint8_t>(today.year - 1900);
    PutLe16(h + kDbase2CountOffset, static_cast<uint16_t>(d.record_count & 0xFFFF));
  } else {
    h[kDateOffset] = static_cast<uint8_t>(today.year - 1900);
    h[kDateOffset + 1] = static_cast<uint8_t>(today.month);
    h[kDateOffset + 2] = static_cast<uint8_t>(today.day);
    PutLe32(h + kCountOffset, static_cast<uint32_t>(d.record_count));
  }
}

const TableDescriptor* watched_table = nullptr;
uint64_t watched_writes = 0;

void NoteTableWrite(const TableDescriptor& d, int64_t offset, const void* data, uint32_t n, bool ok) {
  if (watched_table && (&d == watched_table || d.file == watched_table->file ||
                        UpperAscii(d.file_name) == UpperAscii(watched_table->file_name)))
    ++watched_writes;
  ReadAhead& b = Block();
  if (!b.owner) return;
  if (d.file != b.file) {
    if (SameTableFile(b, d)) EmptyBlock(b);
    return;
  }
  if (!ok) {
    EmptyBlock(b);
    return;
  }
  int64_t from = std::max(offset, b.start);
  int64_t to = std::min(offset + int64_t(n), b.start + int64_t(b.size));
  if (from < to)
    std::memcpy(b.bytes.data() + (from - b.start), static_cast<const uint8_t*>(data) + (from - offset),
                size_t(to - from));
}

void DropReadAhead(const TableDescriptor* d) {
  ReadAhead& b = Block();
  if (!d || b.owner == d || (d->file >= 0 && b.file == d->file)) EmptyBlock(b);
  // The handle is being opened or closed: what it was compared with no longer holds.
  if (d && d->file >= 0 && d->file == b.other) b.other = -1;
  if (!d || b.next_owner == d) b.next_owner = nullptr;
  RecordView& v = View();
  if (!d || v.owner == d || (d->file >= 0 && v.file == d->file)) v = RecordView{};
}

}  // namespace table_detail

// ---------------------------------------------------------------------------
FieldEntry MakeField(const std::string& name, char type, uint8_t length, uint8_t decimals) {
  FieldEntry f;
  std::memset(&f, 0, sizeof f);
  f.name = name;
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  f.offset = 0;
  return f;
}

void CreateDbf(TableDescriptor& d, const std::string& name, uint8_t field_count, FieldEntry* fields) {
  d.file_name = name;
  d.has_memo = false;
  if (field_count > kMaxFields || (field_count > 0 && fields == nullptr)) {
    RaiseError(kErrInvalidParameter, "Too many fields for " + name + " [CreateDbf]");
    return;
  }
  // Check the types first: nothing is created for a bad one.
  for (int i = 0; i < field_count; ++i) {
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[i].type)));
    if (!ValidType(t)) {
      RaiseError(kErrInvalidFieldType, "Field: " + UpperAscii(fields[i].name.str()) + " [" +
                                           std::string(1, fields[i].type) + "] in " + WithDbfExtension(name) +
                                           " is not a valid field type. [CreateDbf]");
      return;
    }
  }
  std::vector<uint8_t> buf(kHeaderBlock, 0);
  uint32_t hl = kPrefixSize + kDescriptorSize * field_count;
  buf[hl] = kTerminator;
  hl += 1;
  PutLe16(&buf[kHeaderLengthOffset], static_cast<uint16_t>(hl));
  uint32_t rl = 1;
  uint16_t offset = 1;
  for (int i = 0; i < field_count; ++i) {
    FieldEntry& f = fields[i];
    f.name = UpperAscii(f.name.str());
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    uint8_t* desc = &buf[kPrefixSize + kDescriptorSize * i];
    std::string nm = f.name.str();
    std::memcpy(desc, nm.data(), std::min<size_t>(nm.size(), kNameChars));
    desc[kTypeOffset] = static_cast<uint8_t>(f.type);
    if (f.type == 'L') f.length = kLogicalWidth;
    if (f.type == 'M') f.length = kMemoWidth;
    if (f.type == 'D') f.length = kDateWidth;
    desc[kWidthOffset] = f.length;
    if (f.type != 'N' && f.type != 'F') f.decimals = 0;
    desc[kDecimalsOffset] = f.decimals;
    f.offset = offset;
    offset = static_cast<uint16_t>(offset + f.length);
    rl += f.length;
    if (f.type == 'M') d.has_memo = true;
  }
  buf[kVersionOffset] = d.has_memo ? kDbase3Memo : kDbase3;
  PutLe16(&buf[kRecordLengthOffset], static_cast<uint16_t>(rl));

  std::string full = WithDbfExtension(name);
  d.file_name = full;
  pc::Handle h;
  DropReadAhead(nullptr);  // the name may be that of an open table
  int err = pc::FileCreate(full, &h);
  if (err) {
    RaiseError(static_cast<uint16_t>(err), "Error writing " + full + ". [CreateDbf]");
    return;
  }
  err = pc::FileWriteAll(h, buf.data(), hl + 1);
  if (err) {
    pc::FileClose(h);
    RaiseError(static_cast<uint16_t>(err), "Error writing " + full + ". [CreateDbf]");
    return;
  }
  d.file = h;
  d.header_length = static_cast<uint16_t>(hl);
  d.record_length = static_cast<uint16_t>(rl);
  d.field_count = field_count;
  d.state = kDbfAppended;
  d.record_count = 0;
  d.current_record = 0;
  d.is_virtual = false;
  std::memcpy(d.header, buf.data(), kPrefixSize);
  pc::DosDate today = pc::GetDate();
  d.last_update = TwoDigits(today.month) + "/" + TwoDigits(today.day) + "/" + TwoDigits(today.year);
  d.last_update_year = today.year;

  d.record_buffer = static_cast<uint8_t*>(TakeHeap(rl));
  if (d.record_buffer) {
    std::memset(d.record_buffer, ' ', rl);
    if (field_count > 0) {
      d.field_table = static_cast<FieldEntry*>(TakeHeap(size_t(field_count) * sizeof(FieldEntry)));
      if (d.field_table) std::memcpy(d.field_table, fields, size_t(field_count) * sizeof(FieldEntry));
    }
  }
  if (!d.record_buffer || (field_count > 0 && !d.field_table)) {
    // The header is on disk; close the file (it is a valid empty table).
    CloseDbf(d);
    RaiseError(kErrInsufficientMemory, "Not enough memory to create " + full + " [CreateDbf]");
    return;
  }
  CloseDbf(d);
  if (ErrorNumber != 0) return;

  if (d.has_memo && MemoStorePresent && MemoHook.NewMemoFile) {
    std::string memo = ReplaceExtension(full, ".DBT");
    bool created = false;
    err = MemoHook.NewMemoFile(memo, &created);
    if (err && !created) {
      RaiseError(static_cast<uint16_t>(err), "Cannot create memo file " + memo + " [CreateDbf]");
    } else if (err) {
      RaiseError(static_cast<uint16_t>(err), memo + " [CreateDbf]");
    }
  }
}

namespace {

// Where the field descriptors of a header lie (dBASE II or III).
struct DescriptorLayout {
  uint32_t first = 0;  // offset of the first descriptor
  uint32_t size = 0;   // bytes per descriptor
  uint32_t width_at = 0;
  uint32_t decimals_at = 0;
  int max_fields = 0;
  uint32_t limit = 0;  // descriptors and terminator lie before this offset
};

// The open's failures: the file is closed again, the error raised.
void OpenFailure(TableDescriptor& d, uint16_t error, const std::string& context) {
  CloseAfterFailedOpen(d);
  RaiseError(error, context);
}

bool NotDbase(TableDescriptor& d) {
  OpenFailure(d, kErrNotDbaseFile, d.file_name + " is not a dBASE database.");
  return false;
}

// Step 1: the file, opened for reading and writing (read only under a file
// mode whose access part is 0).
bool OpenTableFile(TableDescriptor& d) {
  d.file_mode = file_mode;
  d.is_virtual = false;
  d.record_buffer = nullptr;
  d.field_table = nullptr;
  d.field_count = 0;
  d.uncounted_tail = false;
  pc::Handle h;
  int err = pc::FileOpen(d.file_name, (d.file_mode & 7) == 0 ? pc::kRead : pc::kReadWrite, &h);
  if (err) {
    d.file = -1;
    RaiseError(static_cast<uint16_t>(err), "Failure to open " + d.file_name + " [OpenDbf]");
    return false;
  }
  DropReadAhead(&d);
  d.file = h;
  DropReadAhead(&d);
  return true;
}

// Steps 2 to 4 and 6: the header block, the version, date, count, lengths.
bool ReadHeaderFields(TableDescriptor& d, std::vector<uint8_t>& buf, DescriptorLayout* layout) {
  uint32_t got = 0;
  int err = pc::FileRead(d.file, buf.data(), uint32_t(buf.size()), &got);
  if (err) {
    OpenFailure(d, static_cast<uint16_t>(err), "Error reading " + d.file_name);
    return false;
  }
  if (got < 1) return NotDbase(d);
  bool dbase2 = false;
  switch (buf[kVersionOffset]) {
    case kDbase2:
      dbase2 = true;
      d.has_memo = false;
      break;
    case kDbase3: d.has_memo = false; break;
    case kDbase3Memo:
    case kDbase4Memo: d.has_memo = true; break;
    default: return NotDbase(d);
  }
  if (dbase2) {
    if (got < kDbase2HeaderSize) return NotDbase(d);
    const uint8_t* date = &buf[kDbase2DateOffset];
    d.last_update = TwoDigits(date[0]) + "/" + TwoDigits(date[1]) + "/" + TwoDigits(1900 + date[2]);
    d.last_update_year = 1900 + date[2];
    d.record_count = static_cast<int16_t>(GetLe16(&buf[kDbase2CountOffset]));
    if (d.record_count < 0) d.record_count = 0;
    d.header_length = kDbase2HeaderSize;
    d.record_length = GetLe16(&buf[kDbase2RecordLengthOffset]);
    *layout = {kDbase2FirstDescriptor, kDbase2DescriptorSize, kDbase2WidthOffset, kDbase2DecimalsOffset,
               kDbase2MaxFields, kDbase2HeaderSize};
  } else {
    if (got < kPrefixSize) return NotDbase(d);
    const uint8_t* date = &buf[kDateOffset];
    d.last_update = TwoDigits(date[1]) + "/" + TwoDigits(date[2]) + "/" + TwoDigits(1900 + date[0]);
    d.last_update_year = 1900 + date[0];
    d.record_count = static_cast<int32_t>(GetLe32(&buf[kCountOffset]));
    d.header_length = GetLe16(&buf[kHeaderLengthOffset]);
    if (got < d.header_length || d.header_length < kPrefixSize + 1) return NotDbase(d);
    d.record_length = GetLe16(&buf[kRecordLengthOffset]);
    *layout = {kPrefixSize,   kDescriptorSize, kWidthOffset, kDecimalsOffset,
               kMaxFields,    std::min<uint32_t>(got, d.header_length)};
  }
  if (d.record_count < 0 || d.record_length < 1) return NotDbase(d);
  std::memcpy(d.header, buf.data(), kPrefixSize);
  d.state = kDbfOpen;
  return true;
}

// Step 5: the field entries from the descriptors, up to the terminator.
bool ReadFieldDescriptors(TableDescriptor& d, const std::vector<uint8_t>& buf, const DescriptorLayout& l,
                          std::vector<FieldEntry>* entries) {
  uint32_t off = l.first;
  uint32_t running = 1;
  for (;;) {
    if (off >= l.limit) return NotDbase(d);  // no terminator
    if (buf[off] == kTerminator) break;
    if (off + l.size > l.limit || int(entries->size()) >= l.max_fields) return NotDbase(d);
    const uint8_t* p = &buf[off];
    std::string nm;
    for (uint32_t i = 0; i < kNameSize && p[i] != 0; ++i) nm.push_back(static_cast<char>(p[i]));
    char type = static_cast<char>(p[kTypeOffset]);
    // A memo field holds a ten-digit block number; any other width would
    // read block numbers out of the neighbouring fields.
    if (!ValidType(type) || (type == 'M' && p[l.width_at] != 10)) {
      OpenFailure(d, kErrInvalidFieldType,
                  "Field: " + nm + " [" + std::string(1, type) + "] in " + d.file_name + " is not a valid field type.");
      return false;
    }
    FieldEntry f = MakeField(UpperAscii(nm), type, p[l.width_at], p[l.decimals_at]);
    f.offset = static_cast<uint16_t>(running);
    running += f.length;
    entries->push_back(f);
    off += l.size;
  }
  // The fields and the deletion flag make up the record exactly; a record of
  // another layout would be read past its end or into its neighbour.
  if (running != d.record_length) return NotDbase(d);
  return true;
}

// The file holds at least the records the header counts: a shorter file
// would end inside a record. What lies behind them, other than the end mark,
// was never counted (an append cut off between its record and its header
// write leaves a whole record there, a full disk a part of one): the count
// stands, the bytes are ignored, and the next write cuts them off.
bool CheckFileLength(TableDescriptor& d) {
  int64_t size = 0;
  int err = pc::FileSize(d.file, &size);
  if (err) {
    OpenFailure(d, static_cast<uint16_t>(err), "Error reading " + d.file_name);
    return false;
  }
  int64_t end = CountedEnd(d);
  if (size < end) return NotDbase(d);
  if (size == end) return true;
  if (size == end + 1) {
    uint8_t mark = 0;
    int64_t pos = 0;
    uint32_t got = 0;
    err = pc::FileSeek(d.file, end, pc::kFromStart, &pos);
    if (!err) err = pc::FileRead(d.file, &mark, 1, &got);
    if (err) {
      OpenFailure(d, static_cast<uint16_t>(err), "Error reading " + d.file_name);
      return false;
    }
    if (got == 1 && mark == kEndOfFile) return true;
  }
  d.uncounted_tail = true;
  return true;
}

// Step 5's buffers: the record buffer (blank) and the field table.
bool TakeOpenBuffers(TableDescriptor& d, const std::vector<FieldEntry>& entries) {
  d.record_buffer = static_cast<uint8_t*>(TakeHeap(d.record_length));
  if (!d.record_buffer) {
    OpenFailure(d, kErrInsufficientMemory, "Not enough memory to open " + d.file_name);
    return false;
  }
  std::memset(d.record_buffer, ' ', d.record_length);
  d.field_count = static_cast<uint8_t>(entries.size());
  if (!entries.empty()) {
    d.field_table = static_cast<FieldEntry*>(TakeHeap(entries.size() * sizeof(FieldEntry)));
    if (!d.field_table) {
      d.field_count = 0;
      OpenFailure(d, kErrInsufficientMemory, "Not enough memory to open " + d.file_name);
      return false;
    }
    std::memcpy(d.field_table, entries.data(), entries.size() * sizeof(FieldEntry));
  }
  return true;
}

}  // namespace

namespace table_detail {

int64_t CountedEnd(const TableDescriptor& d) {
  return int64_t(d.header_length) + int64_t(d.record_count) * d.record_length;
}

bool CutUncountedTail(TableDescriptor& d, const std::string& context) {
  if (!d.uncounted_tail || d.is_virtual || d.file < 0) return true;
  const int64_t end = CountedEnd(d);
  DropReadAhead(&d);
  int err = pc::FileTruncate(d.file, end);
  if (!err) {
    uint8_t mark = kEndOfFile;
    err = WriteAt(d, end, &mark, 1);
  }
  if (err) {
    RaiseError(static_cast<uint16_t>(err), context);
    return false;
  }
  d.uncounted_tail = false;
  return true;
}

}  // namespace table_detail

void OpenDbf(TableDescriptor& d) {
  d.file_name = WithDbfExtension(d.file_name);
  if (!OpenTableFile(d)) return;
  std::vector<uint8_t> buf(kHeaderBlock, 0);
  DescriptorLayout layout;
  if (!ReadHeaderFields(d, buf, &layout)) return;
  std::vector<FieldEntry> entries;
  if (!ReadFieldDescriptors(d, buf, layout, &entries)) return;
  if (!CheckFileLength(d)) return;
  if (!TakeOpenBuffers(d, entries)) return;
  // Step 7: the position; no record is read.
  if (d.record_count > 0) {
    d.current_record = 1;
    d.at_end = d.at_start = false;
  } else {
    d.current_record = 0;
    d.at_end = d.at_start = true;
  }
}

void CloseDbf(TableDescriptor& d) {
  if (d.is_virtual) {
    VirtualRequest(d, kVfClose, d.current_record);
    d.state = kDbfClosed;
    return;
  }
  if (d.state == kDbfClosed && d.file < 0) return;
  std::string context = "File:  " + d.file_name + " [CloseDbf(" + d.file_name + ")]";
  if (d.file >= 0) {
    if (d.state == kDbfChanged || d.state == kDbfAppended) {
      if (WriteHeaderDate(d, context) && d.state == kDbfAppended) WriteEndMark(d, context);
    }
    DropReadAhead(&d);
    int err = pc::FileClose(d.file);
    d.file = -1;
    if (err) RaiseError(static_cast<uint16_t>(err), context);
  }
  d.state = kDbfClosed;
  FreeBuffers(d);
}

void GetDbfRecord(TableDescriptor& d, int32_t n) {
  if (n < 1 || n > d.record_count) {
    RaiseError(kErrBeyondRange, "Invalid record number = " + IntText(n) + " (" + d.file_name + ")  [GetDbfRecord]");
    return;
  }
  SpinnerTick();
  pc::TickPoint();
  d.at_end = false;
  d.at_start = false;
  if (d.is_virtual) {
    VirtualRequest(d, kVfRead, n);
    if (RecordReadProgress) RecordReadProgress();
    return;
  }
  auto context = [&d] { return "File:  " + d.file_name + "  [GetDbfRecord]"; };
  const int64_t off = int64_t(d.header_length) + int64_t(n - 1) * d.record_length;
  ReadAhead& block = Block();
  bool sequential = block.next_owner == &d && block.next_record == n;
  block.next_owner = &d;
  block.next_record = n + 1;
  if (!ReadFromView(d, off) && !ReadFromBlock(d, off)) {
    if (sequential) {
      bool seek_failed = false, short_read = false;
      int err = FillBlock(d, n, off, &seek_failed, &short_read);
      if (err) {
        if (seek_failed) d.at_end = true;
        RaiseError(static_cast<uint16_t>(err), context());
        return;
      }
      if (short_read) {
        RaiseError(kErrUnexpectedEof, context());
        return;
      }
    } else {
      // A record out of sequence: one read at its place, where a position
      // the file refuses is the seek error.
      int err = pc::FileReadAllAt(d.file, off, d.record_buffer, d.record_length, kErrUnexpectedEof);
      if (err == kErrSeekError) d.at_end = true;
      if (err) {
        RaiseError(static_cast<uint16_t>(err), context());
        return;
      }
    }
  }
  d.current_record = n;
  // The progress display reads the record number, so it is told once the
  // record has become current.
  if (RecordReadProgress) RecordReadProgress();
}

void ViewTableRecords(TableDescriptor& d, bool on) {
  RecordView& v = View();
  if (v.owner == &d) v = RecordView{};
  if (!on || d.is_virtual || d.file < 0) return;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  if (pc::FileView(d.file, &data, &size) != 0) return;  // read as before
  v.owner = &d;
  v.file = d.file;
  v.data = data;
  v.size = size;
}

const uint8_t* ViewedRecord(const TableDescriptor& d, int32_t n) {
  return n < 1 ? nullptr : ViewedAt(d, int64_t(d.header_length) + int64_t(n - 1) * d.record_length);
}

void PutDbfRecord(TableDescriptor& d, int32_t n) {
  if (n < 1) n = 1;
  bool appending = n > d.record_count;
  if (appending) n = d.record_count + 1;
  SpinnerTick();
  if (d.is_virtual) {
    VirtualRequest(d, kVfWrite, n);
    return;
  }
  if (!CutUncountedTail(d, "File:  " + d.file_name + " [Replace/Append/PutDbfRecord]")) return;
  int err = WriteAt(d, int64_t(d.header_length) + int64_t(n - 1) * d.record_length, d.record_buffer, d.record_length);
  if (err) {
    RaiseError(static_cast<uint16_t>(err), "File:  " + d.file_name + " [Replace/Append/PutDbfRecord]");
    return;
  }
  if (appending) {
    d.record_count = n;
    d.current_record = n;
    d.state = kDbfAppended;
    if (CommitOn) {
      FlushDbf(d);
    } else {
      // The count on disk follows every append at once (the end mark still
      // waits for the close): a program ended without its close leaves a
      // table whose header counts the records it holds, which opens.
      WriteHeaderDate(d, "File:  " + d.file_name + " [Replace/Append/PutDbfRecord]");
    }
  } else {
    if (d.state != kDbfAppended) d.state = kDbfChanged;
    if (CommitOn) FlushFile(d.file);
  }
}

void WriteDeletionFlag(TableDescriptor& d, int32_t n) {
  if (n < 1) n = 1;
  bool appending = n > d.record_count;
  if (appending) n = d.record_count + 1;
  if (!CutUncountedTail(d, "File:  " + d.file_name + " [DeleteRec/RecallRec]")) return;
  int err = WriteAt(d, int64_t(d.header_length) + int64_t(n - 1) * d.record_length, d.record_buffer, 1);
  if (err) {
    RaiseError(static_cast<uint16_t>(err), "File:  " + d.file_name + " [DeleteRec/RecallRec]");
    return;
  }
  if (appending) {
    d.record_count = n;
    d.current_record = n;
  }
  if (CommitOn) FlushFile(d.file);
  if (appending)
    d.state = kDbfAppended;
  else if (d.state != kDbfAppended)
    d.state = kDbfChanged;
}

void UpdateHeader(TableDescriptor& d) {
  if (d.is_virtual || d.file < 0) return;
  WriteHeaderDate(d, "File:  " + d.file_name + " [UpdateHeader]");
}

void FlushDbf(TableDescriptor& d) {
  if (d.is_virtual || d.file < 0) return;
  uint16_t before = ErrorNumber;
  bool ok = true;
  if (d.state == kDbfChanged || d.state == kDbfAppended) {
    std::string context = "File:  " + d.file_name + " [FlushDbf]";
    ok = WriteHeaderDate(d, context);
    if (ok && d.state == kDbfAppended) ok = WriteEndMark(d, context);
  }
  d.state = kDbfOpen;
  if (ok && ErrorNumber == before) FlushFile(d.file);
}

void FlushFile(pc::Handle h) {
  if (!CommitOn) return;
  int err = pc::FileCommit(h);
  if (err) RaiseError(static_cast<uint16_t>(err), "Unable to flush file [FlushFile]");
}

// ---- Spinner -----------------------------------------------------------------------
void SpinnerOn() {
  spinner_on = true;
  PutSpinnerChar(kSpinnerChars[spinner_step]);
}

void SpinnerOff() {
  if (spinner_on) PutSpinnerChar(' ');
  spinner_on = false;
}

void SpinnerAt(int column, int row) {
  if (RowColOrderHook && RowColOrderHook()) {
    int r = column + 1;
    int c = row + 1;
    column = c;
    row = r;
  }
  column = std::clamp(column, 1, 80);
  row = std::clamp(row, 1, pc::VideoRows());
  if (spinner_on) PutSpinnerChar(' ');
  spinner_col = column;
  spinner_row = row;
  if (spinner_on) PutSpinnerChar(16);
}

void SpinnerTick() {
  if (!spinner_on) return;
  spinner_step = (spinner_step + 1) & 3;
  PutSpinnerChar(kSpinnerChars[spinner_step]);
}

namespace table_detail {
void ResetSpinner() {
  spinner_on = false;
  spinner_step = 0;
  spinner_col = 80;
  spinner_row = 1;
}
}  // namespace table_detail

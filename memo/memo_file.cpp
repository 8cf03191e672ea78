// Block-level memo file work: opening and closing with the table, creating,
// reading a memo into a line list, writing a list or a text as a new memo,
// copying a memo between memo files.
#include "memo/memo_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_format.h"
#include "platform/heap.h"
#include "runtime/coding.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "table/hooks.h"
#include "table/table.h"

using memofmt::kBlockSize;

bool MemoWordWrap = false;
bool MemoMode = false;
bool MemoShowOnly = false;
// Starts as "leave the memo as it was", so nothing is saved or erased until an editor sets another
// status.
uint8_t MemoEditorStatus = 1;

namespace memoio {

// Links a read to the write that follows it. ReadMemo sets it to the block count of the old text,
// and WriteMemo and WriteTextMemoHook add it to the header's superseded count and clear it. It is
// one value for all work areas, so any ReadMemo in between replaces it.
uint32_t LastReadBlocks = 0;

namespace {

// The view ReadMemo takes its texts from (ViewMemoTexts): the memo file, its
// handle then, and the bytes of the file as mapped.
struct TextView {
  const OpenMemoFile* owner = nullptr;
  pc::Handle handle = -1;
  const uint8_t* data = nullptr;
  int64_t size = 0;
};
TextView g_view;

}  // namespace

// The view is of memo file m as it is open now.
bool Viewed(const OpenMemoFile* m) { return m && g_view.owner == m && g_view.handle == m->handle; }

void DropMemoView(const OpenMemoFile* m) {
  if (g_view.owner == m) g_view = TextView{};
}

OpenMemoFile* AreaMemo(uint8_t area) {
  // The range test has to come first, because it guards the index into WorkArea.
  if (area < 1 || area > kWorkAreas || !WorkArea[area]) return nullptr;
  return WorkArea[area]->memo_file;
}

OpenMemoFile* CurrentMemo() {
  TableDescriptor* d = CurrentTable();
  return d ? d->memo_file : nullptr;
}

std::string TableName() {
  TableDescriptor* d = CurrentTable();
  return d ? d->file_name : std::string();
}

bool MemoFieldCheck(const std::string& op) {
  if (CurrentMemo()) return true;
  RaiseError(kErrInvalidMemoOperation, TableName() + " No Memo Field [" + op + "]");
  return false;
}

bool WriteAll(pc::Handle h, const void* data, uint32_t n, const std::string& context) {
  int rc = pc::FileWriteAll(h, data, n, kErrMemoWriteError);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), context);
    return false;
  }
  return true;
}

namespace {

bool FileSizeOf(OpenMemoFile& m, int64_t* size, const std::string& context) {
  int rc = pc::FileSize(m.handle, size);
  if (rc != 0) RaiseError(static_cast<uint16_t>(rc), context);
  return rc == 0;
}

bool SeekTo(pc::Handle h, int64_t pos, const std::string& context) {
  int64_t at = 0;
  int rc = pc::FileSeek(h, pos, pc::kFromStart, &at);
  if (rc != 0) RaiseError(static_cast<uint16_t>(rc), context);
  return rc == 0;
}

bool ReadHeaderWord(OpenMemoFile& m, uint32_t offset, uint32_t* value, const std::string& context) {
  uint8_t b[4] = {};
  uint32_t got = 0;
  if (!SeekTo(m.handle, offset, context)) return false;
  int rc = pc::FileRead(m.handle, b, 4, &got);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), context);
    return false;
  }
  *value = got == 4 ? coding::GetLe32(b) : 0;
  return true;
}

}  // namespace

// Finds the place from the real file size, not from the header's next free block, so a write that
// stopped before its header update is still not overwritten. The header is consulted only at 513
// bytes, where the size alone is ambiguous: a fresh file has next free block 1, but a file whose
// first memo is a lone end mark has 2 and its next memo goes to block 2.
int32_t PositionForNewMemo(OpenMemoFile& m, const std::string& context) {
  int64_t size = 0;
  if (!FileSizeOf(m, &size, context)) return -1;
  uint32_t next_free = 0;
  if (size == memofmt::kNewFileSize) {
    // Only a fresh file's lone end mark may be overwritten: one whose header
    // still says that nothing follows it.
    if (!ReadHeaderWord(m, memofmt::kNextFreeOffset, &next_free, context)) return -1;
  }
  int64_t pos;
  if (size == memofmt::kNewFileSize && next_free <= 1) {
    pos = kBlockSize;
  } else {
    // Rounds up to a block boundary: 700 bytes give 1024, so 324 zeros are appended and the memo
    // becomes block 2, while a size of exactly 1024 needs no padding. Anything shorter than the
    // header block is filled up to 512, because block 0 means "no memo" and must never be handed
    // out.
    pos = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (pos < kBlockSize) pos = kBlockSize;
    if (!SeekTo(m.handle, size, context)) return -1;
    if (pos > size) {
      std::vector<uint8_t> zeros(static_cast<size_t>(pos - size), 0);
      if (!WriteAll(m.handle, zeros.data(), static_cast<uint32_t>(zeros.size()), context)) return -1;
    }
  }
  if (pos / kBlockSize > INT32_MAX) {
    RaiseError(kErrMemoDiskFull, context);
    return -1;
  }
  // Must be the last step: the header read above moves the file position, and the caller writes
  // its text from wherever the file stands on return.
  if (!SeekTo(m.handle, pos, context)) return -1;
  return static_cast<int32_t>(pos / kBlockSize);
}

bool UpdateHeader(OpenMemoFile& m, uint32_t superseded, const std::string& context) {
  int64_t size = 0;
  if (!FileSizeOf(m, &size, context)) return false;
  uint8_t b[4];
  coding::PutLe32(b, static_cast<uint32_t>((size + kBlockSize - 1) / kBlockSize));
  if (!SeekTo(m.handle, memofmt::kNextFreeOffset, context)) return false;
  if (!WriteAll(m.handle, b, 4, context)) return false;
  uint32_t count = 0;
  if (!ReadHeaderWord(m, memofmt::kSupersededOffset, &count, context)) return false;
  coding::PutLe32(b, count + superseded);
  if (!SeekTo(m.handle, memofmt::kSupersededOffset, context)) return false;
  return WriteAll(m.handle, b, 4, context);
}

bool CopyMemoText(OpenMemoFile& source, int32_t block, pc::Handle dest, bool cut_at_end, const std::string& context) {
  // Positions are kept here and set before every transfer, so that source
  // and destination may be the same file.
  int64_t src_pos = int64_t(block) * kBlockSize;
  // The destination is wherever the caller left the file position. It is read once here and then
  // tracked in dst_pos, because reading the source would move it when both handles are the same.
  int64_t dst_pos = 0;
  int rc = pc::FileSeek(dest, 0, pc::kFromCurrent, &dst_pos);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), context);
    return false;
  }
  // Read eight blocks at a time: most texts end within the first.
  constexpr uint32_t kPiece = 8 * kBlockSize;
  uint8_t piece[kPiece];
  auto put = [&](const void* data, uint32_t n) -> bool {
    if (!SeekTo(dest, dst_pos, context) || !WriteAll(dest, data, n, context)) return false;
    dst_pos += n;
    return true;
  };
  const uint8_t end = memofmt::kEndOfText;
  for (;;) {
    uint32_t got = 0;
    if (!SeekTo(source.handle, src_pos, context)) return false;
    rc = pc::FileRead(source.handle, piece, kBlockSize, &got);
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), context);
      return false;
    }
    // A text that runs to the end of the file without its end mark gets one
    // in the copy, so that it does not run on into whatever follows it.
    if (got == 0) return put(&end, 1);
    src_pos += got;
    const void* mark = std::memchr(piece, memofmt::kEndOfText, got);
    uint32_t n = got;
    // The end mark itself is included: a mark at offset 10 gives 11 bytes. Without cut_at_end the
    // whole piece goes out, including whatever follows the mark.
    if (mark && cut_at_end) n = static_cast<uint32_t>(static_cast<const uint8_t*>(mark) - piece) + 1;
    if (!put(piece, n)) return false;
    if (mark) return true;
    // A short piece without a mark is the last of the source file, so the text ends here and gets
    // its mark.
    if (got < kBlockSize) return put(&end, 1);
  }
}

}  // namespace memoio

using namespace memoio;

// ---- Reading ---------------------------------------------------------------

void ReadMemo(MemoLineList& list, int32_t block) {
  EmptyLineList(list);
  LastReadBlocks = 0;
  if (block == 0) return;
  OpenMemoFile* m = CurrentMemo();
  if (!m) {
    RaiseError(kErrInvalidMemoOperation, TableName() + " No Memo Field [ReadMemo]");
    return;
  }
  int64_t start = int64_t(block) * kBlockSize;
  auto outside = [&] { RaiseError(kErrInvalidMemoAddress, m->name + " Record # " + std::to_string(RecNo())); };
  if (block < 0 || start > INT32_MAX) {
    outside();
    return;
  }
  // The text is read from its place without a seek: a first read that finds
  // no byte there is a block at or beyond the end of the file.
  int64_t at = start;
  int rc = 0;
  std::string line;
  bool skip_lf = false;
  bool ended = false;
  int stored = 0;
  // Read two blocks first (most texts end within them), then eight at a time.
  constexpr uint32_t kFirstPiece = 2 * kBlockSize;
  constexpr uint32_t kPiece = 8 * kBlockSize;
  uint8_t piece[kPiece];
  auto store = [&](const std::string& text) -> bool {
    if (stored >= list.capacity) return true;  // lines beyond the list are dropped
    if (!StoreLine(list, stored + 1, text)) {
      RaiseError(kErrInsufficientMemory, "Reading memo field in " + m->name);
      return false;
    }
    ++stored;
    return true;
  };
  const bool viewed = Viewed(m);
  while (!ended) {
    uint32_t got = 0;
    const uint32_t want = at == start ? kFirstPiece : kPiece;
    const uint8_t* bytes = piece;
    if (viewed && at < g_view.size) {
      // From the view: the bytes a read would give, up to the view's end
      // (a text written after the view was taken is read from the file).
      bytes = g_view.data + at;
      got = uint32_t(std::min<int64_t>(want, g_view.size - at));
    } else {
      rc = pc::FileReadAt(m->handle, at, piece, want, &got);
      if (rc != 0) {
        RaiseError(static_cast<uint16_t>(rc), m->name);
        return;
      }
    }
    if (got == 0 && at == start) {
      outside();
      return;
    }
    if (got == 0) break;
    at += got;
    // The blocks of the text: up to the one holding its end mark.
    LastReadBlocks += (got + kBlockSize - 1) / kBlockSize;
    // Where each of the bytes that end a line or the text comes next in the
    // piece, at or after i (the text's end in the piece, or got, when it does
    // not come before it): each is looked for again only once i has passed it,
    // and the line ends only up to the text's end.
    auto next = [&](uint8_t c, uint32_t from, uint32_t to) {
      const void* p = std::memchr(bytes + from, c, to - from);
      return p ? uint32_t(static_cast<const uint8_t*>(p) - bytes) : to;
    };
    const uint32_t next_end = next(memofmt::kEndOfText, 0, got);
    uint32_t next_hard = next(memofmt::kHardCr, 0, next_end);
    uint32_t next_soft = next(memofmt::kSoftCr, 0, next_end);
    uint32_t i = 0;
    while (i < got) {
      if (skip_lf) {
        skip_lf = false;
        if (bytes[i] == memofmt::kLineFeed) {
          ++i;
          continue;
        }
      }
      // The run of ordinary characters from i, kept up to the line's limit.
      if (next_hard < i) next_hard = next(memofmt::kHardCr, i, next_end);
      if (next_soft < i) next_soft = next(memofmt::kSoftCr, i, next_end);
      const uint32_t j = std::min(next_end, std::min(next_hard, next_soft));
      if (j > i) {
        size_t room = size_t(memofmt::kMaxLineLength) - std::min(line.size(), size_t(memofmt::kMaxLineLength));
        line.append(reinterpret_cast<const char*>(bytes + i), std::min<size_t>(room, j - i));
        i = j;
        if (i == got) break;
      }
      uint8_t c = bytes[i];
      if (c == memofmt::kEndOfText) {
        LastReadBlocks -= (got + kBlockSize - 1) / kBlockSize - (i / kBlockSize + 1);
        ended = true;
        break;
      }
      if (!store(line)) return;
      line.clear();
      skip_lf = true;
      ++i;
    }
  }
  // The bytes after the last line end (a text that lost its end mark keeps
  // its unfinished last line the same way).
  if (!store(line)) return;
  list.count = stored < 1 ? 1 : stored;
}

void ViewMemoTexts(bool on) {
  g_view = TextView{};
  OpenMemoFile* m = CurrentMemo();
  if (!on || !m || m->handle < 0) return;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  if (pc::FileView(m->handle, &data, &size) != 0) return;  // the texts are read
  g_view = TextView{m, m->handle, data, size};
}

const uint8_t* ViewedMemo(int32_t block, int64_t* size) {
  const OpenMemoFile* m = CurrentMemo();
  const int64_t at = int64_t(block) * kBlockSize;
  if (!Viewed(m) || block <= 0 || at >= g_view.size) return nullptr;
  *size = g_view.size - at;
  return g_view.data + at;
}

// ---- Writing ---------------------------------------------------------------

void WriteMemo(const MemoLineList& list, int32_t& block) {
  OpenMemoFile* m = CurrentMemo();
  if (!m) {
    RaiseError(kErrInvalidMemoOperation, TableName() + " No Memo Field [WriteMemo]");
    return;
  }
  // Counts the end mark plus two bytes of line end per line. No lines give 1 and one empty line
  // gives 3, both treated as no text; a single character gives 4 and is written, as are two empty
  // lines with 5.
  int64_t size = 1;
  for (int i = 1; i <= list.count; ++i) size += int64_t(LineAt(list, i).size()) + 2;
  if (size < 4) {
    block = 0;
    MemoEditorStatus = 1;
    return;
  }
  if (pc::DiskFree(m->name) <= size) {
    RaiseError(kErrMemoDiskFull, m->name);
    return;
  }
  int32_t first = PositionForNewMemo(*m, m->name);
  if (first < 0) return;
  uint8_t buf[kBlockSize];
  uint32_t used = 0;
  // Collects bytes into one block and writes it when full. The rest, if any, is written after the
  // end mark.
  auto put = [&](uint8_t c) -> bool {
    buf[used++] = c;
    if (used == kBlockSize) {
      used = 0;
      return WriteAll(m->handle, buf, kBlockSize, m->name);
    }
    return true;
  };
  for (int i = 1; i <= list.count; ++i) {
    std::string line = LineAt(list, i);
    bool soft = false;
    // A wrap marker anywhere in the line means its end was made by word wrap. The marker is
    // removed and the line ends in a soft CR instead. With MemoWordWrap off, such a byte is
    // written as ordinary text.
    if (MemoWordWrap && line.find(static_cast<char>(memofmt::kWrapMarker)) != std::string::npos) {
      soft = true;
      std::string kept;
      for (char c : line)
        if (static_cast<uint8_t>(c) != memofmt::kWrapMarker) kept.push_back(c);
      line.swap(kept);
    }
    for (char c : line)
      if (!put(static_cast<uint8_t>(c))) return;
    if (!put(soft ? memofmt::kSoftCr : memofmt::kHardCr)) return;
    if (!put(memofmt::kLineFeed)) return;
  }
  if (!put(memofmt::kEndOfText)) return;
  if (used > 0 && !WriteAll(m->handle, buf, used, m->name)) return;
  if (!UpdateHeader(*m, LastReadBlocks, m->name)) return;
  LastReadBlocks = 0;
  // Assigned last, so every failure above leaves the caller with the old number, whose text is
  // still in the file.
  block = first;
}

std::string MemoFileName() {
  OpenMemoFile* m = CurrentMemo();
  return m ? m->name : std::string();
}

// ---- Table-engine hooks --------------------------------------------------

namespace {

void OpenMemoHook(const std::string& table_name) {
  TableDescriptor* d = CurrentTable();
  std::string name = table_name + ".DBT";
  if (name.size() > 79) name.resize(79);
  std::string context = name + " [USE or PACK]";
  if (!d) return;
  if (d->memo_file) {
    RaiseError(kErrMemoAlreadyOpen, context);
    return;
  }
  if (pc::MaxAvail() <= int64_t(sizeof(OpenMemoFile))) {
    RaiseError(kErrInsufficientMemory, context);
    return;
  }
  void* room = pc::HeapAlloc(sizeof(OpenMemoFile));
  if (!room) {
    RaiseError(kErrInsufficientMemory, context);
    return;
  }
  if (!RecoverInterruptedPack(name)) {
    pc::HeapFree(room, sizeof(OpenMemoFile));
    return;
  }
  auto* m = new (room) OpenMemoFile;
  m->name = name;
  int rc = pc::FileOpen(name, (d->file_mode & 7) == 0 ? pc::kRead : pc::kReadWrite, &m->handle);
  if (rc != 0) {
    m->~OpenMemoFile();
    pc::HeapFree(room, sizeof(OpenMemoFile));
    RaiseError(static_cast<uint16_t>(rc), context);
    return;
  }
  d->memo_file = m;
}

void CloseMemoHook() {
  TableDescriptor* d = CurrentTable();
  if (!d || !d->memo_file) return;
  auto* m = d->memo_file;
  d->memo_file = nullptr;
  DropMemoView(m);
  int rc = m->handle >= 0 ? pc::FileClose(m->handle) : 0;
  std::string name = m->name;
  m->~OpenMemoFile();
  pc::HeapFree(m, sizeof(OpenMemoFile));
  if (rc != 0) RaiseError(static_cast<uint16_t>(rc), name + " [USE, CloseDatabases]");
}

void DropMemoHook(bool counted) {
  TableDescriptor* d = CurrentTable();
  if (!d || !d->memo_file) return;
  auto* m = d->memo_file;
  d->memo_file = nullptr;
  DropMemoView(m);
  if (m->handle >= 0) pc::FileClose(m->handle);
  m->~OpenMemoFile();
  if (counted)
    pc::HeapFree(m, sizeof(OpenMemoFile));
  else
    pc::HeapDiscard(m);
}

// Stores the text as it stands, adding no line ends, only the end mark. Empty or all-blank text
// takes no space and gives 0. A failure also returns 0, so only the raised error tells the two
// apart.
int32_t WriteTextMemoHook(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) return 0;
  OpenMemoFile* m = CurrentMemo();
  if (!m) {
    RaiseError(kErrInvalidMemoOperation, TableName() + " No Memo Field [WriteTextMemo]");
    return 0;
  }
  int32_t block = PositionForNewMemo(*m, m->name);
  if (block < 0) return 0;
  std::string bytes = text;
  bytes.push_back(static_cast<char>(memofmt::kEndOfText));
  if (!WriteAll(m->handle, bytes.data(), static_cast<uint32_t>(bytes.size()), m->name)) return 0;
  if (!UpdateHeader(*m, LastReadBlocks, m->name)) return 0;
  LastReadBlocks = 0;
  return block;
}

// The destination is checked before the block number, so even an empty memo raises 1019 when the
// current area has no memo file. Block 0 or a negative one then gives 0 without touching either
// file.
int32_t CopyMemoHook(uint8_t area, int32_t block) {
  OpenMemoFile* dest = CurrentMemo();
  if (!dest) {
    RaiseError(kErrInvalidMemoOperation, TableName() + " No Memo Field [AppendFrom/CopyTo]");
    return 0;
  }
  if (block <= 0) return 0;
  OpenMemoFile* source = AreaMemo(area);
  if (!source) {
    std::string src_name = (area >= 1 && area <= kWorkAreas && WorkArea[area]) ? WorkArea[area]->file_name : "";
    RaiseError(kErrInvalidMemoOperation, src_name + " No Memo Field [AppendFrom/CopyTo]");
    return 0;
  }
  std::string context = dest->name + " [AppendFrom/CopyTo]";
  int32_t first = PositionForNewMemo(*dest, context);
  if (first < 0) return 0;
  if (!CopyMemoText(*source, block, dest->handle, false, context)) return 0;
  // Passes 0 because a copy replaces no old text; LastReadBlocks is left alone for the write it
  // belongs to.
  if (!UpdateHeader(*dest, 0, context)) return 0;
  return first;
}

void CreateMemoFileHook(const std::string& name) { CreateMemoFile(name); }

}  // namespace

int32_t CopyMemoFrom(uint8_t area, int32_t block) {
  // Checked here first so that the error names CopyMemoFrom and not the hook's own operation text.
  if (!MemoFieldCheck("CopyMemoFrom")) return 0;
  return CopyMemoHook(area, block);
}

void CreateMemoFile(const std::string& name) {
  std::string context = ForceExtension(TableName(), "DBT") + " [CreateMemoFile]";
  bool created = false;
  int rc = memoio::WriteNewMemoFile(ForceExtension(name, "DBT"), &created);
  // WriteNewMemoFile reports a short write with the general disk write code; callers of this
  // function get the memo error 1005 instead.
  if (rc == kErrDiskWrite) rc = kErrMemoWriteError;  // a short write
  if (rc != 0) RaiseError(static_cast<uint16_t>(rc), context);
}

namespace memoio {

int WriteNewMemoFile(const std::string& file, bool* created) {
  *created = false;
  pc::Handle h = -1;
  int rc = pc::FileCreate(file, &h);
  if (rc != 0) return rc;
  *created = true;
  uint8_t bytes[memofmt::kNewFileSize] = {};
  coding::PutLe32(bytes + memofmt::kNextFreeOffset, 1);
  bytes[kBlockSize] = memofmt::kEndOfText;
  rc = pc::FileWriteAll(h, bytes, sizeof bytes);
  int rc2 = pc::FileClose(h);
  if (rc == 0) rc = rc2;
  return rc;
}

}  // namespace memoio

// Installed by InitMemo (memo/memo.cpp).
namespace memoio {
void InstallFileHooks();
void InstallFileHooks() {
  MemoHook.OpenMemo = OpenMemoHook;
  MemoHook.CloseMemo = CloseMemoHook;
  MemoHook.DropMemo = DropMemoHook;
  MemoHook.WriteTextMemo = WriteTextMemoHook;
  MemoHook.CopyMemo = CopyMemoHook;
  MemoHook.CreateMemoFile = CreateMemoFileHook;
  // Unlike CreateMemoFile, this entry takes the function that returns its code, so the table
  // engine has to handle the failure itself.
  MemoHook.NewMemoFile = WriteNewMemoFile;
}
}  // namespace memoio

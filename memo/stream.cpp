// AssignMemo: memo texts read and written as text streams.
#include "memo/memo.h"
#include "memo/memo_file.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {

// Reads hand out at most 253 characters of a line, although MemoWrite lets a line grow to 255;
// what lies beyond is skipped and the line end follows directly.
constexpr size_t kStreamLineLength = 253;

// Runs f with the stream's work area current and the error screen off;
// returns the error number it left (restoring area, screen setting and the
// error number of the caller).
template <typename F>
uint16_t InStreamArea(const MemoStream& s, F f) {
  uint8_t area = SelectedArea();
  bool screen = ErrorScreenOn;
  uint16_t before = ErrorNumber;
  ErrorScreenOn = false;
  if (area != s.area) Select(s.area);
  // Cleared after the area switch, so that a nonzero value afterwards comes from f alone.
  ErrorNumber = 0;
  f();
  uint16_t result = ErrorNumber;
  if (SelectedArea() != area) Select(area);
  ErrorScreenOn = screen;
  // The caller's earlier error number comes back only if f left none; a new error stays set.
  ErrorNumber = result != 0 ? result : before;
  return result;
}

// An error stays in io_result until MemoIoResult fetches it, and meanwhile the open, read and
// write calls do nothing.
bool Pending(MemoStream& f) { return f.io_result != 0; }

bool OpenList(MemoStream& f) {
  if (f.list.slots) GiveBackLineList(f.list);
  if (!TakeLineList(f.list)) {
    f.io_result = 8;
    return false;
  }
  return true;
}

bool ReadInto(MemoStream& f) {
  int32_t block = f.block ? *f.block : 0;
  uint16_t e = InStreamArea(f, [&] { ReadMemo(f.list, block); });
  if (e != 0) {
    GiveBackLineList(f.list);
    f.io_result = kErrDiskRead;
    return false;
  }
  return true;
}

// Stores the pending text as the line after the last one; when the list is full or the store
// fails, pending is kept and the stream is put in error.
bool FinishLine(MemoStream& f) {
  if (f.list.count >= f.list.capacity || !StoreLine(f.list, f.list.count + 1, f.pending)) {
    f.io_result = kErrDiskWrite;
    return false;
  }
  f.pending.clear();
  return true;
}

bool CheckWritable(MemoStream& f) {
  if (Pending(f)) return false;
  if (f.mode == kMemoStreamClosed) {
    f.io_result = 102;
    return false;
  }
  if (f.mode == kMemoStreamInput) {
    f.io_result = 105;
    return false;
  }
  return true;
}

bool CheckReadable(MemoStream& f) {
  if (Pending(f)) return false;
  if (f.mode == kMemoStreamClosed) {
    f.io_result = 102;
    return false;
  }
  if (f.mode != kMemoStreamInput) {
    f.io_result = 104;
    return false;
  }
  return true;
}

}  // namespace

// Keeps the address of block, so the caller's variable must outlive the stream's use: opening
// reads the block number through it and MemoClose writes the new one back. If the field check
// fails, the stream stays unassigned and opening it gives 102.
void AssignMemo(MemoStream& f, int32_t& block) {
  if (f.list.slots) GiveBackLineList(f.list);
  f = MemoStream();
  if (!memoio::MemoFieldCheck("AssignMemo")) return;
  f.assigned = true;
  f.area = SelectedArea();
  f.block = &block;
}

void MemoReset(MemoStream& f) {
  if (Pending(f)) return;
  if (!f.assigned) {
    f.io_result = 102;
    return;
  }
  if (!OpenList(f) || !ReadInto(f)) return;
  f.mode = kMemoStreamInput;
  f.line = 1;
  f.column = 0;
}

void MemoRewrite(MemoStream& f) {
  if (Pending(f)) return;
  if (!f.assigned) {
    f.io_result = 102;
    return;
  }
  if (!OpenList(f)) return;
  f.mode = kMemoStreamOutput;
  f.pending.clear();
}

void MemoAppend(MemoStream& f) {
  if (Pending(f)) return;
  if (!f.assigned) {
    f.io_result = 102;
    return;
  }
  if (!OpenList(f) || !ReadInto(f)) return;
  // Writing goes on at the end of the last line: after a text that ended
  // with a line end, that is the empty line behind it.
  f.pending.clear();
  if (f.list.count > 0) {
    f.pending = LineAt(f.list, f.list.count);
    // The last line now lives in pending; left in the list as well, it would be stored twice,
    // since FinishLine adds behind the last line.
    DeleteLine(f.list, f.list.count);
  }
  f.mode = kMemoStreamAppend;
}

bool MemoEof(MemoStream& f) {
  if (f.mode != kMemoStreamInput) return true;
  return f.line > f.list.count;
}

// The column also steps through the line end: for "ab", columns 0 and 1 give the letters, 2 gives
// CR, and 3 gives LF and moves to the next line. At the end of the text 0x1A comes back without an
// error being set.
char MemoReadChar(MemoStream& f) {
  if (!CheckReadable(f)) return 0x1A;
  if (f.line > f.list.count) return 0x1A;
  std::string line = LineAt(f.list, f.line);
  if (line.size() > kStreamLineLength) line.resize(kStreamLineLength);
  int len = static_cast<int>(line.size());
  char c;
  if (f.column < len) {
    c = line[static_cast<size_t>(f.column)];
    ++f.column;
  } else if (f.column == len) {
    c = '\r';
    ++f.column;
  } else {
    c = '\n';
    ++f.line;
    f.column = 0;
  }
  return c;
}

// Returns what MemoReadChar has left of the line: after one character of "abc" that is "bc", and
// after its CR an empty string.
std::string MemoReadLn(MemoStream& f) {
  std::string text;
  if (!CheckReadable(f)) return text;
  if (f.line > f.list.count) return text;
  std::string line = LineAt(f.list, f.line);
  if (line.size() > kStreamLineLength) line.resize(kStreamLineLength);
  if (static_cast<size_t>(f.column) < line.size()) text = line.substr(static_cast<size_t>(f.column));
  ++f.line;
  f.column = 0;
  return text;
}

// Only CR ends a line; LF is dropped. "a\r\nb" stores "a" and leaves "b" pending until a later CR
// or MemoClose. Characters past 255 in a line are discarded.
void MemoWrite(MemoStream& f, const std::string& text) {
  if (!CheckWritable(f)) return;
  for (char c : text) {
    if (c == '\r') {
      if (!FinishLine(f)) return;
    } else if (c == '\n') {
      continue;
    } else if (f.pending.size() < 255) {
      f.pending.push_back(c);
    }
  }
}

void MemoWriteLn(MemoStream& f, const std::string& text) { MemoWrite(f, text + "\r\n"); }

void MemoClose(MemoStream& f) {
  if (Pending(f) && f.mode == kMemoStreamClosed) return;
  if (f.mode == kMemoStreamClosed) {
    f.io_result = 102;
    return;
  }
  if (f.mode == kMemoStreamOutput || f.mode == kMemoStreamAppend) {
    // After an earlier error nothing is written to the memo. An empty pending line is not stored,
    // so a text ending in a line end gains no extra line.
    bool ok = f.io_result == 0 && (f.pending.empty() || FinishLine(f));
    if (ok) {
      // Works on a copy, so the caller's block number changes only after a successful write.
      int32_t block = f.block ? *f.block : 0;
      uint16_t e = InStreamArea(f, [&] { WriteMemo(f.list, block); });
      if (e != 0) {
        f.io_result = kErrDiskWrite;
      } else if (f.block) {
        *f.block = block;
      }
    }
  }
  // The list is released even when the write failed; the error remains for MemoIoResult.
  GiveBackLineList(f.list);
  f.mode = kMemoStreamClosed;
  f.pending.clear();
}

uint16_t MemoIoResult(MemoStream& f) {
  uint16_t r = f.io_result;
  f.io_result = 0;
  return r;
}

// Writing many memos at once: the texts of a batch go through one buffer,
// with one disk-space check for the whole batch and one header update at the
// end, and leave the memo file byte for byte as one WriteMemo per text does.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_file.h"
#include "memo/memo_format.h"
#include "platform/files.h"
#include "runtime/coding.h"
#include "runtime/errors.h"

using memofmt::kBlockSize;
using memoio::CurrentMemo;
using memoio::LastReadBlocks;

namespace {

constexpr size_t kBufferSize = 256 * 1024;  // bytes collected before each write

int64_t RoundUp(int64_t n) { return (n + kBlockSize - 1) / kBlockSize * kBlockSize; }

// What WriteMemo makes of a line list that holds these lines.
struct Shape {
  int64_t checked = 0;                           // the size WriteMemo checks the free space against
  int64_t bytes = 0;                             // the bytes it writes
  bool written() const { return checked >= 4; }  // a text of no text writes nothing
};

bool Soft(const std::string& line, size_t n) {
  return MemoWordWrap &&
         std::find(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n),
                   static_cast<char>(memofmt::kWrapMarker)) != line.begin() + static_cast<std::ptrdiff_t>(n);
}

// A line as the list stores it: at most 255 characters.
size_t Kept(const std::string& line) { return std::min(line.size(), size_t(memofmt::kMaxLineLength)); }

Shape ShapeOf(const std::vector<std::string>& lines) {
  Shape s;
  s.checked = s.bytes = 1;
  for (const std::string& line : lines) {
    size_t n = Kept(line);
    s.checked += int64_t(n) + 2;
    int64_t markers = Soft(line, n) ? std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(n),
                                                 static_cast<char>(memofmt::kWrapMarker))
                                    : 0;
    s.bytes += int64_t(n) - markers + 2;
  }
  return s;
}

// Appends the bytes of the text: every line with its line end (soft, and
// without the wrap markers, for a line that word wrap broke), the end mark.
void Encode(const std::vector<std::string>& lines, std::vector<uint8_t>& out) {
  for (const std::string& line : lines) {
    size_t n = Kept(line);
    bool soft = Soft(line, n);
    if (!soft) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
      out.insert(out.end(), bytes, bytes + n);
    } else {
      for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<uint8_t>(line[i]);
        if (c != memofmt::kWrapMarker) out.push_back(c);
      }
    }
    out.push_back(soft ? memofmt::kSoftCr : memofmt::kHardCr);
    out.push_back(memofmt::kLineFeed);
  }
  out.push_back(memofmt::kEndOfText);
}

// One text as WriteMemo writes it: the free-space check, the place at the
// end of the file, the bytes, the header. False after raising.
bool WriteOne(OpenMemoFile& m, const std::vector<std::string>& lines, const Shape& shape, int32_t& block) {
  if (pc::DiskFree(m.name) <= shape.checked) {
    RaiseError(kErrMemoDiskFull, m.name);
    return false;
  }
  int32_t first = memoio::PositionForNewMemo(m, m.name);
  if (first < 0) return false;
  std::vector<uint8_t> bytes;
  Encode(lines, bytes);
  if (!memoio::WriteAll(m.handle, bytes.data(), static_cast<uint32_t>(bytes.size()), m.name)) return false;
  if (!memoio::UpdateHeader(m, LastReadBlocks, m.name)) return false;
  LastReadBlocks = 0;
  block = first;
  return true;
}

// After a failed write of the batch: the header as it stood after the last
// text that reached the file in full (its end rounded up to blocks), so that
// the texts before the failure are counted as single writes leave them.
// Raises nothing (the failure keeps its own error); false when it could not
// be written.
bool CountWrittenTexts(OpenMemoFile& m, int64_t end) {
  uint8_t b[4];
  int64_t at = 0;
  uint32_t got = 0;
  coding::PutLe32(b, static_cast<uint32_t>(RoundUp(end) / kBlockSize));
  if (pc::WriteAt(m.handle, memofmt::kNextFreeOffset, b, 4) != 0) return false;
  if (pc::FileSeek(m.handle, memofmt::kSupersededOffset, pc::kFromStart, &at) != 0 ||
      pc::FileRead(m.handle, b, 4, &got) != 0)
    return false;
  uint32_t count = got == 4 ? coding::GetLe32(b) : 0;
  coding::PutLe32(b, count + LastReadBlocks);
  if (pc::WriteAt(m.handle, memofmt::kSupersededOffset, b, 4) != 0) return false;
  LastReadBlocks = 0;
  return true;
}

// Text i of the batch gets its number: a written one the number given, one
// of no text 0 (MemoEditorStatus := 1).
void Settle(const std::vector<Shape>& shapes, std::vector<int32_t>& blocks, size_t i, int32_t number) {
  if (shapes[i].written()) {
    blocks[i] = number;
  } else {
    blocks[i] = 0;
    MemoEditorStatus = 1;
  }
}

// Whether the batch can go out in one piece: where each text would land (the
// file as it is, then every text at the next block boundary; a fresh file's
// lone end mark is overwritten, as PositionForNewMemo does), when the disk
// holds all of it and every single check would have passed on the way.
// False after raising; *in_one_piece the answer, *file_size the file's size.
bool FitsInOnePiece(OpenMemoFile& m, const std::vector<Shape>& shapes, bool* in_one_piece, int64_t* file_size) {
  int64_t& size = *file_size;
  if (int rc = pc::FileSize(m.handle, &size)) {
    RaiseError(static_cast<uint16_t>(rc), m.name);
    return false;
  }
  bool fresh = false;
  if (size == memofmt::kNewFileSize) {
    uint8_t b[4] = {};
    int64_t at = 0;
    uint32_t got = 0;
    int rc = pc::FileSeek(m.handle, memofmt::kNextFreeOffset, pc::kFromStart, &at);
    if (rc == 0) rc = pc::FileRead(m.handle, b, 4, &got);
    if (rc != 0) {
      RaiseError(static_cast<uint16_t>(rc), m.name);
      return false;
    }
    fresh = (got == 4 ? coding::GetLe32(b) : 0) <= 1;
  }
  int64_t end = size, needed = 0;
  bool placeable = true, first = true;
  for (const Shape& s : shapes) {
    if (!s.written()) continue;
    int64_t pos = first && fresh ? int64_t(kBlockSize) : std::max<int64_t>(RoundUp(end), kBlockSize);
    first = false;
    if (pos / kBlockSize > INT32_MAX) placeable = false;
    needed = std::max(needed, end - size + s.checked);
    end = pos + s.bytes;
  }
  int64_t room = pc::DiskFree(m.name);
  *in_one_piece = placeable && room > needed && room >= end - size;
  return true;
}

// The batch through one buffer. Texts are numbered as they are put into the
// buffer and get their numbers once the write that takes their last byte has
// gone through.
void WriteBatch(OpenMemoFile& m, const std::vector<const std::vector<std::string>*>& texts,
                const std::vector<Shape>& shapes, std::vector<int32_t>& blocks, int64_t file_size) {
  // The texts of no text before the first one written come first.
  size_t lead = 0;
  while (!shapes[lead].written()) Settle(shapes, blocks, lead++, 0);
  int32_t start = memoio::PositionForNewMemo(m, m.name);
  if (start < 0) return;
  std::vector<uint8_t> buffer;
  buffer.reserve(kBufferSize + kBlockSize);
  std::vector<int32_t> pending(texts.size(), 0);
  size_t done = lead;                        // texts before this one are in the file in full
  size_t next = lead;                        // texts before this one are in the file or the buffer
  int64_t at = int64_t(start) * kBlockSize;  // file position of buffer[0]
  int64_t complete = file_size;              // end of the last text in the file in full
  auto flush = [&]() -> bool {
    if (buffer.empty()) return true;
    if (!memoio::WriteAll(m.handle, buffer.data(), static_cast<uint32_t>(buffer.size()), m.name)) {
      // The texts up to the first one not in the file in full are settled,
      // once the header counts them.
      if (done > lead && CountWrittenTexts(m, complete))
        for (size_t i = lead; i < texts.size() && (i < done || !shapes[i].written()); ++i)
          Settle(shapes, blocks, i, pending[i]);
      return false;
    }
    at += int64_t(buffer.size());
    buffer.clear();
    done = next;
    complete = at;
    return true;
  };
  bool placed = false;
  for (; next < texts.size(); ++next) {
    const Shape& s = shapes[next];
    if (!s.written()) continue;
    int64_t here = at + int64_t(buffer.size());
    if (placed) {
      int64_t pos = RoundUp(here);
      buffer.insert(buffer.end(), static_cast<size_t>(pos - here), 0);
      here = pos;
    }
    placed = true;
    pending[next] = static_cast<int32_t>(here / kBlockSize);
    Encode(*texts[next], buffer);
    if (buffer.size() >= kBufferSize) {
      ++next;  // this text is in the buffer in full
      if (!flush()) return;
      --next;
    }
  }
  if (!flush()) return;
  if (!memoio::UpdateHeader(m, LastReadBlocks, m.name)) return;
  LastReadBlocks = 0;
  for (size_t i = lead; i < texts.size(); ++i) Settle(shapes, blocks, i, pending[i]);
}

}  // namespace

void WriteMemos(const std::vector<const std::vector<std::string>*>& texts, std::vector<int32_t>& blocks) {
  if (blocks.size() < texts.size()) blocks.resize(texts.size(), 0);
  OpenMemoFile* m = CurrentMemo();
  if (!m) {
    RaiseError(kErrInvalidMemoOperation, memoio::TableName() + " No Memo Field [WriteMemo]");
    return;
  }
  std::vector<Shape> shapes;
  shapes.reserve(texts.size());
  bool any = false;
  for (const std::vector<std::string>* t : texts) {
    shapes.push_back(ShapeOf(*t));
    any = any || shapes.back().written();
  }
  // Texts are taken in order: one of no text gets 0 once the texts before it
  // are written; a written one gets its number.
  if (!any) {
    for (size_t i = 0; i < texts.size(); ++i) Settle(shapes, blocks, i, 0);
    return;
  }
  bool in_one_piece = false;
  int64_t file_size = 0;
  if (!FitsInOnePiece(*m, shapes, &in_one_piece, &file_size)) return;
  if (in_one_piece) {
    WriteBatch(*m, texts, shapes, blocks, file_size);
    return;
  }
  // Too little room for the whole batch: text by text, so that those that
  // fit are written and the one that does not fails as WriteMemo fails.
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!shapes[i].written()) {
      Settle(shapes, blocks, i, 0);
    } else if (!WriteOne(*m, *texts[i], shapes[i], blocks[i])) {
      return;
    }
  }
}

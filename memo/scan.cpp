// Memo texts tested for a text in large blocks of the memo file, line by
// line as ReadMemo cuts them.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_file.h"
#include "memo/memo_format.h"
#include "runtime/bytes.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace {

using memofmt::kBlockSize;

constexpr uint32_t kChunk = 1u << 20;  // bytes read at a time

bool LineEnd(uint8_t c) { return c == memofmt::kHardCr || c == memofmt::kSoftCr; }

// Tests one memo text t[0 .. n) (the bytes up to its end mark) as ReadMemo
// would hand it out: lines end at a hard or soft CR, an LF right after one
// is dropped, each line keeps its first 255 characters and the list its
// first MemoMaxLines lines; each line, cut to line_length characters and
// upper-cased with Upper, is searched.
class TextTest {
 public:
  TextTest(const std::string& text, size_t line_length)
      : text_(text), line_length_(std::min<size_t>(line_length, size_t(memofmt::kMaxLineLength))) {
    for (int c = 0; c < 256; ++c) up_[c] = uint8_t(Upper(std::string(1, char(c)))[0]);
    // The text's character whose upper-case form the fewest bytes give.
    size_t best = 0, best_count = 257;
    for (size_t i = 0; i < text_.size(); ++i) {
      size_t count = 0;
      for (int c = 0; c < 256; ++c) count += up_[c] == uint8_t(text_[i]);
      if (count < best_count) best = i, best_count = count;
    }
    anchor_ = best;
    if (!text_.empty())
      for (int c = 0; c < 256; ++c)
        if (up_[c] == uint8_t(text_[anchor_])) anchor_bytes_.Add(uint8_t(c));
  }

  bool Contains(const uint8_t* t, size_t n) const {
    if (text_.empty()) return false;
    // The sharp s becomes two letters under national code 5, and a text of
    // more lines than a list holds loses the rest: both are read line by
    // line as the stream gives them.
    bool slow = DateFormat == 5 && std::memchr(t, 0xE1, n) != nullptr;
    if (!slow && n >= size_t(MemoMaxLines)) {  // shorter texts cannot have more lines
      size_t ends = 0;
      for (size_t i = 0; i < n; ++i) ends += LineEnd(t[i]);
      slow = ends + 1 > size_t(MemoMaxLines < 1 ? 1 : MemoMaxLines);
    }
    return slow ? LineByLine(t, n) : Anchored(t, n);
  }

 private:
  bool Anchored(const uint8_t* t, size_t n) const {
    const size_t len = text_.size();
    if (n < len) return false;
    const size_t q_end = n - (len - anchor_) + 1;
    for (size_t q = anchor_; q < q_end; ++q) {
      q = anchor_bytes_.Find(t, q, q_end);
      if (q >= q_end) break;
      size_t p = q - anchor_;
      size_t i = 0;
      while (i < len && !LineEnd(t[p + i]) && up_[t[p + i]] == uint8_t(text_[i])) ++i;
      if (i != len) continue;
      // The column of p in its line.
      size_t start = p;
      while (start > 0 && !LineEnd(t[start - 1])) --start;
      if (start > 0 && t[start] == memofmt::kLineFeed) {
        if (p == start) continue;  // the dropped LF after a line end
        ++start;
      }
      if (p - start + len <= line_length_) return true;
    }
    return false;
  }

  bool LineByLine(const uint8_t* t, size_t n) const {
    const size_t max_lines = size_t(MemoMaxLines < 1 ? 1 : MemoMaxLines);
    std::string line;
    size_t lines = 0;
    bool skip_lf = false;
    for (size_t i = 0; i <= n && lines < max_lines; ++i) {
      if (i < n && skip_lf) {
        skip_lf = false;
        if (t[i] == memofmt::kLineFeed) continue;
      }
      if (i == n || LineEnd(t[i])) {
        if (line.size() > line_length_) line.resize(line_length_);
        if (Upper(line).find(text_) != std::string::npos) return true;
        line.clear();
        ++lines;
        skip_lf = true;
      } else if (line.size() < size_t(memofmt::kMaxLineLength)) {
        line.push_back(char(t[i]));
      }
    }
    return false;
  }

  std::string text_;
  size_t line_length_;
  uint8_t up_[256];
  ByteSet anchor_bytes_;  // the bytes whose upper case is the anchor character
  size_t anchor_ = 0;
};

}  // namespace

std::vector<int32_t> MemoTextsContaining(const std::vector<int32_t>& blocks, const std::string& text,
                                         size_t line_length) {
  std::vector<int32_t> hits;
  OpenMemoFile* m = memoio::CurrentMemo();
  if (!m || text.empty()) return hits;
  int64_t size = 0;
  int rc = pc::FileSize(m->handle, &size);
  if (rc != 0) {
    RaiseError(static_cast<uint16_t>(rc), m->name);
    return hits;
  }
  const TextTest test(text, line_length);
  std::vector<uint8_t> buf(kChunk);
  int64_t held_at = 0;  // file offset of buf[0]
  size_t held = 0;      // bytes in buf
  auto read_at = [&](int64_t at, size_t want) -> bool {
    if (buf.size() < want) buf.resize(want);
    int64_t pos = 0;
    uint32_t got = 0;
    int err = pc::FileSeek(m->handle, at, pc::kFromStart, &pos);
    if (!err) err = pc::FileRead(m->handle, buf.data(), uint32_t(want), &got);
    if (err) {
      RaiseError(static_cast<uint16_t>(err), m->name);
      return false;
    }
    held_at = at;
    held = got;
    return true;
  };
  for (int32_t block : blocks) {
    int64_t start = int64_t(block) * kBlockSize;
    if (block <= 0 || start >= size) continue;
    // The text runs to its end mark or the end of the file.
    if (start < held_at || start >= held_at + int64_t(held)) {
      if (!read_at(start, kChunk)) return hits;
    }
    for (;;) {
      const uint8_t* t = buf.data() + (start - held_at);
      size_t avail = size_t(held_at + int64_t(held) - start);
      const void* end = std::memchr(t, memofmt::kEndOfText, avail);
      if (end || start + int64_t(avail) >= size) {
        size_t n = end ? size_t(static_cast<const uint8_t*>(end) - t) : avail;
        if (test.Contains(t, n)) hits.push_back(block);
        break;
      }
      // A text that runs past what is held: read it from its start.
      if (!read_at(start, std::max<size_t>(kChunk, avail * 2))) return hits;
    }
  }
  return hits;
}

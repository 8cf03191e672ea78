// Blocks: marking, copying, moving, deleting, reading from and writing to
// files.
#include <algorithm>

#include "editor/internal.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

// Keeps one marked block in the shared state E and copies, moves, deletes, loads and saves it.
// BlockLines turns the block into pieces, InsertPieces puts pieces in at the cursor and marks them
// as the new block, and RemoveBlock cuts the block out and closes the gap. A list of n pieces
// stands for n-1 line breaks, so whole lines end with an empty piece. Removing clears the marks,
// so whatever is needed from them must be read before.
constexpr int64_t kBlockReserve = 3000;

int Capacity() { return E.text ? E.text->capacity : 0; }

// The end column is not part of the block: with columns 3 to 6 marked, a cursor at 5 is inside and
// one at 6 is not, so a copy right behind the block is allowed.
bool CursorInBlock() {
  if (!BlockShown()) return false;
  if (E.line < E.bb_line || E.line > E.be_line) return false;
  if (E.line == E.bb_line && E.col < E.bb_col) return false;
  if (E.line == E.be_line && E.be_col != kEndOfLine && E.col >= E.be_col) return false;
  return true;
}

// Whole lines: from column 1 to the end of its last line.
bool WholeLines() { return E.bb_col == 1 && E.be_col == kEndOfLine; }

// Counts two more for each piece than its characters: {"ab", ""} makes 6.
int64_t Characters(const std::vector<std::string>& pieces) {
  int64_t n = 0;
  for (const std::string& p : pieces) n += int64_t(p.size()) + 2;
  return n;
}

}  // namespace

// Moves the start only. If it now lies behind the end, BlockShown hides the block until the marks
// are in order again.
void MarkBegin() {
  E.bb_line = E.line;
  E.bb_col = E.col;
  E.block_hidden = false;
}

void MarkEnd() {
  if (E.col == 1 && E.line > 1) {
    E.be_line = E.line - 1;
    E.be_col = kEndOfLine;
  } else {
    E.be_line = E.line;
    E.be_col = E.col;
  }
  E.block_hidden = false;
}

void HideBlock() { E.bb_line = E.bb_col = E.be_line = E.be_col = 0; }

void ToBlockBegin() {
  if (E.bb_line == 0) return;
  E.line = std::min(E.bb_line, Count());
  E.col = E.bb_col;
}

void ToBlockEnd() {
  if (E.be_line == 0) return;
  E.line = std::min(E.be_line, Count());
  E.col = E.be_col == kEndOfLine ? int(Text(E.line).size()) + 1 : E.be_col;
}

std::vector<std::string> BlockLines() {
  std::vector<std::string> v;
  if (!BlockShown()) return v;
  for (int l = E.bb_line; l <= E.be_line; ++l) {
    std::string s = Text(l);
    size_t from = l == E.bb_line ? size_t(E.bb_col - 1) : 0;
    size_t to = (l == E.be_line && E.be_col != kEndOfLine) ? size_t(E.be_col - 1) : s.size();
    // A mark may lie to the right of the text; without this limit substr would throw.
    from = std::min(from, s.size());
    to = std::min(std::max(to, from), s.size());
    v.push_back(s.substr(from, to - from));
  }
  if (WholeLines()) v.push_back(std::string());
  return v;
}

// The checks all come before the first store, so a refusal leaves text and marks as they were.
// MoveBlock relies on this when it puts the block back.
bool InsertPieces(const std::vector<std::string>& pieces) {
  if (pieces.empty()) return false;
  const int n = int(pieces.size());
  // The first piece joins the cursor line, so n pieces need only n-1 new lines.
  if (Count() + n - 1 > Capacity() || Characters(pieces) > pc::MaxAvail() - kBlockReserve) {
    Notice("Block too long.");
    return false;
  }
  std::string s = Text(E.line);
  const bool soft = HasSoftReturn(E.line);
  size_t at = std::min(size_t(E.col - 1), s.size());
  std::string before = s.substr(0, at);
  // A cursor beyond the end of the line is reached with blanks: "ab" with the cursor at column 5
  // becomes "ab  ". An empty first piece gets none, which avoids trailing blanks.
  if (int(at) < E.col - 1 && !pieces.front().empty()) before.append(size_t(E.col - 1) - at, ' ');
  std::string after = s.substr(at);
  std::string first = before + pieces.front();
  std::string last = n == 1 ? first + after : pieces.back() + after;
  if (int(first.size()) > kMaxTyped || int(last.size()) > kMaxTyped) {
    Notice(kLineTooLong);
    return false;
  }
  for (const std::string& p : pieces)
    if (int(p.size()) > kMaxTyped) {
      Notice(kLineTooLong);
      return false;
    }
  const int line = E.line, col = int(before.size()) + 1;
  if (n == 1) {
    StoreText(line, last);
  } else {
    // The first part is stored without a soft return; that belongs to the old line end, which now
    // closes the last piece.
    StoreRaw(line, first);
    for (int i = 1; i < n; ++i) {
      std::string text = i == n - 1 ? last : pieces[size_t(i)];
      if (i == n - 1 && soft) text += static_cast<char>(kSoftReturn);
      InsertAt(line + i, text);
    }
  }
  E.bb_line = line;
  E.bb_col = col;
  if (n == 1) {
    E.be_line = line;
    E.be_col = col + int(pieces.front().size());
  } else if (pieces.back().empty() && col == 1) {
    E.be_line = line + n - 2;
    E.be_col = kEndOfLine;
  } else {
    E.be_line = line + n - 1;
    E.be_col = int(pieces.back().size()) + 1;
  }
  E.block_hidden = false;
  Changed();
  return true;
}

namespace {

// Removes the shown block and joins the text around it; false (nothing
// changed) when the joined line would be too long. A position after the
// block (*line, *col) is moved with the text.
bool RemoveBlock(int* line = nullptr, int* col = nullptr) {
  if (!BlockShown()) return false;
  const int bl = E.bb_line, el = std::min(E.be_line, Count());
  std::string head = Text(bl).substr(0, std::min(size_t(E.bb_col - 1), Text(bl).size()));
  std::string tail;
  int last = el, tail_col = 1;
  bool tail_soft = false;
  if (E.be_col == kEndOfLine) {
    if (WholeLines() && el < Count()) {
      last = el + 1;
      tail = Text(last);
      tail_soft = HasSoftReturn(last);
    } else {
      tail_soft = HasSoftReturn(el);
      tail_col = int(Text(el).size()) + 1;
    }
  } else {
    std::string s = Text(el);
    tail_col = E.be_col;
    tail = E.be_col - 1 < int(s.size()) ? s.substr(size_t(E.be_col - 1)) : std::string();
    tail_soft = HasSoftReturn(el);
  }
  if (int(head.size() + tail.size()) > kMaxTyped) {
    Notice(kLineTooLong);
    return false;
  }
  const bool whole_at_end = WholeLines() && el == Count();
  if (line && col) {
    if (*line > last) {
      *line -= last - bl + (whole_at_end && bl > 1 ? 1 : 0);
    } else if (*line == last && !(whole_at_end && bl > 1)) {
      *line = bl;
      *col = int(head.size()) + (*col - tail_col) + 1;
    }
  }
  // From the bottom up, so that the numbers of the lines still to be removed stay valid.
  for (int l = last; l > bl; --l) RemoveAt(l);
  if (whole_at_end && bl > 1) {
    RemoveAt(bl);
  } else {
    std::string joined = head + tail;
    if (tail_soft) joined += static_cast<char>(kSoftReturn);
    StoreRaw(bl, joined);
  }
  HideBlock();
  if (E.line > Count()) E.line = Count();
  Changed();
  return true;
}

}  // namespace

void CopyBlock() {
  if (!BlockShown() || CursorInBlock()) return;
  InsertPieces(BlockLines());
}

void MoveBlock() {
  if (!BlockShown() || CursorInBlock()) return;
  std::vector<std::string> pieces = BlockLines();
  const int count = Count();
  if (int(pieces.size()) - 1 > E.text->capacity - count + (E.be_line - E.bb_line)) {
    Notice("Block too long.");
    return;
  }
  // RemoveBlock clears the marks, so the old start is kept here for putting the block back.
  const int bl = E.bb_line, bc = E.bb_col;
  int line = E.line, col = E.col;
  if (!RemoveBlock(&line, &col)) return;
  E.line = std::min(line, Count());
  E.col = std::max(1, col);
  if (!InsertPieces(pieces)) {
    // The text around the new place would get too long: the block goes back.
    E.line = bl;
    E.col = bc;
    InsertPieces(pieces);
  }
}

void DeleteBlock() {
  if (!BlockShown()) return;
  const int line = E.bb_line, col = E.bb_col;
  if (RemoveBlock()) {
    E.line = std::min(line, Count());
    E.col = col;
  }
}

void ReadBlock() {
  std::string given = AskText("Load Block:");
  if (given.empty()) return;
  std::string name = FullName(given);
  if (name.find_first_of("*?") != std::string::npos) {
    name = ChooseFile(name);
    if (name.empty()) return;
  }
  if (!pc::FileExists(name)) {
    uint8_t a = Ask(
        ShortName(name) + " " + "not found" + ".;" + "Do you want a list of all files in the current directory? [Y/N]",
        "YN");
    if (a != 'Y') return;
    size_t slash = name.rfind('/');
    name = ChooseFile((slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "*.*");
    if (name.empty() || !pc::FileExists(name)) return;
  }
  StatusMessage("Reading  " + ShortName(name));
  std::vector<std::string> lines;
  bool complete = true;
  // A file with more lines than the text can hold is refused below and not inserted in part.
  if (ReadLines(name, Capacity(), &lines, &complete) != 0) {
    Notice("Disk read error reading file");
    return;
  }
  if (lines.empty()) return;
  if (!complete) {
    Notice("Block too long.");
    return;
  }
  // A file's lines go in as whole lines when the cursor is at column 1.
  if (E.col == 1) lines.push_back(std::string());
  InsertPieces(lines);
}

void WriteBlock() {
  if (!BlockShown()) return;
  std::string name;
  if (E.nocreate) {
    std::string given = AskText("Save Block To:");
    if (given.empty()) return;
    name = FullName(given);
    // With nocreate, the only file accepted is the existing one being edited.
    if (!pc::FileExists(name) || !pc::SameFile(name, E.file_name)) {
      Notice("Cannot create file other than " + ShortName(E.file_name));
      return;
    }
  } else {
    name = AskSaveName("Save Block To:");
    if (name.empty()) return;
  }
  std::vector<std::string> pieces = BlockLines();
  // Drops the empty piece that BlockLines adds for whole lines; it would be written as an extra
  // line.
  if (WholeLines()) pieces.pop_back();
  WriteLines(name, pieces, false);
}

}  // namespace ed

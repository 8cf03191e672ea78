// Changing the text: typing with word wrap, Enter, Tab, deleting and joining.
#include <algorithm>

#include "editor/internal.h"

namespace ed {

namespace {

// Carries out the editing keys on the text and cursor held in E. Changes within a line are written
// back with StoreText, while SplitLine and JoinNext change the number of lines and take the block
// marks along. Enter, BreakLine and word wrap go through SplitLine; Backspace, DeleteChar and
// DeleteWord use JoinNext at a line's edge. Those two do not look at noedit, so a new caller has
// to test it first.
int Capacity() { return E.text ? E.text->capacity : 0; }

// Column of the first non-blank character of s; 1 when it has none.
int Indent(const std::string& s) {
  size_t p = s.find_first_not_of(' ');
  return p == std::string::npos ? 1 : int(p) + 1;
}

// Marks at or behind the split go to the new line: with a split at column 10 and an indent to
// column 4, a mark at column 12 lands at 6.
void MoveMarksOnSplit(int line, int col, int to_col) {
  auto move = [&](int& l, int& c) {
    if (l == line && c != kEndOfLine && c >= col) {
      l = line + 1;
      c = c - col + to_col;
    } else if (l == line && c == kEndOfLine && &c == &E.be_col) {
      // The end of the old line is now the end of the new one, so a block reaching to it follows.
      l = line + 1;
    }
  };
  move(E.bb_line, E.bb_col);
  move(E.be_line, E.be_col);
}

// Word wrap after a character typed at the wrap width: break the line at
// the start of the word being typed and keep the cursor behind it.
void WrapAfterTyping() {
  // With wrap width 8, typing the "o" of "hello wo" puts the cursor at 9. The word starts at 7, so
  // the line splits there and the cursor goes to column 3 of the new line, behind "wo".
  std::string s = Text(E.line);
  const int c = E.col;
  int ws;
  if (c - 1 >= 1 && c - 1 <= int(s.size()) && s[c - 2] == ' ') {
    ws = c;
  } else {
    ws = c - 1;
    while (ws > 1 && s[ws - 2] != ' ') --ws;
  }
  // A word that fills the line from column 1 has no blank to break at, so the break comes at the
  // cursor.
  if (ws <= 1) ws = c;
  const int offset = c - ws;
  E.col = ws;
  if (!SplitLine()) {
    E.col = c;
    return;
  }
  // SplitLine left the cursor at the start of the moved word; this puts it back behind the typed
  // character.
  E.col += offset;
}

}  // namespace

void TypeChar(uint8_t ch) {
  if (E.noedit) return;
  if (ch == 127) {
    Backspace();
    return;
  }
  std::string s = Text(E.line);
  if (E.col > kMaxTyped || int(Raw(E.line).size()) >= kMaxLine) {
    Refuse();
    return;
  }
  // Typing beyond the end of the line fills the gap with blanks first.
  if (E.col > int(s.size()) + 1) s.append(size_t(E.col - 1) - s.size(), ' ');
  if (E.insert || E.col > int(s.size())) {
    if (int(s.size()) + 1 > kMaxTyped) {
      Refuse();
      return;
    }
    s.insert(size_t(E.col - 1), 1, static_cast<char>(ch));
    // Only marks to the right of the cursor move. A character typed at the start mark falls inside
    // the block, one typed at the end mark stays outside.
    if (E.bb_line == E.line && E.bb_col > E.col && E.bb_col != kEndOfLine) ++E.bb_col;
    if (E.be_line == E.line && E.be_col > E.col && E.be_col != kEndOfLine) ++E.be_col;
  } else {
    s[size_t(E.col - 1)] = static_cast<char>(ch);
  }
  if (!StoreText(E.line, s)) {
    Refuse();
    return;
  }
  ++E.col;
  Changed();
  if (E.wrap && E.col > E.wrap_width) WrapAfterTyping();
}

bool SplitLine() {
  if (Count() >= Capacity()) {
    Notice("Document can contain up to " + std::to_string(Capacity()) + " lines.");
    return false;
  }
  const bool soft = HasSoftReturn(E.line);
  std::string s = Text(E.line);
  size_t at = std::min(size_t(E.col - 1), s.size());
  std::string left = s.substr(0, at), right = s.substr(at);
  int indent = Indent(left);
  // The new line takes the indent of the old one: "    ab" split from "cd" gives "    cd". With
  // nothing to carry over no blanks are stored, and only the cursor is indented.
  std::string rest = right.empty() ? std::string() : std::string(size_t(indent - 1), ' ') + right;
  // The indent is given up when it would make the line too long.
  if (int(rest.size()) > kMaxTyped) {
    indent = 1;
    rest = right;
  }
  if (soft) rest += static_cast<char>(kSoftReturn);
  // The new line goes in before the old one is shortened, so a failure here loses no text.
  if (!InsertAt(E.line + 1, rest)) {
    Refuse();
    return false;
  }
  StoreRaw(E.line, left);
  // Needs the split position, so it must come before the cursor moves.
  MoveMarksOnSplit(E.line, E.col, indent);
  ++E.line;
  E.col = indent;
  Changed();
  return true;
}

void Enter() {
  if (E.noedit) return;
  // In overwrite mode Enter splits nothing; it goes to the next line and adds an empty one at the
  // end of the text.
  if (!E.insert) {
    if (E.line == Count()) {
      if (Count() >= Capacity()) return;
      InsertAt(Count() + 1, "");
      Changed();
    }
    ++E.line;
    E.col = 1;
    return;
  }
  SplitLine();
}

void BreakLine() {
  if (E.noedit) return;
  int line = E.line;
  if (!SplitLine()) return;
  // Unlike Enter, the cursor stays behind the left part.
  E.line = line;
  E.col = int(Text(line).size()) + 1;
}

// Goes to the next word start of the line above: over "ab  cd", from column 1 to 5. Without such a
// word nothing happens.
void TabKey() {
  if (E.line == 1) return;
  std::string above = Text(E.line - 1);
  int p = E.col;
  int n = int(above.size());
  if (p > n) return;
  while (p <= n && above[size_t(p - 1)] != ' ') ++p;
  while (p <= n && above[size_t(p - 1)] == ' ') ++p;
  if (p > n) return;
  int blanks = p - E.col;
  if (E.insert && !E.noedit) {
    std::string s = Text(E.line);
    // Text behind the cursor is pushed along with blanks; at the end of the line only the cursor
    // moves.
    if (E.col - 1 < int(s.size())) {
      if (int(s.size()) + blanks > kMaxTyped) {
        Refuse();
        return;
      }
      s.insert(size_t(E.col - 1), size_t(blanks), ' ');
      StoreText(E.line, s);
      Changed();
    }
  }
  E.col = p;
}

void JoinNext(int n) {
  if (n >= Count()) return;
  std::string a = Text(n);
  // The raw text brings the second line's soft return along, as its end becomes the end of the
  // joined line.
  std::string b = Raw(n + 1);
  if (int(a.size() + Text(n + 1).size()) > kMaxTyped) {
    Notice(kLineTooLong);
    return;
  }
  int off = int(a.size());
  // Marks on the second line move behind the first: column 3 after a line of 10 characters becomes
  // 13.
  if (E.bb_line == n + 1) {
    E.bb_line = n;
    if (E.bb_col != kEndOfLine) E.bb_col += off;
  }
  if (E.be_line == n + 1) {
    E.be_line = n;
    if (E.be_col != kEndOfLine) E.be_col += off;
  }
  StoreRaw(n, a + b);
  RemoveAt(n + 1);
  Changed();
}

void Backspace() {
  if (E.noedit) return;
  if (E.col > 1) {
    std::string s = Text(E.line);
    if (E.col - 1 <= int(s.size())) {
      s.erase(size_t(E.col - 2), 1);
      StoreText(E.line, s);
      Changed();
    }
    --E.col;
    return;
  }
  if (E.line == 1) return;
  // Taken before the join, which makes that line longer; the cursor belongs at the seam.
  int col = int(Text(E.line - 1).size()) + 1;
  int count = Count();
  JoinNext(E.line - 1);
  // JoinNext may refuse a line that gets too long, and then the cursor must stay.
  if (Count() < count) {
    --E.line;
    E.col = col;
  }
}

void DeleteChar() {
  if (E.noedit) return;
  std::string s = Text(E.line);
  if (E.col <= int(s.size())) {
    s.erase(size_t(E.col - 1), 1);
    StoreText(E.line, s);
    Changed();
  } else if (E.wrap) {
    // At the end of a line, Delete draws up the next one only with word wrap on.
    JoinNext(E.line);
  }
}

void DeleteWord() {
  if (E.noedit) return;
  std::string s = Text(E.line);
  if (s.empty()) {
    if (Count() > 1) {
      RemoveAt(E.line);
      if (E.line > Count()) E.line = Count();
      E.col = 1;
      Changed();
    }
    return;
  }
  if (E.col > int(s.size())) {
    JoinNext(E.line);
    return;
  }
  // Removes one run of blanks or of word characters from the cursor on, or else a single
  // character.
  size_t i = size_t(E.col - 1), j = i;
  if (IsBlank(s[i])) {
    while (j < s.size() && IsBlank(s[j])) ++j;
  } else if (IsWordChar(s[i])) {
    while (j < s.size() && IsWordChar(s[j])) ++j;
  } else {
    j = i + 1;
  }
  s.erase(i, j - i);
  StoreText(E.line, s);
  Changed();
}

void DeleteLineCmd() {
  if (E.noedit) return;
  RemoveAt(E.line);
  // After the last line is removed, the cursor would stand below the text.
  if (E.line > Count()) E.line = Count();
  E.col = 1;
  Changed();
}

void DeleteAll() {
  if (E.noedit) return;
  if (Ask("Do you really want to delete all text [Y/N]?", "YN") != 'Y') return;
  ClearText();
  E.line = E.col = E.top_line = E.first_col = 1;
  E.result = 2;
  E.file_name = FullName(kNoName);
  Changed();
}

}  // namespace ed

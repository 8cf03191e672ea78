// Cursor motions: characters, words, lines, pages and the ends of the text.
#include <algorithm>

#include "editor/internal.h"
#include "screen/dialogs.h"

namespace ed {

// Moves the cursor by changing E.line and E.col, and for paging E.top_line as well; nothing is
// drawn here. Lines stay within 1..Count(), but a column is kept when moving up or down, even past
// the end of the new line.
void Home() { E.col = 1; }

void EndKey() { E.col = int(Text(E.line).size()) + 1; }

void Left() {
  if (E.col > 1) --E.col;
}

void Right() {
  if (E.col < kMaxLine) ++E.col;
}

void Up() {
  if (E.line > 1) --E.line;
}

void Down() {
  if (E.line < Count()) ++E.line;
}

void PageDown() {
  const int rows = TextArea().rows;
  if (E.line >= Count()) return;
  // The last line is already on screen, so the cursor goes there without scrolling.
  if (E.top_line + rows - 1 >= Count()) {
    E.line = Count();
    return;
  }
  // Keeps the cursor on its screen row: with 100 lines, 20 rows, top 11 and cursor 15, it moves to
  // 35 and the top to 31.
  int screen_row = E.line - E.top_line;
  E.line = std::min(E.line + rows, Count());
  E.top_line = std::max(1, E.line - screen_row);
}

void PageUp() {
  const int rows = TextArea().rows;
  int screen_row = E.line - E.top_line;
  int line = E.line - rows;
  int top = line - screen_row;
  // A page that would reach the first line goes to the very start of the text instead.
  if (line < 1 || top <= 1) {
    E.line = 1;
    E.col = 1;
    E.top_line = 1;
    return;
  }
  E.line = line;
  E.top_line = top;
}

void WordLeft() {
  if (E.col == 1) {
    if (E.line > 1) {
      --E.line;
      EndKey();
    }
    return;
  }
  std::string s = Text(E.line);
  // Columns past the end count as blank, so the scan also works from there. It leaves the word
  // under the cursor, crosses the blanks and stops at the start of the word before: in "ab cd",
  // column 5 leads to 1.
  auto blank = [&](int i) { return i > int(s.size()) || IsBlank(s[size_t(i - 1)]); };
  int i = E.col;
  while (i >= 1 && !blank(i)) --i;
  while (i >= 1 && blank(i)) --i;
  while (i >= 1 && !blank(i)) --i;
  E.col = i + 1;
}

void WordRight() {
  std::string s = Text(E.line);
  int n = int(s.size());
  if (E.col >= n + 1) {
    if (E.line < Count()) {
      ++E.line;
      E.col = 1;
    }
    return;
  }
  // With wrap on, the scan stops at the wrap width even inside a word.
  int limit = E.wrap ? E.wrap_width : kMaxLine;
  int i = E.col;
  while (i <= n && !IsBlank(s[size_t(i - 1)]) && i < limit) ++i;
  while (i <= n && IsBlank(s[size_t(i - 1)]) && i < limit) ++i;
  E.col = i;
}

void LastPage() {
  const int rows = TextArea().rows;
  E.line = std::min(rows * (Count() / rows) + 1, Count());
}

void TopOfText() {
  E.line = 1;
  E.col = 1;
}

void ToLine(int n) {
  E.line = std::clamp(n, 1, Count());
  E.col = 1;
}

void GoToLine() {
  std::string s = AskText("Go to Line:");
  if (s.empty()) return;
  int32_t n = StrToLong(s);
  // Numbers below 1 are ignored, while too large ones end on the last line through ToLine.
  if (n < 1) return;
  ToLine(n);
}

}  // namespace ed

// DisplayMemo and SetMemoWindow: the memo shown read-only in its box.
#include <string>

#include "memo/memo.h"
#include "memo/memo_file.h"
#include "platform/console.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/windows.h"

namespace {

// Moves whole words from the start of `next` onto `line` (joined by one
// blank) while they fit within w; returns the words taken off `next`.
bool TakeWords(std::string& line, std::string& next, size_t w) {
  bool moved = false;
  for (;;) {
    size_t b = next.find_first_not_of(' ');
    if (b == std::string::npos) {
      next.clear();
      return moved;
    }
    size_t e = next.find(' ', b);
    std::string word = next.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (line.size() + 1 + word.size() > w) return moved;
    line += ' ';
    line += word;
    next = e == std::string::npos ? std::string() : next.substr(e);
    moved = true;
  }
}

}  // namespace

// Word-wrap reflow of the list for a width w (see DisplayMemo).
void ReflowMemoLines(MemoLineList& list, int width) {
  if (width < 1) return;
  size_t w = static_cast<size_t>(width);
  for (int i = 1; i <= list.count; ++i) {
    std::string line = TrimRight(LineAt(list, i));
    while (!line.empty() && line.size() < w && i + 1 <= list.count) {
      std::string next = TrimBlanks(LineAt(list, i + 1));
      if (next.empty()) break;
      bool moved = TakeWords(line, next, w);
      next = TrimBlanks(next);
      if (next.empty()) {
        DeleteLine(list, i + 1);
        continue;
      }
      if (moved) StoreLine(list, i + 1, next);
      break;
    }
    if (line.size() > w) {
      // The last word ending within the first w + 1 characters, and the
      // blanks behind it.
      size_t cut = w;
      for (size_t j = w + 1; j-- > 0;) {
        if (line[j] != ' ' && j + 1 < line.size() && line[j + 1] == ' ') {
          size_t k = j + 1;
          while (k < line.size() && line[k] == ' ') ++k;
          cut = k;
          break;
        }
      }
      std::string rest = line.substr(cut);
      if (InsertLine(list, i + 1, rest)) line.resize(cut);
    }
    StoreLine(list, i, line);
  }
}

void SetMemoWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style,
                   const std::string& title) {
  if (RowColOrder) {
    MemoWindow.left = static_cast<uint8_t>(top + 1);
    MemoWindow.top = static_cast<uint8_t>(left + 1);
    MemoWindow.right = static_cast<uint8_t>(bottom + 1);
    MemoWindow.bottom = static_cast<uint8_t>(right + 1);
  } else {
    MemoWindow.left = left;
    MemoWindow.top = top;
    MemoWindow.right = right;
    MemoWindow.bottom = bottom;
  }
  MemoWindow.style = style;
  MemoWindow.title = title.size() > 80 ? title.substr(0, 80) : title;
}

void DisplayMemo(int32_t block) {
  if (!memoio::MemoFieldCheck("DisplayMemo")) return;
  bool saved_order = RowColOrder;
  RowColOrder = false;
  uint16_t saved_min = pc::WindMin, saved_max = pc::WindMax;
  int saved_x = pc::WhereX(), saved_y = pc::WhereY();

  const MemoWindowSetting& mw = MemoWindow;
  int left = mw.left, top = mw.top, right = mw.right, bottom = mw.bottom;
  int text_col, text_row, width, rows;
  if ((mw.style & 0x0F) != 0) {
    DrawBox(left, top, right, bottom, mw.style, mw.title);
    text_col = left + 1;
    text_row = top + 1;
    width = right - left - 1;
    rows = bottom - top - 1;
  } else {
    DrawBox(left, top, right, bottom + 1, mw.style, mw.title);
    text_col = left;
    text_row = mw.title.empty() ? top : top + 1;
    width = right - left;
    rows = bottom - top;
  }
  if (width >= 1 && rows >= 1) pc::Window(text_col, text_row, text_col + width - 1, text_row + rows - 1);

  if (block > 0 && width >= 1 && rows >= 1) {
    MemoLineList list;
    if (!TakeLineList(list)) {
      FastWrite(std::string("ERROR: Insufficient memory to display memo.").substr(0, static_cast<size_t>(width)),
                text_row, text_col, pc::TextAttr);
    } else {
      ReadMemo(list, block);
      if (MemoWordWrap) ReflowMemoLines(list, width - 1);
      for (int i = 1; i <= rows && i <= list.count; ++i) {
        std::string line = LineAt(list, i);
        if (line.size() > static_cast<size_t>(width)) line.resize(static_cast<size_t>(width));
        if (!line.empty()) FastWrite(line, text_row + i - 1, text_col, pc::TextAttr);
      }
      GiveBackLineList(list);
    }
  }

  // The previous output window (the box stays on screen).
  pc::Window((saved_min & 0xFF) + 1, (saved_min >> 8) + 1, (saved_max & 0xFF) + 1, (saved_max >> 8) + 1);
  pc::GotoXY(saved_x, saved_y);
  RowColOrder = saved_order;
}

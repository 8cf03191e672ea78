// DisplayMemo and SetMemoWindow: a memo of the current work area shown
// read-only in the memo window's box.
#include <string>

#include "editor/editor.h"
#include "memo/memo.h"
#include "platform/console.h"
#include "screen/windows.h"

// Keeps the memo window's corners, style and title, and later draws that box and fills it with the
// first lines of a memo. Corners are stored as columns and rows from 1; with RowColOrder set they
// arrive as row, column from 0, so (2, 5, 10, 40) is stored as left 6, top 3, right 41, bottom 11.
// DisplayMemo puts output window, cursor and RowColOrder back when done.
void SetMemoWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style, const std::string& title) {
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
  if (!CheckMemoField("DisplayMemo")) return;
  bool saved_order = RowColOrder;
  // The stored corners are already column first, so the flag stays off while they are used.
  RowColOrder = false;
  // Each word packs a corner from 0, column in the low byte and row in the high one: 0x184F goes
  // back to Window as 80, 25.
  uint16_t saved_min = pc::WindMin, saved_max = pc::WindMax;
  int saved_x = pc::WhereX(), saved_y = pc::WhereY();

  const MemoWindowSetting& mw = MemoWindow;
  int left = mw.left, top = mw.top, right = mw.right, bottom = mw.bottom;
  int text_col, text_row, width, rows;
  // A style with a zero low nibble has no frame, so the text starts at the left corner itself and
  // only a title pushes it down a row.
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

  // With block 0 or less the box stays empty.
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
      // Reached only when TakeLineList succeeded, so each list taken is given back once.
      GiveBackLineList(list);
    }
  }

  // The previous output window (the box stays on screen).
  pc::Window((saved_min & 0xFF) + 1, (saved_min >> 8) + 1, (saved_max & 0xFF) + 1, (saved_max >> 8) + 1);
  // Has to follow the Window call, as the position counts from that window's corner.
  pc::GotoXY(saved_x, saved_y);
  RowColOrder = saved_order;
}

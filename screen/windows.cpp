// Cell output, text placement, colour state, window stack and boxes.
#include "screen/windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "runtime/services.h"

// Draws characters and attributes straight into the platform's cell buffer and keeps the colours,
// coordinate order and two stacks in variables shared by the whole module. Text calls pass their
// position through ConvertPosition, add the text window's offset and end in FastWrite or FastAttr,
// which address cells by one linear index. Saved windows travel row by row through ScreenToBuffer
// into heap memory and return through BufferToScreen. DrawBox settles corners and animation, then
// leaves the drawing to DrawFrame. InitWindows has to run after the console layer is up and before
// a stack is used, since it empties both without freeing.
bool RowColOrder = false;
int MessageRow = 1;
uint8_t StandardAttr = 0x07;
uint8_t EnhancedAttr = 0x70;
uint8_t ActiveGetAttr = 0;
uint8_t ShadowColor = 8;
uint8_t ExplodeMode = 2;
int ExplodeDelay = 20;
bool ClearBoxes = true;
bool EnhancedKeyboard = false;

namespace {

struct ColorEntry {
  uint8_t standard, enhanced, active_get, text;
  ColorEntry* next;
};

ColorEntry* color_top = nullptr;
WindowSave* window_top = nullptr;
// Stays a visible shape: SaveHideCursor and InitWindows both refuse to store kHiddenCursor here,
// so RestoreCursor has something to show.
uint16_t saved_cursor_shape = pc::kColorCursorShape;

constexpr uint16_t kHiddenCursor = 0x2020;

// Worked out afresh on each call, so the bounds checks follow a change in the number of screen
// rows.
int CellCount() { return pc::kScreenCols * ScreenRows(); }

// Window corners from 1.
int WinLeft() { return (pc::WindMin & 0xFF) + 1; }
// WindMin and WindMax pack the column in the low byte and the row in the high byte, both from 0. A
// WindMin of 0x040A gives left 11 and top 5.
int WinTop() { return (pc::WindMin >> 8) + 1; }
int WinRight() { return (pc::WindMax & 0xFF) + 1; }
int WinBottom() { return (pc::WindMax >> 8) + 1; }

// Index of the cell (row, col) from 1; -1 when off the buffer.
int CellIndex(int row, int col) {
  // Only the linear index is checked, so a column past 80 runs on into the next row: row 1, column
  // 81 gives index 80, which is row 2, column 1. Callers must keep columns in range themselves.
  int i = (row - 1) * pc::kScreenCols + (col - 1);
  return (i >= 0 && i < CellCount()) ? i : -1;
}

bool RowColOrderNow() { return RowColOrder; }

}  // namespace

// ---- Geometry and primitives -------------------------------------------------

int ScreenRows() {
  int rows = pc::BiosByte(pc::kBdaLastRow) + 1;
  if (rows < 25) rows = 25;
  if (rows > pc::kMaxRows) rows = pc::kMaxRows;
  return rows;
}

bool IsColorScreen() { return pc::VideoMode() != 7 && pc::ColorAdapter(); }

void FastWrite(const std::string& text, int row, int col, uint8_t attr) {
  pc::Cell* cells = pc::VideoCells();
  size_t n = std::min<size_t>(text.size(), 255);
  for (size_t k = 0; k < n; ++k) {
    int i = CellIndex(row, col + static_cast<int>(k));
    // Stops at the first cell off the buffer; cells already written stay written.
    if (i < 0) break;
    cells[i].ch = static_cast<uint8_t>(text[k]);
    cells[i].attr = attr;
  }
}

void FastAttr(int count, int row, int col, uint8_t attr) {
  pc::Cell* cells = pc::VideoCells();
  for (int k = 0; k < count; ++k) {
    int i = CellIndex(row, col + k);
    if (i < 0) break;
    cells[i].attr = attr;
  }
}

void ScreenToBuffer(int offset, void* buffer, int words) {
  pc::Cell* cells = pc::VideoCells();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // Two bytes make one cell: offset 180 is index 90, which is row 2, column 11.
  int first = offset / 2;
  for (int k = 0; k < words; ++k) {
    int i = first + k;
    if (i < 0 || i >= CellCount()) break;
    out[2 * k] = cells[i].ch;
    out[2 * k + 1] = cells[i].attr;
  }
}

void BufferToScreen(const void* buffer, int offset, int words) {
  pc::Cell* cells = pc::VideoCells();
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  int first = offset / 2;
  for (int k = 0; k < words; ++k) {
    int i = first + k;
    if (i < 0 || i >= CellCount()) break;
    cells[i].ch = in[2 * k];
    cells[i].attr = in[2 * k + 1];
  }
}

// ---- Placing text ------------------------------------------------------------

void ConvertPosition(int first, int second, int& col, int& row) {
  if (!RowColOrder) {
    col = first;
    row = second;
    return;
  }
  // The pair is swapped as well as shifted: first 4, second 9 becomes row 5, column 10. Clamping
  // happens only in this order; column-first positions have already returned as given.
  col = std::clamp(second + 1, 1, pc::kScreenCols);
  row = std::clamp(first + 1, 1, ScreenRows());
}

void SayAt(int col, int row, const std::string& text) {
  int c, r;
  ConvertPosition(col, row, c, r);
  // Matters only in column-first order, because the row-first conversion never yields a row below
  // 1.
  if (r == 0) r = 1;
  // FastWrite wants whole-screen positions while GotoXY takes window-relative ones, so the offset
  // is added here and not below. With the window's corner at column 11, row 5, position (3, 2) is
  // written at column 13, row 6.
  FastWrite(text, r + WinTop() - 1, c + WinLeft() - 1, StandardAttr);
  pc::GotoXY(c + static_cast<int>(std::min<size_t>(text.size(), 255)), r);
}

void ClearToEol(int col, int row) {
  int c, r;
  ConvertPosition(col, row, c, r);
  int width = WinRight() - WinLeft() + 1;
  // In an 80-column window, column 78 leaves 3 cells to blank. Past the right edge n is 0 or less
  // and nothing is written, but the cursor still moves.
  int n = width - c + 1;
  if (n > 0) FastWrite(std::string(n, ' '), r + WinTop() - 1, c + WinLeft() - 1, StandardAttr);
  pc::GotoXY(c, r);
}

void ColorArea(int col, int row, int count, int fg, int bg) {
  int c, r;
  ConvertPosition(col, row, c, r);
  FastAttr(count, r + WinTop() - 1, c + WinLeft() - 1, static_cast<uint8_t>(fg + 16 * bg));
}

void SetRowColOrder(int flag) {
  bool on = (flag == 1);
  // MessageRow shifts only when the order really changes, so repeating a call does not make it
  // drift. The default goes from 1 to 0 and back to 1; a row already 0 stays 0 when switching on
  // and becomes 1 when switching off.
  if (on && !RowColOrder) {
    if (MessageRow != 0) --MessageRow;
  } else if (!on && RowColOrder) {
    ++MessageRow;
  }
  RowColOrder = on;
}

int WhereXAbs() { return pc::WhereX() + WinLeft() - 1; }
int WhereYAbs() { return pc::WhereY() + WinTop() - 1; }

// ---- Cursor --------------------------------------------------------------------

void HideCursor() { pc::SetCursorShape(kHiddenCursor); }

void SaveHideCursor() {
  uint16_t shape = pc::BiosWord(pc::kBdaCursorShape);
  // A second call while the cursor is hidden keeps the visible shape saved earlier; storing the
  // hidden one would leave RestoreCursor nothing to bring back.
  if (shape != kHiddenCursor) saved_cursor_shape = shape;
  pc::SetCursorShape(kHiddenCursor);
}

void RestoreCursor() {
  uint16_t shape = saved_cursor_shape;
  if (pc::VideoMode() == 7 && shape == pc::kColorCursorShape) shape = pc::kMonoCursorShape;
  pc::SetCursorShape(shape);
}

// ---- Colours -------------------------------------------------------------------

uint8_t ColorAttr(int fg, int bg) {
  // Foreground 30 with background 1 gives 0x0E, plus 0x80 for blink, plus 0x10, so 0x9E. The
  // background mask keeps bit 7 for blink alone.
  int f = fg >= 16 ? ((fg & 0x0F) | 0x80) : (fg & 0x0F);
  return static_cast<uint8_t>(f | ((bg & 7) << 4));
}

void SetColors(int stdFg, int stdBg, int enhFg, int enhBg) {
  EnhancedAttr = ColorAttr(enhFg, enhBg);
  StandardAttr = ColorAttr(stdFg, stdBg);
  pc::TextAttr = StandardAttr;
}

void GetColors(int& stdFg, int& stdBg, int& enhFg, int& enhBg) {
  stdFg = StandardAttr & 0x0F;
  // The whole high nibble is returned, blink bit included: 0x9E reads as foreground 14, background
  // 9.
  stdBg = StandardAttr >> 4;
  enhFg = EnhancedAttr & 0x0F;
  enhBg = EnhancedAttr >> 4;
}

void SetActiveGetColor(int fg, int bg) { ActiveGetAttr = static_cast<uint8_t>(fg + 16 * bg); }

void PushColors() {
  // Free memory must exceed the entry's size, not just equal it. The check precedes any change, so
  // a failed push leaves colours and stack alone.
  if (pc::MaxAvail() <= static_cast<int64_t>(sizeof(ColorEntry))) {
    RaiseError(kErrInsufficientMemory, "[PushColors]");
    return;
  }
  void* p = pc::HeapAlloc(sizeof(ColorEntry));
  if (!p) {
    RaiseError(kErrInsufficientMemory, "[PushColors]");
    return;
  }
  // The old color_top is read into the new entry's next before the assignment replaces it, which
  // links the entry above the former top.
  color_top = new (p) ColorEntry{StandardAttr, EnhancedAttr, ActiveGetAttr, pc::TextAttr, color_top};
}

void PopColors() {
  if (!color_top) {
    RaiseError(kErrInvalidPointer, "Empty Colors Stack [PopColors]");
    return;
  }
  ColorEntry* e = color_top;
  StandardAttr = e->standard;
  EnhancedAttr = e->enhanced;
  ActiveGetAttr = e->active_get;
  pc::TextAttr = e->text;
  // The link has to be read before the entry is freed.
  color_top = e->next;
  pc::HeapFree(e, sizeof(ColorEntry));
}

int ColorStackDepth() {
  int n = 0;
  for (ColorEntry* e = color_top; e; e = e->next) ++n;
  return n;
}

// ---- Saved areas and the window stack ----------------------------------------

void SaveArea(int left, int top, int right, int bottom, WindowSave& save) {
  // A single 255 replaces all four coordinates, not just the one that holds it.
  if (left == 255 || top == 255 || right == 255 || bottom == 255) {
    left = WinLeft();
    top = WinTop();
    right = WinRight();
    bottom = WinBottom();
  }
  save.left = static_cast<uint8_t>(left);
  save.top = static_cast<uint8_t>(top);
  save.right = static_cast<uint8_t>(right);
  save.bottom = static_cast<uint8_t>(bottom);
  int row_bytes = (right - left + 1) * 2;
  int size = row_bytes * (bottom - top + 1);
  // The record is emptied before the checks below, so each early return leaves a save that
  // RestoreArea ignores. A rectangle with right < left or bottom < top ends that way without
  // raising an error.
  save.keep = 0;
  save.buffer = nullptr;
  save.size = 0;
  if (row_bytes <= 0 || size <= 0) return;
  if (pc::MaxAvail() <= size) {
    RaiseError(kErrInsufficientMemory, "Insufficient Memory to Push Window [PushWindow]");
    return;
  }
  save.buffer = static_cast<uint8_t*>(pc::HeapAlloc(size));
  if (!save.buffer) {
    RaiseError(kErrInsufficientMemory, "Insufficient Memory to Push Window [PushWindow]");
    return;
  }
  save.size = static_cast<uint16_t>(size);
  // Rows are copied one at a time because they lie 80 cells apart on screen but back to back in
  // the buffer. A block 20 columns wide uses 40 bytes a row, so its third row starts at byte 80.
  for (int r = top; r <= bottom; ++r)
    ScreenToBuffer(((r - 1) * pc::kScreenCols + (left - 1)) * 2, save.buffer + (r - top) * row_bytes, row_bytes / 2);
}

void RestoreArea(WindowSave& save) {
  if (!save.buffer || save.size == 0) return;
  // The layout is rebuilt from the stored corners, so they must not be altered between saving and
  // restoring.
  int row_bytes = (save.right - save.left + 1) * 2;
  for (int r = save.top; r <= save.bottom; ++r)
    BufferToScreen(save.buffer + (r - save.top) * row_bytes, ((r - 1) * pc::kScreenCols + (save.left - 1)) * 2,
                   row_bytes / 2);
  if (!save.keep) {
    pc::HeapFree(save.buffer, save.size);
    // Clearing the pointer and size makes a second RestoreArea do nothing instead of freeing the
    // buffer twice.
    save.buffer = nullptr;
    save.size = 0;
  }
}

void PushWindow(int left, int top, int right, int bottom) {
  if (pc::MaxAvail() <= static_cast<int64_t>(sizeof(WindowSave))) {
    RaiseError(kErrInsufficientMemory, "Insufficient Memory [PushWindow]");
    return;
  }
  void* p = pc::HeapAlloc(sizeof(WindowSave));
  if (!p) {
    RaiseError(kErrInsufficientMemory, "Insufficient Memory [PushWindow]");
    return;
  }
  WindowSave* w = new (p) WindowSave;
  w->next = window_top;
  SaveArea(left, top, right, bottom, *w);
  // Only a record that holds cells joins the stack. If SaveArea stored nothing, the record is
  // freed and window_top stays as it was.
  if (w->buffer) {
    window_top = w;
  } else {
    pc::HeapFree(w, sizeof(WindowSave));
  }
}

void PopWindow() {
  if (!window_top) {
    RaiseError(kErrInvalidPointer, "Empty Window Stack [PopWindow]");
    return;
  }
  WindowSave* w = window_top;
  if (w->buffer) {
    // RestoreArea frees the buffer only when keep is 0; the record is freed next, and with it the
    // last pointer to that buffer.
    w->keep = 0;
    RestoreArea(*w);
  }
  window_top = w->next;
  pc::HeapFree(w, sizeof(WindowSave));
}

int WindowStackDepth() {
  int n = 0;
  for (WindowSave* w = window_top; w; w = w->next) ++n;
  return n;
}

// ---- Boxes -----------------------------------------------------------------------

namespace {

// Top-left, bottom edge, top edge, top-right, side, bottom-left, bottom-right.
constexpr uint8_t kFrames[6][7] = {
    {0, 0, 0, 0, 0, 0, 0},
    {0xDA, 0xC4, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
    {0xC9, 0xCD, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
    {0xDB, 0xDC, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xD6, 0xC4, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
    {0xD5, 0xCD, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},
};

void PutChar(int row, int col, uint8_t ch, uint8_t attr) {
  FastWrite(std::string(1, static_cast<char>(ch)), row, col, attr);
}

}  // namespace

void DrawFrame(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  // The console's text attribute is left at StandardAttr afterwards; DrawBox does not put the
  // earlier one back.
  pc::TextAttr = StandardAttr;
  const uint8_t attr = StandardAttr;
  const int rows = ScreenRows();
  int width = right - left + 1;
  if (ClearBoxes && width > 0) {
    for (int r = top; r <= bottom; ++r) FastWrite(std::string(width, ' '), r, left, attr);
  }
  int frame = style & 0x7F;
  // Style numbers above 5 fall back to the single frame, which also keeps the kFrames index in
  // range.
  if (frame > 5) frame = 1;
  bool shadow = (style & 0x80) != 0;
  if (frame >= 1 && width > 0) {
    const uint8_t* f = kFrames[frame];
    FastWrite(std::string(width, static_cast<char>(f[2])), top, left, attr);
    FastWrite(std::string(width, static_cast<char>(f[1])), bottom, left, attr);
    for (int r = top; r <= bottom; ++r) {
      PutChar(r, left, f[4], attr);
      PutChar(r, right, f[4], attr);
    }
    // Corners come last because the edge rows and side columns have just filled those four cells.
    PutChar(top, left, f[0], attr);
    PutChar(top, right, f[3], attr);
    PutChar(bottom, left, f[5], attr);
    PutChar(bottom, right, f[6], attr);
  }
  if (shadow) {
    // The side shadow is two columns wide, narrowed to one at right 79 and none at 80, so it does
    // not wrap onto the next row.
    int w = right <= 78 ? 2 : (right == 79 ? 1 : 0);
    for (int r = top + 1; r <= bottom + 1; ++r) {
      if (r > rows) continue;
      if (w > 0) FastAttr(w, r, right + 1, ColorAttr(ShadowColor, 0));
    }
    if (bottom < rows) {
      // The strip starts two columns in and ends level with the side shadow: left 10, right 30 and
      // w 2 give 21 cells, columns 12 to 32. It is applied after the side, so its attribute wins
      // where they meet.
      int n = right - left - 1 + w;
      if (n > 0) FastAttr(n, bottom + 1, left + 2, 0x08);
    }
  }
  if (!title.empty()) {
    std::string t = title.substr(0, 255);
    int room = right - left;
    if (room < 0) room = 0;
    if (static_cast<int>(t.size()) > room) t.resize(room);
    int len = static_cast<int>(t.size());
    // Centres the title between the corners: left 10, right 30 and 6 characters give column 10 +
    // 14 / 2 + 1 = 18.
    FastWrite(t, top, left + (right - left - len) / 2 + 1, attr);
  }
}

void DrawBox(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  int cur_x = pc::WhereX(), cur_y = pc::WhereY();
  bool order = RowColOrder;
  if (order) {
    int l, t, r, b;
    ConvertPosition(left, top, l, t);
    ConvertPosition(right, bottom, r, b);
    left = l;
    top = t;
    right = r;
    bottom = b;
    // Set directly, not through SetRowColOrder, so that MessageRow does not move. The corners are
    // already converted, and the caller's order returns at the end.
    RowColOrder = false;
  }
  bool animate = ExplodeMode == 0 || (ExplodeMode == 2 && (style & 0x40));
  // Has to follow the animation test, which needs this bit. DrawFrame reads the low seven bits as
  // the frame number, so 0x42 would count as 66 and draw frame 1 instead of 2.
  style &= static_cast<uint8_t>(~0x40);
  if (animate) {
    double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // Each step is a tenth of the half span. Columns 10 to 30 and rows 5 to 15 give dx 1 and dy
    // 0.5, so the first frame covers columns 19 to 21 and rows 9 to 10, and nine frames are drawn
    // before the loop ends.
    double dx = (right - left) / 20.0, dy = (bottom - top) / 20.0;
    double ml = cx - dx, mr = cx + dx, mt = cy - dy, mb = cy + dy;
    // Each step grows every edge that has not reached its place; the loop
    // ends when all four have (dx or dy of 0 happens only for a zero span,
    // where that pair already stands on the final edges).
    for (int guard = 0; guard < 1000; ++guard) {
      int il = static_cast<int>(std::trunc(ml)), ir = static_cast<int>(std::trunc(mr));
      int it = static_cast<int>(std::trunc(mt)), ib = static_cast<int>(std::trunc(mb));
      if (il <= left && ir >= right && it <= top && ib >= bottom) break;
      // An edge that arrives early is held at its final place while the others catch up.
      if (ml < left) ml = left;
      if (mr > right) mr = right;
      if (mt < top) mt = top;
      if (mb > bottom) mb = bottom;
      DrawFrame(static_cast<int>(std::trunc(ml)), static_cast<int>(std::trunc(mt)), static_cast<int>(std::trunc(mr)),
                static_cast<int>(std::trunc(mb)), style, title);
      pc::Delay(ExplodeDelay);
      ml -= dx;
      mt -= dy;
      mr += dx;
      mb += dy;
    }
  }
  // The loop breaks before drawing the full size, so this call draws the finished box, and the
  // only one when nothing is animated.
  DrawFrame(left, top, right, bottom, style, title);
  pc::GotoXY(cur_x, cur_y);
  RowColOrder = order;
}

// ---- Start-up --------------------------------------------------------------------

void InitWindows() {
  // These values repeat the initialisers at the top of the module, so a later start begins from
  // the same state; change a default in both places.
  RowColOrder = false;
  MessageRow = 1;
  StandardAttr = 0x07;
  EnhancedAttr = 0x70;
  ActiveGetAttr = 0;
  ShadowColor = 8;
  ExplodeMode = 2;
  ExplodeDelay = 20;
  ClearBoxes = true;
  // Stacks start empty; entries left by an earlier run of the module (tests
  // start the platform again) belong to a heap that was reset, so they are
  // dropped, not freed.
  color_top = nullptr;
  window_top = nullptr;
  EnhancedKeyboard = (pc::BiosByte(pc::kBdaKeyboardType) & 0x10) != 0;
  saved_cursor_shape = pc::CursorShape();
  // If the cursor is already hidden at start-up, the normal shape for the video mode is stored
  // instead, so RestoreCursor can still show one.
  if (saved_cursor_shape == kHiddenCursor) saved_cursor_shape = pc::NormalCursorShape(pc::VideoMode() == 7);
  // The hook is a function, so its user sees the order at the time of the call, not a copy taken
  // now.
  RowColOrderHook = RowColOrderNow;
}

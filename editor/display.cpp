// The editor's window: frame, status line, ruler, text, cursor and the
// window mode of Scroll Lock.
#include <algorithm>

#include "editor/internal.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/dialogs.h"
#include "screen/windows.h"

namespace ed {

namespace {

constexpr int kMinCols = 20;  // smallest window, frame included
// With frame, status line and ruler, 5 rows still leave one row of text.
constexpr int kMinRows = 5;
constexpr uint8_t kRulerDot = 249;

bool Framed(const WindowSetting& w) { return (w.style & 0x3F) != 0; }

}  // namespace

// Works the layout out afresh from E on each call, so it follows a moved or resized window at
// once. Row 0 means that the status line or ruler is absent. For a framed window over rows 1 to 25
// with both shown, the status line is on row 2, the text on rows 3 to 23 and the ruler on row 24.
Area TextArea() {
  const WindowSetting& w = E.win;
  int f = Framed(w) ? 1 : 0;
  int left = w.left + f, right = w.right - f, top = w.top + f, bottom = w.bottom - f;
  Area a{};
  a.frame_top = w.top;
  a.left = left;
  a.cols = right - left + 1;
  a.status_row = E.nostatus ? 0 : top;
  int text_top = top + (E.nostatus ? 0 : 1);
  a.ruler_row = E.ruler ? bottom : 0;
  a.top = text_top;
  a.rows = std::max(1, bottom - text_top + 1 - (E.ruler ? 1 : 0));
  return a;
}

bool BlockShown() {
  if (E.block_hidden || E.bb_line == 0 || E.be_line == 0) return false;
  if (E.bb_line != E.be_line) return E.bb_line < E.be_line;
  return E.bb_col < E.be_col;
}

// The end column is exclusive: a block from column 3 to 6 of one line covers 3, 4 and 5. With
// kEndOfLine the last line is covered to its end.
bool InBlock(int l, int c) {
  if (!BlockShown()) return false;
  if (l < E.bb_line || l > E.be_line) return false;
  if (l == E.bb_line && c < E.bb_col) return false;
  if (l == E.be_line && E.be_col != kEndOfLine && c >= E.be_col) return false;
  return true;
}

void DrawStatus() {
  Area a = TextArea();
  if (!a.status_row) return;
  std::string name;
  // Each name fills 12 columns, so the line and column numbers stay in place when the mode
  // changes.
  switch (E.window_mode) {
    case kMoveMode: name = "Move Mode   "; break;
    case kShrinkMode: name = "Shrink Mode "; break;
    case kGrowMode: name = "Grow Mode   "; break;
    default: name = E.memo ? " >> MEMO << " : FitWidth(ShortName(E.file_name), 12);
  }
  std::string s = name + " Line " + FitWidth(std::to_string(E.line), 5) + " Col " + FitWidth(std::to_string(E.col), 3) +
                  " " + (E.insert ? "Insert   " : "OverWrite") + " " + (E.wrap ? "Wrap ON " : "Wrap OFF") + " " +
                  (BlockShown() ? "Block" : "     ");
  FastWrite(FitWidth(s, size_t(a.cols)), a.status_row, a.left, Attr(4));
}

void StatusMessage(const std::string& text) {
  Area a = TextArea();
  // Without a status line the message covers the first text row until the text is drawn again.
  int row = a.status_row ? a.status_row : a.top;
  FastWrite(FitWidth(text, size_t(a.cols)), row, a.left, Attr(4));
  pc::FlushScreen();
}

void DrawText() {
  Area a = TextArea();
  const uint8_t text = Attr(1), block = Attr(2);
  for (int r = 0; r < a.rows; ++r) {
    int l = E.top_line + r;
    std::string s = l <= Count() ? Text(l) : std::string();
    for (int i = 0; i < a.cols; ++i) {
      int c = E.first_col + i;
      char ch = c <= int(s.size()) ? s[c - 1] : ' ';
      // Blanks after the text are marked only where the block runs on past the line. If "abc" is
      // the block's last line and the end column is 10, columns 4 to 9 stay plain.
      bool marked = l <= Count() && InBlock(l, c) && (c <= int(s.size()) || E.be_col == kEndOfLine || l < E.be_line);
      FastWrite(std::string(1, ch), a.top + r, a.left + i, marked ? block : text);
    }
  }
  if (a.ruler_row) {
    std::string ruler;
    for (int i = 0; i < a.cols; ++i) {
      int c = E.first_col + i;
      char ch = static_cast<char>(kRulerDot);
      // Every tenth column shows its tens digit: 1 at column 10, 2 at 20 and 0 again at 100. The
      // wrap mark replaces a digit that falls on the same column.
      if (c % 10 == 0) ch = static_cast<char>('0' + (c / 10) % 10);
      if (E.wrap && c == E.wrap_width) ch = ']';
      ruler += ch;
    }
    FastWrite(ruler, a.ruler_row, a.left, Attr(4));
  }
}

void DrawAll() {
  const WindowSetting& w = E.win;
  uint8_t saved = StandardAttr;
  // DrawFrame takes its colour and clearing from these globals, so both are set for the call and
  // put back afterwards.
  StandardAttr = Attr(3);
  bool clear = ClearBoxes;
  ClearBoxes = true;
  DrawFrame(w.left, w.top, w.right, w.bottom, w.style, w.title);
  ClearBoxes = clear;
  StandardAttr = saved;
  // Settles top_line and first_col for the present window size before the text is drawn from them.
  PlaceCursor();
  DrawStatus();
  DrawText();
  PlaceCursor();
}

void SetCursorShape() {
  bool mono = pc::VideoMode() == 7;
  uint16_t normal = pc::NormalCursorShape(mono);
  // The high byte is the cursor's first scan line; one less, as from 0x0607 to 0x0507, makes it a
  // line taller while inserting.
  pc::SetCursorShape(E.insert ? uint16_t(normal - 0x0100) : normal);
}

void PlaceCursor() {
  Area a = TextArea();
  int old_top = E.top_line, old_first = E.first_col;
  if (E.line < E.top_line) E.top_line = E.line;
  if (E.line >= E.top_line + a.rows) E.top_line = E.line - a.rows + 1;
  if (E.col < E.first_col) E.first_col = E.col;
  if (E.col >= E.first_col + a.cols) E.first_col = E.col - a.cols + 1;
  if (old_top != E.top_line || old_first != E.first_col) DrawText();
  pc::SetCursorPos(a.top + (E.line - E.top_line) - 1, a.left + (E.col - E.first_col) - 1);
  SetCursorShape();
}

// ---- Window mode -------------------------------------------------------------

namespace {

bool ScrollLockOn() { return (pc::KeyFlags() & pc::kFlagScrollLock) != 0; }

bool Workable(const WindowSetting& w) {
  return w.left >= 1 && w.top >= 1 && w.right <= 80 && w.bottom <= ScreenRows() && w.right - w.left + 1 >= kMinCols &&
         w.bottom - w.top + 1 >= kMinRows;
}

// Direction of a window-mode key: 1 up, 2 down, 3 left, 4 right, 0 none.
int Direction(uint8_t ch, uint8_t scan) {
  if (ch == 0) {
    switch (scan) {
      case pc::kScanUp: return 1;
      case pc::kScanDown: return 2;
      case pc::kScanLeft: return 3;
      case pc::kScanRight: return 4;
    }
    return 0;
  }
  // Shift with a keypad arrow arrives as a digit, so shrinking and growing depend on these cases.
  switch (ch) {
    case '8': return 1;
    case '2': return 2;
    case '4': return 3;
    case '6': return 4;
  }
  return 0;
}

void Redraw() {
  // Puts back the screen beneath first, so cells the window has given up don't keep its old
  // contents.
  if (E.screen_saved) RestoreArea(E.under);
  DrawAll();
}

}  // namespace

// Runs until Scroll Lock goes off or Esc is pressed; Esc switches the flag off itself. Each step
// is tried on a copy of the window, and the text is offered for reformatting only at the end.
void WindowModeLoop() {
  WindowSetting start = E.win;
  E.window_mode = kMoveMode;
  DrawStatus();
  for (;;) {
    if (!ScrollLockOn()) break;
    // Scroll Lock sends no character, so a blocking GetKey would not notice it going off; the loop
    // polls instead.
    if (!KeyReady()) {
      pc::ActiveTerminal().Render();
      pc::ActiveTerminal().Pump(20);
      continue;
    }
    uint8_t ch = GetKey();
    uint8_t scan = 0;
    if (ch == 0) scan = GetKey();
    if (ch == 27) {
      pc::SetKeyFlags(uint8_t(pc::KeyFlags() & ~pc::kFlagScrollLock));
      break;
    }
    int d = Direction(ch, scan);
    if (!d) continue;
    uint8_t flags = pc::KeyFlags();
    // The left Shift wins when both are held.
    WindowMode mode = (flags & pc::kFlagLeftShift)    ? kShrinkMode
                      : (flags & pc::kFlagRightShift) ? kGrowMode
                                                      : kMoveMode;
    WindowSetting w = E.win;
    if (mode == kMoveMode) {
      int dx = d == 3 ? -1 : d == 4 ? 1 : 0, dy = d == 1 ? -1 : d == 2 ? 1 : 0;
      w.left += dx, w.right += dx, w.top += dy, w.bottom += dy;
    } else if (mode == kShrinkMode) {
      // Shrinking pulls in the edge opposite the arrow: Up raises the bottom, Left brings in the
      // right side. Growing pushes out the edge the arrow points to.
      if (d == 1) --w.bottom;
      if (d == 2) ++w.top;
      if (d == 3) --w.right;
      if (d == 4) ++w.left;
    } else {
      if (d == 1) --w.top;
      if (d == 2) ++w.bottom;
      if (d == 3) --w.left;
      if (d == 4) ++w.right;
    }
    E.window_mode = mode;
    // A step that leaves the screen or goes below the smallest size is dropped whole, though the
    // status line still shows the mode.
    if (Workable(w)) E.win = w;
    Redraw();
  }
  E.window_mode = kNoWindowMode;
  WindowSetting& setting = E.memo ? S.memo_window : S.file_window;
  // A full-screen window's bounds are not kept, so the stored setting retains the ordinary size.
  if (!E.fullscreen) {
    setting.left = E.win.left, setting.top = E.win.top;
    setting.right = E.win.right, setting.bottom = E.win.bottom;
  }
  Redraw();
  // Only a changed width affects line breaks; moving or changing the height asks nothing.
  if (E.wrap && E.win.right - E.win.left != start.right - start.left) {
    if (Ask("Reformat text? y/N", "YN\r") == 'Y') {
      E.wrap_width = std::clamp(TextArea().cols, 2, 128);
      ReformatAll();
    }
    Redraw();
  }
}

}  // namespace ed

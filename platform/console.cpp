// The console layer over the cell buffer: window, cursor, attribute, clearing,
// writing with wrap and scroll, sound.
#include "platform/console.h"

#include <vector>

#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace pc {

// Output becomes cells stamped with the current attribute, at positions worked out from the two
// packed window corners, which are absolute and inclusive. Until ResetConsole or Window sets them,
// both corners are zero and describe a single cell. Write reads the cursor once, moves its own
// copies through the text, scrolls the window's cells when the row passes the bottom, and stores
// the cursor at the end. Sound, NoteDelay and NoSound share a separate tone state and feed one
// list of tones.
uint8_t TextAttr = 0x07;
uint16_t WindMin = 0, WindMax = 0;

namespace {

int MinX() { return WindMin & 0xFF; }
int MinY() { return WindMin >> 8; }
int MaxX() { return WindMax & 0xFF; }
int MaxY() { return WindMax >> 8; }

// Sound state: the tone now on, and whether a delay has recorded it yet.
bool g_sounding = false;
int g_hz = 0;
bool g_recorded = false;
// Far enough back that the first tone rings: even at clock reading 0 the gap is 1000000 ms, above
// kBurstGapMs.
int64_t g_last_off_ms = -1000000;
int g_bells = 0;
std::vector<Tone> g_tones;

// Tones closer together than this make one burst and ring one bell.
constexpr int64_t kBurstGapMs = 250;

void ScrollUp(int top, int bottom) {
  Cell* cells = VideoCells();
  // Top row first, so each source row is read before it is overwritten. With top equal to bottom
  // nothing moves and the row is just blanked.
  for (int r = top; r < bottom; ++r) {
    for (int c = MinX(); c <= MaxX(); ++c) cells[r * kScreenCols + c] = cells[(r + 1) * kScreenCols + c];
  }
  for (int c = MinX(); c <= MaxX(); ++c) cells[bottom * kScreenCols + c] = Cell{' ', TextAttr};
}

void ScrollDown(int top, int bottom) {
  Cell* cells = VideoCells();
  // Bottom row first; going the other way would copy the top row over all the rows below.
  for (int r = bottom; r > top; --r) {
    for (int c = MinX(); c <= MaxX(); ++c) cells[r * kScreenCols + c] = cells[(r - 1) * kScreenCols + c];
  }
  for (int c = MinX(); c <= MaxX(); ++c) cells[top * kScreenCols + c] = Cell{' ', TextAttr};
}

// Cursor kept inside the window (the hardware cursor may have been moved
// elsewhere by direct video code).
void ClampCursor(int* row, int* col) {
  if (*row < MinY()) *row = MinY();
  if (*row > MaxY()) *row = MaxY();
  if (*col < MinX()) *col = MinX();
  if (*col > MaxX()) *col = MaxX();
}

}  // namespace

namespace detail {

void ResetConsole() {
  TextAttr = 0x07;
  WindMin = 0;
  // With 80 columns and 25 rows this packs 79 and 24 into 0x184F.
  WindMax = uint16_t((kScreenCols - 1) | ((VideoRows() - 1) << 8));
  g_sounding = false;
  g_hz = 0;
  g_recorded = false;
  g_last_off_ms = -1000000;
  g_bells = 0;
  g_tones.clear();
}

void NoteDelay(int ms) {
  if (g_sounding && ms > 0) {
    // Each delay adds its own entry, so a 440 Hz tone held for delays of 100 and 50 ms is listed
    // twice.
    g_tones.push_back({g_hz, ms});
    g_recorded = true;
  }
}

void RingBell() {
  ++g_bells;
  ActiveTerminal().Bell();
}

}  // namespace detail

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kScreenCols || y2 > VideoRows() || x1 > x2 || y1 > y2) return;
  WindMin = uint16_t((x1 - 1) | ((y1 - 1) << 8));
  WindMax = uint16_t((x2 - 1) | ((y2 - 1) << 8));
  // Must follow the new corners, because GotoXY converts through them.
  GotoXY(1, 1);
}

void GotoXY(int x, int y) {
  int col = MinX() + x - 1, row = MinY() + y - 1;
  if (x < 1 || y < 1 || col > MaxX() || row > MaxY()) return;
  SetCursorPos(row, col);
}

int WhereX() { return CursorCol() - MinX() + 1; }
int WhereY() { return CursorRow() - MinY() + 1; }

void ClrScr() {
  Cell* cells = VideoCells();
  for (int r = MinY(); r <= MaxY(); ++r) {
    for (int c = MinX(); c <= MaxX(); ++c) cells[r * kScreenCols + c] = Cell{' ', TextAttr};
  }
  SetCursorPos(MinY(), MinX());
}

void ClrEol() {
  int row = CursorRow(), col = CursorCol();
  if (row < MinY() || row > MaxY()) return;
  Cell* cells = VideoCells();
  // A cursor left of the window clears from the window's edge; one to the right of it clears
  // nothing.
  for (int c = col < MinX() ? MinX() : col; c <= MaxX(); ++c) cells[row * kScreenCols + c] = Cell{' ', TextAttr};
}

void InsLine() {
  int row = CursorRow();
  if (row < MinY() || row > MaxY()) return;
  ScrollDown(row, MaxY());
}

void DelLine() {
  int row = CursorRow();
  if (row < MinY() || row > MaxY()) return;
  ScrollUp(row, MaxY());
}

void Write(const std::string& text) {
  if (!IsTestPlatform() && !IsBatchPlatform() && !detail::ScreenActive()) {
    detail::WriteToStdout(text);
    return;
  }
  int row = CursorRow(), col = CursorCol();
  ClampCursor(&row, &col);
  Cell* cells = VideoCells();
  for (unsigned char ch : text) {
    switch (ch) {
      case 7: detail::RingBell(); continue;
      case 8:
        if (col > MinX()) --col;
        continue;
      case 10:
        // The column is kept, which is why WriteLn sends CR as well as LF.
        if (++row > MaxY()) {
          ScrollUp(MinY(), MaxY());
          row = MaxY();
        }
        continue;
      case 13: col = MinX(); continue;
      default: break;
    }
    cells[row * kScreenCols + col] = Cell{ch, TextAttr};
    // The wrap happens at once: filling the last cell of the bottom row scrolls the window before
    // any further character arrives.
    if (++col > MaxX()) {
      col = MinX();
      if (++row > MaxY()) {
        ScrollUp(MinY(), MaxY());
        row = MaxY();
      }
    }
  }
  SetCursorPos(row, col);
}

void WriteLn(const std::string& text) { Write(text + "\r\n"); }

void Sound(int hz) {
  if (!g_sounding) {
    // The gap runs from the end of the previous tone. Changing pitch while a tone is on does not
    // ring again.
    if (detail::MonotonicMs() - g_last_off_ms > kBurstGapMs) detail::RingBell();
  } else if (!g_recorded) {
    // A tone replaced before any delay is still listed, with length 0.
    g_tones.push_back({g_hz, 0});
  }
  g_sounding = true;
  g_hz = hz;
  g_recorded = false;
}

void NoSound() {
  if (!g_sounding) return;
  if (!g_recorded) g_tones.push_back({g_hz, 0});
  g_sounding = false;
  g_recorded = false;
  g_last_off_ms = detail::MonotonicMs();
}

// Blink is replaced along with the foreground: colour 14 over 0x9F gives 0x1E.
void TextColor(int fg) { TextAttr = uint8_t((TextAttr & 0x70) | (fg & 0x8F)); }
// Blink and foreground stay: background 1 over 0x8E gives 0x9E.
void TextBackground(int bg) { TextAttr = uint8_t((TextAttr & 0x8F) | ((bg & 7) << 4)); }

int BellCount() { return g_bells; }
std::vector<Tone> TonesPlayed() { return g_tones; }

}  // namespace pc

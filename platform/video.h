// Text-mode video: the cell buffer that stands in for video memory.
//
// The buffer holds 80 x ScreenRows cells, each a CP437 character byte and an
// attribute byte (foreground 0-15 + 16 x background 0-7, bit 7 = blink),
// laid out as in video memory: cell (row r, column c), both from 0, is at
// index r * 80 + c. Everything on screen is written here; the terminal
// backend shows changed cells when the program waits for a key, delays or ends
// (and, during long work that reads records or polls keys, a few times a second).
#pragma once
#include <cstdint>

namespace pc {

constexpr int kScreenCols = 80;
constexpr int kMaxRows = 50;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// The cell buffer, kScreenCols * VideoRows() cells (capacity kMaxRows rows).
Cell* VideoCells();
// Rows of the text screen (25 unless a setting asks for more). Kept in step
// with the BIOS last-row byte at 0040:0084.
int VideoRows();
// BIOS video mode: 3 (colour) or 7 (monochrome; NO_COLOR or PAGINOR_MONO=1).
int VideoMode();
// True when the display is a colour adapter (mode 3 on a colour terminal).
bool ColorAdapter();

// Hardware cursor. Positions from 0. The shape is the BIOS start/end scan
// line word (0607h normal colour, 0C0Dh mono, 2020h hidden); bit 5 of the
// high byte set means hidden. Also mirrored at 0040:0060.
constexpr uint16_t kColorCursorShape = 0x0607;  // the normal cursor, colour adapter
constexpr uint16_t kMonoCursorShape = 0x0C0D;   // the normal cursor, monochrome adapter
// The normal cursor of the adapter (mono: the monochrome one).
constexpr uint16_t NormalCursorShape(bool mono) { return mono ? kMonoCursorShape : kColorCursorShape; }
void SetCursorPos(int row, int col);
int CursorRow();
int CursorCol();
void SetCursorShape(uint16_t shape);
uint16_t CursorShape();

// Brings the terminal up to date with the cell buffer and cursor now (the
// backend also does this by itself before waiting for input or delaying).
void FlushScreen();

}  // namespace pc

// The cell buffer that stands in for text-mode video memory, the video mode
// and the hardware cursor (kept in the BIOS data area, as on the PC).
#include "platform/video.h"

#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace pc {
namespace {

Cell g_cells[kScreenCols * kMaxRows];
int g_rows = 25;
int g_mode = 3;
bool g_terminal_colors = true;

}  // namespace

namespace detail {

void ResetVideo(bool mono, int rows) {
  g_rows = rows;
  g_mode = mono ? 7 : 3;
  g_terminal_colors = !mono;
  for (Cell& c : g_cells) c = Cell{};
  SetBiosByte(0x50, 0);
  SetBiosByte(0x51, 0);
  SetCursorShape(NormalCursorShape(mono));
}

void SetTerminalColors(bool colors) { g_terminal_colors = colors; }

}  // namespace detail

Cell* VideoCells() { return g_cells; }

int VideoRows() { return g_rows; }

int VideoMode() { return g_mode; }

bool ColorAdapter() { return g_mode != 7 && g_terminal_colors; }

void SetCursorPos(int row, int col) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  if (row > 255) row = 255;
  if (col > 255) col = 255;
  SetBiosByte(0x50, uint8_t(col));  // page 0 cursor: column, then row
  SetBiosByte(0x51, uint8_t(row));
}

int CursorRow() { return BiosByte(0x51); }
int CursorCol() { return BiosByte(0x50); }

void SetCursorShape(uint16_t shape) { SetBiosWord(kBdaCursorShape, shape); }
uint16_t CursorShape() { return BiosWord(kBdaCursorShape); }

void FlushScreen() { ActiveTerminal().Render(); }

}  // namespace pc

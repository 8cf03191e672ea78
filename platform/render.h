// How the terminal backend shows a cell: the mapping of a PC attribute byte to
// curses colours and video attributes. Pure functions, shared by the backend
// and its tests.
#pragma once
#include <cstdint>

namespace pc {

// The look of one attribute byte on a terminal with `colors` colours.
struct CellLook {
  int pair = 0;                                                // colour pair number (0 = pair 0)
  int fg = 7, bg = 0;                                          // curses colour numbers of the pair
  bool bold = false;                                           // bright foreground on an 8-colour terminal / mono
  bool blink = false;                                          // attribute bit 7
  bool underline = false, reverse = false, invisible = false;  // monochrome
};

// Curses colour number of PC colour 0-15: {0,4,2,6,1,5,3,7}[c & 7], + 8 for a
// bright colour when the terminal has 16 colours or more.
int CursesColorOf(int pc_color, int colors);
// Look of attr: with 16+ colours pair 1 + bg*16 + fg (128 pairs); with 8
// colours pair bg*8 + (fg^7) (7 on 0 is pair 0) and bright as bold; mono (or
// fewer than 8 colours) shows normal / bold / underline / reverse / invisible.
CellLook LookOf(uint8_t attr, int colors, bool mono);
// The colours that the backend gives pair `pair` (init_pair; pair 0 is set
// with assume_default_colors). False for a pair the scheme does not use.
bool PairColors(int pair, int colors, int* fg, int* bg);

}  // namespace pc

// Screen kernel, lowest layer: direct cell output, text placement, the colour
// state and colour stack, the window stack and framed boxes.
//
// The screen is the platform's cell buffer (pc::VideoCells): 80 columns by
// ScreenRows() rows, each cell a CP437 character and an attribute byte
// (foreground 0-15 + 16 x background 0-7, bit 7 blink). Everything written
// here is what ReadMenu later reads back.
//
// Coordinates. "Absolute" positions are whole-screen, from 1, column 1..80 and
// row 1..ScreenRows(); no primitive clips. Operations that take a "position
// in the current convention" are relative to the console text window (its
// top-left cell is 1,1) and column first; after SetRowColOrder(1) callers pass
// the row first and the column second, both from 0 (converted and clamped to
// the screen before use).
//
// Invariants:
//  1. The window and colour stacks are strictly last-in, first-out; a routine
//     that pushes restores before it returns.
//  2. A WindowSave's buffer holds exactly size bytes from pc::HeapAlloc
//     (rows top to bottom, cells as character/attribute pairs), or is nullptr
//     with size 0.
//  3. Pushing a window draws nothing and does not change the text window.
#pragma once
#include <cstdint>
#include <string>

// ---- Screen geometry and primitives (absolute positions, no clipping) -------

// Rows of the screen: the BIOS last-row byte (0040:0084) + 1, never below 25.
int ScreenRows();
// True when the video mode is not 7 and the adapter is a colour one.
bool IsColorScreen();
// Stores the characters of text (up to 255) with one attribute from (row, col)
// onward. REQUIRES: the cells lie on the screen.
void FastWrite(const std::string& text, int row, int col, uint8_t attr);
// Sets the attribute of count cells from (row, col) onward; characters stay.
// REQUIRES: the cells lie on the screen.
void FastAttr(int count, int row, int col, uint8_t attr);
// Word copies between the cell buffer and memory. offset is a byte offset in
// the buffer (cell (r, c) from 1 at ((r-1)*80 + c-1)*2); a word is one cell,
// character in the low byte of memory, attribute in the next. REQUIRES:
// buffer holds 2 x words bytes; words past the last cell of the screen are
// not copied (those bytes of buffer are left as they were).
void ScreenToBuffer(int offset, void* buffer, int words);
void BufferToScreen(const void* buffer, int offset, int words);

// ---- Placing text (current convention, relative to the text window) ---------

// True after SetRowColOrder(1): positions are row first, both from 0.
extern bool RowColOrder;
// Row for one-line messages of other subsystems (READ's range message, the
// pack message), in the current convention. Default 1.
extern int MessageRow;

// Writes text in the standard attribute; a row of 0 is taken as 1. The
// cursor is left just after the text (column col + length, same row).
void SayAt(int col, int row, const std::string& text);
// Blanks in the standard attribute from (col, row) to the text window's right
// edge; the cursor is put at (col, row).
void ClearToEol(int col, int row);
// Sets count cells from (col, row) to attribute fg + 16 x bg (colour pair
// rules below), characters untouched. Used to mark menu hot letters.
void ColorArea(int col, int row, int count, int fg, int bg);
// RowColOrder := (flag == 1); MessageRow follows (decremented when switched
// on and not 0, incremented when switched off).
void SetRowColOrder(int flag);
// Console cursor column / row in whole-screen terms (window offset added).
int WhereXAbs();
int WhereYAbs();
// Converts a position given in the current convention to a window-relative
// column-first pair from 1 (row-first: column := second + 1, row := first
// + 1, clamped to 1..80 and 1..ScreenRows()). Column-first: unchanged.
void ConvertPosition(int first, int second, int& col, int& row);

// ---- Cursor ------------------------------------------------------------------

// Sets the hidden cursor shape 2020h.
void HideCursor();
// Hides the cursor, first saving the current shape (unless the saved shape is
// already 2020h). Pair with RestoreCursor.
void SaveHideCursor();
// Puts the shape saved by SaveHideCursor back (on a monochrome mode a saved
// 0607h becomes 0C0Dh).
void RestoreCursor();

// ---- Colour state --------------------------------------------------------------
// A colour pair (fg, bg) becomes an attribute as the console's TextColor and
// TextBackground combine it: fg >= 16 gives its low nibble plus blink, bg
// keeps its low three bits.

extern uint8_t StandardAttr;   // SAY text, frames, titles, cleared areas; 07h
extern uint8_t EnhancedAttr;   // GET fields at rest; 70h
extern uint8_t ActiveGetAttr;  // GET being edited; 0 = use EnhancedAttr
extern uint8_t ShadowColor;    // foreground of the right-hand shadow; 8
// 0: every box opens with the animation; 2: only styles with bit 6 set;
// 1 or any other value: never. Default 2.
extern uint8_t ExplodeMode;
extern int ExplodeDelay;  // ms between animation steps; default 20
extern bool ClearBoxes;   // clear a box's rectangle before its frame; on

// Attribute of a colour pair by the rule above.
uint8_t ColorAttr(int fg, int bg);
// Enhanced := (enhFg, enhBg), then standard := (stdFg, stdBg); the console's
// TextAttr is left equal to the new standard attribute.
void SetColors(int stdFg, int stdBg, int enhFg, int enhBg);
// The four numbers back (foreground = low nibble, background = high nibble).
void GetColors(int& stdFg, int& stdBg, int& enhFg, int& enhBg);
// ActiveGetAttr := fg + 16 x bg.
void SetActiveGetColor(int fg, int bg);
// Saves standard, enhanced, active-GET and text attributes on the colour
// stack (one heap entry). No heap: 217 "[PushColors]", nothing changes.
void PushColors();
// Restores them and frees the entry. Empty: 218 "Empty Colors Stack
// [PopColors]", nothing changes.
void PopColors();
// Number of entries on the colour stack (0 when empty).
int ColorStackDepth();

// ---- Window stack and saved areas ----------------------------------------------

// A saved rectangle. Owned by whoever holds it; a zero-initialised record is
// empty. Frees nothing by itself: RestoreArea (without keep) or PopWindow
// gives the buffer back.
struct WindowSave {
  uint8_t left = 0, top = 0, right = 0, bottom = 0;  // absolute, from 1
  uint8_t* buffer = nullptr;                         // size bytes from pc::HeapAlloc, or nullptr
  uint16_t size = 0;                                 // (right-left+1) * 2 * (bottom-top+1)
  uint8_t keep = 0;                                  // non-zero: RestoreArea keeps the buffer
  WindowSave* next = nullptr;                        // record below on the window stack
};

// Saves the rectangle (absolute; 255 in any coordinate = the current text
// window) into save, replacing its contents (REQUIRES: save holds no buffer).
// No heap: 217 "Insufficient Memory to Push Window [PushWindow]", buffer
// nullptr, size 0.
void SaveArea(int left, int top, int right, int bottom, WindowSave& save);
// Copies the saved cells back; frees the buffer unless keep is set. Nothing
// when the save is empty.
void RestoreArea(WindowSave& save);
// Saves a rectangle on top of the window stack (255 = current text window).
// No heap for the record: 217 "Insufficient Memory [PushWindow]".
void PushWindow(int left, int top, int right, int bottom);
// Restores and frees the top window. Empty: 218 "Empty Window Stack
// [PopWindow]".
void PopWindow();
// Number of saved areas on the window stack (0 when empty).
int WindowStackDepth();

// ---- Boxes -------------------------------------------------------------------
// Style byte: frame number in bits 0-5 (0 none, 1 single, 2 double, 3 solid
// block, 4 double sides, 5 double top and bottom; others = 1), bit 6 asks
// for the opening animation, bit 7 for a drop shadow.

// Draws a framed box in the standard attribute at corners given in the
// current convention (absolute in the column-first one), with an optional
// title centred on the top row; animates per ExplodeMode, pausing
// ExplodeDelay ms (pc::Delay) between steps. Cursor, text window and
// RowColOrder are as before afterwards.
void DrawBox(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
// One frame at absolute corners: clear (ClearBoxes), frame, shadow, title.
void DrawFrame(int left, int top, int right, int bottom, uint8_t style, const std::string& title);

// ---- Start-up ------------------------------------------------------------------
// True when the keyboard is an enhanced (101-key) one (bit 4 of 0040:0096).
extern bool EnhancedKeyboard;
// Window module start-up: resets the colour state and both stacks to their
// initial values, notes the keyboard type and the cursor shape, installs the
// table engine's coordinate-order hook. Call after the console layer.
void InitWindows();

// The console layer: text window, cursor, text attribute, clearing, writing
// with wrap and scroll inside the window, sound and delay - over the cell
// buffer. Coordinates are from 1, relative to the current window, as in the
// runtime's console unit of the PC.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// Current text attribute used by Write/ClrScr/ClrEol.
extern uint8_t TextAttr;
// Window corners, absolute, from 0: low byte column, high byte row.
extern uint16_t WindMin, WindMax;

// Sets the text window (absolute columns/rows from 1); ignored when the
// corners are out of the screen or crossed. Moves the cursor to 1,1.
void Window(int x1, int y1, int x2, int y2);
void GotoXY(int x, int y);  // relative to the window; ignored outside
int WhereX();               // cursor column within the window, from 1
int WhereY();               // cursor row within the window, from 1
void ClrScr();              // window filled with blanks in TextAttr
void ClrEol();              // from cursor to window's right edge
// Inserts a blank row (TextAttr) at the cursor row, moving the rows below
// down inside the window; DelLine removes the cursor row, moving them up.
void InsLine();
void DelLine();
// Writes text at the cursor in TextAttr. CR returns to column 1, LF moves down
// a row, BEL (7) rings the bell, BS moves back one; text wraps at the right
// edge and the window scrolls up at the bottom.
void Write(const std::string& text);
void WriteLn(const std::string& text = "");
// Tone on / off. A tone becomes one terminal bell; tones are recorded for tests.
void Sound(int hz);
void NoSound();
void TextColor(int fg);  // keeps background, fg 0-15 (+128 blink)
// bg 0-7. Text written through Write/WriteLn after the full screen has been
// left (the closing message, the error screen) goes to stdout, where it stays
// readable in the user's terminal.
void TextBackground(int bg);

}  // namespace pc

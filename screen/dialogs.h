// Message dialogs and the progress window.
//
// MessageBox shows every message, question and notice: a framed box centred
// on the screen with one or more lines (";" ends a line) and, on request, a
// row of buttons. It returns at once leaving the box (modes 0 and 1, removed
// by the next MessageBox or CloseDialog) or waits for a key, a button or a
// time-out and returns the upper-case letter of the answer.
#pragma once
#include <cstdint>
#include <string>

// The text helpers once declared here (Upper, LTrim, IntToStr, ...) are in
// screen/texthelp.h; it stays included for the code that reached them here.
#include "screen/texthelp.h"

// ---- Message dialogs -------------------------------------------------------------

// Left border column and top row of the last box, in the caller's convention
// (one less in the row-first one). SetDialogFrame also sets LastDialogTop.
extern int LastDialogLeft;
extern int LastDialogTop;

// Shows text (";" separates lines; "CENTERTEXT" centres every line;
// "TIMEOUT=n " waits at most n seconds; codes 0-5 change colours in a line
// holding a code 0) and waits as options say (the mode strings are the
// one-character strings of codes 0-4, e.g. std::string(1, '\0')):
//   contains "BUTTONS=" - the following words are buttons; returns the chosen
//                         button's letter, 27 for Esc;
//   "\x00" / "\x01"     - mode 0 / 1: draw, return 0 at once (1 keeps the
//                         cursor hidden); the box stays until the next call;
//   "\x02".."\x04"      - any key, " Press any key... " on the bottom border
//                         (3 scrolls it, 4 blinks it);
//   ""                  - any key;
//   anything else       - the accepted answer characters (any case).
// Returns the upper-cased key (an extended key as 128 + scan), 0 after a
// time-out, 0 for modes 0 and 1 and for an empty text. Screen, colours,
// cursor and convention are restored before it returns (except in modes 0/1).
uint8_t MessageBox(const std::string& text, const std::string& options);
// Removes a box left by mode 0 or 1 and restores the cursor shape of the last
// dialog. Nothing when none is open.
void CloseDialog();
// Dialog top row (255 = centred; row-first convention: a top other than 255
// is taken plus 1), box style and title (<= 80). Sets LastDialogTop.
void SetDialogFrame(int top, uint8_t style, const std::string& title);
// Colour pairs of the border and title, and of the message lines, for the
// next boxes (initially 0 on 7 both).
void SetDialogColors(int frameFg, int frameBg, int textFg, int textBg);
// Colour pairs of a button at rest (initially 0 on 7) and of the current
// button (initially 15 on 0), for the next boxes.
void SetButtonColors(int fg, int bg, int selectedFg, int selectedBg);
// Number of boxes left open by modes 0 and 1.
int OpenDialogCount();

// ---- Progress window -----------------------------------------------------------

// Starts the progress display for the current work area (needs an alias and
// at least 2 records): installs the table engine's record-read hook and opens
// the window; every record read of a new record in that area advances the bar.
void StartProgress();
// Removes the window (restores what it covered) and the hook.
void StopProgress();
// Window rectangle, style and title. left == 254 keeps the rectangle. Row-
// first convention: the corners are converted. "WITHSCALE" in the title
// switches the percentage scale on and is removed from it.
void SetProgressWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
// Colour pairs of the window (frame, title, scale) and of the bar for the
// next StartProgress (initially 7 on 0 both). Half-cell bars are drawn in the
// bar foreground on the frame background.
void SetProgressColors(int frameFg, int frameBg, int barFg, int barBg);
// Character of the bar; DDh (the initial value) draws half-cell steps with
// full blocks (DBh) and a left half block (DDh).
extern uint8_t ProgressFill;
// True while the progress display is on.
bool ProgressActive();
// The scale text for an inner width ("" when none fits); see the window.
std::string ProgressScale(int innerWidth);
// The record-read hook itself (what StartProgress installs).
void ProgressReadHook();

// Dialog module start-up: settings to their initial values, colour-screen
// check for button shadows, empty progress save area.
void InitDialogs();

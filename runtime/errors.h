// The error table, RaiseError, the error screen and the key-waiting routines.
//
// Failures are not returned and no exceptions are used: a routine that meets a
// fault calls RaiseError with a number of the one error table and a context
// text ending with the routine's name in square brackets. With the error
// screen on (the default) the error screen ends the program with the number
// as exit code; a caller that switches it off tests ErrorNumber afterwards.
#pragma once
#include <cstdint>
#include <string>

// ---- Engine-wide error state ------------------------------------------------
extern uint16_t ErrorNumber;        // last error, 0 = none
extern std::string ContextText;     // up to 255 characters
extern bool ErrorScreenOn;          // default true
extern bool PauseOnError;           // default false
extern void (*ErrorScreenHook)();   // called instead of the error screen
extern void (*HelpProc)(uint8_t scan);  // called with the scan code of a help key
extern bool HelpOn;                 // default false
extern uint8_t HelpKeys[3];         // default 187, 212, 222
extern void (*IdleProc)();          // called while KeyReady finds no key
extern bool ExtendedKeyPending;     // GetKey returned the 0 of an extended key; its scan code is next
extern uint8_t InputContext;        // set by screen components while waiting
extern uint8_t LastKeyChar, LastKeyScan;  // the key KeyReady last peeked at

// Text of an error number ("Undefined error" for unlisted ones).
std::string ErrorText(uint16_t number);
// ErrorNumber := number, ContextText := text (cut to 255); with the error
// screen on, ShowErrorScreen (which does not return unless a hook is set).
void RaiseError(uint16_t number, const std::string& text);
// With ErrorScreenHook set, calls it and returns; with ErrorNumber 0 returns.
// Otherwise: a bell and a line end at the cursor; a yellow-on-black window
// over rows 1 to lines + 5 (lines = 1 + line feeds of the context text, + 1
// with PauseOnError; kept on the screen) showing an empty line, "Program
// halted.", "Error # nnn (text)", the context text (then emptied), with
// PauseOnError "Press any key to continue." and a wait for a fresh key, and a
// row of 80 '-'; then the full-screen window, the cursor at column 1 of row
// lines + 6, and pc::Halt(ErrorNumber) (exit code: its low 8 bits).
void ShowErrorScreen();
// Returns the context text and empties it.
std::string TakeErrorText();

// True when a key waits (or the second half of an extended key is pending);
// the waiting key is left in the queue and noted in LastKeyChar/LastKeyScan.
// No key: IdleProc (when set) runs, with the cursor and TextAttr put back
// afterwards; false. A help key (HelpOn, InputContext not 0, 8 or 9,
// character 0, scan code in HelpKeys): every waiting key is removed, HelpProc
// runs with the scan code (error 220 "VANTO Internal Error: NIL Help Proc"
// without one); false.
bool KeyReady();
// Waits for a key (through KeyReady, never spinning) and returns its
// character; 0 for the first half of an extended key, whose scan code the
// next GetKey returns (ExtendedKeyPending meanwhile).
uint8_t GetKey();

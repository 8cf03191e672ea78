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
extern void (*HelpProc)(uint8_t scan);
extern bool HelpOn;                 // default false
extern uint8_t HelpKeys[3];         // default 187, 212, 222
extern void (*IdleProc)();          // called while KeyReady finds no key
extern bool ExtendedKeyPending;
extern uint8_t InputContext;        // set by screen components while waiting
extern uint8_t LastKeyChar, LastKeyScan;  // the key KeyReady last peeked at

// Text of an error number ("Undefined error" for unlisted ones).
std::string ErrorText(uint16_t number);
// ErrorNumber := number, ContextText := text (cut to 255); with the error
// screen on, ShowErrorScreen (which does not return unless a hook is set).
void RaiseError(uint16_t number, const std::string& text);
// Shows the error screen and ends the program (see the error screen layout);
// with ErrorScreenHook set, calls it and returns; with ErrorNumber 0 returns.
void ShowErrorScreen();
// Returns the context text and empties it.
std::string TakeErrorText();

// True when a key waits (or the second half of an extended key is pending).
bool KeyReady();
// Waits for a key and returns its character; 0 for the first half of an
// extended key, whose scan code the next GetKey returns.
uint8_t GetKey();

// Internal glue between the modules of the emulated PC. Not for use outside
// platform/: the public headers beside this one are the interface.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace pc::detail {

// ---- start-up state -------------------------------------------------------
// Resets each module to its start state (called by StartPlatform and
// StartTestPlatform, in this order).
void ResetBios(bool mono, int rows);
void ResetVideo(bool mono, int rows);
void ResetKeyboard();
void ResetClock(bool manual);
void ResetConsole();
void ResetFiles(bool test);  // test: the fault backend, disarmed
void ResetHeap();
void ResetPrinter(bool test);
void ResetExitChain();
void ResetTestTerminal();

// Takes the character set (LC_CTYPE) from the user's locale - the encoding
// of glyphs and typed characters - and only that: numbers, dates and sorting
// keep the "C" rules (national formats follow the DOS country code, and
// printf/strtod keep '.' as the decimal point). When the locale named is not
// installed but is a UTF-8 one, C.UTF-8 stands in for it.
void UseTerminalCharacterSet();

// The active backend: the test double, or the curses backend once started.
void UseTestTerminal();
// The batch backend: renders nothing; a key wait ends the process (Halt 1).
void UseBatchTerminal();
void SetActiveTerminal(Terminal* t);
// Starts the curses backend on the user's terminal (ends the process with a
// message when there is no usable terminal).
void StartCursesTerminal();
// The crash signals' handler of the curses backend (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL): resets the terminal, then hands the signal on to
// the action that was in place before (the default, or a sanitizer's
// handler with its report). Installed by StartCursesTerminal.
void InstallCrashHandlers();
// True while the real full screen is shown (started and not yet left).
bool ScreenActive();
// Real backend: renders when the last render is at least ms old.
void RenderIfDue(int ms);
// Whether the terminal shows colours (ColorAdapter is false without them).
void SetTerminalColors(bool colors);

// ---- BIOS data area -------------------------------------------------------
// The 256 bytes without the tick-count refresh of BiosData().
uint8_t* RawBiosData();

// ---- keyboard -------------------------------------------------------------
// Puts a key with the shift state it was typed with (bits 0-3 of the flags
// byte, which take that value when the key is read).
void PushKeyWithShift(uint8_t ch, uint8_t scan, uint8_t shift);
// Number of keys waiting.
size_t QueuedKeys();
// Toggles the emulated Scroll Lock flag.
void ToggleScrollLock();

// ---- clock ----------------------------------------------------------------
// Milliseconds of the platform's monotonic clock (manual clock in tests).
int64_t MonotonicMs();
// Advances the manual clock (no effect on the real clock).
void AdvanceManual(int64_t ms);
bool ManualClock();

// ---- signals --------------------------------------------------------------
// Signal that asked the program to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT), 0
// when none. Checked at key polls and delays, which then end the program
// through Halt (exit handlers run, the terminal is restored).
int PendingTermination();
void CheckTermination();

// ---- exit path ------------------------------------------------------------
// The text of the used screen rows (first to last non-blank), each row with
// trailing blanks removed, a run of blank rows between them as one empty
// line, encoded for the user's terminal (UTF-8 or ASCII).
std::string ScreenText(bool utf8);
// Leaves the full screen once and prints the final screen text to stdout.
void LeaveAndShowFinalScreen();
// Console text written while the full screen is not active goes here.
void WriteToStdout(const std::string& cp437_text);
bool Utf8Locale();

// ---- printer --------------------------------------------------------------
void FlushAllPrinters();

// ---- sound ----------------------------------------------------------------
// A delay of ms milliseconds: records the tone that sounds during it.
void NoteDelay(int ms);
void RingBell();

}  // namespace pc::detail

// The exit-procedure chain and Halt.
#pragma once
#include <functional>

namespace pc {

using ExitHandler = void (*)();
// Adds a handler; handlers run in reverse order of adding at Halt.
void AddExitHandler(ExitHandler h);
// Runs the exit handlers (newest first), leaves the full screen (the text of
// the last screen rows written by the program - closing message, error
// screen - is printed to the user's terminal), and ends the process with
// code & 0xFF. Never returns.
[[noreturn]] void Halt(int code);

// Tests: instead of ending the process, Halt runs the handlers and then calls
// the hook (which must not return, e.g. it throws). nullptr restores exit.
void SetHaltHook(std::function<void(int)> hook);

}  // namespace pc

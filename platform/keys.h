// Terminal input -> PC keys (internal to platform/ and its tests).
//
// The key map is built for the terminal of the current curses screen: each PC
// key is found through its curses key code, its terminfo capability names
// (tigetstr + key_defined, so modified keys get whatever code this TERM gives
// them) and, where the terminfo has no entry, a sequence bound with
// define_key. DecodeKey (terminal.h) reads the map.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyboard.h"

namespace pc::detail {

// Builds the key map for the current curses screen (after keypad(TRUE)).
void BuildKeyMap();
// Reads the input the terminal has sent into the key queue, waiting at most
// timeout_ms for the first event (0 = only what is there). ESC followed by a
// byte that is already waiting is Alt + that key; an unknown escape sequence
// is dropped whole. The Scroll Lock stand-in toggles the flag instead of
// being queued. Returns true when the terminal was resized meanwhile.
bool ReadTerminalInput(int timeout_ms);
// Whether keys typed now are queued (false while the "too small" notice is up).
void SetInputDiscarded(bool discard);

// The Scroll Lock stand-in: "F1".."F12", "C-]", "C-\", "C-^", "C-_",
// "C-@", or "none". Returns false (and keeps the old key) for a name it does
// not know. The default is F12 (PAGINOR_SCROLL_LOCK_KEY).
bool SetScrollLockKey(const std::string& name);
// True for the key that stands for Scroll Lock.
bool IsScrollLockKey(Key k);

}  // namespace pc::detail

// BIOS keyboard: a queue of (character, scan code) and the flags byte.
//
// Plain keys carry their character and scan code; extended keys (arrows,
// function keys, Alt- combinations) carry character 0 and their scan code.
// The flags byte lives at 0040:0017 (BiosData): bits 0-3 shift states,
// bit 4 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 Insert toggles. The terminal
// reports no lock states: the emulated Scroll Lock toggles on one key that the
// program never reads otherwise (PAGINOR_SCROLL_LOCK_KEY, see README).
// Keys from the terminal also set the shift bits 0-3 as they were typed
// (Shift + arrow: Left Shift, Ctrl + Shift + arrow: Right Shift, Ctrl-letter:
// Ctrl, Alt-key: Alt) when they are read; scripted keys leave those bits alone.
#pragma once
#include <cstdint>

namespace pc {

struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

enum : uint8_t {
  kFlagRightShift = 0x01,
  kFlagLeftShift = 0x02,
  kFlagCtrl = 0x04,
  kFlagAlt = 0x08,
  kFlagScrollLock = 0x10,
  kFlagNumLock = 0x20,
  kFlagCapsLock = 0x40,
  kFlagInsert = 0x80,
};

// INT 16h function 1: true when a key waits; *k receives it without removing
// it. Polls the terminal (without blocking) and delivers due timer ticks.
bool PeekKey(Key* k);
// INT 16h function 0: waits for a key and removes it. While waiting the screen
// is brought up to date, ticks are delivered and the process sleeps briefly
// between polls (it never spins).
Key ReadKey();
// Discards every waiting key.
void FlushKeys();
// Flags byte at 0040:0017.
uint8_t KeyFlags();
void SetKeyFlags(uint8_t f);

// Puts a key at the end of the queue (the terminal backend and tests use it).
void PushKey(uint8_t ch, uint8_t scan);
// Scan code of a plain character as a PC keyboard gives it (letters, digits,
// punctuation, control characters); 0 when it has none.
uint8_t ScanCodeOf(uint8_t ch);

}  // namespace pc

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

// Scan codes of the PC keyboard, named once (the second byte of a Key; an
// extended key has character 0). The menus, forms, pick lists, browse and the
// editor compare against these names, never against bare numbers.
enum ScanCode : uint8_t {
  kScanEsc = 0x01,
  kScanBackspace = 0x0E,
  kScanTab = 0x0F,  // also Shift-Tab, with character 0
  kScanEnter = 0x1C,
  kScanSpace = 0x39,
  kScanF1 = 0x3B,
  kScanF2 = 0x3C,
  kScanF3 = 0x3D,
  kScanF4 = 0x3E,
  kScanF5 = 0x3F,
  kScanF6 = 0x40,
  kScanF7 = 0x41,
  kScanF8 = 0x42,
  kScanF9 = 0x43,
  kScanF10 = 0x44,
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPgUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPgDn = 0x51,
  kScanIns = 0x52,
  kScanDel = 0x53,
  kScanShiftF1 = 0x54,  // .. Shift-F10 0x5D
  kScanCtrlF1 = 0x5E,   // .. Ctrl-F10 0x67
  kScanAltF1 = 0x68,    // .. Alt-F10 0x71
  kScanCtrlLeft = 0x73,
  kScanCtrlRight = 0x74,
  kScanCtrlEnd = 0x75,
  kScanCtrlPgDn = 0x76,
  kScanCtrlHome = 0x77,
  kScanCtrlPgUp = 0x84,
  kScanF11 = 0x85,
  kScanF12 = 0x86,
  kScanCtrlUp = 0x8D,
  kScanCtrlDown = 0x91,
};

// Characters of the control keys (the first byte of a Key).
enum KeyChar : uint8_t {
  kCharCtrlA = 0x01,  // Ctrl-letter n is n - 'A' + 1
  kCharBackspace = 0x08,
  kCharTab = 0x09,
  kCharEnter = 0x0D,
  kCharEsc = 0x1B,
  kCharSpace = 0x20,
};
// Character of Ctrl + letter ('A'..'Z', either case).
constexpr uint8_t CtrlKey(char letter) { return uint8_t((letter & 0x1F)); }
// Scan code of function key n (1..12), its Shift-, Ctrl- and Alt- forms (1..10).
constexpr uint8_t FunctionScan(int n) { return n <= 10 ? uint8_t(kScanF1 + n - 1) : uint8_t(kScanF11 + n - 11); }
constexpr uint8_t ShiftFunctionScan(int n) { return uint8_t(kScanShiftF1 + n - 1); }
constexpr uint8_t CtrlFunctionScan(int n) { return uint8_t(kScanCtrlF1 + n - 1); }
constexpr uint8_t AltFunctionScan(int n) { return uint8_t(kScanAltF1 + n - 1); }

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

// The emulated PC: the services that the engine once took from the BIOS and DOS.
//
// Layering: everything above platform/ reaches video, keyboard, timer, files,
// memory, printer and the exit chain only through the headers of this folder.
// Only platform/*.cpp includes curses, termios or POSIX headers.
//
// Each service has a real backend (the terminal, the system clock, POSIX files)
// and a test double (a scripted key queue, a clock the test advances, a heap
// budget), chosen at start-up by StartPlatform / StartTestPlatform.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// ---- BIOS data area (segment 0040h), the bytes the engine reads and writes ---
// Offsets of the fields in use; the whole 256-byte area is addressable.
enum : uint16_t {
  kBdaKeyFlags = 0x17,      // shift/toggle flags byte (see keyboard.h)
  kBdaCursorShape = 0x60,   // word: start scan line in high byte, end in low byte
  kBdaCrtcPort = 0x63,      // word: 3D4h for colour, 3B4h for monochrome
  kBdaTickCount = 0x6C,     // dword: timer ticks since midnight (18.2065/s)
  kBdaLastRow = 0x84,       // byte: last screen row (rows - 1)
  kBdaKeyboardType = 0x96,  // byte: bit 4 set = enhanced (101-key) keyboard
};

// The 256 bytes of the BIOS data area. Reads of the tick count bring it up to
// date first (see clock.h: the count is derived from the clock at safe points).
uint8_t* BiosData();
uint8_t BiosByte(uint16_t off);
void SetBiosByte(uint16_t off, uint8_t v);
uint16_t BiosWord(uint16_t off);
void SetBiosWord(uint16_t off, uint16_t v);

// ---- Start-up ---------------------------------------------------------------
// Real platform: terminal backend (ncursesw), system clock, real files.
// Reads the PAGINOR_* settings. Takes only the character set (LC_CTYPE) from
// the user's locale; numbers, dates and sorting keep the C rules, so printf
// and strtod keep '.' as the decimal point (national formats follow the DOS
// country code). Safe to call once per process.
void StartPlatform();
// Test platform: in-memory terminal double, manual clock, 25 rows, colour
// (mode 3) unless mono is true. Resets every service to its start state, so
// each test may call it again.
void StartTestPlatform(bool mono = false);
// True when the test doubles are active.
bool IsTestPlatform();
// Batch platform, for runs without a screen (export, import): the system
// clock and real files, the cell buffer kept in memory and never shown;
// console text stays in the cell buffer (nothing reaches stdout). A wait for
// a key cannot be served: it writes one line to stderr and ends the process
// through Halt with exit code 1. Safe to call once per process, instead of
// StartPlatform.
void StartBatchPlatform();
// True after StartBatchPlatform.
bool IsBatchPlatform();

// Environment setting PAGINOR_<name>, or def when unset or empty.
std::string Setting(const std::string& name, const std::string& def);
long SettingNumber(const std::string& name, long def);

}  // namespace pc

// The terminal backend behind video and keyboard, and its test double.
//
// The real backend (ncursesw) renders the cell buffer, decodes terminal key
// sequences into PC keys, keeps the "needs 80 x 25" notice while the terminal
// is too small and restores the terminal on every way out. The test double
// records what would have been shown and takes keys from a script.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Show every changed cell and the cursor.
  virtual void Render() = 0;
  // Move waiting terminal input into the key queue; wait at most timeout_ms
  // for some (0 = do not wait).
  virtual void Pump(int timeout_ms) = 0;
  // One audible bell.
  virtual void Bell() = 0;
  // Leave the full screen: the terminal is back in its normal state, and
  // text written to stdout afterwards stays readable. Idempotent.
  virtual void Leave() = 0;
};

Terminal& ActiveTerminal();

// True when both standard input and standard output are terminals, so the
// full screen can be drawn and typed at.
bool HasTerminal();

// ---- Test double (active after StartTestPlatform) ---------------------------
// Keys the test scripts are read from the key queue (PushKey / TypeKeys).
// When a program waits for a key and the queue is empty, the double advances
// the manual clock by IdleAdvanceMs (default 55 ms, about one tick) per poll,
// and after IdleLimit polls (default 100000) it fails the test loudly.
void TypeText(const std::string& text);  // plain characters
void SetIdleAdvanceMs(int ms);
void SetIdleLimit(long polls);
int BellCount();  // bells rung so far
struct Tone {
  int hz;
  int ms;
};
std::vector<Tone> TonesPlayed();  // Sound/Delay pairs recorded

// ---- Key decoding (shared by the real backend and its tests) ----------------
// One terminal input event: a curses key code (is_function_key) or a typed
// character (Unicode code point), with alt set when an ESC came just before it.
struct KeyEvent {
  bool is_function_key;
  int code;
  bool alt = false;
};
// Decodes one terminal input event to a PC key and the shift bits (0040:0017
// bits 0-3) it was typed with. Returns false when the event maps to no key.
// Curses key codes are looked up in the key map of the terminal in use (built
// when the curses backend starts); characters need no map.
struct Key;
bool DecodeKey(const KeyEvent& ev, Key* key, uint8_t* shift);

// ---- Glyphs and colours (shared by the real backend and its tests) ----------
// Unicode code point of a CP437 character as the screen shows it (00 -> blank).
char32_t Cp437ToUnicode(uint8_t ch);
// CP437 byte of a typed Unicode character; -1 when it has none.
int UnicodeToCp437(char32_t u);
// Appends the UTF-8 encoding of code point u to *out.
void AppendUtf8(std::string* out, char32_t u);
// ASCII/line-drawing fallback of a CP437 character for non-UTF-8 locales.
char Cp437Fallback(uint8_t ch);

}  // namespace pc

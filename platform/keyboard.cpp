// BIOS keyboard: the key queue and the flags byte at 0040:0017.
#include "platform/keyboard.h"

#include <deque>

#include "platform/clock.h"
#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace pc {
namespace {

constexpr uint8_t kKeepShift = 0xFF;

struct QueuedKey {
  Key key;
  uint8_t shift;  // bits 0-3 of the flags while the key was typed, or kKeepShift
};

std::deque<QueuedKey> g_queue;

void Push(uint8_t ch, uint8_t scan, uint8_t shift) {
  // The BIOS flips the Insert toggle when the Ins key is pressed.
  if (scan == 0x52 && (ch == 0 || ch == 0xE0)) {
    SetKeyFlags(uint8_t(KeyFlags() ^ kFlagInsert));
  }
  g_queue.push_back({{ch, scan}, shift});
}

// How long one wait for input lasts before the ticks are brought up to date.
int WaitSlice() { return 20; }

}  // namespace

namespace detail {

void ResetKeyboard() { g_queue.clear(); }

void PushKeyWithShift(uint8_t ch, uint8_t scan, uint8_t shift) { Push(ch, scan, uint8_t(shift & 0x0F)); }

size_t QueuedKeys() { return g_queue.size(); }

void ToggleScrollLock() { SetKeyFlags(uint8_t(KeyFlags() ^ kFlagScrollLock)); }

}  // namespace detail

bool PeekKey(Key* k) {
  detail::CheckTermination();
  if (g_queue.empty()) ActiveTerminal().Pump(0);
  TickPoint();
  detail::CheckTermination();
  if (g_queue.empty()) return false;
  if (k != nullptr) *k = g_queue.front().key;
  return true;
}

Key ReadKey() {
  for (;;) {
    detail::CheckTermination();
    if (!g_queue.empty()) break;
    ActiveTerminal().Render();
    ActiveTerminal().Pump(WaitSlice());
    TickPoint();
  }
  QueuedKey q = g_queue.front();
  g_queue.pop_front();
  if (q.shift != kKeepShift) {
    SetKeyFlags(uint8_t((KeyFlags() & 0xF0) | q.shift));
  }
  return q.key;
}

void FlushKeys() {
  if (!IsTestPlatform()) ActiveTerminal().Pump(0);  // what was typed so far goes too
  g_queue.clear();
}

uint8_t KeyFlags() { return BiosByte(kBdaKeyFlags); }
void SetKeyFlags(uint8_t f) { SetBiosByte(kBdaKeyFlags, f); }

void PushKey(uint8_t ch, uint8_t scan) { Push(ch, scan, kKeepShift); }

uint8_t ScanCodeOf(uint8_t ch) {
  static const char* const kRows[] = {
      // characters, scan code from the first entry's position
      "qwertyuiop",
      "asdfghjkl",
      "zxcvbnm",
  };
  static const uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
  if (ch >= 'A' && ch <= 'Z') ch = uint8_t(ch - 'A' + 'a');
  if (ch >= 1 && ch <= 26) {
    switch (ch) {
      case 0x08: return 0x0E;  // Backspace
      case 0x09: return 0x0F;  // Tab
      case 0x0D: return 0x1C;  // Enter
      case 0x0A: return 0x1C;  // Ctrl-Enter
      default: ch = uint8_t(ch - 1 + 'a');
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != '\0'; ++i) {
      if (kRows[r][i] == char(ch)) return uint8_t(kRowStart[r] + i);
    }
  }
  switch (ch) {
    case 0x00: return 0x03;  // Ctrl-@
    case 0x1B: return 0x01;  // Esc
    case 0x1C: return 0x2B;  // Ctrl-Backslash
    case 0x1D: return 0x1B;  // Ctrl-]
    case 0x1E: return 0x07;  // Ctrl-^
    case 0x1F: return 0x0C;  // Ctrl-_
    case 0x7F: return 0x0E;  // Ctrl-Backspace
    case '1':
    case '!': return 0x02;
    case '2':
    case '@': return 0x03;
    case '3':
    case '#': return 0x04;
    case '4':
    case '$': return 0x05;
    case '5':
    case '%': return 0x06;
    case '6':
    case '^': return 0x07;
    case '7':
    case '&': return 0x08;
    case '8':
    case '*': return 0x09;
    case '9':
    case '(': return 0x0A;
    case '0':
    case ')': return 0x0B;
    case '-':
    case '_': return 0x0C;
    case '=':
    case '+': return 0x0D;
    case '[':
    case '{': return 0x1A;
    case ']':
    case '}': return 0x1B;
    case ';':
    case ':': return 0x27;
    case '\'':
    case '"': return 0x28;
    case '`':
    case '~': return 0x29;
    case '\\':
    case '|': return 0x2B;
    case ',':
    case '<': return 0x33;
    case '.':
    case '>': return 0x34;
    case '/':
    case '?': return 0x35;
    case ' ': return 0x39;
    default: return 0;
  }
}

}  // namespace pc

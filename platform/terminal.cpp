// The terminal in use, the test double, and the text of the final screen.
#include "platform/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/video.h"

namespace pc {
namespace {

constexpr int kDefaultIdleAdvanceMs = 55;
constexpr long kDefaultIdleLimit = 100000;

// Stands in for a terminal without waiting in real time. An empty key queue makes Pump advance the
// manual clock and return, so loops that wait for time to pass still end. idle_polls counts empty
// pumps in a row; a queued key sets it back to 0.
class TestTerminal : public Terminal {
 public:
  void Render() override { ++renders; }
  void Pump(int timeout_ms) override {
    if (detail::QueuedKeys() != 0) {
      idle_polls = 0;
      return;
    }
    // Nobody types: time passes instead.
    detail::AdvanceManual(idle_advance_ms);
    // Counts before comparing, so the default limit of 100000 aborts on the 100001st empty pump in
    // a row, after about 5500 seconds of manual time at 55 ms each.
    if (++idle_polls > idle_limit) {
      std::fprintf(stderr,
                   "\n*** test platform: the program waited for a key %ld times and none was "
                   "scripted (PushKey/TypeText). Giving up.\n",
                   idle_polls);
      std::fflush(stderr);
      std::abort();
    }
  }
  void Bell() override {}
  void Leave() override { left = true; }

  long renders = 0;
  long idle_polls = 0;
  int idle_advance_ms = kDefaultIdleAdvanceMs;
  long idle_limit = kDefaultIdleLimit;
  bool left = false;
};

TestTerminal g_test_terminal;
// Starts at the test double, so ActiveTerminal() has an object to return before any start-up
// function has run.
Terminal* g_active = &g_test_terminal;

// A run without a screen: nothing is shown, and nobody can type.
class BatchTerminal : public Terminal {
 public:
  void Render() override {}
  void Pump(int) override {
    // Keys already queued can still be served; only a wait on an empty queue ends the run.
    if (detail::QueuedKeys() != 0) return;
    std::fprintf(stderr, "paginor: a key was asked for in a run without a screen\n");
    std::fflush(stderr);
    Halt(1);
  }
  void Bell() override {}
  void Leave() override {}
};

BatchTerminal g_batch_terminal;

void AppendGlyph(std::string* out, uint8_t ch, bool utf8) {
  if (utf8) {
    AppendUtf8(out, Cp437ToUnicode(ch));
  } else {
    out->push_back(Cp437Fallback(ch));
  }
}

// Keeps the final screen from being printed twice when LeaveAndShowFinalScreen is called again;
// ResetTestTerminal clears it.
bool g_left_shown = false;

}  // namespace

void AppendUtf8(std::string* out, char32_t u) {
  if (u < 0x80) {
    out->push_back(char(u));
  } else if (u < 0x800) {
    out->push_back(char(0xC0 | (u >> 6)));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    // Three-byte form, 4 + 6 + 6 bits: U+2550 gives E2 95 90.
    out->push_back(char(0xE0 | (u >> 12)));
    out->push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (u >> 18)));
    out->push_back(char(0x80 | ((u >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  }
}

Terminal& ActiveTerminal() { return *g_active; }

// Both ends must be terminals; redirecting either input or output makes this false.
bool HasTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

namespace detail {

void ResetTestTerminal() {
  g_test_terminal.renders = 0;
  g_test_terminal.idle_polls = 0;
  g_test_terminal.idle_advance_ms = kDefaultIdleAdvanceMs;
  g_test_terminal.idle_limit = kDefaultIdleLimit;
  g_test_terminal.left = false;
  g_left_shown = false;
}

void UseTestTerminal() { g_active = &g_test_terminal; }

void UseBatchTerminal() { g_active = &g_batch_terminal; }

// Keeps the bare pointer without owning it, so t must stay alive while it is active. Null goes
// back to the test double.
void SetActiveTerminal(Terminal* t) { g_active = t ? t : &g_test_terminal; }

bool Utf8Locale() {
  // Reports the character set of the current LC_CTYPE, so the answer depends on
  // UseTerminalCharacterSet having run before.
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

std::string ScreenText(bool utf8) {
  const Cell* cells = VideoCells();
  int rows = VideoRows();
  // Looks at characters only: a row of spaces, NULs or FFh counts as blank whatever its colours.
  auto blank_row = [&](int r) {
    for (int c = 0; c < kScreenCols; ++c) {
      uint8_t ch = cells[r * kScreenCols + c].ch;
      if (ch != ' ' && ch != 0 && ch != 0xFF) return false;
    }
    return true;
  };
  // On an empty screen first runs past last, the loop below never starts and the result is an
  // empty string.
  int first = 0, last = rows - 1;
  while (first <= last && blank_row(first)) ++first;
  while (last >= first && blank_row(last)) --last;
  std::string out;
  for (int r = first; r <= last; ++r) {
    // A run of blank rows between texts shows as one empty line.
    if (r > first && blank_row(r) && blank_row(r - 1)) continue;
    // Trailing blanks are cut. A blank row kept between texts ends at 0 and adds just its newline.
    int end = kScreenCols;
    while (end > 0) {
      uint8_t ch = cells[r * kScreenCols + end - 1].ch;
      if (ch != ' ' && ch != 0 && ch != 0xFF) break;
      --end;
    }
    for (int c = 0; c < end; ++c) AppendGlyph(&out, cells[r * kScreenCols + c].ch, utf8);
    out.push_back('\n');
  }
  return out;
}

void WriteToStdout(const std::string& cp437_text) {
  bool utf8 = Utf8Locale();
  std::string out;
  for (unsigned char ch : cp437_text) {
    // Bell, backspace, line feed and carriage return keep their control effect; every other code,
    // tab included, is written as its glyph.
    if (ch == 7 || ch == 8 || ch == 10 || ch == 13) {
      out.push_back(char(ch));
    } else {
      AppendGlyph(&out, ch, utf8);
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void LeaveAndShowFinalScreen() {
  // Asked before Leave(), because the answer has to describe the screen as it was before the
  // terminal was given back. The text is written after Leave() so that it lands on the normal
  // screen.
  bool was_active = ScreenActive();
  ActiveTerminal().Leave();
  if (!was_active || g_left_shown) return;
  g_left_shown = true;
  std::string text = ScreenText(Utf8Locale());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace detail

void TypeText(const std::string& text) {
  // Unsigned, so that codes from 80h up do not turn negative on their way to PushKey.
  for (unsigned char ch : text) PushKey(ch, ScanCodeOf(ch));
}

// A negative step becomes 0: manual time then stands still, but empty pumps still count towards
// the idle limit.
void SetIdleAdvanceMs(int ms) { g_test_terminal.idle_advance_ms = ms < 0 ? 0 : ms; }
void SetIdleLimit(long polls) { g_test_terminal.idle_limit = polls; }

}  // namespace pc

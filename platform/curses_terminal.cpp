// The real terminal backend: ncursesw on the user's terminal.
//
// Renders the cell buffer (only cells that changed since the last render),
// turns terminal input into PC keys, keeps a "needs 80 x 25" notice up while
// the terminal is too small, and restores the terminal on every way out:
// Halt and normal exit (atexit), SIGTERM/SIGHUP/SIGINT/SIGQUIT (a flag, then
// the normal exit path at the next key poll or delay; an input that has
// ended, without a hang-up signal, counts as SIGHUP), and crashes
// (SIGSEGV/SIGABRT/SIGBUS/SIGFPE/SIGILL: an async-signal-safe reset, then the
// signal goes on to the action that was there before, so a sanitizer's
// report still reaches the user).
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/exitchain.h"
#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/render.h"
#include "platform/video.h"

namespace pc {
namespace {

volatile sig_atomic_t g_term_signal = 0;
struct termios g_saved_termios;
bool g_have_termios = false;
bool g_halting = false;

const char kResetSequence[] = "\033[0m\033[?25h\033[?1l\033>\033[?1049l";

void OnTermSignal(int sig) { g_term_signal = sig; }

// The crash signals and the actions that were in place before ours (the
// default, or a sanitizer's handler, which prints its report).
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous_crash[sizeof kCrashSignals / sizeof kCrashSignals[0]] = {};

// Resets the terminal, puts the earlier action back and hands the signal on
// to it: a fault of the program (si_code > 0) happens again when the handler
// returns, now reaching that action with its own context; a signal that was
// sent is raised again.
void OnCrashSignal(int sig, siginfo_t* info, void*) {
  ssize_t n = write(STDOUT_FILENO, kResetSequence, sizeof kResetSequence - 1);
  (void)n;
  if (g_have_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  bool restored = false;
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i)
    if (kCrashSignals[i] == sig) restored = sigaction(sig, &g_previous_crash[i], nullptr) == 0;
  if (!restored) signal(sig, SIG_DFL);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class CursesTerminal : public Terminal {
 public:
  void Start() {
    if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
    use_extended_names(TRUE);
    g_have_termios = tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      std::fprintf(stderr, "paginor: cannot use this terminal (TERM=%s)\n",
                   std::getenv("TERM") ? std::getenv("TERM") : "");
      std::exit(1);
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    meta(stdscr, TRUE);
    utf8_ = detail::Utf8Locale();
    mono_ = VideoMode() == 7;
    colors_ = 0;
    if (!mono_ && has_colors()) {
      start_color();
      colors_ = COLORS;
      if (colors_ >= 16 && COLOR_PAIRS >= 129) {
        colors_ = 16;
        for (int p = 1; p <= 128; ++p) InitPair(p);
      } else if (colors_ >= 8) {
        colors_ = 8;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int p = 1; p < 64 && p < COLOR_PAIRS; ++p) InitPair(p);
      } else {
        colors_ = 0;
      }
    }
    detail::SetTerminalColors(colors_ > 0 || mono_);
    detail::BuildKeyMap();
    active_ = true;
    full_redraw_ = true;
    CheckSize();
    InstallSignals();
    std::atexit(AtExit);
  }

  void Render() override {
    if (!active_) return;
    if (too_small_) return;
    last_render_ms_ = NowMs();
    const Cell* cells = VideoCells();
    int rows = VideoRows();
    bool changed = false;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        const Cell& cell = cells[r * kScreenCols + c];
        Cell& shown = shown_[r * kScreenCols + c];
        if (!full_redraw_ && cell.ch == shown.ch && cell.attr == shown.attr) continue;
        DrawCell(r, c, cell);
        shown = cell;
        changed = true;
      }
    }
    full_redraw_ = false;
    uint16_t shape = CursorShape();
    int visibility = CursorVisibility(shape);
    int row = CursorRow(), col = CursorCol();
    if (row >= rows) row = rows - 1;
    if (col >= kScreenCols) col = kScreenCols - 1;
    if (visibility != shown_visibility_) {
      curs_set(visibility);
      shown_visibility_ = visibility;
      changed = true;
    }
    if (row != shown_row_ || col != shown_col_) {
      shown_row_ = row;
      shown_col_ = col;
      changed = true;
    }
    if (changed) {
      wmove(stdscr, row, col);
      wnoutrefresh(stdscr);
      doupdate();
    }
  }

  // Renders when the last render is at least ms old (long work that polls
  // the keyboard or reads records still shows its progress and the clock).
  void RenderIfDue(int ms) {
    if (active_ && NowMs() - last_render_ms_ >= ms) Render();
  }

  void Pump(int timeout_ms) override {
    if (!active_) return;
    if (timeout_ms == 0) RenderIfDue(40);
    int64_t start = timeout_ms > 0 ? NowMs() : 0;
    size_t queued = detail::QueuedKeys();
    if (detail::ReadTerminalInput(timeout_ms)) CheckSize();
    // A wait that ends early with nothing read: the terminal may be gone
    // (end of input without a hang-up signal). Waiting on would spin, so the
    // program ends as on a hang-up.
    if (timeout_ms > 0 && detail::QueuedKeys() == queued && NowMs() - start < timeout_ms / 2 && InputGone() &&
        g_term_signal == 0) {
      g_term_signal = SIGHUP;
    }
    detail::CheckTermination();
  }

  void Bell() override {
    if (active_) beep();
  }

  void Leave() override {
    if (!active_) return;
    active_ = false;
    curs_set(1);
    endwin();
    std::fflush(stdout);
  }

  bool active() const { return active_; }

 private:
  static void AtExit() { detail::LeaveAndShowFinalScreen(); }

  // True when standard input has ended or hung up: poll reports a hang-up or
  // an error, or calls it readable while no byte waits (end of file).
  static bool InputGone() {
    struct pollfd p {};
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    if (!(p.revents & POLLIN)) return false;
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) return true;
    return waiting == 0;
  }

  void InitPair(int p) {
    int fg, bg;
    if (PairColors(p, colors_, &fg, &bg)) init_pair(short(p), short(fg), short(bg));
  }

  static int CursorVisibility(uint16_t shape) {
    if (shape & 0x2000) return 0;
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    if (start > end) return 0;
    return (end - start) >= 4 ? 2 : 1;  // a tall cursor shows as the block cursor
  }

  void DrawCell(int r, int c, const Cell& cell) {
    CellLook look = LookOf(cell.attr, colors_, mono_);
    attr_t a = A_NORMAL;
    if (look.bold) a |= A_BOLD;
    if (look.blink) a |= A_BLINK;
    if (look.underline) a |= A_UNDERLINE;
    if (look.reverse) a |= A_REVERSE;
    uint8_t ch = look.invisible ? ' ' : cell.ch;
    if (utf8_) {
      wchar_t w[2] = {wchar_t(Cp437ToUnicode(ch)), 0};
      cchar_t cc;
      setcchar(&cc, w, a, short(look.pair), nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
    } else {
      chtype glyph = AcsOf(ch);
      if (glyph == 0) glyph = chtype((unsigned char)Cp437Fallback(ch));
      mvwaddch(stdscr, r, c, glyph | a | COLOR_PAIR(look.pair));
    }
  }

  // Line-drawing characters through the terminal's alternate character set.
  static chtype AcsOf(uint8_t ch) {
    switch (ch) {
      case 0xB3:
      case 0xBA: return ACS_VLINE;
      case 0xC4:
      case 0xCD: return ACS_HLINE;
      case 0xDA:
      case 0xC9:
      case 0xD5:
      case 0xD6: return ACS_ULCORNER;
      case 0xBF:
      case 0xBB:
      case 0xB7:
      case 0xB8: return ACS_URCORNER;
      case 0xC0:
      case 0xC8:
      case 0xD3:
      case 0xD4: return ACS_LLCORNER;
      case 0xD9:
      case 0xBC:
      case 0xBD:
      case 0xBE: return ACS_LRCORNER;
      case 0xC3:
      case 0xCC:
      case 0xC6:
      case 0xC7: return ACS_LTEE;
      case 0xB4:
      case 0xB9:
      case 0xB5:
      case 0xB6: return ACS_RTEE;
      case 0xC2:
      case 0xCB:
      case 0xD1:
      case 0xD2: return ACS_TTEE;
      case 0xC1:
      case 0xCA:
      case 0xCF:
      case 0xD0: return ACS_BTEE;
      case 0xC5:
      case 0xCE:
      case 0xD7:
      case 0xD8: return ACS_PLUS;
      case 0xB0:
      case 0xB1: return ACS_CKBOARD;
      case 0xB2:
      case 0xDB: return ACS_BLOCK;
      case 0xF8: return ACS_DEGREE;
      case 0xF1: return ACS_PLMINUS;
      case 0xF9:
      case 0xFA:
      case 0x07: return ACS_BULLET;
      case 0x04: return ACS_DIAMOND;
      case 0xF3: return ACS_LEQUAL;
      case 0xF2: return ACS_GEQUAL;
      case 0xE3: return ACS_PI;
      case 0x9C: return ACS_STERLING;
      case 0x18:
      case 0x1E: return ACS_UARROW;
      case 0x19:
      case 0x1F: return ACS_DARROW;
      case 0x1B:
      case 0x11: return ACS_LARROW;
      case 0x1A:
      case 0x10: return ACS_RARROW;
      default: return 0;
    }
  }

  // Shows the notice while the terminal is smaller than the screen, and
  // redraws everything once it is big enough again.
  void CheckSize() {
    int lines = 0, cols = 0;
    getmaxyx(stdscr, lines, cols);
    bool small = cols < kScreenCols || lines < VideoRows();
    if (small) {
      too_small_ = true;
      detail::SetInputDiscarded(true);
      werase(stdscr);
      char need[64], now[64];
      const char* times = utf8_ ? "\xC3\x97" : "x";
      std::snprintf(need, sizeof need, "Paginor needs %d %s %d", kScreenCols, times, VideoRows());
      std::snprintf(now, sizeof now, "(the terminal is %d %s %d)", cols, times, lines);
      int row = lines / 2 - 1;
      if (row < 0) row = 0;
      attr_t a = A_BOLD;
      wattr_on(stdscr, a, nullptr);
      mvwaddnstr(stdscr, row, Centre(cols, int(std::strlen(need)) - (utf8_ ? 1 : 0)), need, cols);
      wattr_off(stdscr, a, nullptr);
      if (row + 1 < lines) {
        mvwaddnstr(stdscr, row + 1, Centre(cols, int(std::strlen(now)) - (utf8_ ? 1 : 0)), now, cols);
      }
      curs_set(0);
      shown_visibility_ = -1;
      wnoutrefresh(stdscr);
      doupdate();
      return;
    }
    if (too_small_ || full_redraw_) {
      too_small_ = false;
      detail::SetInputDiscarded(false);
      werase(stdscr);
      clearok(curscr, TRUE);
      full_redraw_ = true;
      shown_visibility_ = -1;
      shown_row_ = shown_col_ = -1;
      Render();
    }
  }

  static int Centre(int width, int len) {
    int x = (width - len) / 2;
    return x < 0 ? 0 : x;
  }

  void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnTermSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
    // A file-size limit (ulimit -f) makes a write that passes it fail with
    // EFBIG, reported as a disk write error, instead of killing the program.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGXFSZ, &ign, nullptr);
    detail::InstallCrashHandlers();
  }

  SCREEN* screen_ = nullptr;
  bool active_ = false;
  bool utf8_ = true;
  bool mono_ = false;
  int colors_ = 0;
  bool too_small_ = false;
  bool full_redraw_ = true;
  int shown_visibility_ = -1;
  int shown_row_ = -1, shown_col_ = -1;
  int64_t last_render_ms_ = 0;
  Cell shown_[kScreenCols * kMaxRows];
};

CursesTerminal* g_curses = nullptr;

}  // namespace

namespace detail {

void InstallCrashHandlers() {
  struct sigaction crash {};
  crash.sa_sigaction = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    struct sigaction was {};
    if (sigaction(kCrashSignals[i], &crash, &was) != 0) continue;
    // Installed again (a second start): the earlier action stays the one
    // from before the first.
    bool ours = (was.sa_flags & SA_SIGINFO) && was.sa_sigaction == OnCrashSignal;
    if (!ours) g_previous_crash[i] = was;
  }
}

bool ScreenActive() { return g_curses != nullptr && g_curses->active(); }

void StartCursesTerminal() {
  if (g_curses == nullptr) g_curses = new CursesTerminal();
  std::string key = Setting("SCROLL_LOCK_KEY", "F12");
  if (!SetScrollLockKey(key)) {
    std::fprintf(stderr, "paginor: PAGINOR_SCROLL_LOCK_KEY=%s is not a key I know; using F12\n", key.c_str());
    SetScrollLockKey("F12");
  }
  g_curses->Start();
  SetActiveTerminal(g_curses);
}

void RenderIfDue(int ms) {
  if (g_curses != nullptr) g_curses->RenderIfDue(ms);
}

int PendingTermination() { return g_term_signal; }

void CheckTermination() {
  int sig = g_term_signal;
  if (sig == 0 || g_halting || IsTestPlatform()) return;
  g_halting = true;
  Halt(128 + sig);
}

}  // namespace detail
}  // namespace pc

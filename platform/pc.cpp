// BIOS data area, settings and the start-up of the emulated PC.
#include "platform/pc.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/internal.h"
#include "platform/video.h"

namespace pc {
namespace {

// Shared by all the accessors below. The tick-count dword in here is a copy that TickCount()
// brings up to date, so a plain read of the array sees the count as of the last refresh.
uint8_t g_bda[256];
bool g_test_platform = false;
bool g_real_started = false;
bool g_batch_platform = false;

// Overlap test on half-open ranges: a word at 6Bh ends at 6Dh, past 6Ch, so it touches the count;
// a word at 70h does not.
bool TouchesTickCount(uint16_t off, int len) { return off < kBdaTickCount + 4 && off + len > kBdaTickCount; }

void RefreshTickCount() { (void)TickCount(); }

// A write into the tick-count bytes is a new tick count.
void AfterTickWrite() {
  uint32_t v;
  std::memcpy(&v, g_bda + kBdaTickCount, 4);
  SetTickCount(v);
}

}  // namespace

uint8_t* BiosData() {
  RefreshTickCount();
  return g_bda;
}

uint8_t BiosByte(uint16_t off) {
  off &= 0xFF;
  if (TouchesTickCount(off, 1)) RefreshTickCount();
  return g_bda[off];
}

void SetBiosByte(uint16_t off, uint8_t v) {
  off &= 0xFF;
  // A byte write replaces a quarter of the count. The other three bytes must be current first,
  // because AfterTickWrite hands all four back as the new count.
  if (TouchesTickCount(off, 1)) RefreshTickCount();
  g_bda[off] = v;
  if (TouchesTickCount(off, 1)) AfterTickWrite();
}

// BiosByte masks the offset again, so a word at FFh takes its high byte from offset 00h.
uint16_t BiosWord(uint16_t off) { return uint16_t(BiosByte(off) | (BiosByte(uint16_t(off + 1)) << 8)); }

void SetBiosWord(uint16_t off, uint16_t v) {
  off &= 0xFF;
  if (TouchesTickCount(off, 2)) RefreshTickCount();
  // Both bytes go in before AfterTickWrite runs, so a half-written word never becomes the tick
  // count.
  g_bda[off] = uint8_t(v);
  g_bda[(off + 1) & 0xFF] = uint8_t(v >> 8);
  if (TouchesTickCount(off, 2)) AfterTickWrite();
}

std::string Setting(const std::string& name, const std::string& def) {
  const char* v = std::getenv(("PAGINOR_" + name).c_str());
  if (v == nullptr || *v == '\0') return def;
  return v;
}

long SettingNumber(const std::string& name, long def) {
  std::string v = Setting(name, "");
  if (v.empty()) return def;
  char* end = nullptr;
  // Takes the leading decimal number and ignores what follows: "30x" gives 30, while "x30" has no
  // digits at its start and gives def.
  long n = std::strtol(v.c_str(), &end, 10);
  if (end == v.c_str()) return def;
  return n;
}

namespace detail {

uint8_t* RawBiosData() { return g_bda; }

void ResetBios(bool mono, int rows) {
  std::memset(g_bda, 0, sizeof g_bda);
  g_bda[0x49] = mono ? 7 : 3;                // video mode
  g_bda[0x4A] = kScreenCols;                 // columns (word)
  g_bda[kBdaCrtcPort] = mono ? 0xB4 : 0xD4;  // 3B4h / 3D4h
  g_bda[kBdaCrtcPort + 1] = 0x03;
  g_bda[kBdaLastRow] = uint8_t(rows - 1);
  g_bda[0x85] = 16;                // character height
  g_bda[kBdaKeyboardType] = 0x10;  // enhanced keyboard
}

}  // namespace detail

namespace {

bool WantsMono() {
  // Any non-empty NO_COLOR, even "0", selects mono before the MONO setting is looked at.
  const char* nc = std::getenv("NO_COLOR");
  if (nc != nullptr && *nc != '\0') return true;
  std::string m = Setting("MONO", "0");
  return !(m == "0" || m == "no" || m == "NO" || m == "false");
}

int WantedRows() {
  // Clamped while still a long, so a huge value ends at kMaxRows instead of being cut down by the
  // conversion to int.
  long rows = SettingNumber("ROWS", 25);
  if (rows < 25) rows = 25;
  if (rows > kMaxRows) rows = kMaxRows;
  return int(rows);
}

// Puts every service into its start state but selects no terminal; each caller does that
// afterwards.
void ResetAll(bool mono, int rows, bool test) {
  detail::ResetBios(mono, rows);
  detail::ResetVideo(mono, rows);
  detail::ResetKeyboard();
  detail::ResetClock(test);
  detail::ResetConsole();
  detail::ResetFiles(test);
  detail::ResetHeap();
  detail::ResetPrinter(test);
  detail::ResetExitChain();
  detail::ResetTestTerminal();
}

}  // namespace

namespace detail {

void UseTerminalCharacterSet() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) return;
  // The locale named is not installed here: keep at least its character set
  // when that is UTF-8 (a minimal system has C.UTF-8 only).
  std::string want;
  // Same precedence as setlocale itself uses: the first variable that is not empty decides, even
  // if it names no UTF-8 locale.
  for (const char* n : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(n);
    if (v != nullptr && *v != '\0') {
      want = v;
      break;
    }
  }
  std::string flat;
  // Spellings of the character set differ, so case, '-' and '_' are dropped: "de_DE.UTF-8" becomes
  // "dede.utf8" and matches.
  for (char c : want) {
    if (c != '-' && c != '_') flat.push_back(char(std::tolower((unsigned char)c)));
  }
  if (flat.find("utf8") == std::string::npos) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

}  // namespace detail

void StartPlatform() {
  // StartBatchPlatform shares this flag: whichever of the two runs first wins, and a later call to
  // either changes nothing.
  if (g_real_started) return;
  g_real_started = true;
  g_test_platform = false;
  // Must come before curses starts, as ncursesw takes its character handling from the locale in
  // force.
  detail::UseTerminalCharacterSet();
  ResetAll(WantsMono(), WantedRows(), false);
  detail::StartCursesTerminal();
}

void StartTestPlatform(bool mono) {
  g_test_platform = true;
  ResetAll(mono, 25, true);
  detail::UseTestTerminal();
}

bool IsTestPlatform() { return g_test_platform; }

void StartBatchPlatform() {
  if (g_real_started) return;
  g_real_started = true;
  g_test_platform = false;
  g_batch_platform = true;
  ResetAll(false, 25, false);
  detail::UseBatchTerminal();
}

bool IsBatchPlatform() { return g_batch_platform; }

}  // namespace pc

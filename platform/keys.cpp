// Decoding terminal input into PC keys (character + scan code).
#include "platform/keys.h"

#include <curses.h>

#include <cstring>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace pc {
namespace {

struct PcKey {
  uint8_t ch, scan, shift;
};

// One PC key and the ways a terminal sends it: a curses key code (0 = none),
// terminfo capability names and fallback sequences (blank-separated).
// In keypad mode (which curses switches on) terminals send the numeric
// keypad as ESC O + a letter; as the terminfo corner keys (ka1, kc3, ...)
// say, its digit keys are the keypad's cursor keys (Num Lock off), Enter is
// Enter and the grey operators are their characters with their scan codes.
struct Def {
  uint8_t ch, scan, shift;
  int code;
  const char* caps;
  const char* seqs;
};

constexpr uint8_t S = kFlagLeftShift, R = kFlagRightShift, C = kFlagCtrl, A = kFlagAlt;

std::vector<Def> Defs() {
  std::vector<Def> d = {
      {0, 0x48, 0, KEY_UP, "kcuu1", "\033OA \033[A \033Ox"},
      {0, 0x50, 0, KEY_DOWN, "kcud1", "\033OB \033[B \033Or"},
      {0, 0x4D, 0, KEY_RIGHT, "kcuf1", "\033OC \033[C \033Ov"},
      {0, 0x4B, 0, KEY_LEFT, "kcub1", "\033OD \033[D \033Ot"},
      {0, 0x47, 0, KEY_HOME, "khome", "\033[1~ \033OH \033[H \033[7~"},
      {0, 0x47, 0, KEY_A1, "ka1", "\033Ow"},
      {0, 0x47, 0, KEY_FIND, "kfnd", ""},
      {0, 0x4F, 0, KEY_END, "kend", "\033[4~ \033OF \033[F \033[8~"},
      {0, 0x4F, 0, KEY_C1, "kc1", "\033Oq"},
      {0, 0x4F, 0, KEY_SELECT, "kslt", ""},
      {0, 0x49, 0, KEY_PPAGE, "kpp", "\033[5~"},
      {0, 0x49, 0, KEY_A3, "ka3", "\033Oy"},
      {0, 0x51, 0, KEY_NPAGE, "knp", "\033[6~"},
      {0, 0x51, 0, KEY_C3, "kc3", "\033Os"},
      {0, 0x52, 0, KEY_IC, "kich1", "\033[2~ \033Op"},
      {0, 0x53, 0, KEY_DC, "kdch1", "\033[3~ \033On"},
      {0, 0x0F, S, KEY_BTAB, "kcbt", "\033[Z"},
      {0x08, 0x0E, 0, KEY_BACKSPACE, "kbs", ""},
      {0x0D, 0x1C, 0, KEY_ENTER, "kent", "\033OM"},
      // The grey keypad operators in the terminal's keypad mode
      {'+', 0x4E, 0, 0, "kpADD", "\033Ok"},
      {'-', 0x4A, 0, 0, "kpSUB", "\033Om"},
      {'*', 0x37, 0, 0, "kpMUL", "\033Oj"},
      {'/', 0x35, 0, 0, "kpDIV", "\033Oo"},
      // Ctrl + cursor keys
      {0, 0x73, C, 0, "kLFT5", "\033[1;5D"},
      {0, 0x74, C, 0, "kRIT5", "\033[1;5C"},
      {0, 0x77, C, 0, "kHOM5", "\033[1;5H"},
      {0, 0x75, C, 0, "kEND5", "\033[1;5F"},
      {0, 0x84, C, 0, "kPRV5", "\033[5;5~"},
      {0, 0x76, C, 0, "kNXT5", "\033[6;5~"},
      {0, 0x8D, C, 0, "kUP5", "\033[1;5A"},
      {0, 0x91, C, 0, "kDN5", "\033[1;5B"},
      {0, 0x92, C, 0, "kIC5", "\033[2;5~"},
      {0, 0x93, C, 0, "kDC5", "\033[3;5~"},
      // Alt + cursor keys (enhanced keyboard codes)
      {0, 0x98, A, 0, "kUP3", "\033[1;3A"},
      {0, 0xA0, A, 0, "kDN3", "\033[1;3B"},
      {0, 0x9B, A, 0, "kLFT3", "\033[1;3D"},
      {0, 0x9D, A, 0, "kRIT3", "\033[1;3C"},
      {0, 0x97, A, 0, "kHOM3", "\033[1;3H"},
      {0, 0x9F, A, 0, "kEND3", "\033[1;3F"},
      {0, 0x99, A, 0, "kPRV3", "\033[5;3~"},
      {0, 0xA1, A, 0, "kNXT3", "\033[6;3~"},
      {0, 0xA2, A, 0, "kIC3", "\033[2;3~"},
      {0, 0xA3, A, 0, "kDC3", "\033[3;3~"},
      // Shift + cursor keys: the cursor key with Left Shift held
      {0, 0x48, S, KEY_SR, "kri kUP", "\033[1;2A"},
      {0, 0x50, S, KEY_SF, "kind kDN", "\033[1;2B"},
      {0, 0x4B, S, KEY_SLEFT, "kLFT", "\033[1;2D"},
      {0, 0x4D, S, KEY_SRIGHT, "kRIT", "\033[1;2C"},
      {0, 0x47, S, KEY_SHOME, "kHOM", "\033[1;2H"},
      {0, 0x4F, S, KEY_SEND, "kEND", "\033[1;2F"},
      {0, 0x49, S, KEY_SPREVIOUS, "kPRV", "\033[5;2~"},
      {0, 0x51, S, KEY_SNEXT, "kNXT", "\033[6;2~"},
      {0, 0x52, S, KEY_SIC, "kIC", "\033[2;2~"},
      {0, 0x53, S, KEY_SDC, "kDC", "\033[3;2~"},
      // Ctrl + Shift + arrows: the arrow with Right Shift held
      {0, 0x48, R, 0, "kUP6", "\033[1;6A"},
      {0, 0x50, R, 0, "kDN6", "\033[1;6B"},
      {0, 0x4B, R, 0, "kLFT6", "\033[1;6D"},
      {0, 0x4D, R, 0, "kRIT6", "\033[1;6C"},
  };
  // Function keys: plain, Shift (F13-F24), Ctrl (F25-F36), Alt (F49-F60).
  static const char* const kTails[12] = {"P", "Q", "R", "S", "15", "17", "18", "19", "20", "21", "23", "24"};
  static const uint8_t kPlain[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
  static std::vector<std::string> strings;  // keeps the generated texts alive
  strings.clear();
  strings.reserve(200);
  struct Mod {
    int offset;
    uint8_t scan_base, scan11, shift;
    int mod;
  };
  const Mod mods[] = {{0, 0x3B, 0x85, 0, 1}, {12, 0x54, 0x87, S, 2}, {24, 0x5E, 0x89, C, 5}, {48, 0x68, 0x8B, A, 3}};
  for (const Mod& m : mods) {
    for (int i = 0; i < 12; ++i) {
      int n = i + 1 + m.offset;
      uint8_t scan = i < 10 ? uint8_t(m.scan_base + i) : uint8_t(m.scan11 + (i - 10));
      if (m.offset == 0) scan = kPlain[i];
      std::string cap = "kf" + std::to_string(n);
      std::string seq;
      if (i < 4) {
        seq = m.mod == 1 ? std::string("\033O") + kTails[i] + " \033[" + std::to_string(11 + i) + "~"
                         : std::string("\033[1;") + std::to_string(m.mod) + kTails[i];
      } else {
        seq = std::string("\033[") + kTails[i] + (m.mod == 1 ? "" : ";" + std::to_string(m.mod)) + "~";
      }
      strings.push_back(cap);
      const char* cap_c = strings.back().c_str();
      strings.push_back(seq);
      const char* seq_c = strings.back().c_str();
      d.push_back({0, scan, m.shift, KEY_F(n), cap_c, seq_c});
    }
  }
  return d;
}

std::unordered_map<int, PcKey> g_map;
int g_next_code = 0x7000;  // codes for sequences bound with define_key
bool g_discard = false;
Key g_scroll_lock_key{0, 0x86};  // F12

std::vector<std::string> Words(const char* s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

void Put(int code, const Def& d) {
  if (code <= 0) return;
  g_map.emplace(code, PcKey{d.ch, d.scan, d.shift});
}

// The PC key for Alt + a character, or scan 0 when there is none.
PcKey AltOf(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch >= 'A' && ch <= 'Z') return {0, ScanCodeOf(uint8_t(ch)), A};
  if (ch >= '1' && ch <= '9') return {0, uint8_t(0x78 + (ch - '1')), A};
  switch (ch) {
    case '0': return {0, 0x81, A};
    case '-': return {0, 0x82, A};
    case '=': return {0, 0x83, A};
    case 0x7F:
    case 0x08: return {0, 0x0E, A};  // Alt-Backspace
    case 0x0D: return {0, 0x1C, A};  // Alt-Enter
    case 0x09: return {0, 0xA5, A};  // Alt-Tab
    case '[':
    case ']':
    case ';':
    case '\'':
    case '`':
    case '\\':
    case ',':
    case '.':
    case '/': return {0, ScanCodeOf(uint8_t(ch)), A};
    default: return {0, 0, 0};
  }
}

// Alt + an extended key: the enhanced keyboard's Alt codes.
PcKey AltOfExtended(PcKey k) {
  if (k.ch == 0x08) return {0, 0x0E, A};  // Alt-Backspace
  if (k.ch == 0x0D) return {0, 0x1C, A};  // Alt-Enter
  if (k.ch != 0) return {0, 0, 0};
  switch (k.scan) {
    case 0x48: return {0, 0x98, A};
    case 0x50: return {0, 0xA0, A};
    case 0x4B: return {0, 0x9B, A};
    case 0x4D: return {0, 0x9D, A};
    case 0x47: return {0, 0x97, A};
    case 0x4F: return {0, 0x9F, A};
    case 0x49: return {0, 0x99, A};
    case 0x51: return {0, 0xA1, A};
    case 0x52: return {0, 0xA2, A};
    case 0x53: return {0, 0xA3, A};
    case 0x85: return {0, 0x8B, A};
    case 0x86: return {0, 0x8C, A};
    default:
      if (k.scan >= 0x3B && k.scan <= 0x44) return {0, uint8_t(k.scan - 0x3B + 0x68), A};
      return k;  // already modified: keep it
  }
}

bool Decode(const KeyEvent& ev, PcKey* out) {
  if (ev.is_function_key) {
    auto it = g_map.find(ev.code);
    if (it == g_map.end()) return false;
    PcKey k = it->second;
    if (ev.alt) {
      k = AltOfExtended(k);
      if (k.scan == 0) return false;
    }
    *out = k;
    return true;
  }
  char32_t ch = char32_t(ev.code);
  if (ev.alt) {
    PcKey k = AltOf(ch);
    if (k.scan == 0) return false;
    *out = k;
    return true;
  }
  if (ch == 0x7F) {  // the Backspace key of most terminals
    *out = {0x08, 0x0E, 0};
    return true;
  }
  if (ch < 0x80) {
    uint8_t c = uint8_t(ch);
    uint8_t shift = (c >= 1 && c <= 26 && c != 8 && c != 9 && c != 13 && c != 10) || c == 0 ? C : 0;
    *out = {c, ScanCodeOf(c), shift};
    return true;
  }
  int cp = UnicodeToCp437(ch);
  if (cp < 0) return false;
  *out = {uint8_t(cp), 0, 0};
  return true;
}

void Deliver(const PcKey& k) {
  if (g_discard) return;
  if (detail::IsScrollLockKey(Key{k.ch, k.scan})) {
    detail::ToggleScrollLock();
    return;
  }
  detail::PushKeyWithShift(k.ch, k.scan, k.shift);
}

// One input event from curses; false when none came in time.
bool Next(int timeout_ms, KeyEvent* ev, bool* resized) {
  wtimeout(stdscr, timeout_ms);
  wint_t wch = 0;
  int rc = wget_wch(stdscr, &wch);
  if (rc == ERR) return false;
  ev->is_function_key = rc == KEY_CODE_YES;
  ev->code = int(wch);
  ev->alt = false;
  if (ev->is_function_key && ev->code == KEY_RESIZE) *resized = true;
  return true;
}

// Drops the rest of an escape sequence whose start (ESC + '[' or 'O') curses
// did not know.
void SkipSequence(bool csi) {
  KeyEvent ev;
  bool resized = false;
  if (!csi) {
    Next(0, &ev, &resized);
    return;
  }
  for (int i = 0; i < 32; ++i) {
    if (!Next(0, &ev, &resized) || ev.is_function_key) return;
    if (ev.code >= 0x40 && ev.code <= 0x7E) return;  // final byte
  }
}

}  // namespace

bool DecodeKey(const KeyEvent& ev, Key* key, uint8_t* shift) {
  PcKey k;
  if (!Decode(ev, &k)) return false;
  if (key) *key = Key{k.ch, k.scan};
  if (shift) *shift = k.shift;
  return true;
}

namespace detail {

void BuildKeyMap() {
  g_map.clear();
  for (const Def& d : Defs()) {
    if (d.code != 0) Put(d.code, d);
    for (const std::string& cap : Words(d.caps)) {
      char* s = tigetstr(const_cast<char*>(cap.c_str()));
      if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') continue;
      Put(key_defined(s), d);
    }
    for (const std::string& seq : Words(d.seqs)) {
      int code = key_defined(seq.c_str());
      if (code > 0) {
        Put(code, d);
      } else if (code == 0) {
        int fresh = g_next_code++;
        if (define_key(seq.c_str(), fresh) == OK) Put(fresh, d);
      }
    }
  }
}

bool ReadTerminalInput(int timeout_ms) {
  bool resized = false;
  KeyEvent ev;
  int wait = timeout_ms;
  bool have = Next(wait, &ev, &resized);
  while (have) {
    bool again = false;
    if (ev.is_function_key && ev.code == KEY_RESIZE) {
      // handled by the caller
    } else if (!ev.is_function_key && ev.code == 27) {
      KeyEvent next;
      if (!Next(0, &next, &resized) || (next.is_function_key && next.code == KEY_RESIZE)) {
        Deliver({27, 0x01, 0});  // a lone Esc
      } else if (!next.is_function_key && next.code == 27) {
        Deliver({27, 0x01, 0});  // Esc Esc: two Escs
        ev = next;
        again = true;
      } else if (!next.is_function_key && (next.code == '[' || next.code == 'O')) {
        bool csi = next.code == '[';
        wtimeout(stdscr, 0);
        // ESC [ with nothing after it is Alt-[; with more it is an unknown sequence.
        int c = wgetch(stdscr);
        if (c == ERR) {
          if (csi)
            Deliver(AltOf('['));
          else
            Deliver(AltOf('O'));
        } else {
          ungetch(c);
          SkipSequence(csi);
        }
      } else {
        next.alt = true;
        PcKey k;
        if (Decode(next, &k)) Deliver(k);
      }
    } else {
      PcKey k;
      if (Decode(ev, &k)) Deliver(k);
    }
    if (!again) have = Next(0, &ev, &resized);
  }
  return resized;
}

void SetInputDiscarded(bool discard) { g_discard = discard; }

bool SetScrollLockKey(const std::string& name) {
  std::string n;
  for (char c : name) n.push_back(char(std::toupper((unsigned char)c)));
  if (n == "NONE" || n == "OFF") {
    g_scroll_lock_key = Key{0xFF, 0xFF};
    return true;
  }
  if (n.size() >= 2 && n[0] == 'F') {
    int f = std::atoi(n.c_str() + 1);
    static const uint8_t kScan[13] = {0, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
    if (f >= 1 && f <= 12 && n == "F" + std::to_string(f)) {
      g_scroll_lock_key = Key{0, kScan[f]};
      return true;
    }
    return false;
  }
  if (n.rfind("CTRL-", 0) == 0) n = "C-" + n.substr(5);
  if (n.rfind("^", 0) == 0 && n.size() == 2) n = "C-" + n.substr(1);
  if (n.size() == 3 && n[0] == 'C' && n[1] == '-') {
    char c = n[2];
    if (c == '@' || c == ']' || c == '\\' || c == '^' || c == '_') {
      uint8_t code = uint8_t(c == '@' ? 0 : c - 0x40);
      g_scroll_lock_key = Key{code, ScanCodeOf(code)};
      return true;
    }
  }
  return false;
}

bool IsScrollLockKey(Key k) { return k.ch == g_scroll_lock_key.ch && k.scan == g_scroll_lock_key.scan; }

}  // namespace detail
}  // namespace pc

// ReadMenu: choices read back from the cell buffer, the light bar, the key
// reader, and the menu stack.
#include "screen/menus.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "screen/internal.h"
#include "screen/texthelp.h"
#include "screen/windows.h"

// Recovers a menu's choices from characters and colours already on the screen, then runs a light
// bar over them until a key decides. ReadMenu sends a one-row rectangle to ReadBarMenu and any
// other to ReadListMenu; both get translated keys from ReadMenuKey and light cells through Bar.
// Their publish steps refresh the public result variables before CallHelp, so the help procedure
// sees the highlighted choice. MenuStart is read when a menu opens and written when a choice is
// made, which makes the next menu start there. PushMenu and PopMenu keep these variables on a
// linked heap stack.
uint8_t MenuChoice = 0;
uint8_t MenuLastKey = 0;
int MenuChoiceNo = 0;
std::string MenuChoiceText;
int MenuStart = 1;
void (*MenuHelp)() = nullptr;
uint8_t MenuBarAttr = 0x70;

namespace {

// No real letter can equal 1, because InFirstLetterSet admits only 10h and codes from 21h up.
constexpr uint8_t kNoChoice = 1;  // letter-table entry of a row without a choice

// Plain data in one heap block: the text is a counted array rather than a std::string, so PopMenu
// can return the block without running a destructor. Start and choice number are kept as bytes and
// survive only in the range 0 to 255.
struct MenuEntry {
  uint8_t start, choice, last_key, choice_no;
  char text[81];
  uint8_t text_len;
  uint8_t escape_on;
  void (*help)();
  void (*exit_key_proc)();
  uint8_t bar_attr;
  MenuEntry* next;
};
MenuEntry* menu_top = nullptr;

// ---- Reading the screen ----
pc::Cell& At(int row, int col) { return pc::VideoCells()[(row - 1) * pc::kScreenCols + (col - 1)]; }
uint8_t Up(uint8_t ch) { return static_cast<uint8_t>(UpCase(static_cast<char>(ch))); }

// 10h counts only as a row's first letter. WordFrom uses InHotSet and therefore skips it when the
// choice text is read.
bool InFirstLetterSet(uint8_t c) { return c == 0x10 || (c >= 0x21 && c <= 0xA8) || (c >= 0xE0 && c <= 0xF0); }
bool InHotSet(uint8_t c) { return (c >= 0x21 && c <= 0xA8) || (c >= 0xE0 && c <= 0xF0); }
// The gap B0h to DFh leaves out the shade and box-drawing characters, so a frame ends a word just
// as a blank does.
bool InWordSet(uint8_t c) { return (c >= 0x21 && c <= 0xAF) || c >= 0xE0; }

// The word of a row from column col: skip to the first hot-set character,
// then characters up to the first blank (at most 80, not past column last).
std::string WordFrom(int row, int col, int last) {
  while (col <= last && !InHotSet(Up(At(row, col).ch))) ++col;
  // Stays empty when no hot-set character is left up to column last.
  std::string w;
  while (col <= last && w.size() < 80) {
    uint8_t c = Up(At(row, col).ch);
    if (c == ' ') break;
    w += static_cast<char>(c);
    ++col;
  }
  return w;
}

// ---- Keys ----
struct MenuKey {
  // Lower-case u, d, l, r and x are commands. They cannot collide with typed letters, which arrive
  // upper-cased.
  uint8_t key;
  bool enter;
  bool esc;
};

// The bar flag selects the key map: keys along the menu's direction become step commands, keys
// across it become control codes that end the menu. In a list, Right gives Ctrl-D and chooses; in
// a bar, it gives 'r' and moves.
MenuKey ReadMenuKey(bool bar, uint8_t current_letter) {
  while (!KeyReady()) {
    // Cleared on every idle pass, so that the keypad keeps delivering arrows even if Num Lock is
    // pressed during the wait. ReadMenu puts the toggles back.
    if (!EnhancedKeyboard) pc::SetKeyFlags(pc::KeyFlags() & ~pc::kFlagNumLock);
    screen_internal::IdleWait();
  }
  uint8_t scan;
  uint8_t ch = screen_internal::ReadKeyPair(&scan);
  if (ch == 0) {
    switch (scan) {
      case pc::kScanUp: return {static_cast<uint8_t>(bar ? pc::CtrlKey('E') : 'u'), false, false};
      case pc::kScanDown: return {static_cast<uint8_t>(bar ? pc::CtrlKey('X') : 'd'), false, false};
      case pc::kScanTab: return {static_cast<uint8_t>(bar ? 'l' : 'u'), false, false};  // Shift-Tab
      case pc::kScanLeft: return {static_cast<uint8_t>(bar ? 'l' : pc::CtrlKey('S')), false, false};
      case pc::kScanRight: return {static_cast<uint8_t>(bar ? 'r' : pc::CtrlKey('D')), false, false};
      case pc::kScanPgUp: return {static_cast<uint8_t>(bar ? pc::CtrlKey('R') : 'x'), false, false};
      case pc::kScanPgDn: return {static_cast<uint8_t>(bar ? pc::CtrlKey('C') : 'x'), false, false};
      case pc::kScanHome: return {static_cast<uint8_t>(bar ? pc::CtrlKey('A') : 'x'), false, false};
      case pc::kScanEnd: return {static_cast<uint8_t>(bar ? pc::CtrlKey('Z') : 'x'), false, false};
      // 'x' matches no upper-cased choice letter, so the menu loops ignore the key apart from
      // calling the help again.
      default: return {'x', false, false};
    }
  }
  if (ch == pc::kCharEnter) return {current_letter, true, false};
  if (ch == pc::kCharEsc) return {pc::kCharEsc, false, true};
  if (ch == ' ' || ch == pc::kCharTab) return {static_cast<uint8_t>(bar ? 'r' : 'd'), false, false};
  return {Up(ch), false, false};
}

void CallHelp() {
  if (!MenuHelp) return;
  // The help procedure may run a menu of its own, and ReadMenu overwrites MenuBarAttr; without
  // this copy the outer bar would change colour at its next move.
  uint8_t bar_attr = MenuBarAttr;
  uint8_t context = InputContext;
  InputContext = 0;
  MenuHelp();
  InputContext = context;
  MenuBarAttr = bar_attr;
  HideCursor();
}

// ---- The light bar ----
struct Bar {
  // While on is true, saved holds one cell for each column from first to last. Light replaces that
  // copy, so Off must run before the bar is lit elsewhere, or the old cells stay lit.
  int row = 0, first = 0, last = 0;
  std::vector<pc::Cell> saved;
  bool on = false;

  // Lights cells first..last of row; the XOR colour comes from cell xor_col.
  void Light(int r, int f, int l, int xor_col) {
    row = r;
    first = f;
    last = l;
    saved.clear();
    // Taken before the loop changes any attribute. With MenuBarAttr 0, a cell of 07h gives 70h and
    // one of 1Fh gives 68h.
    uint8_t attr = MenuBarAttr ? MenuBarAttr : static_cast<uint8_t>(At(r, xor_col).attr ^ 0x77);
    for (int c = f; c <= l; ++c) {
      saved.push_back(At(r, c));
      // The characters stay as they are, so words and letters can still be read from under the lit
      // bar.
      At(r, c).attr = attr;
    }
    on = true;
  }
  void Off() {
    if (!on) return;
    for (int c = first; c <= last; ++c) At(row, c) = saved[c - first];
    on = false;
  }
};

void ClearResults() {
  MenuChoiceNo = 0;
  MenuChoice = ' ';
  MenuChoiceText.clear();
}

// ---- List menu ----
void ReadListMenu(int left, int top, int right, int bottom) {
  const int rows = ScreenRows();
  // Indexed by screen row from 1; entry 0 is unused.
  std::vector<uint8_t> letter(rows + 1, kNoChoice);
  bool any = false;
  for (int r = top; r <= bottom && r <= rows; ++r) {
    int c = left;
    while (c <= right && !InFirstLetterSet(Up(At(r, c).ch))) ++c;
    if (c > right) continue;
    letter[r] = Up(At(r, c).ch);
    any = true;
    // The first letter's attribute is the reference for finding a hot letter. In "Exit" with only
    // the x in another colour, one candidate is found and the row answers to X. With none, or with
    // two or more, the first letter E stays.
    uint8_t first_attr = At(r, c).attr;
    int candidates = 0;
    uint8_t candidate = 0;
    for (++c; c <= right; ++c) {
      if (At(r, c).attr != first_attr && InHotSet(Up(At(r, c).ch))) {
        if (++candidates == 2) break;
        candidate = Up(At(r, c).ch);
      }
    }
    if (candidates == 1) letter[r] = candidate;
  }
  if (!any) {
    RaiseError(kErrInternalError, "ERROR: No menu choices found.");
    return;
  }
  auto has = [&](int r) { return r >= 1 && r <= rows && letter[r] != kNoChoice; };
  // Both ends are drawn in to rows that hold a choice. The searches end because at least one such
  // row was found above.
  int first_row = top, last_row = bottom;
  while (!has(first_row)) ++first_row;
  while (!has(last_row)) --last_row;

  int current = first_row;
  if (MenuStart > 0) {
    int n = 0;
    // MenuStart counts choices, not rows: with choices on rows 3, 5 and 8, a value of 2 gives row
    // 5. A value of 9 ends on row 8, because current follows every choice passed.
    for (int r = first_row; r <= last_row; ++r)
      if (has(r)) {
        current = r;
        if (++n == MenuStart) break;
      }
  }
  SaveHideCursor();
  Bar bar;
  auto light = [&](int r) { bar.Light(r, left, right, left); };
  auto publish = [&](int r) {
    int n = 0;
    for (int k = 1; k <= r; ++k)
      if (has(k)) ++n;
    MenuChoiceNo = n;
    MenuChoice = letter[r];
    // Reads on to the screen edge, so a word that crosses the right side of the rectangle is still
    // returned up to its first blank.
    MenuChoiceText = WordFrom(r, left, pc::kScreenCols);
  };
  light(current);
  publish(current);
  CallHelp();

  int chosen = 0;
  bool esc = false;
  for (;;) {
    MenuKey k = ReadMenuKey(false, letter[current]);
    MenuLastKey = k.key;
    chosen = 0;
    if (k.key == 'd' && !k.enter) {
      bar.Off();
      // Steps over rows without a choice and wraps at the ends. With a single choice the loop
      // comes back to the same row.
      do {
        current = current >= last_row ? first_row : current + 1;
      } while (!has(current));
      light(current);
    } else if (k.key == 'u' && !k.enter) {
      bar.Off();
      do {
        current = current <= first_row ? last_row : current - 1;
      } while (!has(current));
      light(current);
    }
    if (k.enter) {
      chosen = current;
      MenuLastKey = 13;
    } else if (k.key == pc::CtrlKey('S') || k.key == pc::CtrlKey('D')) {
      chosen = current;
    } else if (k.key == 'u' || k.key == 'd') {
    } else if (!k.esc) {
      // A letter chooses at once, without Enter. When two rows share a letter the upper one wins,
      // and the lower can be reached only with the bar.
      for (int r = first_row; r <= last_row; ++r)
        if (has(r) && letter[r] == k.key) {
          chosen = r;
          break;
        }
    }
    esc = k.esc;
    // Still describes the highlighted row. A different row chosen by letter is published after the
    // loop, once the bar has moved there.
    publish(current);
    if (!chosen && !esc) CallHelp();
    if (chosen || esc) break;
  }
  bar.Off();
  if (esc) {
    // MenuStart is left alone, so after Esc the next menu opens where this one did.
    ClearResults();
  } else {
    current = chosen;
    light(current);
    publish(current);
    MenuStart = MenuChoiceNo;
    CallHelp();
  }
  RestoreCursor();
}

// ---- Bar menu ----
struct BarChoice {
  int first, last;
  uint8_t letter;
};

void ReadBarMenu(int left, int right, int row) {
  std::vector<BarChoice> choices;
  int c = left;
  // The search stops after 24 choices; words further right are not selectable.
  while (c <= right && choices.size() < 24) {
    if (!InHotSet(Up(At(row, c).ch))) {
      ++c;
      continue;
    }
    BarChoice ch{c, c, Up(At(row, c).ch)};
    int e = c + 1;
    while (e <= right && InWordSet(Up(At(row, e).ch))) ++e;
    ch.last = e - 1;
    // The cell left of the word supplies the reference colour; a word in column 1 has no such cell
    // and uses its own first one. A word coloured as a whole has several differing letters, so it
    // keeps its first letter.
    uint8_t base = c > 1 ? At(row, c - 1).attr : At(row, c).attr;
    int marked = 0;
    uint8_t mark = 0;
    for (int k = ch.first; k <= ch.last; ++k)
      if (At(row, k).attr != base && InHotSet(Up(At(row, k).ch))) {
        ++marked;
        mark = Up(At(row, k).ch);
      }
    if (marked == 1) ch.letter = mark;
    choices.push_back(ch);
    c = e;
  }
  if (choices.empty()) {
    RaiseError(kErrInternalError, "ERROR: No menu choices found.");
    return;
  }
  const int count = static_cast<int>(choices.size());
  int current = 0;
  // Clamped to the choices found: with three of them, a MenuStart of 5 gives index 2.
  if (MenuStart > 0) current = (MenuStart <= count ? MenuStart : count) - 1;

  SaveHideCursor();
  Bar bar;
  auto light = [&](int i) {
    // The bar is one cell wider than the word on both sides, clipped to the rectangle: a word in
    // columns 10 to 13 lights 9 to 14, and the XOR colour comes from column 10, not from the blank
    // before it.
    int f = std::max(left, choices[i].first - 1);
    int l = std::min(right, choices[i].last + 1);
    bar.Light(row, f, l, std::min(f + 1, l));
  };
  auto publish = [&](int i) {
    MenuChoiceNo = i + 1;
    MenuChoice = choices[i].letter;
    MenuChoiceText.clear();
    for (int k = choices[i].first; k <= choices[i].last && MenuChoiceText.size() < 80; ++k)
      MenuChoiceText += static_cast<char>(Up(At(row, k).ch));
  };
  // The codes of Ctrl-E, X, R, C, A and Z, to which ReadMenuKey maps Up, Down, PgUp, PgDn, Home
  // and End in a bar menu.
  auto is_pass_key = [](uint8_t k) { return k == 5 || k == 24 || k == 18 || k == 3 || k == 1 || k == 26; };
  light(current);
  publish(current);
  CallHelp();

  int chosen = -1;
  bool esc = false;
  bool pass = false;
  for (;;) {
    MenuKey k = ReadMenuKey(true, choices[current].letter);
    MenuLastKey = k.key;
    chosen = -1;
    pass = false;
    if (!k.enter && k.key == 'r') {
      bar.Off();
      current = (current + 1) % count;
      light(current);
    } else if (!k.enter && k.key == 'l') {
      bar.Off();
      // Adding count - 1 instead of subtracting 1 keeps the operand from going negative: index 0
      // of 4 becomes 3.
      current = (current + count - 1) % count;
      light(current);
    }
    if (k.enter) {
      chosen = current;
      MenuLastKey = 13;
    } else if (is_pass_key(k.key)) {
      chosen = current;
      pass = true;
    } else if (k.key == 'u' || k.key == 'd' || k.key == 'r' || k.key == 'l') {
    } else if (!k.esc) {
      for (int i = 0; i < count; ++i)
        if (choices[i].letter == k.key) {
          chosen = i;
          break;
        }
    }
    esc = k.esc;
    publish(current);
    // Runs even when this key has just chosen, with the variables still on the highlighted choice.
    // Enter or a letter brings a second call after the loop; a pass key gets only this one.
    if (!esc) CallHelp();
    if (chosen >= 0 || esc) break;
  }
  bar.Off();
  if (esc) {
    ClearResults();
  } else if (pass) {
    // A pass key leaves MenuStart unchanged. The results were published in the loop, and
    // MenuLastKey tells the caller which way the user left.
    light(current);
  } else {
    current = chosen;
    light(current);
    publish(current);
    MenuStart = MenuChoiceNo;
    CallHelp();
  }
  RestoreCursor();
}

}  // namespace

void ReadMenu(int left, int top, int right, int bottom, int fg, int bg) {
  MenuBarAttr = static_cast<uint8_t>(fg + 16 * bg);
  // The upper four bits of the keyboard flags are the lock toggles, Num Lock among them, which the
  // key wait may clear.
  uint8_t toggles = pc::KeyFlags() & 0xF0;
  uint8_t context = InputContext;
  InputContext = 1;
  if (top == bottom)
    ReadBarMenu(left, right, top);
  else
    ReadListMenu(left, top, right, bottom);
  if (!EnhancedKeyboard) pc::SetKeyFlags(toggles);
  InputContext = context;
}

void SetMenuHelp(void (*proc)()) { MenuHelp = proc; }

void PushMenu() {
  if (pc::MaxAvail() <= static_cast<int64_t>(sizeof(MenuEntry))) {
    RaiseError(kErrInsufficientMemory, "Insufficient Memory [PushMenu]");
    return;
  }
  void* p = pc::HeapAlloc(sizeof(MenuEntry));
  if (!p) {
    RaiseError(kErrInsufficientMemory, "Insufficient Memory [PushMenu]");
    return;
  }
  MenuEntry* e = new (p) MenuEntry{};
  e->start = static_cast<uint8_t>(MenuStart);
  e->choice = MenuChoice;
  e->last_key = MenuLastKey;
  e->choice_no = static_cast<uint8_t>(MenuChoiceNo);
  std::string text = MenuChoiceText.substr(0, 80);
  text.copy(e->text, text.size());
  e->text_len = static_cast<uint8_t>(text.size());
  e->escape_on = 1;
  e->help = MenuHelp;
  e->exit_key_proc = nullptr;
  e->bar_attr = MenuBarAttr;
  e->next = menu_top;
  menu_top = e;
  MenuStart = 1;
  MenuHelp = nullptr;
}

void PopMenu() {
  if (!menu_top) {
    RaiseError(kErrInvalidPointer, "Empty Menu Stack [PopMenu]");
    return;
  }
  MenuEntry* e = menu_top;
  MenuStart = e->start;
  MenuChoice = e->choice;
  MenuLastKey = e->last_key;
  MenuChoiceNo = e->choice_no;
  MenuChoiceText.assign(e->text, e->text_len);
  MenuHelp = e->help;
  MenuBarAttr = e->bar_attr;
  // The link must be read before the block goes back to the heap.
  menu_top = e->next;
  pc::HeapFree(e, sizeof(MenuEntry));
}

int MenuStackDepth() {
  int n = 0;
  for (MenuEntry* e = menu_top; e; e = e->next) ++n;
  return n;
}

void InitMenus() {
  MenuChoice = 0;
  MenuLastKey = 0;
  MenuChoiceNo = 0;
  MenuChoiceText.clear();
  MenuStart = 1;
  MenuHelp = nullptr;
  MenuBarAttr = 0x70;
  menu_top = nullptr;  // entries of an earlier run belong to a reset heap
}

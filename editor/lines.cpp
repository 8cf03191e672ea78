// The line table of the text being edited, and small shared helpers.
#include <algorithm>

#include "editor/internal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "runtime/text.h"
#include "screen/windows.h"

namespace ed {

// Reads, writes and reshapes the table behind E.text, with a few tone, colour and character
// helpers. Text on its way in passes through Trimmed, which keeps the rule on trailing blanks and
// length, while inserting and removing lines also moves the block marks so they stay with their
// text. Without a table, reads act as if there were one empty line and writes do nothing or return
// false.
int Count() { return E.text && E.text->count > 0 ? E.text->count : 1; }

std::string Raw(int n) { return E.text ? LineAt(*E.text, n) : std::string(); }

bool HasSoftReturn(int n) {
  std::string s = Raw(n);
  return !s.empty() && static_cast<uint8_t>(s.back()) == kSoftReturn;
}

std::string Text(int n) {
  std::string s = Raw(n);
  if (!s.empty() && static_cast<uint8_t>(s.back()) == kSoftReturn) s.pop_back();
  return s;
}

namespace {

// The soft return comes off first so that blanks in front of it are found too: "abc", two blanks
// and a soft return become "abc" and the soft return.
std::string Trimmed(std::string s) {
  bool soft = !s.empty() && static_cast<uint8_t>(s.back()) == kSoftReturn;
  if (soft) s.pop_back();
  s = TrimRight(s);
  if (soft) s += static_cast<char>(kSoftReturn);
  if (s.size() > size_t(kMaxLine)) s.resize(kMaxLine);
  return s;
}

// An unset mark is 0 and lies below any line number, so it stays unset.
void ShiftMarks(int from, int by) {
  if (E.bb_line >= from) E.bb_line = std::max(1, E.bb_line + by);
  if (E.be_line >= from) E.be_line = std::max(1, E.be_line + by);
}

}  // namespace

bool StoreRaw(int n, const std::string& text) {
  if (!E.text) return false;
  int count = E.text->count;
  bool ok = StoreLine(*E.text, n, Trimmed(text));
  // Storing must not shorten the table, so a count lowered by StoreLine is put back.
  if (E.text->count < count) E.text->count = count;
  return ok;
}

// Expects text without a soft return, as Text gives it; the stored line is checked before it is
// overwritten.
bool StoreText(int n, const std::string& text) {
  std::string s = text;
  if (HasSoftReturn(n)) s += static_cast<char>(kSoftReturn);
  return StoreRaw(n, s);
}

bool InsertAt(int n, const std::string& text) {
  if (!E.text) return false;
  if (E.text->count < 1) E.text->count = 1;
  if (!InsertLine(*E.text, n, Trimmed(text))) return false;
  // Only after a successful insert; a mark on line n itself moves down with its text.
  ShiftMarks(n, 1);
  return true;
}

void RemoveAt(int n) {
  if (!E.text) return;
  if (E.text->count <= 1) {
    StoreRaw(1, "");
    return;
  }
  DeleteLine(*E.text, n);
  // A mark on the removed line stays at its place (the line that follows).
  if (E.bb_line > n) --E.bb_line;
  if (E.be_line > n) --E.be_line;
  // Removing the last line would leave a mark on it outside the table: with 5 lines and a mark on
  // 5, it ends on 4.
  if (E.bb_line > Count()) E.bb_line = Count();
  if (E.be_line > Count()) E.be_line = Count();
}

// The cursor is not touched, so the caller must bring E.line back to 1.
void ClearText() {
  if (!E.text) return;
  EmptyLineList(*E.text);
  E.text->count = 1;
  E.bb_line = E.be_line = 0;
}

uint8_t Attr(int entry) {
  const ColorPair& p = E.colors[entry - 1];
  return ColorAttr(p.fg, p.bg);
}

void Refuse() {
  pc::Sound(990);
  pc::Delay(30);
  pc::Sound(770);
  pc::Delay(30);
  pc::NoSound();
}

void Buzz() {
  pc::Sound(2200);
  pc::Delay(30);
  pc::NoSound();
}

bool IsBlank(char c) { return c == ' '; }

bool IsWordChar(char c) {
  // Plain char may be signed; without the cast the codes from 0x80 up would compare as negative.
  uint8_t u = static_cast<uint8_t>(c);
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  switch (u) {
    case 0x81:
    case 0x84:
    case 0x8E:
    case 0x94:
    case 0x99:
    case 0x9A:
    case 0xE1: return true;
  }
  return false;
}

void Changed() {
  E.changed = true;
  E.key_changed = true;
}

}  // namespace ed

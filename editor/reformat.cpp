// Reformatting a paragraph to the wrap width, and asking for the width.
#include <algorithm>

#include "editor/internal.h"
#include "platform/keyboard.h"
#include "runtime/text.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

int Len(int n) { return int(Text(n).size()); }
bool HasBlank(int n) { return Text(n).find(' ') != std::string::npos; }
bool Unbreakable(int n, int w) { return Len(n) >= w && !HasBlank(n); }

enum class Step { Go, End };

// Fill: join the following lines onto the cursor line while it is not
// longer than w. Returns false when a line did not fit (go on below).
bool Fill(int w) {
  while (Len(E.line) <= w && E.line < Count() && !Text(E.line + 1).empty()) {
    std::string a = Text(E.line);
    std::string b = TrimLeft(Text(E.line + 1));
    std::string joined = a.empty() ? b : a + " " + b;
    if (int(joined.size()) > kMaxLine) return false;
    std::string raw = joined;
    if (HasSoftReturn(E.line + 1)) raw += static_cast<char>(kSoftReturn);
    StoreRaw(E.line, raw);
    RemoveAt(E.line + 1);
    Changed();
  }
  return true;
}

// Break: a line longer than w is broken before the first word that does
// not fit. End when it holds no blank to break at.
Step Break(int w) {
  if (Len(E.line) <= w) return Step::Go;
  std::string s = Text(E.line);
  size_t first_blank = s.find(' ');
  if (first_blank == std::string::npos || int(first_blank) > w) return Step::End;
  int p = int(s.size());
  while (p > w) {
    while (p >= 1 && s[size_t(p - 1)] != ' ') --p;
    while (p >= 1 && s[size_t(p - 1)] == ' ') --p;
  }
  int q = p + 1;
  while (q <= int(s.size()) && s[size_t(q - 1)] == ' ') ++q;
  if (p < 1 || q <= 1) {
    Notice(kLineTooLong);
    return Step::End;
  }
  E.col = q;
  int line = E.line;
  if (!SplitLine()) return Step::End;
  // The new line starts at the word (no indent, no blank left before it).
  std::string rest = TrimLeft(Text(E.line));
  StoreText(E.line, rest);
  E.line = line;
  E.col = Len(line) + 1;
  return Step::Go;
}

}  // namespace

bool ReformatParagraph() {
  const int w = E.wrap_width;
  if (Text(E.line).empty()) {
    if (E.line < Count()) ++E.line;
    E.col = 1;
    return true;
  }
  if (E.autosave) {
    AutoSave();
    E.autosave_count = 0;
  }
  while (Unbreakable(E.line, w)) {
    E.col = Len(E.line) + 1;
    if (E.line == Count()) return true;
    ++E.line;
  }
  const bool wrap = E.wrap, insert = E.insert;
  E.wrap = false;
  E.insert = true;
  E.col = 1;
  bool finished = true;
  while (!Text(E.line).empty()) {
    if (Fill(w) && Break(w) == Step::End) {
      finished = false;
      break;
    }
    pc::Key k;
    if (pc::PeekKey(&k)) {
      finished = false;
      break;
    }
    if (E.line >= Count()) break;
    ++E.line;
    E.col = Len(E.line) + 1;
    bool last = false;
    while (Unbreakable(E.line, w)) {
      if (E.line == Count()) {
        last = true;
        break;
      }
      ++E.line;
    }
    if (last) break;
  }
  E.wrap = wrap;
  E.insert = insert;
  DrawText();
  return finished;
}

void Reformat() {
  if (E.noedit || !E.wrap) return;
  ReformatParagraph();
}

void ReformatAll() {
  if (E.noedit || !E.wrap) return;
  E.line = 1;
  for (;;) {
    while (E.line < Count() && Text(E.line).empty()) ++E.line;
    if (Text(E.line).empty()) break;
    if (!ReformatParagraph()) break;
    if (!Text(E.line).empty() || E.line >= Count()) break;
  }
  E.col = 1;
}

void AskWrapWidth() {
  for (;;) {
    std::string s = AskText("Word Wrap Width (0=Window Width):");
    if (s.empty()) return;
    int n = StrToInt(s);
    if (n == 0) n = TextArea().cols;
    if (n >= 2 && n <= 128) {
      E.wrap_width = n;
      break;
    }
  }
  if (E.wrap) Reformat();
}

}  // namespace ed

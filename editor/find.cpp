// Find and replace with the option letters B C G N U W and a count.
#include <climits>

#include <algorithm>

#include "editor/internal.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

// Searches the text and, for a replace, swaps matches one by one. FindCmd and ReplaceCmd ask for
// the texts and option letters and keep them in S, so that RepeatFind can run the same operation
// again without asking. Run turns the letters into these options, picks the start and the number
// of matches, and calls Search until that number is reached or nothing more is found. Lines and
// columns count from 1. S also remembers the match under the cursor, which lets a repeated forward
// search step past it.
struct FindOptions {
  bool back = false, count = false, global = false, noask = false, upper = false, words = false;
  int n = 0;  // 0 = none given
};

FindOptions ParseFindOptions(const std::string& s) {
  FindOptions o;
  for (char c : s) {
    switch (UpCase(c)) {
      case 'B': o.back = true; break;
      case 'C': o.count = true; break;
      case 'G': o.global = true; break;
      case 'N': o.noask = true; break;
      case 'U': o.upper = true; break;
      case 'W': o.words = true; break;
      default:
        // Digits add up wherever they stand, so "2W5" gives 25. The bound keeps n at 999999 or
        // less, out of reach of overflow; unknown letters are skipped.
        if (c >= '0' && c <= '9' && o.n < 100000) o.n = o.n * 10 + (c - '0');
    }
  }
  return o;
}

// Word delimiters of the W option: codes 0-47, 58-64, 91-94, 96, 123-127.
bool Delimiter(char ch) {
  uint8_t c = static_cast<uint8_t>(ch);
  return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 || (c >= 123 && c <= 127);
}

bool MatchAt(const std::string& line, size_t pos, const std::string& pat, const FindOptions& o) {
  if (pos + pat.size() > line.size()) return false;
  for (size_t i = 0; i < pat.size(); ++i) {
    char a = line[pos + i], b = pat[i];
    if (o.upper) a = UpCase(a), b = UpCase(b);
    if (a != b) return false;
  }
  // Only the neighbours of the match are tested, and the ends of the line count as delimiters.
  // "cat" is found in "cat," but not in "cats" or "cat_", since code 95 is no delimiter.
  if (o.words) {
    if (pos > 0 && !Delimiter(line[pos - 1])) return false;
    size_t end = pos + pat.size();
    if (end < line.size() && !Delimiter(line[end])) return false;
  }
  return true;
}

// The next match from (line, col) on (backwards: before col, then the
// lines above); the position is left in line and col.
bool Search(const std::string& pat, const FindOptions& o, int& line, int& col) {
  if (pat.empty()) return false;
  if (!o.back) {
    for (int l = line, c = col; l <= Count(); ++l, c = 1) {
      std::string s = Text(l);
      // Written as a sum because s.size() - pat.size() is unsigned and would wrap round on a line
      // shorter than the pattern. A match lies within one line.
      for (size_t p = size_t(c - 1); p + pat.size() <= s.size(); ++p)
        if (MatchAt(s, p, pat, o)) {
          line = l;
          col = int(p) + 1;
          return true;
        }
    }
    return false;
  }
  for (int l = line, c = col; l >= 1; --l, c = INT_MAX) {
    std::string s = Text(l);
    // Column col is index col - 1, so the scan starts one before it: from column 5 it begins at
    // index 3. INT_MAX makes the lines above start at their last character.
    int from = std::min<int64_t>(int64_t(c) - 2, int64_t(s.size()) - 1);
    for (int p = from; p >= 0; --p)
      if (MatchAt(s, size_t(p), pat, o)) {
        line = l;
        col = p + 1;
        return true;
      }
  }
  return false;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Times(int n) { return std::to_string(n) + (n == 1 ? " time." : " times."); }

// Y, N or Q for one match (Esc counts as Q).
uint8_t AskReplace(const std::string& pat) {
  // The match is brought into view before the question is asked.
  PlaceCursor();
  DrawText();
  StatusMessage(Quoted(pat) + " found on line " + std::to_string(E.line) + " Replace [Y/N/Q] ? ");
  PlaceCursor();
  for (;;) {
    int k = ReadKeyCode();
    if (k == 27) return 'Q';
    // Must come before the cast to char, which could turn an extended code into one of the
    // letters.
    if (k >= kExtended) continue;
    char c = UpCase(static_cast<char>(k));
    if (c == 'Y' || c == 'N' || c == 'Q') return static_cast<uint8_t>(c);
  }
}

void Run(FindOp op, bool ask) {
  if (op == kReplace && E.noedit) return;
  if (ask) {
    std::string text = AskText("Find:", S.find_text);
    if (text.empty()) return;
    std::string rep = S.replace_text;
    if (op == kReplace) rep = AskText("Replace with:", S.replace_text);
    std::string opts = AskText("Options (BCGNUW):", S.find_options);
    // Stored only after the prompts, so an empty find text leaves the last search as it was.
    S.find_text = text;
    S.replace_text = rep;
    S.find_options = opts;
    S.last_op = op;
  }
  const std::string& pat = S.find_text;
  const FindOptions o = ParseFindOptions(S.find_options);
  // G has no limit, a number gives that many matches, and neither gives one.
  const int limit = o.global ? INT_MAX : (o.n > 0 ? o.n : 1);
  int line = E.line, col = E.col;
  // G covers the whole text only when newly asked; a repeat goes on from the cursor. Backwards the
  // column is set far past the end of a line, so the last line is searched in full.
  if (o.global && ask) {
    line = o.back ? Count() : 1;
    col = o.back ? INT_MAX / 2 : 1;
  } else if (line == S.last_match_line && col == S.last_match_col) {
    // Going backwards needs no step, since Search begins before col.
    col += o.back ? 0 : 1;  // not the match the cursor stands on
  }
  int found = 0, replaced = 0;
  while (found < limit && Search(pat, o, line, col)) {
    ++found;
    E.line = line;
    E.col = col;
    S.last_match_line = line;
    S.last_match_col = col;
    if (op == kFind) {
      if (!o.back) ++col;
      continue;
    }
    uint8_t answer = o.noask ? 'Y' : AskReplace(pat);
    if (answer == 'Q') break;
    if (answer == 'N') {
      if (!o.back) ++col;
      continue;
    }
    std::string s = Text(line);
    // In "one two" with "two" at column 5 and "2" as replacement, this joins "one ", "2" and an
    // empty rest.
    std::string changed = s.substr(0, size_t(col - 1)) + S.replace_text + s.substr(size_t(col - 1) + pat.size());
    // Ends the whole run, not just this match; replacements made before it stay.
    if (int(changed.size()) > kMaxTyped) {
      Notice(kLineTooLong);
      break;
    }
    StoreText(line, changed);
    Changed();
    ++replaced;
    E.col = col + int(S.replace_text.size());
    // No line has number 0, so a repeat starts right at the cursor without skipping a column.
    S.last_match_line = 0;  // the cursor stands behind the replacement
    // Steps over the new text so that it is not searched again. Otherwise replacing "a" with "aa"
    // under G would keep finding its own result.
    if (!o.back) col += int(S.replace_text.size());
  }
  PlaceCursor();
  DrawText();
  if (found == 0) {
    Notice(Quoted(pat) + " not found.");
  } else if (o.count) {
    // A find reports the matches found, a replace only those replaced, so answers of N are not
    // counted.
    if (op == kFind) {
      Message("Search completed.;" + Quoted(pat) + " " + "found" + " " + Times(found));
    } else {
      Message("Replacing completed.;" + Quoted(pat) + " " + "replaced with" + " " + Quoted(S.replace_text) + " " +
              Times(replaced));
    }
  }
}

}  // namespace

void FindCmd() { Run(kFind, true); }
void ReplaceCmd() { Run(kReplace, true); }

void RepeatFind() {
  // Nothing to repeat until a first search has been asked for.
  if (S.last_op == kNoFind || S.find_text.empty()) return;
  Run(S.last_op, false);
}

}  // namespace ed

// The word-wrap reflow of a line list, for showing a memo in a window of a
// given width (the editor's DisplayMemo).
#include <string>

#include "memo/memo.h"
#include "runtime/text.h"

namespace {

// Moves whole words from the start of `next` onto `line` (joined by one
// blank) while they fit within w; returns the words taken off `next`.
bool TakeWords(std::string& line, std::string& next, size_t w) {
  bool moved = false;
  for (;;) {
    size_t b = next.find_first_not_of(' ');
    if (b == std::string::npos) {
      next.clear();
      return moved;
    }
    size_t e = next.find(' ', b);
    std::string word = next.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (line.size() + 1 + word.size() > w) return moved;
    line += ' ';
    line += word;
    next = e == std::string::npos ? std::string() : next.substr(e);
    moved = true;
  }
}

}  // namespace

// Word-wrap reflow of the list for a width w (see memo/memo.h).
void ReflowMemoLines(MemoLineList& list, int width) {
  if (width < 1) return;
  size_t w = static_cast<size_t>(width);
  for (int i = 1; i <= list.count; ++i) {
    std::string line = TrimRight(LineAt(list, i));
    while (!line.empty() && line.size() < w && i + 1 <= list.count) {
      std::string next = TrimBlanks(LineAt(list, i + 1));
      if (next.empty()) break;
      bool moved = TakeWords(line, next, w);
      next = TrimBlanks(next);
      if (next.empty()) {
        DeleteLine(list, i + 1);
        continue;
      }
      if (moved) StoreLine(list, i + 1, next);
      break;
    }
    if (line.size() > w) {
      // The last word ending within the first w + 1 characters, and the
      // blanks behind it.
      size_t cut = w;
      for (size_t j = w + 1; j-- > 0;) {
        if (line[j] != ' ' && j + 1 < line.size() && line[j + 1] == ' ') {
          size_t k = j + 1;
          while (k < line.size() && line[k] == ' ') ++k;
          cut = k;
          break;
        }
      }
      std::string rest = line.substr(cut);
      if (InsertLine(list, i + 1, rest)) line.resize(cut);
    }
    StoreLine(list, i, line);
  }
}

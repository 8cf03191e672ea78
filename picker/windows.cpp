// The two list windows: descriptions, setters, colours and the module start-up.
#include <algorithm>

#include "picker/picker_internal.h"
#include "screen/screen.h"

namespace picker {
namespace {

ListWindow g_pick;
ListWindow g_tag;
// Affects PickList only, since TagList passes true itself. Once set, it stays on until InitPicker.
bool g_letter_search = false;

// The setter common to both windows (tag: one column less of text).
void SetWindow(ListWindow& w, bool tag, int a, int b, int c, int d, uint8_t style, const std::string& title) {
  // The meaning of a to d depends on RowColOrder: zero-based top, left, bottom, right when set,
  // otherwise one-based left, top, right, bottom. In the second form 11, 11, 41, 21 becomes
  // columns 10 to 40 and rows 10 to 20.
  int left, top, right, bottom;
  if (RowColOrder) {
    top = a, left = b, bottom = c, right = d;
  } else {
    left = a - 1, top = b - 1, right = c - 1, bottom = d - 1;
  }
  const int last_row = ScreenRows() - 1;
  auto row = [&](int r) { return std::clamp(r, 0, last_row); };
  auto col = [](int c2) { return std::clamp(c2, 0, 79); };
  // Clamping must come before the narrowing to uint8_t, where -1 would turn into 255. Swapping
  // afterwards accepts corners given in reverse.
  top = row(top), bottom = row(bottom), left = col(left), right = col(right);
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  w.top = uint8_t(top), w.bottom = uint8_t(bottom), w.left = uint8_t(left), w.right = uint8_t(right);
  w.style = style;
  w.title = title.substr(0, 80);
  w.text_width = TextWidthOf(w, tag);
  // Widens to the right until the title fits: left 10, right 20 and a 20-character title give
  // right 31 and a text width of 20. Column 79 is the limit, so near the edge the text can stay
  // narrower than the title.
  if (int(w.title.size()) > w.text_width) {
    w.right = uint8_t(std::min(79, left + int(w.title.size()) + 1));
    w.text_width = TextWidthOf(w, tag);
  }
}

// Touches only the colours, as SetWindow touches only shape and title, so the two setters can be
// called in either order.
void SetWindowColors(ListWindow& w, int stdFg, int stdBg, int enhFg, int enhBg) {
  w.std_fg = uint8_t(stdFg), w.std_bg = uint8_t(stdBg);
  w.enh_fg = uint8_t(enhFg), w.enh_bg = uint8_t(enhBg);
}

}  // namespace

ListWindow& PickWindowState() { return g_pick; }
ListWindow& TagWindowState() { return g_tag; }

// Counts the columns strictly between the two sides, less one more for tags: 10 and 30 give 19, or
// 18. Equal sides would give -1, hence the floor of 0.
int16_t TextWidthOf(const ListWindow& w, bool tag) {
  int width = int(w.right) - int(w.left) - (tag ? 2 : 1);
  return int16_t(std::max(width, 0));
}

}  // namespace picker

using namespace picker;

const ListWindow& PickWindow() { return g_pick; }
const ListWindow& TagWindow() { return g_tag; }

// The parameter names fit the default order only; with RowColOrder set, the first argument is the
// top row.
void SetPickWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  SetWindow(g_pick, false, left, top, right, bottom, style, title);
}

void SetTagWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  SetWindow(g_tag, true, left, top, right, bottom, style, title);
}

void SetPickColors(int stdFg, int stdBg, int enhFg, int enhBg) { SetWindowColors(g_pick, stdFg, stdBg, enhFg, enhBg); }

void SetTagColors(int stdFg, int stdBg, int enhFg, int enhBg) { SetWindowColors(g_tag, stdFg, stdBg, enhFg, enhBg); }

void SetPickLetterSearch() { g_letter_search = true; }
bool PickLetterSearchOn() { return g_letter_search; }

int32_t PickList(PickLineProc line, int32_t first, int32_t last, int32_t start) {
  return RunList(g_pick, line, first, last, start, false, g_letter_search);
}

int TagList(PickLineProc line, int32_t first, int32_t last, int32_t start) {
  return int(RunList(g_tag, line, first, last, start, true, true));
}

void InitPicker() {
  g_pick = ListWindow{};
  g_tag = ListWindow{};
  // The default width lacks the tag window's extra column, so it is worked out again from the
  // default corners.
  g_tag.text_width = TextWidthOf(g_tag, true);
  g_letter_search = false;
  DiscardTags();
  PickFileEntry = PickedEntry{};
}

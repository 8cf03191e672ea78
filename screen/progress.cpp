// The progress window: a box with a bar (and optional percentage scale) that
// advances with every record read in the watched work area.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/heap.h"
#include "platform/video.h"
#include "runtime/services.h"
#include "screen/dialogs.h"
#include "screen/internal.h"
#include "screen/windows.h"

namespace {

// Shows how far a pass through a work area has come by filling a bar as its records are read.
// Starting stores the alias, current record and record count, sets the RecordReadProgress hook and
// draws the window over a saved screen area. From then on the hook fetches the current position,
// counts it if the record changed and extends the bar. Stopping restores the area and removes the
// hook. Settings, geometry and count share prg, whose active flag decides whether reads have an
// effect.
constexpr uint8_t kDot = 0xF9;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLeftHalf = 0xDD;

struct Progress {
  // Settings.
  int left = 10, top = 12, right = 70, bottom = 14;
  uint8_t style = 1;
  std::string title;
  bool with_scale = false;
  int frame_fg = 7, frame_bg = 0, bar_fg = 7, bar_bg = 0;
  // State of one display.
  std::string alias;
  int32_t total = 0, count = 0, last_record = 0;
  int bar_left = 0, bar_right = 0, bar_top = 0, bar_bottom = 0, scale_row = 0;
  int inner = 0;  // w: bar width in cells
  // In half cells or whole cells, as HalfCells says when OpenWindow runs, so ProgressFill must
  // keep its value while a window is up. filled is the absolute position where the bar ends so
  // far.
  int bar_start = 0, bar_length = 0, filled = 0;
  int drawn = -1;  // half cells: the bar length last drawn (-1: none yet)
  bool active = false;
  WindowSave saved;
} prg;

bool HalfCells() { return ProgressFill == kLeftHalf; }

// Gives an earlier save back without restoring it.
void FreeSave() {
  if (prg.saved.buffer) pc::HeapFree(prg.saved.buffer, prg.saved.size);
  prg.saved = WindowSave{};
}

void OpenWindow() {
  prg.active = false;
  if (prg.bottom - prg.top < 2) return;
  int left = prg.left, top = prg.top, right = prg.right, bottom = prg.bottom;
  int w = right - left - 1;
  std::string scale;
  if (prg.with_scale) {
    scale = ProgressScale(w);
    if (!scale.empty()) {
      // The bar ends level with the last 0 of "100%", without the percent sign: the default inner
      // width 59 gets a 53-character scale, so w = 52.
      w = static_cast<int>(scale.size()) - 1;
      bottom = std::max(bottom, top + 3);
    }
  }
  FreeSave();
  // What the window and its shadow cover, as far as it lies on the screen.
  SaveArea(left, top, std::min(right + 2, pc::kScreenCols), std::min(bottom + 1, ScreenRows()), prg.saved);

  // prg holds column-first positions, so a caller's row-first order is switched off while the box
  // is drawn.
  const bool order = RowColOrder;
  RowColOrder = false;
  PushColors();
  SetColors(prg.frame_fg, prg.frame_bg, EnhancedAttr & 0x0F, EnhancedAttr >> 4);
  DrawBox(left, top, right, bottom, prg.style, prg.title);
  PopColors();
  RowColOrder = order;

  prg.bar_top = top;
  prg.bar_bottom = bottom;
  prg.scale_row = 0;
  if (!scale.empty()) {
    int spare = (right - left - 1) - w;
    // Centres bar and scale in the box: 59 - 52 leaves 7 spare cells, so left moves from 10 to 13.
    left += spare / 2;
    right = left + w + 2;
    prg.scale_row = bottom - 1;
    FastWrite(scale, prg.scale_row, left + 1, ColorAttr(prg.frame_fg, prg.frame_bg));
  }
  prg.bar_left = left;
  prg.bar_right = right;
  prg.inner = w;
  if (HalfCells()) {
    prg.bar_length = 2 * w;
    prg.bar_start = 2 * left + 2;
  } else {
    prg.bar_length = w;
    prg.bar_start = left + 1;
  }
  prg.filled = prg.bar_start;
  prg.drawn = -1;
  // The record that is current at the start counts as the first; the next one read makes 2.
  prg.count = 1;
  prg.active = true;
}

void UpdateBar(int32_t c) {
  if (c < 1 || c > prg.total) return;
  const int border = HalfCells() ? 2 * prg.bar_right : prg.bar_right;
  if (prg.filled >= border) return;
  // c = 1 maps to 0 and c = total to the full length: with 101 records and length 118, c = 51
  // gives 59. StartProgressFor refuses a total below 2, which keeps the divisor above zero.
  int x = static_cast<int>(std::lround(static_cast<double>(c - 1) * prg.bar_length / (prg.total - 1)));
  int new_end = prg.bar_start + x;
  if (HalfCells() && x == prg.drawn) {  // the cells hold this bar already
    prg.filled = new_end;
    return;
  }
  for (int row = prg.bar_top + 1; row < prg.bar_bottom; ++row) {
    if (row == prg.scale_row) continue;
    if (HalfCells()) {
      int full = (x - 1) / 2 + 1;  // division toward zero, as the bar has always counted
      std::string s(std::max(full, 0), static_cast<char>(kFullBlock));
      if ((x - 1) % 2 != 0) s += static_cast<char>(kLeftHalf);
      // At the full length 118 the count comes to 59 whole blocks and a half, one cell more than
      // the width; the cut spares the right border.
      if (static_cast<int>(s.size()) > prg.inner) s.resize(prg.inner);
      FastWrite(s, row, prg.bar_left + 1, ColorAttr(prg.bar_fg, prg.frame_bg));
    } else {
      int n = std::min(new_end, prg.bar_right) - prg.filled;
      if (n > 0)
        FastWrite(std::string(n, static_cast<char>(ProgressFill)), row, prg.filled, ColorAttr(prg.bar_fg, prg.bar_bg));
    }
  }
  // Moved on only after the loop, because each row of a tall bar starts from the old value.
  prg.filled = new_end;
  if (HalfCells()) prg.drawn = x;
}

}  // namespace

uint8_t ProgressFill = kLeftHalf;

namespace screen_internal {

void ResetProgress() {
  prg = Progress{};
  ProgressFill = kLeftHalf;
}

void StartProgressFor(const std::string& alias, int32_t record, int32_t total) {
  if (alias.empty() || total < 2) return;
  prg.alias = alias.substr(0, 10);
  prg.last_record = record;
  prg.total = total;
  RecordReadProgress = ProgressReadHook;
  OpenWindow();
}

void ProgressRecordRead(const std::string& alias, int32_t record) {
  if (!prg.active || alias != prg.alias) return;
  // Repeated reads of one record count once. The bar follows the number of changes, not the record
  // numbers, so records may come in any order.
  if (record == prg.last_record) return;
  ++prg.count;
  prg.last_record = record;
  UpdateBar(prg.count);
}

}  // namespace screen_internal

std::string ProgressScale(int w) {
  struct Row {
    int lo, hi;
    std::vector<int> labels;
    int after_zero, between, before_end;
  };
  // Each row builds a scale exactly lo characters long, so it fits every width of its range.
  static const std::vector<Row> kRows = {
      {73, 78, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 6, 5, 4},
      {63, 72, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 5, 4, 3},
      {53, 62, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 4, 3, 2},
      {43, 52, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 3, 2, 1},
      {33, 42, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 1, 1, 1},
      {23, 32, {20, 40, 60, 80}, 2, 2, 2},
      {19, 22, {25, 50, 75}, 2, 2, 2},
      {15, 18, {25, 50, 75}, 1, 1, 1},
      {11, 14, {50}, 2, 0, 2},
  };
  for (const Row& r : kRows) {
    if (w < r.lo || w > r.hi) continue;
    std::string s = "0";
    for (size_t i = 0; i < r.labels.size(); ++i) {
      s += std::string(i == 0 ? r.after_zero : r.between, static_cast<char>(kDot));
      s += std::to_string(r.labels[i]);
    }
    s += std::string(r.before_end, static_cast<char>(kDot));
    s += "100%";
    return s;
  }
  return "";
}

namespace {

std::string CurrentAlias() { return RecordPosition.Alias ? RecordPosition.Alias() : std::string(); }
int32_t CurrentRecNo() { return RecordPosition.RecNo ? RecordPosition.RecNo() : 0; }
int32_t CurrentRecCount() { return RecordPosition.RecCount ? RecordPosition.RecCount() : 0; }

}  // namespace

void ProgressReadHook() {
  if (!prg.active) return;
  screen_internal::ProgressRecordRead(CurrentAlias(), CurrentRecNo());
}

void StartProgress() {
  std::string alias = CurrentAlias();
  if (alias.empty()) return;
  screen_internal::StartProgressFor(alias, CurrentRecNo(), CurrentRecCount());
}

void StopProgress() {
  RestoreArea(prg.saved);
  // Forgetting the buffer keeps a later FreeSave or StopProgress from using it again.
  prg.saved = WindowSave{};
  RecordReadProgress = nullptr;
  prg.active = false;
}

bool ProgressActive() { return prg.active; }

void SetProgressWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  if (left != 254) {
    if (RowColOrder) {
      int l, t, r, b;
      ConvertPosition(left, top, l, t);
      ConvertPosition(right, bottom, r, b);
      left = l, top = t, right = r, bottom = b;
    }
    prg.left = left;
    prg.top = top;
    prg.right = right;
    prg.bottom = bottom;
  }
  prg.style = style;
  std::string t = title.substr(0, 80);
  // Searched in the shortened title and in any letter case; a title without the word switches the
  // scale off again.
  size_t p = Upper(t).find("WITHSCALE");
  prg.with_scale = p != std::string::npos;
  if (prg.with_scale) {
    t.erase(p, 9);
    if (t.find_first_not_of(' ') == std::string::npos) t.clear();
  }
  prg.title = t;
}

// UpdateBar reads these at each drawing, so a call while the window is up recolours the bar, but
// not the frame already drawn.
void SetProgressColors(int frameFg, int frameBg, int barFg, int barBg) {
  prg.frame_fg = frameFg;
  prg.frame_bg = frameBg;
  prg.bar_fg = barFg;
  prg.bar_bg = barBg;
}

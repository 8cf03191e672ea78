// BROWSE: settings, start and end, the layout, drawing and the key loop.
#include "browse/browse.h"

#include <algorithm>

#include "browse/browse_internal.h"
#include "form/form.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "screen/windows.h"
#include "table/hooks.h"
#include "table/table.h"

// Runs the record browser as a loop: BROWSE saves the console and form settings, builds a View,
// lays it out and draws it, then reads a key, dispatches it and repaints until a quit key or an
// error ends it. The moves change the table's record position and the View's cursor and scroll
// position; Paint then works out from these which records fill the rows. LayOut has to run before
// any drawing, because the drawing and the column scrolling rely on its row numbers and cut
// widths. The window, colours, quit keys and nesting counter are globals that outlive a call.
BrowseWindowSetting BrowseWindow;
BrowseColorSetting BrowseColors;
std::bitset<256> BrowseQuitKeys = [] {
  std::bitset<256> b;
  b.set(pc::kCharEnter);
  b.set(pc::kCharEsc);
  return b;
}();
int BrowseNesting = 0;

namespace {

constexpr char kLine = '\xC4';       // horizontal line of the header
constexpr char kSeparator = '\xB3';  // column separator
constexpr uint16_t kHiddenCursor = 0x2020;

}  // namespace

void SetBrowseWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style,
                     const std::string& title) {
  // Both edge rows count towards the height: rows 10 to 14 make five and pass, rows 10 to 13 make
  // four and are refused.
  if (bottom < top || bottom - top + 1 < 5 || right < left || left < 1 || top < 1 || right > 80 ||
      bottom > ScreenRows())
    return;
  BrowseWindow.left = left;
  BrowseWindow.top = top;
  BrowseWindow.right = right;
  BrowseWindow.bottom = bottom;
  BrowseWindow.style = style;
  BrowseWindow.title = title.substr(0, 80);
}

void SetBrowseColors(uint8_t cell_fg, uint8_t cell_bg, uint8_t row_fg, uint8_t row_bg, uint8_t spare_fg,
                     uint8_t spare_bg) {
  BrowseColors = BrowseColorSetting{cell_fg, cell_bg, row_fg, row_bg, spare_fg, spare_bg};
}

void Set_DataDefinition_To(void (*routine)()) {
  TableDescriptor* d = CurrentTable();
  if (!d) {
    RaiseError(kErrNoDatabaseInUse, " [Set_DataDefinition_To]");
    return;
  }
  d->data_definition = routine;
}

void PushBrowse() { ++BrowseNesting; }

void PopBrowse() {
  // The counter is a public variable, so a negative value is also possible here and is put back to
  // zero before the error is raised.
  if (BrowseNesting <= 0) {
    BrowseNesting = 0;
    RaiseError(kErrInvalidParameter, "Mis-matched PopBrowse");
    return;
  }
  --BrowseNesting;
}

void InitBrowse() {
  BrowseWindow = BrowseWindowSetting();
  // The default bottom is a fixed 25, so the real number of screen rows replaces it.
  BrowseWindow.bottom = static_cast<uint8_t>(ScreenRows());
  if (IsColorScreen())
    BrowseColors = BrowseColorSetting{0, 4, 14, 4, 0, 0};
  else
    BrowseColors = BrowseColorSetting{8, 0, 7, 0, 0, 0};
  // Cleared first, so that characters added by callers do not survive a new start.
  BrowseQuitKeys.reset();
  BrowseQuitKeys.set(pc::kCharEnter);
  BrowseQuitKeys.set(pc::kCharEsc);
  BrowseNesting = 0;
}

namespace browse_detail {

namespace {

// Only the low six bits of the style select a frame; a style of 0x40 has none of them set and
// counts as unframed.
bool Framed() { return (BrowseWindow.style & 0x3F) != 0; }

// Each locked column takes its width plus one cell for the separator: widths 10 and 20 give 11 +
// 21 = 32.
int LockedWidth(const View& v) {
  int w = 0;
  for (int i = 0; i < v.lock; ++i) w += v.columns[i].width + 1;
  return w;
}

// Writes text into row from column col, cut at the right inner edge.
void Put(const View& v, int row, int col, const std::string& text, uint8_t attr) {
  if (col > v.right || text.empty()) return;
  int room = v.right - col + 1;
  FastWrite(text.substr(0, room), row, col, attr);
}

void Blank(const View& v, int row, int from_col, uint8_t attr) {
  if (from_col <= v.right) FastWrite(Space(v.right - from_col + 1), row, from_col, attr);
}

bool IsNumeric(char type) { return type == 'N' || type == 'F'; }

std::string Fit(const std::string& text, int width, bool right_aligned) {
  if (static_cast<int>(text.size()) >= width) return text.substr(0, width);
  if (right_aligned) return Space(width - static_cast<int>(text.size())) + text;
  return text + Space(width - static_cast<int>(text.size()));
}

int HighlightColumn(const View& v) { return v.freeze_col >= 0 ? v.freeze_col : v.cur_col; }

// The length is measured by building the key of the current record with the index engine's key
// maker. It is 0 when no engine is present, no index is active or no key maker is available.
int KeyLength() {
  if (!IndexEnginePresent || !IndexHook.IndexActive || !IndexHook.IndexActive()) return 0;
  if (!IndexHook.IndexKeyMaker) return 0;
  KeyMakerProc km = IndexHook.IndexKeyMaker(1);
  return km ? static_cast<int>(km().size()) : 0;
}

// Draws whatever record the table stands on, so the caller must position it first; i only selects
// the screen row.
void DrawRow(const View& v, int i, bool current) {
  const int row = v.data_top + i;
  const bool deleted = Deleted();
  const uint8_t row_attr = deleted ? ColorAttr(BrowseColors.row_fg, BrowseColors.row_bg) : StandardAttr;
  const uint8_t cell_attr = deleted ? ColorAttr(BrowseColors.cell_fg, BrowseColors.cell_bg) : EnhancedAttr;
  int end = v.left;
  for (int c = 0; c < static_cast<int>(v.columns.size()); ++c) {
    int off = ColumnOffset(v, c);
    // Hidden columns are skipped before CellText, so a data-definition routine is not called for
    // them.
    if (off < 0) continue;
    const Column& col = v.columns[c];
    std::string text = Fit(CellText(col, c + 1), col.width, IsNumeric(col.type));
    // Fetching a computed cell can raise an error; stopping here lets Paint and then the key loop
    // end as well.
    if (ErrorNumber != 0) return;
    bool lit = current && c == HighlightColumn(v);
    Put(v, row, v.left + off, text, lit ? cell_attr : row_attr);
    Put(v, row, v.left + off + col.width, std::string(1, kSeparator), row_attr);
    end = std::max(end, v.left + off + col.width + 1);
  }
  Blank(v, row, end, StandardAttr);
}

void DrawHeader(const View& v) {
  int end = v.left;
  for (int c = 0; c < static_cast<int>(v.columns.size()); ++c) {
    int off = ColumnOffset(v, c);
    if (off < 0) continue;
    const Column& col = v.columns[c];
    // The heading is cut first, so the fill length on the next line cannot go below zero.
    std::string h = col.heading.substr(0, col.width);
    h += std::string(col.width - h.size(), kLine);
    Put(v, v.header_row, v.left + off, h + kSeparator, StandardAttr);
    end = std::max(end, v.left + off + col.width + 1);
  }
  Blank(v, v.header_row, end, StandardAttr);
}

void DrawStatus(const View& v) {
  if (!v.status_row) return;
  std::string s = StatusText(Alias(), KeyLength(), RecNo(), RecCount(), Deleted(), v.Width());
  Put(v, v.status_row, v.left, Fit(s, v.Width(), false), StandardAttr);
}

// Also true for an empty table, where no record number lies between 1 and a count of 0.
bool AtEnd() { return RecNo() < 1 || RecNo() > RecCount(); }

}  // namespace

int ColumnOffset(const View& v, int i) {
  if (i < 0 || i >= static_cast<int>(v.columns.size())) return -1;
  // Locked columns need no fit check, because LayOut lowers lock until they leave room to spare.
  if (i < v.lock) {
    int off = 0;
    for (int j = 0; j < i; ++j) off += v.columns[j].width + 1;
    return off;
  }
  if (i < v.first_col) return -1;
  int off = LockedWidth(v);
  for (int j = v.first_col; j < i; ++j) off += v.columns[j].width + 1;
  // Only the column itself has to fit, not its separator: in a width of 80, offset 70 with width
  // 10 is shown, and Put drops the separator beyond the edge.
  return off + v.columns[i].width <= v.Width() ? off : -1;
}

void SettleColumns(View& v) {
  // Locked columns are on screen whatever first_col is.
  if (v.cur_col < v.lock) return;
  // A column left of the scrolled part becomes its first column. For one too far right, the loop
  // below drops columns from the left until it fits; it stops at cur_col at the latest, which fits
  // alone because LayOut cut its width.
  if (v.cur_col < v.first_col) v.first_col = v.cur_col;
  while (ColumnOffset(v, v.cur_col) < 0 && v.first_col < v.cur_col) ++v.first_col;
}

void LayOut(View& v) {
  const BrowseWindowSetting& w = BrowseWindow;
  const int frame = Framed() ? 1 : 0;
  v.left = w.left + frame;
  v.right = w.right - frame;
  const int top = w.top + frame, bottom = w.bottom - frame;
  bool menu = v.options.menu, status = v.options.status, prompt = v.options.prompt;
  // Tries the rows with all wanted lines and drops one line per pass until a data row remains. A
  // frameless window on rows 1 to 25 gets menu 1, header 2, data 3 to 23, prompt 24 and status 25.
  // A framed one on rows 1 to 5 has only rows 2 to 4 inside: it loses the menu, then the status
  // line, and ends with header 2, data 3 and prompt 4.
  for (;;) {
    int r = top;
    // Row 0 marks a line that is not shown, since screen rows count from 1; the drawing routines
    // test for it.
    v.menu_row = menu ? r++ : 0;
    v.header_row = r++;
    v.data_top = r;
    v.status_row = status ? bottom : 0;
    v.prompt_row = prompt ? (status ? bottom - 1 : bottom) : 0;
    int data_bottom = prompt ? v.prompt_row - 1 : (status ? bottom - 1 : bottom);
    v.data_rows = data_bottom - v.data_top + 1;
    if (v.data_rows >= 1) break;
    if (menu)
      menu = false;
    else if (status)
      status = false;
    else if (prompt)
      prompt = false;
    else {
      v.data_rows = 1;
      break;
    }
  }
  if (v.cur_row >= v.data_rows) v.cur_row = v.data_rows - 1;

  const int n = static_cast<int>(v.columns.size());
  // A LOCK number outside 0 to the column count means no locked columns.
  v.lock = v.options.lock >= 0 && v.options.lock <= n ? v.options.lock : 0;
  for (Column& c : v.columns) c.width = std::min(c.width, v.Width());
  while (v.lock > 0 && LockedWidth(v) >= v.Width()) --v.lock;
  // At least one cell, because the loop above left the locked part narrower than the window.
  // Cutting every other column to this room lets each be shown beside the locked ones, which
  // SettleColumns depends on.
  const int room = v.Width() - LockedWidth(v);
  for (int i = v.lock; i < n; ++i) v.columns[i].width = std::min(v.columns[i].width, room);

  // With all columns locked, lock equals n, so the last column is taken to keep first_col a valid
  // index.
  v.first_col = std::min(v.lock, n - 1);
  v.cur_col = 0;
  if (!v.options.first_field.empty()) {
    int pos = FieldNo(v.options.first_field);  // the field's number in the table
    if (pos - 1 >= v.lock && pos - 1 < n) v.first_col = v.cur_col = pos - 1;
  }
  v.freeze_col = -1;
  if (!v.options.freeze.empty()) {
    uint8_t f = FieldNo(v.options.freeze);
    // Computed columns and columns of related areas cannot match; without a match freeze_col stays
    // -1 and the cursor moves freely.
    for (int i = 0; i < n && f; ++i)
      if (!v.columns[i].computed && v.columns[i].area == v.area && v.columns[i].field == f) v.freeze_col = i;
    if (v.freeze_col >= 0) v.cur_col = v.freeze_col;
  }
  SettleColumns(v);
}

void PromptText(const View& v, const std::string& text) {
  if (!v.prompt_row) return;
  Put(v, v.prompt_row, v.left, Fit(text, v.Width(), false), StandardAttr);
}

void DiscardTypeAhead() { pc::FlushKeys(); }

// Finds the top row by stepping back cur_row records from the current one, then draws downwards
// and returns to the starting record. A move therefore only has to set the record and cur_row. If
// cur_row is 5 but just 2 records come before, the walk stops after 2 and cur_row becomes 2, so
// the table starts on the first data row.
void Paint(View& v) {
  if (AtEnd()) GoBottom();
  // Still outside the records after GoBottom means that there is nothing to show.
  if (AtEnd()) return;
  const int32_t cur = RecNo();
  int up = 0;
  while (up < v.cur_row) {
    int32_t prev = RecNo();
    SKIP(-1);
    if (ErrorNumber != 0) return;
    // An unchanged record number means that the first record was already reached.
    if (RecNo() == prev || AtEnd()) break;
    ++up;
  }
  if (AtEnd()) GO(cur);
  v.cur_row = up;
  v.shown.clear();
  DrawHeader(v);
  int i = 0;
  for (; i < v.data_rows; ++i) {
    if (i > 0) {
      int32_t prev = RecNo();
      SKIP(1);
      if (ErrorNumber != 0) return;
      if (AtEnd() || RecNo() == prev) break;
    }
    v.shown.push_back(RecNo());
    DrawRow(v, i, i == v.cur_row);
    if (ErrorNumber != 0) return;
  }
  // Clears the rows below the last record, which may still show records from an earlier paint.
  for (; i < v.data_rows; ++i) Blank(v, v.data_top + i, v.left, StandardAttr);
  // Drawing left the table on the last record shown; the status line needs the user's record
  // again.
  if (RecNo() != cur || AtEnd()) GO(cur);
  DrawStatus(v);
}

// If the record is not among those last painted, cur_row keeps its value and the next Paint builds
// the rows around it.
void Jumped(View& v) {
  for (size_t i = 0; i < v.shown.size(); ++i)
    if (v.shown[i] == RecNo()) v.cur_row = static_cast<int>(i);
}

void DrawAll(View& v) {
  const BrowseWindowSetting& w = BrowseWindow;
  if (Framed()) {
    DrawBox(w.left, w.top, w.right, w.bottom, w.style, w.title);
  } else {
    for (int r = w.top; r <= w.bottom; ++r) FastWrite(Space(w.right - w.left + 1), r, w.left, StandardAttr);
  }
  if (v.menu_row) {
    bool indexed = IndexEnginePresent && IndexHook.IndexActive && IndexHook.IndexActive();
    Put(v, v.menu_row, v.left, Fit(MenuText(v.options, indexed), v.Width(), false), StandardAttr);
  }
  PromptText(v, "");
  Paint(v);
}

// ---- Moves -------------------------------------------------------------------------

void MoveUp(View& v) {
  int32_t prev = RecNo();
  SKIP(-1);
  if (RecNo() != prev && !AtEnd() && v.cur_row > 0) --v.cur_row;
}

// Stepping past the last record returns to it and leaves the cursor row alone. On the bottom data
// row only the record changes, which scrolls the view.
void MoveDown(View& v) {
  int32_t prev = RecNo();
  SKIP(1);
  if (AtEnd()) {
    GoBottom();
    return;
  }
  if (RecNo() != prev && v.cur_row < v.data_rows - 1) ++v.cur_row;
}

// The cursor keeps its screen row while the record moves by one screenful; running into the start
// selects the first record on the top row.
void PageUp(View& v) {
  SKIP(-v.data_rows);
  if (dBOF()) {
    GoTop();
    v.cur_row = 0;
  }
}

void PageDown(View& v) {
  SKIP(v.data_rows);
  if (AtEnd()) {
    GoBottom();
    // Asks for the bottom row; Paint lowers cur_row again when the table has fewer records than
    // rows.
    v.cur_row = v.data_rows - 1;
  }
}

void MoveLeft(View& v) {
  if (v.freeze_col >= 0 || v.cur_col == 0) return;
  --v.cur_col;
  SettleColumns(v);
}

void MoveRight(View& v) {
  if (v.freeze_col >= 0 || v.cur_col + 1 >= static_cast<int>(v.columns.size())) return;
  ++v.cur_col;
  SettleColumns(v);
}

// Moves on by a screenful of columns: the first column that did not fit becomes the new first one.
// When the last column is already visible, only the cursor goes there.
void ScrollRight(View& v) {
  const int n = static_cast<int>(v.columns.size());
  int last = v.first_col;
  while (last + 1 < n && ColumnOffset(v, last + 1) >= 0) ++last;
  if (last + 1 >= n) {
    if (v.freeze_col < 0) v.cur_col = n - 1;
    return;
  }
  v.first_col = last + 1;
  if (v.freeze_col < 0) v.cur_col = v.first_col;
  SettleColumns(v);
}

void ScrollLeft(View& v) {
  if (v.first_col > v.lock) {
    const int room = v.Width() - LockedWidth(v);
    // Collects columns leftwards while they fit in the room beside the locked ones. With room 48
    // and widths of 20, the first uses 21, the second needs 41 and fits, and a third would need
    // 62, so two are shown.
    int first = v.first_col - 1, used = v.columns[first].width + 1;
    while (first - 1 >= v.lock && used + v.columns[first - 1].width <= room) {
      --first;
      used += v.columns[first].width + 1;
    }
    v.first_col = first;
  }
  if (v.freeze_col < 0) v.cur_col = v.first_col > v.lock ? v.first_col : 0;
  SettleColumns(v);
}

namespace {

void Dispatch(View& v, uint8_t ch, uint8_t scan) {
  using namespace pc;
  if (ch != 0) {
    // Quit keys come before everything else, so Enter moves right only after it has been taken out
    // of BrowseQuitKeys.
    if (BrowseQuitKeys[ch]) {
      v.quit = true;
      return;
    }
    if (ch == CtrlKey('E')) return MoveUp(v);
    if (ch == CtrlKey('X')) return MoveDown(v);
    if (ch == kCharTab || ch == kCharEnter) return MoveRight(v);
    if (ch == CtrlKey('U')) return DeleteOrRecall(v);
    if (ch >= kCharSpace && ch != 0x7F) {
      const Column& c = v.columns[v.cur_col];
      // Typed characters do not open a memo field; Ctrl-Home does that below.
      if (c.type != 'M' || c.computed) EditField(v, ch, false);
    }
    return;
  }
  switch (scan) {
    case kScanUp: return MoveUp(v);
    case kScanDown: return MoveDown(v);
    case kScanLeft:
    case kScanTab: return MoveLeft(v);
    case kScanRight: return MoveRight(v);
    case kScanCtrlLeft: return ScrollLeft(v);
    case kScanCtrlRight: return ScrollRight(v);
    case kScanPgUp: return PageUp(v);
    case kScanPgDn: return PageDown(v);
    case kScanHome:
      GoTop();
      v.cur_row = 0;
      return;
    case kScanEnd:
      GoBottom();
      v.cur_row = v.data_rows - 1;
      return;
    case kScanIns: return EditField(v, CtrlKey('V'), false);
    case kScanDel: return EditField(v, CtrlKey('G'), false);
    case kScanF2: return EditField(v, -1, true);
    case kScanCtrlHome:
      if (v.columns[v.cur_col].type == 'M' && !v.columns[v.cur_col].computed) EditField(v, -1, false);
      return;
    case kScanF3: return AppendRecord(v);
    case kScanF4: return PackTable(v);
    case kScanF5: return GoToRecord(v);
    case kScanF6: return FindKey(v);
    case kScanF7: return EditCommand(v);
    case kScanF8: return SearchText(v);
    default: return;
  }
}

}  // namespace

}  // namespace browse_detail

void BROWSE(const std::string& options) {
  using namespace browse_detail;
  TableDescriptor* d = CurrentTable();
  // Returns before anything is saved or changed, so there is nothing to restore.
  if (!d || d->record_count == 0 || d->at_end || RecNo() < 1 || RecNo() > RecCount()) return;
  // The key loop and the drawing stop on a nonzero error number, so one left from earlier must not
  // remain.
  ErrorNumber = 0;
  if (d->is_virtual && d->field_count == 0 && !d->data_definition) {
    RaiseError(kErrInvalidListOperation, "No structure or Data Definition for VFile: " + d->file_name + " [BROWSE]");
    return;
  }

  // Saved for the end.
  PushColors();
  const std::string delim_left = GetDelimiterLeft(), delim_right = GetDelimiterRight();
  const bool escape = EscapeEndsRead;
  const uint16_t shape = pc::CursorShape();
  const int cursor_row = pc::CursorRow(), cursor_col = pc::CursorCol();
  const bool row_col = RowColOrder;
  const uint16_t wind_min = pc::WindMin, wind_max = pc::WindMax;

  SetGetDelimiters("", "");
  EnableEscape(false);
  if (row_col) SetRowColOrder(0);
  pc::Window(1, 1, pc::kScreenCols, ScreenRows());

  View v;
  v.area = SelectedArea();
  v.options = ParseOptions(options);
  // A failed column list skips the browse but still reaches the restoring code below.
  if (BuildColumns(v.options, &v.columns, &v.source) && ErrorNumber == 0) {
    LayOut(v);
    DrawAll(v);
    while (!v.quit && ErrorNumber == 0) {
      pc::SetCursorShape(kHiddenCursor);
      uint8_t ch = GetKey();
      // A zero character announces a special key, whose scan code comes with the next read.
      uint8_t scan = ch == 0 ? GetKey() : 0;
      Dispatch(v, ch, scan);
      // An action may leave another work area selected, while Paint reads records from the current
      // one.
      if (SelectedArea() != v.area) Select(v.area);
      if (v.quit || ErrorNumber != 0) break;
      Paint(v);
    }
  }

  // The saved corners are zero-based, with the column in the low byte and the row in the high
  // byte, while Window counts from 1: 0x184F becomes column 80, row 25. The cursor position is set
  // after the window so that it is the one that lasts.
  pc::Window((wind_min & 0xFF) + 1, (wind_min >> 8) + 1, (wind_max & 0xFF) + 1, (wind_max >> 8) + 1);
  if (row_col) SetRowColOrder(1);
  pc::SetCursorShape(shape);
  pc::SetCursorPos(cursor_row, cursor_col);
  SetGetDelimiters(delim_left, delim_right);
  EnableEscape(escape);
  PopColors();
}

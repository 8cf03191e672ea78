// ReportForm: page headers, column headings, detail and continuation lines,
// group lines, subtotals and the grand total.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "index/index.h"
#include "memo/memo.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "report/internal.h"
#include "report/report.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/screen.h"
#include "table/table.h"

// Prints a report over the current table according to a loaded form. ReportForm parses the
// options, opens the output, loads the form, prepares the column state and runs Report, then
// releases everything on whichever path it ends. Report writes the page header and walks the table
// from the current record to its end: group lines first, then the column values, then their
// continuation lines. The column state and the running totals are shared by all these steps, and
// run.cancelled is tested along the way to stop early.
bool ReportCancelled = false;

namespace {

using namespace rptfmt;
using rpt::Codes;
using rpt::Line;
using rpt::LineEnd;
using rpt::Put;
using rpt::run;
using rpt::settings;

constexpr int kMemoBuffer = 256;

// Set by the caller and not cleared by ReportForm, so they stay in force for later reports until
// they are set again.
ReportGroupProc g_group_proc = nullptr;
ReportGroupProc g_subgroup_proc = nullptr;

// What one column prints on the lines of the current record.
struct ColumnState {
  char type = ' ';    // field type, ' ' for an expression or missing field
  std::string text;   // C: the text (trailing blanks removed); M: the memo line being printed
  size_t pos = 0;     // next position in text, or in the memo line
  bool more = false;  // a continuation is due
  bool memo = false;
  uint8_t* buffer = nullptr;  // memo columns: the memo line being printed
                              // (256 bytes, a counted string)
  MemoLineList lines;         // memo columns: the record's memo
  int line_no = 0;            // memo line being printed (from 1)
  std::string codes_before, codes_after;  // the column's codes, decoded
  std::string heading[3];                 // the parts of its heading, fitted to the width
};

std::vector<ColumnState> g_cols;
// One entry per column. The two subtotal lists stay empty when their group level is not in use,
// and the code tests for that.
std::vector<double> g_total, g_subtotal, g_subsubtotal;
bool g_any_total = false;
// The routines of this report (a lone subgroup routine serves as the group one).
ReportGroupProc g_group = nullptr, g_subgroup = nullptr;
uint8_t g_group_field = 0, g_subgroup_field = 0;
// The values of the group and subgroup now open; an empty string means that none is open.
std::string g_prev_group, g_prev_subgroup;
bool g_first_group = true, g_subgroup_open = false;

int Margin() { return rpt::FormByte(kLeftMargin); }
int ColumnCount() { return static_cast<int>(rpt::columns.size()); }
int Width(int c) { return rpt::ColByte(c, kColWidth); }
int Gap(int c) { return rpt::ColByte(c, kColGap); }
std::string Blanks(int n) { return n > 0 ? std::string(size_t(n), ' ') : std::string(); }
std::string Fit(const std::string& s, int w) {
  size_t width = size_t(w < 0 ? 0 : w);
  std::string t(s, 0, std::min(width, s.size()));
  t.resize(width, ' ');
  return t;
}
std::string DecodedCodesBefore(int c) { return DecodeCodes(rpt::ColText(c, kColCodesBefore, kColCodesBeforeField)); }
std::string DecodedCodesAfter(int c) { return DecodeCodes(rpt::ColText(c, kColCodesAfter, kColCodesAfterField)); }
// The codes of column c, as SetUpColumns decoded them.
const std::string& CodesBefore(int c);
const std::string& CodesAfter(int c);

// The field's bytes in the record as read from the file.
std::string RawField(uint8_t n) {
  TableDescriptor* d = CurrentTable();
  // Field numbers start at 1, so 0 and numbers past the last field give an empty string.
  if (!d || n == 0 || n > d->field_count || !d->record_buffer) return "";
  const FieldEntry& f = d->field_table[n - 1];
  return std::string(reinterpret_cast<const char*>(d->record_buffer) + f.offset, f.length);
}
bool RecordDeleted() {
  TableDescriptor* d = CurrentTable();
  return d && d->record_buffer && d->record_buffer[0] == '*';
}

// A stored date YYYYMMDD as text in the current format; an empty date as the
// format's blanks.
std::string DateValue(const std::string& raw) {
  std::string t = TrimBlanks(raw);
  uint16_t saved = ErrorNumber;
  // A sample date shows where the current format puts its separators. If it reads 01/01/00, an
  // empty date becomes the two slashes with blanks around them. ErrorNumber is put back so that
  // formatting a date leaves no trace in it.
  std::string shape = DateFrom(2000, 1, 1);
  ErrorNumber = saved;
  if (t.size() != 8) {
    for (char& ch : shape)
      if (ch >= '0' && ch <= '9') ch = ' ';
    return shape;
  }
  int year = std::atoi(t.substr(0, 4).c_str());
  std::string text =
      DateFrom(Century ? year : year % 100, std::atoi(t.substr(4, 2).c_str()), std::atoi(t.substr(6, 2).c_str()));
  ErrorNumber = saved;
  return text;
}

// A number with the column's decimals, thousands separators when asked,
// right-aligned in the width; stars when it does not fit.
std::string NumberText(double v, int width, int decimals, bool separators) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  size_t point = s.find('.');
  std::string whole = point == std::string::npos ? s : s.substr(0, point);
  std::string frac = point == std::string::npos ? "" : s.substr(point + 1);
  bool negative = !whole.empty() && whole[0] == '-';
  // The sign is set aside so that it does not count as a digit; otherwise -123456 would come out
  // as -,123,456.
  if (negative) whole.erase(0, 1);
  if (separators)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(size_t(i), 1, ThousandsChar);
  s = (negative ? "-" : "") + whole + (decimals > 0 ? std::string(1, DecimalChar) + frac : "");
  if (static_cast<int>(s.size()) > width) return std::string(size_t(width), '*');
  return Blanks(width - static_cast<int>(s.size())) + s;
}

// Text being built whose blanks are held back until more text follows (or
// Settle is called): the blanks of neighbouring columns go in at once.
struct LineText {
  std::string& text;
  size_t blanks = 0;  // blanks due before whatever comes next
  void AddBlanks(size_t n) { blanks += n; }
  void Add(const char* p, size_t n) {
    if (n == 0) return;
    Settle();
    text.append(p, n);
  }
  void Add(const std::string& t) { Add(t.data(), t.size()); }
  void Settle() {
    if (blanks) text.append(blanks, ' ');
    blanks = 0;
  }
};

// The next piece of text from pos fitted into width w by word wrap, added
// to the end of piece; pos moves on, more tells whether text remains.
void WrapInto(const std::string& text, size_t& pos, int w, bool& more, LineText& piece) {
  if (w <= 0) {  // a column of no width shows nothing and never continues
    pos = text.size();
    more = false;
    return;
  }
  size_t width = size_t(w);
  size_t from = std::min(pos, text.size());
  size_t length = std::min(width, text.size() - from);  // the piece: text[from, from + length)
  size_t next = text.size();
  if (pos + width < text.size()) {
    if (text[pos + width] == ' ') {
      next = pos + width + 1;
    } else {
      size_t blank = text.find_last_of(' ', from + length - 1);
      if (blank == std::string::npos || blank < from || blank == from) {
        next = pos + width;
      } else {
        length = blank - from;
        next = blank + 1;
      }
    }
  }
  pos = next;
  more = pos < text.size() && text.find_first_not_of(' ', pos) != std::string::npos;
  piece.Add(text.data() + from, length);
  piece.AddBlanks(width - length);
}
std::string Wrap(const std::string& text, size_t& pos, int w, bool& more) {
  std::string piece;
  LineText line{piece};
  WrapInto(text, pos, w, more, line);
  line.Settle();
  return piece;
}

const std::string& CodesBefore(int c) { return g_cols[size_t(c)].codes_before; }
const std::string& CodesAfter(int c) { return g_cols[size_t(c)].codes_after; }

// ---- Memo columns -----------------------------------------------------------------
bool TakeMemoBuffers() {
  for (int c = 0; c < ColumnCount(); ++c) {
    ColumnState& s = g_cols[size_t(c)];
    if (s.type != 'M') continue;
    bool ok = pc::MaxAvail() >= kMemoBuffer;
    if (ok) s.buffer = static_cast<uint8_t*>(pc::HeapAlloc(kMemoBuffer));
    if (ok && s.buffer) ok = TakeLineList(s.lines);
    if (!ok || !s.buffer) {
      std::string table = DbfName();
      table = table.substr(table.find_last_of('/') + 1);
      RaiseError(kErrInsufficientMemory, "Cannot print memos " + ForceExtension(table, "DBT") + " [ReportForm]");
      return false;
    }
    s.memo = true;
  }
  return true;
}

void GiveBackMemoBuffers() {
  for (ColumnState& s : g_cols) {
    if (s.buffer) pc::HeapFree(s.buffer, kMemoBuffer);
    s.buffer = nullptr;
    if (s.lines.slots) GiveBackLineList(s.lines);
  }
}

// The memo's next piece, added to the end of piece; blanks after its end.
void MemoPiece(ColumnState& s, int w, LineText& piece) {
  if (s.line_no < 1 || s.line_no > s.lines.count) {
    s.more = false;
    piece.AddBlanks(size_t(std::max(w, 0)));
    return;
  }
  if (s.pos == 0) {  // a new memo line, without its trailing blanks: into the column's text buffer
    std::string_view text = TrimRightView(LineView(s.lines, s.line_no));
    text = text.substr(0, kMemoBuffer - 1);
    s.buffer[0] = static_cast<uint8_t>(text.size());
    std::memcpy(s.buffer + 1, text.data(), text.size());
    s.text.assign(reinterpret_cast<const char*>(s.buffer + 1), s.buffer[0]);
  }
  bool more_in_line = false;
  WrapInto(s.text, s.pos, w, more_in_line, piece);
  if (!more_in_line) {
    ++s.line_no;
    s.pos = 0;
  }
  s.more = s.line_no <= s.lines.count;
}

void StartMemo(ColumnState& s, const std::string& raw) {
  EmptyLineList(s.lines);
  s.line_no = 0;
  s.pos = 0;
  std::string t = TrimBlanks(raw);
  int32_t block = t.empty() ? 0 : std::atol(t.c_str());
  if (block <= 0) return;
  ReadMemo(s.lines, block);
  while (s.lines.count > 0 && TrimRightView(LineView(s.lines, s.lines.count)).empty()) --s.lines.count;
  s.line_no = s.lines.count > 0 ? 1 : 0;
}

// ---- Values ------------------------------------------------------------------------
void AddToTotals(int c, double v) {
  g_total[size_t(c)] += v;
  if (!g_subtotal.empty()) g_subtotal[size_t(c)] += v;
  if (!g_subsubtotal.empty()) g_subsubtotal[size_t(c)] += v;
}

// The value of column c for the detail line of the current record (width
// characters); sets up its continuation.
std::string DetailValueOther(int c);

// The value of column c for the detail line of the current record, into out
// (width characters); sets up its continuation. Text and memo columns reuse
// the buffers of the report.
void DetailValue(int c, std::string& out) {
  int w = Width(c);
  ColumnState& s = g_cols[size_t(c)];
  int kind = rpt::ColByte(c, kColKind);
  TableDescriptor* d = CurrentTable();
  if (s.type == 'C' && kind != kNoSuchField && kind != kExpressionColumn && d && kind >= 1 && kind <= d->field_count &&
      d->record_buffer) {
    // Text straight from the record buffer, trailing blanks removed.
    const FieldEntry& f = d->field_table[kind - 1];
    const char* p = reinterpret_cast<const char*>(d->record_buffer) + f.offset;
    size_t n = f.length;
    while (n > 0 && p[n - 1] == ' ') --n;
    s.text.assign(p, n);
    s.pos = 0;
    s.more = false;
    out.clear();
    LineText line{out};
    WrapInto(s.text, s.pos, w, s.more, line);
    line.Settle();
    return;
  }
  if (s.type == 'M' && kind != kNoSuchField && kind != kExpressionColumn) {
    s.more = false;
    StartMemo(s, RawField(static_cast<uint8_t>(kind)));
    out.clear();
    LineText line{out};
    MemoPiece(s, w, line);
    line.Settle();
    return;
  }
  out = DetailValueOther(c);
}

std::string DetailValueOther(int c) {
  int w = Width(c);
  int kind = rpt::ColByte(c, kColKind);
  ColumnState& s = g_cols[size_t(c)];
  s.more = false;
  if (kind == kNoSuchField) return std::string(size_t(w), '?');
  if (kind == kExpressionColumn) return Blanks(w);
  uint8_t field = static_cast<uint8_t>(kind);
  std::string raw = RawField(field);
  bool blank_empty = rpt::ColByte(c, kColBlankWhenEmpty) != 0;
  switch (s.type) {
    case 'C':
      s.text = RTrim(raw);
      s.pos = 0;
      return Wrap(s.text, s.pos, w, s.more);
    case 'D': {
      if (blank_empty && TrimBlanks(raw).empty()) return Blanks(w);
      return Fit(DateValue(raw), w);
    }
    case 'N':
    case 'F': {
      std::string t = TrimBlanks(raw);
      if (t.empty()) return Blanks(w);
      double v = std::strtod(t.c_str(), nullptr);
      if (rpt::ColByte(c, kColTotal)) AddToTotals(c, v);
      if (blank_empty && v == 0) return Blanks(w);
      return NumberText(v, w, rpt::ColByte(c, kColDecimals), rpt::ColByte(c, kColSeparators) != 0);
    }
    case 'L': {
      char ch = raw.empty() ? 'F' : UpCase(raw[0]);
      bool truth = ch == 'T' || ch == 'Y';
      std::string mark = truth ? "T" : blank_empty ? " " : "F";
      return Blanks(w / 2) + mark + Blanks(w - w / 2 - 1);
    }
    case 'M': {
      StartMemo(s, raw);
      std::string piece;
      LineText line{piece};
      MemoPiece(s, w, line);
      line.Settle();
      return piece;
    }
    default: return Blanks(w);
  }
}

// The value of column c on a continuation line, added to the end of out.
void ContinuationValue(int c, LineText& out) {
  ColumnState& s = g_cols[size_t(c)];
  int w = Width(c);
  if (!s.more)
    out.AddBlanks(size_t(std::max(w, 0)));
  else if (s.memo)
    MemoPiece(s, w, out);
  else
    WrapInto(s.text, s.pos, w, s.more, out);
}

bool AnyContinuation() {
  for (const ColumnState& s : g_cols)
    if (s.more) return true;
  return false;
}

// One line of columns: margin, the deletion mark, each value between its
// codes, the gaps between the columns; value(c, line) adds the value of
// column c to the line.
// The text between codes is collected and put as one piece.
std::string g_line_text;  // the line being put, kept for its room

template <class Value>
void ColumnLine(bool deleted, Value value) {
  std::string& text = g_line_text;
  text.clear();
  LineText line{text};
  line.AddBlanks(size_t(std::max(Margin(), 0)));
  if (deleted)
    line.Add("* ", 2);
  else
    line.AddBlanks(2);
  auto codes = [&](const std::string& c) {
    if (c.empty()) return;
    line.Settle();
    Put(text);
    text.clear();
    Codes(c);
  };
  for (int c = 0; c < ColumnCount() && !run.cancelled; ++c) {
    codes(CodesBefore(c));
    value(c, line);
    if (c + 1 < ColumnCount()) line.AddBlanks(size_t(std::max(Gap(c), 0)));
    codes(CodesAfter(c));
  }
  line.Settle();
  text += "\r\n";
  Put(text);
}

void DoubleSpace() {
  if (rpt::FormByte(kDoubleSpacing)) LineEnd();
}

// ---- Totals --------------------------------------------------------------------------
void TotalLine(const char* label, std::vector<double>& totals, bool grand) {
  // With no column marked for totals, nothing is printed, not even the label.
  if (!g_any_total || run.cancelled) return;
  LineEnd();
  Line(Blanks(Margin() - 1) + label);
  Put(Blanks(Margin() + 2));
  for (int c = 0; c < ColumnCount(); ++c) {
    if (grand) Codes(CodesBefore(c));
    int w = Width(c);
    // Only number columns that are found in the table show a sum; the rest are filled with blanks
    // to keep the columns aligned.
    bool totalled = rpt::ColByte(c, kColTotal) && rpt::ColByte(c, kColKind) != kNoSuchField &&
                    rpt::ColByte(c, kColKind) != kExpressionColumn &&
                    (g_cols[size_t(c)].type == 'N' || g_cols[size_t(c)].type == 'F');
    Put(totalled ? NumberText(totals[size_t(c)], w, rpt::ColByte(c, kColDecimals), rpt::ColByte(c, kColSeparators) != 0)
                 : Blanks(w));
    if (c + 1 < ColumnCount()) Put(Blanks(Gap(c)));
    if (grand) Codes(CodesAfter(c));
  }
  LineEnd();
  // Subtotals start again from zero for the next group, while the grand total is printed once at
  // the end.
  if (!grand)
    for (double& v : totals) v = 0;
}

void PageCheck() {
  // A full page is turned before a subtotal begins, so that its label does not start at the very
  // end of a page.
  if (run.paging && run.line >= run.lines_per_page) rpt::NewPage();
}

void SubTotal() {
  if (g_subtotal.empty() || !g_any_total) return;
  PageCheck();
  TotalLine("** Subtotal **", g_subtotal, false);
}

void SubSubTotal() {
  if (g_subsubtotal.empty() || !g_any_total) return;
  PageCheck();
  TotalLine("* Sub-subtotal *", g_subsubtotal, false);
}

// ---- Group lines ---------------------------------------------------------------------
void GroupText(const std::string& text) {
  std::string rest = text;
  // One closing semicolon is dropped so that it adds no empty line: "A;B;" prints the two lines A
  // and B.
  if (!rest.empty() && rest.back() == ';') rest.pop_back();
  size_t start = 0;
  for (;;) {
    size_t semi = rest.find(';', start);
    Line(Blanks(Margin() - 1) + rest.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  DoubleSpace();
}

std::string GroupValue(uint8_t field) {
  std::string raw = RawField(field);
  switch (FieldType(field)) {
    // An empty date gives an empty string instead of the format's blanks, so that it compares as
    // no group.
    case 'D': return TrimBlanks(raw).empty() ? "" : DateValue(raw);
    case 'N':
    case 'F': return TrimBlanks(raw);
    default: return RTrim(raw);
  }
}

// The group routine is asked at each record; text it puts in the string opens a new group, and an
// empty string means the group goes on. The open subgroup is closed before the group, and the
// first group has nothing to close.
void RoutineGroupLines() {
  std::string text;
  g_group(text);
  if (!text.empty()) {
    if (!g_first_group) {
      if (g_subgroup && g_subgroup_open) SubSubTotal();
      SubTotal();
      if (rpt::FormByte(kEjectPerGroup)) rpt::NewPage();
    }
    g_first_group = false;
    // The sub-subtotal has already been printed above, so the next subgroup line must not print it
    // again.
    g_subgroup_open = false;
    GroupText(text);
  }
  if (!g_subgroup || run.cancelled) return;
  // A new group opens with its first subgroup line too.
  std::string sub;
  g_subgroup(sub);
  if (sub.empty()) return;
  if (g_subgroup_open) SubSubTotal();
  g_subgroup_open = true;
  GroupText(sub);
}

void FieldGroupLines() {
  std::string group = g_group_field ? GroupValue(g_group_field) : "";
  std::string sub = g_subgroup_field ? GroupValue(g_subgroup_field) : "";
  // Handles a new subgroup within the same group. When the group changes too, the branch below
  // closes the subgroup, so the sub-subtotal is printed once.
  if (g_subgroup_field && sub != g_prev_subgroup && group == g_prev_group && !g_prev_subgroup.empty()) SubSubTotal();
  if (g_group_field && group != g_prev_group) {
    if (g_subgroup_field && !g_prev_subgroup.empty()) SubSubTotal();
    if (!g_prev_group.empty()) {
      SubTotal();
      if (rpt::FormByte(kEjectPerGroup)) rpt::NewPage();
    }
    g_prev_group = group;
    // Forgetting the subgroup makes its heading appear again in the new group, even if its value
    // is the same as before.
    g_prev_subgroup.clear();
    LineEnd();
    Line(Blanks(Margin() - 1) + "** " + rpt::FormText(kGroupHeading, kGroupHeadingField) + " " + group);
    DoubleSpace();
  }
  if (g_subgroup_field && sub != g_prev_subgroup) {
    g_prev_subgroup = sub;
    LineEnd();
    Line(Blanks(Margin() - 1) + "* " + rpt::FormText(kSubgroupHeading, kSubgroupHeadingField) + " " + sub);
    DoubleSpace();
  }
}

void GroupLines() {
  if (g_group)
    RoutineGroupLines();
  else if (g_group_field || g_subgroup_field)
    FieldGroupLines();
}

// Closes what is still open, inner level first. Without any record no group is open, and only the
// total line is left.
void FinalGroupLines() {
  if (g_group) {
    if (!g_first_group) {
      if (g_subgroup && g_subgroup_open) SubSubTotal();
      SubTotal();
    }
  } else {
    if (g_subgroup_field && !g_prev_subgroup.empty()) SubSubTotal();
    if (g_group_field && !g_prev_group.empty()) SubTotal();
  }
  TotalLine("*** Total ***", g_total, true);
}

void SetUpGroups() {
  g_group = g_group_proc ? g_group_proc : g_subgroup_proc;
  // A lone subgroup routine was taken as the group routine above, so it must not be called a
  // second time as the subgroup one.
  g_subgroup = g_group_proc ? g_subgroup_proc : nullptr;
  g_group_field = FieldNo(Upper(TrimBlanks(rpt::FormText(kGroupField, kGroupFieldField))));
  g_subgroup_field = FieldNo(Upper(TrimBlanks(rpt::FormText(kSubgroupField, kSubgroupFieldField))));
  // A field name left empty in the form switches the level off, whatever FieldNo answered for it.
  if (rpt::FormText(kGroupField, kGroupFieldField).empty()) g_group_field = 0;
  if (rpt::FormText(kSubgroupField, kSubgroupFieldField).empty()) g_subgroup_field = 0;
  size_t n = size_t(ColumnCount());
  g_total.assign(n, 0);
  g_subtotal.clear();
  g_subsubtotal.clear();
  // Sizing a list is what turns its level on: AddToTotals and the subtotal functions skip a list
  // that is empty.
  if (g_group || g_group_field) g_subtotal.assign(n, 0);
  if (g_subgroup || g_subgroup_field) g_subsubtotal.assign(n, 0);
  g_prev_group.clear();
  g_prev_subgroup.clear();
  g_first_group = true;
  g_subgroup_open = false;
}

void SetUpColumns() {
  g_cols.assign(size_t(ColumnCount()), ColumnState{});
  g_any_total = false;
  for (int c = 0; c < ColumnCount(); ++c) {
    g_cols[size_t(c)].codes_before = DecodedCodesBefore(c);
    g_cols[size_t(c)].codes_after = DecodedCodesAfter(c);
    int kind = rpt::ColByte(c, kColKind);
    if (kind != kNoSuchField && kind != kExpressionColumn) g_cols[size_t(c)].type = FieldType(uint8_t(kind));
    if (rpt::ColByte(c, kColTotal)) g_any_total = true;
  }
}

// ---- Headings --------------------------------------------------------------------------
// Every page header after its date line is the same on each page of a
// report: worked out once, as the pieces of text and of printer codes that
// go out in turn (neighbouring texts joined: the stream writes them alike).
struct HeaderPiece {
  bool codes;
  std::string text;
};
std::vector<HeaderPiece> g_header;

void AddToHeader(bool codes, const std::string& text) {
  if (text.empty()) return;  // writes nothing
  if (!codes && !g_header.empty() && !g_header.back().codes)
    g_header.back().text += text;
  else
    g_header.push_back({codes, text});
}

// The lines of a heading text (lines parted by ';'), centred between the margins.
void HeadingLines(const std::string& text) {
  int room = rpt::FormByte(kPageWidth) - Margin() - rpt::FormByte(kRightMargin);
  std::string rest = text;
  size_t start = 0;
  while (start < rest.size()) {
    size_t semi = rest.find(';', start);
    std::string line = TrimBlanks(rest.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    AddToHeader(false, Blanks(Margin()) + Blanks((room - static_cast<int>(line.size())) / 2) + line + "\r\n");
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

// Returns part i, from 1, of a heading split at semicolons. In "A;BC;D", part 2 has from = 2 and
// to = 5: the position counted from 1 is also the index, counted from 0, of the character after
// the semicolon, and 5 - 1 - 2 gives the length 2 of "BC".
std::string HeadingPart(int c, int i) {
  std::string h = rpt::ColText(c, kColHeading, kColHeadingField);
  int from = i == 1 ? 0 : NthPos(';', h, i - 1);
  if (i > 1 && from == 0) return "";
  int to = NthPos(';', h, i);
  return h.substr(size_t(from), to == 0 ? std::string::npos : size_t(to - 1 - from));
}

// The column headings of every page, worked out once per report: how many
// heading lines are written (up to the first blank one) and the underline.
int g_heading_lines = 0;
std::string g_underline;

void SetUpHeadings() {
  g_heading_lines = 0;
  for (int i = 1; i <= 3; ++i) {
    bool blank = true;
    for (int c = 0; c < ColumnCount(); ++c) {
      std::string part = HeadingPart(c, i);
      blank = blank && TrimBlanks(part).empty();
      g_cols[size_t(c)].heading[i - 1] = Fit(part, Width(c)) + Blanks(Gap(c));
    }
    if (blank) break;
    g_heading_lines = i;
  }
  g_underline.clear();
  char u = static_cast<char>(rpt::FormByte(kUnderline));
  for (int c = 0; c < ColumnCount(); ++c) g_underline += std::string(size_t(Width(c)), u) + Blanks(Gap(c));
}

void ColumnHeadings() {
  bool written = false;
  for (int i = 1; i <= g_heading_lines; ++i) {
    AddToHeader(false, Blanks(Margin() + 2));
    for (int c = 0; c < ColumnCount(); ++c) {
      AddToHeader(true, CodesBefore(c));
      AddToHeader(false, g_cols[size_t(c)].heading[i - 1]);
      AddToHeader(true, CodesAfter(c));
    }
    AddToHeader(false, "\r\n");
    written = true;
  }
  if (!TrimBlanks(g_underline).empty()) AddToHeader(false, Blanks(Margin() + 2) + g_underline + "\r\n");
  if (written) AddToHeader(false, "\r\n");
}

// The page header after its date line: the heading codes, the heading lines
// of the option text and of the form, the codes after them, a blank line
// when any of these is there, the column headings.
void SetUpPageHeader() {
  g_header.clear();
  std::string codes = DecodeCodes(rpt::FormText(kHeadingCodes, kHeadingCodesField));
  std::string heading = rpt::FormText(kHeading, kHeadingField);
  std::string after = DecodeCodes(rpt::FormText(kAfterCodes, kAfterCodesField));
  AddToHeader(true, codes);
  HeadingLines(settings.heading);
  HeadingLines(heading);
  AddToHeader(true, after);
  if (!TrimBlanks(codes).empty() || !TrimBlanks(heading).empty() || !TrimBlanks(settings.heading).empty() ||
      !TrimBlanks(after).empty())
    AddToHeader(false, "\r\n");
  ColumnHeadings();
}

// Today's date and the time of day, as the page header shows them: worked
// out again when the clock has ticked since the last page (the time of day
// is the tick count's, and the date changes only with it, at midnight).
std::string g_date_time;
uint32_t g_date_time_tick = 0;
bool g_date_time_known = false;

const std::string& DateAndTime() {
  uint32_t tick = pc::TickCount();
  if (!g_date_time_known || tick != g_date_time_tick) {
    g_date_time = TodayText() + " " + TimeOfDayText();
    g_date_time_tick = tick;
    g_date_time_known = true;
  }
  return g_date_time;
}

}  // namespace

void rpt::PageHeader() {
  bool outer = run.in_header;
  run.in_header = true;
  std::string top;
  for (int i = 0; i < FormByte(kTopMargin); ++i) top += "\r\n";
  if (!FormByte(kNoPageHeader)) {
    Put(top + Blanks(Margin()) + "Page No. " + std::to_string(settings.page) + "\r\n");
    // The time when the line is written (a pause may come before it).
    top = Blanks(Margin()) + DateAndTime() + "\r\n\r\n";
  }
  Put(top);
  for (const HeaderPiece& piece : g_header) {
    if (piece.codes)
      Codes(piece.text);
    else
      Put(piece.text);
  }
  run.in_header = outer;
  if (!outer && run.paging && run.line > run.lines_per_page) run.line = run.lines_per_page;
}

void SetReportGroupProc(ReportGroupProc proc) { g_group_proc = proc; }
void SetReportSubGroupProc(ReportGroupProc proc) { g_subgroup_proc = proc; }

namespace {

// ---- Fetching ahead ---------------------------------------------------------------------
// The order's walk names the records a few places ahead of it (ViewIndexNodes):
// the bytes of each are fetched into the processor's cache at once, and the
// first bytes of its memo texts when the walk has come kMemoLag places
// nearer (its own bytes are there by then), so that the records and texts
// of a walk in a random order of the file are not each waited for.
constexpr int kMemoLag = 8;
struct Ahead {
  const TableDescriptor* table = nullptr;
  int32_t named[kMemoLag] = {};
  int next = 0;
};
Ahead g_ahead;

void FetchMemosOf(int32_t r) {
  const TableDescriptor& d = *g_ahead.table;
  const uint8_t* rec = ViewedRecord(d, r);
  if (!rec) return;
  for (int f = 0; f < d.field_count; ++f) {
    const FieldEntry& e = d.field_table[f];
    if (e.type != 'M') continue;
    int32_t block = 0;
    for (int i = 0; i < e.length && block < 100000000; ++i) {
      const uint8_t c = rec[e.offset + i];
      if (c >= '0' && c <= '9') block = block * 10 + (c - '0');
    }
    int64_t size = 0;
    const uint8_t* text = block > 0 ? ViewedMemo(block, &size) : nullptr;
    for (int64_t at = 0; text && at < std::min<int64_t>(size, 256); at += 64) __builtin_prefetch(text + at);
  }
}

void FetchAhead(int32_t r) {
  if (!g_ahead.table) return;
  if (const uint8_t* rec = ViewedRecord(*g_ahead.table, r)) {
    for (int at = 0; at < g_ahead.table->record_length; at += 64) __builtin_prefetch(rec + at);
    __builtin_prefetch(rec + g_ahead.table->record_length - 1);
  }
  int32_t lagging = g_ahead.named[g_ahead.next];
  g_ahead.named[g_ahead.next] = r;
  g_ahead.next = (g_ahead.next + 1) % kMemoLag;
  if (lagging > 0) FetchMemosOf(lagging);
}

void Report() {
  rpt::run.line = 1;
  int length = rpt::FormByte(kPageLength);
  run.lines_per_page = length - rpt::FormByte(kBottomMargin);
  run.paging = length != 0;
  rpt::ShowMessage();
  Codes(settings.start_codes + "\r\n" + (rpt::FormByte(kEjectBefore) ? "\f" : ""));
  rpt::PageHeader();
  SetUpGroups();
  bool summary = rpt::FormByte(kSummaryOnly) != 0;
  std::vector<std::string> values(static_cast<size_t>(ColumnCount()));  // the detail line's, column by column
  while (!dEOF() && !run.cancelled) {
    GroupLines();
    if (run.cancelled) break;
    bool deleted = RecordDeleted();
    for (int c = 0; c < ColumnCount(); ++c) DetailValue(c, values[size_t(c)]);
    if (!summary) {
      ColumnLine(deleted, [&](int c, LineText& line) { line.Add(values[size_t(c)]); });
      while (AnyContinuation() && !run.cancelled) ColumnLine(false, ContinuationValue);
      DoubleSpace();
    }
    if (run.cancelled) break;
    SKIP(1);
  }
  if (run.cancelled) return;
  FinalGroupLines();
  Codes(settings.end_codes + "\r\n" + (rpt::FormByte(kEjectAfter) ? "\f" : ""));
  if (run.cancelled || !settings.to_screen) return;
  pc::GotoXY(1, ScreenRows());
  pc::Write("End of Report. Press any key to continue...");
  uint8_t ch = GetKey();
  if (ch == 0) GetKey();
}

}  // namespace

void ReportForm(const std::string& options) {
  ErrorNumber = 0;
  ReportCancelled = false;
  bool saved_order = RowColOrder;
  RowColOrder = false;
  int col = WhereXAbs(), row = WhereYAbs();
  rpt::run = rpt::Running{};
  bool parsed = rpt::ParseOptions(options);
  settings.saved_col = col;
  settings.saved_row = row;
  if (parsed && !NoDatabaseInUse("ReportForm")) {
    // The records, the memo texts and the nodes of the order come from views
    // of their files while the report runs: the order's walk reads them one
    // by one out of place.
    TableDescriptor* table = CurrentTable();
    ViewTableRecords(*table, true);
    ViewMemoTexts(true);
    g_ahead = Ahead{table};
    ViewIndexNodes(true, FetchAhead);
    HoldKeySaving(true);  // the walk replaces nothing
    if (settings.to_screen) {
      pc::ClrScr();
      pc::GotoXY(1, 1);
    }
    if (rpt::OpenStream()) {
      if (rpt::LoadForm()) {
        SetUpColumns();
        SetUpHeadings();
        SetUpPageHeader();
        g_date_time_known = false;
        if (TakeMemoBuffers()) Report();
      }
    }
    rpt::CloseStream();
    HoldKeySaving(false);
    ViewIndexNodes(false);
    g_ahead = Ahead{};
    ViewMemoTexts(false);
    ViewTableRecords(*table, false);
  }
  rpt::EraseMessage();
  GiveBackMemoBuffers();
  g_cols.clear();
  g_header.clear();
  g_total.clear();
  g_subtotal.clear();
  g_subsubtotal.clear();
  rpt::FreeForm();
  ReportCancelled = run.cancelled;
  RowColOrder = saved_order;
}

// GET records and levels: SayGet and the calls that refine the last GET,
// the display of GETs, ClearGets, the bell and the forms' start-up.
#include <cmath>
#include <cstring>
#include <new>

#include "form/form.h"
#include "form/getrec.h"
#include "form/picture.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/video.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/record.h"
#include "runtime/services.h"
#include "screen/dialogs.h"
#include "screen/texthelp.h"
#include "screen/windows.h"

// ---- Public variables -----------------------------------------------------------
uint8_t ReadResult = 0;
uint8_t LastReadKey = 0;
bool ReadUpdated = false;
uint8_t CurrentGet = 0;
uint8_t CurrentGetType = 0;
std::string* GetBuffer = nullptr;
bool GetValidOK = true;
uint8_t SGNextField = 0;
bool ReadExitRequest = false;
bool GetSkipRequest = false;
bool RedisplayGets = false;
std::bitset<256> ReadExitKeys;

bool EscapeEndsRead = false;
bool ClearGetsOnRead = true;
bool ReadInsertMode = false;
// Colour-mode values serve until InitForms picks the cursor shapes for the video mode it finds.
uint16_t ReadNormalCursor = pc::kColorCursorShape;
uint16_t ReadInsertCursor = 0x0407;
void (*MemoEditHook)(const std::string& options, int32_t& block) = nullptr;
bool MemoUnitLinked = true;

namespace {

// 0 stands for no delimiter. SayGet copies both characters into each record, so a later change
// affects only GETs defined after it.
char LeftDelimiter = 0;
char RightDelimiter = 0;
int BellFrequency = 550;
int BellCount = 0;
int BellDuration = 100;
// InitForms saves the cursor shape it finds here, and FormsExit puts it back.
uint16_t StartCursorShape = pc::kColorCursorShape;

}  // namespace

namespace formget {

LevelTable Levels[kMaxLevels + 1];
int CurrentLevel = 1;
unsigned LevelGeneration[kMaxLevels + 1];

GetRecord* LastGet() {
  // The calls that refine a GET go through here and do nothing on nullptr, so using one with no
  // GET defined raises no error.
  LevelTable& t = Levels[CurrentLevel];
  if (!t.gets || t.count == 0) return nullptr;
  return t.gets[t.count - 1];
}

static void FreePicture(GetRecord& g) {
  // HeapFree needs the allocated size, so pointer and size are cleared together. A second call is
  // then harmless, and PICTURE can fail afterwards and still leave a consistent record.
  if (g.picture) pc::HeapFree(g.picture, g.picture_size);
  g.picture = nullptr;
  g.picture_size = 0;
}

static void FreeRecord(GetRecord* g) {
  if (!g) return;
  if (g->prompt) pc::HeapFree(g->prompt, g->prompt_size);
  FreePicture(*g);
  // The record was built with placement new, so its destructor must be called by hand to release
  // the range strings before the memory goes back.
  g->~GetRecord();
  pc::HeapFree(g, sizeof(GetRecord));
}

// The table itself stays allocated for new GETs; only CloseLevel, FormsExit and InitForms free
// tables.
void FreeLevelGets(int level) {
  LevelTable& t = Levels[level];
  // The number rises even when the level is empty, so a change tells that the level was cleared,
  // not that records existed.
  ++LevelGeneration[level];
  if (!t.gets) {
    t.count = 0;
    return;
  }
  for (int i = 0; i < t.count; ++i) {
    FreeRecord(t.gets[i]);
    t.gets[i] = nullptr;
  }
  t.count = 0;
}

// Zeroing leaves the slots beyond the level's count null until SayGet fills them.
static GetRecord** AllocTable() {
  void* p = pc::HeapAlloc(kMaxGets * sizeof(GetRecord*));
  if (!p) return nullptr;
  std::memset(p, 0, kMaxGets * sizeof(GetRecord*));
  return static_cast<GetRecord**>(p);
}

// The table is allocated before CurrentLevel moves, so a failure leaves the state as it was. At
// level 6 the result is also false.
bool OpenLevel() {
  if (CurrentLevel >= kMaxLevels) return false;
  GetRecord** table = AllocTable();
  if (!table) return false;
  ++CurrentLevel;
  Levels[CurrentLevel].gets = table;
  Levels[CurrentLevel].count = 0;
  return true;
}

void CloseLevel() {
  // Level 1 can't be closed; its table has to stay for GETs defined outside any nested READ.
  if (CurrentLevel <= 1) return;
  FreeLevelGets(CurrentLevel);
  // The records go first because FreeLevelGets reaches them through this table. The size must
  // match the one in AllocTable.
  pc::HeapFree(Levels[CurrentLevel].gets, kMaxGets * sizeof(GetRecord*));
  Levels[CurrentLevel].gets = nullptr;
  --CurrentLevel;
}

// ---- Record contents ------------------------------------------------------------------

std::string PromptOf(const GetRecord& g) {
  if (!g.prompt) return "";
  return std::string(reinterpret_cast<const char*>(g.prompt + 1), g.prompt[0]);
}

// The length comes from the count byte, not from picture_size. A buffer allocated but not yet
// given a template has count 0 and yields "".
std::string TemplateOf(const GetRecord& g) {
  if (!g.picture) return "";
  return std::string(reinterpret_cast<const char*>(g.picture + 1), g.picture[0]);
}

// The letter is stored as written, so "@z" and "@Z" both match 'Z'. The argument must already be
// upper case, and 255 is ruled out before it is treated as a character.
bool HasFunction(const GetRecord& g, char upper_letter) {
  return g.function != 255 && UpCase(static_cast<char>(g.function)) == upper_letter;
}

std::string EditTemplateOf(const GetRecord& g) {
  if (g.type == kGetMemo || HasFunction(g, 'M')) return "";
  return TemplateOf(g);
}

bool IsNumericType(uint8_t type) {
  switch (type) {
    case kGetByte:
    case kGetReal:
    case kGetWord:
    case kGetInteger:
    case kGetShortInt:
    case kGetLongInt: return true;
    default: return false;
  }
}

namespace {

// The display text of an integer GET of type T, right-aligned in its width;
// *zero tells whether the value is 0 (for blank when zero).
template <typename T>
std::string IntegerText(const GetRecord& g, bool* zero) {
  T n;
  // Copying the bytes reads exactly the size of T and makes no demand on the alignment of the
  // caller's variable.
  std::memcpy(&n, g.variable, sizeof n);
  *zero = n == 0;
  return IntToStr(n, g.width);
}

}  // namespace

// Numeric, logical, character and memo texts run on to the common tail, which handles overflow,
// blank when zero and padding. Date, time and string texts return from the default case.
std::string FieldText(const GetRecord& g) {
  std::string text;
  bool zero = false;
  const void* v = g.variable;
  switch (g.type) {
    case kGetLogical:
      text = std::string(1, *static_cast<const uint8_t*>(v) ? LogicalDisplay[1] : LogicalDisplay[0]);
      break;
    case kGetByte: text = IntegerText<uint8_t>(g, &zero); break;
    case kGetShortInt: text = IntegerText<int8_t>(g, &zero); break;
    case kGetChar: text = std::string(1, *static_cast<const char*>(v)); break;
    case kGetReal: {
      // The caller's variable holds a 48-bit real, not a C++ double, so it must be converted
      // before use.
      double r = record::ReadReal48(v);
      zero = r == 0;
      text = formpic::RealText(r, g.width, g.decimals, DecimalChar);
      break;
    }
    case kGetWord: text = IntegerText<uint16_t>(g, &zero); break;
    case kGetInteger: text = IntegerText<int16_t>(g, &zero); break;
    case kGetLongInt: text = IntegerText<int32_t>(g, &zero); break;
    case kGetMemo: {
      int32_t n;
      // The memo variable is read as a four-byte number: nonzero shows "MEMO", zero shows "memo".
      std::memcpy(&n, v, 4);
      text = n != 0 ? "MEMO" : "memo";
      break;
    }
    default: {  // date, time, string, fixed string
      text = record::ReadCounted(v);
      // This both cuts and pads: in width 5, "AB" gains three blanks and "ABCDEFG" becomes
      // "ABCDE".
      text.resize(g.width, ' ');
      // With function M the picture buffer holds the choice list, which must not be laid over the
      // text as a template.
      if (!HasFunction(g, 'M')) formpic::OverlayLiterals(text, TemplateOf(g));
      return text;
    }
  }
  if (IsNumericType(g.type)) {
    // A number is never cut, since the remaining digits would show a wrong value: 12345 in width 4
    // gives "****". The zero test comes second, so function Z blanks a zero even if its text was
    // too long.
    if (static_cast<int>(text.size()) > g.width) text = std::string(g.width, '*');
    if (zero && HasFunction(g, 'Z')) text = std::string(g.width, ' ');
  }
  text.resize(g.width, ' ');
  return text;
}

// ---- Display ----------------------------------------------------------------------------------

void CellOf(const GetRecord& g, int pos, int* row, int* col) {
  // Columns are counted from 1 and run on past the right edge. With 80 columns, window offset 0,
  // field_column 78 and pos 5, c is 83, which is column 3 of the next row. Positions -1 and width
  // give the delimiter cells.
  int c = g.win_col + g.field_column + pos;
  *row = g.win_row + g.row + (c - 1) / pc::kScreenCols;
  *col = (c - 1) % pc::kScreenCols + 1;
}

// Stores one cell at an absolute position from 1, when it is on the screen.
static void PutCell(int row, int col, char ch, uint8_t attr, bool set_char) {
  if (row < 1 || row > pc::VideoRows() || col < 1 || col > pc::kScreenCols) return;
  pc::Cell& cell = pc::VideoCells()[(row - 1) * pc::kScreenCols + (col - 1)];
  // With set_char false only the colour changes; PaintField relies on this, and the blank it
  // passes is never written.
  if (set_char) cell.ch = static_cast<uint8_t>(ch);
  cell.attr = attr;
}

void DrawField(const GetRecord& g, const std::string& text, int from, int to, uint8_t attr) {
  // The range is cut to the text, so callers can ask for the whole field width even when the text
  // is shorter.
  if (from < 0) from = 0;
  if (to >= static_cast<int>(text.size())) to = static_cast<int>(text.size()) - 1;
  for (int i = from; i <= to; ++i) {
    int r, c;
    CellOf(g, i, &r, &c);
    PutCell(r, c, text[i], attr, true);
  }
}

void PaintField(const GetRecord& g, uint8_t attr) {
  for (int i = 0; i < g.width; ++i) {
    int r, c;
    CellOf(g, i, &r, &c);
    PutCell(r, c, ' ', attr, false);
  }
}

// An ActiveGetAttr of 0 means no separate active colour, and the field keeps its own GET colour.
uint8_t FieldAttr(const GetRecord& g, bool active) {
  return active && ActiveGetAttr != 0 ? ActiveGetAttr : g.get_color;
}

void ShowSay(const GetRecord& g) {
  std::string prompt = PromptOf(g);
  int c = g.win_col + g.column;
  for (size_t i = 0; i < prompt.size(); ++i, ++c) {
    // The prompt wraps by the same arithmetic as CellOf, so prompt and field stay joined when the
    // line crosses the right edge.
    int row = g.win_row + g.row + (c - 1) / pc::kScreenCols;
    PutCell(row, (c - 1) % pc::kScreenCols + 1, prompt[i], g.say_color, true);
  }
  std::string text = FieldText(g);
  DrawField(g, text, 0, g.width - 1, g.say_color);
}

// A GET without a delimiter on one side leaves that cell alone, for drawing as well as for
// blanking.
static void DrawDelimiters(const GetRecord& g, bool blank) {
  int r, c;
  if (g.left_delim) {
    CellOf(g, -1, &r, &c);
    PutCell(r, c, blank ? ' ' : g.left_delim, g.say_color, true);
  }
  if (g.right_delim) {
    CellOf(g, g.width, &r, &c);
    PutCell(r, c, blank ? ' ' : g.right_delim, g.say_color, true);
  }
}

void ShowAsGet(const GetRecord& g, bool active, const std::string* buffer) {
  DrawDelimiters(g, false);
  std::string text = buffer ? *buffer : FieldText(g);
  DrawField(g, text, 0, g.width - 1, FieldAttr(g, active));
}

void BlankDelimiters(const GetRecord& g) { DrawDelimiters(g, true); }

}  // namespace formget

using namespace formget;

// ---- Defining GETs ---------------------------------------------------------------------

namespace {

std::string Nines(int n) { return std::string(n, '9'); }

// Lower and upper bound texts that SayGet gives a numeric type of this width.
bool TypeRange(uint8_t type, int w, std::string* low, std::string* high) {
  // A width of 1 has no room for a sign, so the lower bound becomes 0; a width of 3 gives -99 to
  // 999.
  auto narrow = [&](int width) {  // -(9..9 of width-1) .. 9..9 of width
    *low = width > 1 ? "-" + Nines(width - 1) : "0";
    *high = Nines(width);
  };
  // Each bound is the tighter of the type's limit and what fits in the field. An Integer of width
  // 5 runs from -9999 to 32767, because -32768 needs six characters. A Byte of width 2 stops at
  // 99.
  switch (type) {
    case kGetByte:
      *low = "0";
      *high = w >= 3 ? "255" : Nines(w < 1 ? 1 : w);
      return true;
    case kGetWord:
      *low = "0";
      *high = w >= 5 ? "65535" : Nines(w < 1 ? 1 : w);
      return true;
    case kGetInteger:
      if (w >= 6) {
        *low = "-32768";
        *high = "32767";
      } else if (w == 5) {
        *low = "-9999";
        *high = "32767";
      } else
        narrow(w < 1 ? 1 : w);
      return true;
    case kGetShortInt:
      if (w >= 4) {
        *low = "-128";
        *high = "127";
      } else if (w == 3) {
        *low = "-99";
        *high = "127";
      } else
        narrow(w < 1 ? 1 : w);
      return true;
    case kGetLongInt:
      if (w >= 11) {
        *low = "-2147483648";
        *high = "2147483647";
      } else if (w == 10) {
        *low = "-999999999";
        *high = "2147483647";
      } else
        narrow(w < 1 ? 1 : w);
      return true;
    // Other types get no automatic range.
    default: return false;
  }
}

// The size includes the count byte, so text beyond size - 1 characters is cut. Callers keep the
// size in the record because HeapFree needs it, and keep it to 256 at most so the count fits in
// one byte.
uint8_t* AllocCounted(const std::string& text, uint16_t size) {
  uint8_t* p = static_cast<uint8_t*>(pc::HeapAlloc(size));
  if (!p) return nullptr;
  std::memset(p, 0, size);
  size_t n = text.size();
  if (n > static_cast<size_t>(size) - 1) n = size - 1;
  p[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(p + 1, text.data(), n);
  return p;
}

// The buffer must already exist. With follow_length the template's length becomes the field width,
// and end_column moves with it. An empty template leaves the width alone, so it can't fall to 0.
void SetTemplate(GetRecord& g, const std::string& tmpl, bool follow_length) {
  g.picture[0] =
      static_cast<uint8_t>(tmpl.size() > static_cast<size_t>(g.picture_size) - 1 ? g.picture_size - 1 : tmpl.size());
  std::memcpy(g.picture + 1, tmpl.data(), g.picture[0]);
  if (follow_length && g.picture[0] > 0) {
    g.width = g.picture[0];
    g.end_column = g.field_column + g.width - 1;
  }
}

}  // namespace

void SayGet(int col, int row, const std::string& prompt_text, void* variable, uint8_t type, int width, int decimals) {
  // Level and table limits are reported on the screen at the GET's position, while wrong types and
  // lack of memory go through RaiseError.
  if (CurrentLevel > kMaxLevels || !Levels[CurrentLevel].gets) {
    SayAt(col, row, "SayGet nesting limit exceeded");
    return;
  }
  LevelTable& table = Levels[CurrentLevel];
  if (table.count >= kMaxGets) {
    SayAt(col, row, "Too many GETs");
    return;
  }
  if (type == kGetMemo && !MemoUnitLinked) {
    RaiseError(kErrInvalidParameter, "Memo unit not linked into program. [SayGet]");
    return;
  }
  if (type == kGetNone || type > kGetFixedString) {
    RaiseError(kErrInvalidParameter, "\"_UNDEFINED\" field type specified [SayGet]");
    return;
  }
  int c = col, r = row;
  ConvertPosition(col, row, c, r);
  // The count byte limits a prompt to 255 characters, which keeps prompt_size within 256.
  std::string prompt = prompt_text.substr(0, 255);

  // Width by type.
  int w = width;
  // Some types fix their width whatever the caller asks: a date takes 10 with Century, else 8, and
  // a time 8 unless 5 is asked. For the integer types, 0 selects a default.
  switch (type) {
    case kGetLogical:
    case kGetChar: w = 1; break;
    case kGetMemo: w = 4; break;
    case kGetByte:
      if (w == 0) w = 3;
      break;
    case kGetDate: w = Century ? 10 : 8; break;
    case kGetTime: w = width == 5 ? 5 : 8; break;
    case kGetString:
    case kGetFixedString:
      // Width 0 takes the first byte of the variable, its current length. An empty string
      // therefore gives 0, which is raised to 1 below.
      if (w == 0) w = static_cast<uint8_t*>(variable)[0];
      break;
    case kGetWord:
      if (w == 0) w = 5;
      break;
    case kGetInteger:
      if (w == 0) w = 6;
      break;
    case kGetShortInt:
      if (w == 0) w = 3;
      break;
    case kGetLongInt:
      if (w == 0) w = 11;
      break;
    default: break;
  }
  if (w < 1) w = 1;
  // At most 255, so that a picture buffer of w + 1 bytes has a length that fits its count byte.
  if (w > 255) w = 255;

  // The count includes the new record before it exists. The failure path lowers it again before
  // RaiseError, so no later loop meets the unfilled slot.
  ++table.count;
  void* mem = pc::HeapAlloc(sizeof(GetRecord));
  GetRecord* g = mem ? new (mem) GetRecord() : nullptr;
  bool ok = g != nullptr;
  if (ok) {
    g->prompt_size = static_cast<uint16_t>(prompt.size() + 1);
    g->prompt = AllocCounted(prompt, g->prompt_size);
    ok = g->prompt != nullptr;
  }
  // These types get their picture buffer here, sized to the final width, because PICTURE never
  // replaces it for them.
  if (ok && (type == kGetDate || type == kGetTime || type == kGetReal)) {
    g->picture_size = static_cast<uint16_t>(w + 1);
    g->picture = AllocCounted("", g->picture_size);
    ok = g->picture != nullptr;
    if (!ok) g->picture_size = 0;
  }
  if (!ok) {
    if (g) {
      if (g->prompt) pc::HeapFree(g->prompt, g->prompt_size);
      g->~GetRecord();
      pc::HeapFree(g, sizeof(GetRecord));
    }
    --table.count;
    RaiseError(kErrInsufficientMemory, "[SayGet]");
    return;
  }

  g->row = r;
  g->column = c;
  // The window offset is fixed at definition, low byte column and high byte row. The GET is later
  // drawn in the same place even if another window is active by then.
  g->win_col = pc::WindMin & 0xFF;
  g->win_row = pc::WindMin >> 8;
  g->variable = variable;
  g->type = type;
  g->decimals = static_cast<uint8_t>(decimals);
  g->left_delim = LeftDelimiter;
  g->right_delim = RightDelimiter;
  g->say_color = StandardAttr;
  g->get_color = EnhancedAttr;
  g->number = static_cast<uint8_t>(table.count);
  // Column 5 with the prompt "Name:" and a left delimiter puts the delimiter in column 10 and the
  // field in column 11; without a delimiter the field starts in column 10.
  g->field_column = c + static_cast<int>(prompt.size()) + (g->left_delim ? 1 : 0);
  g->width = w;
  g->end_column = g->field_column + w - 1;
  if (type == kGetDate) {
    SetTemplate(*g, formpic::DefaultDatePicture(DateFormat, Century), false);
  } else if (type == kGetTime) {
    SetTemplate(*g, formpic::DefaultTimePicture(w), false);
  } else if (type == kGetReal) {
    SetTemplate(*g, formpic::DefaultRealPicture(w, decimals, DecimalChar), false);
  }
  std::string low, high;
  // Integer types start with a range, which SetGetRange can replace later.
  if (TypeRange(type, w, &low, &high)) {
    g->range_low = low;
    g->range_high = high;
    g->range_on = true;
  }
  // Once in its slot the record is what LastGet returns, so PICTURE and the SetGet calls apply to
  // it until the next SayGet.
  table.gets[table.count - 1] = g;

  ShowSay(*g);
  // The cursor moves past the field and the cell for a right delimiter. An end_column of 78 or
  // more leaves it where it is.
  if (g->end_column + 2 < 80) pc::GotoXY(g->end_column + 2, g->row);
}

// The type decides how much of the picture counts. Dates ignore it, times look only for a leading
// H, reals look only for function Z, and other types take a function, a template or both.
void PICTURE(const std::string& picture_text) {
  GetRecord* gp = LastGet();
  if (!gp) return;
  GetRecord& g = *gp;
  const std::string& p = picture_text;
  if (g.type == kGetDate) return;
  if (g.type == kGetTime) {
    if (!p.empty() && (p[0] == 'H' || p[0] == 'h')) g.decimals = 1;
    return;
  }
  if (g.type == kGetReal) {
    // Only the second character is tested. The field is shown again because a zero must now appear
    // blank.
    if (p.size() >= 2 && (p[1] == 'Z' || p[1] == 'z')) {
      g.function = 'Z';
      ShowSay(g);
    }
    return;
  }
  // Leaving on a lone "@" also guarantees a character after the sign when it is read below.
  if (p.empty() || p == "@") return;

  // For a memo GET a leading "@" has no special meaning, and the whole text is stored as it
  // stands.
  bool at = p[0] == '@' && g.type != kGetMemo;
  char letter = at ? p[1] : 0;
  char up = UpCase(letter);
  // The form is "@", letter, blank, rest: "@R 999" gives function R and the part "999".
  bool has_part = at && p.size() > 3 && p[2] == ' ';
  std::string part = has_part ? p.substr(3) : "";
  // The choice list is made to end in a semicolon, so each choice has its own terminator: "@M
  // Yes;No" is stored as "Yes;No;".
  if (at && up == 'M' && has_part) {
    part = RTrim(part);
    if (part.empty() || part.back() != ';') part += ';';
  }
  uint16_t size;
  if (!at)
    size = static_cast<uint16_t>(p.size() + 1);
  else if (has_part)
    size = static_cast<uint16_t>(part.size() + 1);
  else
    size = static_cast<uint16_t>(g.width + 1);
  if (size > 256) size = 256;

  // The new size is stored only after the allocation succeeds, so on failure the record simply has
  // no picture.
  FreePicture(g);
  g.picture = AllocCounted("", size);
  if (!g.picture) {
    RaiseError(kErrInsufficientMemory, "[PICTURE]");
    return;
  }
  g.picture_size = size;

  if (at) {
    g.function = static_cast<uint8_t>(letter);
    if (up == 'R') g.required = true;
    // Any other letter acts as a mask for the whole field: "@!" in width 5 gives "!!!!!". A part
    // after the letter then replaces this template.
    if (up != 'E' && up != 'K' && up != 'M' && up != 'R' && up != 'Z')
      SetTemplate(g, std::string(g.width, letter), true);
    // The length of a choice list says nothing about the field, so function M keeps the width.
    if (has_part) SetTemplate(g, part, up != 'M');
  } else {
    SetTemplate(g, p, g.type != kGetMemo);
  }
  if (up == 'Z' && at) ShowSay(g);
}

void SetGetRange(const std::string& low_text, const std::string& high_text) {
  GetRecord* gp = LastGet();
  if (!gp) return;
  GetRecord& g = *gp;
  // The test relies on the order of the type constants in form.h; reordering them would change
  // which GETs accept a range.
  bool takes = (g.type >= kGetByte && g.type <= kGetReal) || (g.type >= kGetWord && g.type <= kGetLongInt);
  if (!takes) return;
  std::string low = low_text.substr(0, kRangeCapacity);
  std::string high = high_text.substr(0, kRangeCapacity);
  // Both times are checked before anything is stored, so a bad one raises an error and leaves the
  // old range in force.
  if (g.type == kGetTime) {
    for (const std::string* t : {&low, &high}) {
      long n;
      int e = formpic::TimeNumber(*t, g.width == 5, g.decimals != 0, &n);
      if (e) {
        RaiseError(static_cast<uint16_t>(e), "Range " + *t + " [SetGetRange]");
        return;
      }
    }
  }
  std::string t(1, ThousandsChar);
  double min = 0, max = 0;
  std::string min_text, max_text;
  switch (g.type) {
    case kGetByte:
      min = 0;
      max = 255;
      min_text = "0";
      max_text = "255";
      break;
    case kGetWord:
      min = 0;
      max = 65535;
      min_text = "0";
      max_text = "65535";
      break;
    case kGetInteger:
      min = -32768;
      max = 32767;
      min_text = "-32768";
      max_text = "32767";
      break;
    case kGetShortInt:
      min = -128;
      max = 127;
      min_text = "-128";
      max_text = "127";
      break;
    case kGetLongInt:
      min = -2147483648.0;
      max = 2147483647.0;
      // With separators the lower limit is exactly 14 characters long, the full kRangeCapacity.
      min_text = "-2" + t + "147" + t + "483" + t + "648";
      max_text = "2" + t + "147" + t + "483" + t + "647";
      break;
    default: break;
  }
  // A bound outside the type is replaced by the type's limit: a Byte range of -5 to 300 becomes 0
  // to 255. Reals and times have no limit texts and keep the bounds as given.
  if (!min_text.empty()) {
    if (formpic::TextToReal(low) < min) low = min_text;
    if (formpic::TextToReal(high) > max) high = max_text;
  }
  g.range_low = low;
  g.range_high = high;
  g.range_on = true;
}

void SetGetRequired() {
  if (GetRecord* g = LastGet()) g->required = true;
}
void SetGetSkip() {
  if (GetRecord* g = LastGet()) g->display_only = true;
}
void SetGetAutoClear() {
  if (GetRecord* g = LastGet()) g->clear_on_typing = true;
}
void SetGetValid(GetProc proc) {
  if (GetRecord* g = LastGet()) g->valid = proc;
}
void SetGetWhen(GetProc proc) {
  if (GetRecord* g = LastGet()) g->when = proc;
}

// Only the first character of each text counts, and an empty text switches that side off.
void SetGetDelimiters(const std::string& left, const std::string& right) {
  LeftDelimiter = left.empty() ? 0 : left[0];
  RightDelimiter = right.empty() ? 0 : right[0];
}

std::string GetDelimiterLeft() { return LeftDelimiter ? std::string(1, LeftDelimiter) : std::string(); }
std::string GetDelimiterRight() { return RightDelimiter ? std::string(1, RightDelimiter) : std::string(); }

void ClearGetsOn() { ClearGetsOnRead = true; }
void ClearGetsOff() { ClearGetsOnRead = false; }
void EnableEscape(bool on) { EscapeEndsRead = on; }

void ClearGets() {
  LevelTable& t = Levels[CurrentLevel];
  // With clearing off, the fields stay on the screen as GETs at rest. They must be drawn before
  // the records are freed.
  if (!ClearGetsOnRead)
    for (int i = 0; i < t.count; ++i) ShowAsGet(*t.gets[i], false);
  FreeLevelGets(CurrentLevel);
}

int CurrentGetLevel() { return CurrentLevel; }
int GetsInLevel() { return Levels[CurrentLevel].count; }

// ---- Bell --------------------------------------------------------------------------------

void SetBell(int frequency, int count, int duration) {
  BellFrequency = frequency;
  BellCount = count;
  BellDuration = duration;
}

void Bell() {
  // A count below 1 still sounds once. A count of 2 gives tone, pause, tone, each lasting
  // BellDuration.
  int n = BellCount < 1 ? 1 : BellCount;
  for (int i = 0; i < n; ++i) {
    if (i > 0) pc::Delay(BellDuration);
    pc::Sound(BellFrequency);
    pc::Delay(BellDuration);
    pc::NoSound();
  }
}

// ---- Time texts ------------------------------------------------------------------------

long TimeDiff(const std::string& start, const std::string& stop) {
  long secs[2];
  const std::string* texts[2] = {&start, &stop};
  for (int i = 0; i < 2; ++i) {
    const std::string& t = *texts[i];
    int colons = 0;
    for (char ch : t) colons += ch == ':';
    // At most one colon means a time without seconds.
    bool five = colons <= 1;
    long n;
    int e = formpic::TimeNumber(t, five, true, &n);
    if (e) {
      RaiseError(static_cast<uint16_t>(e), t + " [TimeDiff]");
      return 0;
    }
    // The number packs hours, minutes and seconds in decimal pairs: 13005 is 1 hour, 30 minutes
    // and 5 seconds, or 5405 seconds.
    secs[i] = (n / 10000) * 3600 + (n / 100 % 100) * 60 + n % 100;
  }
  // The times belong to one day, so a stop before the start is an error and doesn't wrap past
  // midnight. Equal times give 0 without an error.
  if (secs[1] < secs[0]) {
    RaiseError(kErrTimeDiffNegative, start + " - " + stop + " [TimeDiff]");
    return 0;
  }
  return secs[1] - secs[0];
}

// ---- Start-up -----------------------------------------------------------------------------

namespace {

// Levels are unwound from the innermost down. Level 1 loses its GETs but keeps its table, which
// InitForms gives back on another start.
void FormsExit() {
  for (int level = CurrentLevel; level >= 1; --level) {
    FreeLevelGets(level);
    if (level > 1 && Levels[level].gets) {
      pc::HeapFree(Levels[level].gets, kMaxGets * sizeof(GetRecord*));
      Levels[level].gets = nullptr;
    }
  }
  CurrentLevel = 1;
  pc::SetCursorShape(StartCursorShape);
}

}  // namespace

void InitForms() {
  // Give back what an earlier start left: the GETs of every level and
  // their tables.
  for (int level = kMaxLevels; level >= 1; --level) {
    // The records must go before the table that leads to them. On a first start the tables are
    // null and nothing is freed.
    FreeLevelGets(level);
    if (Levels[level].gets) pc::HeapFree(Levels[level].gets, kMaxGets * sizeof(GetRecord*));
    Levels[level].gets = nullptr;
    Levels[level].count = 0;
  }
  CurrentLevel = 1;
  GetRecord** table = AllocTable();
  // No GET can be defined without the level 1 table, so the program halts here.
  if (!table) {
    RaiseError(kErrInsufficientMemory, "For GET table [SAYGET4]");
    pc::Halt(217);
  }
  Levels[1].gets = table;
  ReadResult = 0;
  LastReadKey = 0;
  ReadUpdated = false;
  CurrentGet = 0;
  CurrentGetType = 0;
  GetBuffer = nullptr;
  GetValidOK = true;
  SGNextField = 0;
  ReadExitRequest = false;
  GetSkipRequest = false;
  RedisplayGets = false;
  ReadExitKeys.reset();
  EscapeEndsRead = false;
  ClearGetsOnRead = true;
  ReadInsertMode = false;
  LeftDelimiter = RightDelimiter = 0;
  BellFrequency = 550;
  BellCount = 0;
  BellDuration = 100;
  SetActiveGetColor(0, 0);
  SetCountry(DateFormat);
  // Video mode 7 is the monochrome text mode, whose taller character cell needs other cursor
  // lines.
  bool mono = pc::VideoMode() == 7;
  ReadNormalCursor = pc::NormalCursorShape(mono);
  ReadInsertCursor = mono ? 0x070D : 0x0407;
  StartCursorShape = pc::CursorShape();
  // The hook reads the flag when it is called, so a later EnableEscape takes effect at once.
  EscapeEnabledHook = [] { return EscapeEndsRead; };
  // By now the level 1 table and the saved cursor shape that FormsExit works with are in place.
  pc::AddExitHandler(FormsExit);
}

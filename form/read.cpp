// The READ: moving through the GETs of the current level, the key loop of
// one GET, the checks on leaving it, the write-back and the GET procedures.
//
// Per GET visit: entering (when procedure) -> editing (key loop) ->
// leaving (range, required, date/time and valid checks) -> written back.
// EditGet performs one visit and says where READ goes next; ReadGets moves
// the current GET number until it falls outside 1..count or a visit ends
// the READ.
#include <cstring>
#include <functional>

#include "form/form.h"
#include "form/getrec.h"
#include "form/picture.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/record.h"
#include "runtime/services.h"
#include "screen/dialogs.h"
#include "screen/texthelp.h"
#include "screen/windows.h"

using namespace formget;

namespace {

// Control codes of the READ (cursor keys are translated to them).
enum : uint8_t {
  // The values double as plain control characters, so a typed Ctrl-D (0x04) acts as Right, Ctrl-E
  // as Up, Ctrl-S as Left and Ctrl-X as Down without any translation.
  kCtrlA = 0x01,
  kCtrlC = 0x03,
  kRight = 0x04,
  kUp = 0x05,
  kCtrlF = 0x06,
  kDel = 0x07,
  kBackspace = 0x08,
  kTab = 0x09,
  kCtrlJ = 0x0A,
  kHome = 0x0B,
  kCtrlHome = 0x0C,
  kEnter = 0x0D,
  kPgDn = 0x0E,
  kEnd = 0x0F,
  kPgUp = 0x10,
  kCtrlQ = 0x11,
  kCtrlR = 0x12,
  kLeft = 0x13,
  kCtrlT = 0x14,
  kCtrlU = 0x15,
  kIns = 0x16,
  kCtrlEnd = 0x17,
  kDown = 0x18,
  kCtrlY = 0x19,
  kEsc = 0x1B,
};

constexpr uint8_t kInputContextRead = 3;

// The extended flag says whether scan or raw is filled. It must be looked at together with code,
// because a function key keeps its scan code there: 0x3B is F1 when extended and ";" when plain.
struct KeyIn {
  uint8_t code = 0;  // translated code
  bool extended = false;
  uint8_t scan = 0;  // extended keys
  uint8_t raw = 0;   // plain keys
};

// Scan codes of the function keys F1-F10 (plain, shifted, Ctrl, Alt) and
// F11/F12 with their forms: READ passes them on by scan code.
bool IsFunctionKeyScan(uint8_t s) {
  return (s >= 0x3B && s <= 0x44) || (s >= 0x54 && s <= 0x71) || (s >= 0x85 && s <= 0x8C);
}

// Returns 0 for a scan code READ has no use for; HandleKey then finds no case for it and the field
// stays as it is.
uint8_t TranslateExtended(uint8_t scan) {
  switch (scan) {
    case pc::kScanUp: return kUp;
    case pc::kScanDown: return kDown;
    case pc::kScanLeft: return kLeft;
    case pc::kScanRight: return kRight;
    case pc::kScanHome: return kHome;
    case pc::kScanEnd: return kEnd;
    case pc::kScanPgUp: return kPgUp;
    case pc::kScanPgDn: return kPgDn;
    case pc::kScanIns: return kIns;
    case pc::kScanDel: return kDel;
    case pc::kScanCtrlEnd: return kCtrlEnd;
    case pc::kScanCtrlHome: return kCtrlHome;
    case pc::kScanTab: return kUp;                     // Shift-Tab
    // HandleKey has no case for the codes of these two keys. Unlike the 0 of an unknown key, they
    // are still looked up in ReadExitKeys.
    case pc::kScanCtrlLeft: return pc::CtrlKey('Z');   // nothing
    case pc::kScanCtrlRight: return pc::CtrlKey('B');  // nothing
    default: return IsFunctionKeyScan(scan) ? scan : 0;
  }
}

KeyIn ReadKeyTranslated() {
  KeyIn k;
  // An extended key arrives as a 0 followed by its scan code. Both must be fetched in the same
  // call, or the scan code would be taken for a typed character next time.
  uint8_t ch = GetKey();
  if (ch == 0) {
    k.extended = true;
    k.scan = GetKey();
    k.code = TranslateExtended(k.scan);
  } else {
    k.raw = ch;
    // Tab moves on like Down. raw keeps the 9, so an exit key set for Tab itself is still
    // recognised.
    k.code = ch == kTab ? static_cast<uint8_t>(kDown) : ch;
  }
  return k;
}

// How a visit ends.
enum class Move {
  // The one value that keeps the visit going: Run fetches the next key. Every other value leads
  // out of the key loop, unless LeaveChecks refuses.
  Stay,
  Forward,
  Backward,
  First,
  Last,  // go on with another GET
  CtrlEnd,
  PgUp,
  PgDn,
  CtrlQ,
  Escape,
  ExitKey,   // end READ after write-back
  ProcExit,  // a procedure ended READ
  Abandon,   // the level's GETs are gone
};

// With end set, result becomes ReadResult and next is ignored; otherwise next is the GET to visit.
// next may be 0 or count + 1, which ReadGets takes as running off the top or bottom of the list.
struct Visit {
  bool end = false;
  uint8_t result = 0;
  int next = 0;
  // Direction of travel, kept so that display-only GETs and GETs skipped by their when procedure
  // are passed in the same direction.
  bool backward = false;
};

// Edit buffers by level; GetBuffer keeps pointing at the last one after READ.
std::string EditBuffers[kMaxLevels + 1];

// CellOf counts rows and columns from 1, SetCursorPos from 0. Only the row is limited, to the last
// row of the current video mode.
void PlaceCursor(const GetRecord& g, int pos) {
  int r, c;
  CellOf(g, pos, &r, &c);
  if (r > pc::VideoRows()) r = pc::VideoRows();
  pc::SetCursorPos(r - 1, c - 1);
}

void ApplyCursorShape() { pc::SetCursorShape(ReadInsertMode ? ReadInsertCursor : ReadNormalCursor); }

// Runs body one GET level deeper with the GET's buffer published. Returns
// false when the GETs of the reading level are gone afterwards (a procedure
// that could not get a level of its own read or cleared them); g must not
// be touched then.
bool RunNested(GetRecord& g, int level, std::string& buf, const std::function<void()>& body) {
  // Copied before body runs, since body may destroy g; the code after body works from these copies
  // alone.
  const int width = g.width;
  const uint8_t number = g.number, type = g.type;
  const unsigned generation = LevelGeneration[level];
  bool nested = false;
  // If no level can be opened, body still runs once RaiseError returns, but in the reading level
  // itself. GETs it creates or clears are then this level's own, which is why the generation is
  // compared at the end.
  if (CurrentLevel >= kMaxLevels) {
    RaiseError(kErrInvalidParameter,
               "Attempting to nest GETS beyond " + std::to_string(kMaxLevels) + " levels [ReadGets]");
  } else if (!OpenLevel()) {
    RaiseError(kErrInsufficientMemory,
               "Preparing for level " + std::to_string(CurrentLevel + 1) + " of nested GETS [ReadGets]");
  } else {
    nested = true;
  }
  GetBuffer = &buf;
  CurrentGet = number;
  CurrentGetType = type;
  // A READ inside body overwrites both globals. The result is put back as it was, while the
  // updated flag is merged: a visit in the inner READ resets it to false, which would otherwise
  // lose an edit already made here.
  uint8_t saved_result = ReadResult;
  bool saved_updated = ReadUpdated;
  InputContext = 0;
  body();
  InputContext = kInputContextRead;
  ReadResult = saved_result;
  ReadUpdated = saved_updated || ReadUpdated;
  // Only a level opened above is cleared and closed. Without one, ClearGets would wipe the GETs of
  // the level still being read.
  if (nested) {
    ClearGets();
    CloseLevel();
  }
  // body can reach the buffer through GetBuffer and change its length. It is brought back to the
  // field's width because the editing code indexes it by position up to that width.
  if (buf.empty()) buf = std::string(width, ' ');
  buf.resize(width, ' ');
  // An inner READ has pointed these globals at its own GETs, so they are set again for the field
  // being edited.
  GetBuffer = &buf;
  CurrentGet = number;
  CurrentGetType = type;
  ApplyCursorShape();
  return LevelGeneration[level] == generation;
}

// The other GETs are drawn without a buffer, the current one from buf, because its edited text has
// not reached the variable yet.
void RedrawLevel(int level, const GetRecord& current, const std::string& buf) {
  LevelTable& t = Levels[level];
  for (int i = 0; i < t.count; ++i)
    if (t.gets[i] != &current) ShowAsGet(*t.gets[i], false);
  ShowAsGet(current, true, &buf);
}

// ---- Write-back -------------------------------------------------------------------

bool AllStars(const std::string& s) { return !s.empty() && s.find_first_not_of('*') == std::string::npos; }

// Stores the edited text in the GET's variable. The pointer is untyped, so g.type alone decides
// how many bytes are written and in what form. The field is then redrawn as no longer active.
void WriteBack(GetRecord& g, const std::string& buf) {
  void* v = g.variable;
  // A number too wide for its field shows as "*": nothing to store unless edited.
  if (IsNumericType(g.type) && AllStars(buf)) {
    ShowAsGet(g, false);
    return;
  }
  switch (g.type) {
    case kGetLogical: {
      char c = UpCase(buf.empty() ? ' ' : buf[0]);
      // False letters are tried first and include the blank in the national tables, so an empty
      // logical field stores 0. A letter found in neither list leaves the variable unchanged.
      if (FalseLetters.find(c) != std::string::npos) {
        *static_cast<uint8_t*>(v) = 0;
      } else if (TrueLetters.find(c) != std::string::npos) {
        *static_cast<uint8_t*>(v) = 1;
      }
      break;
    }
    case kGetByte: {
      // Limited to the byte's range instead of wrapping: 300 stores 255 and -5 stores 0.
      int n = StrToInt(buf);
      *static_cast<uint8_t*>(v) = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
      break;
    }
    case kGetShortInt: {
      int32_t n = formpic::TextToLong(buf);
      *static_cast<int8_t*>(v) = static_cast<int8_t>(n < -128 ? -128 : n > 127 ? 127 : n);
      break;
    }
    case kGetChar: *static_cast<char*>(v) = buf.empty() ? ' ' : buf[0]; break;
    case kGetInteger: {
      int16_t n = StrToInt(buf);
      // memcpy writes exactly two bytes and asks nothing of the variable's alignment; the other
      // integer types below do the same with their own size.
      std::memcpy(v, &n, 2);
      break;
    }
    case kGetWord: {
      // Read through 32 bits because 40000 does not fit a signed 16-bit number. The mask keeps the
      // low 16 bits, so -1 stores 65535.
      uint16_t n = static_cast<uint16_t>(static_cast<uint32_t>(formpic::TextToLong(buf)) & 0xFFFF);
      std::memcpy(v, &n, 2);
      break;
    }
    case kGetLongInt: {
      int32_t n = formpic::TextToLong(buf);
      std::memcpy(v, &n, 4);
      break;
    }
    case kGetReal: record::WriteReal48(v, formpic::TextToReal(buf)); break;
    case kGetDate:
    case kGetTime: record::WriteCounted(v, buf.substr(0, g.width)); break;
    case kGetString: {
      std::string s = buf.substr(0, g.width);
      s.resize(g.width, ' ');
      // For strings, decimals serves as a trim flag. In a field of width 5, "ab" is stored as two
      // characters when it is non-zero and with three trailing blanks when it is 0.
      record::WriteCounted(v, g.decimals ? LTrim(RTrim(s)) : s);
      break;
    }
    default:  // fixed string, memo: nothing
      break;
  }
  ShowAsGet(g, false);
}

// ---- Checks on leaving ---------------------------------------------------------------

bool InRange(double v, const std::string& low, const std::string& high) {
  // Both limits belong to the range. They are kept as text and converted at each check.
  return v >= formpic::TextToReal(low) && v <= formpic::TextToReal(high);
}

// Judges only what can be compared. A blank or unreadable date and a malformed time pass here,
// because the required or validity check that follows in LeaveChecks decides about them.
bool RangeOK(const GetRecord& g, const std::string& buf) {
  if (!g.range_on) return true;
  switch (g.type) {
    case kGetDate: {
      if (formpic::DateBlank(buf, DateFormat, Century)) return true;
      long d, lo, hi;
      int cc = CurrentCentury();
      if (!formpic::DateDayNumber(buf, DateFormat, Century, cc, &d)) return true;  // the date check decides
      // A limit that is not a valid date is ignored, so filling in just one of the two gives a
      // range open at the other end.
      if (formpic::DateDayNumber(g.range_low, DateFormat, Century, cc, &lo) && d < lo) return false;
      if (formpic::DateDayNumber(g.range_high, DateFormat, Century, cc, &hi) && d > hi) return false;
      return true;
    }
    case kGetTime: {
      // For times, decimals is the hours flag. The limits are read with the same two flags as the
      // field, so the three numbers are comparable.
      bool five = g.width == 5, hours = g.decimals != 0;
      long t, lo, hi;
      if (formpic::TimeNumber(buf, five, hours, &t)) return true;
      if (formpic::TimeNumber(g.range_low, five, hours, &lo) == 0 && t < lo) return false;
      if (formpic::TimeNumber(g.range_high, five, hours, &hi) == 0 && t > hi) return false;
      return true;
    }
    case kGetByte:
    case kGetReal:
    case kGetWord:
    case kGetInteger:
    case kGetShortInt:
    case kGetLongInt:
      // Stars stand for a number too wide for the field. WriteBack stores nothing for them, so
      // there is no value to test.
      if (AllStars(buf)) return true;
      return InRange(formpic::TextToReal(buf), g.range_low, g.range_high);
    default:
      // For the remaining types range_low is a set of allowed characters, not a lower limit. With
      // "ABC" a field starting with "B" passes and one starting with "b" does not; an empty set
      // lets everything pass.
      if (g.range_low.empty()) return true;
      return !buf.empty() && g.range_low.find(buf[0]) != std::string::npos;
  }
}

// The range message on the message row; waits for a key, then puts the row back.
void ShowRangeMessage(const GetRecord& g) {
  int row = RowColOrder ? MessageRow + 1 : MessageRow;
  int rows = ScreenRows() < pc::VideoRows() ? ScreenRows() : pc::VideoRows();
  // Keeps the row within 1..rows, since it is used directly to address the video cells below.
  if (row < 1) row = 1;
  if (row > rows) row = rows;
  pc::Cell saved[pc::kScreenCols];
  pc::Cell* cells = pc::VideoCells() + (row - 1) * pc::kScreenCols;
  for (int i = 0; i < pc::kScreenCols; ++i) saved[i] = cells[i];
  std::string text = "Range = " + g.range_low;
  // A character GET has a list of letters in range_low, so there is no upper limit to show.
  if (g.type != kGetChar) text += " to " + g.range_high;
  text += "   Press any key...";
  for (int i = 0; i < pc::kScreenCols; ++i) {
    // The whole row is rewritten: blanks up to column 18, then the text, then blanks again. Text
    // that would run past the right edge is cut.
    int k = i - 18;  // column 19
    cells[i].ch = static_cast<uint8_t>(k >= 0 && k < static_cast<int>(text.size()) ? text[k] : ' ');
    cells[i].attr = StandardAttr;
  }
  // Waits for one key, then empties the keyboard queue, so that the second byte of an extended key
  // or keys typed ahead do not end up in the field.
  GetKey();
  while (KeyReady()) GetKey();
  for (int i = 0; i < pc::kScreenCols; ++i) cells[i] = saved[i];
}

// The stricter check for required GETs; it includes the validity check for dates and times. buf is
// not const because DateValid may write the full year into it.
bool RequiredOK(const GetRecord& g, std::string& buf, const std::string& tmpl) {
  switch (g.type) {
    case kGetLogical:
    case kGetChar: return !buf.empty() && buf[0] != ' ';
    case kGetDate:
      // The blank test has to be made separately, because DateValid accepts a blank date. Times
      // are handled likewise: TimeValid counts blanks as 0, so TimeComplete is asked first.
      return !formpic::DateBlank(buf, DateFormat, Century) &&
             formpic::DateValid(buf, DateFormat, Century, CurrentCentury());
    case kGetTime: return formpic::TimeComplete(buf) && formpic::TimeValid(buf, g.decimals != 0);
    case kGetMemo: return true;
    default: return formpic::HasContent(buf, tmpl);
  }
}

// Used for GETs that are not required: a date or time may stay blank, but what is filled in must
// be correct. Other types have nothing to check.
bool ValidityOK(const GetRecord& g, std::string& buf) {
  if (g.type == kGetDate) return formpic::DateValid(buf, DateFormat, Century, CurrentCentury());
  if (g.type == kGetTime) return formpic::TimeValid(buf, g.decimals != 0);
  return true;
}

// ---- One visit ---------------------------------------------------------------------------

class GetEditor {
 public:
  // An editor lives for one visit, but its text lies in the level's slot of EditBuffers. A READ
  // started by a procedure one level deeper therefore edits another string and leaves this one
  // alone.
  GetEditor(GetRecord& g, int level, bool backward_in)
      : g_(g), level_(level), backward_in_(backward_in), buf_(EditBuffers[level]) {}

  Visit Run();

 private:
  // Fixed strings and memos let the cursor in but ignore typing and deleting.
  bool Editable() const { return g_.type != kGetFixedString && g_.type != kGetMemo; }
  int Len() const { return g_.width; }
  // A template made of literals only has no input position; 0 is used then, so that pos_ never
  // becomes negative.
  int FirstInput() const {
    int p = formpic::NextInput(tmpl_, 0, Len());
    return p < 0 ? 0 : p;
  }
  // from and to are both included.
  void Redraw(int from, int to) { DrawField(g_, buf_, from, to, FieldAttr(g_, true)); }
  void RedrawAll() { ShowAsGet(g_, true, &buf_); }
  bool LevelGone() const { return LevelGeneration[level_] != generation_; }
  // Returns Stay or, when the last input position has been filled, Forward.
  Move TypeChar(uint8_t ch);
  Move HandleKey(const KeyIn& k);
  // Checks and valid procedure; false = stay in the field.
  bool LeaveChecks();
  Visit Finish(Move m);

  GetRecord& g_;
  int level_;
  bool backward_in_;
  std::string& buf_;
  std::string tmpl_;
  int pos_ = 0;
  // Set while the next accepted character is to empty the field first. Control keys other than Ins
  // reset it, so moving the cursor first means editing the old text.
  bool clear_armed_ = false;
  // The level's generation at the start of the visit; a different value later means g_ may no
  // longer exist.
  unsigned generation_ = 0;
};

Move GetEditor::TypeChar(uint8_t ch) {
  if (!Editable()) return Move::Stay;
  if (g_.type == kGetReal) {
    int dp = formpic::DecimalPointIndex(tmpl_, DecimalChar);
    if (ch == static_cast<uint8_t>(DecimalChar)) {
      // The decimal character is taken before or on the point, not behind it, and not at all in a
      // field without decimals.
      if (g_.decimals == 0 || dp < 0 || pos_ > dp) {
        Bell();
        return Move::Stay;
      }
      if (clear_armed_) {  // the first typed key of the visit: start from an empty field
        clear_armed_ = false;
        formpic::BlankFrom(buf_, tmpl_, 0);
      }
      // In a field of width 8 with 2 decimals, "12" followed by the decimal character becomes "
      // 12.00" with the cursor at index 6, ready for the decimals.
      pos_ = formpic::ReformatAtDecimal(buf_, Len(), g_.decimals, DecimalChar);
      ReadUpdated = true;
      RedrawAll();
      return Move::Stay;
    }
    if (ch == '-' && dp >= 0 && pos_ > dp) {
      Bell();
      return Move::Stay;
    }
  }
  // Two filters: the GET's type first, then the template character at the cursor. Positions beyond
  // the template have only the first.
  bool ok = formpic::TypeAccepts(g_.type, ch) && !formpic::IsLiteral(tmpl_, pos_);
  if (ok && pos_ < static_cast<int>(tmpl_.size())) ok = formpic::TemplateAccepts(tmpl_[pos_], ch);
  if (!ok) {
    Bell();
    return Move::Stay;
  }
  // Done only after the key was accepted, so a wrong key beeps without wiping the old contents.
  if (clear_armed_) {
    clear_armed_ = false;
    formpic::BlankFrom(buf_, tmpl_, 0);
    pos_ = FirstInput();
    RedrawAll();
  }
  bool upper =
      g_.function == '!' || (pos_ < static_cast<int>(tmpl_.size()) && formpic::TemplateForcesUpper(tmpl_[pos_]));
  if (upper) ch = static_cast<uint8_t>(UpCase(static_cast<char>(ch)));
  formpic::PutChar(buf_, tmpl_, pos_, ch, ReadInsertMode);
  ReadUpdated = true;
  // Inserting shifts the characters up to the next literal, so that whole stretch is redrawn;
  // overwriting touches one cell.
  Redraw(pos_, ReadInsertMode ? formpic::SegmentEnd(tmpl_, pos_, Len()) : pos_);
  int next = formpic::NextInput(tmpl_, pos_ + 1, Len());
  // Filling the last input position leaves the field by itself: with width 3 and no template, a
  // character typed at index 2 moves on to the next GET.
  if (next < 0) return Move::Forward;
  pos_ = next;
  return Move::Stay;
}

// Exit keys are looked up before anything else, so they work in every kind of field and override
// the key's normal meaning.
Move GetEditor::HandleKey(const KeyIn& k) {
  // Exit keys: the raw key, 128 + scan code, or the translated code.
  int exit_key = -1;
  if (k.extended) {
    // 0x3B gives 187. The cast wraps sums above 255, so 0x85 gives 5, and the index stays within
    // one byte.
    const uint8_t as_byte = static_cast<uint8_t>(128 + k.scan);  // one byte, as it is stored
    if (ReadExitKeys[as_byte])
      exit_key = as_byte;
    else if (k.code && ReadExitKeys[k.code])
      exit_key = k.code;
  } else if (ReadExitKeys[k.raw]) {
    exit_key = k.raw;
  } else if (ReadExitKeys[k.code]) {
    exit_key = k.code;
  }
  // Holds the translated code by default; for an exit key it is replaced by the value that matched
  // in ReadExitKeys.
  LastReadKey = k.code;
  if (exit_key >= 0) {
    LastReadKey = static_cast<uint8_t>(exit_key);
    return Move::ExitKey;
  }

  uint8_t c = k.code;
  // A multiple-choice field is never typed into: the space bar steps through the list in the GET's
  // template, the keys below leave the field, and other keys are ignored without a beep.
  if (HasFunction(g_, 'M')) {
    switch (c) {
      case ' ':
        if (k.extended) return Move::Stay;
        buf_ = formpic::NextChoice(TemplateOf(g_), buf_, Len());
        ReadUpdated = true;
        RedrawAll();
        return Move::Stay;
      case kUp: return Move::Backward;
      case kDown:
      case kEnter:
      case kCtrlJ: return Move::Forward;
      case kPgUp: return Move::PgUp;
      case kPgDn: return Move::PgDn;
      case kCtrlEnd: return Move::CtrlEnd;
      case kEsc: return EscapeEndsRead ? Move::Escape : Move::Stay;
      default: return Move::Stay;
    }
  }

  // Function key codes lie in the range of printable characters, so the extended flag is needed to
  // keep F1 from typing a ";".
  bool printable = !k.extended && c >= 0x20;
  if (!printable && c != kIns) clear_armed_ = false;
  if (printable) return TypeChar(c);
  if (k.extended && c >= 0x20) return Move::Stay;  // function keys

  switch (c) {
    case kLeft: {
      int p = formpic::PrevInput(tmpl_, pos_ - 1);
      // No input position to the left: the cursor goes to the previous GET. Right does the same
      // towards the next one.
      if (p < 0) return Move::Backward;
      pos_ = p;
      return Move::Stay;
    }
    case kRight: {
      if (g_.type == kGetMemo) return Move::Forward;
      int p = formpic::NextInput(tmpl_, pos_ + 1, Len());
      if (p < 0) return Move::Forward;
      pos_ = p;
      return Move::Stay;
    }
    case kUp: return Move::Backward;
    case kDown:
    case kEnter:
    case kCtrlJ: return Move::Forward;
    case kHome: pos_ = FirstInput(); return Move::Stay;
    case kEnd:
      if (g_.type != kGetMemo) pos_ = formpic::EndPosition(buf_, tmpl_);
      return Move::Stay;
    case kPgUp: return Move::PgUp;
    case kPgDn: return Move::PgDn;
    case kCtrlEnd: return Move::CtrlEnd;
    case kCtrlR: return Move::First;
    case kCtrlC: return Move::Last;
    case kCtrlQ: return Move::CtrlQ;
    case kEsc: return EscapeEndsRead ? Move::Escape : Move::Stay;
    case kBackspace: {
      if (!Editable()) return Move::Stay;
      int p = formpic::PrevInput(tmpl_, pos_ - 1);
      // Unlike Left, Backspace stays in the field at its first input position. Elsewhere it steps
      // over literals and deletes in the segment it lands in.
      if (p < 0) return Move::Stay;
      pos_ = p;
      formpic::DeleteAt(buf_, tmpl_, pos_);
      ReadUpdated = true;
      Redraw(pos_, formpic::SegmentEnd(tmpl_, pos_, Len()));
      return Move::Stay;
    }
    case kDel:
      if (!Editable()) return Move::Stay;
      formpic::DeleteAt(buf_, tmpl_, pos_);
      ReadUpdated = true;
      Redraw(pos_, formpic::SegmentEnd(tmpl_, pos_, Len()));
      return Move::Stay;
    case kCtrlY:
      if (!Editable()) return Move::Stay;
      formpic::BlankFrom(buf_, tmpl_, pos_);
      ReadUpdated = true;
      Redraw(pos_, Len() - 1);
      return Move::Stay;
    case kCtrlT:
      if (!Editable()) return Move::Stay;
      if (formpic::DeleteWord(buf_, tmpl_, pos_)) ReadUpdated = true;
      Redraw(pos_, Len() - 1);
      return Move::Stay;
    case kCtrlF:
      if (Editable()) pos_ = formpic::WordRight(buf_, tmpl_, pos_);
      return Move::Stay;
    case kCtrlA:
      if (Editable()) pos_ = formpic::WordLeft(buf_, tmpl_, pos_);
      return Move::Stay;
    case kIns:
      ReadInsertMode = !ReadInsertMode;
      // The keyboard's own insert flag is kept in step with ReadInsertMode.
      pc::SetKeyFlags(
          static_cast<uint8_t>(ReadInsertMode ? pc::KeyFlags() | pc::kFlagInsert : pc::KeyFlags() & ~pc::kFlagInsert));
      ApplyCursorShape();
      return Move::Stay;
    case kCtrlU:
      // Undo: the variable is not written before the visit ends, so it still holds the value from
      // before the edit.
      buf_ = FieldText(g_);
      pos_ = FirstInput();
      RedrawAll();
      return Move::Stay;
    case kCtrlHome: {
      if (g_.type != kGetMemo) return Move::Stay;
      // The forms' own hook first, else the memo store's EditMemo.
      void (*edit)(const std::string&, int32_t&) = MemoEditHook ? MemoEditHook : MemoEditLink;
      if (!edit) return Move::Stay;
      int32_t block;
      // The memo variable holds a 32-bit block number. The editor works on a local copy, which
      // outlives g_ if the level is cleared meanwhile.
      std::memcpy(&block, g_.variable, 4);
      int32_t before = block;
      const std::string options = TemplateOf(g_);
      // options was copied beforehand for the same reason. After false nothing of g_ may be used,
      // so the new block number is not stored.
      if (!RunNested(g_, level_, buf_, [&] { edit(options, block); })) return Move::Abandon;
      // Stored here and not on leaving, because WriteBack does nothing for memos.
      std::memcpy(g_.variable, &block, 4);
      if (block != before) ReadUpdated = true;
      buf_ = FieldText(g_);
      if (RedisplayGets) {
        RedisplayGets = false;
        RedrawLevel(level_, g_, buf_);
      }
      RedrawAll();
      if (ReadExitRequest) return Move::ProcExit;
      return Move::Stay;
    }
    default: return Move::Stay;
  }
}

// The order is range, then required or validity, then the valid procedure, which thus sees only
// text that passed the built-in checks. True can also mean that the level is gone or an exit was
// requested; Run tests for both afterwards.
bool GetEditor::LeaveChecks() {
  if (!RangeOK(g_, buf_)) {
    Bell();
    pos_ = FirstInput();
    // The message waits for a key before Run gets to place the cursor again, so it is put on the
    // field first.
    PlaceCursor(g_, pos_);
    ShowRangeMessage(g_);
    return false;
  }
  if (g_.required) {
    if (!RequiredOK(g_, buf_, tmpl_)) {
      Bell();
      pos_ = FirstInput();
      RedrawAll();
      return false;
    }
    RedrawAll();  // a date may have got its century
  } else if (!ValidityOK(g_, buf_)) {
    Bell();
    pos_ = FirstInput();
    return false;
  } else {
    RedrawAll();
  }
  if (g_.valid && ReadResult != kReadEscape) {
    // Preset to true, so a valid procedure has to act only when it wants to refuse the value.
    GetValidOK = true;
    GetProc valid = g_.valid;
    if (!RunNested(g_, level_, buf_, [&] { valid(); })) return true;
    if (RedisplayGets) {
      RedisplayGets = false;
      RedrawLevel(level_, g_, buf_);
    }
    RedrawAll();
    // An exit request outweighs a refusal: the field is left even if GetValidOK was cleared.
    if (ReadExitRequest) return true;
    if (!GetValidOK) {
      pos_ = FirstInput();
      return false;
    }
  }
  return true;
}

// Turns a move into a result for ReadGets. Moves that end the READ return at once; the others name
// a GET, which SGNextField may still replace.
Visit GetEditor::Finish(Move m) {
  Visit v;
  int count = Levels[level_].count;
  switch (m) {
    case Move::CtrlEnd:
      v.end = true;
      v.result = kReadNormal;
      return v;
    case Move::PgUp:
      v.end = true;
      v.result = kReadBackward;
      return v;
    case Move::PgDn:
    case Move::ExitKey:
    case Move::ProcExit:
      v.end = true;
      v.result = kReadExit;
      return v;
    case Move::CtrlQ:
      v.end = true;
      v.result = kReadCtrlQ;
      return v;
    case Move::Escape:
      v.end = true;
      v.result = kReadEscape;
      return v;
    case Move::Forward: v.next = g_.number + 1; break;
    case Move::Backward:
      v.next = g_.number - 1;
      v.backward = true;
      break;
    case Move::First: v.next = 1; break;
    case Move::Last:
      v.next = count;
      // Marked as backward so that, if the last GETs are display-only, the search goes up to one
      // that can be edited instead of running off the end.
      v.backward = true;
      break;
    default: break;
  }
  if (SGNextField != 0) {
    int n = SGNextField;
    // Reset before use, so that the request counts for one move only.
    SGNextField = 0;
    if (n > count) {
      RaiseError(kErrBeyondRange, "SGNextField = " + std::to_string(n) + "\r\nValid Range = 1.." +
                                      std::to_string(count) + " [ReadGets]");
      v.end = true;
      v.result = ReadResult;
      return v;
    }
    // The direction follows from the target: from GET 5 a jump to 2 travels backward, a jump to 7
    // forward.
    v.backward = n < g_.number;
    v.next = n;
  }
  return v;
}

Visit GetEditor::Run() {
  generation_ = LevelGeneration[level_];
  CurrentGet = g_.number;
  CurrentGetType = g_.type;
  ReadUpdated = false;
  tmpl_ = EditTemplateOf(g_);
  buf_ = FieldText(g_);
  GetBuffer = &buf_;

  if (g_.when) {
    GetProc when = g_.when;
    // The level is gone, so the visit ends without touching g_ again; ReadGets notices the new
    // generation and stops.
    if (!RunNested(g_, level_, buf_, [&] { when(); })) return Visit{true, ReadResult, 0, false};
    if (ReadExitRequest) return Visit{true, kReadExit, 0, false};
    if (GetSkipRequest) {
      // Passed over in the direction of travel; SGNextField still decides
      // which GET comes next.
      GetSkipRequest = false;
      return Finish(backward_in_ ? Move::Backward : Move::Forward);
    }
    // The when procedure may have given the variable a new value, so the text is loaded again.
    buf_ = FieldText(g_);
    if (RedisplayGets) {
      RedisplayGets = false;
      RedrawLevel(level_, g_, buf_);
    }
  }

  pos_ = HasFunction(g_, 'E') ? formpic::EndPosition(buf_, tmpl_) : FirstInput();
  clear_armed_ = HasFunction(g_, 'K') || g_.clear_on_typing;
  RedrawAll();

  for (;;) {
    PlaceCursor(g_, pos_);
    KeyIn k = ReadKeyTranslated();
    Move m = HandleKey(k);
    if (m == Move::Stay) continue;
    if (m == Move::Abandon) return Visit{true, ReadResult, 0, false};
    // These moves skip the range, required and valid checks, but the text is still written back,
    // even on Escape.
    if (m == Move::ExitKey || m == Move::CtrlQ || m == Move::Escape || m == Move::ProcExit) {
      GetBuffer = &buf_;
      WriteBack(g_, buf_);
      return Finish(m);
    }
    if (!LeaveChecks()) continue;
    // Has to come before WriteBack: if the valid procedure cleared the level, g_ refers to a
    // record that no longer exists.
    if (LevelGone()) return Visit{true, ReadResult, 0, false};
    WriteBack(g_, buf_);
    // A procedure's exit request replaces the move the key asked for, so the READ ends after the
    // value has been stored.
    if (ReadExitRequest) return Finish(Move::ProcExit);
    return Finish(m);
  }
}

}  // namespace

void ReadGets() {
  ReadResult = kReadNormal;
  LastReadKey = 0;
  ReadExitRequest = false;
  GetSkipRequest = false;
  const int level = CurrentLevel;
  LevelTable& t = Levels[level];
  // With nothing to read, the result stays kReadNormal and neither the buffer, the cursor shape
  // nor SGNextField is touched.
  if (!t.gets || t.count == 0) return;
  // A READ run by a GET procedure gives the procedure its own GET back.
  std::string* const outer_buffer = GetBuffer;
  const uint8_t outer_get = CurrentGet, outer_type = CurrentGetType;
  InputContext = kInputContextRead;

  for (int i = 0; i < t.count; ++i) ShowAsGet(*t.gets[i], false);
  // A start number outside 1..count is ignored and reading begins at the first GET.
  int cur = (SGNextField >= 1 && SGNextField <= t.count) ? SGNextField : 1;
  SGNextField = 0;
  uint16_t saved_shape = pc::CursorShape();
  ApplyCursorShape();

  bool backward = false;
  unsigned generation = LevelGeneration[level];
  for (;;) {
    if (cur < 1) {
      ReadResult = kReadBackward;
      break;
    }
    if (cur > t.count) {
      ReadResult = kReadNormal;
      break;
    }
    GetRecord& g = *t.gets[cur - 1];
    if (g.display_only) {
      // With GET 2 display-only, going back from 3 ends up at 1. If no GET can be edited, cur runs
      // past count and the READ ends normally without a key.
      cur += backward ? -1 : 1;
      continue;
    }
    GetEditor editor(g, level, backward);
    Visit v = editor.Run();
    // Tested before v is used, since the GET numbers in it mean nothing once the level's list has
    // been replaced.
    if (LevelGeneration[level] != generation) break;  // a procedure cleared this level
    if (v.end) {
      ReadResult = v.result;
      break;
    }
    cur = v.next;
    backward = v.backward;
  }

  InputContext = 0;
  // If a procedure already cleared the level, the list no longer belongs to this READ and must not
  // be painted or cleared.
  if (LevelGeneration[level] == generation) {
    if (ClearGetsOnRead) {
      for (int i = 0; i < t.count; ++i) {
        BlankDelimiters(*t.gets[i]);
        PaintField(*t.gets[i], t.gets[i]->say_color);
      }
    }
    ClearGets();
  }
  pc::TextAttr = StandardAttr;
  pc::SetCursorShape(saved_shape);
  ReadExitRequest = false;
  GetSkipRequest = false;
  // A GET named by a procedure of a READ that then ended (PgDn, Ctrl-End,
  // an exit key) must not become the start of the next READ.
  SGNextField = 0;
  // On the first level GetBuffer stays on the last edited text; a deeper READ hands the outer
  // GET's buffer, number and type back.
  if (level > 1) {
    GetBuffer = outer_buffer;
    CurrentGet = outer_get;
    CurrentGetType = outer_type;
  }
}

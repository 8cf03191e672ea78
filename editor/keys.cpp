// The key tables and the functions they lead to.
//
// Control keys 1..27 are looked up in a table of 27 rows of 28 entries:
// entry 0 is the function of the key alone; a row whose entry 0 is 0 is a
// prefix (Ctrl-K, Ctrl-O, Ctrl-Q): the next key, upper-cased, a letter
// turned into 1..26, picks the column. Extended keys (character 0) are
// looked up by scan code. Function numbers are those of the editor's key
// table (1 Backspace ... 62 switch word wrap); a number without a function
// sounds the 2200 Hz tone.
#include <array>

#include "editor/internal.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

constexpr int kNone = 24;  // a function number that has no function: the tone

// Scan codes of the Alt keys the editor reads.
constexpr uint8_t kScanAltQ = 0x10, kScanAltH = 0x23, kScanAltX = 0x2D;

using Row = std::array<uint8_t, 28>;

constexpr Row Single(uint8_t f) {
  Row r{};
  r[0] = f;
  return r;
}

// Column of a second key: the letter's control code.
constexpr int Col(char letter) { return letter - 'A' + 1; }

struct ControlTable {
  std::array<Row, 28> rows{};  // rows[1..27]
  constexpr ControlTable() {
    for (int i = 1; i <= 27; ++i) rows[i] = Single(kNone);
    rows[Col('A')] = Single(50);  // word left
    rows[Col('B')] = Single(61);  // reformat
    rows[Col('C')] = Single(41);  // page down
    rows[Col('D')] = Single(43);  // right
    rows[Col('E')] = Single(45);  // up
    rows[Col('F')] = Single(51);  // word right
    rows[Col('G')] = Single(49);  // delete character
    rows[Col('H')] = Single(1);   // backspace
    rows[Col('I')] = Single(20);  // tab
    rows[Col('L')] = Single(12);  // repeat find
    rows[Col('M')] = Single(21);  // enter
    rows[Col('N')] = Single(22);  // break line
    rows[Col('P')] = Single(59);  // literal character
    rows[Col('R')] = Single(46);  // page up
    rows[Col('S')] = Single(42);  // left
    rows[Col('T')] = Single(18);  // delete word
    rows[Col('V')] = Single(48);  // insert / overwrite
    rows[Col('W')] = Single(10);  // save and leave
    rows[Col('X')] = Single(44);  // down
    rows[Col('Y')] = Single(19);  // delete line
    rows[27] = Single(23);        // Esc

    Row k{};
    k[Col('H')] = 2, k[Col('R')] = 3, k[Col('W')] = 4, k[Col('C')] = 5, k[Col('V')] = 6;
    k[Col('Y')] = 7, k[Col('P')] = 8, k[Col('S')] = 9, k[Col('D')] = 10, k[Col('X')] = 10;
    k[Col('Q')] = 11, k[Col('B')] = 54, k[Col('K')] = 55;
    rows[Col('K')] = k;

    Row q{};
    q[Col('F')] = 14, q[Col('A')] = 15, q[Col('B')] = 16, q[Col('K')] = 17;
    q[Col('C')] = 52, q[Col('R')] = 53;
    rows[Col('Q')] = q;

    Row o{};
    o[Col('N')] = 36, o[Col('R')] = 60, o[Col('W')] = 62;
    rows[Col('O')] = o;
  }
};
constexpr ControlTable kControl;

// Function of an extended key (by scan code); 0 = none.
uint8_t ExtendedFunction(uint8_t scan) {
  switch (scan) {
    case pc::kScanF1: return 25;
    case kScanAltH: return 25;
    case pc::kScanShiftF1: return 26;
    case pc::kScanF2: return 9;
    case pc::ShiftFunctionScan(2): return 28;
    case pc::kScanF3: return 29;
    case pc::ShiftFunctionScan(3): return 30;
    case pc::kScanF6: return 34;
    case pc::ShiftFunctionScan(6): return 35;
    case pc::kScanF7: return 54;
    case pc::kScanF8: return 55;
    case pc::ShiftFunctionScan(8): return 2;
    case pc::kScanF9: return 14;
    case pc::ShiftFunctionScan(9): return 15;
    case pc::ShiftFunctionScan(10): return 38;
    case kScanAltX: return 10;
    case kScanAltQ: return 11;
    case pc::kScanHome: return 40;
    case pc::kScanPgDn: return 41;
    case pc::kScanLeft: return 42;
    case pc::kScanRight: return 43;
    case pc::kScanDown: return 44;
    case pc::kScanUp: return 45;
    case pc::kScanPgUp: return 46;
    case pc::kScanIns: return 48;
    case pc::kScanDel: return 49;
    case pc::kScanCtrlLeft: return 50;
    case pc::kScanCtrlRight: return 51;
    case pc::kScanCtrlPgDn: return 52;
    case pc::kScanCtrlPgUp: return 53;
    case pc::kScanEnd: return 56;
    case pc::kScanCtrlEnd: return 58;
  }
  return 0;
}

// Ctrl-P: the next key as a character (not 7, 10, 13, 26).
void LiteralKey() {
  int k = ReadKeyCode();
  if (k >= kExtended || k == 7 || k == 10 || k == 13 || k == 26) return;
  TypeChar(static_cast<uint8_t>(k));
}

bool InsertOnly() { return E.insert; }
bool Editable() { return !E.noedit; }

}  // namespace

int ReadKeyCode() {
  while (!KeyReady()) {
    pc::ActiveTerminal().Render();
    pc::ActiveTerminal().Pump(20);
  }
  uint8_t ch = GetKey();
  if (ch == 0) return kExtended + GetKey();
  return ch;
}

int FunctionOfKey(int key) {
  if (key >= kExtended) return ExtendedFunction(static_cast<uint8_t>(key - kExtended));
  if (key < 1 || key > 27) return -1;  // a character to type
  const Row& row = kControl.rows[size_t(key)];
  if (row[0] != 0) return row[0];
  int second = ReadKeyCode();
  if (second >= kExtended) return 0;
  char c = UpCase(static_cast<char>(second));
  int col = (c >= 'A' && c <= 'Z') ? Col(c) : (second >= 1 && second <= 26 ? second : -1);
  if (col < 1 || col > 27) return 0;
  return row[size_t(col)];
}

void RunFunction(int f) {
  switch (f) {
    case 1: Backspace(); break;
    case 2:
      if (InsertOnly() && Editable()) HideBlock();
      break;
    case 3:
      if (InsertOnly() && Editable()) ReadBlock();
      break;
    case 4: WriteBlock(); break;
    case 5:
      if (InsertOnly() && Editable()) CopyBlock();
      break;
    case 6:
      if (InsertOnly() && Editable()) MoveBlock();
      break;
    case 7:
      if (Editable()) DeleteBlock();
      break;
    case 8: PrintBlockOrText(); break;
    case 9: SaveCmd(); break;
    case 10:
    case 58: SaveAndLeave(); break;
    case 11:
    case 23: Quit(); break;
    case 12: RepeatFind(); break;
    case 14: FindCmd(); break;
    case 15: ReplaceCmd(); break;
    case 16: ToBlockBegin(); break;
    case 17: ToBlockEnd(); break;
    case 18: DeleteWord(); break;
    case 19: DeleteLineCmd(); break;
    case 20: TabKey(); break;
    case 21: Enter(); break;
    case 22: BreakLine(); break;
    case 25:
      if (!E.nohelp) HelpMenu();
      break;
    case 26:
      if (!E.nohelp) AskHelpFile();
      break;
    case 28: AskDefaultDir(); break;
    case 29: LoadCmd(); break;
    case 30: AskDefaultExt(); break;
    case 34: PrintText(); break;
    case 35: PrinterSettings(); break;
    case 36: GoToLine(); break;
    case 37: WindowModeLoop(); break;
    case 38: DeleteAll(); break;
    case 40: Home(); break;
    case 41: PageDown(); break;
    case 42: Left(); break;
    case 43: Right(); break;
    case 44: Down(); break;
    case 45: Up(); break;
    case 46: PageUp(); break;
    case 48: E.insert = !E.insert; break;
    case 49: DeleteChar(); break;
    case 50: WordLeft(); break;
    case 51: WordRight(); break;
    case 52: LastPage(); break;
    case 53: TopOfText(); break;
    case 54:
      if (Editable()) MarkBegin();
      break;
    case 55:
      if (Editable()) MarkEnd();
      break;
    case 56: EndKey(); break;
    case 59: LiteralKey(); break;
    case 60: AskWrapWidth(); break;
    case 61: Reformat(); break;
    case 62: E.wrap = !E.wrap; break;
    default:
      if (f >= 0 && f <= 62) {
        Buzz();
      } else {
        Message("Undefined function in HANDLEFUNC");
      }
  }
}

void HandleKey(int key) {
  int f = FunctionOfKey(key);
  if (f < 0) {
    TypeChar(static_cast<uint8_t>(key));
    return;
  }
  RunFunction(f);
}

}  // namespace ed

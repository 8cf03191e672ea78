// The error table, the error screen, and the key-waiting routines.
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "test_support.h"

namespace {

using ErrorsTest = RuntimeTest;

// ---- Error table ------------------------------------------------------------

struct TextCase {
  uint16_t number;
  const char* text;
};

// Several numbers can share one text. 1203, 1250 and 1299 probe one range at its ends and inside,
// with 1202 and 1300 just outside it. The blank that closes some texts is part of them.
TEST_F(ErrorsTest, TableTexts) {
  const TextCase cases[] = {
      {1, "Invalid DOS function code"},
      {4, "Too many open files"},
      {18, "Too many open files"},
      {14, "Unknown unit"},
      {20, "Unknown unit"},
      {151, "Unknown unit"},
      {19, "Disk write-protected"},
      {150, "Disk write-protected"},
      {30, "Device read fault"},
      {161, "Device read fault"},
      {7, "Undefined error"},
      {37, "Undefined error"},
      {101, "Disk write error (probable cause: not enough space on disk)."},
      {162, "File already open or hardware failure"},
      {163, "Undefined error"},
      {215, "No database in use"},
      {227, "Insufficient disk space "},
      {228, "Undefined error"},
      {254, "Vanto internal error"},
      {1019, "Invalid memo operation: database not open or no memo field in database"},
      {1103, "Invalid Operation "},
      {1202, "Semaphore file error"},
      {1203, "Network Error"},
      {1250, "Network Error"},
      {1299, "Network Error"},
      {1300, "File format not supported"},
      {1301, "Undefined error"},
      {65535, "Undefined error"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ErrorText(c.number), c.text) << "error " << c.number;
}

// ---- Error screen -----------------------------------------------------------

struct ScreenCase {
  uint16_t number;
  std::string context;
  // The exit code is the low byte of the error number: 1005 gives 1005 - 768 = 237, while numbers
  // up to 255 come through whole.
  int exit_code;
  std::vector<std::string> rows;  // rows 1.. of the error window, trailing blanks cut
};

const std::string kDashes(80, '-');

// The number is padded to three places, which is why error 7 shows extra blanks, and each line of
// the context takes a row of its own.
TEST_F(ErrorsTest, ErrorScreenRowsAndExitCodes) {
  const ScreenCase cases[] = {
      {215,
       "No database in use [GoTop]  WorkArea = 1",
       215,
       {"", "Program halted.", "Error # 215 (No database in use)", "No database in use [GoTop]  WorkArea = 1", kDashes,
        ""}},
      {1005,
       "PAGNOR.DBT [WriteMemo]",
       237,
       {"", "Program halted.", "Error # 1005 (Memo file write error)", "PAGNOR.DBT [WriteMemo]", kDashes, ""}},
      {1250, "x", 1250 & 0xFF, {"", "Program halted.", "Error # 1250 (Network Error)", "x", kDashes, ""}},
      {1301, "", 1301 & 0xFF, {"", "Program halted.", "Error # 1301 (Undefined error)", "", kDashes, ""}},
      {7, "[Open]", 7, {"", "Program halted.", "Error #   7 (Undefined error)", "[Open]", kDashes, ""}},
      {227, "", 227, {"", "Program halted.", "Error # 227 (Insufficient disk space )", "", kDashes, ""}},
      {216,
       "Database record/buffer size mismatch: A.DBF [USE]\r\nRecord Size=10, Buffer Size=12",
       216,
       {"", "Program halted.", "Error # 216 (Invalid size)", "Database record/buffer size mismatch: A.DBF [USE]",
        "Record Size=10, Buffer Size=12", kDashes, ""}},
      {212,
       "one\r\ntwo\r\nthree",
       212,
       {"", "Program halted.", "Error # 212 (Request beyond range)", "one", "two", "three", kDashes, ""}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE("error " + std::to_string(c.number) + " context \"" + c.context + "\"");
    // The case before ended in a halt with its window on the screen, so each case starts platform
    // and core afresh.
    pc::StartTestPlatform();
    InitRuntimeCore();
    // The x fill marks rows the window did not touch, and the cursor placed elsewhere shows that
    // the final position is set by the error screen.
    FillScreen('x', 0x1F);
    pc::GotoXY(10, 20);
    const int bells = pc::BellCount();

    EXPECT_EQ(ExitCodeOf([&] { RaiseError(c.number, c.context); }), c.exit_code);

    EXPECT_EQ(pc::BellCount(), bells + 1);
    const int window_rows = int(c.rows.size());
    for (int r = 1; r <= window_rows; ++r) {
      EXPECT_EQ(RowTrimmed(r), c.rows[r - 1]) << "row " << r;
      EXPECT_TRUE(RowHasAttr(r, 14)) << "row " << r;
    }
    // The window ends there: the next row is untouched.
    EXPECT_EQ(RowText(window_rows + 1), std::string(80, 'x'));
    EXPECT_TRUE(RowHasAttr(window_rows + 1, 0x1F));
    // Full screen again, cursor at column 1 below the window.
    EXPECT_EQ(pc::WindMin, 0);
    // WindMax holds the column in its low byte and the row in its high byte, both from 0: 79 and
    // 24 mean the whole 80 by 25 screen. CursorRow counts from 0 too, so window_rows names the row
    // just below the window.
    EXPECT_EQ(pc::WindMax, 79 | (24 << 8));
    EXPECT_EQ(pc::CursorCol(), 0);
    EXPECT_EQ(pc::CursorRow(), window_rows);
    EXPECT_EQ(ErrorNumber, c.number);
    // Showing the screen uses up the context text but keeps the number.
    EXPECT_EQ(ContextText, "");
  }
}

// The window grows by one row per line feed of the context text.
TEST_F(ErrorsTest, LineFeedsMakeTheWindowTaller) {
  // Raises the error with this context on a fresh screen and measures the window by its colour,
  // counting rows from the top while their attribute is 14.
  auto window_rows_for = [](const std::string& context) {
    pc::StartTestPlatform();
    InitRuntimeCore();
    FillScreen('x', 0x1F);
    ExitCodeOf([&] { RaiseError(kErrNoDatabaseInUse, context); });
    int rows = 0;
    while (rows < 25 && RowHasAttr(rows + 1, 14)) ++rows;
    return rows;
  };
  const int one_line = window_rows_for("one line");
  // Blank row, halt line, error line, context, dashes, blank row. Two line feeds make it 8, and a
  // line feed without a carriage return counts as well.
  EXPECT_EQ(one_line, 6);
  EXPECT_EQ(window_rows_for("a\r\nb\r\nc"), one_line + 2);
  EXPECT_EQ(window_rows_for("a\nb"), one_line + 1);
}

TEST_F(ErrorsTest, ContextTextTallerThanTheScreenStaysOnIt) {
  std::string context;
  // Thirty line feeds ask for 6 + 30 = 36 rows, more than the 25 there are.
  for (int i = 1; i <= 30; ++i) context += "line " + std::to_string(i) + "\r\n";
  FillScreen('x', 0x1F);
  EXPECT_EQ(ExitCodeOf([&] { RaiseError(kErrInvalidParameter, context); }), 220);
  // The window covers the screen; the text scrolled inside it and the row of
  // dashes is the last thing written.
  EXPECT_TRUE(RowHasAttr(25, 14));
  EXPECT_EQ(RowTrimmed(24), kDashes);
  EXPECT_EQ(pc::CursorRow(), 24);
  EXPECT_EQ(pc::WindMax, 79 | (24 << 8));
}

TEST_F(ErrorsTest, RaisingZeroShowsNothing) {
  FillScreen('x', 0x1F);
  // ExitCodeOf gives -1 when the call came back without halting.
  EXPECT_EQ(ExitCodeOf([] { RaiseError(0, "nothing"); }), -1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(r), std::string(80, 'x')) << "row " << r;
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ErrorsTest, ErrorScreenOffLeavesNumberAndText) {
  ErrorScreenOn = false;
  FillScreen('x', 0x1F);
  EXPECT_EQ(ExitCodeOf([] { RaiseError(kErrInsufficientMemory, "Window save area [PushWindow]"); }), -1);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Window save area [PushWindow]");
  EXPECT_EQ(RowText(1), std::string(80, 'x'));
  // TakeErrorText hands over the text and empties ContextText in the same call.
  EXPECT_EQ(TakeErrorText(), "Window save area [PushWindow]");
  EXPECT_EQ(ContextText, "");
}

int hook_calls = 0;

TEST_F(ErrorsTest, HookReplacesTheScreenAndTheProgramGoesOn) {
  hook_calls = 0;
  // The hook stands in for both the window and the halt; number and text stay for the program to
  // read.
  ErrorScreenHook = [] { ++hook_calls; };
  FillScreen('x', 0x1F);
  EXPECT_EQ(ExitCodeOf([] { RaiseError(kErrCorruptedIndex, "PAGNOR.IND"); }), -1);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
  EXPECT_EQ(ContextText, "PAGNOR.IND");
  EXPECT_EQ(RowText(1), std::string(80, 'x'));
}

TEST_F(ErrorsTest, ContextTextIsCutTo255) {
  ErrorScreenOn = false;
  RaiseError(kErrInvalidParameter, std::string(300, 'c'));
  EXPECT_EQ(ContextText, std::string(255, 'c'));
}

// Lets TypeAfterWaiting type only once. As a tick handler it can run again, and further keys could
// then arrive after the error screen has emptied the buffer, which the test expects to find empty.
bool key_arrived = false;
void TypeAfterWaiting() {
  if (key_arrived) return;
  key_arrived = true;
  pc::PushKey('k', pc::ScanCodeOf('k'));
  pc::PushKey('m', pc::ScanCodeOf('m'));
}

// The old key a must be thrown away, or it would end the wait before the tick handler has typed.
// One new key then ends the wait, and the other is dropped with it.
TEST_F(ErrorsTest, PauseOnErrorWaitsForAFreshKey) {
  PauseOnError = true;
  key_arrived = false;
  pc::PushKey('a', pc::ScanCodeOf('a'));  // typed before the error: discarded
  pc::SetTickHandler(TypeAfterWaiting);   // keys typed while the screen waits
  FillScreen('x', 0x1F);

  EXPECT_EQ(ExitCodeOf([] { RaiseError(kErrNoDatabaseInUse, "ctx"); }), 215);

  EXPECT_TRUE(key_arrived);  // the screen waited until the new key came
  pc::Key k;
  EXPECT_FALSE(pc::PeekKey(&k));  // the key and the one after it are gone
  const std::vector<std::string> rows = {
      "", "Program halted.", "Error # 215 (No database in use)", "ctx", "Press any key to continue.", kDashes, ""};
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(RowTrimmed(r), rows[r - 1]) << "row " << r;
  EXPECT_EQ(RowText(8), std::string(80, 'x'));
  EXPECT_EQ(pc::CursorRow(), 7);
}

// ---- Keys -------------------------------------------------------------------

TEST_F(ErrorsTest, GetKeyReturnsExtendedKeysInTwoHalves) {
  // An extended key has character 0 and is known by its scan code. GetKey returns the 0, sets
  // ExtendedKeyPending, and returns the scan code on the next call, here 0x48 and later 0x3B.
  pc::PushKey(0, pc::kScanUp);
  pc::PushKey('a', pc::ScanCodeOf('a'));
  pc::PushKey(0, pc::kScanF1);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(ExtendedKeyPending);
  // The pending second half alone makes KeyReady true.
  EXPECT_TRUE(KeyReady());
  EXPECT_EQ(GetKey(), 0x48);
  EXPECT_FALSE(ExtendedKeyPending);
  EXPECT_TRUE(KeyReady());
  // The waiting a is already recorded here although GetKey takes it only below: KeyReady looks at
  // a key without removing it.
  EXPECT_EQ(LastKeyChar, 'a');
  EXPECT_EQ(LastKeyScan, 0x1E);
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_FALSE(ExtendedKeyPending);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 0x3B);
  EXPECT_FALSE(KeyReady());
}

int idle_calls = 0;
// Disturbs the cursor and the attribute on purpose, so the test can see that the caller restores
// both. The third call types a key, which ends the wait in GetKey.
void IdleMovesCursorAndTypes() {
  ++idle_calls;
  pc::GotoXY(70, 25);
  pc::TextAttr = 0x4E;
  pc::Write("12:00");
  if (idle_calls == 3) pc::PushKey('z', pc::ScanCodeOf('z'));
}

TEST_F(ErrorsTest, IdleProcedureRunsWhileNoKeyAndKeepsCursorAndAttribute) {
  idle_calls = 0;
  IdleProc = IdleMovesCursorAndTypes;
  pc::GotoXY(5, 7);
  pc::TextAttr = 0x1F;
  EXPECT_FALSE(KeyReady());
  EXPECT_EQ(idle_calls, 1);
  EXPECT_EQ(pc::WhereX(), 5);
  EXPECT_EQ(pc::WhereY(), 7);
  EXPECT_EQ(pc::TextAttr, 0x1F);
  EXPECT_EQ(RowTrimmed(25).substr(69), "12:00");

  // KeyReady accounted for one idle run; GetKey adds two, and the second of them types the z it
  // returns.
  EXPECT_EQ(GetKey(), 'z');
  EXPECT_EQ(idle_calls, 3);
  EXPECT_EQ(pc::WhereX(), 5);
  EXPECT_EQ(pc::WhereY(), 7);
}

uint8_t help_scan = 0;
int help_calls = 0;
void RecordHelp(uint8_t scan) {
  ++help_calls;
  help_scan = scan;
}

struct HelpCase {
  const char* name;
  bool help_on;
  bool f1_is_help_key;  // false: the default help keys
  uint8_t context;
  uint8_t ch, scan;
  bool help_proc;
  bool delivered;  // true: the key comes through; false: help runs
};

// Help runs when four things hold: help is on, the character is 0, the scan code is among
// HelpKeys, and the input context allows it. Contexts 1 and 10 do, while 0, 8 and 9 let the key
// through as ordinary input.
TEST_F(ErrorsTest, HelpKeys) {
  const HelpCase cases[] = {
      {"help off", false, true, 1, 0, 0x3B, true, true},
      {"default help keys", true, false, 1, 0, 0x3B, true, true},
      {"help key in context 1", true, true, 1, 0, 0x3B, true, false},
      {"help key in context 10", true, true, 10, 0, 0x3B, true, false},
      {"context 0", true, true, 0, 0, 0x3B, true, true},
      {"context 8", true, true, 8, 0, 0x3B, true, true},
      {"context 9", true, true, 9, 0, 0x3B, true, true},
      {"plain character with that scan code", true, true, 1, 'x', 0x3B, true, true},
      {"another extended key", true, true, 1, 0, 0x3C, true, true},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::StartTestPlatform();
    InitRuntimeCore();
    help_calls = 0;
    help_scan = 0;
    HelpOn = c.help_on;
    // The second slot here and the first in the next test, so a help key is seen to work from
    // either place.
    if (c.f1_is_help_key) HelpKeys[1] = 0x3B;
    InputContext = c.context;
    HelpProc = c.help_proc ? RecordHelp : nullptr;
    pc::PushKey(c.ch, c.scan);
    // A second key, to show that help empties the whole buffer and not just its own key.
    pc::PushKey('q', pc::ScanCodeOf('q'));
    if (c.delivered) {
      EXPECT_TRUE(KeyReady());
      EXPECT_EQ(help_calls, 0);
      EXPECT_EQ(GetKey(), c.ch);
    } else {
      // Help runs inside KeyReady, which then reports that no key is waiting.
      EXPECT_FALSE(KeyReady());
      EXPECT_EQ(help_calls, 1);
      EXPECT_EQ(help_scan, c.scan);
      pc::Key k;
      EXPECT_FALSE(pc::PeekKey(&k));  // every waiting key was removed
    }
  }
}

TEST_F(ErrorsTest, HelpKeyWithoutHelpProcedureRaises220) {
  HelpOn = true;
  HelpKeys[0] = 0x3B;
  InputContext = 1;
  pc::PushKey(0, pc::kScanF1);
  // The test sets no HelpProc, so KeyReady raises the error itself when it meets the help key,
  // instead of calling through a null pointer.
  EXPECT_EQ(ExitCodeOf([] { KeyReady(); }), 220);
  EXPECT_EQ(RowTrimmed(3), "Error # 220 (Invalid parameter)");
  EXPECT_EQ(RowTrimmed(4), "VANTO Internal Error: NIL Help Proc");
}

}  // namespace

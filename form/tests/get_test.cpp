// GET definition and display, GET procedures (valid, when, nested READs),
// memo GETs, the bell, the coordinate conventions and every error.
#include <cstdlib>
#include <cstring>

#include "form/form.h"
#include "form/tests/fixture.h"
#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/services.h"
#include "screen/dialogs.h"
#include "screen/windows.h"

namespace {

class GetTest : public FormTest {};

TEST_F(GetTest, SayGetShowsTheSayForm) {
  Str v("abc");
  // Column comes before row here, while Cells and AttrAt take the row first. The prompt fills
  // columns 5 to 10 and the five-wide field columns 11 to 15, where the three characters are
  // padded with blanks.
  SayGet(5, 3, "Name: ", v.Ptr(), kGetString, 5, 0);
  EXPECT_EQ(Cells(3, 5, 12), "Name: abc   ");
  for (int c = 5; c <= 15; ++c) EXPECT_EQ(AttrAt(3, c), 0x07) << c;
  EXPECT_EQ(pc::CursorCol(), 16);  // two columns after the field (column 17)
  EXPECT_EQ(GetsInLevel(), 1);
  ClearGets();
  EXPECT_EQ(GetsInLevel(), 0);
}

TEST_F(GetTest, DelimitersAndActiveColour) {
  struct Case {
    bool clear_gets;
    std::string final_a;
    uint8_t final_attr;
  };
  // The setting decides how a finished READ leaves the fields: on, they return to the say form,
  // with blanks where the delimiters stood; off, they keep delimiters and the resting GET colour.
  const Case cases[] = {{true, " xbc ", 0x07}, {false, "[xbc]", 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clear_gets ? "clear GETs on" : "clear GETs off");
    if (c.clear_gets)
      ClearGetsOn();
    else
      ClearGetsOff();
    SetGetDelimiters("[", "]");
    SetActiveGetColor(15, 1);
    Str a("abc"), b("def");
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 3, 0);
    SayGet(1, 3, "B: ", b.Ptr(), kGetString, 3, 0);
    EXPECT_EQ(Cells(2, 1, 8), "A:  abc ");  // the say form has no delimiters
    // Runs when READ first waits for a key, so it sees the first GET active and the second at
    // rest. The x then overwrites the a, one Enter leaves each GET, and the second ends the READ.
    OnIdle([] {
      EXPECT_EQ(Cells(2, 4, 5), "[abc]");
      EXPECT_EQ(AttrAt(2, 4), 0x07);
      EXPECT_EQ(AttrAt(2, 5), 0x1F);  // the active GET
      EXPECT_EQ(AttrAt(2, 8), 0x07);
      EXPECT_EQ(Cells(3, 4, 5), "[def]");
      EXPECT_EQ(AttrAt(3, 5), 0x70);  // at rest
      EXPECT_EQ(pc::CursorRow(), 1);
      EXPECT_EQ(pc::CursorCol(), 4);
      Script("x{Enter}{Enter}");
    });
    ReadGets();
    EXPECT_EQ(Cells(2, 4, 5), c.final_a);
    EXPECT_EQ(AttrAt(2, 5), c.final_attr);
    EXPECT_EQ(pc::TextAttr, StandardAttr);
  }
}

TEST_F(GetTest, ActiveFieldWithoutActiveColourUsesTheGetColour) {
  // Two foreground and background pairs, the say colour first. An attribute is background * 16 +
  // foreground: 1 * 16 + 7 = 0x17 for the say form, 4 * 16 + 14 = 0x4E for the GET.
  SetColors(7, 1, 14, 4);
  Str a("ab");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  EXPECT_EQ(AttrAt(2, 4), 0x17);
  OnIdle([] {
    EXPECT_EQ(AttrAt(2, 4), 0x4E);
    Script("{Enter}");
  });
  ReadGets();
}

TEST_F(GetTest, ClearGetsWithClearGetsOffShowsTheGets) {
  ClearGetsOff();
  SetGetDelimiters("<", ">");
  Str a("ab");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  // Drops the pending GET without reading it. With clear GETs off it is still drawn once in its
  // GET form, delimiters included, before the level is emptied.
  ClearGets();
  EXPECT_EQ(Cells(2, 4, 4), "<ab>");
  EXPECT_EQ(AttrAt(2, 5), 0x70);
  EXPECT_EQ(GetsInLevel(), 0);
}

TEST_F(GetTest, FieldsLongerThanTheRowContinueBelow) {
  Str v("");
  SayGet(70, 3, "Long: ", v.Ptr(), kGetString, 20, 0);  // columns 76..95
  // No Enter is needed: the twentieth character fills the only field and ends the READ. Five
  // characters fit in columns 76 to 80, and the other fifteen start at column 1 of the next row.
  Script("abcdefghijklmnopqrst");
  ReadGets();
  EXPECT_EQ(Cells(3, 76, 5), "abcde");
  EXPECT_EQ(Cells(4, 1, 15), "fghijklmnopqrst");
  EXPECT_EQ(v.Get(), "abcdefghijklmnopqrst");
}

TEST_F(GetTest, PositionsAreRelativeToTheTextWindow) {
  // The window's corner is column 10, row 5, so position (1, 1) is that cell of the screen. The
  // window is widened again before the READ to show that the position was fixed when the GET was
  // defined.
  pc::Window(10, 5, 70, 20);
  Str v("x");
  SayGet(1, 1, "P: ", v.Ptr(), kGetString, 1, 0);
  EXPECT_EQ(Cells(5, 10, 4), "P: x");
  pc::Window(1, 1, 80, 25);
  Script("y");
  ReadGets();
  EXPECT_EQ(Cells(5, 10, 4), "P: y");  // the field stays where it was drawn
}

TEST_F(GetTest, RowFirstConvention) {
  SetRowColOrder(1);
  char v = 'x';
  SayGet(1, 0, "P: ", &v, kGetChar, 1, 0);  // row 1 from 0, column 0 from 0
  EXPECT_EQ(Cells(2, 1, 4), "P: x");
  SetGetRange("x", "");
  // The y is refused, so READ waits twice and the two idle actions run in the order they were
  // queued: q answers the message, then Ctrl-Q ends the READ from the field.
  Script("y");
  // MessageRow (0 after the switch) is taken plus 1: the message is on row 1.
  OnIdle([] {
    EXPECT_EQ(Cells(1, 19, 8), "Range = ");
    Script("q");
  });
  OnIdle([] { Script("{^Q}"); });
  ReadGets();
  SetRowColOrder(0);
}

TEST_F(GetTest, RangeMessageFollowsTheMessageRow) {
  MessageRow = 24;
  int16_t n = 0;
  SayGet(1, 2, "N: ", &n, kGetInteger, 3, 0);
  SetGetRange("1", "5");
  OnIdle([] {
    EXPECT_EQ(Cells(24, 19, 30), "Range = 1 to 5   Press any key");
    Script("q");
  });
  OnIdle([] { Script("3{Enter}"); });
  // This Enter tries to leave with the stored 0, which is below 1 and is refused. The first idle
  // action checks the message and dismisses it; the second types 3, which is accepted.
  Script("{Enter}");
  ReadGets();
  EXPECT_EQ(n, 3);
  // The fixture does not set MessageRow by name, so the test puts back the usual row itself.
  MessageRow = 1;
}

// ---- GET procedures ---------------------------------------------------------------

struct ValidLog {
  int calls = 0;
  std::string buffers;
  bool ok_at_entry = true;
  int level = 0;
  // Starts at a value other than the expected 0, as level does with its expected 2, so a procedure
  // that never ran cannot pass the checks.
  uint8_t context = 255;
};
// The lambdas used as GET procedures capture nothing, so they report through globals. Tests that
// use this log reset it first, because it outlives each of them.
ValidLog g_log;

TEST_F(GetTest, ValidRefusesThenAccepts) {
  g_log = ValidLog();
  Str a("ab");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  SetGetValid([] {
    g_log.buffers += *GetBuffer + "|";
    g_log.ok_at_entry = g_log.ok_at_entry && GetValidOK;
    g_log.level = CurrentGetLevel();
    g_log.context = InputContext;
    EXPECT_EQ(CurrentGet, 1);
    EXPECT_EQ(CurrentGetType, kGetString);
    // Refuses the first call only. GetValidOK is true again on the second entry, so a refusal
    // holds for one call and a procedure has to clear the flag each time it refuses.
    if (++g_log.calls == 1) GetValidOK = false;
  });
  Script("x{Enter}y{Enter}");
  ReadGets();
  EXPECT_EQ(g_log.calls, 2);
  EXPECT_EQ(g_log.buffers, "xb|yb|");  // refused: the cursor went back to the start
  EXPECT_TRUE(g_log.ok_at_entry);
  EXPECT_EQ(g_log.level, 2);
  EXPECT_EQ(g_log.context, 0);
  EXPECT_EQ(a.Get(), "yb");
  // The procedure ran at level 2, ready to define GETs of its own; once READ returns, the caller
  // is back at level 1.
  EXPECT_EQ(CurrentGetLevel(), 1);
}

TEST_F(GetTest, ValidMayReplaceTheBuffer) {
  struct Case {
    const char* replacement;
    std::string stored;
  };
  // Static, so that the lambda below can read it without a capture.
  static const char* replacement;
  // The replacement is fitted to the width of 4: PICKED is cut to PICK, and ZZ gets two blanks.
  // Both the variable and the screen must show the fitted text.
  const Case cases[] = {{"PICKED", "PICK"}, {"ZZ", "ZZ  "}, {"", "    "}};
  for (const Case& c : cases) {
    replacement = c.replacement;
    Str a("abcd");
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 4, 0);
    SetGetValid([] { *GetBuffer = replacement; });
    Script("{Enter}");
    ReadGets();
    EXPECT_EQ(a.Get(), c.stored) << c.replacement;
    EXPECT_EQ(Cells(2, 4, 4), c.stored);
  }
}

TEST_F(GetTest, ValidNotCalledOnEscapeOrCtrlQ) {
  g_log = ValidLog();
  EnableEscape();
  Str a("ab");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  SetGetValid([] { ++g_log.calls; });
  // Esc ends the READ but does not undo the typing: x over the a is stored as "xb", although the
  // valid procedure never checked it.
  Script("x{Esc}");
  ReadGets();
  EXPECT_EQ(ReadResult, kReadEscape);
  EXPECT_EQ(a.Get(), "xb");
  EXPECT_EQ(g_log.calls, 0);
}

std::string g_visits;
// A when procedure runs as its GET is entered, so the digits collected here spell the path the
// READ took. GET numbers count from 1 and stay below 10 in these tests, which keeps the string
// unambiguous.
void RecordVisit() { g_visits += std::to_string(CurrentGet); }

TEST_F(GetTest, SGNextFieldSendsTheUserToAnotherGet) {
  g_visits.clear();
  Str v[4] = {Str("a"), Str("b"), Str("c"), Str("d")};
  for (int i = 0; i < 4; ++i) {
    SayGet(1, 2 + i, "G: ", v[i].Ptr(), kGetString, 1, 0);
    SetGetWhen(RecordVisit);
    // Only GET 1 redirects. Leaving it jumps over GET 2 to GET 3, then the normal order goes on to
    // GET 4 and the end, so three Enters are enough for four GETs.
    if (i == 0) SetGetValid([] { SGNextField = 3; });
  }
  Script("{Enter}{Enter}{Enter}");
  ReadGets();
  EXPECT_EQ(g_visits, "134");
}

TEST_F(GetTest, SGNextFieldChoosesTheFirstGet) {
  g_visits.clear();
  Str v[3] = {Str("a"), Str("b"), Str("c")};
  for (int i = 0; i < 3; ++i) {
    SayGet(1, 2 + i, "G: ", v[i].Ptr(), kGetString, 1, 0);
    SetGetWhen(RecordVisit);
  }
  // Set before the READ starts, it names the GET to begin with. READ resets it to 0 once used,
  // otherwise every later move would land on GET 2 again.
  SGNextField = 2;
  Script("{Enter}{Enter}");
  ReadGets();
  EXPECT_EQ(g_visits, "23");
  EXPECT_EQ(SGNextField, 0);
}

TEST_F(GetTest, SGNextFieldBeyondTheCountEndsRead) {
  // With the error screen off, ReadGets records this error in ErrorNumber and ContextText and
  // returns, so the test can look at both.
  ErrorScreenOn = false;
  Str a("a"), b("b");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 1, 0);
  SetGetValid([] { SGNextField = 7; });
  SayGet(1, 3, "B: ", b.Ptr(), kGetString, 1, 0);
  Script("{Enter}");
  ReadGets();
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "SGNextField = 7\r\nValid Range = 1..2 [ReadGets]");
  EXPECT_EQ(GetsInLevel(), 0);
  EXPECT_EQ(SGNextField, 0);
}

TEST_F(GetTest, ProcedureEndRequest) {
  Str a("a"), b("b");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 1, 0);
  // The x fills the one-wide field and leaves it, which runs this procedure. Its request ends the
  // READ before GET 2 asks for a key, but the typed value is still stored; READ then clears the
  // request.
  SetGetValid([] { ReadExitRequest = true; });
  SayGet(1, 3, "B: ", b.Ptr(), kGetString, 1, 0);
  Script("x");
  ReadGets();
  EXPECT_EQ(ReadResult, kReadExit);
  EXPECT_EQ(a.Get(), "x");
  EXPECT_FALSE(ReadExitRequest);
}

Str* g_second;
TEST_F(GetTest, WhenProcedures) {
  g_visits.clear();
  Str a("a"), b("b"), c("c");
  g_second = &b;
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 1, 0);
  SayGet(1, 3, "B: ", b.Ptr(), kGetString, 1, 0);
  SetGetWhen([] {  // changes its variable: the field is reloaded
    g_second->Set("Q");
    RecordVisit();
  });
  SayGet(1, 4, "C: ", c.Ptr(), kGetString, 1, 0);
  SetGetWhen([] {  // skipped the first time
    RecordVisit();
    GetSkipRequest = true;
  });
  Script("{Enter}{Enter}");
  ReadGets();
  // A -> B (its variable reloaded as "Q") -> C, whose when procedure skips
  // it forward: past the last GET the READ ends.
  EXPECT_EQ(g_visits, "23");
  EXPECT_EQ(ReadResult, kReadNormal);
  EXPECT_EQ(b.Get(), "Q");
  EXPECT_EQ(Cells(3, 4, 1), "Q");
}

TEST_F(GetTest, WhenProcedureCanEndRead) {
  Str a("a");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 1, 0);
  SetGetWhen([] { ReadExitRequest = true; });
  // No key is scripted: the request made on entry to the GET ends the READ before it waits for
  // input.
  ReadGets();
  EXPECT_EQ(ReadResult, kReadExit);
}

Str* g_inner;
uint8_t g_inner_result;
int g_inner_level;
TEST_F(GetTest, NestedReadFromAValidProcedure) {
  Str outer("ab"), inner("");
  g_inner = &inner;
  SayGet(1, 2, "Outer: ", outer.Ptr(), kGetString, 2, 0);
  SetGetValid([] {
    // The nested READ works on a buffer and a GET number of its own. Both must be back when it
    // returns, because the assignment at the end of this procedure has to reach the outer field.
    std::string* mine = GetBuffer;
    SayGet(1, 10, "Inner: ", g_inner->Ptr(), kGetString, 3, 0);
    PICTURE("@!");
    g_inner_level = CurrentGetLevel();
    ReadGets();
    g_inner_result = ReadResult;
    EXPECT_EQ(GetBuffer, mine);  // the procedure's own GET again
    EXPECT_EQ(CurrentGet, 1);
    *GetBuffer = g_inner->Get().substr(0, 2);
  });
  SayGet(1, 3, "Other: ", outer.Ptr(), kGetFixedString, 2, 0);
  // The x and Enter leave the first outer GET and start its valid procedure. The three z fill the
  // inner field and end the inner READ; the picture makes them ZZZ, and the first two go back to
  // the outer field. PgDn is left for the second outer GET.
  Script("x{Enter}zzz{PgDn}");
  ReadGets();
  EXPECT_EQ(g_inner_level, 2);
  EXPECT_EQ(inner.Get(), "ZZZ");
  EXPECT_EQ(g_inner_result, kReadNormal);  // typed past its only GET
  EXPECT_EQ(outer.Get(), "ZZ");
  EXPECT_EQ(ReadResult, kReadExit);  // the outer READ's own PgDn
  EXPECT_EQ(CurrentGetLevel(), 1);
}

int g_depth_errors;
std::string g_depth_text;
uint8_t g_depth_var[8][4];
void NestDeeper() {
  // Reached from the valid procedure of the level 6 GET. ReadGets has recorded the error but still
  // calls the procedure, so ErrorNumber is how it learns that it has no level of its own.
  if (ErrorNumber == kErrInvalidParameter) {
    ++g_depth_errors;
    g_depth_text = ContextText;
    ErrorNumber = 0;
    return;  // at the limit: runs in the same level, reads nothing
  }
  // Levels 2 to 6 pass here once each, so every nested GET has its own element of g_depth_var and
  // its own screen row, 4 to 8. The GET of level 1 is defined by the test itself.
  int level = CurrentGetLevel();
  SayGet(1, 2 + level, "L: ", g_depth_var[level], kGetString, 1, 0);
  SetGetValid(NestDeeper);
  ReadGets();
}

TEST_F(GetTest, NestingBeyondSixLevels) {
  ErrorScreenOn = false;
  g_depth_errors = 0;
  std::memset(g_depth_var, 0, sizeof g_depth_var);
  SayGet(1, 2, "L: ", g_depth_var[0], kGetString, 1, 0);
  SetGetValid(NestDeeper);
  // Each level's GET is left with Enter; the valid procedure of level 6
  // cannot open level 7.
  Script("{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}");
  ReadGets();
  EXPECT_EQ(g_depth_errors, 1);
  EXPECT_EQ(g_depth_text, "Attempting to nest GETS beyond 6 levels [ReadGets]");
  EXPECT_EQ(CurrentGetLevel(), 1);
}

TEST_F(GetTest, NoHeapForANestedLevel) {
  ErrorScreenOn = false;
  static int budget_left;
  Str a("a");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 1, 0);
  // Holds the level the procedure ran in. Normally that is 2; here it stays 1, because 16 spare
  // bytes are too few to prepare a new level.
  SetGetValid([] { budget_left = CurrentGetLevel(); });
  pc::SetHeapBudget(pc::HeapInUse() + 16);
  Script("{Enter}");
  ReadGets();
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Preparing for level 2 of nested GETS [ReadGets]");
  EXPECT_EQ(budget_left, 1);  // the procedure ran in the same level
}

// ---- Memo GETs ------------------------------------------------------------------------

std::string g_memo_options;
int g_memo_level;
TEST_F(GetTest, MemoGetCallsTheMemoEditor) {
  int32_t block = 0;
  SayGet(6, 17, "ARTICLE\xFA\xFA\xFA\xFA<CTRL-HOME>", &block, kGetMemo, 10, 0);
  PICTURE("WRAP");
  // The prompt is 22 characters long, so the field starts at column 6 + 22 = 28. A block of 0
  // shows as "memo"; any GET whose block is set, such as 42 after the editor ran, shows as "MEMO".
  EXPECT_EQ(Cells(17, 28, 4), "memo");
  MemoEditHook = [](const std::string& options, int32_t& b) {
    g_memo_options = options;
    g_memo_level = CurrentGetLevel();
    b = 42;
  };
  // Ctrl-Home starts the editor and Enter leaves the field afterwards. The editor gets the picture
  // text as its options, changes the block number in place and runs at level 2, like a valid
  // procedure.
  Script("{CtrlHome}{Enter}");
  ReadGets();
  EXPECT_EQ(block, 42);
  EXPECT_EQ(g_memo_options, "WRAP");
  EXPECT_EQ(g_memo_level, 2);
  EXPECT_EQ(Cells(17, 28, 4), "MEMO");
  MemoEditHook = nullptr;
  // Without the editor Ctrl-Home does nothing.
  SayGet(6, 17, "ARTICLE ", &block, kGetMemo, 10, 0);
  Script("{CtrlHome}{Enter}");
  ReadGets();
  EXPECT_EQ(block, 42);
}

// ---- Bell, escape hook, time texts ---------------------------------------------------------------

TEST_F(GetTest, BellPlaysItsTone) {
  size_t before = pc::TonesPlayed().size();
  Bell();
  ASSERT_EQ(pc::TonesPlayed().size(), before + 1);
  EXPECT_EQ(pc::TonesPlayed().back().hz, 550);
  SetBell(440, 3, 50);
  Bell();
  auto tones = pc::TonesPlayed();
  // One tone from the first bell and three from the second, since SetBell asked for 3 repeats:
  // before + 1 + 3.
  ASSERT_EQ(tones.size(), before + 4);
  for (size_t i = before + 1; i < tones.size(); ++i) EXPECT_EQ(tones[i].hz, 440);
}

TEST_F(GetTest, TableEngineSeesTheEscapeSetting) {
  // The forms install this hook when they start. It is asked again after each change and must
  // answer with the current setting, not the one that held at installation.
  ASSERT_NE(EscapeEnabledHook, nullptr);
  EXPECT_FALSE(EscapeEnabledHook());
  EnableEscape();
  EXPECT_TRUE(EscapeEnabledHook());
  EnableEscape(false);
  EXPECT_FALSE(EscapeEnabledHook());
}

TEST_F(GetTest, TimeDiff) {
  ErrorScreenOn = false;
  EXPECT_EQ(TimeDiff("10:00:00", "10:01:30"), 90);
  // Seconds may be left out: an hour and a half is 90 * 60 = 5400 seconds.
  EXPECT_EQ(TimeDiff("10:00", "11:30"), 5400);
  EXPECT_EQ(ErrorNumber, 0);
  // An end before the start gives 0 and an error, not a negative number. Callers therefore need
  // ErrorNumber to tell this from two equal times.
  EXPECT_EQ(TimeDiff("10:01", "10:00"), 0);
  EXPECT_EQ(ErrorNumber, kErrTimeDiffNegative);
  EXPECT_EQ(TimeDiff("1000", "10:00"), 0);
  EXPECT_EQ(ErrorNumber, kErrTimeMissingColon);
}

// ---- Errors -------------------------------------------------------------------------------------

TEST_F(GetTest, SayGetErrors) {
  ErrorScreenOn = false;
  Str v("a");
  SayGet(1, 2, "X: ", v.Ptr(), kGetNone, 1, 0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "\"_UNDEFINED\" field type specified [SayGet]");
  EXPECT_EQ(GetsInLevel(), 0);

  // Cleared by hand before each case, so that an error left by the previous one cannot satisfy the
  // next check.
  ErrorNumber = 0;
  MemoUnitLinked = false;
  int32_t block = 0;
  SayGet(1, 2, "M: ", &block, kGetMemo, 10, 0);
  MemoUnitLinked = true;
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Memo unit not linked into program. [SayGet]");
  EXPECT_EQ(GetsInLevel(), 0);

  ErrorNumber = 0;
  int64_t in_use = pc::HeapInUse();
  // Forty spare bytes are too few for this GET with its prompt. The heap in use must end where it
  // began, so whatever was taken before the failure has been given back.
  pc::SetHeapBudget(in_use + 40);
  SayGet(1, 2, "A long prompt: ", v.Ptr(), kGetString, 1, 0);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "[SayGet]");
  EXPECT_EQ(GetsInLevel(), 0);
  EXPECT_EQ(pc::HeapInUse(), in_use);
}

TEST_F(GetTest, ErrorScreenOnSayGetEndsTheProgram) {
  Str v("a");
  // With the error screen on, the same error ends the program; the halt hook from SetUp turns that
  // into an exception the test can catch.
  EXPECT_THROW(SayGet(1, 2, "X: ", v.Ptr(), kGetNone, 1, 0), Halted);
}

TEST_F(GetTest, PictureWithoutHeap) {
  ErrorScreenOn = false;
  Str v("abc");
  SayGet(1, 2, "X: ", v.Ptr(), kGetString, 3, 0);
  PICTURE("999");
  pc::SetHeapBudget(pc::HeapInUse() - 1);  // the old buffer's room is not enough
  PICTURE("AAA");
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "[PICTURE]");
  // A budget far beyond what the READ needs, so that only the PICTURE call above runs short.
  pc::SetHeapBudget(int64_t(1) << 40);
  Script("x1y{Enter}");  // no picture: everything is taken
  ReadGets();
  EXPECT_EQ(v.Get(), "x1y");
}

TEST_F(GetTest, TooManyGets) {
  Str v("a");
  // Fills the level to its limit of 128. One more SayGet adds nothing and writes its notice at the
  // position where the prompt would have gone.
  for (int i = 0; i < 128; ++i) SayGet(1, 2, "", v.Ptr(), kGetString, 1, 0);
  EXPECT_EQ(GetsInLevel(), 128);
  SayGet(1, 5, "P: ", v.Ptr(), kGetString, 1, 0);
  EXPECT_EQ(GetsInLevel(), 128);
  EXPECT_EQ(Cells(5, 1, 13), "Too many GETs");
  ClearGets();
}

TEST_F(GetTest, RefiningCallsNeedAGet) {
  // These calls refine the GET defined last. With none defined they must leave the level empty and
  // not touch a GET that does not exist.
  PICTURE("999");
  SetGetRange("1", "2");
  SetGetRequired();
  SetGetSkip();
  SetGetAutoClear();
  SetGetValid(nullptr);
  SetGetWhen(nullptr);
  EXPECT_EQ(GetsInLevel(), 0);
  ReadGets();  // no GET: returns at once
  EXPECT_EQ(ReadResult, kReadNormal);
}

TEST_F(GetTest, NoHeapForTheGetTableEndsTheProgram) {
  // No heap at all: InitForms gives back the table of the earlier start
  // first, so a budget of what is in use would leave room for the new one.
  pc::SetHeapBudget(0);
  // Turning the error screen off does not help here: without a GET table the forms cannot run, so
  // InitForms halts with code 217 after recording the error.
  ErrorScreenOn = false;
  try {
    InitForms();
    FAIL() << "InitForms returned";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 217);
  }
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "For GET table [SAYGET4]");
  // The failed start left the forms without a table. They are started again with ample heap so
  // that TearDown finds them usable.
  pc::SetHeapBudget(int64_t(1) << 40);
  InitForms();
}

}  // namespace

namespace {

TEST_F(GetTest, CursorShapesFollowTheAdapter) {
  EXPECT_EQ(ReadNormalCursor, 0x0607);
  EXPECT_EQ(ReadInsertCursor, 0x0407);
  pc::StartTestPlatform(true);  // monochrome
  // The shapes are chosen when the forms start, so windows and forms must be started again after
  // the adapter changes, in the same order as in SetUp.
  InitWindows();
  InitForms();
  EXPECT_EQ(ReadNormalCursor, 0x0C0D);
  EXPECT_EQ(ReadInsertCursor, 0x070D);
  testing_support::CatchHalts();
}

TEST_F(GetTest, ExtendedExitKeysAboveScanCode127) {
  // Extended keys are numbered 128 + scan code and kept in one byte. Here 128 + 134 = 262, which
  // wraps to 6, and LastReadKey reports the same wrapped number.
  ReadExitKeys.set(static_cast<uint8_t>(128 + 0x86));  // F12 wraps to one byte
  Str a("ab");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  pc::PushKey(0, pc::kScanF12);
  ReadGets();
  EXPECT_EQ(ReadResult, kReadExit);
  EXPECT_EQ(LastReadKey, static_cast<uint8_t>(128 + 0x86));
}

}  // namespace

namespace {

TEST_F(GetTest, RedisplayGetsRedrawsTheLevel) {
  Str a("ab"), b("cd");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  SetGetValid([] {
    // Covers columns 1 to 4 of row 3, that is the prompt of the second GET and the first character
    // of its field. RedisplayGets asks READ to draw the level again before it goes on.
    FastWrite("####", 3, 1, 0x07);  // a procedure that covered the form
    RedisplayGets = true;
  });
  SayGet(1, 3, "B: ", b.Ptr(), kGetString, 2, 0);
  // Runs once the first Enter is used up and READ waits in the second GET, by which time the
  // redraw must be done.
  OnIdle([] {
    EXPECT_EQ(Cells(3, 4, 2), "cd");
    EXPECT_EQ(AttrAt(3, 4), 0x70);
    Script("{Enter}");
  });
  Script("{Enter}");
  ReadGets();
}

}  // namespace

namespace {

// A when procedure that skips its GET may name the GET to go to instead.
TEST_F(GetTest, WhenSkipFollowsSGNextField) {
  struct Case {
    const char* keys;
    std::string visits;
  };
  // GET 2 skips itself and sends the READ to GET 4 (forward or backward).
  const Case cases[] = {
      {"{Enter}{Enter}", "124"},         // 1, (2 skipped), 4, past the end
      {"{^C}{Up}{Up}{Enter}", "14324"},  // 1, 4, 3, (2 skipped backward) 4, past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    g_visits.clear();
    Str v[4] = {Str("a"), Str("b"), Str("c"), Str("d")};
    for (int i = 0; i < 4; ++i) {
      SayGet(1, 2 + i, "G: ", v[i].Ptr(), kGetString, 1, 0);
      if (i == 1) {
        // The visit is recorded before the skip is requested, so the skipped GET still appears in
        // the path. The named GET wins over the direction of travel: arriving from GET 3 by Up
        // also leads to GET 4.
        SetGetWhen([] {
          RecordVisit();
          SGNextField = 4;
          GetSkipRequest = true;
        });
      } else {
        SetGetWhen(RecordVisit);
      }
    }
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(g_visits, c.visits);
    EXPECT_EQ(SGNextField, 0);
  }
}

}  // namespace

namespace {

int32_t g_store_block_in;
// Without a hook of its own, Ctrl-Home goes to the memo store's EditMemo.
TEST_F(GetTest, MemoGetFallsBackToTheMemoStore) {
  // The link is shared by the whole program, so it is saved here and put back at the end.
  void (*const saved_link)(const std::string&, int32_t&) = MemoEditLink;
  MemoEditHook = nullptr;
  struct Case {
    bool present;
    int32_t stored;
    const char* shown;
  };
  const Case cases[] = {{true, 0, "memo"}, {false, 5, "MEMO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present ? "memo store present" : "memo store absent");
    // The memo store's link to its EditMemo, as InitMemo installs it.
    MemoEditLink = nullptr;
    if (c.present) {
      MemoEditLink = [](const std::string& options, int32_t& b) {
        EXPECT_EQ(options, "WRAP");
        g_store_block_in = b;
        b = 0;  // the user erased the memo
      };
    }
    // A block number neither case uses. It is still there afterwards only if the link was not
    // called, as expected when the store is absent.
    g_store_block_in = -1;
    int32_t block = 5;
    SayGet(6, 17, "ARTICLE ", &block, kGetMemo, 10, 0);
    PICTURE("WRAP");
    Script("{CtrlHome}{Enter}");
    ReadGets();
    EXPECT_EQ(block, c.stored);
    EXPECT_EQ(g_store_block_in, c.present ? 5 : -1);
    // The prompt is 8 characters long, so the field starts at column 14. The word follows the
    // block: erased to 0 it shows "memo", left at 5 it shows "MEMO".
    EXPECT_EQ(Cells(17, 14, 4), c.shown);
  }
  MemoEditLink = saved_link;
}

// Upper of the screen kernel follows the forms' national code 5.
TEST_F(GetTest, UpperSpellsTheSharpSForNationalCode5) {
  SetCountry(5);
  // The literal is split because a hex escape takes every hex digit that follows, and the e would
  // become part of it. Under code 5 the one byte becomes two letters, so the result is longer than
  // the input: 6 characters in, 7 out.
  EXPECT_EQ(Upper("stra\xE1"
                  "e"),
            "STRASSE");
  SetCountry(0);
  EXPECT_EQ(Upper("stra\xE1"
                  "e"),
            "STRA\xE1"
            "E");
}

}  // namespace

namespace {

// A caller can read the delimiters back and restore them later.
TEST_F(GetTest, DelimitersCanBeSavedAndRestored) {
  EXPECT_EQ(GetDelimiterLeft(), "");
  EXPECT_EQ(GetDelimiterRight(), "");
  // Only the first character of a delimiter is kept: "[]" reads back as "[".
  SetGetDelimiters("[]", "]");
  const std::string left = GetDelimiterLeft(), right = GetDelimiterRight();
  EXPECT_EQ(left, "[");
  EXPECT_EQ(right, "]");
  SetGetDelimiters("", "");
  Str a("ab");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
  // Each GET keeps the delimiters in force when it was defined, so restoring them here affects the
  // second GET but not the first. The left delimiter takes a cell of its own, which moves the
  // second field one column to the right.
  SetGetDelimiters(left, right);
  SayGet(1, 3, "B: ", a.Ptr(), kGetString, 2, 0);
  ClearGetsOff();
  ClearGets();  // shown as GETs: only the second has delimiters
  EXPECT_EQ(Cells(2, 1, 6), "A: ab ");
  EXPECT_EQ(Cells(3, 1, 7), "B: [ab]");
}

}  // namespace

namespace {

// SGNextField set by a valid procedure of a READ that ends with an end key
// does not carry over into the next READ.
TEST_F(GetTest, SGNextFieldDoesNotOutliveItsRead) {
  struct Case {
    const char* keys;
    uint8_t result;
  };
  const Case cases[] = {{"{PgDn}", kReadExit}, {"{CtrlEnd}", kReadNormal}, {"{PgUp}", kReadBackward}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    g_visits.clear();
    Str v[3] = {Str("a"), Str("b"), Str("c")};
    SayGet(1, 2, "G: ", v[0].Ptr(), kGetString, 1, 0);
    // The valid procedure runs on these end keys too, so the request is made although the READ is
    // ending. This READ has only two GETs, yet 3 raises no error, because the end key wins.
    SetGetValid([] { SGNextField = 3; });
    SayGet(1, 3, "G: ", v[1].Ptr(), kGetString, 1, 0);
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(ReadResult, c.result);
    EXPECT_EQ(SGNextField, 0);
    for (int i = 0; i < 3; ++i) {
      SayGet(1, 2 + i, "G: ", v[i].Ptr(), kGetString, 1, 0);
      SetGetWhen(RecordVisit);
    }
    Script("{Enter}{Enter}{Enter}");
    ReadGets();
    // A request left over from the first READ would start this one at GET 3 and give "3" in place
    // of the full path.
    EXPECT_EQ(g_visits, "123");
  }
}

}  // namespace

namespace {

// InitForms takes its national code from the country that ReadCountry read.
TEST_F(GetTest, NationalSettingsFollowTheCountry) {
  struct Case {
    const char* country;
    int code;
    const char* display;
    char decimal;
    const char* shown;  // a true logical GET and the real 1.5 in width 4
  };
  // The display pair holds the letter for false, then the one for true. For 033 the pair NO shows
  // a true value as O and the decimal comma gives 1,50; with the blank column between the fields
  // that reads "O 1,50".
  const Case cases[] = {
      {"001", 0, "NY", '.', "Y 1.50"}, {"033", 4, "NO", ',', "O 1,50"}, {"034", 6, "NS", ',', "S 1,50"},
      {"039", 3, "NS", ',', "S 1,50"}, {"044", 2, "NY", '.', "Y 1.50"}, {"049", 5, "NJ", ',', "J 1,50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    setenv("COUNTRY", c.country, 1);
    // The order matters: ReadCountry takes the country from the environment, and InitForms then
    // derives the national settings from it.
    ReadCountry();
    InitForms();
    EXPECT_EQ(NationalCode, c.code);
    EXPECT_EQ(DateFormat, c.code);
    EXPECT_EQ(LogicalDisplay, c.display);
    EXPECT_EQ(DecimalChar, c.decimal);
    uint8_t yes = 1;
    uint8_t r[6];
    SetReal(r, 1.5);
    SayGet(1, 2, "", &yes, kGetLogical, 0, 0);
    SayGet(3, 2, "", r, kGetReal, 4, 2);
    EXPECT_EQ(Cells(2, 1, 6), c.shown);
    ClearGets();
  }
  unsetenv("COUNTRY");
}

}  // namespace

namespace {

// A second start of the forms gives back the GET table it replaces, and the
// GETs left in it: the heap in use is what one start takes, however often
// the forms start.
TEST_F(GetTest, StartingAgainGivesBackTheTableItReplaces) {
  Str a("abc"), b("de");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 3, 0);
  SayGet(1, 3, "B: ", b.Ptr(), kGetString, 2, 0);
  ASSERT_EQ(GetsInLevel(), 2);
  InitForms();
  // Measured after a restart with no GETs defined, this is the cost of the table alone. Each round
  // below leaves one GET pending before restarting, so a prompt or table not given back would
  // raise the figure.
  const int64_t one_start = pc::HeapInUse();
  EXPECT_EQ(GetsInLevel(), 0);
  for (int i = 0; i < 3; ++i) {
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 3, 0);
    InitForms();
    EXPECT_EQ(pc::HeapInUse(), one_start) << "start " << i;
  }
}

}  // namespace

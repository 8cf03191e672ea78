// The console layer, the keyboard queue, the clock and the exit chain on the
// test platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

// Text of screen row r (from 0), columns c0..c1.
std::string RowText(int r, int c0 = 0, int c1 = pc::kScreenCols - 1) {
  // Cells lie row by row, 80 to a row, so row 5, column 10 is cell 410. Both end columns are
  // included: columns 10 to 19 give a string of ten characters.
  std::string s;
  for (int c = c0; c <= c1; ++c) s.push_back(char(pc::VideoCells()[r * pc::kScreenCols + c].ch));
  return s;
}
// The low four bits are the foreground, bits 4-6 the background and bit 7 blink, so 0x1E is yellow
// on blue.
uint8_t AttrAt(int r, int c) { return pc::VideoCells()[r * pc::kScreenCols + c].attr; }

// Thrown by the halt hook so that Halt comes back to the test as an exception. It carries the code
// the hook was given.
struct Halted {
  int code;
};

// SetUp starts the platform afresh for each test. There is no TearDown, so a test that leaves a
// hook or a backend of its own in place has to take it out itself.
class Console : public ::testing::Test {
 protected:
  void SetUp() override { pc::StartTestPlatform(); }
};

TEST_F(Console, StartState) {
  EXPECT_EQ(pc::VideoRows(), 25);
  EXPECT_EQ(pc::VideoMode(), 3);
  EXPECT_TRUE(pc::ColorAdapter());
  // The data area keeps the number of the last row, counted from 0, so 25 rows are stored as 24.
  EXPECT_EQ(pc::BiosByte(pc::kBdaLastRow), 24);
  EXPECT_EQ(pc::BiosWord(pc::kBdaCrtcPort), 0x3D4);
  EXPECT_EQ(pc::CursorShape(), 0x0607);
  EXPECT_EQ(pc::BiosWord(pc::kBdaCursorShape), 0x0607);
  EXPECT_EQ(pc::TextAttr, 0x07);
  EXPECT_EQ(pc::WindMin, 0);
  // Window corners are packed from 0 with the row in the high byte and the column in the low byte:
  // 0x18 is row 24 and 0x4F is column 79.
  EXPECT_EQ(pc::WindMax, 0x184F);
  EXPECT_EQ(RowText(0), std::string(80, ' '));
  // The argument chooses the monochrome adapter. Starting again inside a test replaces the mode,
  // the port and the cursor shape together.
  pc::StartTestPlatform(true);
  EXPECT_EQ(pc::VideoMode(), 7);
  EXPECT_FALSE(pc::ColorAdapter());
  EXPECT_EQ(pc::BiosWord(pc::kBdaCrtcPort), 0x3B4);
  EXPECT_EQ(pc::CursorShape(), 0x0C0D);
}

TEST_F(Console, WriteWrapsAndScrollsInsideTheWindow) {
  pc::TextAttr = 0x1E;
  // Window takes left, top, right and bottom counted from 1, while RowText and AttrAt count from
  // 0. Columns 11-20 and rows 6-8 are therefore cells 10-19 of rows 5-7 in the checks.
  pc::Window(11, 6, 20, 8);  // 10 x 3
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
  pc::ClrScr();
  // Thirteen characters fill the ten columns of the first row and put three on the next, which
  // leaves the cursor at column 4 of row 2 within the window.
  pc::Write("abcdefghijKLM");  // wraps after 10
  EXPECT_EQ(RowText(5, 10, 19), "abcdefghij");
  EXPECT_EQ(RowText(6, 10, 19), "KLM       ");
  EXPECT_EQ(pc::WhereX(), 4);
  EXPECT_EQ(pc::WhereY(), 2);
  // This only moves the cursor from row 2 to row 3, the last one. The line end after row3 is what
  // scrolls, and abcdefghij is the row that drops out.
  pc::WriteLn();
  pc::WriteLn("row3");
  // The cursor was on the last row: the window scrolled up one row.
  EXPECT_EQ(RowText(5, 10, 19), "KLM       ");
  EXPECT_EQ(RowText(6, 10, 19), "row3      ");
  EXPECT_EQ(RowText(7, 10, 19), "          ");
  // The row uncovered at the bottom carries the window's colours, not the 0x07 of the screen
  // around it.
  EXPECT_EQ(AttrAt(7, 10), 0x1E);
  // Outside the window nothing changed.
  EXPECT_EQ(RowText(5, 0, 9), std::string(10, ' '));
  // Columns 9 and 20 are the direct neighbours of the window's left and right edges, where a
  // scroll one column too wide would show first.
  EXPECT_EQ(AttrAt(5, 9), 0x07);
  EXPECT_EQ(AttrAt(5, 20), 0x07);
}

TEST_F(Console, ControlCharacters) {
  // A backspace moves left without erasing, so X replaces c. The carriage return goes to column 0,
  // where Y replaces a. The line feed goes down but keeps the column, so Z lands in column 1 of
  // the next row.
  pc::Write("abc\bX\rY\nZ");
  EXPECT_EQ(RowText(0, 0, 3), "YbX ");
  EXPECT_EQ(RowText(1, 0, 3), " Z  ");
  int bells = pc::BellCount();
  pc::Write("\a");
  EXPECT_EQ(pc::BellCount(), bells + 1);
  pc::Write(std::string("\x01\x1A", 2));  // other controls are glyphs
  // Z left the cursor in column 2 of row 1 and the bell did not move it, so the two glyphs belong
  // in cells 82 and 83.
  EXPECT_EQ(pc::VideoCells()[80 + 2].ch, 0x01);
  EXPECT_EQ(pc::VideoCells()[80 + 3].ch, 0x1A);
}

TEST_F(Console, BottomRightCellScrollsTheScreen) {
  // The wrap happens as soon as the last cell is written, not when the next character arrives. Q
  // is therefore already one row higher, in row 23 from 0, and the cursor waits at the start of
  // the empty last row.
  pc::GotoXY(80, 25);
  pc::Write("Q");
  EXPECT_EQ(pc::VideoCells()[23 * 80 + 79].ch, 'Q');
  EXPECT_EQ(pc::WhereY(), 25);
  EXPECT_EQ(pc::WhereX(), 1);
}

TEST_F(Console, WindowGotoAndClear) {
  // A refused call must leave both corners as they were; a window that is half changed would
  // misplace every later write.
  pc::Window(0, 1, 10, 10);  // ignored: out of the screen
  EXPECT_EQ(pc::WindMax, 0x184F);
  pc::Window(5, 5, 4, 10);  // ignored: crossed
  EXPECT_EQ(pc::WindMin, 0);
  pc::Window(2, 3, 30, 12);
  // Left 2 and top 3 become 0x0201; right 30 and bottom 12 become 0x1D and 0x0B.
  EXPECT_EQ(pc::WindMin, 0x0201);
  EXPECT_EQ(pc::WindMax, 0x0B1D);
  // GotoXY counts within the window, which is 30 - 2 + 1 = 29 columns wide. Column 30 would still
  // be on the screen but is outside the window.
  pc::GotoXY(30, 1);  // outside: ignored
  EXPECT_EQ(pc::WhereX(), 1);
  pc::GotoXY(29, 10);
  // The last cell of the window is screen row 3 + 10 - 1 = 12 and column 2 + 29 - 1 = 30.
  // CursorRow and CursorCol give these from 0 for the whole screen.
  EXPECT_EQ(pc::CursorRow(), 11);
  EXPECT_EQ(pc::CursorCol(), 29);
  pc::Window(1, 1, 80, 25);
  pc::Write(std::string(80, 'x'));
  pc::GotoXY(40, 1);
  pc::TextBackground(4);
  // The 128 asks for blinking and ends up as bit 7. With background 4 in bits 4-6 and colour 14 in
  // the low bits this is 0x80 + 0x40 + 0x0E = 0xCE.
  pc::TextColor(14 + 128);
  EXPECT_EQ(pc::TextAttr, 0xCE);
  // The cell under the cursor is cleared too: from column 40 to 80 that is 41 blanks in the
  // current attribute, and column 39 keeps its x and its old colours.
  pc::ClrEol();
  EXPECT_EQ(RowText(0), std::string(39, 'x') + std::string(41, ' '));
  EXPECT_EQ(AttrAt(0, 39), 0xCE);
  EXPECT_EQ(AttrAt(0, 38), 0x07);
}

TEST_F(Console, InsLineAndDelLine) {
  for (int i = 0; i < 3; ++i) pc::WriteLn(std::string(1, char('A' + i)));
  pc::GotoXY(1, 2);
  // The new blank row takes the place of the cursor's row, and B and C move down by one. The
  // cursor stays on row 2, which the next two calls rely on.
  pc::InsLine();
  EXPECT_EQ(RowText(0, 0, 0) + RowText(1, 0, 0) + RowText(2, 0, 0) + RowText(3, 0, 0), "A BC");
  // The first deletion takes the blank row away again and the second takes B, so C moves up under
  // A.
  pc::DelLine();
  pc::DelLine();
  EXPECT_EQ(RowText(0, 0, 0) + RowText(1, 0, 0) + RowText(2, 0, 0), "AC ");
}

TEST_F(Console, ToneBecomesOneBellPerBurst) {
  pc::Sound(2200);
  pc::Delay(30);
  pc::NoSound();
  // No clock time lies between the two tones, so the second adds no bell. Both are still recorded
  // separately with their own pitch and length.
  pc::Sound(880);  // right after the first: same burst
  pc::Delay(100);
  pc::NoSound();
  EXPECT_EQ(pc::BellCount(), 1);
  pc::Delay(1000);
  pc::Sound(440);
  // With no Delay between start and stop the tone has length 0, yet it is recorded and rings,
  // because the second of silence before it ended the burst.
  pc::NoSound();
  EXPECT_EQ(pc::BellCount(), 2);
  std::vector<pc::Tone> t = pc::TonesPlayed();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].hz, 2200);
  EXPECT_EQ(t[0].ms, 30);
  EXPECT_EQ(t[1].hz, 880);
  EXPECT_EQ(t[1].ms, 100);
  EXPECT_EQ(t[2].hz, 440);
  EXPECT_EQ(t[2].ms, 0);
}

// ---- keyboard ---------------------------------------------------------------

TEST_F(Console, KeyQueue) {
  pc::Key k;
  EXPECT_FALSE(pc::PeekKey(&k));
  pc::PushKey('a', 0x1E);
  // Character 0 marks a key without a character, and only the scan code tells which one it is.
  pc::PushKey(0, pc::kScanUp);
  ASSERT_TRUE(pc::PeekKey(&k));
  EXPECT_EQ(k.ch, 'a');
  EXPECT_EQ(k.scan, 0x1E);
  // PeekKey left the key in the queue, so ReadKey returns the same one before it comes to the
  // arrow key.
  k = pc::ReadKey();
  EXPECT_EQ(k.ch, 'a');
  k = pc::ReadKey();
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, 0x48);
  pc::TypeText("Hi\r");
  pc::FlushKeys();
  EXPECT_FALSE(pc::PeekKey(&k));
  // The flush dropped everything typed before, so A comes first. Its scan code is that of the
  // unshifted key. 0x13 is Ctrl-S and gets the scan code of the S key.
  pc::TypeText("A\x13");
  k = pc::ReadKey();
  EXPECT_EQ(k.scan, 0x1E);
  k = pc::ReadKey();
  EXPECT_EQ(k.ch, 0x13);
  EXPECT_EQ(k.scan, 0x1F);
}

TEST_F(Console, InsertKeyTogglesTheInsertFlag) {
  EXPECT_EQ(pc::KeyFlags() & pc::kFlagInsert, 0);
  // The flag changes when the key is pushed, not when it is read: nothing has been taken from the
  // queue at the next check.
  pc::PushKey(0, pc::kScanIns);
  EXPECT_NE(pc::KeyFlags() & pc::kFlagInsert, 0);
  pc::PushKey('0', pc::kScanIns);  // keypad 0 with Num Lock: no toggle
  EXPECT_NE(pc::KeyFlags() & pc::kFlagInsert, 0);
  // Setting the flags replaces the whole byte, so the insert bit is lost: 0x10 for Scroll Lock and
  // 0x02 for left Shift give 0x12.
  pc::SetKeyFlags(pc::kFlagScrollLock | pc::kFlagLeftShift);
  EXPECT_EQ(pc::BiosByte(pc::kBdaKeyFlags), 0x12);
  pc::ReadKey();  // a scripted key keeps the flags the test set
  EXPECT_EQ(pc::KeyFlags(), 0x12);
}

TEST_F(Console, ScanCodes) {
  // A scan code names a key, not a character. Both 0 and ) give 0x0B, and Ctrl-D, which is 0x04,
  // gives the 0x20 of the D key. Characters above ASCII have no key here and give 0.
  struct Case {
    uint8_t ch, scan;
  } cases[] = {
      {'a', 0x1E},  {'Z', 0x2C}, {'q', 0x10}, {'m', 0x32}, {'1', 0x02},  {'0', 0x0B},  {')', 0x0B},  {' ', 0x39},
      {'\r', 0x1C}, {27, 0x01},  {8, 0x0E},   {9, 0x0F},   {0x04, 0x20}, {0x05, 0x12}, {0x18, 0x2D}, {0x11, 0x10},
      {0x0B, 0x25}, {'/', 0x35}, {'-', 0x0C}, {'=', 0x0D}, {0x82, 0},    {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::ScanCodeOf(c.ch), c.scan) << "char " << int(c.ch);
}

TEST_F(Console, WaitingWithoutKeysLetsTimePass) {
  // Each poll that finds no key moves the manual clock, so ten polls of 100 ms make one second, or
  // 18.2 ticks.
  pc::SetIdleAdvanceMs(100);
  uint32_t t0 = pc::TickCount();
  pc::Key k;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(pc::PeekKey(&k));
  // One second passed: about 18 ticks.
  EXPECT_EQ(pc::TickCount() - t0, 18u);
}

// The statement of a death test runs in a child process, so the platform is started inside it and
// the fixture is not used. The low limit ends the wait after 50 polls.
TEST(ConsoleDeath, WaitingForeverFailsLoudly) {
  EXPECT_DEATH(
      {
        pc::StartTestPlatform();
        pc::SetIdleLimit(50);
        pc::ReadKey();
      },
      "waited for a key");
}

// ---- clock --------------------------------------------------------------------

int g_ticks = 0;
// The count is global because the handler takes no arguments, so each test using it sets the count
// to 0 first.
void CountTick() { ++g_ticks; }

TEST_F(Console, TicksReachTheHandlerOnlyAtSafePoints) {
  g_ticks = 0;
  pc::SetTickHandler(CountTick);
  pc::AdvanceClockTicks(5);
  EXPECT_EQ(g_ticks, 0);  // no safe point yet
  pc::TickPoint();
  EXPECT_EQ(g_ticks, 5);
  // The first call used up the ticks that were owed, so a second one without any advance delivers
  // nothing.
  pc::TickPoint();
  EXPECT_EQ(g_ticks, 5);
  pc::AdvanceClockMs(1000);
  pc::Key k;
  // A key is queued so that the poll finds one. On an empty queue the poll would also move the
  // clock by the idle step and could add a tick to the exact count below.
  pc::PushKey('x', 0x2D);
  pc::PeekKey(&k);  // a key poll is a safe point
  EXPECT_EQ(g_ticks, 5 + 18);
  pc::Delay(550);  // so is a delay: 10 ticks more (the clock was mid-tick)
  // A tick lasts about 54.9 ms, so 550 ms is just over ten. The fraction left from the advance
  // before decides whether an eleventh is completed.
  EXPECT_GE(g_ticks, 5 + 18 + 10);
  EXPECT_LE(g_ticks, 5 + 18 + 11);
  // A new start installs a handler that can be called, not a null pointer, so code that passes
  // ticks on to the earlier handler needs no null check.
  pc::StartTestPlatform();
  ASSERT_NE(pc::GetTickHandler(), nullptr);  // the start-up handler does nothing
  EXPECT_NE(pc::GetTickHandler(), &CountTick);
  pc::GetTickHandler()();
  int before = g_ticks;
  pc::AdvanceClockTicks(3);
  pc::TickPoint();
  EXPECT_EQ(g_ticks, before);  // the old handler no longer receives ticks
}

TEST_F(Console, APauseDeliversOnlyTheLastTicks) {
  g_ticks = 0;
  pc::SetTickHandler(CountTick);
  // At most 91 ticks are delivered at one safe point. The rest of a long gap is dropped and not
  // saved up, which is why the next three ticks bring the count only to 94.
  pc::SetTickBurstLimit(91);
  uint32_t before = pc::TickCount();
  pc::AdvanceClockTicks(100000);  // an hour and a half asleep
  pc::TickPoint();
  EXPECT_EQ(g_ticks, 91);
  EXPECT_EQ(pc::TickCount(), before + 100000);  // the count has caught up
  pc::AdvanceClockTicks(3);
  pc::TickPoint();
  EXPECT_EQ(g_ticks, 94);  // ordinary ticks go on one by one
  pc::SetTickBurstLimit(0);
}

TEST_F(Console, TickCountFollowsTheClock) {
  // A day has 1573040 ticks, and the count is the elapsed part of it, rounded down. Noon is
  // exactly half, 786520; one hour is 65543.3 and counts as 65543.
  struct Case {
    int h, m, s, hs;
    uint32_t ticks;
  } cases[] = {
      {0, 0, 0, 0, 0}, {0, 0, 1, 0, 18}, {1, 0, 0, 0, 65543}, {12, 0, 0, 0, 786520}, {23, 59, 59, 99, 1573039},
  };
  for (const Case& c : cases) {
    pc::SetManualClock(2024, 2, 29, c.h, c.m, c.s, c.hs);
    EXPECT_EQ(pc::TickCount(), c.ticks) << c.h << ":" << c.m << ":" << c.s << "." << c.hs;
    // The data area holds the count as two 16-bit words, the low one first, and must agree with
    // TickCount.
    uint32_t bda = pc::BiosWord(pc::kBdaTickCount) | uint32_t(pc::BiosWord(pc::kBdaTickCount + 2)) << 16;
    EXPECT_EQ(bda, c.ticks);
  }
  pc::SetManualClock(2024, 2, 29, 23, 59, 59, 99);
  // 23:59:59.99 plus 100 ms is 0.09 seconds into the next day, not yet two ticks. The date moves
  // on as well, from 29 February to 1 March in a leap year.
  pc::AdvanceClockMs(100);  // past midnight: the count starts again
  EXPECT_LT(pc::TickCount(), 3u);
  pc::DosDate d = pc::GetDate();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.weekday, 5);  // a Friday
}

TEST_F(Console, SetTickCountContinuesFromTheValue) {
  pc::SetTickCount(1000);
  EXPECT_EQ(pc::TickCount(), 1000u);
  pc::AdvanceClockTicks(7);
  EXPECT_EQ(pc::TickCount(), 1007u);
  // Storing into the data area sets the count just as SetTickCount does, because TickCount follows
  // what is stored there.
  pc::SetBiosWord(pc::kBdaTickCount, 50);
  pc::SetBiosWord(pc::kBdaTickCount + 2, 0);
  EXPECT_EQ(pc::TickCount(), 50u);
}

TEST_F(Console, DateAndTime) {
  pc::SetManualClock(1999, 12, 31, 23, 58, 30, 45);
  pc::DosDate d = pc::GetDate();
  pc::DosTime t = pc::GetTime();
  EXPECT_EQ(d.year, 1999);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  EXPECT_EQ(d.weekday, 5);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 58);
  EXPECT_EQ(t.second, 30);
  EXPECT_EQ(t.hundredths, 45);
  // Ninety seconds after 23:58:30 is midnight, so this one step carries through minute, hour, day,
  // month and year. Weekdays count from Sunday as 0, which makes 1 January 2000 a 6.
  pc::AdvanceClockMs(90 * 1000);
  d = pc::GetDate();
  t = pc::GetTime();
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(d.weekday, 6);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
}

// A clock backend of a test's own: date, time, ticks and Delay follow it.
TEST_F(Console, AnotherClockBackend) {
  // One counter serves as both the monotonic and the local time, and it moves only through
  // Advance. A Delay on this clock therefore adds an exact amount and does not sleep.
  struct StepClock : pc::ClockBackend {
    // 10957 is the number of days from 1970-01-01 to 2000-01-01. Local time is counted in
    // nanoseconds from that first date.
    int64_t ns = (int64_t(10957) * 86400 + 8 * 3600) * 1000000000LL;  // 2000-01-01 08:00
    int64_t MonotonicNs() override { return ns; }
    int64_t LocalNs() override { return ns; }
    bool Manual() const override { return true; }
    void Advance(int64_t d) override { ns += d; }
  } clock;
  // The platform now points at a local object, so the call with nullptr further down has to come
  // before the test ends.
  pc::SetClockBackend(&clock);
  EXPECT_EQ(&pc::ActiveClockBackend(), &clock);
  pc::DosDate d = pc::GetDate();
  pc::DosTime t = pc::GetTime();
  EXPECT_EQ((std::vector<int>{d.year, d.month, d.day, d.weekday, t.hour, t.minute}),
            (std::vector<int>{2000, 1, 1, 6, 8, 0}));
  // 08:00 is tick 524346 of the day; Delay moves this clock and the ticks follow.
  EXPECT_EQ(pc::TickCount(), 524346u);
  int64_t before = clock.ns;
  pc::Delay(1000);
  EXPECT_EQ(clock.ns - before, 1000000000LL);
  // Eight hours are 524346.67 ticks and the second adds 18.21. The sum, 524364.87, rounds down to
  // exactly 18 more.
  EXPECT_EQ(pc::TickCount(), 524346u + 18u);
  pc::SetClockBackend(nullptr);  // back to the test platform's manual clock
  EXPECT_NE(&pc::ActiveClockBackend(), &clock);
  EXPECT_EQ(pc::GetDate().year, 2024);
}

// ---- exit chain and heap ------------------------------------------------------

std::vector<int> g_order;
// Each handler appends its own number, so g_order shows both which handlers ran and in what order.
void First() { g_order.push_back(1); }
void Second() { g_order.push_back(2); }
// Calls Halt from inside the chain that an outer Halt is still working through.
void HaltsAgain() {
  g_order.push_back(3);
  pc::Halt(7);
}

TEST_F(Console, HaltRunsHandlersNewestFirstAndPassesTheCode) {
  g_order.clear();
  // The hook receives the final code after the handlers have run. Throwing from it is what lets
  // the test go on after Halt.
  pc::SetHaltHook([](int code) { throw Halted{code}; });
  pc::AddExitHandler(First);
  pc::AddExitHandler(Second);
  try {
    pc::Halt(0x1D7);
    FAIL() << "Halt returned";
  } catch (const Halted& h) {
    // Only the low byte is compared, as a process exit status holds no more: 0x1D7 leaves 0xD7.
    EXPECT_EQ(h.code & 0xFF, 0xD7);
  }
  EXPECT_EQ(g_order, (std::vector<int>{2, 1}));
  // Handlers ran once: a second Halt finds the chain empty.
  g_order.clear();
  try {
    pc::Halt(1);
  } catch (const Halted&) {
  }
  EXPECT_TRUE(g_order.empty());
  // A handler that halts again goes on with the handlers still waiting.
  pc::AddExitHandler(First);
  pc::AddExitHandler(HaltsAgain);
  // Added last, so it runs first. HaltsAgain follows and starts a second Halt, which runs First,
  // and its code 7 takes the place of the 2.
  pc::AddExitHandler(Second);
  try {
    pc::Halt(2);
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 7);
  }
  EXPECT_EQ(g_order, (std::vector<int>{2, 3, 1}));
  pc::SetHaltHook(nullptr);
}

// A charge counts against the budget like an allocation of the same size.
TEST_F(Console, HeapChargeAndRelease) {
  pc::SetHeapBudget(1000);
  void* a = pc::HeapAlloc(300);
  ASSERT_NE(a, nullptr);
  // A charge books bytes without handing out memory: 1000 - 300 - 500 leaves 200.
  EXPECT_TRUE(pc::HeapCharge(500));
  EXPECT_EQ(pc::MemAvail(), 200);
  EXPECT_EQ(pc::HeapInUse(), 800);
  EXPECT_FALSE(pc::HeapCharge(201));  // refused: nothing charged
  EXPECT_EQ(pc::MemAvail(), 200);
  EXPECT_EQ(pc::HeapAlloc(201), nullptr);
  EXPECT_TRUE(pc::HeapCharge(200));
  EXPECT_EQ(pc::MemAvail(), 0);
  // One release may cover several charges; here it returns the 500 and the 200 together, and only
  // the allocated block remains.
  pc::HeapRelease(700);
  EXPECT_EQ(pc::HeapInUse(), 300);
  // The caller passes the size again, and that amount goes back to the budget.
  pc::HeapFree(a, 300);
  EXPECT_EQ(pc::MemAvail(), 1000);
}

TEST_F(Console, HeapBudget) {
  EXPECT_GE(pc::MemAvail(), int64_t(512) << 20);
  pc::SetHeapBudget(1000);
  EXPECT_EQ(pc::MemAvail(), 1000);
  void* a = pc::HeapAlloc(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pc::MemAvail(), 400);
  EXPECT_EQ(pc::MaxAvail(), 400);
  EXPECT_EQ(pc::HeapAlloc(401), nullptr);
  void* b = pc::HeapAlloc(400);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pc::MemAvail(), 0);
  pc::HeapFree(a, 600);
  EXPECT_EQ(pc::HeapInUse(), 400);
  // The block of 400 stays in use although the budget is now smaller. What is available stops at 0
  // and does not become -100, and after the block is freed the full 300 can be had.
  pc::SetHeapBudget(300);  // less than is in use
  EXPECT_EQ(pc::MemAvail(), 0);
  pc::HeapFree(b, 400);
  EXPECT_EQ(pc::MemAvail(), 300);
  // A restart sets the use to 0 and brings back the large default budget, so a small one does not
  // reach the next test.
  pc::StartTestPlatform();
  EXPECT_EQ(pc::HeapInUse(), 0);
  EXPECT_GE(pc::MemAvail(), int64_t(512) << 20);
}

}  // namespace

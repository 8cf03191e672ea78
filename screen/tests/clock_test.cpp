// The clock: texts at given times, option words, cadence of the redraw.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "testing/grid.h"
#include "testing/scratch.h"

namespace {

// Checks the on-screen clock under a manually set time, so that texts and redraws come out the
// same on each run. The text tests set a time and a format and compare what ClockText gives for
// slot 1; the others start the clock, advance ticks and let TickPoint deliver them, then look at
// the screen cells, the handler chain or the heap. Settings act on the slot named by CurrentClock.
class Clock : public ::testing::Test {
 protected:
  void SetUp() override { grid::StartScreen(); }
  void At(int h, int m, int s) { pc::SetManualClock(2026, 4, 1, h, m, s); }
  std::string Text() { return ClockText(1, pc::TickCount()); }
};

TEST_F(Clock, TextsAtTimes) {
  // The hour takes two columns after a leading blank. With AMPM, noon shows as 12 but midnight as
  // 0, and MILITARY alone keeps 21 as it is.
  struct Case {
    const char* format;
    int h, m, s;
    const char* text;
  } cases[] = {
      {"HH:MM AMPM", 13, 5, 7, "  1:05 pm "},
      {"HH:MM AMPM", 13, 5, 8, "  1 05 pm "},  // even second: the colon blinks off
      {"HH:MM AMPM", 0, 15, 1, "  0:15 am "},
      {"HH:MM AMPM", 12, 0, 1, " 12:00 pm "},
      {"HH:MM AMPM", 11, 59, 1, " 11:59 am "},
      {"HH:MM AMPM", 23, 59, 59, " 11:59 pm "},
      {"MM:SS", 10, 7, 9, " 07:09 "},
      {"HH:MM:SS", 9, 5, 3, "  9:05:03 "},
      {"HH:MM:SS MILITARY", 21, 0, 0, " 21:00:00 "},
      {"hh:mm:ss ampm", 21, 0, 0, "  9:00:00 pm "},
      {"MILITARY AMPM", 14, 0, 0, "  2:00:00 pm "},  // AMPM comes later in the table: it wins
      {"AMPM MILITARY", 14, 0, 0, "  2:00:00 pm "},
      {"HH:MM:SS AMPM", 8, 1, 2, "  8:01:02 am "},  // MM:SS not taken from inside HH:MM:SS
      {"TOD BLINK nonsense HH:MM", 8, 1, 3, "  8:01 "},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    At(c.h, c.m, c.s);
    SetClockFormat(c.format);
    EXPECT_EQ(Text(), c.text) << c.format << " at " << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST_F(Clock, ElapsedTimeCountsFromTheCall) {
  At(15, 30, 12);
  pc::AdvanceClockMs(700);  // late in a second: still zero right after the call
  SetClockFormat("ELAPSED TIME");
  EXPECT_EQ(Text(), "  0:00:00 ");

  At(15, 30, 12);
  SetClockFormat("ELAPSED TIME HH:MM:SS");
  EXPECT_EQ(Text(), "  0:00:00 ");
  pc::AdvanceClockMs(400);
  EXPECT_EQ(Text(), "  0:00:00 ");
  // 400 + 60600 ms make 61 seconds since the format was set.
  pc::AdvanceClockMs(60600);
  EXPECT_EQ(Text(), "  0:01:01 ");
  pc::AdvanceClockMs(3600000);
  EXPECT_EQ(Text(), "  1:01:01 ");
  SetClockFormat("HH:MM:SS");  // without ELAPSED TIME: the time of day again
  EXPECT_EQ(ClockSlots[1].Start, 0);
  // 15:30:12 plus the 3661 seconds advanced above.
  EXPECT_EQ(Text(), " 16:31:13 ");
}

TEST_F(Clock, SlotSettings) {
  EXPECT_EQ(CurrentClock, 1);
  EXPECT_TRUE(ClockSlots[1].On);
  EXPECT_FALSE(ClockSlots[2].On);
  EXPECT_EQ(ClockSlots[1].Row, 1);
  EXPECT_EQ(ClockSlots[1].Column, 70);
  EXPECT_EQ(ClockSlots[1].Attribute, 112);
  SetClockPosition(2, 1);
  SetClockColors(0, 7);
  EXPECT_EQ(ClockSlots[1].Column, 2);
  EXPECT_EQ(ClockSlots[1].Row, 1);
  EXPECT_EQ(ClockSlots[1].Attribute, 0x70);
  // Row-first positions count from 0, so (0, 69) names the same cell as column 70, row 1.
  SetRowColOrder(1);
  SetClockPosition(0, 69);
  EXPECT_EQ(ClockSlots[1].Row, 1);
  EXPECT_EQ(ClockSlots[1].Column, 70);
  SetRowColOrder(0);
  SetClockFormat("");
  EXPECT_FALSE(ClockSlots[1].On) << "an empty format switches the slot off";
  CurrentClock = 3;
  SetClockFormat("HH:MM");
  EXPECT_TRUE(ClockSlots[3].On);
  // Format 1 is plain HH:MM; BLINK below adds the bit 80h to it.
  EXPECT_EQ(ClockSlots[3].Format, 1);
  SetClockFormat("BLINK");
  EXPECT_EQ(ClockSlots[3].Format, 0x81) << "BLINK marks, the format stays";
}

// What the clock cells show, and whether the tick just now redrew them.
std::string ClockCells() { return grid::RowBytes(1, 2, 11); }

TEST_F(Clock, RedrawsEverySixthTickStraightIntoTheCells) {
  At(13, 5, 7);
  SetClockFormat("HH:MM AMPM");
  SetClockPosition(2, 1);
  SetClockColors(0, 7);
  // Ticks already due are delivered before the clock starts, so the loop's first tick is also the
  // clock's first.
  pc::TickPoint();
  ClockOn();
  EXPECT_TRUE(ClockRunning);
  std::vector<int> redraws;
  for (int tick = 1; tick <= 20; ++tick) {
    // The dots wipe out the last text, so anything else in the cells must have been drawn on this
    // tick.
    grid::Fill('.', 0x07);
    pc::AdvanceClockTicks(1);
    pc::TickPoint();
    if (ClockCells() != std::string(10, '.')) redraws.push_back(tick);
  }
  EXPECT_EQ(redraws, (std::vector<int>{1, 7, 13, 19}));
  // A redraw shows the text in the slot's attribute.
  grid::Fill('.', 0x07);
  // Six ticks contain one redraw wherever the cycle stands; a single TickPoint delivers them all.
  pc::AdvanceClockTicks(6);
  pc::TickPoint();
  EXPECT_EQ(ClockCells(), ClockText(1, pc::TickCount()));
  EXPECT_EQ(pc::VideoCells()[1].attr, 0x70);
  // The ten characters fill columns 2 to 11, which are cells 1 to 10 from zero; cell 11 must keep
  // the fill colour.
  EXPECT_EQ(pc::VideoCells()[11].attr, 0x07);

  ClockOff();
  EXPECT_FALSE(ClockRunning);
  std::string last = ClockCells();
  pc::AdvanceClockTicks(30);
  pc::TickPoint();
  EXPECT_EQ(ClockCells(), last) << "the last text stays after ClockOff";

  ClockOn();  // later: the first redraw comes within six ticks
  int first = 0;
  // One tick more than allowed: a redraw on tick 7 fails the upper bound, and none at all leaves
  // first at 0 and fails the lower one.
  for (int tick = 1; tick <= 7 && !first; ++tick) {
    grid::Fill('.', 0x07);
    pc::AdvanceClockTicks(1);
    pc::TickPoint();
    if (ClockCells() != std::string(10, '.')) first = tick;
  }
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 6);
  ClockOff();
  EXPECT_EQ(ErrorNumber, 0);
}

int g_other_ticks = 0;
void OtherHandler() {
  ++g_other_ticks;
  // A handler has to call the next one itself or the chain ends here. The 2 is this handler's own
  // number, which the test asserts after adding it.
  ISRProc next = ChainISRAddress(1 + 1);
  if (next) next();
}

TEST_F(Clock, ChainsToTheOtherHandlers) {
  uint8_t other = AddISRVector(OtherHandler);
  ASSERT_EQ(other, 2);
  g_other_ticks = 0;
  pc::TickPoint();
  ClockOn();
  pc::AdvanceClockTicks(5);
  pc::TickPoint();
  EXPECT_EQ(g_other_ticks, 5) << "every handler runs on each tick";
  ClockOff();
  pc::AdvanceClockTicks(2);
  pc::TickPoint();
  EXPECT_EQ(g_other_ticks, 7);
  RemoveISRVector(other);
}

TEST_F(Clock, OnAndOffEdges) {
  ClockOff();  // stopped: nothing
  EXPECT_EQ(ErrorNumber, 0);
  // Leaves 2000 bytes, just short of the 2048 that the clock's stacks take.
  pc::SetHeapBudget(pc::HeapInUse() + 2000);
  ClockOn();  // less than 2048 bytes free: stays stopped, no message
  EXPECT_FALSE(ClockRunning);
  EXPECT_EQ(ErrorNumber, 0);
  pc::SetHeapBudget(int64_t(1) << 40);
  ClockOn();
  int64_t in_use = pc::HeapInUse();
  ClockOn();  // running: nothing
  EXPECT_EQ(pc::HeapInUse(), in_use);
  ClockOff();
  EXPECT_EQ(pc::HeapInUse(), in_use - 2048) << "both stacks given back";
}

TEST_F(Clock, FullTickChainLeavesTheClockStopped) {
  std::vector<uint8_t> handles;
  // Nine handlers fill the table, so the entry ClockOn asks for is refused and the error comes
  // from AddISRVector.
  for (int i = 0; i < 9; ++i) handles.push_back(AddISRVector([] {}));
  ClockOn();
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Vector table full [AddISRVector]");
  EXPECT_FALSE(ClockRunning);
  // Cleared so that the next check sees only what ClockOff reports.
  ErrorNumber = 0;
  ClockOff();
  EXPECT_EQ(ErrorNumber, 0) << "nothing to remove";
}

}  // namespace

namespace {

TEST_F(Clock, ProgramEndTakesTheHandlerOutOfTheChain) {
  // From here Halt ends in a Halted exception instead of ending the test program, so the state
  // after the exit steps can be examined.
  testing_support::CatchHalts();
  ClockOn();
  ASSERT_EQ(pc::GetTickHandler(), &ClockTick);
  try {
    pc::Halt(0);
  } catch (const testing_support::Halted& e) {
    EXPECT_EQ(e.code, 0);
  }
  testing_support::ReleaseHalts();
  EXPECT_FALSE(ClockRunning);
  EXPECT_NE(pc::GetTickHandler(), &ClockTick);
  grid::Fill('.', 0x07);
  // More than one six-tick cycle, so a clock still in the chain would have drawn at its starting
  // column 70.
  pc::AdvanceClockTicks(10);
  pc::TickPoint();
  EXPECT_EQ(grid::RowBytes(1, 70, 79), std::string(10, '.')) << "nothing draws after the end";
}

}  // namespace

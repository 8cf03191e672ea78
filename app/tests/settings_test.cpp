// The screen-module settings of the start-up on a colour and on a monochrome
// screen: what the user sees of them (attributes of boxes, GETs, the clock,
// the bell's tones, the summary window).
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"
#include "app/engine.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/clock.h"

namespace {

uint8_t Attr(int r, int c) { return pc::VideoCells()[(r - 1) * 80 + c - 1].attr; }
uint8_t Char(int r, int c) { return pc::VideoCells()[(r - 1) * 80 + c - 1].ch; }

struct Expected {
  bool mono;
  uint8_t standard, enhanced, active_get;
  uint8_t dialog_frame;  // attribute of the dialog's frame
  uint8_t clock;
};

class Settings : public ::testing::TestWithParam<Expected> {
 protected:
  void SetUp() override {
    pc::StartTestPlatform(GetParam().mono);
    InitFileHandles();
    InitRuntimeCore();
    InitWindows();
    InitMenus();
    InitClock();
    InitForms();
    InitDialogs();
    InitMemo();
    ConfigureScreenModules();
  }
};

TEST_P(Settings, ColoursWindowsAndBell) {
  const Expected& e = GetParam();
  SCOPED_TRACE(e.mono ? "monochrome" : "colour");
  EXPECT_EQ(IsColorScreen(), !e.mono);
  EXPECT_EQ(StandardAttr, e.standard);
  EXPECT_EQ(EnhancedAttr, e.enhanced);
  EXPECT_EQ(ActiveGetAttr, e.active_get);
  EXPECT_EQ(ClockSlots[CurrentClock].Attribute, e.clock);
  // Clock at column 2 of row 1, 12-hour display; coordinates column first.
  EXPECT_EQ(ClockSlots[CurrentClock].Column, 2);
  EXPECT_EQ(ClockSlots[CurrentClock].Row, 1);
  EXPECT_FALSE(ClockSlots[CurrentClock].TwentyFourHour);
  EXPECT_FALSE(RowColOrder);
  EXPECT_TRUE(EscapeEndsRead);
  EXPECT_EQ(GetDelimiterLeft(), "[");
  EXPECT_EQ(GetDelimiterRight(), "]");
  EXPECT_EQ(ExplodeMode, 0);
  EXPECT_EQ(ExplodeDelay, 25);
  // Summary window on the record card.
  EXPECT_EQ(MemoWindow.left, 2);
  EXPECT_EQ(MemoWindow.top, 10);
  EXPECT_EQ(MemoWindow.right, 65);
  EXPECT_EQ(MemoWindow.bottom, 18);
  EXPECT_EQ(MemoWindow.style, 1);
  EXPECT_EQ(MemoWindow.title, " Article Summary ");
  // The bell: two tones of 1000 Hz, 25 ms each.
  size_t before = pc::TonesPlayed().size();
  Bell();
  auto tones = pc::TonesPlayed();
  ASSERT_EQ(tones.size() - before, 2u);
  for (size_t i = before; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].hz, 1000);
    EXPECT_EQ(tones[i].ms, 25);
  }
  // Dialogs open with their top frame on row 6, in double lines.
  ExplodeMode = 1;
  ShowNoWait("Indexing database...");
  int col = 0;
  for (int c = 1; c <= 80 && !col; ++c)
    if (Char(6, c) == 0xC9) col = c;
  ASSERT_NE(col, 0) << "no dialog frame on row 6";
  EXPECT_EQ(Attr(6, col), e.dialog_frame);
  CloseDialog();
  EXPECT_EQ(ErrorNumber, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Settings,
                         ::testing::Values(
                             // Colour: the cataloger's scheme.
                             Expected{false, ColorAttr(15, 1), ColorAttr(0, 7), ColorAttr(0, 2), ColorAttr(15, 4),
                                      ColorAttr(0, 7)},
                             // Monochrome: the modules' own defaults stay.
                             Expected{true, 0x07, 0x70, 0, ColorAttr(0, 7), 112}));

}  // namespace

// Date formats, DateFrom, today, time texts and the tick synchronisation.
#include <cmath>

#include "platform/clock.h"
#include "runtime/dates.h"
#include "test_support.h"

namespace {

// Fixture with a manual clock at 9 March 2026, 13:45:30 and 50 hundredths. Tests change the
// globals DateFormat and Century freely, since the next SetUp puts them back.
class DatesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    pc::SetManualClock(2026, 3, 9, 13, 45, 30, 50);
    DateFormat = 0;
    Century = false;
  }
};

// One DateFrom call: the settings it reads from globals, its three arguments, and the text and
// error it leaves, 0 for none. A refused date still returns its text.
struct DateCase {
  uint8_t format;
  bool century;
  int year, month, day;
  const char* text;
  uint16_t error;
  const char* context;  // for error 220
};

TEST_F(DatesTest, DateFrom) {
  const DateCase cases[] = {
      {0, false, 26, 3, 9, "03/09/26", 0, ""},
      {0, true, 26, 3, 9, "03/09/2026", 0, ""},
      {0, false, 0, 1, 1, "01/01/00", 0, ""},
      {0, false, 2024, 2, 29, "02/29/2024", 0, ""},
      {0, false, 2000, 2, 29, "02/29/2000", 0, ""},
      {0, false, 24, 2, 29, "02/29/24", 0, ""},
      {0, false, 2026, 4, 31, "04/31/2026", 0, ""},
      {0, false, 2026, 12, 31, "12/31/2026", 0, ""},
      {0, false, 1999, 2, 28, "02/28/1999", 0, ""},
      {0, false, 2023, 2, 29, "02/29/2023", 220, "[DateFrom(2023,02,29)]"},
      {0, false, 2100, 2, 29, "02/29/2100", 220, "[DateFrom(2100,02,29)]"},
      {0, false, 23, 2, 29, "02/29/23", 220, "[DateFrom(23,02,29)]"},
      {0, true, 23, 2, 29, "02/29/2023", 220, "[DateFrom(2023,02,29)]"},
      {0, false, 2026, 2, 30, "02/30/2026", 220, "[DateFrom(2026,02,30)]"},
      {0, false, 2026, 13, 1, "13/01/2026", 220, "[DateFrom(2026,13,01)]"},
      {0, false, 2026, 0, 1, "00/01/2026", 220, "[DateFrom(2026,00,01)]"},
      {0, false, 2026, 1, 0, "01/00/2026", 220, "[DateFrom(2026,01,00)]"},
      {0, false, 2026, 1, 32, "01/32/2026", 220, "[DateFrom(2026,01,32)]"},
      {0, false, 150, 1, 2, "01/02/0150", 0, ""},
      {1, false, 26, 12, 1, "26.12.01", 0, ""},
      {1, true, 26, 12, 1, "2026.12.01", 0, ""},
      {2, false, 26, 12, 1, "01.12.26", 0, ""},
      {3, false, 26, 12, 1, "01-12-26", 0, ""},
      {3, true, 26, 12, 1, "01-12-2026", 0, ""},
      {4, false, 26, 12, 1, "01.12.26", 0, ""},
      {5, true, 26, 12, 1, "01.12.2026", 0, ""},
      {6, false, 26, 12, 1, "01.12.26", 0, ""},
  };
  // Years under 100 print as two digits until Century is on, so 26 gives 26 or 2026; larger years
  // keep four digits even without it, and 150 gives 0150. The leap check puts a short year in the
  // current century: 24 passes February 29 as 2024, 23 fails as 2023.
  for (const DateCase& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + (c.century ? " century" : "") + " " + std::to_string(c.year) +
                 "," + std::to_string(c.month) + "," + std::to_string(c.day));
    DateFormat = c.format;
    Century = c.century;
    // With the error screen off, a raised error returns here instead of halting. The 99 proves
    // that a good date sets ErrorNumber to 0 itself.
    ErrorScreenOn = false;
    ErrorNumber = 99;
    ContextText.clear();
    EXPECT_EQ(DateFrom(c.year, c.month, c.day), c.text);
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ContextText, c.context);
  }
}

TEST_F(DatesTest, ImpossibleDateShowsTheErrorScreen) {
  EXPECT_EQ(ExitCodeOf([] { DateFrom(2023, 2, 29); }), 220);
  EXPECT_EQ(RowTrimmed(3), "Error # 220 (Invalid parameter)");
  EXPECT_EQ(RowTrimmed(4), "[DateFrom(2023,02,29)]");
}

TEST_F(DatesTest, TheCenturyComesFromToday) {
  pc::SetManualClock(1999, 12, 31, 23, 0, 0);
  Century = true;
  EXPECT_EQ(DateFrom(26, 3, 9), "03/09/1926");
  EXPECT_EQ(CurrentCentury(), 1900);
  EXPECT_EQ(CenturyDigits(), "19");
  pc::SetManualClock(2026, 1, 1, 0, 0, 0);
  EXPECT_EQ(CurrentCentury(), 2000);
  EXPECT_EQ(CenturyDigits(), "20");
}

struct TodayCase {
  uint8_t format;
  bool century;
  const char* text;
};

TEST_F(DatesTest, TodayText) {
  const TodayCase cases[] = {
      {0, false, "03/09/26"}, {0, true, "03/09/2026"}, {1, false, "26.03.09"},
      {2, false, "09.03.26"}, {3, true, "09-03-2026"}, {5, false, "09.03.26"},
  };
  for (const TodayCase& c : cases) {
    DateFormat = c.format;
    Century = c.century;
    EXPECT_EQ(TodayText(), c.text) << "format " << int(c.format) << " century " << c.century;
  }
}

// A century year is leap only when 400 divides it: 2000 and 2400 are, 1900 and 2100 are not.
TEST_F(DatesTest, LeapYears) {
  const struct {
    int year;
    bool leap;
  } cases[] = {{2024, true},  {2023, false}, {2000, true}, {2100, false},
               {1900, false}, {2400, true},  {1996, true}, {2026, false}};
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST_F(DatesTest, ZeroFillTurnsBlanksIntoZeros) {
  std::string s = " 1/  / 2";
  ZeroFill(s);
  EXPECT_EQ(s, "01/00/02");
}

// The unit decides how amount is read: 0 hours, 1 minutes, 2 seconds, 3 clock ticks. So 1.5 of
// unit 0 and 90 of unit 1 are both 01:30:00.
struct TimeCase {
  double amount;
  int unit;
  const char* text;
  uint16_t time_error;
};

TEST_F(DatesTest, TimeText) {
  const TimeCase cases[] = {
      {1.5, 0, "01:30:00", 0},
      {90, 1, "01:30:00", 0},
      {59.6, 2, "00:01:00", 0},
      {59.4, 2, "00:00:59", 0},
      {0, 2, "00:00:00", 0},
      {3599.5, 2, "01:00:00", 0},
      {86399, 2, "23:59:59", 0},
      {99 * 3600 + 59 * 60 + 59, 2, "99:59:59", 0},
      {123 * 3600 + 4 * 60 + 5, 2, "12:04:05", 0},  // hours keep their first two digits
      {18.2064819, 3, "00:00:01", 0},
      {1573040, 3, "24:00:00", 0},
      {-1, 2, "  :  :  ", 242},
      {-0.5, 0, "  :  :  ", 242},
  };
  for (const TimeCase& c : cases) {
    ErrorNumber = 0;
    // A value no row expects, so TimeText must write both the 0 of success and the 242 of failure.
    TimeError = 7;
    EXPECT_EQ(TimeText(c.amount, c.unit), c.text) << c.amount << " unit " << c.unit;
    EXPECT_EQ(TimeError, c.time_error) << c.amount << " unit " << c.unit;
    EXPECT_EQ(ErrorNumber, 0);  // the engine-wide number is not touched
  }
}

TEST_F(DatesTest, TimeOfDayFollowsTheTickCount) {
  EXPECT_EQ(TimeOfDayText(), "13:45:30");
  pc::SetTickCount(0);
  EXPECT_EQ(TimeOfDayText(), "00:00:00");
  // Rounding up makes the whole ticks cover at least 3661 seconds, which is 1 hour, 1 minute and 1
  // second.
  pc::AdvanceClockTicks(int64_t(std::ceil(3661 * pc::kTicksPerSecond)));
  EXPECT_EQ(TimeOfDayText(), "01:01:01");
}

TEST_F(DatesTest, InitDatesSetsTheTickCountFromTheClock) {
  // A wrong count first, so the test passes only if InitDates overwrites it.
  pc::SetTickCount(12345);
  InitDates();
  // Seconds since midnight times the tick rate, cut to whole ticks: 0.5 + 30 + 2700 + 46800 =
  // 49530.5 seconds, the half coming from the 50 hundredths in SetUp.
  const uint32_t expected = uint32_t(std::floor((0.5 + 30 + 45 * 60 + 13 * 3600) * pc::kTicksPerSecond));
  EXPECT_EQ(pc::TickCount(), expected);
  EXPECT_EQ(TimeOfDayText(), "13:45:30");
}

}  // namespace

// Date formats, date texts, time texts, leap years, tick synchronisation.
#include "runtime/dates.h"

#include <cmath>

#include "platform/clock.h"
#include "runtime/errors.h"

uint8_t DateFormat = 0;
bool Century = false;
uint16_t TimeError = 0;

namespace {

// n right-aligned in width columns (longer numbers take their room).
std::string RightAligned(long long n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

}  // namespace

void ZeroFill(std::string& text) {
  for (char& c : text)
    if (c == ' ') c = '0';
}

bool IsLeapYear(int year) {
  if (year % 400 == 0) return true;
  if (year % 4 != 0) return false;
  return year % 100 != 0;
}

int CurrentCentury() { return pc::GetDate().year / 100 * 100; }

std::string DateFrom(int year, int month, int day) {
  std::string mm = RightAligned(month, 2);
  std::string dd = RightAligned(day, 2);
  bool short_year = false;
  if (year < 100) {
    // The leap test below needs the full year, so the century goes in now and is cut off again
    // only in the text: with a clock in 2026, year 24 becomes 2024 and prints as 24 unless Century
    // is on.
    year += CurrentCentury();
    short_year = true;
  }
  std::string yy = RightAligned(year, 4);
  if (short_year && !Century) yy = yy.substr(yy.size() - 2);
  ZeroFill(mm);
  ZeroFill(dd);
  ZeroFill(yy);

  std::string text;
  switch (DateFormat) {
    case 1: text = yy + "." + mm + "." + dd; break;
    case 2:
    case 4:
    case 5:
    case 6: text = dd + "." + mm + "." + yy; break;
    case 3: text = dd + "-" + mm + "-" + yy; break;
    default: text = mm + "/" + dd + "/" + yy; break;
  }
  // Five-digit years overrun the width: 03/07/12345 is cut to 03/07/1234.
  if (text.size() > 10) text.resize(10);

  const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                     (month != 2 || day <= 28 || (day == 29 && IsLeapYear(year)));
  if (valid) {
    // A valid date clears an error still standing from earlier work, so callers who need that
    // number must read it before this call.
    ErrorNumber = 0;
  } else {
    std::string context = "[DateFrom(" + yy + "," + mm + "," + dd + ")]";
    ZeroFill(context);
    RaiseError(kErrInvalidParameter, context);
  }
  return text;
}

std::string TodayText() {
  const pc::DosDate d = pc::GetDate();
  // Two digits make DateFrom take its short-year path, which adds the current century back before
  // the date is checked.
  const int year = Century ? d.year : d.year % 100;
  return DateFrom(year, d.month, d.day);
}

std::string TimeText(double amount, int unit) {
  TimeError = 0;
  // NaN needs its own test, as it compares false with 0.
  if (amount < 0 || std::isnan(amount)) {
    TimeError = 242;
    return "  :  :  ";
  }
  double seconds = amount;
  switch (unit) {
    case 0: seconds = amount * 3600; break;
    case 1: seconds = amount * 60; break;
    case 3: seconds = amount / pc::kTicksPerSecond; break;
    default: break;
  }
  // Amounts beyond a hundred years of seconds show as their leading digits
  // only; keep the arithmetic inside 64 bits.
  if (seconds > 1e15) seconds = 1e15;
  // Rounding comes before the split so that it carries: 59.6 seconds give 60 and so 00:01:00,
  // where rounding the last part alone would give 00:00:60.
  const long long total = std::llround(seconds);
  const long long hours = total / 3600;
  const long long minutes = total % 3600 / 60;
  const long long secs = total % 60;
  std::string h = RightAligned(hours, 2).substr(0, 2);
  std::string m = RightAligned(minutes, 2);
  std::string s = RightAligned(secs, 2);
  ZeroFill(h);
  ZeroFill(m);
  ZeroFill(s);
  return h + ":" + m + ":" + s;
}

std::string TimeOfDayText() { return TimeText(pc::TickCount(), 3); }

void InitDates() {
  const pc::DosTime t = pc::GetTime();
  const double seconds = t.hundredths / 100.0 + t.second + t.minute * 60.0 + t.hour * 3600.0;
  // Rounds down, so that a tick still running is not counted; TimeOfDayText later tells the time
  // from this count.
  const uint32_t ticks = static_cast<uint32_t>(std::floor(seconds * pc::kTicksPerSecond));
  if (ticks != pc::TickCount()) pc::SetTickCount(ticks);
}

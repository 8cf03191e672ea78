// Timer ticks, the DOS date and time, Delay; the real clock and the manual
// clock of the test platform.
#include "platform/clock.h"

#include <time.h>

#include <cmath>

#include "platform/internal.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace pc {
namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;  // where the BIOS count wraps
constexpr int64_t kNsPerSec = 1000000000LL;

void NoHandler() {}

bool g_manual = true;
int64_t g_manual_ns = 0;  // manual clock: local time, ns since 1970-01-01
TickHandler g_handler = NoHandler;

uint32_t g_base_ticks = 0;    // tick count at g_base_ns
int64_t g_base_ns = 0;        // monotonic time of the last rebase
int64_t g_delivered = 0;      // ticks delivered to the handler since the rebase
bool g_in_tick_point = false;
// Most ticks one safe point delivers (0 = all); about five seconds on the
// real clock.
constexpr int64_t kRealTickBurst = 91;
int64_t g_tick_burst = 0;

int64_t RealMonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

int64_t MonoNs() { return g_manual ? g_manual_ns : RealMonoNs(); }

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yy + (*m <= 2));
}

struct Local {
  int year, month, day, weekday, hour, minute, second, hundredths;
  int64_t ns_of_day;
};

Local Now() {
  Local l{};
  if (g_manual) {
    int64_t days = g_manual_ns / (86400 * kNsPerSec);
    int64_t rest = g_manual_ns % (86400 * kNsPerSec);
    if (rest < 0) { rest += 86400 * kNsPerSec; --days; }
    CivilFromDays(days, &l.year, &l.month, &l.day);
    l.weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    l.ns_of_day = rest;
  } else {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.weekday = tm.tm_wday;
    l.ns_of_day = (int64_t(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec) * kNsPerSec +
                  ts.tv_nsec;
  }
  int64_t s = l.ns_of_day / kNsPerSec;
  l.hour = int(s / 3600);
  l.minute = int(s / 60 % 60);
  l.second = int(s % 60);
  l.hundredths = int(l.ns_of_day % kNsPerSec / 10000000);
  return l;
}

int64_t ElapsedTicks(int64_t mono) {
  long double t = (long double)(mono - g_base_ns) * kTicksPerSecond / kNsPerSec;
  return int64_t(std::floor(t));
}

void Rebase(uint32_t ticks) {
  g_base_ticks = ticks % kTicksPerDay;
  g_base_ns = MonoNs();
  g_delivered = 0;
}

// Tick count at the time of day of the clock.
uint32_t TicksOfDay() {
  long double t = (long double)Now().ns_of_day * kTicksPerSecond / kNsPerSec;
  return uint32_t(int64_t(std::floor(t)) % kTicksPerDay);
}

}  // namespace

namespace detail {

void ResetClock(bool manual) {
  g_manual = manual;
  g_handler = NoHandler;
  g_in_tick_point = false;
  g_tick_burst = manual ? 0 : kRealTickBurst;
  if (manual) {
    g_manual_ns = (DaysFromCivil(2024, 3, 15) * 86400 + 12 * 3600) * kNsPerSec;
  }
  Rebase(TicksOfDay());
}

int64_t MonotonicMs() { return MonoNs() / 1000000; }

void AdvanceManual(int64_t ms) {
  if (g_manual && ms > 0) g_manual_ns += ms * 1000000;
}

bool ManualClock() { return g_manual; }

}  // namespace detail

void SetTickHandler(TickHandler h) { g_handler = h ? h : NoHandler; }
TickHandler GetTickHandler() { return g_handler; }  // never null: the no-op by default

uint32_t TickCount() {
  int64_t e = ElapsedTicks(MonoNs());
  uint32_t v = uint32_t((int64_t(g_base_ticks) + e) % kTicksPerDay);
  // Mirror into the BIOS data area (written byte by byte without going through
  // SetBiosByte, which would treat it as a new count).
  uint8_t* raw = detail::RawBiosData();
  raw[kBdaTickCount] = uint8_t(v);
  raw[kBdaTickCount + 1] = uint8_t(v >> 8);
  raw[kBdaTickCount + 2] = uint8_t(v >> 16);
  raw[kBdaTickCount + 3] = uint8_t(v >> 24);
  return v;
}

void SetTickCount(uint32_t ticks) {
  // Ticks that fell due before the new count still reach the handler.
  TickPoint();
  Rebase(ticks);
  (void)TickCount();
}

void TickPoint() {
  // A safe point is also where a closing terminal (SIGTERM, SIGHUP) ends the
  // program: long work that reads records or calls TickPoint at its
  // progress points ends soundly there, through the exit chain.
  detail::CheckTermination();
  if (g_in_tick_point) return;
  // Between two ticks nothing falls due: the count is the one the last full
  // pass left (its mirror is rewritten as TickCount would), so only the time
  // is read. The instant of the next tick is kept with the state it was
  // computed for; a rebase or a delivered tick makes it stale.
  static int64_t due_ns = 0;
  static int64_t due_base_ns = 0;
  static uint32_t due_base_ticks = 0;
  static int64_t due_delivered = -1;
  static bool due_manual = false;
  const int64_t now = MonoNs();
  if (now < due_ns && due_delivered == g_delivered && due_base_ns == g_base_ns &&
      due_base_ticks == g_base_ticks && due_manual == g_manual) {
    uint32_t v = uint32_t((int64_t(g_base_ticks) + g_delivered) % kTicksPerDay);
    uint8_t* raw = detail::RawBiosData();
    raw[kBdaTickCount] = uint8_t(v);
    raw[kBdaTickCount + 1] = uint8_t(v >> 8);
    raw[kBdaTickCount + 2] = uint8_t(v >> 16);
    raw[kBdaTickCount + 3] = uint8_t(v >> 24);
    return;
  }
  g_in_tick_point = true;
  int64_t e = ElapsedTicks(now);
  bool ticked = g_delivered < e;
  // After the process was stopped or the machine slept, the real clock jumps:
  // the ticks of that pause were never seen by anyone, so only the last few
  // are delivered (the count itself still catches up).
  if (g_tick_burst > 0 && e - g_delivered > g_tick_burst) g_delivered = e - g_tick_burst;
  while (g_delivered < e) {
    ++g_delivered;
    (void)TickCount();
    g_handler();
  }
  (void)TickCount();
  g_in_tick_point = false;
  // The first instant at which the next tick is due, when the count is
  // settled at the time of this pass.
  due_delivered = -1;
  const int64_t settled = MonoNs();
  if (ElapsedTicks(settled) == g_delivered) {
    const int64_t next = g_delivered + 1;
    int64_t ns = g_base_ns + int64_t(std::ceil((long double)next * kNsPerSec / kTicksPerSecond));
    while (ElapsedTicks(ns) < next) ++ns;
    while (ElapsedTicks(ns - 1) >= next) --ns;
    due_ns = ns;
    due_delivered = g_delivered;
    due_base_ns = g_base_ns;
    due_base_ticks = g_base_ticks;
    due_manual = g_manual;
  }
  // During long work (record reads, key polls) the screen still follows at a
  // few frames a second, so progress and the clock stay visible.
  if (ticked && !g_manual) detail::RenderIfDue(100);
}

DosDate GetDate() {
  Local l = Now();
  return {l.year, l.month, l.day, l.weekday};
}

DosTime GetTime() {
  Local l = Now();
  return {l.hour, l.minute, l.second, l.hundredths};
}

void Delay(int ms) {
  ActiveTerminal().Render();
  detail::NoteDelay(ms);
  if (ms <= 0) {
    TickPoint();
    return;
  }
  if (g_manual) {
    detail::AdvanceManual(ms);
    TickPoint();
    detail::CheckTermination();
    return;
  }
  int64_t deadline = RealMonoNs() + int64_t(ms) * 1000000;
  for (;;) {
    int64_t left = deadline - RealMonoNs();
    if (left <= 0) break;
    int slice = int(left / 1000000);
    if (slice > 20) slice = 20;
    if (slice < 1) slice = 1;
    ActiveTerminal().Pump(slice);
    TickPoint();
    detail::CheckTermination();
  }
  TickPoint();
}

void SetManualClock(int year, int month, int day, int hour, int minute, int second,
                    int hundredths) {
  g_manual_ns = ((DaysFromCivil(year, unsigned(month), unsigned(day)) * 86400 +
                  int64_t(hour) * 3600 + minute * 60 + second) * 100 + hundredths) *
                10000000LL;
  Rebase(TicksOfDay());
  (void)TickCount();
}

void SetTickBurstLimit(int64_t ticks) { g_tick_burst = ticks > 0 ? ticks : 0; }

void AdvanceClockMs(int64_t ms) { detail::AdvanceManual(ms); }

void AdvanceClockTicks(int64_t ticks) {
  if (!g_manual || ticks <= 0) return;
  // Move to the first instant at which `ticks` more ticks have passed.
  int64_t now_ticks = ElapsedTicks(g_manual_ns);
  long double target = (long double)(now_ticks + ticks) * kNsPerSec / kTicksPerSecond;
  int64_t ns = g_base_ns + int64_t(std::ceil(target));
  while (ElapsedTicks(ns) < now_ticks + ticks) ++ns;
  if (ns > g_manual_ns) g_manual_ns = ns;
}

}  // namespace pc

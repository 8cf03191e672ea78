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

TickHandler g_handler = NoHandler;

uint32_t g_base_ticks = 0;  // tick count at g_base_ns
int64_t g_base_ns = 0;      // monotonic time of the last rebase
int64_t g_delivered = 0;    // ticks delivered to the handler since the rebase
bool g_in_tick_point = false;
// Most ticks one safe point delivers (0 = all); about five seconds on the
// real clock.
constexpr int64_t kRealTickBurst = 91;
int64_t g_tick_burst = 0;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);

// The system clock: CLOCK_MONOTONIC, and the local time of CLOCK_REALTIME.
class SystemClock final : public ClockBackend {
 public:
  int64_t MonotonicNs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
  }
  int64_t LocalNs() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    int64_t days = DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday));
    return (days * 86400 + int64_t(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec) * kNsPerSec + ts.tv_nsec;
  }
  bool Manual() const override { return false; }
  void Advance(int64_t) override {}
};

// The test clock: one instant, local time, that only the test moves.
class ManualClock final : public ClockBackend {
 public:
  int64_t MonotonicNs() override { return ns_; }
  int64_t LocalNs() override { return ns_; }
  bool Manual() const override { return true; }
  void Advance(int64_t ns) override {
    if (ns > 0) ns_ += ns;
  }
  void Set(int64_t ns) { ns_ = ns; }

 private:
  int64_t ns_ = 0;
};

SystemClock g_system_clock;
ManualClock g_manual_clock;
ClockBackend* g_clock = &g_manual_clock;

int64_t MonoNs() { return g_clock->MonotonicNs(); }
bool Manual() { return g_clock->Manual(); }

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
  const int64_t local = g_clock->LocalNs();
  int64_t days = local / (86400 * kNsPerSec);
  int64_t rest = local % (86400 * kNsPerSec);
  if (rest < 0) {
    rest += 86400 * kNsPerSec;
    --days;
  }
  CivilFromDays(days, &l.year, &l.month, &l.day);
  l.weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  l.ns_of_day = rest;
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
  g_clock = manual ? static_cast<ClockBackend*>(&g_manual_clock) : &g_system_clock;
  g_handler = NoHandler;
  g_in_tick_point = false;
  g_tick_burst = manual ? 0 : kRealTickBurst;
  if (manual) {
    g_manual_clock.Set((DaysFromCivil(2024, 3, 15) * 86400 + 12 * 3600) * kNsPerSec);
  }
  Rebase(TicksOfDay());
}

int64_t MonotonicMs() { return MonoNs() / 1000000; }

void AdvanceManual(int64_t ms) {
  if (ms > 0) g_clock->Advance(ms * 1000000);
}

bool ManualClock() { return Manual(); }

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
  if (now < due_ns && due_delivered == g_delivered && due_base_ns == g_base_ns && due_base_ticks == g_base_ticks &&
      due_manual == Manual()) {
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
    due_manual = Manual();
  }
  // During long work (record reads, key polls) the screen still follows at a
  // few frames a second, so progress and the clock stay visible.
  if (ticked && !Manual()) detail::RenderIfDue(100);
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
  if (Manual()) {
    detail::AdvanceManual(ms);
    TickPoint();
    detail::CheckTermination();
    return;
  }
  int64_t deadline = MonoNs() + int64_t(ms) * 1000000;
  for (;;) {
    int64_t left = deadline - MonoNs();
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

void SetManualClock(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  g_manual_clock.Set(
      ((DaysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + int64_t(hour) * 3600 + minute * 60 + second) *
           100 +
       hundredths) *
      10000000LL);
  Rebase(TicksOfDay());
  (void)TickCount();
}

void SetClockBackend(ClockBackend* c) {
  g_clock = c ? c : IsTestPlatform() ? static_cast<ClockBackend*>(&g_manual_clock) : &g_system_clock;
  Rebase(TicksOfDay());
}

ClockBackend& ActiveClockBackend() { return *g_clock; }

void SetTickBurstLimit(int64_t ticks) { g_tick_burst = ticks > 0 ? ticks : 0; }

void AdvanceClockMs(int64_t ms) { detail::AdvanceManual(ms); }

void AdvanceClockTicks(int64_t ticks) {
  if (!Manual() || ticks <= 0) return;
  // Move to the first instant at which `ticks` more ticks have passed.
  const int64_t now_ns = g_clock->MonotonicNs();
  int64_t now_ticks = ElapsedTicks(now_ns);
  long double target = (long double)(now_ticks + ticks) * kNsPerSec / kTicksPerSecond;
  int64_t ns = g_base_ns + int64_t(std::ceil(target));
  while (ElapsedTicks(ns) < now_ticks + ticks) ++ns;
  if (ns > now_ns) g_clock->Advance(ns - now_ns);
}

}  // namespace pc

// Timer and clock: the BIOS tick count and the DOS date and time.
//
// Ticks (18.2064819 per second, counted from midnight) are derived from the
// clock: the real clock in a running program, a manual clock in tests.
// Due ticks are delivered to the installed tick handler (interrupt 1Ch) only
// at safe points: every key poll, every delay, every record read (TickPoint).
// Never from a signal handler or another thread.
#pragma once
#include <cstdint>

namespace pc {

constexpr double kTicksPerSecond = 18.2064819;

using TickHandler = void (*)();
// The procedure that receives each tick (the installed interrupt 1Ch vector).
// The default is a no-op (GetTickHandler never returns null); the runtime's
// tick chain installs its own.
void SetTickHandler(TickHandler h);
TickHandler GetTickHandler();

// Safe point: advances the tick count at 0040:006C to the clock and calls the
// tick handler once for each tick that has passed since the last safe point.
// A termination signal that arrived (SIGTERM, SIGHUP, ...) ends the program
// here through Halt (exit code 128 + signal), as at a key poll; long work
// calls TickPoint at its progress points for this.
void TickPoint();
// BIOS tick count, brought up to date with the clock (no handler is called).
uint32_t TickCount();
// Writes the tick count (InitDates synchronises it with the DOS clock);
// counting continues from the value written.
void SetTickCount(uint32_t ticks);

struct DosDate {
  int year, month, day, weekday;
};  // weekday 0 = Sunday
struct DosTime {
  int hour, minute, second, hundredths;
};
DosDate GetDate();
DosTime GetTime();

// Waits ms milliseconds: brings the screen up to date, then sleeps, delivering
// ticks as they fall due. On the manual clock it advances the clock instead.
void Delay(int ms);

// Most ticks one safe point delivers to the handler (0 = every one). After a
// pause of the process (stopped, machine asleep) the ticks of the pause were
// never seen by anyone: only the last ones are delivered, while the tick count
// still catches up. The real clock delivers at most 91 (about five seconds);
// the manual clock of the tests every tick unless a test sets a limit.
void SetTickBurstLimit(int64_t ticks);

// Test clock: set the local date and time, advance by milliseconds or ticks.
// Advancing delivers no ticks by itself; the next safe point does.
void SetManualClock(int year, int month, int day, int hour, int minute, int second, int hundredths = 0);
void AdvanceClockMs(int64_t ms);
void AdvanceClockTicks(int64_t ticks);

// ---- The backend under the clock -----------------------------------------
// Ticks, date, time and Delay read one clock backend: the system clock in the
// program, the manual clock (SetManualClock, AdvanceClock...) on the test
// platform.
class ClockBackend {
 public:
  virtual ~ClockBackend() = default;
  // Nanoseconds of a clock that never goes back (the ticks follow it).
  virtual int64_t MonotonicNs() = 0;
  // The local date and time as nanoseconds since 1970-01-01 00:00 local time.
  virtual int64_t LocalNs() = 0;
  // True for a clock that only moves when told (Delay then advances it
  // instead of waiting, and no screen refresh is timed by it).
  virtual bool Manual() const = 0;
  // Moves a manual clock on by ns > 0; a running clock ignores it.
  virtual void Advance(int64_t ns) = 0;
};
// The clock used from now on (the tick count restarts from its time of day);
// nullptr: the platform's own (system or manual). REQUIRES: c outlives its
// use. StartPlatform and StartTestPlatform install the platform's own.
void SetClockBackend(ClockBackend* c);
ClockBackend& ActiveClockBackend();

}  // namespace pc

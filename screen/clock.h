// The on-screen clock: up to eight clock texts kept current from the timer
// tick, written straight into the cell buffer every sixth tick. The window
// stack does not know of it: a saved area that covers a clock keeps the
// clock's characters and puts them back; the next redraw corrects them.
#pragma once
#include <cstdint>
#include <string>

// One clock text on the screen.
struct ClockSlot {
  uint16_t Row = 1;            // screen row of the first character, from 1
  uint16_t Column = 70;        // screen column, from 1
  uint16_t Attribute = 112;    // attribute of every character (low byte)
  bool On = false;             // drawn by the tick handler
  bool TwentyFourHour = true;  // off: 12-hour display with " am" / " pm"
  int32_t Start = 0;           // tick count that counts as zero; 0 = time of day
  uint8_t Format = 0;          // 0 HH:MM:SS, 1 HH:MM, 2 MM:SS; bit 7 BLINK mark
};

// Slots 1..8 (index 0 unused).
extern ClockSlot ClockSlots[9];
// The slot that SetClockPosition/Colors/Format change; 1 after InitClock.
extern uint8_t CurrentClock;
extern bool ClockRunning;       // the tick handler is in the tick chain
extern bool ClockBusy;          // the tick handler is drawing
extern uint8_t ClockTickCount;  // ticks since the last redraw

// Position of the current slot: column first (from 1, as given), or in the
// row-first convention row then column from 0 (each stored plus 1).
void SetClockPosition(int first, int second);
// Attribute of the current slot := bg x 16 + fg.
void SetClockColors(int fg, int bg);
// Sets the current slot from option words ("HH:MM", "MM:SS", "HH:MM:SS",
// "ELAPSED TIME", "TOD", "MILITARY", "AMPM", "BLINK"; any case; unknown words
// ignored). Start := 0 unless ELAPSED TIME; an empty string switches the slot
// off.
void SetClockFormat(const std::string& options);
// Text of slot at BIOS tick count ticks: " " + time + suffix + " ", <= 14.
std::string ClockText(int slot, uint32_t ticks);
// Starts the clock (tick handler joins the tick chain). Nothing when running
// or when less than 2048 bytes of heap are free.
void ClockOn();
// Stops the clock; the last text drawn stays. Nothing when stopped.
void ClockOff();
// The tick handler (what ClockOn installs): counts the tick, redraws every
// On slot when more than 6 ticks have passed, then calls the next handler.
void ClockTick();
// Clock module start-up: slots to their start values (slot 1 on),
// CurrentClock 1, exit handler that leaves the tick chain at program end.
void InitClock();

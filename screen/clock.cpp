// The on-screen clock: slots, option words, the clock text and the tick
// handler that redraws every sixth tick straight into the cell buffer.
#include "screen/clock.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "screen/dialogs.h"
#include "screen/texthelp.h"
#include "screen/windows.h"

ClockSlot ClockSlots[9];
uint8_t CurrentClock = 1;
bool ClockRunning = false;
bool ClockBusy = false;
uint8_t ClockTickCount = 10;

namespace {

constexpr double kTicksPerSecond = 18.20648193;
constexpr size_t kStackBytes = 1024;

uint8_t clock_handle = 0;
// The heap is charged for the two stacks the clock once ran on.
bool drawing_stack = false;
bool chaining_stack = false;

ClockSlot& Current() { return ClockSlots[CurrentClock >= 1 && CurrentClock <= 8 ? CurrentClock : 1]; }

void FreeStacks() {
  if (drawing_stack) pc::HeapRelease(kStackBytes);
  if (chaining_stack) pc::HeapRelease(kStackBytes);
  drawing_stack = chaining_stack = false;
}

std::string Two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? std::string(2 - s.size(), ' ') + s : s;
}

// Writes text at the slot's place, one cell per character, no clipping
// beyond the end of the cell buffer.
void WriteSlot(const ClockSlot& slot, const std::string& text) {
  pc::Cell* cells = pc::VideoCells();
  const int count = pc::kScreenCols * ScreenRows();
  int at = (slot.Row - 1) * pc::kScreenCols + (slot.Column - 1);
  for (char c : text) {
    if (at >= 0 && at < count) {
      cells[at].ch = static_cast<uint8_t>(c);
      cells[at].attr = static_cast<uint8_t>(slot.Attribute & 0xFF);
    }
    ++at;
  }
}

void ClockExit() {
  if (ClockRunning) {
    RemoveISRVector(clock_handle);
    ClockRunning = false;
  }
}

}  // namespace

void SetClockPosition(int first, int second) {
  ClockSlot& s = Current();
  if (RowColOrder) {
    s.Row = static_cast<uint16_t>((first & 0xFF) + 1);
    s.Column = static_cast<uint16_t>((second & 0xFF) + 1);
  } else {
    s.Column = static_cast<uint16_t>(first & 0xFF);
    s.Row = static_cast<uint16_t>(second & 0xFF);
  }
}

void SetClockColors(int fg, int bg) { Current().Attribute = static_cast<uint16_t>((bg & 0xFF) * 16 + (fg & 0xFF)); }

void SetClockFormat(const std::string& options) {
  ClockSlot& s = Current();
  std::string t = options.substr(0, 255);
  s.Start = 0;
  s.On = !t.empty();
  t = Upper(t) + " ";
  static const char* const kWords[] = {"HH:MM ", "MM:SS ",    "HH:MM:SS ", "ELAPSED TIME ",
                                       "TOD ",   "MILITARY ", "AMPM ",     "BLINK "};
  for (bool found = true; found;) {
    found = false;
    for (int w = 0; w < 8; ++w) {
      size_t p = t.find(kWords[w]);
      if (p == std::string::npos) continue;
      if (w == 1 && t.find("HH:MM:SS ") != std::string::npos) continue;
      found = true;
      switch (w) {
        case 0: s.Format = static_cast<uint8_t>((s.Format & 0x80) | 1); break;
        case 1: s.Format = static_cast<uint8_t>((s.Format & 0x80) | 2); break;
        case 2: s.Format = static_cast<uint8_t>(s.Format & 0x80); break;
        case 3:
          // Zero is the tick count of the call itself. Counting from the
          // last whole second before it would show 0:00:01 at once whenever
          // the call falls in the second half of a second (the text rounds
          // to the nearest second).
          s.Start = static_cast<int32_t>(pc::TickCount());
          break;
        case 4: break;
        case 5: s.TwentyFourHour = true; break;
        case 6: s.TwentyFourHour = false; break;
        case 7: s.Format |= 0x80; break;
      }
      t.erase(p, std::char_traits<char>::length(kWords[w]));
    }
  }
}

std::string ClockText(int slot_number, uint32_t ticks) {
  const ClockSlot& slot = ClockSlots[slot_number >= 1 && slot_number <= 8 ? slot_number : 1];
  int32_t e = static_cast<int32_t>(ticks - static_cast<uint32_t>(slot.Start));
  int32_t secs = static_cast<int32_t>(std::round(e / kTicksPerSecond));
  int32_t h = secs / 3600;
  int32_t r = secs - h * 3600;
  int32_t m = r / 60;
  int32_t sec = r - m * 60;
  std::string suffix;
  if (!slot.TwentyFourHour) {
    if (h <= 11) {
      suffix = " am";
    } else {
      suffix = " pm";
      if (h > 12) h -= 12;
    }
  }
  std::string time = Two(h) + ":" + Two(m) + ":" + Two(sec);
  for (size_t i = 1; i < time.size(); ++i)
    if (time[i] == ' ') time[i] = '0';
  switch (slot.Format & 0x7F) {
    case 1:
      time = time.substr(0, 5);
      if (sec % 2 == 0) time[2] = ' ';
      break;
    case 2: time = time.substr(3, 5); break;
    default: break;
  }
  std::string result = " " + time + suffix + " ";
  if (result.size() > 14) result.resize(14);
  return result;
}

void ClockTick() {
  ++ClockTickCount;
  if (!ClockBusy) {
    ClockBusy = true;
    if (ClockTickCount > 6) {
      uint32_t ticks =
          pc::BiosWord(pc::kBdaTickCount) | (static_cast<uint32_t>(pc::BiosWord(pc::kBdaTickCount + 2)) << 16);
      for (int i = 1; i <= 8; ++i)
        if (ClockSlots[i].On) WriteSlot(ClockSlots[i], ClockText(i, ticks));
      ClockTickCount = 1;
    }
    ClockBusy = false;
  }
  ISRProc next = ChainISRAddress(clock_handle);
  if (next) next();
}

void ClockOn() {
  if (ClockRunning) return;
  ClockBusy = false;
  if (pc::MaxAvail() < 2048) return;
  drawing_stack = pc::HeapCharge(kStackBytes);
  chaining_stack = drawing_stack && pc::HeapCharge(kStackBytes);
  if (!drawing_stack || !chaining_stack) {
    FreeStacks();
    return;
  }
  ClockRunning = true;
  clock_handle = AddISRVector(ClockTick);
  if (clock_handle == 0) {  // chain full: reported by AddISRVector
    ClockRunning = false;
    FreeStacks();
  }
}

void ClockOff() {
  if (!ClockRunning) return;
  // Ticks are delivered only at safe points of this one thread, so a redraw
  // is never in progress here: ClockBusy is clear whenever ClockOff runs.
  RemoveISRVector(clock_handle);
  ClockRunning = false;
  FreeStacks();
}

void InitClock() {
  pc::AddExitHandler(ClockExit);
  ClockRunning = false;
  ClockBusy = false;
  ClockTickCount = 10;
  clock_handle = 0;
  drawing_stack = chaining_stack = false;
  for (int i = 0; i <= 8; ++i) ClockSlots[i] = ClockSlot{};
  ClockSlots[1].On = true;
  CurrentClock = 1;
}

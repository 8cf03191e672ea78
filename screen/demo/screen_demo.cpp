// A small program on the real terminal: a running clock, a dialog with
// buttons, and the answer shown while the clock goes on. Exit code: the
// letter of the chosen button (27 for Esc).
#include <string>

#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/pc.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"

int main() {
  pc::StartPlatform();
  InitRuntimeCore();
  InitWindows();
  InitMenus();
  InitClock();
  InitDialogs();

  SetColors(7, 1, 0, 7);
  pc::ClrScr();
  SetClockFormat("HH:MM:SS");
  SetClockPosition(2, 1);
  SetClockColors(0, 7);
  ClockOn();
  SayAt(20, 3, "Screen kernel demo");
  SetDialogColors(0, 7, 0, 7);
  SetDialogFrame(255, 0x82, " Question ");
  uint8_t answer = MessageBox("Include Article Summary Text?", "BUTTONS=Yes No");
  std::string shown = answer == 27 ? std::string("Esc") : std::string(1, static_cast<char>(answer));
  SayAt(20, 5, "Answer: " + shown);
  SayAt(20, 7, "Press any key to end");
  WaitForKey("");
  ClockOff();
  pc::Halt(answer);
}

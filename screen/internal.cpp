#include "screen/internal.h"

#include "platform/terminal.h"
#include "runtime/errors.h"

namespace screen_internal {

void IdleWait() {
  // As the runtime's GetKey waits: show the screen, give the terminal a short
  // while to deliver input (the test terminal lets time pass instead).
  pc::ActiveTerminal().Render();
  pc::ActiveTerminal().Pump(20);
}

uint8_t ReadKeyPair(uint8_t* scan) {
  uint8_t ch = GetKey();
  *scan = 0;
  if (ch == 0) *scan = GetKey();
  return ch;
}

}  // namespace screen_internal

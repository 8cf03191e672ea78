// The signals that ask a run without a screen to end, caught for a while.
#include "platform/end_signals.h"

#include <csignal>

namespace pc {

namespace {

volatile std::sig_atomic_t g_signal = 0;
struct sigaction g_old[3];
const int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
bool g_caught = false;

void Note(int sig) {
  if (g_signal == 0) g_signal = sig;
}

}  // namespace

void CatchEndSignals() {
  if (g_caught) return;
  g_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = Note;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &g_old[i]);
  g_caught = true;
}

int EndSignal() { return g_signal; }

void ReleaseEndSignals() {
  if (!g_caught) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_old[i], nullptr);
  g_caught = false;
}

}  // namespace pc

/*
 * Tests queue actions in one shared list, and the idle hook installed for each test takes them
 * from the front, one per call. Setup and teardown both empty that list and reset the global
 * settings, so nothing queued carries over into the next test.
 */
#include "form/tests/fixture.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "form/getrec.h"
#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/record.h"
#include "screen/windows.h"
#include "testing/engines.h"

namespace {
std::vector<std::function<void()>> g_idle;
void RunIdle() {
  if (g_idle.empty()) return;
  // Copied and removed before the call, because the action may itself call OnIdle and grow the
  // vector; what it adds waits for a later idle call.
  std::function<void()> f = g_idle.front();
  g_idle.erase(g_idle.begin());
  f();
}
}  // namespace

void OnIdle(std::function<void()> action) { g_idle.push_back(std::move(action)); }

void FormTest::SetUp() {
  g_idle.clear();
  testing_support::StartEngines(testing_support::kForms);
  pc::SetManualClock(1995, 6, 15, 10, 0, 0);
  ErrorScreenOn = true;  // the form's errors end on the error screen
  SetCountry(0);
  pc::SetIdleLimit(200);
  testing_support::CatchHalts();
  IdleProc = RunIdle;
}

void FormTest::TearDown() {
  // A non-fatal check, so the cleanup below still runs when actions remain.
  EXPECT_TRUE(g_idle.empty()) << "idle actions left unused";
  g_idle.clear();
  IdleProc = nullptr;
  testing_support::ReleaseHalts();
  ErrorScreenOn = true;
  Century = false;
  SetCountry(0);
}

std::string Cells(int row, int col, int n) {
  std::string s;
  const pc::Cell* cells = pc::VideoCells();
  // Cells lie row after row: row 2, column 3 is index kScreenCols + 2.
  for (int i = 0; i < n; ++i) s += static_cast<char>(cells[(row - 1) * pc::kScreenCols + col - 1 + i].ch);
  return s;
}

uint8_t AttrAt(int row, int col) { return pc::VideoCells()[(row - 1) * pc::kScreenCols + col - 1].attr; }

int Bells() { return static_cast<int>(pc::TonesPlayed().size()); }

void SetReal(uint8_t* six, double v) { record::WriteReal48(six, v); }
double GetReal(const uint8_t* six) { return record::ReadReal48(six); }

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
#include "screen/windows.h"

namespace {
std::vector<std::function<void()>> g_idle;
void RunIdle() {
  if (g_idle.empty()) return;
  std::function<void()> f = g_idle.front();
  g_idle.erase(g_idle.begin());
  f();
}
}  // namespace

void OnIdle(std::function<void()> action) { g_idle.push_back(std::move(action)); }

void FormTest::SetUp() {
  g_idle.clear();
  unsetenv("COUNTRY");
  pc::StartTestPlatform();
  pc::SetManualClock(1995, 6, 15, 10, 0, 0);
  InitRuntimeCore();
  ExtendedKeyPending = false;
  ErrorNumber = 0;
  ContextText.clear();
  ErrorScreenOn = true;
  Century = false;
  InitWindows();
  InitForms();
  SetCountry(0);
  pc::SetIdleLimit(200);
  pc::SetHaltHook([](int code) { throw Halted{code}; });
  IdleProc = RunIdle;
}

void FormTest::TearDown() {
  EXPECT_TRUE(g_idle.empty()) << "idle actions left unused";
  g_idle.clear();
  IdleProc = nullptr;
  pc::SetHaltHook(nullptr);
  ErrorScreenOn = true;
  Century = false;
  SetCountry(0);
}

void Script(const std::string& keys) {
  static const std::map<std::string, uint8_t> kExtended = {
      {"Up", 0x48}, {"Down", 0x50}, {"Left", 0x4B}, {"Right", 0x4D}, {"Home", 0x47},
      {"End", 0x4F}, {"PgUp", 0x49}, {"PgDn", 0x51}, {"Ins", 0x52}, {"Del", 0x53},
      {"CtrlEnd", 0x75}, {"CtrlHome", 0x77}, {"ShiftTab", 0x0F}, {"CtrlLeft", 0x73},
      {"CtrlRight", 0x74}, {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E},
      {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
  };
  static const std::map<std::string, std::pair<uint8_t, uint8_t>> kPlain = {
      {"Enter", {0x0D, 0x1C}}, {"Esc", {0x1B, 0x01}}, {"Tab", {0x09, 0x0F}}, {"BS", {0x08, 0x0E}},
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '{') {
      uint8_t ch = static_cast<uint8_t>(keys[i]);
      pc::PushKey(ch, pc::ScanCodeOf(ch));
      continue;
    }
    size_t end = keys.find('}', i);
    std::string name = keys.substr(i + 1, end - i - 1);
    i = end;
    if (name.size() == 2 && name[0] == '^') {
      uint8_t ch = static_cast<uint8_t>(name[1] - '@');
      pc::PushKey(ch, pc::ScanCodeOf(ch));
    } else if (kPlain.count(name)) {
      pc::PushKey(kPlain.at(name).first, kPlain.at(name).second);
    } else if (kExtended.count(name)) {
      pc::PushKey(0, kExtended.at(name));
    } else {
      ADD_FAILURE() << "unknown key name {" << name << "}";
    }
  }
}

std::string Cells(int row, int col, int n) {
  std::string s;
  const pc::Cell* cells = pc::VideoCells();
  for (int i = 0; i < n; ++i) s += static_cast<char>(cells[(row - 1) * pc::kScreenCols + col - 1 + i].ch);
  return s;
}

uint8_t AttrAt(int row, int col) { return pc::VideoCells()[(row - 1) * pc::kScreenCols + col - 1].attr; }

int Bells() { return static_cast<int>(pc::TonesPlayed().size()); }

void SetReal(uint8_t* six, double v) { formget::WriteReal48(six, v); }
double GetReal(const uint8_t* six) { return formget::ReadReal48(six); }

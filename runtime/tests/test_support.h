// Fixture and screen helpers shared by the runtime tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/exitchain.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "testing/scratch.h"

// Thrown by the halt hook: the program would have ended with this code.
using testing_support::Halted;

// A fresh test platform and runtime core for every test; Halt throws Halted.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("COUNTRY");
    pc::StartTestPlatform();
    InitRuntimeCore();
    testing_support::CatchHalts();
  }
  void TearDown() override {
    testing_support::ReleaseHalts();
    unsetenv("COUNTRY");
  }
};

// Text of screen row r (from 1), all 80 columns.
inline std::string RowText(int r) {
  std::string s;
  const pc::Cell* cells = pc::VideoCells() + (r - 1) * pc::kScreenCols;
  for (int c = 0; c < pc::kScreenCols; ++c) s += char(cells[c].ch);
  return s;
}

// Text of screen row r without trailing blanks.
inline std::string RowTrimmed(int r) {
  std::string s = RowText(r);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// True when every cell of row r has attribute attr.
inline bool RowHasAttr(int r, uint8_t attr) {
  const pc::Cell* cells = pc::VideoCells() + (r - 1) * pc::kScreenCols;
  for (int c = 0; c < pc::kScreenCols; ++c)
    if (cells[c].attr != attr) return false;
  return true;
}

// Fills the whole screen with ch in attr (to see which rows a screen changes).
inline void FillScreen(uint8_t ch, uint8_t attr) {
  pc::Cell* cells = pc::VideoCells();
  for (int i = 0; i < pc::kScreenCols * pc::VideoRows(); ++i) cells[i] = pc::Cell{ch, attr};
}

// Runs f and returns the exit code it ended the program with, or -1 when it
// returned normally.
template <class F>
int ExitCodeOf(F f) {
  try {
    f();
  } catch (const Halted& h) {
    return h.code & 0xFF;
  }
  return -1;
}

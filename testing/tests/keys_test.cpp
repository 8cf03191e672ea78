// The key-script vocabulary types what its names say.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/pc.h"
#include "testing/keys.h"

namespace {

using testing_support::ParseKeyScript;
using testing_support::ScriptKey;

// Each row pairs a script with the exact keys it must give. The expected codes are literal
// numbers, not the pc constants the parser uses, so a changed constant shows up here as well.
TEST(KeyScript, NamesAndCharacters) {
  struct Case {
    const char* script;
    std::vector<ScriptKey> keys;
  } cases[] = {
      {"a", {{'a', 0x1E}}},
      {"A1", {{'A', 0x1E}, {'1', 0x02}}},
      {"{Enter}{Esc}{Tab}{BS}{Space}", {{0x0D, 0x1C}, {0x1B, 0x01}, {0x09, 0x0F}, {0x08, 0x0E}, {0x20, 0x39}}},
      {"{Up}{Down}{Left}{Right}", {{0, 0x48}, {0, 0x50}, {0, 0x4B}, {0, 0x4D}}},
      {"{Home}{End}{PgUp}{PgDn}{Ins}{Del}", {{0, 0x47}, {0, 0x4F}, {0, 0x49}, {0, 0x51}, {0, 0x52}, {0, 0x53}}},
      {"{CtrlHome}{CtrlEnd}{CtrlLeft}{CtrlRight}", {{0, 0x77}, {0, 0x75}, {0, 0x73}, {0, 0x74}}},
      {"{CtrlPgUp}{CtrlPgDn}{CtrlUp}{CtrlDown}{ShiftTab}", {{0, 0x84}, {0, 0x76}, {0, 0x8D}, {0, 0x91}, {0, 0x0F}}},
      {"{F1}{F10}{F11}{F12}", {{0, 0x3B}, {0, 0x44}, {0, 0x85}, {0, 0x86}}},
      {"{ShiftF1}{CtrlF2}{AltF10}", {{0, 0x54}, {0, 0x5F}, {0, 0x71}}},
      {"{AltA}{AltX}{AltF}", {{0, 0x1E}, {0, 0x2D}, {0, 0x21}}},
      {"{^Y}{^A}", {{0x19, 0x15}, {0x01, 0x1E}}},
      {"{{x", {{'{', 0x1A}, {'x', 0x2D}}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptKey> got = ParseKeyScript(c.script);
    // Must stop the test on a mismatch, because the loop below indexes c.keys up to the size of
    // got.
    ASSERT_EQ(got.size(), c.keys.size()) << c.script;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ch, c.keys[i].ch) << c.script << " key " << i;
      EXPECT_EQ(got[i].scan, c.keys[i].scan) << c.script << " key " << i;
    }
  }
}

// Each check passes only if the call raises exactly one non-fatal failure holding the given text.
// {F13} and {ShiftF11} lie one past their families' limits of 12 and 10, and the last script shows
// that the message starts at the open brace.
TEST(KeyScript, UnknownNamesFailTheTest) {
  EXPECT_NONFATAL_FAILURE(ParseKeyScript("{F13}"), "unknown key name {F13}");
  EXPECT_NONFATAL_FAILURE(ParseKeyScript("{Nope}"), "unknown key name {Nope}");
  EXPECT_NONFATAL_FAILURE(ParseKeyScript("{ShiftF11}"), "unknown key name {ShiftF11}");
  EXPECT_NONFATAL_FAILURE(ParseKeyScript("a{Enter"), "without its closing brace: {Enter");
}

TEST(KeyScript, TypedKeysReachTheQueue) {
  pc::StartTestPlatform();
  testing_support::TypeKeys("x{Down}{^C}");
  std::vector<std::pair<int, int>> read;
  pc::Key k;
  // PeekKey guards ReadKey, so the loop ends once the queue is empty.
  while (pc::PeekKey(&k)) {
    k = pc::ReadKey();
    read.push_back({k.ch, k.scan});
  }
  EXPECT_EQ(read, (std::vector<std::pair<int, int>>{{'x', 0x2D}, {0, 0x50}, {3, 0x2E}}));
}

}  // namespace

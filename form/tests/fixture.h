// Fixture and helpers shared by the form tests: a fresh test platform, the
// screen kernel and the forms for every test; counted-string variables;
// scripted keys; screen cells.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "form/form.h"
#include "testing/keys.h"
#include "testing/scratch.h"

// Thrown by the halt hook: the program would have ended with this code.
using testing_support::Halted;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A counted-string variable (length byte + up to 255 characters).
struct Str {
  uint8_t b[256];
  explicit Str(const std::string& s = "") { Set(s); }
  void Set(const std::string& s) {
    std::memset(b, '#', sizeof b);  // room beyond the length is not blank
    b[0] = static_cast<uint8_t>(s.size());
    std::memcpy(b + 1, s.data(), s.size());
  }
  std::string Get() const { return std::string(reinterpret_cast<const char*>(b + 1), b[0]); }
  void* Ptr() { return b; }
};

// Queues keys in the tests' key-script vocabulary (testing/keys.h).
inline void Script(const std::string& keys) { testing_support::TypeKeys(keys); }

// Characters of n cells from absolute (row, col), both from 1.
std::string Cells(int row, int col, int n);
// Attribute of the cell at absolute (row, col).
uint8_t AttrAt(int row, int col);
// Tones the bell has played since the test began.
int Bells();

// 48-bit real variable helpers.
void SetReal(uint8_t* six, double v);
double GetReal(const uint8_t* six);

// Actions run one by one whenever READ waits for a key and none is queued
// (through the runtime's IdleProc): look at the screen, then script keys.
void OnIdle(std::function<void()> action);

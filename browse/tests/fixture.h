// Fixture of the browse tests: the test platform with the screen kernel,
// forms, table, index and memo engines and the browser started, in a
// scratch directory; small tables built field by field; the screen read
// back through the grid helpers of the screen tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <memory>

#include "browse/browse.h"
#include "testing/grid.h"
#include "testing/keys.h"
#include "testing/scratch.h"

// Thrown by the halt catcher: the program would have ended with this code.
using BrowseHalted = testing_support::Halted;

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<testing_support::ScratchDir> scratch_;
};

// Creates table name with the fields ("NAME C 10", "QTY N 5 0", ...) and
// opens it in the current area with an engine-owned buffer; then appends one
// record per row (values in field order; a row whose first value starts with
// '*' is marked deleted, the '*' dropped).
void MakeTable(const std::string& name, const std::vector<std::string>& fields,
               const std::vector<std::vector<std::string>>& rows);
// Stores text into field n of the user buffer by the field's type (C, N, F,
// D as the date text, L as T/Y or F/N).
void SetField(uint8_t n, const std::string& text);
// ITEMS: NAME C 10 "ITEM01".."ITEMnn", QTY N 5 = the item's number.
void MakeItems(int count);
// KeyMaker of an index on the NAME field of the current area.
std::string NameKey();

// Types a key script (testing/keys.h: plain characters, {Enter} {Esc} {Tab}
// {Up} {Down} ... {CtrlHome} {ShiftTab} {F1}..{F10} and {^X}).
inline void Keys(const std::string& keys) { testing_support::TypeKeys(keys); }
// Runs the actions one by one each time the program waits for a key with
// none typed (each usually looks at the screen and types keys).
void OnWaits(std::vector<std::function<void()>> actions);
// Row r (1..25) of the screen as text (box and line characters as Unicode).
std::string Row(int r, int left = 1, int right = 80);
// Attribute of a cell (absolute row and column from 1).
uint8_t AttrAt(int row, int col);
// Raw text of field n of record r in the table file (Peek).
std::string FileField(uint8_t n, int32_t r);
// Bells rung so far.
int Bells();

// Screen-test helpers: the cell buffer as a text grid and an attribute grid,
// compared row by row with a readable diff.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "testing/keys.h"

namespace grid {

// Rows top..bottom, columns left..right (from 1) as UTF-8 text: each CP437
// character shown as the screen shows it (box lines as box lines).
std::vector<std::string> Text(int left, int top, int right, int bottom);
// The same rectangle as attributes: each cell becomes the legend's letter
// for its attribute, '?' for an attribute the legend does not name.
std::vector<std::string> Attrs(int left, int top, int right, int bottom, const std::map<uint8_t, char>& legend);
// One row's characters as CP437 bytes (no conversion), columns left..right.
std::string RowBytes(int row, int left = 1, int right = 80);

// Equal grids, or a failure listing every row with expected and actual.
::testing::AssertionResult Same(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// Fills the whole screen with ch in attr.
void Fill(char ch, uint8_t attr);
// Snapshot of every cell, for "the screen is as before" checks.
std::vector<uint16_t> Snapshot();

// Test start: StartEngines with the screen modules (colour unless mono),
// no wait actions, the screen blank in 07h.
void StartScreen(bool mono = false);

// Runs once when the program under test first waits for a key with nothing
// typed: captures the screen (text of the rectangle) into *out, then types
// the keys of script (pushed with PushKey). Removes itself after running.
// A key is a key of the shared key-script vocabulary (testing/keys.h); a
// scan code 0 is typed with the scan code of the character's key.
using Key = testing_support::ScriptKey;
void AtFirstWait(std::vector<std::string>* text_out, int left, int top, int right, int bottom, std::vector<Key> script,
                 std::vector<std::string>* attrs_out = nullptr, std::map<uint8_t, char> legend = {});

// Common keys.
inline const Key kEnter{pc::kCharEnter, pc::kScanEnter}, kEsc{pc::kCharEsc, pc::kScanEsc}, kRight{0, pc::kScanRight},
    kLeft{0, pc::kScanLeft}, kUp{0, pc::kScanUp}, kDown{0, pc::kScanDown}, kSpace{pc::kCharSpace, pc::kScanSpace},
    kTab{pc::kCharTab, pc::kScanTab}, kShiftTab{0, pc::kScanTab}, kPgUp{0, pc::kScanPgUp};
inline Key Char(char c) { return {static_cast<uint8_t>(c), 0}; }
void Type(const std::vector<Key>& keys);

// Runs one action each time the program under test waits for a key with
// nothing typed, in order (each typically captures the screen and types).
void OnEachWait(std::vector<std::function<void()>> actions);

}  // namespace grid

// Fixture of the editor tests: a fresh test platform with the screen kernel,
// forms, dialogs, table engine, memo store and editor started, a scratch
// directory as the current directory, keys fed one at a time whenever the
// editor waits (as a user types them), and file helpers.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "testing/grid.h"
#include "testing/scratch.h"

// One step of a script: a key, or an action run while the editor waits.
using Step = std::function<void()>;

// Steps of a key script, one step per key: the script vocabulary of
// testing/keys.h ({Enter} {Esc} {BS} {CtrlPgDn} {F1} {ShiftF9} {AltX} {^K}
// ...), each key typed with both shift keys up, and three names of the
// editor's own for the shift and lock flags: {LShift+Up} ... {RShift+Up} ...
// (an arrow with a shift key held) and {ScrollLock} (toggles the flag, no
// key).
std::vector<Step> Keys(const std::string& text);
// A step that captures the text of the screen rectangle into *out.
Step Snap(std::vector<std::string>* out, int left = 1, int top = 1, int right = 80, int bottom = 25);
// A step that runs f.
inline Step Do(std::function<void()> f) { return f; }
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b);
std::vector<Step> operator+(std::vector<Step> a, const Step& b);

class EditorTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::filesystem::path dir_;  // the scratch directory, the current directory
  void SetUp() override;
  void TearDown() override;

  // Runs EditFile(options) with the steps fed one at a time.
  void Edit(const std::string& options, const std::vector<Step>& steps);
  void Edit(const std::string& options, const std::string& keys) { Edit(options, Keys(keys)); }

  // File helpers (names relative to the scratch directory).
  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name);
  bool Exists(const std::string& name);
};

// A small window for screen checks: (1,1)-(80,8), single frame, title " T ":
// row 2 the status line, rows 3-7 the text (columns 2-79).
void SmallWindow();
// The text rows of the small window, columns 2..79 (78 characters each).
std::vector<std::string> TextRows();
// Row 2 (the status line) columns 2..79.
std::string StatusRow();

// True when a row of the screen text holds exactly line inside a box: the
// row with its frame characters (│ ║) and the blanks next to them removed.
bool BoxHasLine(const std::vector<std::string>& screen, const std::string& line);
// The whole screen as text rows.
std::vector<std::string> Screen();

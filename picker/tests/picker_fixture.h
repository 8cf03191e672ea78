// Fixture of the picker tests: the table engine and the screen modules
// started, a scratch directory, the picker at its start state; line sources
// for line mode and record mode.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picker/picker.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "platform/clock.h"
#include "platform/file_faults.h"
#include "runtime/errors.h"
#include "table/table.h"
#include "testing/engines.h"
#include "testing/grid.h"
#include "testing/scratch.h"

class PickerTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing_support::ScratchDir> scratch_;

  void SetUp() override {
    testing_support::StartEngines(testing_support::kWindows | testing_support::kTables);
    testing_support::CatchHalts();
    pc::SetManualClock(2026, 12, 22, 10, 30, 0);
    scratch_ = std::make_unique<testing_support::ScratchDir>("picker_test");
    InitMenus();
    InitDialogs();
    InitPicker();
    grid::Fill(' ', 0x07);
  }
  void TearDown() override {
    ErrorScreenOn = false;
    CloseAllWorkAreas();
    pc::ResetFileFaults();
    scratch_.reset();
    testing_support::ReleaseHalts();
  }

  // Lines of line mode: line n is Lines[n - 1].
  static inline std::vector<std::string> Lines;
  static std::string Line(int32_t& n) { return Lines.at(size_t(n - 1)); }
  // "LINE 1" .. "LINE n".
  static void NumberedLines(int n) {
    Lines.clear();
    for (int i = 1; i <= n; ++i) Lines.push_back("LINE " + std::to_string(i));
  }
  // Record mode over the NAME table of MakeNameTable: step, then the name.
  static inline int Calls = 0;
  static std::string NameLine(int32_t& step) {
    ++Calls;
    SKIP(step);
    auto* s = static_cast<uint8_t*>(FieldAddress(1));
    return std::string(reinterpret_cast<char*>(s + 1), s[0]);
  }
  // The NAME of the current record without trailing blanks.
  static std::string CurrentName() {
    auto* s = static_cast<uint8_t*>(FieldAddress(1));
    std::string t(reinterpret_cast<char*>(s + 1), s[0]);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
  // Types one chunk of keys at each wait of the list, in order.
  static void Chunks(std::vector<std::vector<grid::Key>> chunks) {
    std::vector<std::function<void()>> actions;
    for (auto& c : chunks) actions.push_back([c] { grid::Type(c); });
    grid::OnEachWait(std::move(actions));
  }
  // A table NAMES.DBF of n records "REC 1" .. "REC n".
  static void NumberedRecords(int n) {
    std::vector<std::string> rows;
    for (int i = 1; i <= n; ++i) rows.push_back("REC " + std::to_string(i));
    testing_support::MakeNameTable("NAMES.DBF", rows, 10);
  }

  // Captures the text of the default pick window's inner lines (rows 12-20,
  // columns 12-30) into *out and types keys, at the list's first wait.
  static void CaptureInner(std::vector<std::string>* out, std::vector<grid::Key> keys) {
    grid::AtFirstWait(out, 12, 12, 30, 20, std::move(keys));
  }
};

// Keys by name.
inline const grid::Key kHome{0, pc::kScanHome}, kEnd{0, pc::kScanEnd}, kPgDn{0, pc::kScanPgDn}, kF1{0, pc::kScanF1};
inline grid::Key Ctrl(char c) { return {pc::CtrlKey(c), 0}; }

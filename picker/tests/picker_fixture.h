// Fixture of the picker tests: the table fixture's platform, engine and
// scratch directory, the screen modules started, the picker at its start
// state; line sources for line mode and record mode.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "picker/picker.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "table/tests/table_fixture.h"
#include "testing/grid.h"

class PickerTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    InitWindows();
    InitMenus();
    InitDialogs();
    InitPicker();
    grid::Fill(' ', 0x07);
  }

  // Lines of line mode: line n is Lines[n - 1].
  static inline std::vector<std::string> Lines;
  static std::string Line(int32_t& n) { return Lines.at(size_t(n - 1)); }
  // "LINE 1" .. "LINE n".
  static void NumberedLines(int n) {
    Lines.clear();
    for (int i = 1; i <= n; ++i) Lines.push_back("LINE " + std::to_string(i));
  }
  // Record mode over the NAME table of MakeNames: step, then the name.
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
    MakeNames("NAMES.DBF", rows, 10);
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

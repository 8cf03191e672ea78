/*
 * Turns key scripts into lists of steps, runs the editor against them and reads back the screen
 * and files. Keys builds the steps, the + operators join them with actions, and Edit hands the
 * list to the screen kernel before calling EditFile, so a step runs only when the editor waits for
 * input. The platform state is global: SetUp starts it afresh and TearDown undoes the limits,
 * faults and pending steps a test may leave behind.
 */
#include "editor/tests/fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "form/form.h"
#include "memo/memo.h"
#include "picker/picker.h"
#include "platform/exitchain.h"
#include "platform/file_faults.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"
#include "testing/keys.h"

namespace {

// The flags change when the step runs, not when it is built. Only the two shift bits (0x03) are
// replaced, so a Scroll Lock set by an earlier step survives. A scan of 0 means that it is looked
// up from ch.
Step Press(uint8_t ch, uint8_t scan, uint8_t shift = 0) {
  return [=] {
    if (shift)
      pc::SetKeyFlags(uint8_t((pc::KeyFlags() & ~0x03) | shift));
    else
      pc::SetKeyFlags(uint8_t(pc::KeyFlags() & ~0x03));
    pc::PushKey(ch, scan ? scan : pc::ScanCodeOf(ch));
  };
}

uint8_t ArrowScan(const std::string& n) {
  if (n == "Up") return pc::kScanUp;
  if (n == "Down") return pc::kScanDown;
  if (n == "Left") return pc::kScanLeft;
  if (n == "Right") return pc::kScanRight;
  return 0;
}

// A step of one of the editor's own names, or nullptr.
Step FlagStep(const std::string& n) {
  if (n == "ScrollLock") return [] { pc::SetKeyFlags(uint8_t(pc::KeyFlags() ^ pc::kFlagScrollLock)); };
  if (n.rfind("LShift+", 0) == 0) return Press(0, ArrowScan(n.substr(7)), pc::kFlagLeftShift);
  if (n.rfind("RShift+", 0) == 0) return Press(0, ArrowScan(n.substr(7)), pc::kFlagRightShift);
  return nullptr;
}

}  // namespace

// For "ab{ScrollLock}c" the brace at 2 closes at 13: take(2) adds a and b, the flag step follows,
// from becomes 14, and the last take adds c.
std::vector<Step> Keys(const std::string& text) {
  std::vector<Step> steps;
  size_t from = 0;
  // The script up to each of the editor's own names goes through the shared
  // vocabulary; those names become their flag steps.
  auto take = [&](size_t to) {
    for (const testing_support::ScriptKey& k : testing_support::ParseKeyScript(text.substr(from, to - from)))
      steps.push_back(Press(k.ch, k.scan));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    // A doubled brace is left in the text for ParseKeyScript; skipping both keeps the second from
    // being read as the start of a name.
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    size_t e = text.find('}', i);
    if (e == std::string::npos) break;
    if (Step flag = FlagStep(text.substr(i + 1, e - i - 1))) {
      // The pending text must be taken before the flag step is added and before from moves, or the
      // keys would run out of order.
      take(i);
      steps.push_back(flag);
      from = e + 1;
    }
    i = e;
  }
  take(text.size());
  return steps;
}

// Only the pointer is captured, so *out must outlive the run; a second Snap into it replaces the
// first.
Step Snap(std::vector<std::string>* out, int left, int top, int right, int bottom) {
  return [=] { *out = grid::Text(left, top, right, bottom); };
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Step> operator+(std::vector<Step> a, const Step& b) {
  a.push_back(b);
  return a;
}

void EditorTest::SetUp() {
  grid::StartScreen();
  testing_support::CatchHalts();
  pc::SetIdleLimit(20000);
  pc::SetHeapBudget(int64_t(64) << 20);
  InitTableEngine();
  InitForms();
  InitDialogs();
  InitMemo();
  InitPicker();
  MemoWordWrap = false;
  scratch_ = std::make_unique<testing_support::ScratchDir>("editor_test");
  dir_ = scratch_->path();
  InitEditor();
  ErrorScreenOn = false;
}

void EditorTest::TearDown() {
  grid::OnEachWait({});
  // Work areas are closed while the scratch directory still exists.
  CloseAllWorkAreas();
  pc::ResetFileFaults();
  pc::SetHeapBudget(int64_t(64) << 20);
  scratch_.reset();
  testing_support::ReleaseHalts();
}

void EditorTest::Edit(const std::string& options, const std::vector<Step>& steps) {
  // The script must end with keys that leave the editor, since EditFile returns only then. The
  // steps often refer to locals of the test, so they are dropped afterwards.
  grid::OnEachWait(steps);
  EditFile(options);
  grid::OnEachWait({});
}

void EditorTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string EditorTest::ReadFile(const std::string& name) {
  // A missing file reads as an empty string; Exists tells the two apart.
  std::ifstream in(dir_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool EditorTest::Exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

void SmallWindow() { SetEditorWindow(1, 1, 80, 8, 1, " T "); }

std::vector<std::string> TextRows() { return grid::Text(2, 3, 79, 7); }

std::string StatusRow() { return grid::Text(2, 2, 79, 2)[0]; }

bool BoxHasLine(const std::vector<std::string>& screen, const std::string& line) {
  const std::string bars[] = {"\u2502", "\u2551"};
  for (const std::string& row : screen) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 <= row.size(); ++i)
      for (const std::string& bar : bars)
        if (row.compare(i, 3, bar) == 0) at.push_back(i);
    // Each pair of neighbouring bars is tried, so a box drawn over the editor's own frame is found
    // too. From "  Find: " s = 2 and e = 6 give "Find:". A blank inside is skipped, so an empty
    // line never matches.
    for (size_t k = 0; k + 1 < at.size(); ++k) {
      std::string inside = row.substr(at[k] + 3, at[k + 1] - at[k] - 3);
      size_t s = inside.find_first_not_of(' '), e = inside.find_last_not_of(' ');
      if (s != std::string::npos && inside.substr(s, e - s + 1) == line) return true;
    }
  }
  return false;
}

std::vector<std::string> Screen() { return grid::Text(1, 1, 80, 25); }

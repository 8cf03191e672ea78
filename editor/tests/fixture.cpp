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

namespace {

Step Press(uint8_t ch, uint8_t scan, uint8_t shift = 0) {
  return [=] {
    if (shift) pc::SetKeyFlags(uint8_t((pc::KeyFlags() & ~0x03) | shift));
    else pc::SetKeyFlags(uint8_t(pc::KeyFlags() & ~0x03));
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

Step Named(const std::string& n) {
  struct K { const char* name; uint8_t ch, scan; };
  static const K kNames[] = {
      {"Enter", 13, pc::kScanEnter}, {"Esc", 27, pc::kScanEsc}, {"Tab", 9, pc::kScanTab},
      {"BS", 8, pc::kScanBackspace}, {"Up", 0, pc::kScanUp}, {"Down", 0, pc::kScanDown},
      {"Left", 0, pc::kScanLeft}, {"Right", 0, pc::kScanRight}, {"Home", 0, pc::kScanHome},
      {"End", 0, pc::kScanEnd}, {"PgUp", 0, pc::kScanPgUp}, {"PgDn", 0, pc::kScanPgDn},
      {"Ins", 0, pc::kScanIns}, {"Del", 0, pc::kScanDel}, {"CtrlLeft", 0, pc::kScanCtrlLeft},
      {"CtrlRight", 0, pc::kScanCtrlRight}, {"CtrlPgUp", 0, pc::kScanCtrlPgUp},
      {"CtrlPgDn", 0, pc::kScanCtrlPgDn}, {"CtrlEnd", 0, pc::kScanCtrlEnd}};
  for (const K& k : kNames)
    if (n == k.name) return Press(k.ch, k.scan);
  if (n == "ScrollLock")
    return [] { pc::SetKeyFlags(uint8_t(pc::KeyFlags() ^ pc::kFlagScrollLock)); };
  if (n.size() == 2 && n[0] == '^') return Press(pc::CtrlKey(n[1]), pc::ScanCodeOf(uint8_t(n[1] | 0x20)));
  if (n.size() == 3 && n.substr(0, 2) == "A-") return Press(0, pc::ScanCodeOf(uint8_t(n[2] | 0x20)));
  if (n.rfind("LShift+", 0) == 0) return Press(0, ArrowScan(n.substr(7)), pc::kFlagLeftShift);
  if (n.rfind("RShift+", 0) == 0) return Press(0, ArrowScan(n.substr(7)), pc::kFlagRightShift);
  if (n.rfind("S-F", 0) == 0) return Press(0, pc::ShiftFunctionScan(std::atoi(n.c_str() + 3)));
  if (n[0] == 'F') return Press(0, pc::FunctionScan(std::atoi(n.c_str() + 1)));
  ADD_FAILURE() << "unknown key name {" << n << "}";
  return [] {};
}

}  // namespace

std::vector<Step> Keys(const std::string& text) {
  std::vector<Step> steps;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      size_t e = text.find('}', i);
      steps.push_back(Named(text.substr(i + 1, e - i - 1)));
      i = e;
    } else {
      steps.push_back(Press(static_cast<uint8_t>(text[i]), 0));
    }
  }
  return steps;
}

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
  unsetenv("COUNTRY");
  grid::StartScreen();
  pc::SetHaltHook([](int code) { FAIL() << "program halted with " << code; });
  pc::SetIdleLimit(20000);
  pc::SetHeapBudget(int64_t(64) << 20);
  InitTableEngine();
  InitForms();
  InitDialogs();
  InitMemo();
  InitPicker();
  MemoWordWrap = false;
  old_dir_ = std::filesystem::current_path();
  char tmpl[] = "/tmp/editor_test_XXXXXX";
  dir_ = mkdtemp(tmpl);
  std::filesystem::current_path(dir_);
  InitEditor();
  ErrorScreenOn = false;
}

void EditorTest::TearDown() {
  grid::OnEachWait({});
  CloseAllWorkAreas();
  pc::ResetFileFaults();
  pc::SetHeapBudget(int64_t(64) << 20);
  std::filesystem::current_path(old_dir_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  pc::SetHaltHook(nullptr);
}

void EditorTest::Edit(const std::string& options, const std::vector<Step>& steps) {
  grid::OnEachWait(steps);
  EditFile(options);
  grid::OnEachWait({});
}

void EditorTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string EditorTest::ReadFile(const std::string& name) {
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
    for (size_t k = 0; k + 1 < at.size(); ++k) {
      std::string inside = row.substr(at[k] + 3, at[k + 1] - at[k] - 3);
      size_t s = inside.find_first_not_of(' '), e = inside.find_last_not_of(' ');
      if (s != std::string::npos && inside.substr(s, e - s + 1) == line) return true;
    }
  }
  return false;
}

std::vector<std::string> Screen() { return grid::Text(1, 1, 80, 25); }

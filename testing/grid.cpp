/*
 * Reads the 80-column cell buffer as text, attributes or raw values, and drives the program under
 * test while it waits for keys. Tests queue actions with OnEachWait, or with AtFirstWait, which
 * wraps a capture and a key script into one such action. The queue and IdleProc are shared state:
 * the hook takes one action per wait and unhooks itself when none is left. StartScreen comes
 * first, since it empties the queue.
 */
#include "testing/grid.h"

#include <functional>
#include <sstream>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "testing/engines.h"

namespace grid {
namespace {

// Encodes in one to three bytes, enough up to U+FFFF: the box line U+2500 becomes E2 94 80.
void AppendUtf8(std::string& s, char32_t u) {
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Rows and columns count from 1, the buffer from 0: row 2, column 3 is cell 82. Nothing is
// range-checked, so callers stay within the screen.
pc::Cell& At(int row, int col) { return pc::VideoCells()[(row - 1) * 80 + (col - 1)]; }

std::vector<std::function<void()>> g_idle_actions;
void IdleTrampoline() {
  if (g_idle_actions.empty()) {
    IdleProc = nullptr;
    return;
  }
  // The action leaves the queue before it runs, because it may itself call OnEachWait and replace
  // the queue.
  auto action = std::move(g_idle_actions.front());
  g_idle_actions.erase(g_idle_actions.begin());
  // Unhooked before the last action runs; doing it afterwards would wipe out a hook that the
  // action had just set.
  if (g_idle_actions.empty()) IdleProc = nullptr;
  action();
}

}  // namespace

std::vector<std::string> Text(int left, int top, int right, int bottom) {
  std::vector<std::string> rows;
  for (int r = top; r <= bottom; ++r) {
    std::string s;
    for (int c = left; c <= right; ++c) AppendUtf8(s, pc::Cp437ToUnicode(At(r, c).ch));
    rows.push_back(s);
  }
  return rows;
}

std::vector<std::string> Attrs(int left, int top, int right, int bottom, const std::map<uint8_t, char>& legend) {
  std::vector<std::string> rows;
  for (int r = top; r <= bottom; ++r) {
    std::string s;
    for (int c = left; c <= right; ++c) {
      auto it = legend.find(At(r, c).attr);
      s += it == legend.end() ? '?' : it->second;
    }
    rows.push_back(s);
  }
  return rows;
}

std::string RowBytes(int row, int left, int right) {
  std::string s;
  for (int c = left; c <= right; ++c) s += static_cast<char>(At(row, c).ch);
  return s;
}

::testing::AssertionResult Same(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << "grids differ (" << actual.size() << " rows, expected " << expected.size() << "):\n";
  size_t n = std::max(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i) {
    std::string a = i < actual.size() ? actual[i] : "<none>";
    std::string e = i < expected.size() ? expected[i] : "<none>";
    out << (a == e ? "    " : " >> ") << "row " << i << "\n      expected |" << e << "|\n";
    if (a != e) out << "      actual   |" << a << "|\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

void Fill(char ch, uint8_t attr) {
  pc::Cell* cells = pc::VideoCells();
  for (int i = 0; i < 80 * pc::VideoRows(); ++i) cells[i] = {static_cast<uint8_t>(ch), attr};
}

std::vector<uint16_t> Snapshot() {
  std::vector<uint16_t> v;
  pc::Cell* cells = pc::VideoCells();
  // Character in the low byte, attribute in the high byte: 'A' in 07h gives 0741h.
  for (int i = 0; i < 80 * pc::VideoRows(); ++i) v.push_back(cells[i].ch | cells[i].attr << 8);
  return v;
}

void StartScreen(bool mono) {
  testing_support::StartEngines(testing_support::kScreen, mono);
  g_idle_actions.clear();
  Fill(' ', 0x07);
}

void Type(const std::vector<Key>& keys) {
  for (const Key& k : keys) pc::PushKey(k.ch, k.scan ? k.scan : pc::ScanCodeOf(k.ch));
}

void AtFirstWait(std::vector<std::string>* text_out, int left, int top, int right, int bottom, std::vector<Key> script,
                 std::vector<std::string>* attrs_out, std::map<uint8_t, char> legend) {
  // Captured by value, as the action runs after this call has returned. The two output pointers
  // are copied only as pointers, so their targets must live until that wait. The screen is
  // captured before the keys are typed.
  OnEachWait({[=] {
    if (text_out) *text_out = Text(left, top, right, bottom);
    if (attrs_out) *attrs_out = Attrs(left, top, right, bottom, legend);
    Type(script);
  }});
}

void OnEachWait(std::vector<std::function<void()>> actions) {
  // Replaces actions that have not run yet rather than adding to them.
  g_idle_actions = std::move(actions);
  IdleProc = g_idle_actions.empty() ? nullptr : IdleTrampoline;
}

}  // namespace grid

// One start for the tests of every folder: the test platform, the runtime
// core and the engine-wide settings at their start, then the engines and
// screen modules the test uses.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

// The engines and screen modules StartEngines starts (bits of a mask).
enum Engine : unsigned {
  kWindows = 1u << 0,        // the window stack (InitWindows)
  kScreenModules = 1u << 1,  // menus, the clock, dialogs (with the windows)
  kTables = 1u << 2,         // the table engine
  kIndexes = 1u << 3,        // the index engine (with the tables)
  kMemos = 1u << 4,          // the memo store (with the tables)
  kVirtualFiles = 1u << 5,   // the virtual files (with the tables)
  kForms = 1u << 6,          // GET and READ (with the windows)
};
constexpr unsigned kScreen = kWindows | kScreenModules;

// A test's start, the same for every fixture: the test platform (colour,
// or monochrome when mono), the manual clock; the runtime core started, so no
// error is pending (ErrorNumber 0, no context), no error-screen hook, idle
// procedure or help procedure is set; the error screen off; COUNTRY unset and
// the US national settings (date format 0 without century, '.' and ',');
// then each engine and screen module of `engines` started, lower layers
// first, together with the ones it needs.
void StartEngines(unsigned engines, bool mono = false);

// Creates the table `name` with one C field NAME of `width` characters and
// one record per row (a row starting with '*' is the rest of it, deleted),
// and leaves it open in the current work area. REQUIRES: the table engine.
void MakeNameTable(const std::string& name, const std::vector<std::string>& rows, int width = 8);

}  // namespace testing_support

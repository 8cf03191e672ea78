// The shared part of the fuzz targets (see fuzz_support.h).
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "index/index.h"
#include "memo/memo.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace fuzz {

void EnterScratchDirectory() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string tmpl = (std::filesystem::temp_directory_path() / "paginor-fuzz-XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  if (dir == nullptr) std::abort();
  std::filesystem::current_path(dir);
  // The directory goes when the fuzzer ends.
  static std::string keep = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(keep, ec);
  });
}

namespace {

void StartPlatform() {
  pc::StartTestPlatform();
  // Halt (which nothing here should reach with the error screen off) would
  // end the fuzzer: make it a failure that shows.
  pc::SetHaltHook([](int code) {
    std::fprintf(stderr, "unexpected Halt(%d)\n", code);
    std::abort();
  });
  // A budget small enough that a header claiming huge sizes meets error 217
  // instead of taking the machine's memory.
  pc::SetHeapBudget(int64_t(64) << 20);
}

void StartData() {
  InitTableEngine();
  InitIndexEngine();
  InitMemo();
  ErrorScreenOn = false;
  ErrorScreenHook = nullptr;
  ErrorNumber = 0;
}

}  // namespace

void StartEngine() {
  StartPlatform();
  StartData();
}

void StartEngineWithScreen() {
  StartPlatform();
  InitRuntimeCore();
  InitWindows();
  InitMenus();
  InitClock();
  StartData();
  InitDialogs();
  ErrorScreenOn = false;
  ErrorNumber = 0;
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void ClearScratch() {
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    std::error_code ec;
    std::filesystem::remove_all(e.path(), ec);
  }
}

}  // namespace fuzz

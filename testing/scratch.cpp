/*
 * Gives tests a current directory of their own, an exception in place of a halt, and a descriptor
 * count, all of it process-wide state.
 */
#include "testing/scratch.h"

#include <cstdlib>
#include <filesystem>

#include "platform/exitchain.h"

namespace testing_support {

ScratchDir::ScratchDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
  // mkdtemp fills in the six X's within tmpl itself.
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) std::abort();
  path_ = made;
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(path_, ec);
}

void CatchHalts() {
  pc::SetHaltHook([](int code) { throw Halted{code}; });
}

void ReleaseHalts() { pc::SetHaltHook(nullptr); }

int OpenFileDescriptors() {
  int n = 0;
  // The walk's own descriptor is counted too, so compare two results.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace testing_support

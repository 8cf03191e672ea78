// Scratch directories and the halt catcher for tests.
#pragma once
#include <string>

namespace testing_support {

// A fresh directory under /tmp that is the current directory while the
// object lives; the previous current directory comes back and the directory
// is removed with everything in it when it is destroyed.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "paginor_test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // The directory's absolute path, and a name inside it.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string old_;
};

// What the halt catcher throws: pc::Halt(code) ended the program.
struct Halted {
  int code;
};
// From now on pc::Halt throws Halted instead of ending the process (the exit
// handlers still run first); ReleaseHalts gives the process its exit back.
void CatchHalts();
void ReleaseHalts();

// The file descriptors this process has open (for tests that check that a
// run gives its handles back).
int OpenFileDescriptors();

}  // namespace testing_support

// The data-directory lock: modes that share and modes that refuse, the
// release, and the probe that creates nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dirlock.h"
#include "platform/files.h"

namespace {

class DirLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/paginor-dirlock.XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The lock belongs to the process and would outlast the test, so it is given up before its
    // directory goes.
    pc::ReleaseDirLock();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(DirLock, HeldModesRefuseOrShareAsFlockDoes) {
  using M = pc::DirLockMode;
  // A probe sees even the lock this process took itself. Only shared against shared goes together;
  // an exclusive lock on either side refuses.
  struct Case {
    M taken, probed;
    bool held;
  } cases[] = {
      {M::kExclusive, M::kExclusive, true},
      {M::kExclusive, M::kShared, true},
      {M::kShared, M::kExclusive, true},
      {M::kShared, M::kShared, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pc::TakeDirLock(dir_, c.taken), 0);
    EXPECT_EQ(pc::DirLockHeld(dir_, c.probed), c.held) << int(c.taken) << " probed " << int(c.probed);
    pc::ReleaseDirLock();
    // The exclusive probe is the strictest one: it would report a leftover lock of either mode.
    EXPECT_FALSE(pc::DirLockHeld(dir_, pc::DirLockMode::kExclusive));
  }
}

TEST_F(DirLock, TheLockFileStaysAndAMissingDirectoryIsRefused) {
  EXPECT_FALSE(pc::DirLockHeld(dir_));
  EXPECT_FALSE(pc::FileExists(dir_ + "/PAGINOR.LCK")) << "the probe created the lock file";
  ASSERT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive), 0);
  EXPECT_TRUE(pc::FileExists(dir_ + "/PAGINOR.LCK"));
  pc::ReleaseDirLock();
  EXPECT_TRUE(pc::FileExists(dir_ + "/PAGINOR.LCK"));
  // 3 is the DOS number for a path not found; no directory is created for the lock.
  EXPECT_EQ(pc::TakeDirLock(dir_ + "/none", pc::DirLockMode::kExclusive), 3);
}

TEST_F(DirLock, TakingAnotherDirectoryReleasesTheFirst) {
  std::string other = dir_ + "/other";
  ASSERT_EQ(pc::MakeDir(other), 0);
  ASSERT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive), 0);
  // A process holds one directory at a time, so no release is needed between the two calls.
  ASSERT_EQ(pc::TakeDirLock(other, pc::DirLockMode::kExclusive), 0);
  EXPECT_FALSE(pc::DirLockHeld(dir_));
  EXPECT_TRUE(pc::DirLockHeld(other));
}

}  // namespace

// The data-directory lock: modes that share and modes that refuse, a holder
// in another process, a lock that holds whatever is done to the files of the
// directory, read-only directories, and a lock that leaves nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dirlock.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

class DirLock : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/paginor-dirlock.XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    pc::ReleaseDirLock();
    std::system(("chmod -R u+rwx '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

TEST_F(DirLock, NothingIsCreatedAndAMissingDirectoryIsRefused) {
  EXPECT_FALSE(pc::DirLockHeld(dir_));
  ASSERT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive), 0);
  EXPECT_TRUE(Names().empty()) << Names().front();
  pc::ReleaseDirLock();
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(pc::TakeDirLock(dir_ + "/none", pc::DirLockMode::kExclusive), 3);
  std::ofstream(dir_ + "/PAGNOR.DBF") << "x";
  EXPECT_EQ(pc::TakeDirLock(dir_ + "/PAGNOR.DBF", pc::DirLockMode::kExclusive), 3) << "a file is no directory";
}

// Removing or replacing every file of the directory, the old lock file of
// earlier versions among them, does not free the lock.
TEST_F(DirLock, HoldsWhateverHappensToTheFilesInside) {
  std::ofstream(dir_ + "/" + pc::kDirLockFile) << "";
  std::ofstream(dir_ + "/PAGNOR.DBF") << "table";
  ASSERT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive), 0);
  fs::remove(dir_ + "/" + pc::kDirLockFile);
  fs::remove(dir_ + "/PAGNOR.DBF");
  EXPECT_TRUE(pc::DirLockHeld(dir_, pc::DirLockMode::kShared));
  std::ofstream(dir_ + "/" + pc::kDirLockFile) << "";  // a new lock file, as an older version would make
  EXPECT_TRUE(pc::DirLockHeld(dir_, pc::DirLockMode::kShared));
  EXPECT_TRUE(pc::DirLockHeld(dir_ + "/.", pc::DirLockMode::kExclusive)) << "another name of the same directory";
}

// A shared lock needs no write access: read-only files in a read-only
// directory, which keeps its listing.
TEST_F(DirLock, SharedInAReadOnlyDirectory) {
  std::ofstream(dir_ + "/PAGNOR.DBF") << "table";
  ASSERT_EQ(::chmod((dir_ + "/PAGNOR.DBF").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  ASSERT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kShared), 0);
  EXPECT_TRUE(pc::DirLockHeld(dir_, pc::DirLockMode::kExclusive));
  EXPECT_FALSE(pc::DirLockHeld(dir_, pc::DirLockMode::kShared));
  EXPECT_EQ(Names(), std::vector<std::string>{"PAGNOR.DBF"});
}

// A holder in another process refuses the lock until that process ends,
// however it ends.
TEST_F(DirLock, AHolderInAnotherProcessRefusesItUntilItEnds) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char ok = pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive), 33);
  EXPECT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kShared), 33);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(pc::TakeDirLock(dir_, pc::DirLockMode::kExclusive), 0);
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

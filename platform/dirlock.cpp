// The data-directory lock over flock(2) on PAGINOR.LCK.
#include "platform/dirlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {
namespace {

// An open descriptor stands for the lock held by this process, and -1 means none. TakeDirLock
// gives up the earlier lock before it looks at the new directory, so a failed call leaves nothing
// held. DirLockHeld probes through a descriptor of its own and leaves the held one alone.
int g_lock_fd = -1;

std::string LockPath(const std::string& dir) {
  std::string d = dir.empty() ? "." : dir;
  if (d.back() != '/') d += '/';
  return d + kDirLockFile;
}

int OperationOf(DirLockMode mode) { return mode == DirLockMode::kShared ? LOCK_SH : LOCK_EX; }

bool IsDirectory(const std::string& dir) {
  struct stat st;
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int TakeDirLock(const std::string& dir, DirLockMode mode) {
  ReleaseDirLock();
  if (!IsDirectory(dir)) return 3;
  int fd = ::open(LockPath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock file that cannot be opened for writing can still be locked, as flock works on a
  // read-only descriptor.
  if (fd < 0) fd = ::open(LockPath(dir).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 5;
  while (::flock(fd, OperationOf(mode) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);
    return 33;
  }
  g_lock_fd = fd;
  return 0;
}

void ReleaseDirLock() {
  if (g_lock_fd < 0) return;
  ::close(g_lock_fd);  // closing the only descriptor releases the flock
  g_lock_fd = -1;
}

bool DirLockHeld(const std::string& dir, DirLockMode mode) {
  int fd = ::open(LockPath(dir).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
  // Success means the probe itself has the lock for a moment, until the close below.
  while (::flock(fd, OperationOf(mode) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    held = true;
    break;
  }
  ::close(fd);
  return held;
}

}  // namespace pc

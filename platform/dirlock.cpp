// The data-directory lock over flock(2) on the directory.
#include "platform/dirlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace pc {
namespace {

// An open descriptor stands for the lock held by this process, and -1 means none. TakeDirLock
// gives up the earlier lock before it looks at the new directory, so a failed call leaves nothing
// held. DirLockHeld probes through a descriptor of its own and leaves the held one alone.
int g_lock_fd = -1;

int OperationOf(DirLockMode mode) { return mode == DirLockMode::kShared ? LOCK_SH : LOCK_EX; }

// The directory opened for the lock, or -1 with the DOS error in *err.
int OpenDirectory(const std::string& dir, int* err) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) *err = errno == ENOENT || errno == ENOTDIR ? 3 : 5;
  return fd;
}

// flock without waiting: 0 taken, 33 refused by another holder, 5 when the
// file system cannot lock it.
int Flock(int fd, DirLockMode mode) {
  while (::flock(fd, OperationOf(mode) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? 33 : 5;
  }
  return 0;
}

}  // namespace

int TakeDirLock(const std::string& dir, DirLockMode mode) {
  ReleaseDirLock();
  int err = 0;
  int fd = OpenDirectory(dir, &err);
  if (fd < 0) return err;
  if (int rc = Flock(fd, mode)) {
    ::close(fd);
    return rc;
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
  int err = 0;
  int fd = OpenDirectory(dir, &err);
  if (fd < 0) return false;
  bool held = Flock(fd, mode) == 33;
  ::close(fd);
  return held;
}

}  // namespace pc

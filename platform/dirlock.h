// The data-directory lock: one advisory lock per data directory, so that the
// full-screen program and the command-line import never work on the same
// files at once, and an export never reads files that are being changed.
//
// The lock is flock(2) on the file PAGINOR.LCK in the data directory (created
// empty, mode 0644, when missing; never removed, so that two processes always
// lock the same inode). The full-screen program and import take it exclusive;
// export takes it shared, so several exports may run together. The lock goes
// with the process: a killed run never leaves a stale lock, and the lock file
// is not inherited by programs the process starts (close-on-exec).
#pragma once
#include <string>

namespace pc {

constexpr const char* kDirLockFile = "PAGINOR.LCK";

enum class DirLockMode { kShared, kExclusive };

// Takes the lock of directory dir in the given mode without waiting. Returns
// 0 when taken (held until ReleaseDirLock or the end of the process);
// 33 (lock violation) when another holder refuses it; 3 when dir does not
// exist; 5 when the lock file can be neither opened nor created. A process
// holds at most one directory lock: taking another releases the first.
int TakeDirLock(const std::string& dir, DirLockMode mode);
// Releases the lock taken by TakeDirLock; nothing when none is held.
void ReleaseDirLock();
// True when the lock of dir is held in a mode that refuses `mode` by any
// open lock (this process's own included, through another open of the file).
// Only probes: a directory without PAGINOR.LCK is not locked, and no file is
// created.
bool DirLockHeld(const std::string& dir, DirLockMode mode = DirLockMode::kExclusive);

}  // namespace pc

// The data-directory lock: one advisory lock per data directory, so that the
// full-screen program and the command-line import never work on the same
// files at once, and an export never reads files that are being changed.
//
// The lock is flock(2) on the data directory itself, opened read-only: a
// directory cannot be removed or replaced while it holds files, so the lock
// always names the inode the program works in, whatever is done to the
// files inside it; it needs no write access (an export of a catalog on
// read-only files in a read-only directory takes it) and leaves no file
// behind. The full-screen program and import take it exclusive; export takes
// it shared, so several exports may run together. The lock goes with the
// process: a killed run never leaves a stale lock, and the descriptor is not
// inherited by programs the process starts (close-on-exec).
#pragma once
#include <string>

namespace pc {

// The lock file of earlier versions (a flock on it was the lock). It is no
// longer created or looked at; a directory may still hold one.
constexpr const char* kDirLockFile = "PAGINOR.LCK";

enum class DirLockMode { kShared, kExclusive };

// Takes the lock of directory dir in the given mode without waiting. Returns
// 0 when taken (held until ReleaseDirLock or the end of the process);
// 33 (lock violation) when another holder refuses it; 3 when dir does not
// exist or is no directory; 5 when it cannot be opened for reading, or its
// file system keeps no such locks. A process holds at most one directory
// lock: taking another releases the first.
int TakeDirLock(const std::string& dir, DirLockMode mode);
// Releases the lock taken by TakeDirLock; nothing when none is held.
void ReleaseDirLock();
// True when the lock of dir is held in a mode that refuses `mode` by any
// open lock (this process's own included, through another open of the
// directory). Only probes: nothing is created or changed.
bool DirLockHeld(const std::string& dir, DirLockMode mode = DirLockMode::kExclusive);

}  // namespace pc

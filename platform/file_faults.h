// The fault backend of the file services: the test platform's file system.
//
// It hands every call on to the POSIX backend (tests work in scratch
// directories on the real disk) and counts it; a test can arm it to
//   - fail the nth following call of chosen kinds with any DOS error
//     (FailFileCall; "the nth file-changing call" is kChangingFileCalls),
//   - cut the nth following write short after a number of bytes (CutFileWrite),
//   - run out of disk space after a number of bytes that grow files
//     (SetDiskSpace; DiskFree then reports what is left).
// A failed call does nothing on the disk. Every arming is for the current
// test only: StartTestPlatform and ResetFileFaults disarm everything and set
// the counts to 0. The controls install the fault backend when another one is
// active, so they also work in a program that started the real platform.
#pragma once
#include <cstdint>

namespace pc {

// The kinds of call the backend receives, as bits of a mask.
enum FileCall : uint32_t {
  kCallOpen = 1u << 0,        // FileOpen
  kCallCreate = 1u << 1,      // FileCreate
  kCallClose = 1u << 2,       // FileClose
  kCallRead = 1u << 3,        // FileRead
  kCallWrite = 1u << 4,       // FileWrite
  kCallSeek = 1u << 5,        // FileSeek
  kCallSize = 1u << 6,        // FileSize
  kCallTruncate = 1u << 7,    // FileTruncate
  kCallFlush = 1u << 8,       // FileCommit
  kCallRemove = 1u << 9,      // FileDelete
  kCallRename = 1u << 10,     // FileRename
  kCallFind = 1u << 11,       // FindFiles
  kCallGetTime = 1u << 12,    // GetFileTime
  kCallSetTime = 1u << 13,    // SetFileTime
  kCallChangeDir = 1u << 14,  // ChangeDir
  kCallMakeDir = 1u << 15,    // MakeDir
  kCallRemoveDir = 1u << 16,  // RemoveDir
  kCallDiskFree = 1u << 17,   // DiskFree (it has no error to fail with: a
                              // failed one reports -1, "cannot be told")
  kCallView = 1u << 18,       // FileView (a failed one is no failure its
                              // caller reports: it reads the file instead)
};
// Every call that can report an error (all but DiskFree and FileView).
// FileExists, ResolveName, SameFile and CurrentDir are never counted.
constexpr uint32_t kAnyFileCall = (kCallDiskFree << 1) - 1 - kCallDiskFree;
// The calls that change what is on the disk.
constexpr uint32_t kChangingFileCalls =
    kCallCreate | kCallWrite | kCallTruncate | kCallRemove | kCallRename | kCallSetTime | kCallMakeDir | kCallRemoveDir;

// The nth following call (counting from 1) whose kind is in `calls` fails
// with dos_error and does nothing; later calls succeed again. n <= 0 or
// dos_error 0 disarms it. One such fault is armed at a time.
void FailFileCall(int n, int dos_error, uint32_t calls = kAnyFileCall);
// The nth following FileWrite writes only its first `keep` bytes and reports
// them as written (a short write, as a full disk gives); n <= 0 disarms it.
void CutFileWrite(int n, uint32_t keep);
// From now on the disk holds only `bytes` more bytes: a write that would grow
// files past them writes what fits and reports the short count, and DiskFree
// reports what is left (whatever path it is asked about). Truncating a file
// gives its bytes back; removing one does not. A negative value: the real
// disk again.
void SetDiskSpace(int64_t bytes);
// Bytes left under SetDiskSpace, -1 on the real disk.
int64_t DiskSpaceLeft();
// Calls of the kinds in `calls` since the platform started or the counts
// were last reset, failed ones included.
int64_t FileCallCount(uint32_t calls = kAnyFileCall);
// Bytes handed back by FileRead and FileReadAt calls since then.
int64_t FileBytesRead();
// Disarms every fault, gives back the real disk and sets the counts to 0.
void ResetFileFaults();

}  // namespace pc

// DOS file services over POSIX files, reporting DOS error numbers.
//
// Every call returns 0 on success or a DOS error number (2 file not found,
// 3 path not found, 4 too many open files, 5 access denied, 6 invalid handle,
// 15 invalid drive, 16 cannot remove current directory, 17 not same device,
// 18 no more files, 19 write-protected, 21 not ready, 29 write fault,
// 30 read fault, 32 sharing violation, 39 disk full, 80 file exists).
// Names are used as given; when the exact name is missing, a name that differs
// only in letter case in the same directory is used (a memo file written as
// "pagnor.dbt" is found when "PAGNOR.DBT" is asked for). This holds for every
// component of a path, so a path upper-cased as a whole reaches the file too;
// compare such names with SameFile (device and inode), never as text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

using Handle = int;
enum OpenMode { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum Seek { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

int FileOpen(const std::string& name, OpenMode mode, Handle* h);
int FileCreate(const std::string& name, Handle* h);  // truncates or creates
int FileClose(Handle h);
int FileRead(Handle h, void* buf, uint32_t n, uint32_t* got);
// A full disk (or a file grown past the size the system allows) gives 0 with
// *put < n: a short write, as DOS reports it; the caller raises its own error.
int FileWrite(Handle h, const void* buf, uint32_t n, uint32_t* put);
int FileSeek(Handle h, int64_t off, Seek whence, int64_t* pos);
// Reads up to n bytes from position off (fewer only at the end of the file)
// without moving the file position: one call where FileSeek and FileRead
// would take two. *got is 0 when off is at or beyond the end.
int FileReadAt(Handle h, int64_t off, void* buf, uint32_t n, uint32_t* got);
// A read-only view of the whole of an open file as it is now, mapped into
// memory: *data points at its *size bytes. The view is kept and handed out
// again while the file keeps its size (a file that grew or shrank is mapped
// anew); closing the handle gives it back. What is written to the file,
// through any handle, shows in the view. The bytes stay valid until the next
// FileView, FileTruncate or FileClose of the handle, as long as no one cuts
// the file shorter meanwhile. An empty file, or a backend that cannot map,
// gives an error (1, invalid function, when mapping is not offered): the
// caller reads the file instead.
int FileView(Handle h, const uint8_t** data, int64_t* size);

// Whole transfers: a read or write of exactly n bytes, where a short one is an
// error of its own. They give the error of the failing call, or short_error
// when fewer than n bytes came (the end of the file) or went (a full disk):
// by default the runtime's 100 "Disk read error" and 101 "Disk write error".
// The ...At forms first seek to off from the start of the file (the position
// is then after the bytes moved; FileReadAt above leaves it where it was).
constexpr int kShortRead = 100;
constexpr int kShortWrite = 101;
// The DOS error of a full disk, for callers that report a short write so.
constexpr int kDiskFull = 39;
int FileReadAll(Handle h, void* buf, uint32_t n, int short_error = kShortRead);
int FileWriteAll(Handle h, const void* buf, uint32_t n, int short_error = kShortWrite);
int ReadAt(Handle h, int64_t off, void* buf, uint32_t n, int short_error = kShortRead);
// The whole transfer of FileReadAt: n bytes from off, the file position left
// where it was.
int FileReadAllAt(Handle h, int64_t off, void* buf, uint32_t n, int short_error = kShortRead);
int WriteAt(Handle h, int64_t off, const void* buf, uint32_t n, int short_error = kShortWrite);
int FileSize(Handle h, int64_t* size);
int FileTruncate(Handle h, int64_t size);  // DOS: write 0 bytes at position
int FileCommit(Handle h);                  // fsync (DOS 68h)
// Starts a commit of what was written to the file so far that nothing waits
// for (so that a later FileCommit finds less to wait for). A hint: it
// changes nothing that can be read and reports no error.
void FileStartWriteback(Handle h);
int FileDelete(const std::string& name);
int FileRename(const std::string& from, const std::string& to);  // atomic replace
bool FileExists(const std::string& name);
// The name as it exists on disk (after the case-tolerant lookup of each
// component), or the name unchanged when it exists as given; components from
// the first one that has no match on are kept as given.
std::string ResolveName(const std::string& name);
// True when both names refer to the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The whole contents of a file, a named pipe or a device such as
// /dev/stdin, read in pieces until its end. 0 or the DOS error of the first
// call that failed (*text then holds what was read before it).
int ReadWholeFile(const std::string& name, std::string* text);
// Writes text as the whole contents of name (created or truncated). 0, or the
// DOS error of the call that failed; a short write is 39 (disk full).
int WriteWholeFile(const std::string& name, const std::string& text);
// name made absolute against the current directory; "" and "-" unchanged.
std::string AbsolutePath(const std::string& name);

// File date and time in DOS packed form (date: (y-1980)<<9 | m<<5 | d;
// time: h<<11 | min<<5 | s/2).
int GetFileTime(Handle h, uint16_t* date, uint16_t* time);
int SetFileTime(Handle h, uint16_t date, uint16_t time);

// Directory search (DOS 4Eh/4Fh) with a wildcard pattern (* and ?, letter case
// ignored) and attributes (01 read-only, 02 hidden, 04 system, 10h directory,
// 20h archive). Returns the matches in directory order, sorted by name.
struct DirEntry {
  std::string name;
  uint8_t attr;
  uint32_t size;
  uint16_t date, time;
};
int FindFiles(const std::string& pattern, uint8_t attr, std::vector<DirEntry>* out);

int64_t DiskFree(const std::string& path_on_disk);  // bytes free on its file system
std::string CurrentDir();
int ChangeDir(const std::string& dir);
int MakeDir(const std::string& dir);
int RemoveDir(const std::string& dir);
// The full name of the running program's own file (/proc/self/exe, links
// followed), empty when the system cannot tell it.
std::string ProgramFile();

// The DOS country code: from the locale's territory (en_US 1, en_GB 44,
// fr_FR 33, de_DE 49, es_ES 34, it_IT 39, ...), 1 when unknown. The COUNTRY
// environment variable is read by the runtime, not here.
int DosCountryCode();

// ---- The backend under the file services --------------------------------
// Every file service above is a thin wrapper over one table of operations,
// the active backend: the POSIX backend in the program, the fault backend
// (platform/file_faults.h) on the test platform, which hands each call on to
// the POSIX backend unless a test armed a fault. The wrappers set the outputs
// to their empty values (handle -1, 0 bytes, no entries) before the call, so a
// backend that fails need not touch them. Names reach the backend as the
// program gives them; the backend does the case-tolerant lookup.
class FileBackend {
 public:
  virtual ~FileBackend() = default;
  // Opens an existing file, or with create creates it (truncating one that
  // exists) for reading and writing; *h is the new handle on success.
  virtual int Open(const std::string& name, OpenMode mode, bool create, Handle* h) = 0;
  virtual int Close(Handle h) = 0;
  // Reads up to n bytes (fewer only at the end of the file).
  virtual int Read(Handle h, void* buf, uint32_t n, uint32_t* got) = 0;
  // Reads up to n bytes from position off; the file position need not move
  // (by default a seek and a read).
  virtual int ReadAt(Handle h, int64_t off, void* buf, uint32_t n, uint32_t* got) {
    int64_t pos = 0;
    if (int e = SeekTo(h, off, kFromStart, &pos)) return e;
    return Read(h, buf, n, got);
  }
  // The kept view of FileView; by default none (1, invalid function).
  virtual int View(Handle h, const uint8_t** data, int64_t* size) {
    (void)h, (void)data, (void)size;
    return 1;
  }
  // Writes n bytes; a full disk is 0 with *put < n (see FileWrite).
  virtual int Write(Handle h, const void* buf, uint32_t n, uint32_t* put) = 0;
  virtual int SeekTo(Handle h, int64_t off, pc::Seek whence, int64_t* pos) = 0;
  virtual int SizeOf(Handle h, int64_t* size) = 0;
  virtual int Truncate(Handle h, int64_t size) = 0;
  virtual int Flush(Handle h) = 0;  // to the disk (fsync)
  // FileStartWriteback's hint; nothing by default.
  virtual void StartWriteback(Handle) {}
  virtual int Remove(const std::string& name) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // The directory search, first and next at once: every match, by name.
  virtual int Find(const std::string& pattern, uint8_t attr, std::vector<DirEntry>* out) = 0;
  // Bytes free on the file system of the path, -1 when it cannot be told.
  virtual int64_t DiskFree(const std::string& path) = 0;
  virtual int GetTime(Handle h, uint16_t* date, uint16_t* time) = 0;
  virtual int SetTime(Handle h, uint16_t date, uint16_t time) = 0;
  virtual int ChangeDir(const std::string& dir) = 0;
  virtual int MakeDir(const std::string& dir) = 0;
  virtual int RemoveDir(const std::string& dir) = 0;
  // Queries that change nothing and report no error.
  virtual std::string CurrentDir() = 0;
  virtual std::string Resolve(const std::string& name) = 0;
  virtual bool IsFile(const std::string& name) = 0;  // exists and is no directory
  virtual bool Same(const std::string& a, const std::string& b) = 0;
};

// The POSIX backend (lives as long as the process).
FileBackend& PosixFileBackend();
// The backend every file service uses from now on; nullptr: the POSIX
// backend. REQUIRES: b outlives its use; handles opened through one backend
// are not handed to another. StartPlatform installs the POSIX backend,
// StartTestPlatform the fault backend.
void SetFileBackend(FileBackend* b);
FileBackend& ActiveFileBackend();

}  // namespace pc

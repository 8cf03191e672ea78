// The POSIX backend of the file services: DOS error numbers from errno and
// the case-tolerant name lookup.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace pc {
namespace {

// The handles and views below are used by the calls of every thread (a
// report's writer writes while the report reads): each use holds g_tables.
std::mutex g_tables;
// Carries out the file operations with POSIX system calls, using the file descriptor itself as the
// handle. Names are first matched to the spelling on disk by Resolve, then given to the system.
// Open records its descriptor in g_open and Close removes it; operations on a handle refuse one
// that is not recorded with error 6 before they reach the system. Failures become DOS numbers
// through DosError, except where a method knows better what an errno means in its place.
std::set<int> g_open;  // handles opened through this backend

// The kept views of FileView, by handle: the mapping and its length.
struct Mapping {
  void* at;
  size_t length;
};
std::map<int, Mapping> g_views;

// With g_tables held.
void DropView(int h) {
  auto it = g_views.find(h);
  if (it == g_views.end()) return;
  munmap(it->second.at, it->second.length);
  g_views.erase(it);
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The result is never empty and can go straight to stat: "a/b.dbt" gives "a", "b.dbt" gives "."
// and "/b.dbt" gives "/".
std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, so bytes above 127 must be cast to unsigned char
    // first.
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  }
  return true;
}

// errno -> DOS error number. `writing` picks the write-fault code for EIO.
int DosError(int err, bool writing = false) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EINVAL: return 5;
    case ENODEV:
    case ENXIO: return 15;
    case EBUSY: return 32;
    case EXDEV: return 17;
    case EROFS: return 19;
    case EIO: return writing ? 29 : 30;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EEXIST: return 80;
    case ESPIPE: return 25;
    default: return 31;  // general failure
  }
}

// ENOENT for a name whose directory is missing is "path not found".
int MissingError(const std::string& name) {
  std::string dir = DirOf(name);
  struct stat st;
  // stat follows links, so a link to a directory will do; a parent that is a plain file gives 3 as
  // well.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
  return 2;
}

// The caller's errno comes in as a value, because the stat in MissingError may overwrite the
// global one.
int OpenError(const std::string& name, int err) {
  if (err == ENOENT) return MissingError(name);
  return DosError(err);
}

bool KnownHandle(Handle h) {
  std::lock_guard<std::mutex> lock(g_tables);
  return g_open.count(h) != 0;
}

// Local broken-down time of a file time, and back.
void PackTime(time_t t, uint16_t* date, uint16_t* time) {
  struct tm tm;
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  // The year field has seven bits counted from 1980, so it covers 1980 to 2107. Earlier times
  // become 1 January 1980, 00:00.
  if (year < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;
    *time = 0;
    return;
  }
  // Only the year is held back; month, day and time stay. A larger year would not fit in the
  // 16-bit date.
  if (year > 2107) year = 2107;
  *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Reverses PackTime. Date 7279 is 15 March 1994: 7279 >> 9 is 14, so tm_year is 94; the month bits
// hold 3, stored as 2 because tm_mon counts from 0; the low five bits give 15.
time_t UnpackTime(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  // Seconds are kept in steps of two, so an odd one does not survive the round trip: 59 is packed
  // as 29 and comes back as 58.
  tm.tm_sec = (time & 31) * 2;
  // Lets mktime find out whether daylight saving time applied on that date; a fixed 0 would shift
  // summer times by an hour.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// DOS wildcard match: '*' any run, '?' one character, letter case ignored;
// "*.*" also matches names without a dot.
bool Match(const char* p, const char* s) {
  for (;;) {
    if (*p == '\0') return *s == '\0';
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return true;
      // Also covers a prefix before the star: for "PAG*.*" and "PAGNOR" the rest "NOR" has no dot,
      // so it matches.
      if (p[0] == '.' && p[1] == '*' && p[2] == '\0' && std::strchr(s, '.') == nullptr) return true;
      // Tries the rest of the pattern at each position. "*.dbt" against "a.b.dbt" fails at
      // ".b.dbt" and succeeds at ".dbt".
      for (const char* t = s; *t; ++t) {
        if (Match(p, t)) return true;
      }
      return Match(p, s + std::strlen(s));
    }
    if (*s == '\0') {
      // "NAME.*" matches "NAME" as DOS does.
      return p[0] == '.' && p[1] == '*' && p[2] == '\0';
    }
    if (*p != '?' && std::tolower((unsigned char)*p) != std::tolower((unsigned char)*s)) return false;
    ++p;
    ++s;
  }
}

// The entry of `dir` whose name equals `name` but for letter case (the first
// in byte order when there are several); "" when none. With want_dir only
// directories count.
std::string CaseVariant(const std::string& dir, const std::string& name, bool want_dir) {
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be read counts as having no match; Resolve then keeps the name as
  // given, and the system call that follows reports the error.
  if (d == nullptr) return "";
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // readdir promises no order, so the scan goes on to the end and keeps the smallest name;
    // otherwise the choice between "Memo" and "memo" could vary.
    if (!SameNoCase(n, name) || (!best.empty() && n >= best)) continue;
    if (want_dir) {
      struct stat st;
      std::string full = dir == "/" ? "/" + n : dir + "/" + n;
      // stat, not lstat, so that a link to a directory can stand in the middle of a path.
      if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    }
    best = n;
  }
  closedir(d);
  return best;
}

class PosixFiles final : public FileBackend {
 public:
  int Open(const std::string& name, OpenMode mode, bool create, Handle* h) override;
  int Close(Handle h) override;
  int Read(Handle h, void* buf, uint32_t n, uint32_t* got) override;
  int ReadAt(Handle h, int64_t off, void* buf, uint32_t n, uint32_t* got) override;
  int View(Handle h, const uint8_t** data, int64_t* size) override;
  int Write(Handle h, const void* buf, uint32_t n, uint32_t* put) override;
  int SeekTo(Handle h, int64_t off, pc::Seek whence, int64_t* pos) override;
  int SizeOf(Handle h, int64_t* size) override;
  int Truncate(Handle h, int64_t size) override;
  int Flush(Handle h) override;
  void StartWriteback(Handle h) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Find(const std::string& pattern, uint8_t attr, std::vector<DirEntry>* out) override;
  int64_t DiskFree(const std::string& path_on_disk) override;
  int GetTime(Handle h, uint16_t* date, uint16_t* time) override;
  int SetTime(Handle h, uint16_t date, uint16_t time) override;
  int ChangeDir(const std::string& dir) override;
  int MakeDir(const std::string& dir) override;
  int RemoveDir(const std::string& dir) override;
  std::string CurrentDir() override;
  std::string Resolve(const std::string& name) override;
  bool IsFile(const std::string& name) override;
  bool Same(const std::string& a, const std::string& b) override;
};

// Each component that is missing as written is replaced by the entry of its
// directory that differs from it only in letter case, so a path upper-cased
// as a whole ("/HOME/ANN/ARTICLES/PAGNOR.DBT") still reaches the file on disk.
// From the first component that has no such entry on, the rest is kept as
// given (a file about to be created keeps the spelling it was given).
std::string PosixFiles::Resolve(const std::string& name) {
  // A name that exists as written wins over any variant, and the common case needs no directory
  // scan.
  if (name.empty() || Exists(name)) return name;
  std::string out;
  bool resolving = true;
  size_t i = 0;
  while (i < name.size()) {
    // Slashes are copied one at a time, so double and trailing ones stay as they were.
    if (name[i] == '/') {
      out.push_back('/');
      ++i;
      continue;
    }
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string part = name.substr(i, j - i);
    // Each part is tested behind the prefix already corrected. If the disk has "data/pagnor.dbt",
    // "DATA/PAGNOR.DBT" first turns DATA into data, then looks for PAGNOR.DBT inside data.
    if (resolving && part != "." && part != ".." && !Exists(out + part)) {
      // Drops the slash at the end of the prefix, but keeps "/" for the root and uses "." when
      // there is no prefix yet.
      std::string dir = out.empty() ? "." : (out.size() > 1 && out.back() == '/' ? out.substr(0, out.size() - 1) : out);
      // When more of the path follows, only a directory will do, so a file that differs only in
      // case is passed over.
      std::string variant = CaseVariant(dir, part, j < name.size());
      if (variant.empty()) {
        resolving = false;
      } else {
        part = variant;
      }
    }
    out += part;
    i = j;
  }
  return out;
}

int PosixFiles::Open(const std::string& name, OpenMode mode, bool create, Handle* h) {
  int flags = create ? O_RDWR | O_CREAT | O_TRUNC : mode == kRead ? O_RDONLY : mode == kWrite ? O_WRONLY : O_RDWR;
  std::string real = Resolve(name);
  struct stat st;
  if (stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 5;
  int fd = open(real.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return OpenError(real, errno);
  {
    std::lock_guard<std::mutex> lock(g_tables);
    g_open.insert(fd);
  }
  *h = fd;
  return 0;
}

int PosixFiles::Close(Handle h) {
  {
    std::lock_guard<std::mutex> lock(g_tables);
    if (g_open.count(h) == 0) return 6;
    DropView(h);
    g_open.erase(h);
  }
  if (close(h) != 0 && errno != EINTR) return DosError(errno, true);
  return 0;
}

// Reads up to n bytes, at the file position (off < 0) or from off, until
// they are all there or the end of the file comes.
static int ReadUntilDone(int h, int64_t off, void* buf, uint32_t n, uint32_t* got) {
  uint32_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = off < 0 ? read(h, p + done, n - done) : pread(h, p + done, n - done, off_t(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got) *got = done;
      return errno == EBADF ? 5 : DosError(errno);
    }
    if (r == 0) break;
    done += uint32_t(r);
  }
  if (got) *got = done;
  return 0;
}

int PosixFiles::Read(Handle h, void* buf, uint32_t n, uint32_t* got) {
  if (!KnownHandle(h)) return 6;
  return ReadUntilDone(h, -1, buf, n, got);
}

int PosixFiles::ReadAt(Handle h, int64_t off, void* buf, uint32_t n, uint32_t* got) {
  if (!KnownHandle(h)) return 6;
  if (off < 0) return 25;  // as a seek before the start of the file
  return ReadUntilDone(h, off, buf, n, got);
}

// A shared read-only mapping of the whole file, kept while the file keeps its
// size: a later search over the same table finds its pages mapped already.
int PosixFiles::View(Handle h, const uint8_t** data, int64_t* size) {
  if (!KnownHandle(h)) return 6;
  struct stat st;
  if (fstat(h, &st) != 0) return DosError(errno);
  std::lock_guard<std::mutex> lock(g_tables);
  if (!S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > SIZE_MAX) {
    DropView(h);
    return 1;
  }
  const size_t length = size_t(st.st_size);
  auto it = g_views.find(h);
  if (it == g_views.end() || it->second.length != length) {
    DropView(h);
    void* at = mmap(nullptr, length, PROT_READ, MAP_SHARED, h, 0);
    if (at == MAP_FAILED) return errno == ENOMEM ? 8 : DosError(errno);
    it = g_views.emplace(h, Mapping{at, length}).first;
  }
  *data = static_cast<const uint8_t*>(it->second.at);
  *size = int64_t(length);
  return 0;
}

int PosixFiles::Write(Handle h, const void* buf, uint32_t n, uint32_t* put) {
  if (!KnownHandle(h)) return 6;
  uint32_t done = 0;
  const char* p = static_cast<const char*>(buf);
  // With n = 0 the loop is skipped and the file keeps its length; cutting it is left to Truncate.
  // When a disk fills up, one turn may write a part and the next one fail, and done still holds
  // the right total.
  while (done < n) {
    ssize_t r = write(h, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (put) *put = done;
      // A full disk is a short write, as DOS reports it: the caller sees
      // fewer bytes written (its "disk write error"), not an error code.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
      return errno == EBADF ? 5 : DosError(errno, true);
    }
    done += uint32_t(r);
  }
  if (put) *put = done;
  return 0;
}

int PosixFiles::SeekTo(Handle h, int64_t off, pc::Seek whence, int64_t* pos) {
  if (!KnownHandle(h)) return 6;
  int w = whence == kFromStart ? SEEK_SET : whence == kFromCurrent ? SEEK_CUR : SEEK_END;
  off_t r = lseek(h, off_t(off), w);
  // For lseek EINVAL means a position before the start of the file, reported as seek error 25. A
  // position past the end is accepted.
  if (r < 0) return errno == EINVAL ? 25 : DosError(errno);
  if (pos) *pos = int64_t(r);
  return 0;
}

int PosixFiles::SizeOf(Handle h, int64_t* size) {
  if (!KnownHandle(h)) return 6;
  struct stat st;
  if (fstat(h, &st) != 0) return DosError(errno);
  *size = int64_t(st.st_size);
  return 0;
}

int PosixFiles::Truncate(Handle h, int64_t size) {
  if (!KnownHandle(h)) return 6;
  {
    std::lock_guard<std::mutex> lock(g_tables);
    DropView(h);
  }
  if (ftruncate(h, off_t(size)) != 0) return errno == EINVAL || errno == EBADF ? 5 : DosError(errno, true);
  return 0;
}

int PosixFiles::Flush(Handle h) {
  if (!KnownHandle(h)) return 6;
  // EINVAL and EROFS say that the descriptor does not support syncing, which is not treated as a
  // failure.
  if (fsync(h) != 0 && errno != EINVAL && errno != EROFS) return DosError(errno, true);
  return 0;
}

// The disk's own cache is made to keep what was written, too: a commit on a
// thread of its own, over a handle of its own, that nothing waits for.
void PosixFiles::StartWriteback(Handle h) {
  if (!KnownHandle(h)) return;
  int fd = dup(h);
  if (fd < 0) return;
  try {
    std::thread([fd] {
      fsync(fd);
      close(fd);
    }).detach();
  } catch (const std::system_error&) {
    close(fd);
  }
}

int PosixFiles::Remove(const std::string& name) {
  std::string real = Resolve(name);
  struct stat st;
  // lstat looks at the name itself, so a link to a directory is not refused and unlink removes
  // just the link.
  if (lstat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 5;
  if (unlink(real.c_str()) != 0) return OpenError(real, errno);
  return 0;
}

int PosixFiles::Rename(const std::string& from, const std::string& to) {
  std::string real_from = Resolve(from);
  // The target is resolved too: renaming to "PAGNOR.DBT" replaces an existing "pagnor.dbt" and
  // does not put a second file beside it.
  std::string real_to = Resolve(to);
  // rename reports ENOENT for a missing source and for a missing target directory alike. Ruling
  // out the source first lets the ENOENT below stand for the target.
  if (!Exists(real_from)) return MissingError(real_from);
  if (rename(real_from.c_str(), real_to.c_str()) != 0) {
    if (errno == ENOENT) return 3;  // the target's directory is missing
    return DosError(errno, true);
  }
  return 0;
}

bool PosixFiles::IsFile(const std::string& name) {
  struct stat st;
  std::string real = Resolve(name);
  // stat follows links, so a dangling link is no file, and neither is a link to a directory.
  return stat(real.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFiles::Same(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // A name that cannot be found equals nothing, not even itself.
  if (stat(Resolve(a).c_str(), &sa) != 0 || stat(Resolve(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int PosixFiles::GetTime(Handle h, uint16_t* date, uint16_t* time) {
  if (!KnownHandle(h)) return 6;
  struct stat st;
  if (fstat(h, &st) != 0) return DosError(errno);
  PackTime(st.st_mtime, date, time);
  return 0;
}

int PosixFiles::SetTime(Handle h, uint16_t date, uint16_t time) {
  if (!KnownHandle(h)) return 6;
  time_t t = UnpackTime(date, time);
  // mktime reports failure as -1; setting that would date the file to the second before 1970 began
  // (UTC).
  if (t == time_t(-1)) return 5;
  struct timespec ts[2];
  ts[0].tv_sec = t;
  ts[0].tv_nsec = 0;
  // Entry 0 is the access time and entry 1 the modification time; both get the same value.
  ts[1] = ts[0];
  if (futimens(h, ts) != 0) return DosError(errno, true);
  return 0;
}

int PosixFiles::Find(const std::string& pattern, uint8_t attr, std::vector<DirEntry>* out) {
  size_t slash = pattern.find_last_of('/');
  // The directory part goes through the case-tolerant lookup; the mask
  // ignores letter case anyway.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : Resolve(pattern.substr(0, slash)));
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // A pattern that ends in a slash lists the whole directory.
  if (mask.empty()) mask = "*.*";
  std::string prefix = slash == std::string::npos ? "" : (slash == 0 ? "/" : dir + "/");
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? 3 : DosError(errno);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!Match(mask.c_str(), name.c_str())) continue;
    struct stat st;
    if (stat((prefix + name).c_str(), &st) != 0) continue;  // dangling link
    uint8_t a = 0;
    bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir)
      a |= 0x10;
    else if (S_ISREG(st.st_mode))
      a |= 0x20;
    else
      a |= 0x04;  // devices, pipes: system files
    // A leading dot stands for the hidden attribute. With attr 10h a directory ".x" has 12h and is
    // skipped for its 02h bit; "." and ".." are exempt, so asking for directories is enough to get
    // them.
    if (name[0] == '.' && name != "." && name != "..") a |= 0x02;
    if (access((prefix + name).c_str(), W_OK) != 0) a |= 0x01;
    // Normal files and read-only/archive files always match; hidden, system
    // and directory entries only when asked for.
    if ((a & 0x16 & ~attr) != 0) continue;
    // The root directory shows no "." and "..", as on a DOS disk.
    if ((name == "." || name == "..") && (dir == "/" || !(attr & 0x10))) continue;
    DirEntry de;
    de.name = name;
    de.attr = a;
    // The field has 32 bits; a larger file shows the highest value instead of a size wrapped round
    // to something small.
    de.size = st.st_size > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
    PackTime(st.st_mtime, &de.date, &de.time);
    out->push_back(de);
  }
  closedir(d);
  std::sort(out->begin(), out->end(), [](const DirEntry& x, const DirEntry& y) { return x.name < y.name; });
  // An empty result is reported as "no more files", so 0 means at least one entry.
  return out->empty() ? 18 : 0;
}

int64_t PosixFiles::DiskFree(const std::string& path_on_disk) {
  std::string p = path_on_disk.empty() ? "." : Resolve(path_on_disk);
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // A path that does not exist yet, such as a file about to be written, is answered for its
    // parent directory. An existing file can be asked about directly.
    if (stat(p.c_str(), &st) != 0) p = DirOf(p);
  }
  struct statvfs vfs;
  if (statvfs(p.c_str(), &vfs) != 0) return -1;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
  // first so that the product is formed in 64 bits.
  return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

std::string PosixFiles::CurrentDir() {
  char buf[PATH_MAX];
  // getcwd fails when the path is too long for the buffer or the directory is gone; "." still
  // names the current directory.
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

int PosixFiles::ChangeDir(const std::string& dir) {
  std::string real = Resolve(dir);
  // The name is itself a directory path, so a missing one is "path not found" (3) and not "file
  // not found" (2).
  if (chdir(real.c_str()) != 0) return errno == ENOENT || errno == ENOTDIR ? 3 : DosError(errno);
  return 0;
}

int PosixFiles::MakeDir(const std::string& dir) {
  // Because of Resolve, "DATA" beside an existing "data" becomes "data" and fails with EEXIST, so
  // no second directory differing only in case appears.
  if (mkdir(Resolve(dir).c_str(), 0755) != 0) {
    if (errno == EEXIST) return 5;  // DOS: access denied for an existing name
    if (errno == ENOENT) return 3;
    return DosError(errno, true);
  }
  return 0;
}

int PosixFiles::RemoveDir(const std::string& dir) {
  std::string real = Resolve(dir);
  struct stat sd, sc;
  // Compares device and inode because the current directory can be reached under many spellings.
  // The test comes before rmdir, which may well remove a directory in use.
  if (stat(real.c_str(), &sd) == 0 && stat(".", &sc) == 0 && sd.st_dev == sc.st_dev && sd.st_ino == sc.st_ino) {
    return 16;
  }
  if (rmdir(real.c_str()) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return 3;
    if (errno == EBUSY) return 16;
    return DosError(errno, true);
  }
  return 0;
}

}  // namespace

// The same object is returned every time, so its address can be kept and compared.
FileBackend& PosixFileBackend() {
  static PosixFiles backend;
  return backend;
}

}  // namespace pc

// The DOS file services: thin wrappers over the active backend, and the
// country code.
#include "platform/files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "platform/internal.h"

namespace pc {
namespace {

// Passes the file services on to whichever backend is active and builds larger transfers on top of
// them. The thin wrappers prepare the outputs, then make one backend call; the whole-transfer
// helpers call those wrappers and turn a short count into an error. ReadWholeFile and
// WriteWholeFile open, loop over pieces and close by the same route, so faults and counts of an
// installed test backend apply to them too. ProgramFile and DosCountryCode bypass the backend and
// ask the system directly. g_backend is a plain pointer without a lock, so it must not be switched
// while another thread is in a file call.
FileBackend* g_backend = nullptr;  // nullptr: the POSIX backend

}  // namespace

void SetFileBackend(FileBackend* b) { g_backend = b; }

// Looked up anew on each call, so a switch takes effect with the next file service.
FileBackend& ActiveFileBackend() { return g_backend ? *g_backend : PosixFileBackend(); }

int FileOpen(const std::string& name, OpenMode mode, Handle* h) {
  *h = -1;
  return ActiveFileBackend().Open(name, mode, false, h);
}

int FileCreate(const std::string& name, Handle* h) {
  *h = -1;
  return ActiveFileBackend().Open(name, kReadWrite, true, h);
}

int FileClose(Handle h) { return ActiveFileBackend().Close(h); }

int FileRead(Handle h, void* buf, uint32_t n, uint32_t* got) {
  uint32_t none = 0;
  // A null got is redirected to a local, so backends can write through the pointer without testing
  // it.
  if (got == nullptr) got = &none;
  *got = 0;
  return ActiveFileBackend().Read(h, buf, n, got);
}

int FileReadAt(Handle h, int64_t off, void* buf, uint32_t n, uint32_t* got) {
  uint32_t none = 0;
  if (got == nullptr) got = &none;
  *got = 0;
  return ActiveFileBackend().ReadAt(h, off, buf, n, got);
}

int FileView(Handle h, const uint8_t** data, int64_t* size) {
  *data = nullptr;
  *size = 0;
  return ActiveFileBackend().View(h, data, size);
}

int FileWrite(Handle h, const void* buf, uint32_t n, uint32_t* put) {
  uint32_t none = 0;
  if (put == nullptr) put = &none;
  *put = 0;
  return ActiveFileBackend().Write(h, buf, n, put);
}

int FileSeek(Handle h, int64_t off, Seek whence, int64_t* pos) {
  int64_t none = 0;
  return ActiveFileBackend().SeekTo(h, off, whence, pos ? pos : &none);
}

int FileReadAll(Handle h, void* buf, uint32_t n, int short_error) {
  uint32_t got = 0;
  int err = FileRead(h, buf, n, &got);
  // The call's own error wins; short_error is used only when the call succeeded. Asking for 512
  // bytes with 200 left before the end gives 100 by default. There is no second attempt for the
  // rest.
  if (err == 0 && got != n) err = short_error;
  return err;
}

int FileWriteAll(Handle h, const void* buf, uint32_t n, int short_error) {
  uint32_t put = 0;
  int err = FileWrite(h, buf, n, &put);
  // As in FileReadAll, a short count matters only when the write itself reported success; the
  // bytes that did go stay in the file.
  if (err == 0 && put != n) err = short_error;
  return err;
}

int ReadAt(Handle h, int64_t off, void* buf, uint32_t n, int short_error) {
  int err = FileSeek(h, off, kFromStart, nullptr);
  return err != 0 ? err : FileReadAll(h, buf, n, short_error);
}

int FileReadAllAt(Handle h, int64_t off, void* buf, uint32_t n, int short_error) {
  uint32_t got = 0;
  int err = FileReadAt(h, off, buf, n, &got);
  if (err == 0 && got != n) err = short_error;
  return err;
}

int WriteAt(Handle h, int64_t off, const void* buf, uint32_t n, int short_error) {
  // The seek and the write are two separate backend calls, so nothing else may move this handle's
  // position between them. A failed seek returns before anything is written.
  int err = FileSeek(h, off, kFromStart, nullptr);
  return err != 0 ? err : FileWriteAll(h, buf, n, short_error);
}

int FileSize(Handle h, int64_t* size) { return ActiveFileBackend().SizeOf(h, size); }
int FileTruncate(Handle h, int64_t size) { return ActiveFileBackend().Truncate(h, size); }
int FileCommit(Handle h) { return ActiveFileBackend().Flush(h); }
void FileStartWriteback(Handle h) { ActiveFileBackend().StartWriteback(h); }
int FileDelete(const std::string& name) { return ActiveFileBackend().Remove(name); }

int FileRename(const std::string& from, const std::string& to) { return ActiveFileBackend().Rename(from, to); }

bool FileExists(const std::string& name) { return ActiveFileBackend().IsFile(name); }
std::string ResolveName(const std::string& name) { return ActiveFileBackend().Resolve(name); }
bool SameFile(const std::string& a, const std::string& b) { return ActiveFileBackend().Same(a, b); }

int ReadWholeFile(const std::string& name, std::string* text) {
  text->clear();
  Handle h = -1;
  if (int rc = FileOpen(name, kRead, &h)) return rc;
  int64_t size = 0;
  // The size only saves reallocations. A failure or a 0, as a pipe may give, is ignored, because
  // the loop finds the end by reading.
  if (FileSize(h, &size) == 0 && size > 0) text->reserve(static_cast<size_t>(size));
  constexpr uint32_t kPiece = 1u << 20;
  int rc = 0;
  for (;;) {
    size_t at = text->size();
    // The text grows by a full piece to give the read room, then shrinks to what came. After a
    // failed read it therefore ends with real data and not with padding.
    text->resize(at + kPiece);
    uint32_t got = 0;
    rc = FileRead(h, text->data() + at, kPiece, &got);
    text->resize(at + got);
    // A short piece does not end the loop; only a read of 0 bytes does. A file of 2.5 MiB thus
    // takes at least four reads, the last one empty.
    if (rc != 0 || got == 0) break;
  }
  int closed = FileClose(h);
  // The file is closed on every path after the open, and an earlier read error takes precedence
  // over one from closing.
  return rc ? rc : closed;
}

int WriteWholeFile(const std::string& name, const std::string& text) {
  Handle h = -1;
  if (int rc = FileCreate(name, &h)) return rc;
  int rc = 0;
  // Empty text skips the loop, leaving a file that was created or truncated and nothing more.
  for (size_t at = 0; at < text.size() && rc == 0;) {
    // Pieces of at most 1 MiB keep the length within uint32_t: 3,000,000 bytes go out as
    // 1,048,576, 1,048,576 and 902,848.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size() - at, 1u << 20));
    uint32_t put = 0;
    rc = FileWrite(h, text.data() + at, n, &put);
    // Setting rc ends the loop; without it, a full disk that takes 0 bytes would leave at
    // unchanged and repeat the same write forever.
    if (rc == 0 && put < n) rc = kDiskFull;
    at += put;
  }
  int closed = FileClose(h);
  return rc ? rc : closed;
}

std::string AbsolutePath(const std::string& name) {
  if (name.empty() || name == "-" || name[0] == '/') return name;
  std::string dir = CurrentDir();
  // The test avoids a doubled slash when the current directory is the root. The names are only
  // joined as text: "." and ".." stay in the result.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

int GetFileTime(Handle h, uint16_t* date, uint16_t* time) { return ActiveFileBackend().GetTime(h, date, time); }

int SetFileTime(Handle h, uint16_t date, uint16_t time) { return ActiveFileBackend().SetTime(h, date, time); }

int FindFiles(const std::string& pattern, uint8_t attr, std::vector<DirEntry>* out) {
  out->clear();
  return ActiveFileBackend().Find(pattern, attr, out);
}

int64_t DiskFree(const std::string& path_on_disk) { return ActiveFileBackend().DiskFree(path_on_disk); }
std::string CurrentDir() { return ActiveFileBackend().CurrentDir(); }
int ChangeDir(const std::string& dir) { return ActiveFileBackend().ChangeDir(dir); }
int MakeDir(const std::string& dir) { return ActiveFileBackend().MakeDir(dir); }
int RemoveDir(const std::string& dir) { return ActiveFileBackend().RemoveDir(dir); }

std::string ProgramFile() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminating zero, hence the explicit length below. A result that fills the
  // buffer may have been cut off, so it counts as unknown.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return "";
  return std::string(buf, static_cast<size_t>(n));
}

int DosCountryCode() {
  const char* names[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"};
  std::string loc;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // The first variable that is set and not empty decides alone. With LC_ALL=C and LANG=de_DE the
    // search stops at "C", which has no territory, and the result is 1.
    if (v != nullptr && *v != '\0') {
      loc = v;
      break;
    }
  }
  // language_TERRITORY.codeset@modifier
  size_t us = loc.find('_');
  // Two characters must follow the underscore: "en_US" has us = 2 and passes with 5 > 5 false,
  // while "en_U" gives 5 > 4 and returns 1.
  if (us == std::string::npos || us + 3 > loc.size()) return 1;
  std::string t = loc.substr(us + 1, 2);
  // The cast is needed because toupper is undefined for negative char values other than EOF.
  for (char& c : t) c = char(std::toupper((unsigned char)c));
  std::string lang = loc.substr(0, us);
  static const struct {
    const char* territory;
    int code;
  } kCodes[] = {
      {"US", 1},   {"CA", 2},  {"GB", 44}, {"IE", 353}, {"FR", 33},  {"DE", 49},  {"ES", 34},  {"IT", 39},  {"NL", 31},
      {"BE", 32},  {"CH", 41}, {"AT", 43}, {"DK", 45},  {"SE", 46},  {"NO", 47},  {"FI", 358}, {"IS", 354}, {"PT", 351},
      {"BR", 55},  {"MX", 52}, {"AR", 54}, {"AU", 61},  {"NZ", 64},  {"ZA", 27},  {"JP", 81},  {"KR", 82},  {"CN", 86},
      {"TW", 886}, {"RU", 7},  {"PL", 48}, {"CZ", 42},  {"SK", 42},  {"HU", 36},  {"GR", 30},  {"TR", 90},  {"IL", 972},
      {"IN", 91},  {"YU", 38}, {"HR", 38}, {"SI", 38},  {"LU", 352}, {"SA", 785},
  };
  // This must come before the table, where CA is 2: "en_CA" gives 1 and "fr_CA" goes on to 2. The
  // language is compared in lower case as written, unlike the territory.
  if (t == "CA" && lang != "fr") return 1;  // English Canada uses the US settings
  for (const auto& c : kCodes) {
    if (t == c.territory) return c.code;
  }
  return 1;
}

}  // namespace pc

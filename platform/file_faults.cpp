// The fault backend: the POSIX backend with counted calls, armed failures,
// short writes and a disk of a chosen size; safe to call from several threads.
#include "platform/file_faults.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/files.h"
#include "platform/internal.h"

namespace pc {
namespace {

// Runs file operations through the POSIX backend while a test counts them, makes chosen ones fail,
// or limits the disk. A counted operation takes the mutex, goes through Enter, which counts it and
// may answer with the armed error, and only then reaches real(). Open, Write and Truncate also
// keep the simulated space budget in space_ up to date. The free functions at the end are the
// controls: those that arm something go through Armed(), which installs this backend first, while
// those that read or reset state go straight to Faults().
constexpr int kCallKinds = 19;  // bits of FileCall

// The mutex is not recursive, so a method that holds it must not call another locking method of
// this class. Inner steps, such as the size lookup in Write, go to real() instead, which also
// keeps them out of the counts.
class FaultFiles final : public FileBackend {
 public:
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_.fill(0);
    bytes_read_ = 0;
    fail_left_ = 0;
    fail_error_ = 0;
    fail_calls_ = 0;
    cut_left_ = 0;
    cut_keep_ = 0;
    space_ = -1;
  }
  // Any argument that disarms clears all three fields together. Fail(3, 5, kCallWrite) lets two
  // writes through and makes the third return 5; calls of other kinds in between do not move the
  // countdown.
  void Fail(int n, int dos_error, uint32_t calls) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool on = n > 0 && dos_error != 0 && calls != 0;
    fail_left_ = on ? n : 0;
    fail_error_ = on ? dos_error : 0;
    fail_calls_ = on ? calls : 0;
  }
  void Cut(int n, uint32_t keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    cut_left_ = n > 0 ? n : 0;
    cut_keep_ = keep;
  }
  void SetSpace(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every negative value becomes -1, so space_ >= 0 is the one test for a limited disk.
    space_ = bytes < 0 ? -1 : bytes;
  }
  int64_t Space() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return space_;
  }
  int64_t BytesRead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_read_;
  }
  int64_t Count(uint32_t calls) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t n = 0;
    for (int i = 0; i < kCallKinds; ++i) {
      if (calls & (1u << i)) n += counts_[size_t(i)];
    }
    return n;
  }

  int Open(const std::string& name, OpenMode mode, bool create, Handle* h) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Creating and opening both arrive here but are counted as different kinds, so a fault armed
    // for kCallOpen alone leaves creates untouched.
    if (int e = Enter(create ? kCallCreate : kCallOpen)) return e;
    if (create && space_ >= 0) {
      // The bytes of the file that is truncated come back.
      Handle old = -1;
      int64_t size = 0;
      // The size is taken through a separate read-only handle before the real create empties the
      // file. A missing file fails to open here and adds nothing to the budget.
      if (real().Open(name, kRead, false, &old) == 0) {
        if (real().SizeOf(old, &size) == 0) space_ += size;
        real().Close(old);
      }
    }
    return real().Open(name, mode, create, h);
  }
  int Close(Handle h) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallClose)) return e;
    return real().Close(h);
  }
  int Read(Handle h, void* buf, uint32_t n, uint32_t* got) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallRead)) return e;
    // The count goes into a local first, so got may be null and bytes_read_ still grows by what
    // was read, even when the read ends in an error.
    uint32_t done = 0;
    int rc = real().Read(h, buf, n, &done);
    if (got) *got = done;
    bytes_read_ += done;
    return rc;
  }
  int ReadAt(Handle h, int64_t off, void* buf, uint32_t n, uint32_t* got) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallRead)) return e;
    uint32_t done = 0;
    int rc = real().ReadAt(h, off, buf, n, &done);
    if (got) *got = done;
    bytes_read_ += done;
    return rc;
  }
  int View(Handle h, const uint8_t** data, int64_t* size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bytes seen through a view are not added to bytes_read_; only Read and ReadAt do that.
    if (int e = Enter(kCallView)) return e;
    return real().View(h, data, size);
  }
  int Write(Handle h, const void* buf, uint32_t n, uint32_t* put) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallWrite)) return e;
    uint32_t want = n;
    // The countdown moves only for writes that Enter let through, and it hits 0 on exactly one of
    // them. The minimum keeps a large cut_keep_ from asking for more than the caller's n bytes.
    if (cut_left_ > 0 && --cut_left_ == 0) want = std::min(n, cut_keep_);
    int64_t growth = 0;
    if (space_ >= 0) {
      int64_t pos = 0, size = 0;
      if (int e = real().SeekTo(h, 0, kFromCurrent, &pos)) return e;
      if (int e = real().SizeOf(h, &size)) return e;
      // Overwriting existing bytes is free; only growth uses the budget. With size 100, space_ 10
      // and position 95, room is 15, so a write of 20 is cut to 15 and growth is 95 + 15 - 100 =
      // 10.
      int64_t room = std::max<int64_t>(size + space_ - pos, 0);
      if (int64_t(want) > room) want = uint32_t(room);
      growth = std::max<int64_t>(pos + int64_t(want) - size, 0);
    }
    int rc = real().Write(h, buf, want, put);
    // put is dereferenced here, so it must not be null; FileWrite supplies a local when its caller
    // passes none.
    if (space_ >= 0) space_ -= std::min<int64_t>(growth, *put);
    return rc;
  }
  int SeekTo(Handle h, int64_t off, pc::Seek whence, int64_t* pos) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallSeek)) return e;
    return real().SeekTo(h, off, whence, pos);
  }
  int SizeOf(Handle h, int64_t* size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallSize)) return e;
    return real().SizeOf(h, size);
  }
  int Truncate(Handle h, int64_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallTruncate)) return e;
    int64_t before = 0;
    // Growing a file past the budget is refused before the disk is touched. If the size cannot be
    // read, the test is false and the real Truncate below reports its own error.
    if (space_ >= 0 && real().SizeOf(h, &before) == 0 && size > before + space_) return kDiskFull;
    int rc = real().Truncate(h, size);
    // The difference works both ways: cutting 100 bytes to 40 returns 60 to the budget, and
    // extending 40 to 100 takes 60 from it.
    if (rc == 0 && space_ >= 0) space_ += before - size;
    return rc;
  }
  int Flush(Handle h) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallFlush)) return e;
    return real().Flush(h);
  }
  // This hint has no result to fail with and no FileCall bit, so it is passed on without lock or
  // count.
  void StartWriteback(Handle h) override { real().StartWriteback(h); }
  int Remove(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallRemove)) return e;
    return real().Remove(name);
  }
  int Rename(const std::string& from, const std::string& to) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallRename)) return e;
    return real().Rename(from, to);
  }
  int Find(const std::string& pattern, uint8_t attr, std::vector<DirEntry>* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallFind)) return e;
    return real().Find(pattern, attr, out);
  }
  int64_t DiskFree(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // An armed fault is used up here as elsewhere, but its error number is dropped because the
    // caller can only be told -1.
    if (Enter(kCallDiskFree) != 0) return -1;
    return space_ >= 0 ? space_ : real().DiskFree(path);
  }
  int GetTime(Handle h, uint16_t* date, uint16_t* time) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallGetTime)) return e;
    return real().GetTime(h, date, time);
  }
  int SetTime(Handle h, uint16_t date, uint16_t time) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallSetTime)) return e;
    return real().SetTime(h, date, time);
  }
  int ChangeDir(const std::string& dir) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallChangeDir)) return e;
    return real().ChangeDir(dir);
  }
  int MakeDir(const std::string& dir) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallMakeDir)) return e;
    return real().MakeDir(dir);
  }
  int RemoveDir(const std::string& dir) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int e = Enter(kCallRemoveDir)) return e;
    return real().RemoveDir(dir);
  }
  std::string CurrentDir() override { return real().CurrentDir(); }
  std::string Resolve(const std::string& name) override { return real().Resolve(name); }
  bool IsFile(const std::string& name) override { return real().IsFile(name); }
  bool Same(const std::string& a, const std::string& b) override { return real().Same(a, b); }

 private:
  static FileBackend& real() { return PosixFileBackend(); }

  // Calls may come from several threads (a report's writer, an import's);
  // each is counted and served whole under this.
  mutable std::mutex mutex_;

  // Counts a call of this kind; the DOS error it is to fail with, or 0.
  // Called with mutex_ held.
  int Enter(FileCall kind) {
    // kind is a single bit, so one counter moves. A new FileCall bit needs kCallKinds raised, or
    // its calls would not be counted. Counting comes before the fault test, so failed calls are
    // included.
    for (int i = 0; i < kCallKinds; ++i) {
      if (kind == (1u << i)) ++counts_[size_t(i)];
    }
    // The order of the tests matters: the decrement is last, so it runs only while a fault is
    // armed and the kind matches. With fail_left_ at 2, the first match leaves 1 and passes; the
    // second reaches 0 and falls through to fail.
    if (fail_left_ <= 0 || (fail_calls_ & kind) == 0 || --fail_left_ > 0) return 0;
    // The error is saved before the fields are cleared; clearing them makes the fault strike once.
    int e = fail_error_;
    fail_left_ = 0;
    fail_error_ = 0;
    fail_calls_ = 0;
    return e;
  }

  std::array<int64_t, kCallKinds> counts_{};
  int64_t bytes_read_ = 0;  // bytes the reads handed back
  int fail_left_ = 0;       // matching calls left up to the failing one
  int fail_error_ = 0;
  uint32_t fail_calls_ = 0;
  int cut_left_ = 0;  // writes left up to the one cut short
  uint32_t cut_keep_ = 0;
  int64_t space_ = -1;  // bytes the disk still takes, -1: the real disk
};

FaultFiles& Faults() {
  static FaultFiles backend;
  return backend;
}

// The controls act on the fault backend, so it must be the one in use.
FaultFiles& Armed() {
  // Handles pass through this backend unchanged to the POSIX one, so files opened on the POSIX
  // backend before the switch remain usable after it.
  if (&ActiveFileBackend() != &Faults()) SetFileBackend(&Faults());
  return Faults();
}

}  // namespace

namespace detail {

// The state is cleared even when the real platform starts, so no fault or count from an earlier
// test survives until a later control installs this backend again.
void ResetFiles(bool test) {
  Faults().Reset();
  SetFileBackend(test ? &Faults() : nullptr);
}

}  // namespace detail

void FailFileCall(int n, int dos_error, uint32_t calls) { Armed().Fail(n, dos_error, calls); }
void CutFileWrite(int n, uint32_t keep) { Armed().Cut(n, keep); }
void SetDiskSpace(int64_t bytes) { Armed().SetSpace(bytes); }
// Asking does not install the fault backend, so without it in use the counters simply stand still.
int64_t DiskSpaceLeft() { return Faults().Space(); }
int64_t FileCallCount(uint32_t calls) { return Faults().Count(calls); }
int64_t FileBytesRead() { return Faults().BytesRead(); }
void ResetFileFaults() { Faults().Reset(); }

}  // namespace pc

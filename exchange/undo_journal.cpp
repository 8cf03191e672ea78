// The undo journal of an import into a large catalog (see undo_journal.h).
#include "exchange/undo_journal.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/files.h"
#include "runtime/errors.h"

namespace {

// Places a layer between the program and the file system so that a run of writes can be kept or
// taken back as a whole. Begin records the old lengths and then installs State as the file
// backend; reads, writes and seeks on catalog files now go through a TrackedFile, which the
// handles open on the same file share. Commit, called once those files are closed, takes State out
// again, completes the journal and copies the held ranges into the files. RollBackUndoJournal
// needs no State: it works from the journal text alone, so it can also run in a later process.
constexpr const char* kJournal = "PAGINOR.JNL";
constexpr const char* kJournalWork = "PAGINOR.JN$";

// A write that returns 0 but stores fewer bytes than asked becomes kErrDiskWrite, so callers have
// a single code to test.
int WriteAll(pc::Handle h, const void* data, size_t n) {
  uint32_t put = 0;
  int rc = pc::FileWrite(h, data, static_cast<uint32_t>(n), &put);
  return rc != 0 ? rc : put != n ? kErrDiskWrite : 0;
}

int WriteAt(pc::Handle h, int64_t at, const void* data, size_t n) {
  int64_t pos = 0;
  if (int rc = pc::FileSeek(h, at, pc::kFromStart, &pos)) return rc;
  return WriteAll(h, data, n);
}

// One file of the catalog while the transaction runs.
struct TrackedFile {
  std::string name;      // as the journal names it
  std::string resolved;  // absolute, as the backend finds it
  // Stays -1 for a file absent at Begin. No position is below that, so writes to such a file never
  // reach Hold, and the same value tells the rollback to delete the file.
  int64_t old_length = -1;
  // The ranges neither overlap nor touch, because Hold merges those that would; Commit therefore
  // saves each old byte once.
  std::map<int64_t, std::string> held;  // bytes written over the old ones, by offset
  bool changed = false;

  // Holds data written at offset at (all of it below old_length).
  void Hold(int64_t at, const char* data, size_t n) {
    int64_t end = at + int64_t(n);
    // The ranges that touch [at, end) are merged into one.
    auto it = held.upper_bound(at);
    // upper_bound gives the first range that starts after at, so one that starts at or before it
    // is a step back. It joins only if it reaches at: with bytes 100 to 109 held, a write at 110
    // extends that range and a write at 111 starts a new one.
    if (it != held.begin()) {
      auto prev = std::prev(it);
      if (prev->first + int64_t(prev->second.size()) >= at) it = prev;
    }
    int64_t from = at, to = end;
    std::string merged;
    auto first = it;
    while (it != held.end() && it->first <= end) {
      from = std::min(from, it->first);
      to = std::max(to, it->first + int64_t(it->second.size()));
      ++it;
    }
    merged.assign(size_t(to - from), '\0');
    for (auto k = first; k != it; ++k)
      std::memcpy(merged.data() + (k->first - from), k->second.data(), k->second.size());
    // Copied last so that the newest bytes win. With 10 bytes held at 100, writing 10 bytes at 105
    // leaves one range of 15 at 100: 100 to 104 keep their held bytes, 105 to 114 are new.
    std::memcpy(merged.data() + (at - from), data, n);
    held.erase(first, it);
    held.emplace(from, std::move(merged));
  }
  // Lays the held bytes over buf, which holds the file's bytes [at, at + n).
  void Overlay(int64_t at, char* buf, size_t n) const {
    int64_t end = at + int64_t(n);
    // The range before may start ahead of the buffer and still reach into it. For a buffer at 200
    // and 20 bytes held at 190, a is 200 and b is 210, so 10 bytes are copied from index 10 of the
    // range. If it ends too early, a < b fails and nothing is copied.
    auto it = held.upper_bound(at);
    if (it != held.begin()) --it;
    for (; it != held.end() && it->first < end; ++it) {
      int64_t a = std::max(at, it->first), b = std::min(end, it->first + int64_t(it->second.size()));
      if (a < b) std::memcpy(buf + (a - at), it->second.data() + (a - it->first), size_t(b - a));
    }
  }
};

struct OpenFile {
  TrackedFile* file = nullptr;  // nullptr: not a file of the catalog
  bool writable = false;
  int64_t pos = 0;        // where the caller stands
  int64_t inner_pos = 0;  // where the handle of the backend below stands
};

}  // namespace

struct UndoTransaction::State : pc::FileBackend {
  pc::FileBackend* inner = nullptr;
  bool active = false;
  bool unsupported = false;
  // OpenFile points into this vector, so it must not grow while handles are open; Begin fills it
  // before the backend is installed.
  std::vector<TrackedFile> files;
  std::map<pc::Handle, OpenFile> open;

  // The flag is not cleared again, so the caller can still ask Unsupported at the end even if the
  // error itself was lost on the way.
  int Refuse() {
    unsupported = true;
    return kErrAccessDenied;
  }
  // Names given to Begin and names in later calls both pass through here, so a relative and an
  // absolute spelling of one file compare equal.
  std::string Absolute(const std::string& name) {
    std::string abs = !name.empty() && name[0] == '/' ? name : inner->CurrentDir() + "/" + name;
    return inner->Resolve(abs);
  }
  TrackedFile* Find(const std::string& name) {
    std::string abs = Absolute(name);
    for (TrackedFile& f : files)
      if (f.resolved == abs) return &f;
    return nullptr;
  }
  // A held write advances pos without moving the backend's handle, so the two can differ. The seek
  // is put off until a read or an append needs the real position.
  int Position(pc::Handle h, OpenFile& o) {
    if (o.inner_pos == o.pos) return 0;
    int64_t p = 0;
    int rc = inner->SeekTo(h, o.pos, pc::kFromStart, &p);
    if (rc == 0) o.inner_pos = p;
    return rc;
  }

  int Open(const std::string& name, pc::OpenMode mode, bool create, pc::Handle* h) override {
    TrackedFile* f = Find(name);
    // Creating over an existing file would drop old bytes that the journal has not saved, so the
    // file must be tracked, absent at Begin and still absent now.
    if (create && (!f || f->old_length >= 0 || inner->IsFile(f->resolved))) return Refuse();
    int rc = inner->Open(name, mode, create, h);
    if (rc == 0) {
      open[*h] = OpenFile{f, mode != pc::kRead, 0, 0};
      if (create) f->changed = true;
    }
    return rc;
  }
  int Close(pc::Handle h) override {
    // Held bytes belong to the TrackedFile, not to the handle, so they survive the close and a
    // later open reads them.
    open.erase(h);
    return inner->Close(h);
  }
  int Read(pc::Handle h, void* buf, uint32_t n, uint32_t* got) override {
    auto it = open.find(h);
    if (it == open.end() || !it->second.file) return inner->Read(h, buf, n, got);
    OpenFile& o = it->second;
    if (int rc = Position(h, o)) return rc;
    int rc = inner->Read(h, buf, n, got);
    if (rc != 0) return rc;
    // The count from the backend needs no correction: held bytes lie below old_length, and
    // Truncate never cuts the file under that.
    o.file->Overlay(o.pos, static_cast<char*>(buf), *got);
    o.pos += *got;
    o.inner_pos = o.pos;
    return 0;
  }
  int Write(pc::Handle h, const void* buf, uint32_t n, uint32_t* put) override {
    auto it = open.find(h);
    if (it == open.end() || !it->second.file) return Refuse();
    OpenFile& o = it->second;
    TrackedFile& f = *o.file;
    const char* data = static_cast<const char*>(buf);
    uint32_t below = 0;  // bytes that fall on the old bytes
    // A write across the old end is split. With old_length 1000, pos 990 and n 30, the first 10
    // bytes are held and the other 20 go to the file at 1000.
    if (o.pos < f.old_length) below = uint32_t(std::min<int64_t>(n, f.old_length - o.pos));
    if (below > 0) f.Hold(o.pos, data, below);
    f.changed = true;
    *put = below;
    o.pos += below;
    if (below < n) {
      if (int rc = Position(h, o)) return rc;
      uint32_t more = 0;
      int rc = inner->Write(h, data + below, n - below, &more);
      if (rc != 0) return rc;
      *put += more;
      o.pos += more;
      o.inner_pos = o.pos;
    }
    return 0;
  }
  int SeekTo(pc::Handle h, int64_t off, pc::Seek whence, int64_t* pos) override {
    auto it = open.find(h);
    if (it == open.end() || !it->second.file) return inner->SeekTo(h, off, whence, pos);
    OpenFile& o = it->second;
    if (whence == pc::kFromCurrent) {
      // The backend's own position may lag behind pos after a held write, so a relative seek is
      // turned into an absolute one here.
      off += o.pos;
      whence = pc::kFromStart;
    }
    int rc = inner->SeekTo(h, off, whence, pos);
    if (rc == 0) o.pos = o.inner_pos = *pos;
    return rc;
  }
  int SizeOf(pc::Handle h, int64_t* size) override { return inner->SizeOf(h, size); }
  int Truncate(pc::Handle h, int64_t size) override {
    auto it = open.find(h);
    if (it == open.end() || !it->second.file || size < it->second.file->old_length) return Refuse();
    it->second.file->changed = true;
    return inner->Truncate(h, size);
  }
  int Flush(pc::Handle h) override { return inner->Flush(h); }
  // A file the transaction made (one the journal names as not there before)
  // may be removed again, or renamed over another such file: the rollback
  // removes both names.
  int Remove(const std::string& name) override {
    TrackedFile* f = Find(name);
    if (!f || f->old_length >= 0) return Refuse();
    return inner->Remove(name);
  }
  int Rename(const std::string& from, const std::string& to) override {
    TrackedFile* f = Find(from);
    TrackedFile* t = Find(to);
    if (!f || !t || f == t || f->old_length >= 0 || t->old_length >= 0) return Refuse();
    // An open handle would stay tied to the TrackedFile of its old name after the rename.
    for (const auto& [h, o] : open)
      if (o.file == f || o.file == t) return Refuse();
    int rc = inner->Rename(from, to);
    // There are no held bytes to carry over, since neither file has an old length. The mark makes
    // Commit sync the file under its new name.
    if (rc == 0) t->changed = true;
    return rc;
  }
  int Find(const std::string& pattern, uint8_t attr, std::vector<pc::DirEntry>* out) override {
    return inner->Find(pattern, attr, out);
  }
  int64_t DiskFree(const std::string& path) override { return inner->DiskFree(path); }
  int GetTime(pc::Handle h, uint16_t* date, uint16_t* time) override { return inner->GetTime(h, date, time); }
  // The journal records lengths and bytes but no file times, so a rollback could not restore one.
  int SetTime(pc::Handle, uint16_t, uint16_t) override { return Refuse(); }
  int ChangeDir(const std::string& dir) override { return inner->ChangeDir(dir); }
  int MakeDir(const std::string&) override { return Refuse(); }
  int RemoveDir(const std::string&) override { return Refuse(); }
  std::string CurrentDir() override { return inner->CurrentDir(); }
  std::string Resolve(const std::string& name) override { return inner->Resolve(name); }
  bool IsFile(const std::string& name) override { return inner->IsFile(name); }
  bool Same(const std::string& a, const std::string& b) override { return inner->Same(a, b); }
};

UndoTransaction::UndoTransaction() : state_(std::make_unique<State>()) {}
UndoTransaction::~UndoTransaction() { End(); }

bool UndoTransaction::Unsupported() const { return state_->unsupported; }

int UndoTransaction::Begin(const std::vector<std::string>& names) {
  State& s = *state_;
  // Must be set before the loop, because Absolute resolves names through inner.
  s.inner = &pc::ActiveFileBackend();
  std::string head = std::string(kUndoJournalHead) + "\n";
  for (const std::string& name : names) {
    TrackedFile f;
    f.name = pc::FileExists(name) ? pc::ResolveName(name) : name;
    f.resolved = s.Absolute(f.name);
    if (pc::FileExists(f.name)) {
      pc::Handle h;
      if (int rc = pc::FileOpen(f.name, pc::kRead, &h)) return rc;
      int rc = pc::FileSize(h, &f.old_length);
      pc::FileClose(h);
      if (rc != 0) return rc;
    }
    head += "FILE\t" + std::to_string(f.old_length) + "\t" + f.name + "\n";
    s.files.push_back(std::move(f));
  }
  head += "BEGIN\n";
  pc::Handle h;
  if (int rc = pc::FileCreate(kJournalWork, &h)) return rc;
  int rc = WriteAll(h, head.data(), head.size());
  if (rc == 0) rc = pc::FileCommit(h);
  if (int c = pc::FileClose(h); rc == 0) rc = c;
  // The rename comes after the sync and the close, so the final name is given to a complete head.
  // The close runs even after an error, and the first error is the one kept.
  if (rc == 0) rc = pc::FileRename(kJournalWork, kJournal);
  if (rc != 0) {
    pc::FileDelete(kJournalWork);
    return rc;
  }
  // Installed last: with State in place, creating the journal would itself be refused, as it is
  // not a tracked file.
  pc::SetFileBackend(&s);
  s.active = true;
  return 0;
}

void UndoTransaction::End() {
  State& s = *state_;
  if (!s.active) return;
  pc::SetFileBackend(s.inner);
  s.active = false;
}

int UndoTransaction::Commit() {
  // The calls below must reach the real files. Through State, reading the old bytes would return
  // the held ones instead, and writing the journal would be refused.
  End();
  State& s = *state_;
  // The old bytes of every range written over, after the head.
  pc::Handle j;
  if (int rc = pc::FileOpen(kJournal, pc::kReadWrite, &j)) return rc;
  int64_t end = 0;
  int rc = pc::FileSeek(j, 0, pc::kFromEnd, &end);
  std::string record;
  for (size_t i = 0; i < s.files.size() && rc == 0; ++i) {
    TrackedFile& f = s.files[i];
    if (f.held.empty()) continue;
    pc::Handle h;
    if ((rc = pc::FileOpen(f.name, pc::kRead, &h)) != 0) break;
    for (auto& [at, bytes] : f.held) {
      std::string old(bytes.size(), '\0');
      int64_t pos = 0;
      uint32_t got = 0;
      if ((rc = pc::FileSeek(h, at, pc::kFromStart, &pos)) != 0) break;
      if ((rc = pc::FileRead(h, old.data(), uint32_t(old.size()), &got)) != 0) break;
      if (got != old.size()) {
        rc = kErrReadFault;
        break;
      }
      // The file number is the index in s.files, which matches the order of the FILE lines written
      // by Begin.
      record = "PAGE\t" + std::to_string(i) + "\t" + std::to_string(at) + "\t" + std::to_string(old.size()) + "\n";
      record += old;
      record += "\n";
      if ((rc = WriteAll(j, record.data(), record.size())) != 0) break;
    }
    pc::FileClose(h);
  }
  if (rc == 0) rc = WriteAll(j, "END\n", 4);
  // The old bytes must be on disk before the loop below overwrites them; on any error up to here
  // the function returns with the old bytes in the files untouched.
  if (rc == 0) rc = pc::FileCommit(j);
  if (int c = pc::FileClose(j); rc == 0) rc = c;
  if (rc != 0) return rc;
  // The new bytes, each changed file synced.
  for (TrackedFile& f : s.files) {
    if (!f.changed) continue;
    // A file made and then removed or renamed away has nothing to sync.
    if (f.old_length < 0 && !s.inner->IsFile(f.resolved)) continue;
    pc::Handle h;
    if ((rc = pc::FileOpen(f.name, pc::kReadWrite, &h)) != 0) return rc;
    for (auto& [at, bytes] : f.held)
      if ((rc = WriteAt(h, at, bytes.data(), bytes.size())) != 0) break;
    if (rc == 0) rc = pc::FileCommit(h);
    if (int c = pc::FileClose(h); rc == 0) rc = c;
    if (rc != 0) return rc;
  }
  // Removing the journal is what makes the import stand. The error returns above leave it in place
  // for the rollback.
  return pc::FileDelete(kJournal);
}

int RollBackUndoJournal(const std::string& journal_name, const std::string& text) {
  struct File {
    int64_t old_length;
    std::string name;
  };
  std::vector<File> files;
  size_t pos = text.find('\n');
  if (pos == std::string::npos || text.compare(0, pos, kUndoJournalHead) != 0) return kErrDataInvalid;
  ++pos;
  bool begun = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line == "BEGIN") {
      begun = true;
      break;
    }
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (line.rfind("FILE\t", 0) != 0 || t2 == std::string::npos) return kErrDataInvalid;
    // The name is the rest of the line after the second tab, so it may itself contain a tab.
    files.push_back({std::stoll(line.substr(t1 + 1, t2 - t1 - 1)), line.substr(t2 + 1)});
  }
  if (!begun) return kErrDataInvalid;
  // The old bytes, where the import may have written over them.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    if (line == "END") break;
    size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (line.rfind("PAGE\t", 0) != 0 || c == std::string::npos) break;
    size_t index = std::stoul(line.substr(a + 1, b - a - 1));
    int64_t at = std::stoll(line.substr(b + 1, c - b - 1));
    size_t length = std::stoul(line.substr(c + 1));
    // The record needs its bytes and the closing newline. If the header line ends at 100 and
    // length is 4, the bytes are 101 to 104 and the newline is 105, so the text must hold at least
    // 106 characters, and 106 is where the next record starts.
    if (index >= files.size() || end + 1 + length + 1 > text.size()) break;  // cut short: not yet written over
    pc::Handle h;
    if (int rc = pc::FileOpen(files[index].name, pc::kReadWrite, &h)) return rc;
    // Not synced here; the loop over the files below commits each one that existed before the
    // import.
    int rc = WriteAt(h, at, text.data() + end + 1, length);
    if (int cl = pc::FileClose(h); rc == 0) rc = cl;
    if (rc != 0) return rc;
    pos = end + 1 + length + 1;
  }
  // Every file at its old length; the new ones gone.
  for (const File& f : files) {
    if (f.old_length < 0) {
      if (pc::FileExists(f.name))
        if (int rc = pc::FileDelete(f.name)) return rc;
      continue;
    }
    if (!pc::FileExists(f.name)) continue;
    pc::Handle h;
    if (int rc = pc::FileOpen(f.name, pc::kReadWrite, &h)) return rc;
    int64_t size = 0;
    int rc = pc::FileSize(h, &size);
    // A file is cut back but never lengthened.
    if (rc == 0 && size > f.old_length) rc = pc::FileTruncate(h, f.old_length);
    if (rc == 0) rc = pc::FileCommit(h);
    if (int cl = pc::FileClose(h); rc == 0) rc = cl;
    if (rc != 0) return rc;
  }
  // Deleted last: after an error above the journal is still there, and the rollback can be
  // repeated, since writing the same old bytes and cutting to the same length again changes
  // nothing.
  return pc::FileDelete(journal_name);
}

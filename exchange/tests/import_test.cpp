// Import as one transaction: a failure at any file-changing call leaves the
// catalog as it was before the import, or (once the journal is written) as
// it is after it when the next run has finished the switch; never anything
// in between. Runs on the fault backend of the file services.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commands.h"
#include "exchange/exchange.h"
#include "exchange/undo_journal.h"
#include "platform/exitchain.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "runtime/errors.h"

namespace fs = std::filesystem;

namespace {

struct Halted {
  int code;
};

using Snapshot = std::map<std::string, std::string>;

// Every file under dir (relative name -> bytes).
Snapshot Take(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    s[fs::relative(e.path(), dir).string()] = std::string(std::istreambuf_iterator<char>(f), {});
  }
  return s;
}

void Restore(const fs::path& dir, const Snapshot& s) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const auto& [name, bytes] : s) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
}

// The files in which two snapshots differ ("" when they are equal).
std::string Differences(const Snapshot& a, const Snapshot& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end())
      out += name + " (only first) ";
    else if (it->second != bytes)
      out += name + " ";
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += name + " (only second) ";
  return out;
}

class ImportTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/paginor-import.XXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = pc::CurrentDir();
    std::ofstream(root_ / "first.csv") << kHeader << "Languages,7,Byte,3,1987,The C language,12,"
                                       << "Kernighan,Programming,c,,,,,\"Line one\nLine two\"\n";
    std::ofstream base(root_ / "base.csv");
    base << kHeader;
    for (int i = 1; i <= 12; ++i)
      base << "Tools," << i << ",Byte," << (i % 12 + 1) << ",1988,Article " << i << "," << i << ",Smith,Tools,,,,,,"
           << (i % 2 ? "\"A summary\nof two lines\"" : "") << "\n";
    std::ofstream(root_ / "one.csv") << kHeader << "Tools,3,Dr. Dobb's,5,1990,One more,44,Jones,Hardware,k,,,,,"
                                     << "\"Its summary\"\n";
    std::ofstream(root_ / "more.csv") << kHeader << ",,Compute,11,1990,Alpha disks,7,Smith,"
                                      << "Hardware,,,,,,A summary\nTools,9,Byte,,,Omega,,,Tools,,,,,,\n";
  }
  void TearDown() override {
    pc::SetHaltHook(nullptr);
    pc::ChangeDir(old_);
    fs::remove_all(root_);
  }
  // A fresh engine in dir, as the command line starts it.
  void Start(const fs::path& dir) {
    pc::StartTestPlatform();
    pc::SetHaltHook([](int code) { throw Halted{code}; });
    ASSERT_EQ(pc::ChangeDir(dir.string()), 0);
    StartEngineModules();
    StartBatchErrors();
  }
  // The catalog before and after the import of more.csv into one made from
  // first.csv, each import run whole, in the directory ref.
  // (no_lookups: the lookup tables and their indexes removed before the
  // second import, as in a catalog made by another program.)
  void ReferenceRun(Snapshot& before, Snapshot& after, const char* base = "first.csv", const char* more = "more.csv",
                    bool no_lookups = false) {
    fs::path ref = root_ / "ref";
    fs::remove_all(ref);
    fs::create_directory(ref);
    Start(ref);
    ASSERT_EQ(Import(base), 0) << last_error_;
    if (no_lookups)
      for (const char* f : kLookupFiles) fs::remove(ref / f);
    before = Take(ref);
    Start(ref);
    ASSERT_EQ(Import(more), 0) << last_error_;
    after = Take(ref);
  }
  int Import(const std::string& file) {
    ImportRequest rq;
    rq.format = "csv";
    rq.file = (root_ / file).string();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = RunImport(rq);
    ::testing::internal::GetCapturedStdout();
    last_error_ = ::testing::internal::GetCapturedStderr();
    return rc;
  }
  static constexpr const char* kLookupFiles[] = {"CATEGORY.DBF", "CATEGORY.IND", "MAGAZINE.DBF", "MAGAZINE.IND",
                                                 "CATALOG.DBF",  "GRPCAT.IND",   "CATALOG.IND"};
  static constexpr const char* kHeader =
      "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,"
      "key1,key2,key3,key4,key5,summary\n";
  fs::path root_;
  std::string old_, last_error_;
};

// The file services of the platform, with a signal (a real SIGKILL, say)
// sent to the process at the nth call that changes the disk.
class KillAt : public pc::FileBackend {
 public:
  KillAt(pc::FileBackend& inner, int n, int sig = SIGKILL) : inner_(inner), left_(n), signal_(sig) {}
  int Open(const std::string& name, pc::OpenMode mode, bool create, pc::Handle* h) override {
    if (create) Tick();
    return inner_.Open(name, mode, create, h);
  }
  int Close(pc::Handle h) override { return inner_.Close(h); }
  int Read(pc::Handle h, void* buf, uint32_t n, uint32_t* got) override { return inner_.Read(h, buf, n, got); }
  int Write(pc::Handle h, const void* buf, uint32_t n, uint32_t* put) override {
    Tick();
    return inner_.Write(h, buf, n, put);
  }
  int SeekTo(pc::Handle h, int64_t off, pc::Seek whence, int64_t* pos) override {
    return inner_.SeekTo(h, off, whence, pos);
  }
  int SizeOf(pc::Handle h, int64_t* size) override { return inner_.SizeOf(h, size); }
  int Truncate(pc::Handle h, int64_t size) override {
    Tick();
    return inner_.Truncate(h, size);
  }
  int Flush(pc::Handle h) override { return inner_.Flush(h); }
  int Remove(const std::string& name) override {
    Tick();
    return inner_.Remove(name);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Tick();
    return inner_.Rename(from, to);
  }
  int Find(const std::string& pattern, uint8_t attr, std::vector<pc::DirEntry>* out) override {
    return inner_.Find(pattern, attr, out);
  }
  int64_t DiskFree(const std::string& path) override { return inner_.DiskFree(path); }
  int GetTime(pc::Handle h, uint16_t* date, uint16_t* time) override { return inner_.GetTime(h, date, time); }
  int SetTime(pc::Handle h, uint16_t date, uint16_t time) override {
    Tick();
    return inner_.SetTime(h, date, time);
  }
  int ChangeDir(const std::string& dir) override { return inner_.ChangeDir(dir); }
  int MakeDir(const std::string& dir) override {
    Tick();
    return inner_.MakeDir(dir);
  }
  int RemoveDir(const std::string& dir) override {
    Tick();
    return inner_.RemoveDir(dir);
  }
  std::string CurrentDir() override { return inner_.CurrentDir(); }
  std::string Resolve(const std::string& name) override { return inner_.Resolve(name); }
  bool IsFile(const std::string& name) override { return inner_.IsFile(name); }
  bool Same(const std::string& a, const std::string& b) override { return inner_.Same(a, b); }

 private:
  void Tick() {
    if (--left_ == 0) raise(signal_);
  }
  pc::FileBackend& inner_;
  int left_;
  int signal_;
};

struct Transaction {
  const char* name;
  const char* base;         // the catalog before, imported into an empty directory
  const char* more;         // the import
  bool no_lookups = false;  // the lookup tables removed before the import
};
// Twelve articles and one more: the files changed where they are, under the
// undo journal (also when the lookup tables and their indexes are made by
// the import). One article and two more: copies changed and switched in.
const Transaction kTransactions[] = {{"a few into a larger catalog", "base.csv", "one.csv"},
                                     {"a few into a larger catalog without lookup tables", "base.csv", "one.csv", true},
                                     {"many into a small catalog", "first.csv", "more.csv"}};

TEST_F(ImportTransaction, AProcessKilledAtAnyChangingFileCallLeavesBeforeOrAfter) {
  for (const Transaction& t : kTransactions) {
    SCOPED_TRACE(t.name);
    fs::path dir = root_ / "data";
    fs::create_directories(dir);
    Snapshot before, after;
    ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, t.base, t.more, t.no_lookups));
    int killed = 0, after_kill_as_after = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("killed at the file-changing call " + std::to_string(n));
      ASSERT_LT(n, 2000);
      Restore(dir, before);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        Start(dir);
        KillAt kill(pc::ActiveFileBackend(), n);
        pc::SetFileBackend(&kill);
        _exit(Import(t.more) == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (!WIFSIGNALED(status)) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Differences(Take(dir), after), "");
        break;
      }
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      ++killed;
      // The next run settles what the killed one left.
      Start(dir);
      ASSERT_EQ(RecoverImport(), 0);
      pc::ChangeDir(old_);
      Snapshot now = Take(dir);
      now.erase("PAGINOR.LCK");
      if (Differences(now, after).empty()) {
        ++after_kill_as_after;
      } else {
        EXPECT_EQ(Differences(now, before), "");
      }
    }
    EXPECT_GT(killed, 10);
    EXPECT_GT(after_kill_as_after + killed, 0);
  }
}

TEST_F(ImportTransaction, TheSignalsThatEndAProgramRollTheImportBackAtOnce) {
  for (const Transaction& t : kTransactions) {
    SCOPED_TRACE(t.name);
    fs::path dir = root_ / "data";
    fs::create_directories(dir);
    Snapshot before, after;
    ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, t.base, t.more, t.no_lookups));
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      for (int n : {2, 6}) {
        SCOPED_TRACE("signal " + std::to_string(sig) + " at the file-changing call " + std::to_string(n));
        Restore(dir, before);
        Start(dir);
        KillAt signal(pc::ActiveFileBackend(), n, sig);
        pc::SetFileBackend(&signal);
        int rc = Import(t.more);
        pc::SetFileBackend(nullptr);
        EXPECT_EQ(rc, 128 + sig) << last_error_;
        EXPECT_NE(last_error_.find("rolled back"), std::string::npos) << last_error_;
        EXPECT_FALSE(ImportPending());
        pc::ChangeDir(old_);
        EXPECT_EQ(Differences(Take(dir), before), "");
      }
    }
  }
}

TEST_F(ImportTransaction, AShortageOfMemoryIsOneLineAndChangesNothing) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, "base.csv", "more.csv"));
  Restore(dir, before);
  Start(dir);
  // What the import holds is charged to the engine's heap budget.
  pc::SetHeapBudget(pc::HeapInUse() + 100);
  EXPECT_EQ(Import("more.csv"), 1);
  EXPECT_EQ(last_error_,
            "paginor: not enough memory to import " + (root_ / "more.csv").string() + "; nothing was imported\n");
  pc::ChangeDir(old_);
  EXPECT_EQ(Differences(Take(dir), before), "");
  // The export's windows are charged the same way.
  Start(dir);
  pc::SetHeapBudget(pc::HeapInUse() + 4096);
  ExportRequest ex;
  ex.format = "csv";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int rc = RunExport(ex);
  std::string out = ::testing::internal::GetCapturedStdout(), err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.rfind("paginor: not enough memory to ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ImportTransaction, ALongFileIsReadInBatchesThatKeepItsRowsAndLines) {
  // Over 4 MB: rows whose quoted summaries hold line ends (and a quoted
  // line end at every cut a naive reader would make), then a refused row
  // far into the file.
  std::string summary(180, 'x');
  summary = "\"" + summary + "\n" + summary + "\n\"\"quoted\"\"\"";
  std::ofstream big(root_ / "big.csv");
  big << kHeader;
  const int rows = 12000;
  int line = 2;
  for (int i = 1; i <= rows; ++i, line += 3)
    big << "Tools,1,Byte,1,1990,Title " << i << "," << i % 9000 << ",A,Tools,,,,,," << summary << "\n";
  big.close();
  ASSERT_GT(fs::file_size(root_ / "big.csv"), size_t(4.5 * (1 << 20)));
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Start(dir);
  ::testing::internal::CaptureStdout();
  ImportRequest rq;
  rq.format = "csv";
  rq.file = (root_ / "big.csv").string();
  ASSERT_EQ(RunImport(rq), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("12000 articles imported"), std::string::npos);
  // The same rows with one bad month near the end: its line is named.
  std::ofstream(root_ / "big.csv", std::ios::app) << "Tools,1,Byte,13,1990,Late,1,A,Tools,,,,,,\n";
  fs::path other = root_ / "other";
  fs::create_directory(other);
  Start(other);
  EXPECT_EQ(Import("big.csv"), 1);
  EXPECT_EQ(last_error_.substr(0, last_error_.find('\n')), "paginor: " + (root_ / "big.csv").string() + ":" +
                                                               std::to_string(line) +
                                                               ": issue_month: \"13\" is not a month (1 to 12)");
}

TEST_F(ImportTransaction, AnExportWhoseSummaryCannotBeReadSaysSoAndGivesBackItsMemory) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Start(dir);
  ASSERT_EQ(Import("base.csv"), 0) << last_error_;
  // The memo field of article 3 names a block past the end of the memo file.
  {
    std::fstream dbf(dir / "PAGNOR.DBF", std::ios::in | std::ios::out | std::ios::binary);
    char head[12];
    dbf.read(head, sizeof head);
    int header = uint8_t(head[8]) | uint8_t(head[9]) << 8, length = uint8_t(head[10]) | uint8_t(head[11]) << 8;
    dbf.seekp(header + 2 * length + length - 10);
    dbf << "     99999";
  }
  for (const char* format : {"csv", "json", "bibtex"}) {
    SCOPED_TRACE(format);
    Start(dir);
    int64_t in_use = pc::HeapInUse();
    ExportRequest ex;
    ex.format = format;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = RunExport(ex);
    std::string out = ::testing::internal::GetCapturedStdout(), err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("error 1003"), std::string::npos) << err;
    EXPECT_NE(err.find("Record # 3"), std::string::npos) << err;
    EXPECT_EQ(pc::HeapInUse(), in_use);
  }
}

TEST_F(ImportTransaction, EveryValueHeldUntilTheWriteComesBackAsItWasFitted) {
  // Fields at their full width, inner and leading blanks, a deleted row, a
  // summary with empty lines around and inside it and one of a lone line
  // end: the export of the catalog written shows each as the entry form
  // stores it.
  std::ofstream(root_ / "held.csv")
      << "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,"
         "key1,key2,key3,key4,key5,summary,deleted\n"
      << "Tools,7,Byte,3,1987,The C language,12,Kernighan,Programming,c,unix,,,,\"\n\nLine two\n\n\",\n"
      << "Tools,8,A Magazine Name Of Thirty Char,12,1999,\"Inner   blanks   kept\",1234,  Lead,Hardware,"
         ",,,,Twenty characters ok,,true\n"
      << ",,Compute,,,Only a title,,,,,,,,,x,\n"
      << ",,Compute,,,Second title,,,,,,,,,\"\n\",false\n";
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Start(dir);
  ASSERT_EQ(Import("held.csv"), 0) << last_error_;
  Start(dir);
  ExportRequest ex;
  ex.format = "csv";
  ex.deleted = true;
  ex.output = (root_ / "out.csv").string();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int rc = RunExport(ex);
  ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0) << err;
  std::ifstream f(root_ / "out.csv", std::ios::binary);
  std::string out(std::istreambuf_iterator<char>(f), {});
  EXPECT_EQ(out,
            "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,"
            "key1,key2,key3,key4,key5,summary,deleted\r\n"
            "TOOLS,8,A MAGAZINE NAME OF THIRTY CHAR,12,1999,INNER   BLANKS   KEPT,1234,LEAD,HARDWARE,"
            ",,,,TWENTY CHARACTERS OK,,true\r\n"
            "TOOLS,7,BYTE,03,1987,THE C LANGUAGE,12,KERNIGHAN,PROGRAMMING,C,UNIX,,,,\"\n\nLine two\",false\r\n"
            ",,COMPUTE,,,ONLY A TITLE,,,,,,,,,x,false\r\n"
            ",,COMPUTE,,,SECOND TITLE,,,,,,,,,,false\r\n");
}

TEST_F(ImportTransaction, AFewArticlesIntoALargerCatalogChangeOnlyWhatTheyAdd) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, "base.csv", "one.csv"));
  // Each file of the catalog either grew at its end (its old bytes kept but
  // for its header, nodes and end mark) or stayed as it was: no copy, no
  // staging folder, no journal left.
  EXPECT_EQ(after.count("PAGINOR.JNL"), 0u);
  for (const auto& [name, bytes] : after) EXPECT_EQ(name.find("PAGINOR.IMP"), std::string::npos) << name;
  EXPECT_GT(after.at("PAGNOR.DBF").size(), before.at("PAGNOR.DBF").size());
  Restore(dir, before);
  Start(dir);
  pc::ResetFileFaults();
  ASSERT_EQ(Import("one.csv"), 0) << last_error_;
  EXPECT_EQ(pc::FileCallCount(pc::kCallRename), 1) << "only the journal is renamed into place";
  EXPECT_EQ(pc::FileCallCount(pc::kCallCreate), 1) << "only the journal is created";
  pc::ChangeDir(old_);
  EXPECT_EQ(Differences(Take(dir), after), "");
}

TEST_F(ImportTransaction, LookupTablesMadeByAFewArticlesAreMadeWhereTheyBelong) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after, with_lookups, alone;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, with_lookups, "base.csv", "one.csv"));
  // The same article alone into an empty directory: the lookup tables it makes.
  fs::path empty = root_ / "empty";
  fs::create_directory(empty);
  Start(empty);
  ASSERT_EQ(Import("one.csv"), 0) << last_error_;
  alone = Take(empty);
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, "base.csv", "one.csv", true));
  for (const char* f : kLookupFiles) {
    SCOPED_TRACE(f);
    ASSERT_EQ(before.count(f), 0u);
    ASSERT_EQ(after.count(f), 1u);
    EXPECT_TRUE(after.at(f) == alone.at(f)) << "the lookup file differs from the one a first import makes";
    after.erase(f);
    with_lookups.erase(f);
  }
  EXPECT_EQ(Differences(after, with_lookups), "") << "the article files differ";
  // Made where they belong: seven files and the journal created, the four
  // index builds and the journal renamed into place, no staging folder.
  Restore(dir, before);
  Start(dir);
  pc::ResetFileFaults();
  ASSERT_EQ(Import("one.csv"), 0) << last_error_;
  EXPECT_EQ(last_error_, "");
  EXPECT_EQ(pc::FileCallCount(pc::kCallMakeDir), 0) << "no staging folder";
  EXPECT_EQ(pc::FileCallCount(pc::kCallRename), 5);
  EXPECT_EQ(pc::FileCallCount(pc::kCallCreate), 8);
  pc::ChangeDir(old_);
  Snapshot now = Take(dir);
  now.erase("PAGINOR.LCK");
  for (const char* f : kLookupFiles) now.erase(f);
  EXPECT_EQ(Differences(now, with_lookups), "");
}

TEST_F(ImportTransaction, AFailureAtAnyChangingFileCallLeavesBeforeOrAfterNeverBetween) {
  for (const Transaction& t : kTransactions) {
    SCOPED_TRACE(t.name);
    fs::path dir = root_ / "data";
    fs::create_directories(dir);
    Snapshot before, after;
    ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, t.base, t.more, t.no_lookups));
    ASSERT_NE(before, after);

    int failures = 0, finished_by_recovery = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("the file-changing call " + std::to_string(n) + " fails");
      Restore(dir, before);
      Start(dir);
      pc::FailFileCall(n, kErrWriteFault, pc::kChangingFileCalls);
      int rc = Import(t.more);
      bool fired = pc::FileCallCount(pc::kChangingFileCalls) >= n;
      pc::ResetFileFaults();
      if (!fired) {
        EXPECT_EQ(rc, 0) << last_error_;
        EXPECT_EQ(Differences(Take(dir), after), "");
        break;
      }
      ++failures;
      // The next run (export, import or the full screen) settles what is left.
      bool pending = ImportPending();
      ASSERT_EQ(RecoverImport(), 0);
      Snapshot now = Take(dir);
      if (rc == 0) {
        EXPECT_EQ(Differences(now, after), "") << "the import reported success";
        if (pending) ++finished_by_recovery;
      } else {
        EXPECT_EQ(Differences(now, before), "") << last_error_;
      }
    }
    EXPECT_GT(failures, 10);
    if (std::string(t.more) == "more.csv") {
      EXPECT_GT(finished_by_recovery, 0) << "no failure fell after the journal";
    }
  }
}

TEST_F(ImportTransaction, AJournalThatCannotBeReadIsRefusedAndEveryFileLeftAlone) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after));
  // A switch cut off half-way: the journal is there and names staged files.
  Snapshot cut;
  for (int n = 1; cut.empty(); ++n) {
    ASSERT_LT(n, 1000) << "no failing call left a journal";
    Restore(dir, before);
    Start(dir);
    pc::FailFileCall(n, kErrWriteFault, pc::kChangingFileCalls);
    Import("more.csv");
    pc::ResetFileFaults();
    if (pc::FileExists("PAGINOR.JNL")) cut = Take(dir);
  }
  for (uint32_t call : {pc::kCallOpen, pc::kCallRead}) {
    SCOPED_TRACE(call == pc::kCallOpen ? "the journal's open fails" : "the journal's read fails");
    Restore(dir, cut);
    Start(dir);
    pc::FailFileCall(1, kErrReadFault, call);
    EXPECT_EQ(RecoverImport(), kErrReadFault);
    pc::ResetFileFaults();
    EXPECT_EQ(Differences(Take(dir), cut), "");
    EXPECT_TRUE(ImportPending());
  }
  // Once the journal can be read, the switch is finished.
  ASSERT_EQ(RecoverImport(), 0);
  EXPECT_EQ(Differences(Take(dir), after), "");
}

TEST_F(ImportTransaction, AnUndoJournalThatCannotBeReadIsRefusedAndEveryFileLeftAlone) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after, "base.csv", "one.csv"));
  // An import cut off after its journal and its first appended bytes.
  Restore(dir, before);
  Start(dir);
  {
    UndoTransaction tx;
    ASSERT_EQ(tx.Begin({"PAGNOR.DBF", "PAGNOR.DBT", "NEW.DBF"}), 0);
    pc::Handle h;
    ASSERT_EQ(pc::FileOpen("PAGNOR.DBF", pc::kReadWrite, &h), 0);
    int64_t end = 0;
    uint32_t put = 0;
    ASSERT_EQ(pc::FileSeek(h, 0, pc::kFromEnd, &end), 0);
    ASSERT_EQ(pc::FileWrite(h, "cut-off record", 14, &put), 0);
    ASSERT_EQ(pc::FileSeek(h, 0, pc::kFromStart, &end), 0);
    ASSERT_EQ(pc::FileWrite(h, "X", 1, &put), 0);  // held, not on the disk
    pc::FileClose(h);
  }
  pc::ChangeDir(old_);
  Snapshot cut = Take(dir);
  ASSERT_NE(Differences(cut, before), "");
  ASSERT_EQ(cut.at("PAGNOR.DBF").substr(0, 1), before.at("PAGNOR.DBF").substr(0, 1));
  for (uint32_t call : {pc::kCallOpen, pc::kCallRead}) {
    SCOPED_TRACE(call == pc::kCallOpen ? "the journal's open fails" : "the journal's read fails");
    Restore(dir, cut);
    Start(dir);
    pc::FailFileCall(1, kErrReadFault, call);
    EXPECT_EQ(RecoverImport(), kErrReadFault);
    pc::ResetFileFaults();
    EXPECT_TRUE(ImportPending());
    pc::ChangeDir(old_);
    EXPECT_EQ(Differences(Take(dir), cut), "");
  }
  // A journal whose head is not whole names no lengths to go back to.
  Restore(dir, cut);
  std::string journal = cut.at("PAGINOR.JNL");
  std::ofstream(dir / "PAGINOR.JNL", std::ios::binary | std::ios::trunc) << journal.substr(0, journal.size() - 7);
  Start(dir);
  EXPECT_EQ(RecoverImport(), kErrDataInvalid);
  pc::ChangeDir(old_);
  Snapshot kept = Take(dir);
  kept.erase("PAGINOR.JNL");
  Snapshot cut_without = cut;
  cut_without.erase("PAGINOR.JNL");
  EXPECT_EQ(Differences(kept, cut_without), "");
  // Once the journal can be read, the import is rolled back.
  Restore(dir, cut);
  Start(dir);
  ASSERT_EQ(RecoverImport(), 0);
  pc::ChangeDir(old_);
  EXPECT_EQ(Differences(Take(dir), before), "");
}

TEST_F(ImportTransaction, ADiskThatFillsUpLeavesTheCatalogAsItWasOrImportsAll) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after));
  int refused = 0;
  for (int64_t space = 0;; space += 256) {
    SCOPED_TRACE("disk space " + std::to_string(space));
    ASSERT_LT(space, 1 << 20) << "the import never fitted";
    Restore(dir, before);
    Start(dir);
    pc::SetDiskSpace(space);
    int rc = Import("more.csv");
    pc::ResetFileFaults();
    if (rc == 0) {
      EXPECT_EQ(Differences(Take(dir), after), "");
      break;
    }
    ++refused;
    EXPECT_EQ(rc, 1);
    EXPECT_NE(last_error_.find("nothing was imported"), std::string::npos) << last_error_;
    EXPECT_EQ(Differences(Take(dir), before), "") << last_error_;
  }
  EXPECT_GT(refused, 10);
}

}  // namespace

// Import as one transaction: a failure at any file-changing call leaves the
// catalog as it was before the import, or (once the journal is written) as
// it is after it when the next run has finished the switch; never anything
// in between. Runs on the fault backend of the file services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/commands.h"
#include "exchange/exchange.h"
#include "platform/exitchain.h"
#include "platform/file_faults.h"
#include "platform/files.h"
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
  void ReferenceRun(Snapshot& before, Snapshot& after) {
    fs::path ref = root_ / "ref";
    fs::create_directory(ref);
    Start(ref);
    ASSERT_EQ(Import("first.csv"), 0) << last_error_;
    before = Take(ref);
    Start(ref);
    ASSERT_EQ(Import("more.csv"), 0) << last_error_;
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
  static constexpr const char* kHeader =
      "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,"
      "key1,key2,key3,key4,key5,summary\n";
  fs::path root_;
  std::string old_, last_error_;
};

TEST_F(ImportTransaction, AFailureAtAnyChangingFileCallLeavesBeforeOrAfterNeverBetween) {
  fs::path dir = root_ / "data";
  fs::create_directory(dir);
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(ReferenceRun(before, after));
  ASSERT_NE(before, after);

  int failures = 0, finished_by_recovery = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("the file-changing call " + std::to_string(n) + " fails");
    Restore(dir, before);
    Start(dir);
    pc::FailFileCall(n, kErrWriteFault, pc::kChangingFileCalls);
    int rc = Import("more.csv");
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
  EXPECT_GT(failures, 20);
  EXPECT_GT(finished_by_recovery, 0) << "no failure fell after the journal";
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

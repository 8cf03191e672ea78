// The upgrade of a table of the earlier layout cut off at every file-changing
// call (the fault backend of the test platform fails it and the program ends
// at once, as if killed there). After each, the next start finds either the
// old files exactly as they were (and the upgrade, offered again, converts
// them) or the converted ones; never the new table beside the old memo file
// or the reverse. In the end every live article is there once with its
// summary, the backups are byte copies of the old files, no work file is
// left, and all four indexes pass the index checker.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/article.h"
#include "app/tests/test_support.h"
#include "memo/memo.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

OldArticleRecord Old;

class UpgradeKill : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/paginor-upgrade-kill.XXXXXX";
    dir_ = mkdtemp(tmpl);
    work_ = dir_ + "/data";
    fs::create_directory(work_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Child(const std::string& args) const {
    return std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " " + args;
  }

  // An article table of the earlier layout (243-byte records, no catalog):
  // eight articles, every third deleted, most with a summary of a few
  // lines; the lookup tables made by a first start-up that only recovers.
  void Build() {
    std::string old = pc::CurrentDir();
    ASSERT_EQ(pc::ChangeDir(work_), 0);
    pc::StartTestPlatform();
    InitTableEngine();
    InitMemo();
    TableDescriptor d;
    CreateEarlierArticleTable(d);
    USE("PAGNOR", &Old, sizeof Old);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    MemoLineList lines;
    ASSERT_TRUE(TakeLineList(lines));
    for (int i = 1; i <= 8; ++i) {
      ClearRecord();
      std::string title = "OLD ARTICLE " + std::to_string(i);
      Old.magazine = i % 2 ? "BYTE" : "KILOBAUD";
      Old.date = "0" + std::to_string(i) + "-1979";
      Old.art_title = title;
      Old.art_cat = "HARDWARE";
      std::string summary;
      if (i % 4 != 0) {
        EmptyLineList(lines);
        for (int l = 1; l <= 1 + i % 3; ++l) {
          std::string text = "summary " + std::to_string(i) + " line " + std::to_string(l) + " " +
                             std::string(size_t(60 * l + i), 'o');
          StoreLine(lines, l, text);
          summary += (l > 1 ? "\\n" : "") + text;
        }
        int32_t block = 0;
        WriteMemo(lines, block);
        Old.article = block;
      }
      Append();
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      if (i % 3 == 0)
        DeleteRec();
      else
        want_.push_back(title + "|" + summary);
    }
    GiveBackLineList(lines);
    CloseAllWorkAreas();
    ASSERT_EQ(pc::ChangeDir(old), 0);
    std::sort(want_.begin(), want_.end());
    ASSERT_EQ(Shell(Child("recover")).code, 0);
    // Indexes of the old program, which must not survive the upgrade.
    std::ofstream(work_ + "/PAGNOR.IND") << "stale";
    std::ofstream(work_ + "/PAGNOR1.IND") << "stale";
    for (const auto& e : fs::directory_iterator(work_)) saved_[e.path().filename().string()] = Read(e.path());
    ASSERT_EQ(uint8_t(saved_.at("PAGNOR.DBF")[10]), 243);
  }

  void Restore() {
    for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : saved_) std::ofstream(work_ + "/" + name, std::ios::binary) << bytes;
  }

  int RecordLength() const {
    std::string dbf = Read(work_ + "/PAGNOR.DBF");
    return dbf.size() < 12 ? -1 : uint8_t(dbf[10]) | uint8_t(dbf[11]) << 8;
  }

  std::string dir_, work_;
  std::vector<std::string> want_;
  std::map<std::string, std::string> saved_;
};

TEST_F(UpgradeKill, EndedAtEveryFileChangingCall) {
  Build();
  if (HasFatalFailure()) return;
  // The whole run first: how many file-changing calls it makes.
  Restore();
  ShellRun whole = Shell(Child("upgrade"));
  ASSERT_EQ(whole.code, 0);
  std::vector<std::string> told = Lines(whole.out);
  ASSERT_EQ(told.size(), 2u) << whole.out;
  const int calls = std::atoi(told[1].c_str());
  ASSERT_GT(calls, 50) << whole.out;
  // A failed call whose failure is of no consequence (the backup's file
  // time) lets the run go on to its end: such runs count as completed.
  int old_left = 0, finished_next_start = 0, cut_off = 0, completed = 0;
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE("upgrade ended at file-changing call " + std::to_string(n));
    Restore();
    ShellRun run = Shell(Child("upgrade " + std::to_string(n)));
    ASSERT_TRUE(run.code == 0 || run.code == 3) << "exit " << run.code;
    (run.code == 0 ? completed : cut_off)++;
    if (fs::exists(work_ + "/PAGNOR.$$U")) ++finished_next_start;
    // What the next start does first: finish the switch or clear the work.
    ASSERT_EQ(Shell(Child("recover")).code, 0);
    for (const char* left : {"PAGNORDB.DBF", "PAGNORDB.DBT", "PAGNOR.$$U"})
      EXPECT_FALSE(fs::exists(work_ + "/" + left)) << left;
    int length = RecordLength();
    if (length == 243) {  // the old pair, as it was: the upgrade is offered again
      ++old_left;
      EXPECT_EQ(Read(work_ + "/PAGNOR.DBF"), saved_.at("PAGNOR.DBF"));
      EXPECT_EQ(Read(work_ + "/PAGNOR.DBT"), saved_.at("PAGNOR.DBT"));
      ShellRun again = Shell(Child("upgrade"));
      ASSERT_EQ(again.code, 0);
      EXPECT_EQ(RecordLength(), 269);
    } else {
      EXPECT_EQ(length, 269);
    }
    EXPECT_EQ(Read(work_ + "/PAGNORBF.BAK"), saved_.at("PAGNOR.DBF"));
    EXPECT_EQ(Read(work_ + "/PAGNORBT.BAK"), saved_.at("PAGNOR.DBT"));
    ShellRun start = Shell(Child("start"));
    ASSERT_EQ(start.code, 0) << start.out;
    std::vector<std::string> lines = Lines(start.out);
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> live(lines.begin() + 1, lines.end());
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, want_);  // every live article once, with its summary
    EXPECT_EQ(lines[0], "orders 8 8 8 8");
    // The old indexes were removed, never opened on the new table as damaged ones.
    for (const char* bad : {"PAGNOR.BAD", "PAGNOR1.BAD"}) EXPECT_FALSE(fs::exists(work_ + "/" + bad)) << bad;
    for (const char* ix : {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"}) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " PAGNOR.DBF " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    if (HasFailure()) return;
  }
  EXPECT_LE(completed, 4);
  EXPECT_GT(old_left, 30);
  EXPECT_GE(finished_next_start, 4);  // between the commit and the last rename
  std::printf(
      "[          ] the upgrade cut off at each of its %d file-changing calls: %d left the old files, "
      "%d were finished by the next start\n",
      cut_off, old_left, finished_next_start);
}

}  // namespace

// Clean cut off anywhere: at every file-changing call (the fault backend of
// the test platform fails it and the program ends at once, as if killed
// there) and by real SIGKILLs at random moments. After each, the next start
// holds every live article exactly once with its summary, walks all four
// orders end to end, leaves no work file behind; dbfread reads the same
// articles and the index checker passes on all four index files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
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

const char* const kIndexFiles[] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};

class CleanKill : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/paginor-clean-kill.XXXXXX";
    dir_ = mkdtemp(tmpl);
    work_ = dir_ + "/data";
    fs::create_directory(work_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A catalog of `count` articles, every third one deleted, most with a
  // summary (some rewritten, so the memo file holds superseded texts), then
  // started once so that the lookup tables and the four indexes exist.
  void Build(int count) {
    std::string old = pc::CurrentDir();
    ASSERT_EQ(pc::ChangeDir(work_), 0);
    pc::StartTestPlatform();
    InitTableEngine();
    InitMemo();
    CreateArticleTable("PAGNOR.DBF");
    USE("PAGNOR", &Article, sizeof Article);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    MemoLineList list;
    ASSERT_TRUE(TakeLineList(list));
    for (int i = 1; i <= count; ++i) {
      ClearRecord();
      char title[48];
      std::snprintf(title, sizeof title, "ARTICLE %04d", (i * 37) % 1000);
      Article.magazine = i % 2 ? "BYTE" : "DR. DOBB'S";
      Article.date = "0" + std::to_string(1 + i % 9) + "-1987";
      Article.art_title = title;
      Article.art_cat = i % 3 ? "HARDWARE" : "SOFTWARE";
      Article.catalog_id = "SHELF A             " + std::string(i % 4 ? "000001" : "000002");
      std::string summary;
      if (i % 5 != 0) {
        EmptyLineList(list);
        int lines = 1 + i % 4;
        for (int l = 1; l <= lines; ++l) {
          std::string text = "summary of " + std::string(title) + " line " + std::to_string(l) + " " +
                             std::string(size_t(20 * l + i % 30), 'x');
          StoreLine(list, l, text);
          summary += (l > 1 ? "\\n" : "") + text;
        }
        int32_t block = 0;
        WriteMemo(list, block);
        Article.article = block;
      }
      Append();
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      if (i % 7 == 0 && Article.article != 0) {  // rewritten: the first text is superseded
        EmptyLineList(list);
        summary = "rewritten summary of " + std::string(title);
        StoreLine(list, 1, summary);
        int32_t block = 0;
        WriteMemo(list, block);
        Article.article = block;
        Replace();
      }
      if (i % 3 == 0) {
        DeleteRec();
      } else {
        want_.push_back(std::string(title) + "|" + summary);
      }
    }
    GiveBackLineList(list);
    CloseAllWorkAreas();
    ASSERT_EQ(pc::ChangeDir(old), 0);
    std::sort(want_.begin(), want_.end());
    ShellRun first = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " start");
    ASSERT_EQ(first.code, 0) << first.out;
    for (const auto& e : fs::directory_iterator(work_)) saved_[e.path().filename().string()] = Read(e.path());
    records_before_ = count;
  }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Restore() {
    for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : saved_) {
      std::ofstream out(work_ + "/" + name, std::ios::binary);
      out << bytes;
    }
  }

  // The next start after a run: what the program holds, the files it leaves,
  // the index checker. The table and memo file are kept for dbfread.
  void CheckNextStart(const std::string& when) {
    SCOPED_TRACE(when);
    ShellRun start = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " start");
    ASSERT_EQ(start.code, 0) << start.out;
    std::vector<std::string> lines = Lines(start.out);
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> live(lines.begin() + 1, lines.end());
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, want_);  // every live article once, with its summary
    // Every order walks every record of the table: the packed one or the old one.
    std::string orders = lines[0];
    ASSERT_EQ(orders.substr(0, 7), "orders ");
    int n = std::atoi(orders.substr(7).c_str());
    EXPECT_TRUE(n == int(want_.size()) || n == records_before_) << orders;
    EXPECT_EQ(orders, "orders " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) + " " +
                          std::to_string(n));
    for (const char* left : {"PAGNOR.$$D", "PAGNOR.$$N", "PAGNOR1.$$N", "PAGNOR2.$$N", "PAGNOR3.$$N", "PAGNOR.$$$",
                             "PAGNOR.$$J", "843~~567.$$$"})
      EXPECT_FALSE(fs::exists(work_ + "/" + left)) << left;
    for (const char* ix : kIndexFiles) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " PAGNOR.DBF " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    // Kept for dbfread, which reads them all at the end in one run.
    std::string keep = dir_ + "/runs/" + std::to_string(kept_runs_++);
    fs::create_directories(keep);
    fs::copy_file(work_ + "/PAGNOR.DBF", keep + "/PAGNOR.DBF");
    fs::copy_file(work_ + "/PAGNOR.DBT", keep + "/PAGNOR.DBT");
  }

  // dbfread over every kept run: the live records' titles and summaries.
  void DbfreadAgrees() {
    std::string script =
        "import dbfread, os, sys\n"
        "root = sys.argv[1]\n"
        "for run in sorted(os.listdir(root), key=int):\n"
        "    t = dbfread.DBF(os.path.join(root, run, 'PAGNOR.DBF'), encoding='cp437')\n"
        "    rows = sorted('%s|%s' % (r['ART_TITLE'].rstrip(), (r['ARTICLE'] or '').replace('\\r\\n', '\\\\n')"
        ".rstrip('\\\\n')) for r in t.records)\n"
        "    print(run + '\\t' + '\\t'.join(rows))\n";
    std::ofstream(dir_ + "/read.py") << script;
    ShellRun r = Shell(std::string(APP_TEST_PYTHON) + " " + dir_ + "/read.py " + dir_ + "/runs");
    ASSERT_EQ(r.code, 0) << r.out;
    std::string expect;
    for (const std::string& w : want_) expect += "\t" + w;
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(int(lines.size()), kept_runs_);
    for (const std::string& line : lines) {
      size_t tab = line.find('\t');
      EXPECT_EQ(line.substr(tab), expect) << "run " << line.substr(0, tab);
    }
  }

  std::string dir_, work_;
  std::vector<std::string> want_;
  std::map<std::string, std::string> saved_;
  int records_before_ = 0;
  int kept_runs_ = 0;
};

TEST_F(CleanKill, EndedAtEveryFileChangingCall) {
  Build(45);
  int cut_off = 0, completed = 0;
  for (int n = 1; n < 5000 && completed == 0; ++n) {
    Restore();
    ShellRun run = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " clean " + std::to_string(n));
    ASSERT_TRUE(run.code == 0 || run.code == 3) << "exit " << run.code << " at call " << n;
    if (run.code == 0)
      ++completed;
    else
      ++cut_off;
    CheckNextStart("ended at file-changing call " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(completed, 1);
  // The work files, the switches, the index files, the journal and the memo
  // fields (written back in pieces of whole records) give more than 30 calls.
  EXPECT_GT(cut_off, 30);
  std::printf("[          ] Clean cut off at each of its %d file-changing calls\n", cut_off);
  DbfreadAgrees();
}

// The start-up's index build (one index file missing: all four are built)
// ended at every file-changing call: the next start succeeds, with every
// article, sound indexes and no work file.
TEST_F(CleanKill, StartUpBuildEndedAtEveryFileChangingCall) {
  Build(40);
  saved_.erase("PAGNOR2.IND");
  int cut_off = 0, completed = 0;
  for (int n = 1; n < 5000 && completed == 0; ++n) {
    Restore();
    ShellRun run = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " build " + std::to_string(n));
    ASSERT_TRUE(run.code == 0 || run.code == 3) << "exit " << run.code << " at call " << n;
    if (run.code == 0)
      ++completed;
    else
      ++cut_off;
    CheckNextStart("start-up build ended at file-changing call " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(completed, 1);
  EXPECT_GT(cut_off, 8);
  std::printf("[          ] the start-up build cut off at each of its %d file-changing calls\n", cut_off);
}

// Add with the disk full at every point of it (the memo write, the record,
// each index): the program ends with its error as the error screen ends it,
// and the next start succeeds with every article it had, sound indexes in
// every order, the added article at most once.
TEST_F(CleanKill, AddWithTheDiskFullAnywhere) {
  Build(30);
  int failed = 0, added = 0;
  for (int64_t bytes = 0; bytes < 20000 && added == 0; bytes += bytes < 600 ? 37 : 211) {
    Restore();
    ShellRun run = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " add " + std::to_string(bytes));
    ASSERT_TRUE(run.code == 0 || run.code == 3) << "exit " << run.code << " with " << bytes << " bytes free";
    if (run.code == 0)
      ++added;
    else
      ++failed;
    SCOPED_TRACE("disk full after " + std::to_string(bytes) + " bytes");
    ShellRun start = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " start");
    ASSERT_EQ(start.code, 0) << start.out;
    std::vector<std::string> lines = Lines(start.out);
    std::vector<std::string> live(lines.begin() + 1, lines.end());
    auto extra =
        std::find_if(live.begin(), live.end(), [](const std::string& l) { return l.rfind("ADDED ARTICLE|", 0) == 0; });
    if (extra != live.end()) live.erase(extra);
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, want_);
    int n = std::atoi(lines[0].substr(7).c_str());
    EXPECT_EQ(lines[0], "orders " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) + " " +
                            std::to_string(n));
    for (const char* ix : kIndexFiles) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " PAGNOR.DBF " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    if (HasFailure()) return;
  }
  EXPECT_EQ(added, 1);
  EXPECT_GT(failed, 10);
  std::printf("[          ] Add failed with the disk full at %d points before it fitted\n", failed);
}

TEST_F(CleanKill, KilledAtRandomMoments) {
  Build(3000);
  Restore();
  auto t0 = std::chrono::steady_clock::now();
  ShellRun whole = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " clean");
  double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(whole.code, 0) << whole.out;
  CheckNextStart("complete run");
  std::mt19937 rng(20261224);
  std::uniform_real_distribution<double> when(0.0, full * 1.3);
  int killed = 0;
  for (int run = 0; run < 20; ++run) {
    Restore();
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.4f", when(rng));
    ShellRun r = Shell(std::string("timeout -s KILL ") + secs + " " + PAGINOR_CLEAN_CHILD + " " + work_ + " clean");
    ASSERT_TRUE(r.code == 0 || r.code == 137) << "run " << run << " exit " << r.code;
    if (r.code == 137) ++killed;
    CheckNextStart("killed after " + std::string(secs) + " s");
    if (HasFatalFailure()) return;
  }
  std::printf("[          ] %d of 20 runs killed (a whole Clean takes %.3f s)\n", killed, full);
  DbfreadAgrees();
}

// A catalog appended (G, Esc), an article added and a magazine removed by
// the lookup maintenance's delete and pack, cut off at every file-changing
// call, and once run to the end and then ended without closing a file (a
// kill right after the work): the next start succeeds, every index of the
// article table and of the lookup tables passes the checker, and an index
// that the cut left behind the table was set aside and built again. After
// the whole work nothing is set aside: the headers were current.
TEST_F(CleanKill, LookupWorkEndedAtEveryFileChangingCall) {
  Build(30);
  const std::pair<const char*, const char*> lookups[] = {{"CATALOG.DBF", "GRPCAT.IND"},
                                                         {"CATALOG.DBF", "CATALOG.IND"},
                                                         {"MAGAZINE.DBF", "MAGAZINE.IND"},
                                                         {"CATEGORY.DBF", "CATEGORY.IND"}};
  int cut_off = 0, completed = 0, repaired = 0;
  for (int n = 1; n < 500 && completed == 0; ++n) {
    Restore();
    ShellRun run = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " lookups " + std::to_string(n));
    ASSERT_TRUE(run.code == 0 || run.code == 3) << "exit " << run.code << " at call " << n;
    if (run.code == 0)
      ++completed;
    else
      ++cut_off;
    SCOPED_TRACE("ended at file-changing call " + std::to_string(n) + (run.code == 0 ? " (done)" : ""));
    ShellRun start = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " start");
    ASSERT_EQ(start.code, 0) << start.out;
    std::vector<std::string> lines = Lines(start.out);
    std::vector<std::string> live(lines.begin() + 1, lines.end());
    auto added =
        std::find_if(live.begin(), live.end(), [](const std::string& l) { return l.rfind("ADDED ARTICLE|", 0) == 0; });
    if (run.code == 0) {
      EXPECT_NE(added, live.end());
    }
    if (added != live.end()) live.erase(added);
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, want_);
    for (const char* ix : kIndexFiles) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " PAGNOR.DBF " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    for (const auto& [table, ix] : lookups) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " " + table + " " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    bool set_aside = false;
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().extension() == ".BAD") set_aside = true;
    if (set_aside) ++repaired;
    if (run.code == 0) {
      EXPECT_FALSE(set_aside) << "sound indexes were set aside after the whole work";
    }
    if (HasFailure()) return;
  }
  EXPECT_EQ(completed, 1);
  EXPECT_GT(cut_off, 20);
  std::printf("[          ] the lookup work cut off at each of its %d file-changing calls, %d left an index to "
              "build again\n",
              cut_off, repaired);
}

// Catalogs and articles added one after another, killed (SIGKILL) at random
// moments: the next start succeeds with every article it had and the added
// ones it kept, and every index of the article table and of the catalog
// table passes the checker.
TEST_F(CleanKill, AddsKilledAtRandomMoments) {
  Build(30);
  Restore();
  const std::string adds = std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " adds 400";
  auto t0 = std::chrono::steady_clock::now();
  ShellRun whole = Shell(adds);
  double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(whole.code, 0) << whole.out;
  std::mt19937 rng(20261231);
  std::uniform_real_distribution<double> when(0.0, full * 1.2);
  int killed = 0, set_aside = 0;
  for (int run = 0; run < 15; ++run) {
    Restore();
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.4f", when(rng));
    ShellRun r = Shell(std::string("timeout -s KILL ") + secs + " " + adds);
    ASSERT_TRUE(r.code == 0 || r.code == 137) << "run " << run << " exit " << r.code;
    if (r.code == 137) ++killed;
    SCOPED_TRACE("killed after " + std::string(secs) + " s");
    ShellRun start = Shell(std::string(PAGINOR_CLEAN_CHILD) + " " + work_ + " start");
    ASSERT_EQ(start.code, 0) << start.out;
    std::vector<std::string> lines = Lines(start.out);
    std::vector<std::string> live(lines.begin() + 1, lines.end());
    live.erase(std::remove_if(live.begin(), live.end(),
                              [](const std::string& l) { return l.rfind("ADDED ARTICLE|", 0) == 0; }),
               live.end());
    std::sort(live.begin(), live.end());
    EXPECT_EQ(live, want_);
    for (const char* ix : kIndexFiles) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " PAGNOR.DBF " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    for (const char* ix : {"GRPCAT.IND", "CATALOG.IND"}) {
      ShellRun check = Shell("cd " + work_ + " && " + PAGINOR_IXCHECK + " CATALOG.DBF " + ix);
      EXPECT_EQ(check.code, 0) << ix << ": " << check.out;
    }
    for (const auto& e : fs::directory_iterator(work_))
      if (e.path().extension() == ".BAD") ++set_aside;
    if (HasFailure()) return;
  }
  std::printf("[          ] %d of 15 runs killed (400 adds take %.3f s), %d index files built again\n", killed, full,
              set_aside);
}

}  // namespace

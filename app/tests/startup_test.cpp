// The whole start-up and shutdown on the test platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/article.h"
#include "app/tests/test_support.h"
#include "app/commands.h"
#include "app/lookups.h"
#include "index/ixcheck.h"
#include "memo/memo.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "table/table.h"
#include "testing/scratch.h"

namespace {

using testing_support::Halted;

// Runs the program from StartModules through MainBlock on the test platform, then compares the
// files it leaves and the screen it shows with what is expected. The keys are queued before the
// run or pushed by the idle hook at the first wait. A halt arrives as a Halted exception, and its
// code counts as the exit code. Each test has a scratch directory as its current directory, so the
// plain file names used by the program and those read through dir_ mean the same files.
std::string Row(int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::VideoCells()[(r - 1) * 80 + c].ch);
  return s;
}
// Reads in binary mode, so zero bytes and line ends compare exactly. A file that cannot be opened
// gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void Keys(const std::string& text) {
  for (unsigned char ch : text) pc::PushKey(ch, pc::ScanCodeOf(ch));
}

// Halts are caught only once the platform has started, and are released before the scratch
// directory goes.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    scratch_ = std::make_unique<testing_support::ScratchDir>("paginor-app-start");
    dir_ = scratch_->path();
    testing_support::CatchHalts();
  }
  void TearDown() override {
    testing_support::ReleaseHalts();
    scratch_.reset();
  }
  // Runs the program to its end; the exit code.
  int Run() {
    try {
      StartModules();
      MainBlock();
    } catch (const Halted& h) {
      return h.code;
    }
    // Reached only if MainBlock returns without a halt; -1 then fails the tests, which expect 0.
    return -1;
  }
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::string dir_;  // the scratch directory, the current directory
};

TEST_F(StartUp, FirstRunCreatesEverythingAndEndsWithTheClosingLine) {
  // All keys are queued before the run, so they must stand in the order in which the program asks
  // for them.
  Keys(" ");     // "Database is empty...."
  Keys("\x1b");  // the Add form
  Keys("X");     // EXIT
  EXPECT_EQ(Run(), 0);
  for (const char* f :
       {"PAGNOR.DBF", "PAGNOR.DBT", "PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND", "CATEGORY.DBF",
        "CATEGORY.IND", "MAGAZINE.DBF", "MAGAZINE.IND", "CATALOG.DBF", "GRPCAT.IND", "CATALOG.IND"})
    EXPECT_TRUE(pc::FileExists(f)) << f;
  // Row keeps its trailing blanks, so the line is cut to the 44 characters of the message.
  EXPECT_EQ(Row(1).substr(0, 44), "Please remember to backup your data files...");
}

TEST_F(StartUp, EarlierLayoutAnsweredWithQuitChangesNothing) {
  // A table of the earlier layout: the same fields without CATALOG_ID.
  InitTableEngine();
  InitMemo();  // as the program starts it: the memo store makes the memo file
  TableDescriptor d;
  CreateEarlierArticleTable(d);
  std::string dbf = Bytes(dir_ + "/PAGNOR.DBF"), dbt = Bytes(dir_ + "/PAGNOR.DBT");
  ASSERT_EQ(static_cast<uint8_t>(dbf[10]), 243);
  Keys("Q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Bytes(dir_ + "/PAGNOR.DBF"), dbf);
  EXPECT_EQ(Bytes(dir_ + "/PAGNOR.DBT"), dbt);
  EXPECT_FALSE(pc::FileExists("PAGNORBF.BAK"));
  EXPECT_FALSE(pc::FileExists("PAGNOR.IND"));
}

}  // namespace

namespace {

std::vector<std::string> g_snapshot;
void SnapshotAndGoOn() {
  // The hook removes itself first; at a second wait it would overwrite the snapshot and push its
  // keys again.
  IdleProc = nullptr;
  g_snapshot.clear();
  for (int r = 1; r <= 25; ++r) g_snapshot.push_back(Row(r));
  Keys(" X");  // the message, then EXIT on the menu
}

// An index file that fails its open checks is built again at start-up like a
// missing one, the damaged file kept as .BAD, and the rebuild is told.
TEST_F(StartUp, DamagedIndexIsBuiltAgainAndKeptAsBad) {
  // Three articles, started once so that the four indexes exist.
  InitTableEngine();
  InitMemo();
  CreateArticleTable("PAGNOR.DBF");
  USE("PAGNOR", &Article, sizeof Article);
  for (const char* t : {"ZEBRA", "APPLE", "MANGO"}) {
    ClearRecord();
    Article.art_title = t;
    Article.magazine = "BYTE";
    Append();
  }
  CloseAllWorkAreas();
  // The table now holds articles, so no empty-database message or Add form comes before the menu,
  // and the one key is enough.
  Keys("X");
  ASSERT_EQ(Run(), 0);
  const std::string sound = Bytes(dir_ + "/PAGNOR1.IND");
  // Four records of 67 bytes, 268 in all: the header record and one for each of the three
  // articles.
  ASSERT_EQ(sound.size(), 4u * (46 + 21));
  struct Case {
    const char* what;
    void (*damage)(std::string&);
  } cases[] = {
      {"not an index file (223)", [](std::string& b) { b[0] = 'X'; }},
      {"record count of another table (222)", [](std::string& b) { b[13] = 9; }},
      {"cut inside its header record (100)", [](std::string& b) { b.resize(30); }},
      {"a loop on the first path (222)",
       [](std::string& b) {
         // The root's lesser child names the root.
         size_t at = 67 + 12;
         // Offset 79 is byte 12 of record 1, the first after the header. The four bytes hold 1
         // with the low byte first, so following this link from record 1 leads back to record 1.
         b[at] = 1;
         b[at + 1] = b[at + 2] = b[at + 3] = 0;
       }},
      {"keys of another length (216)", [](std::string& b) { b[10] = 45; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages a fresh copy, so the faults do not add up.
    std::string bad = sound;
    c.damage(bad);
    std::ofstream(dir_ + "/PAGNOR1.IND", std::ios::binary) << bad;
    // Removes the copy kept by the previous case; the comparison below must see the one this run
    // makes.
    std::filesystem::remove(dir_ + "/PAGNOR1.BAD");
    // Taken before the run, as rebuilding an index must leave the table and its memo file
    // unchanged.
    const std::string others = Bytes(dir_ + "/PAGNOR.DBF") + Bytes(dir_ + "/PAGNOR.DBT");
    pc::StartTestPlatform();
    testing_support::CatchHalts();
    g_snapshot.clear();
    int code = -1;
    try {
      StartModules();
      // The hook goes in between the two calls, which is why Run is not used here.
      IdleProc = SnapshotAndGoOn;
      MainBlock();
    } catch (const Halted& h) {
      code = h.code;
    }
    EXPECT_EQ(code, 0);
    ASSERT_EQ(g_snapshot.size(), 25u);
    std::string shown;
    for (const std::string& r : g_snapshot) {
      // Strips blanks and the vertical box lines from both ends of a row and drops rows with
      // nothing else. Joined by single spaces, a message spread over several rows of a box can be
      // found as one text.
      size_t b = r.find_first_not_of(" \xB3\xBA"), e = r.find_last_not_of(" \xB3\xBA");
      if (b != std::string::npos) shown += r.substr(b, e - b + 1) + " ";
    }
    EXPECT_NE(shown.find("Damaged index files were built again: PAGNOR1.IND The damaged files are kept as: "
                         "PAGNOR1.BAD"),
              std::string::npos)
        << shown;
    EXPECT_EQ(Bytes(dir_ + "/PAGNOR1.BAD"), bad);
    EXPECT_EQ(Bytes(dir_ + "/PAGNOR.DBF") + Bytes(dir_ + "/PAGNOR.DBT"), others);
    // Checks all four indexes against the table, the three undamaged ones included.
    for (const char* ix : {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"}) {
      IndexCheckResult r = CheckIndexFile(dir_ + "/PAGNOR.DBF", dir_ + "/" + ix);
      EXPECT_TRUE(r.ok()) << ix << ": " << (r.problems.empty() ? "" : r.problems[0]);
    }
  }
}

void SnapshotAndClose() {
  IdleProc = nullptr;
  g_snapshot.clear();
  for (int r = 1; r <= 25; ++r) g_snapshot.push_back(Row(r));
  Keys(" ");  // the message
}

// A lookup table's index that fails its open checks is set aside and built
// again at start-up as the article indexes are, with the same message; the
// table is not touched and the rebuilt file passes the checker.
TEST_F(StartUp, DamagedLookupIndexIsBuiltAgainAndKeptAsBad) {
  Keys(" \x1bX");  // "Database is empty....", the Add form, EXIT
  ASSERT_EQ(Run(), 0);
  struct Case {
    const char* index;
    const char* table;
  } cases[] = {{"GRPCAT.IND", "CATALOG.DBF"},
               {"CATALOG.IND", "CATALOG.DBF"},
               {"MAGAZINE.IND", "MAGAZINE.DBF"},
               {"CATEGORY.IND", "CATEGORY.DBF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::string bad = Bytes(dir_ + "/" + c.index);
    ASSERT_GT(bad.size(), 17u);
    bad[13] = 7;  // a record count that is not the table's
    std::ofstream(dir_ + "/" + c.index, std::ios::binary) << bad;
    const std::string table = Bytes(dir_ + "/" + c.table);
    pc::StartTestPlatform();
    testing_support::CatchHalts();
    g_snapshot.clear();
    int code = -1;
    try {
      StartEngineModules();
      IdleProc = SnapshotAndClose;  // the first key the program waits for
      InitCategories();
      InitMagazines();
      InitCatalogs();
      IdleProc = nullptr;
      Keys(" \x1bX");
      MainBlock();
    } catch (const Halted& h) {
      code = h.code;
    }
    EXPECT_EQ(code, 0);
    ASSERT_EQ(g_snapshot.size(), 25u);
    std::string shown;
    for (const std::string& r : g_snapshot) {
      size_t b = r.find_first_not_of(" \xB3\xBA"), e = r.find_last_not_of(" \xB3\xBA");
      if (b != std::string::npos) shown += r.substr(b, e - b + 1) + " ";
    }
    std::string bad_name = std::string(c.index).substr(0, std::string(c.index).find('.')) + ".BAD";
    EXPECT_NE(shown.find("Damaged index files were built again: " + std::string(c.index) +
                         " The damaged files are kept as: " + bad_name),
              std::string::npos)
        << shown;
    EXPECT_EQ(Bytes(dir_ + "/" + bad_name), bad);
    EXPECT_EQ(Bytes(dir_ + "/" + c.table), table);
    IndexCheckResult r = CheckIndexFile(dir_ + "/" + c.table, dir_ + "/" + c.index);
    EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems[0]);
  }
}

}  // namespace

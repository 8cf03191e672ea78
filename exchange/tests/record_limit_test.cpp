// The record limit of the article table: 999,999 articles, the width of the
// record number in the keys of orders 1 to 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "exchange/exchange.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/errors.h"

namespace {

struct Halted {
  int code;
};

std::string Row(int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::VideoCells()[(r - 1) * 80 + c].ch);
  return s;
}
void Keys(const std::string& text) {
  for (unsigned char ch : text) pc::PushKey(ch, pc::ScanCodeOf(ch));
}

// A digest of a file's bytes (its size and a 64-bit FNV-1a hash over all of
// them), read in large blocks: the tables here are hundreds of megabytes.
std::string Digest(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "missing";
  uint64_t h = 1469598103934665603ull, size = 0;
  std::vector<char> buf(1 << 20);
  while (f) {
    f.read(buf.data(), std::streamsize(buf.size()));
    std::streamsize got = f.gcount();
    for (std::streamsize i = 0; i < got; ++i) h = (h ^ uint8_t(buf[size_t(i)])) * 1099511628211ull;
    size += uint64_t(got);
  }
  return std::to_string(size) + ":" + std::to_string(h);
}

class RecordLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    char tmpl[] = "/tmp/paginor-app-limit.XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = pc::CurrentDir();
    ASSERT_EQ(pc::ChangeDir(dir_), 0);
    pc::SetHaltHook([](int code) { throw Halted{code}; });
  }
  void TearDown() override {
    pc::SetHaltHook(nullptr);
    pc::ChangeDir(old_);
    std::filesystem::remove_all(dir_);
  }
  // Runs the program on a fresh platform with the keys typed; the exit code.
  int Run(const std::string& keys) {
    return RunTyped([&] { Keys(keys); });
  }
  int RunTyped(const std::function<void()>& type) {
    pc::StartTestPlatform();
    type();
    try {
      StartModules();
      MainBlock();
    } catch (const Halted& h) {
      return h.code;
    }
    return -1;
  }
  // An article table of n records as another dBASE writer leaves it: the
  // header's count set to n, the records (all bytes zero: blank of every
  // text, no deletion mark) and the end mark after them.
  void MakeTable(int32_t n) {
    InitTableEngine();
    InitMemo();  // CreateDbf makes the memo file through the memo store
    CreateArticleTable("PAGNOR.DBF");
    std::string path = dir_ + "/PAGNOR.DBF";
    uint16_t header = 0;
    {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      uint8_t b[12];
      f.read(reinterpret_cast<char*>(b), sizeof b);
      header = uint16_t(b[8] | b[9] << 8);
      ASSERT_EQ(b[10] | b[11] << 8, kArticleRecordLength);
      uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
      f.seekp(4);
      f.write(reinterpret_cast<char*>(count), 4);
    }
    uint64_t end = uint64_t(header) + uint64_t(n) * kArticleRecordLength;
    std::filesystem::resize_file(path, end);
    std::ofstream f(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::ate);
    f.put('\x1A');
  }
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      m[e.path().filename().string()] = Digest(e.path().string());
    return m;
  }
  std::string dir_, old_;
};

TEST_F(RecordLimit, AddIntoAFullCatalogIsRefusedAndWritesNothing) {
  MakeTable(kMaxArticles);
  ASSERT_EQ(Run("X"), 0);  // the first run builds the four indexes
  std::map<std::string, std::string> before = Files();
  ASSERT_TRUE(before.count("PAGNOR3.IND"));
  // Add shows the message instead of the entry form; any key closes it.
  ASSERT_EQ(Run("A X"), 0);
  EXPECT_EQ(Files(), before);
}

TEST_F(RecordLimit, TheLastRecordBelowTheLimitCanBeAdded) {
  // One short of full: the 999,999th article is written, and then the
  // catalog is full.
  MakeTable(kMaxArticles - 1);
  ASSERT_EQ(Run("X"), 0);  // builds the four indexes
  pc::StartTestPlatform();
  InitTableEngine();
  InitIndexEngine();
  InitMemo();
  Select(0);
  USE(kArticleAlias, &Article, sizeof Article);
  for (int order = 1; order <= kOrderCount; ++order)
    Set_Index_To(std::string(order == 1 ? "PAGNOR" : "PAGNOR" + std::to_string(order - 1)), uint8_t(order),
                 OrderKeyMaker(order));
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_FALSE(CatalogFull());
  ClearRecord();
  Article.magazine = std::string("BYTE") + std::string(26, ' ');
  Append();
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), kMaxArticles);
  EXPECT_EQ(MagazineIssueKey(), "BYTE" + std::string(26 + 8, ' ') + "999999");
  EXPECT_TRUE(CatalogFull());
  CloseAllWorkAreas();
  CloseAllIndexes();
  std::ifstream f(dir_ + "/PAGNOR.DBF", std::ios::binary);
  uint8_t b[8];
  f.read(reinterpret_cast<char*>(b), sizeof b);
  EXPECT_EQ(int32_t(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24), kMaxArticles);
}

TEST_F(RecordLimit, AnImportBeyondTheLimitIsRefusedAndWritesNothing) {
  MakeTable(kMaxArticles - 1);
  std::ofstream(dir_ + "/two.csv")
      << "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,"
         "key1,key2,key3,key4,key5,summary\n"
      << ",,Byte,3,1987,One,,,,,,,,,\n,,Byte,4,1987,Two,,,,,,,,,\n";
  std::map<std::string, std::string> before = Files();
  pc::StartTestPlatform();
  StartEngineModules();
  StartBatchErrors();
  ImportRequest rq;
  rq.format = "csv";
  rq.file = dir_ + "/two.csv";
  ::testing::internal::CaptureStderr();
  int rc = RunImport(rq);
  std::string errors = ::testing::internal::GetCapturedStderr();
  CloseAllWorkAreas();
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(errors,
            "paginor: PAGNOR.DBF: the catalog would hold 1000000 articles, more than the 999,999 it can hold\n"
            "paginor: " +
                dir_ + "/two.csv: nothing was imported\n");
  EXPECT_EQ(Files(), before);
}

TEST_F(RecordLimit, ATableOfMoreRecordsIsRefusedAtStartUpWithoutIndexes) {
  MakeTable(kMaxArticles + 1);
  std::map<std::string, std::string> before = Files();
  EXPECT_EQ(Run(" "), 1);  // a key closes the message
  // The closing text stays on the console (it wraps at column 80).
  const std::string text = "PAGNOR.DBF holds 1000000 articles Paginor can keep at most 999,999.  Nothing was changed.";
  EXPECT_EQ(Row(1), text.substr(0, 80));
  EXPECT_EQ(Row(2), text.substr(80) + std::string(160 - text.size(), ' '));
  std::map<std::string, std::string> after = Files();
  for (const char* f : {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"}) EXPECT_FALSE(after.count(f)) << f;
  EXPECT_EQ(after.at("PAGNOR.DBF"), before.at("PAGNOR.DBF"));
  EXPECT_EQ(after.at("PAGNOR.DBT"), before.at("PAGNOR.DBT"));
}

// The end position of a full catalog is record 1,000,000: every move past
// the last article behaves as on any other catalog. Next on the last
// article rings the bell and stays there; Right, the browser's End and
// Down, a Limit without a match and a report, which walk to the end, end
// without an error.
TEST_F(RecordLimit, MovesPastTheEndOfAFullCatalog) {
  MakeTable(kMaxArticles);
  ASSERT_EQ(Run("X"), 0);  // the first run builds the four indexes
  std::map<std::string, std::string> before = Files();
  const std::string esc(1, '\x1B'), enter(1, '\r');
  struct Case {
    const char* what;
    std::string keys;
    bool bell;
  } cases[] = {
      {"Bottom, then Next", "BN", true},
      {"Bottom, then Right", "B\x04", true},
      {"Bottom, Next twice, Previous", "BNNP", true},
      {"a Limit without a match", "L" + std::string("NO SUCH MAGAZINE") + enter + " ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.keys + "X"), 0);  // a fresh platform: no bell rung yet
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(pc::BellCount() > 0, c.bell);
    EXPECT_EQ(Files(), before);
  }
  // The browser: End, then Down past the last article, then out.
  EXPECT_EQ(RunTyped([] {
              Keys("V");
              pc::PushKey(0, pc::kScanEnd);
              pc::PushKey(0, pc::kScanDown);
              Keys(std::string(1, '\x1B') + "X");
            }),
            0);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Files(), before);
}

}  // namespace

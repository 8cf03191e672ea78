// The whole start-up and shutdown on the test platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/article.h"
#include "app/commands.h"
#include "memo/memo.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"

namespace {

struct Halted {
  int code;
};

std::string Row(int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::VideoCells()[(r - 1) * 80 + c].ch);
  return s;
}
std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void Keys(const std::string& text) {
  for (unsigned char ch : text) pc::PushKey(ch, pc::ScanCodeOf(ch));
}

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    char tmpl[] = "/tmp/paginor-app-start.XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = pc::CurrentDir();
    ASSERT_EQ(pc::ChangeDir(dir_), 0);
    pc::SetHaltHook([](int code) { throw Halted{code}; });
  }
  void TearDown() override {
    pc::SetHaltHook(nullptr);
    pc::ChangeDir(old_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Runs the program to its end; the exit code.
  int Run() {
    try {
      StartModules();
      MainBlock();
    } catch (const Halted& h) {
      return h.code;
    }
    return -1;
  }
  std::string dir_, old_;
};

TEST_F(StartUp, FirstRunCreatesEverythingAndEndsWithTheClosingLine) {
  Keys(" ");      // "Database is empty...."
  Keys("\x1b");   // the Add form
  Keys("X");      // EXIT
  EXPECT_EQ(Run(), 0);
  for (const char* f : {"PAGNOR.DBF", "PAGNOR.DBT", "PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND",
                        "PAGNOR3.IND", "CATEGORY.DBF", "CATEGORY.IND", "MAGAZINE.DBF",
                        "MAGAZINE.IND", "CATALOG.DBF", "GRPCAT.IND", "CATALOG.IND"})
    EXPECT_TRUE(pc::FileExists(f)) << f;
  EXPECT_EQ(Row(1).substr(0, 44), "Please remember to backup your data files...");
}

TEST_F(StartUp, EarlierLayoutAnsweredWithQuitChangesNothing) {
  // A table of the earlier layout: the same fields without CATALOG_ID.
  FieldList list;
  for (auto [name, width] : std::initializer_list<std::pair<const char*, int>>{
           {"MAGAZINE", 30}, {"DATE", 8}, {"ART_TITLE", 40}, {"PAGE", 4}, {"AUTHOR", 30},
           {"ART_CAT", 20}, {"QKKEY1", 20}, {"QKKEY2", 20}, {"QKKEY3", 20}, {"QKKEY4", 20},
           {"QKKEY5", 20}})
    AddField(list, name, 'C', width, 0);
  AddField(list, "ARTICLE", 'M', 10, 0);
  InitTableEngine();
  InitMemo();  // as the program starts it: the memo store makes the memo file
  TableDescriptor d;
  CreateDbf(d, "PAGNOR.DBF", list.count, list.fields);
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

// Fixture of the cataloger's screen tests: the test platform in a scratch
// directory, every module the cataloger starts (lookup tables included) and
// its screen settings; helpers to build the article table, type keys and read
// screen rows.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "app/state.h"
#include "picker/picker.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "testing/engines.h"
#include "testing/keys.h"
#include "testing/scratch.h"

namespace app_test {

// Text of row r (from 1), columns a..b (from 1), as CP437 bytes.
inline std::string Text(int r, int a, int b) {
  std::string s;
  for (int c = a; c <= b; ++c) s += static_cast<char>(pc::VideoCells()[(r - 1) * 80 + c - 1].ch);
  return s;
}
[[maybe_unused]] inline void Dump() {
  for (int r = 1; r <= 25; ++r) {
    std::string t = Text(r, 1, 80);
    for (char& ch : t)
      if (static_cast<unsigned char>(ch) >= 128 || static_cast<unsigned char>(ch) < 32) ch = '#';
    std::printf("%2d|%s|\n", r, t.c_str());
  }
}
inline uint8_t Attr(int r, int c) { return pc::VideoCells()[(r - 1) * 80 + c - 1].attr; }
// Types text in the tests' key-script vocabulary (testing/keys.h).
inline void Keys(const std::string& text) { testing_support::TypeKeys(text); }
inline void ExtendedKey(uint8_t scan) { pc::PushKey(0, scan); }
constexpr uint8_t kLeft = pc::kScanLeft, kRight = pc::kScanRight;

struct Art {
  const char* magazine;
  const char* title;
  const char* catalog;
};

// Creates an empty article table PAGNOR.DBF and opens it in the first free
// work area on the Article buffer.
inline void UseNewArticleTable() {
  CreateArticleTable("PAGNOR.DBF");
  Select(0);
  USE("PAGNOR", &Article, sizeof Article);
}

// Builds the four article indexes of the current (article) work area, opens
// them as the start-up does and makes order 1 the controlling one.
inline void IndexArticles() {
  const char* names[] = {"PAGNOR", "PAGNOR1", "PAGNOR2.IND", "PAGNOR3.IND"};
  std::vector<IndexBuild> builds;
  for (int o = 1; o <= 4; ++o) builds.push_back({names[o - 1], OrderKeyMaker(o)});
  Index_On_All(builds);
  for (int o = 1; o <= 4; ++o) Set_Index_To(std::string(names[o - 1]), static_cast<uint8_t>(o), OrderKeyMaker(o));
  SET_ORDER_TO(1);
}

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartEngines(testing_support::kWindows | testing_support::kIndexes);
    ErrorScreenOn = true;  // the program's errors end on the error screen
    scratch_ = std::make_unique<testing_support::ScratchDir>("paginor-app-screen");
    InitFileHandles();
    InitMenus();
    DeclareOrderKeyFields();
    InitForms();
    InitDialogs();
    InitMemo();
    InitPicker();
    InitCategories();
    InitMagazines();
    InitCatalogs();
    ConfigureScreenModules();
  }
  void TearDown() override {
    CloseAllWorkAreas();
    scratch_.reset();
  }

  // The article table with these articles, opened as at start-up.
  void OpenArticles(std::initializer_list<Art> arts) {
    UseNewArticleTable();
    for (const Art& a : arts) {
      ClearRecord();
      Article.magazine = a.magazine;
      Article.art_title = a.title;
      Article.catalog_id = a.catalog;
      Append();
    }
    IndexArticles();
    Set_Relation_To(CatalogRelation);
    ASSERT_EQ(ErrorNumber, 0);
  }
  std::string CardTitle() { return TrimBlanks(Text(4, 4, 64)); }
  void Show() { ArticleScreen(kDisplay); }

  std::unique_ptr<testing_support::ScratchDir> scratch_;
};

}  // namespace app_test

// The View command on the test platform: the columns of each order, the
// catalog column read through the relation, the screen and colours given
// back, and the empty table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "app/state.h"
#include "app/tests/app_fixture.h"
#include "browse/browse.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "testing/scratch.h"

namespace {

// Runs ViewCommand and reads what it draws from the video cells, with rows and columns counted
// from 1. The command returns only after a key ends it, so a test registers a callback with
// OnFirstWait beforehand; the idle hook runs it while the view waits, and there it copies the
// cells and pushes the next key. The copies are compared once the command has returned.
// OpenArticles must come first where a test needs data: it fills the table and sets up the
// indexes, the columns and the catalog relation.
std::string Text(int r, int a, int b) {
  std::string s;
  for (int c = a; c <= b; ++c) s += static_cast<char>(pc::VideoCells()[(r - 1) * 80 + c - 1].ch);
  return s;
}
// Packs each cell as the character in the low byte and the attribute in the high byte, so one
// comparison covers text and colours.
std::vector<uint16_t> Snapshot() {
  std::vector<uint16_t> v;
  for (int i = 0; i < 80 * 25; ++i) v.push_back(pc::VideoCells()[i].ch | pc::VideoCells()[i].attr << 8);
  return v;
}
// Fills a column heading up to the width of its column: "Catalog" and 21 of these make 28 cells.
std::string Line(int n) { return std::string(n, '\xC4'); }
const std::string kBar = "\xB3";

std::function<void()> at_wait;
// The callback is moved out and the hook cleared before the call, because the callback may itself
// register the next wait. Clearing them afterwards would wipe out that registration.
void RunAtWait() {
  auto f = std::move(at_wait);
  at_wait = nullptr;
  IdleProc = nullptr;
  if (f) f();
}
void OnFirstWait(std::function<void()> f) {
  at_wait = std::move(f);
  IdleProc = RunAtWait;
}

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    scratch_ = std::make_unique<testing_support::ScratchDir>("paginor-app-view");
    dir_ = scratch_->path();
    InitFileHandles();
    InitRuntimeCore();
    InitWindows();
    InitMenus();
    InitTableEngine();
    InitIndexEngine();
    InitForms();
    InitBrowse();
    InitDialogs();
    InitMemo();
    InitCategories();
    InitMagazines();
    InitCatalogs();
    ConfigureScreenModules();
    pc::SetIdleLimit(2000);
  }
  void TearDown() override {
    IdleProc = nullptr;
    CloseAllWorkAreas();
    scratch_.reset();
  }

  // Two articles: the first without a catalog, the second in UNIX 7.
  void OpenArticles() {
    Select(CatalogArea);
    ClearRecord();
    Catalog.catalog_id = "     7";
    Catalog.group = "UNIX";
    Catalog.catlg_desc = "Shelf seven";
    Append();
    app_test::UseNewArticleTable();
    // The group padded to 20 characters and the number right-aligned in 6 give 26, the full width
    // of catalog_id.
    const std::string id = std::string("UNIX") + std::string(16, ' ') + "     7";
    const char* rows[][4] = {{"BYTE", "01-1990", "THE C LANGUAGE", ""}, {"DR DOBBS", "02-1991", "AWK", id.c_str()}};
    for (auto& r : rows) {
      ClearRecord();
      Article.magazine = r[0];
      Article.date = r[1];
      Article.art_title = r[2];
      Article.author = "KERNIGHAN";
      Article.art_cat = "LANGUAGES";
      Article.page = "12";
      Article.catalog_id = r[3];
      Append();
    }
    const char* names[] = {"PAGNOR", "PAGNOR1", "PAGNOR2.IND", "PAGNOR3.IND"};
    for (int o = 1; o <= 4; ++o) Index_On(names[o - 1], OrderKeyMaker(o));
    for (int o = 1; o <= 4; ++o) Set_Index_To(std::string(names[o - 1]), static_cast<uint8_t>(o), OrderKeyMaker(o));
    SET_ORDER_TO(1);
    App.order = 1;
    // The column set has to match the order chosen above.
    Set_DataDefinition_To(ViewColumns(1));
    Set_Relation_To(CatalogRelation);
    GoTop();
    ASSERT_EQ(ErrorNumber, 0);
  }

  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::string dir_;  // the scratch directory, the current directory
};

struct OrderCase {
  int order;
  std::string header;  // row 5, columns 5..76 (inside the frame)
  std::string first;   // row 6, the same columns
};

TEST_F(View, ColumnsOfEveryOrder) {
  OpenArticles();
  const std::string catalog_head = "Catalog" + Line(21) + kBar;
  // Without a catalog the group and the number are both empty; the brackets and 26 blanks still
  // fill the 28 cells.
  const std::string none = "[]" + std::string(26, ' ') + kBar;
  // Each text covers the 72 cells inside the frame. For order 1 these are 28 + 1 + 30 + 1 + 8 + 1
  // + 3, the ones being separators. Order 2 begins with AWK, which sorts before THE C LANGUAGE.
  const OrderCase cases[] = {
      {1, catalog_head + "Magazine " + Line(21) + kBar + "Issue" + Line(3) + kBar + "   ",
       none + "BYTE" + std::string(26, ' ') + kBar + "01-1990 " + kBar + "   "},
      {2, "Article" + Line(33) + kBar + "Written by" + Line(20) + kBar,
       "AWK" + std::string(37, ' ') + kBar + "KERNIGHAN" + std::string(21, ' ') + kBar},
      {3, catalog_head + "Category" + Line(12) + kBar + std::string(22, ' '),
       "UNIX[     7]" + std::string(16, ' ') + kBar + "LANGUAGES" + std::string(11, ' ') + kBar + std::string(22, ' ')},
      {4, catalog_head + "Magazine " + Line(21) + kBar + "Issue" + Line(3) + kBar + "   ",
       none + "BYTE" + std::string(26, ' ') + kBar + "01-1990 " + kBar + "   "},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order));
    while (App.order != c.order) IndexCommand();
    // Puts the first article of the new order on row 6, whatever record was current before.
    GoTop();
    // Taken after the order has changed, so that only what the view itself leaves behind can make
    // a difference.
    const std::vector<uint16_t> before = Snapshot();
    const uint8_t standard = StandardAttr;
    const int windows = WindowStackDepth();
    std::string header, first, title;
    OnFirstWait([&] {
      title = Text(3, 18, 63);
      header = Text(5, 5, 76);
      first = Text(6, 5, 76);
      // Ends the view; without a key ViewCommand would go on waiting.
      pc::PushKey(pc::kCharEsc, pc::kScanEsc);
    });
    ViewCommand();
    EXPECT_EQ(title, " Press <ESC> or <Enter> to Exit \xB3 <-/-> Scroll");
    EXPECT_EQ(header, c.header);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(StandardAttr, standard);
    EXPECT_EQ(WindowStackDepth(), windows);
    EXPECT_EQ(ErrorNumber, 0);
  }
}

TEST_F(View, CatalogColumnFitsEveryCatalog) {
  OpenArticles();
  std::string second;
  OnFirstWait([&] {
    // Row 7 is the second article; columns 5 to 33 are the 28 cells of the catalog text and its
    // separator.
    second = Text(7, 5, 33);
    pc::PushKey(pc::kCharEsc, pc::kScanEsc);
  });
  // The view starts on the article without a catalog; the next one's
  // catalog text is still shown whole.
  ViewCommand();
  EXPECT_EQ(second, "UNIX[     7]" + std::string(16, ' ') + kBar);
  // The text follows the current article, so the empty brackets show that the first article is
  // current again after the view.
  EXPECT_EQ(CatalogColumnText(), "[]" + std::string(26, ' '));
}

uint8_t Attr(int r, int c) { return pc::VideoCells()[(r - 1) * 80 + c - 1].attr; }

TEST_F(View, ColoursOfLiveAndDeletedArticles) {
  OpenArticles();
  GO(2);
  DeleteRec();
  // Back to the live article, so the view opens with it on row 6 and the deleted one on row 7.
  GoTop();
  uint8_t lit = 0, live = 0, lit_deleted = 0, deleted = 0;
  OnFirstWait([&] {
    lit = Attr(6, 5);
    // Column 5 lies in the catalog column, where the current cell is, and column 40 in the
    // magazine column, which covers 34 to 63.
    live = Attr(6, 40);
    pc::PushKey(0, pc::kScanDown);
    // Registered from within the running callback for the next wait, when the view has taken the
    // Down key and moved the current cell to row 7.
    OnFirstWait([&] {
      lit_deleted = Attr(7, 5);
      deleted = Attr(7, 40);
      pc::PushKey(pc::kCharEsc, pc::kScanEsc);
    });
  });
  ViewCommand();
  // Live: black on light grey, the current cell light grey on black;
  // deleted: the cataloger's colours, yellow on red for the current cell.
  EXPECT_EQ(lit, ColorAttr(7, 0));
  EXPECT_EQ(live, ColorAttr(0, 7));
  EXPECT_EQ(lit_deleted, ColorAttr(14, 4));
  EXPECT_EQ(deleted, ColorAttr(0, 7));
}

TEST_F(View, EmptyTableShowsTheEmptyMessage) {
  app_test::UseNewArticleTable();
  bool shown = false;
  OnFirstWait([&] {
    for (int r = 1; r <= 25 && !shown; ++r) shown = Text(r, 1, 80).find("Database is empty....") != std::string::npos;
    // Answers the message; the command then returns without asking for another key.
    pc::PushKey(' ', pc::kScanSpace);
  });
  ViewCommand();
  EXPECT_TRUE(shown);
  EXPECT_EQ(ErrorNumber, 0);
}

}  // namespace

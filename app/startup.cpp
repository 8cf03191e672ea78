// Start-up of every module, the cataloger's main block, the catalog relation
// and the shutdown.
#include <string>
#include <vector>

#include "app/article.h"
#include "app/cataloger.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/index_files.h"
#include "app/lookups.h"
#include "app/state.h"
#include "browse/browse.h"
#include "editor/editor.h"
#include "picker/picker.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "report/report.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "vfile/vfile.h"

namespace {

constexpr const char* kIndexFiles[kOrderCount] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};

// The windows of the screen modules.
void WindowSettings() {
  SetBrowseWindow(4, 3, 77, 21, 193, " Press <ESC> or <Enter> to Exit \xB3 <-/-> Scroll");
  SetProgressWindow(10, 12, 70, 14, 129, " Working WITHSCALE");
  SetMemoWindow(2, 10, 65, 18, 1, " Article Summary ");
  SetTagWindow(5, 5, 55, 20, 129, " SPACE BAR Tags Records \xB3 ESC Aborts ");
  SetPickWindow(7, 8, 43, 18, 129, " Select \xB3 ESC=Modify ");
  SetDialogFrame(6, 130, "");
  SetMemoEditorWindow(2, 4, 65, 20, 129, " Article Summary ");
  SetEditorWindow(2, 2, 77, 21, 130, " Compiled Results of Search \xB3 F1=Help");
}

}  // namespace

void ColorScheme() {
  SetEditorColor(1, 0, 7);
  SetEditorColor(3, 15, 2);
  SetColors(15, 1, 0, 7);
  SetActiveGetColor(0, 2);
  SetClockColors(0, 7);
  SetBrowseColors(14, 4, 0, 7, 14, 0);
  SetPickColors(15, 4, 14, 0);
  SetProgressColors(15, 4, 14, 2);
  SetTagColors(15, 4, 14, 0);
  SetMemoEditorColor(1, 0, 3);
  SetMemoEditorColor(3, 15, 4);
  SetMemoEditorColor(2, 14, 1);
  SetMemoEditorColor(9, 0, 15);
  SetMemoEditorColor(10, 15, 4);
  SetButtonColors(15, 1, 14, 3);
  SetDialogColors(15, 4, 14, 4);
}

namespace {

// Layout test: a PAGNOR.DBF of the earlier layout is upgraded, or the
// program ends.
void LayoutTest() {
  Select(6);
  USE(kArticleAlias, nullptr, 0);
  if (RecSize() < kArticleRecordLength) {
    uint8_t answer = MessageBox(
        "Paginor has detected and earlier version which must be updated;to this newer version.  "
        "Select \"UPDATE\" to continue or \"QUIT\" to;return to your system prompt.  Backup your "
        "data BEFORE you update!",
        "BUTTONS=Update Quit");
    if (answer == 'U') {
      UpgradeArticleFiles();
    } else {
      Select(6);
      USE("", nullptr, 0);
      SetColors(15, 0, 0, 7);
      pc::ClrScr();
      pc::Halt(0);
    }
  }
  Select(6);
  USE("", nullptr, 0);
}

// A table written by another program may hold more records than the keys
// can number: it is shown, closed untouched (no index built or opened), and
// the program ends with exit code 1, the text left on the console.
void RefuseOversizedTable() {
  std::string text = TooManyArticlesText(RecCount());
  ShowPressAnyKey(text);
  USE("", nullptr, 0);
  SetColors(7, 0, 0, 7);
  pc::ClrScr();
  PopWindow();
  pc::ClrScr();
  for (char& c : text)
    if (c == ';') c = ' ';
  pc::WriteLn(text);
  pc::Halt(1);
}

// Builds all four indexes when one of them is missing or damaged, then opens
// them as orders 1 to 4 with order 1 controlling.
void OpenArticleIndexes() {
  OpenOrBuildIndexes({{kIndexFiles[0], "PAGNOR", MagazineIssueKey},
                      {kIndexFiles[1], "PAGNOR1", TitleKey},
                      {kIndexFiles[2], "PAGNOR2.IND", CategoryTitleKey},
                      {kIndexFiles[3], "PAGNOR3.IND", CatalogKey}});
  SET_ORDER_TO(1);
  App.order = 1;
  Set_DataDefinition_To(ViewColumns(1));
}

// Row 24: the banner line.
void Banner() {
  std::string text = " Paginor " + std::string(1, '\xB3') + " Professional Magazine Article Cataloger";
  text.resize(80, ' ');
  FastWrite(text, 24, 1, ColorAttr(0, 3));
}

}  // namespace

void CatalogRelation() {
  std::string key = Article.catalog_id.str();
  SelectAlias("CATALOG");
  FIND(key);
}

void ConfigureScreenModules() {
  SetRowColOrder(0);
  SetBell(1000, 2, 25);
  HideCursor();
  // Ctrl-Break checking: the terminal runs raw, so Ctrl-C and Ctrl-Break
  // arrive as ordinary keys and never interrupt the program.
  EnableEscape();
  SetGetDelimiters("[", "]");

  SetClockFormat("HH:MM AMPM");
  SetClockPosition(2, 1);
  SpinnerAt(1, 1);
  SpinnerOn();
  SetPickLetterSearch();

  ResetAppState();
  ExplodeMode = 0;
  ExplodeDelay = 25;

  WindowSettings();
  if (IsColorScreen()) ColorScheme();
}

void OpenArticleFiles() {
  RecoverUpgrade();
  if (!pc::FileExists(kArticleTable)) CreateArticleTable(kArticleTable);
  LayoutTest();

  Select(0);
  USE(kArticleAlias, &Article, sizeof Article);
  Set_Alias_To(kArticleAlias);
  SelectAlias(kArticleAlias);
  if (RecCount() > kMaxArticles) RefuseOversizedTable();
  OpenArticleIndexes();
}

void MainBlock() {
  pc::WriteLn("Professional Magazine Article Cataloger");
  pc::Delay(4000);
  PushWindow(1, 1, 80, 25);

  pc::ClrScr();
  ConfigureScreenModules();

  OpenArticleFiles();

  pc::ClrScr();
  ClockOn();
  ColorArea(1, 1, 1, 4, 7);
  Banner();
  Set_Relation_To(CatalogRelation);

  CommandLoop();
  Shutdown();
}

void Shutdown() {
  SetColors(7, 0, 0, 7);
  pc::ClrScr();
  ClockOff();
  PopWindow();
  pc::ClrScr();
  pc::WriteLn("Please remember to backup your data files...");
  pc::Halt(0);
}

void RunPaginor() {
  pc::StartPlatform();
  StartModules();
  MainBlock();
}

void StartModules() {
  StartEngineModules();
  InitCategories();
  InitMagazines();
  InitCatalogs();
}

void StartEngineModules() {
  InitFileHandles();
  InitRuntimeCore();
  InitWindows();
  InitMenus();
  InitClock();
  InitPrinterOutput();
  InitTableEngine();
  InitIndexEngine();
  DeclareOrderKeyFields();
  InitForms();
  InitBrowse();
  InitDialogs();
  InitDates();
  InitMemo();
  InitPicker();
  InitEditor();
  InitVirtualFiles();
}

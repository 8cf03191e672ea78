// The main screen: status line, record card, command menu and command loop.
#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "app/reports.h"
#include "app/search.h"
#include "app/state.h"
#include "editor/editor.h"
#include "platform/keyboard.h"

extern ArticleRecord WorkingCopy;

namespace {

constexpr uint8_t kBlackOnGrey = 0x70;

// One entry of the command menu: its row, word and the column of its hot
// letter (ReadMenu finds the letters on the screen by their colour).
struct MenuEntry {
  int row;
  const char* word;
  int hot_column;
};

constexpr MenuEntry kMenu[] = {
    {3, "Next", 71},     {4, "Previous", 71},  {5, "Top", 71},       {6, "Bottom", 71},  {7, "Search", 71},
    {8, "QkSearch", 71}, {9, "Limit", 71},     {10, "Open", 71},     {11, "Add", 71},    {12, "Edit", 71},
    {13, "View", 71},    {14, "Reports", 71},  {15, "Clean", 71},    {16, "Delete", 71}, {17, "Index", 71},
    {19, "CATALOG", 77}, {20, "CATEGORY", 78}, {21, "MAGAZINE", 75}, {22, "EXIT", 72},
};

// Standard colours fg on bg, keeping the enhanced pair.
void SetStandard(int fg, int bg) {
  int sf, sb, ef, eb;
  GetColors(sf, sb, ef, eb);
  SetColors(fg, bg, ef, eb);
}

// The help routine of the command menu: the highlighted command's help text
// on row 25.
void MenuHelpLine() {
  PushColors();
  SetColors(0, 7, 7, 0);
  ClearToEol(1, 25);
  SayAt(2, 25, HelpText(MenuChoice, App.order, Deleted()));
  PopColors();
}

// Draws the command menu and reads one command; the letter (' ' after Esc).
uint8_t ReadCommand() {
  SetMenuHelp(MenuHelpLine);
  PushColors();
  ExplodeMode = 1;
  SetColors(0, 7, 2, 0);
  DrawBox(69, 2, 80, 23, 2, "Main");
  for (const MenuEntry& e : kMenu) {
    SayAt(71, e.row, e.word);
    ColorArea(e.hot_column, e.row, 1, 4, 7);
  }
  ReadMenu(70, 3, 79, 22, 2, 0);
  PopColors();
  ExplodeMode = 0;
  if (MenuLastKey == pc::CtrlKey('S')) return 'P';
  if (MenuLastKey == pc::CtrlKey('D')) return 'N';
  return MenuChoice;
}

// Next and Previous: one record on, the bell at either end.
void Next() {
  if (RecCount() == 0) return;
  SKIP(1);
  if (dEOF()) {
    if (RecCount() > 1) Bell();
    GoBottom();
  }
}

void Previous() {
  if (RecCount() == 0) return;
  SKIP(-1);
  if (dBOF() && RecCount() > 1) Bell();
}

// Open: the summary in the editor, for reading only and without a status
// line; the record is not changed.
void OpenSummary() {
  int32_t block = Article.article;
  EditMemo("NOEDIT NOSTATUS ", block);
}

void ToggleDeleted() {
  if (RecCount() == 0) return;
  if (Deleted())
    RecallRec();
  else
    DeleteRec();
}

void Clean() {
  if (RecCount() == 0) {
    ShowEmpty();
    return;
  }
  if (MessageBox("Remove all records marked as deleted? ", "BUTTONS=Yes No") != 'Y') return;
  ShowNoWait("Removing deleted records.");
  Pack();
  CloseDialog();
}

}  // namespace

void StatusLine() { StatusLine(App.status_blank); }

void StatusLine(bool& blank_first) {
  if (blank_first) {
    FastWrite(Space(69), 1, 12, kBlackOnGrey);
    blank_first = false;
  }
  // From column 21 to the end of the row: blank-filled, so that nothing of a
  // longer earlier text stays, and cut at column 80, so that a long text
  // (record numbers of six digits) never runs on into row 2.
  std::string text = StatusLineText(RecNo(), RecCount(), Alias(), LUpdate());
  text.resize(80 - 21 + 1, ' ');
  FastWrite(text, 1, 21, kBlackOnGrey);
  FastWrite(Deleted() ? "DELETED" : Space(7), 1, 13, kBlackOnGrey | 0x80);
}

// The record card of the current article (Display mode of ArticleScreen),
// drawn from the working copy and the catalog table's current record. The
// colours are those of the caller again afterwards.
void RecordCard() {
  PushColors();
  ExplodeMode = 1;
  if (IsColorScreen()) SetColors(0, 7, 14, 1);
  DrawBox(1, 20, 68, 23, 2, "");
  if (IsColorScreen()) SetStandard(1, 7);
  SayAt(5, 21, "Indexed on " + OrderName(App.order));
  SayAt(5, 22, "Filter = " + App.filter_value);
  SetStandard(0, 7);
  ExplodeMode = 0;

  DisplayMemo(WorkingCopy.article);
  DrawBox(2, 2, 65, 9, 2, "\xB5 " + RTrim(WorkingCopy.magazine.str()) + " \xC6");

  PushColors();
  SetStandard(14, 1);
  SayAt(4, 3, "Issue: " + RTrim(WorkingCopy.date.str()));
  SayAt(54, 3, "Page: " + RTrim(WorkingCopy.page.str()));
  PopColors();

  SayAt(4, 4, LTrim(WorkingCopy.art_title.str()));
  SayAt(4, 5, "by " + LTrim(WorkingCopy.author.str()));
  SayAt(4, 6, Replicate('\xC4', 60));
  SayAt(4, 7, "Category: " + RTrim(WorkingCopy.art_cat.str()));

  PushColors();
  SetStandard(14, 1);
  SayAt(4, 8,
        RTrim(Catalog.group.str()) + RTrim(Catalog.catalog_id.str()) + "[ " + RTrim(Catalog.catlg_desc.str()) + " ]");
  PopColors();
  PopColors();
  ClearGets();
}

void ShowEmpty() { ShowPressAnyKey("Database is empty...."); }

std::string HelpText(uint8_t letter, int order, bool deleted) {
  switch (letter) {
    case 'N': return "Display next record";
    case 'P': return "Display previous record";
    case 'T': return "Display first record in file";
    case 'B': return "Display last record in file";
    case 'S': return "Locate string in any field of any record";
    case 'Q': return "Perform QuickSearch of Qkeys";
    case 'L':
      switch (order) {
        case 2: return "Specify index filter (ARTICLE field)";
        case 3: return "Specify index filter (CATEGORY field)";
        case 4: return "Specify index filter (CATALOG_ID field)";
        default: return "Specify index filter (MAGAZINE field)";
      }
    case 'O': return "Open Article detail for Browsing";
    case 'A': return "Append new record to file";
    case 'E': return "Edit currently displayed record";
    case 'V': return "Browse file in table format";
    case 'R': return "Send report to screen, printer, or file";
    case 'C': return "Permanently remove records marked for deletion";
    case 'D': return deleted ? "Un-delete current record" : "Mark current record for future deletion";
    case 'I': return "Change to new index";
    case 'Y': return "Edit/Modify CATEGORY Database";
    case 'Z': return "Edit/Modify MAGAZINE Database";
    case 'X': return "Exit to DOS";
  }
  return "";
}

void RunCommand(uint8_t letter) {
  switch (letter) {
    case 'A': ArticleScreen(kAdd); break;
    case 'B': GoBottom(); break;
    case 'C': Clean(); break;
    case 'D': ToggleDeleted(); break;
    case 'E': ArticleScreen(kEdit); break;
    case 'I': IndexCommand(); break;
    case 'L': LimitCommand(); break;
    case 'N': Next(); break;
    case 'O': OpenSummary(); break;
    case 'P': Previous(); break;
    case 'Q': SearchCommand(true); break;
    case 'R': ReportsCommand(); break;
    case 'S': SearchCommand(false); break;
    case 'T': GoTop(); break;
    case 'G': LookupCommand(UpdateCatalogs, false); break;
    case 'V': ViewCommand(); break;
    case 'Y': LookupCommand(UpdateCategories, true); break;
    case 'Z': LookupCommand(UpdateMagazines, true); break;
    default: break;
  }
}

void CommandLoop() {
  for (;;) {
    if (RecCount() == 0) {
      ShowEmpty();
      ArticleScreen(kAdd);
    }
    ArticleScreen(kDisplay);
    uint8_t letter = ReadCommand();
    if (letter == 'X') return;
    RunCommand(letter);
  }
}

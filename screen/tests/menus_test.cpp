// ReadMenu over the cataloger's command menu and a bar menu.
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "testing/grid.h"

namespace {

using grid::Key;

// Columns here are absolute screen columns, not offsets into the word. CATALOG starts at 71, so a
// hot_col of 77 is its seventh letter, G.
struct Entry {
  int row;
  const char* word;
  int hot_col;  // 0: none
};

// The command menu down the right edge: box (69,2)-(80,23), words at column
// 71, hot letters red on light grey; row 18 is blank.
const Entry kMainMenu[] = {
    {3, "Next", 71},     {4, "Previous", 71},  {5, "Top", 71},       {6, "Bottom", 71},  {7, "Search", 71},
    {8, "QkSearch", 71}, {9, "Limit", 71},     {10, "Open", 71},     {11, "Add", 71},    {12, "Edit", 71},
    {13, "View", 71},    {14, "Reports", 71},  {15, "Clean", 71},    {16, "Delete", 71}, {17, "Index", 71},
    {19, "CATALOG", 77}, {20, "CATEGORY", 78}, {21, "MAGAZINE", 75}, {22, "EXIT", 72},
};

// SayAt writes each word in the standard colours, so the hot letter has to be coloured afterwards;
// the other way round the word would paint over the red cell.
void DrawMainMenu() {
  // Mode 1 opens the box without animation, so drawing the menu takes no clock time.
  ExplodeMode = 1;
  // Black on light grey gives attribute 70h for the box and the words.
  SetColors(0, 7, 2, 0);
  DrawBox(69, 2, 80, 23, 2, "Main");
  for (const Entry& e : kMainMenu) {
    SayAt(71, e.row, e.word);
    if (e.hot_col) ColorArea(e.hot_col, e.row, 1, 4, 7);
  }
}

// The rectangle lies just inside the frame, so the scan for words starts at column 70, one blank
// before them. Bar colours 2 on 0 make attribute 02h.
void ReadMainMenu() { ReadMenu(70, 3, 79, 22, 2, 0); }

class Menus : public ::testing::Test {
 protected:
  // Tests that loop over cases repeat both steps themselves, because a chosen menu keeps its bar
  // on the screen.
  void SetUp() override {
    grid::StartScreen();
    DrawMainMenu();
  }
};

// One run of ReadMenu: the keys typed ahead, then the values it must leave in MenuChoice,
// MenuChoiceNo, MenuLastKey and MenuChoiceText.
struct MenuCase {
  const char* name;
  std::vector<Key> keys;
  char choice;
  // Counts words from 1, not rows. Fifteen words stand above the blank row 18, so CATALOG on row
  // 19 is number 16. Esc leaves 0.
  int number;
  // A choice by letter leaves that letter in upper case, Enter leaves 13 and Esc 27. The arrows
  // that end the menu leave a control code, such as 4 for Right and 19 for Left.
  uint8_t last_key;
  const char* text;
};

// A coloured letter names its word wherever it stands in it, and the choice text comes back in
// upper case. Up and Down wrap at both ends, while Left and Right finish a list menu with the word
// under the bar.
TEST_F(Menus, CommandMenuKeys) {
  const MenuCase cases[] = {
      {"Enter at once", {grid::kEnter}, 'N', 1, 13, "NEXT"},
      {"letter of a first-letter word", {grid::Char('t')}, 'T', 3, 'T', "TOP"},
      {"EXIT is named by its coloured X", {grid::Char('x')}, 'X', 19, 'X', "EXIT"},
      {"CATALOG is named by its coloured G", {grid::Char('g')}, 'G', 16, 'G', "CATALOG"},
      {"CATEGORY by Y", {grid::Char('Y')}, 'Y', 17, 'Y', "CATEGORY"},
      {"MAGAZINE by Z", {grid::Char('z')}, 'Z', 18, 'Z', "MAGAZINE"},
      {"C is Clean, not CATALOG", {grid::Char('c')}, 'C', 13, 'C', "CLEAN"},
      {"Down then Enter", {grid::kDown, grid::kEnter}, 'P', 2, 13, "PREVIOUS"},
      {"Space and Tab go down", {grid::kSpace, grid::kTab, grid::kEnter}, 'T', 3, 13, "TOP"},
      {"Up on the first wraps to the last", {grid::kUp, grid::kEnter}, 'X', 19, 13, "EXIT"},
      {"Shift-Tab goes up", {grid::kShiftTab, grid::kShiftTab, grid::kEnter}, 'Z', 18, 13, "MAGAZINE"},
      {"Down past the last wraps to the first", {grid::kUp, grid::kDown, grid::kEnter}, 'N', 1, 13, "NEXT"},
      {"the blank row is skipped",
       {grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown,
        grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kDown, grid::kEnter},
       'G',
       16,
       13,
       "CATALOG"},
      {"Right ends the list menu", {grid::kDown, grid::kRight}, 'P', 2, 4, "PREVIOUS"},
      {"Left ends the list menu", {grid::kLeft}, 'N', 1, 19, "NEXT"},
      {"unknown letter and PgUp keep it running",
       {grid::Char('k'), grid::kPgUp, grid::Char('e')},
       'E',
       10,
       'E',
       "EDIT"},
      {"Esc", {grid::kDown, grid::kEsc}, ' ', 0, 27, ""},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    DrawMainMenu();
    // Every case counts its moves from the first word: fifteen times Down from 1 must arrive at
    // 16.
    MenuStart = 1;
    grid::Type(c.keys);
    ReadMainMenu();
    EXPECT_EQ(MenuChoice, static_cast<uint8_t>(c.choice)) << c.name;
    EXPECT_EQ(MenuChoiceNo, c.number) << c.name;
    EXPECT_EQ(MenuLastKey, c.last_key) << c.name;
    EXPECT_EQ(MenuChoiceText, c.text) << c.name;
    EXPECT_EQ(ErrorNumber, 0) << c.name;
    // A key left over would mean that the menu ended too early, for example on the unknown 'k'
    // instead of the 'e' after it.
    EXPECT_FALSE(KeyReady()) << c.name << ": every key read";
  }
}

// The high digit of an attribute is the background and the low digit the foreground: 74h is a red
// hot letter on light grey, 02h the bar.
const std::map<uint8_t, char> kMenuLegend = {{0x70, '.'}, {0x74, 'r'}, {0x02, 'B'}, {0x07, ' '}};

TEST_F(Menus, TheBarStaysOnTheChoiceAndGoesAfterEsc) {
  // The view starts at column 69, so the third cell of each row is column 71, the first letter of
  // the word.
  EXPECT_TRUE(grid::Same(grid::Attrs(69, 3, 80, 6, kMenuLegend),
                         {"..r.........", "..r.........", "..r.........", "..r........."}));
  grid::Type({grid::Char('t')});
  ReadMainMenu();
  // The bar fills columns 70 to 79 of row 5 and hides the red of the T as well; the frame cells at
  // 69 and 80 keep their colour.
  EXPECT_TRUE(grid::Same(grid::Attrs(69, 3, 80, 6, kMenuLegend),
                         {"..r.........", "..r.........", ".BBBBBBBBBB.", "..r........."}));
  grid::StartScreen();
  DrawMainMenu();
  // Taken from a freshly drawn menu, because the first half of the test left the bar on Top.
  auto clean = grid::Snapshot();
  grid::Type({grid::kDown, grid::kDown, grid::kEsc});
  ReadMainMenu();
  // Comparing the whole screen also proves that the red letters of the rows the bar passed over
  // came back.
  EXPECT_EQ(grid::Snapshot(), clean);
}

TEST_F(Menus, HotLettersByAttribute) {
  EXPECT_TRUE(grid::Same(grid::Attrs(69, 19, 80, 22, kMenuLegend),
                         {"........r...", ".........r..", "......r.....", "...r........"}));
}

// Enter stores the chosen number in MenuStart, and the next ReadMenu puts the bar there. PushMenu
// sets the current values aside for a nested menu, and PopMenu brings them back.
TEST_F(Menus, MenuStartCarriesTheLastChoice) {
  grid::Type({grid::kDown, grid::kDown, grid::kEnter});
  ReadMainMenu();
  EXPECT_EQ(MenuStart, 3);
  // Drawn again because the bar of the last run is still on Top.
  DrawMainMenu();
  grid::Type({grid::kEnter});
  ReadMainMenu();
  EXPECT_EQ(MenuChoice, 'T');

  // The nested menu starts at 1 although the outer one stood at 3, so it chooses Next.
  PushMenu();
  EXPECT_EQ(MenuStart, 1);
  DrawMainMenu();
  grid::Type({grid::kEnter});
  ReadMainMenu();
  EXPECT_EQ(MenuChoice, 'N');
  PopMenu();
  EXPECT_EQ(MenuStart, 3);
  EXPECT_EQ(MenuChoice, 'T');
  EXPECT_EQ(MenuChoiceText, "TOP");
  EXPECT_EQ(MenuChoiceNo, 3);

  MenuStart = 40;  // more than there are: the last
  DrawMainMenu();
  grid::Type({grid::kEnter});
  ReadMainMenu();
  EXPECT_EQ(MenuChoice, 'X');
  MenuStart = 0;  // 0 or less: the first
  DrawMainMenu();
  grid::Type({grid::kEsc});
  ReadMainMenu();
  EXPECT_EQ(MenuStart, 0) << "Esc keeps MenuStart";
}

// Gets one character for each call of the help procedure, the choice under the bar at that moment.
std::string g_help_calls;
// Starts at a value the test does not expect, so a 0 can only come from a call.
uint8_t g_context_in_help = 99;
// SetMenuHelp is given this plain function, so what it sees has to go into globals.
void RecordHelp() {
  g_help_calls += static_cast<char>(MenuChoice);
  g_context_in_help = InputContext;
}

TEST_F(Menus, HelpProcedureCalls) {
  struct Case {
    std::vector<Key> keys;
    const char* calls;
  } cases[] = {
      {{grid::kDown, grid::kDown, grid::kEnter}, "NPTT"},  // entry, each move, once more after the choice
      {{grid::Char('k'), grid::Char('q')}, "NNQ"},         // an unknown letter calls it, a choice once after
      {{grid::kDown, grid::kEsc}, "NP"},                   // nothing after Esc
      {{grid::kRight}, "NN"},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    DrawMainMenu();
    g_help_calls.clear();
    SetMenuHelp(RecordHelp);
    grid::Type(c.keys);
    // A value other than 0 shows both halves of the rule: the help procedure runs with context 0,
    // and the caller's 7 is back when ReadMenu returns.
    InputContext = 7;
    ReadMainMenu();
    EXPECT_EQ(g_help_calls, c.calls);
    EXPECT_EQ(g_context_in_help, 0);
    EXPECT_EQ(InputContext, 7);
    // Removed again so that later menus do not call RecordHelp.
    SetMenuHelp(nullptr);
  }
}

// When no word is found, ReadMenu reports the error without waiting for a key and leaves the
// former choice alone.
TEST_F(Menus, NoChoicesIsError254) {
  grid::StartScreen();
  uint8_t before = MenuChoice;
  ReadMenu(10, 5, 30, 10, 2, 0);
  EXPECT_EQ(ErrorNumber, kErrInternalError);
  EXPECT_EQ(ContextText, "ERROR: No menu choices found.");
  EXPECT_EQ(MenuChoice, before);
  // Cleared by hand so that the next check cannot pass on the error before it.
  ErrorNumber = 0;
  DrawBox(10, 5, 30, 10, 2, "");  // frame characters are no choices either
  ReadMenu(10, 5, 30, 10, 2, 0);
  EXPECT_EQ(ErrorNumber, kErrInternalError);
  ErrorNumber = 0;
  ReadMenu(10, 5, 30, 5, 2, 0);  // a blank bar
  EXPECT_EQ(ErrorNumber, kErrInternalError);
}

TEST_F(Menus, MenuStackErrors) {
  // Nothing has been pushed yet, so there is no entry to take back.
  PopMenu();
  EXPECT_EQ(ErrorNumber, kErrInvalidPointer);
  EXPECT_EQ(ContextText, "Empty Menu Stack [PopMenu]");
  ErrorNumber = 0;
  // Twenty bytes above what is in use are too few for a menu entry, so PushMenu must fail and
  // leave the stack at depth 0.
  pc::SetHeapBudget(pc::HeapInUse() + 20);
  PushMenu();
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Insufficient Memory [PushMenu]");
  EXPECT_EQ(MenuStackDepth(), 0);
}

// Bar colours 0 on 0 ask for an inverted row. One attribute is worked out and used for all ten
// cells: inverting each cell by itself would turn the red N from 74h into 03h.
TEST_F(Menus, ZeroBarColourInvertsTheRow) {
  grid::Type({grid::kEnter});
  ReadMenu(70, 3, 79, 22, 0, 0);
  // Left cell 70h XOR 77h = 07h over the whole row.
  EXPECT_TRUE(grid::Same(grid::Attrs(69, 3, 80, 3, kMenuLegend), {".          ."}));
}

TEST_F(Menus, KeyboardTogglesRestoredOnAStandardKeyboard) {
  pc::SetBiosByte(pc::kBdaKeyboardType, 0);
  InitWindows();
  DrawMainMenu();
  // Left Shift is set as well, to show that the toggles survive the menu while the held key's flag
  // does not.
  pc::SetKeyFlags(pc::kFlagNumLock | pc::kFlagCapsLock | pc::kFlagLeftShift);
  grid::Type({grid::kEnter});
  ReadMainMenu();
  EXPECT_EQ(pc::KeyFlags(), pc::kFlagNumLock | pc::kFlagCapsLock);
}

// A bar menu: "Screen Printer File" on row 12 with the hot letters coloured.
void DrawBarMenu() {
  SetColors(0, 7, 2, 0);
  // The text fills columns 10 to 32, which puts Screen at 11, Printer at 19 and File at 28.
  SayAt(10, 12, " Screen  Printer  File ");
  ColorArea(11, 12, 1, 4, 7);
  ColorArea(19, 12, 1, 4, 7);
  ColorArea(29, 12, 1, 4, 7);  // the 'i' of File
}

TEST_F(Menus, BarMenu) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    char choice;
    int number;
    uint8_t last_key;
    const char* text;
    // MenuStart follows a choice made by Enter or by letter. Leaving with Down, PgUp or Esc keeps
    // the old value, even after the bar has moved.
    int start_after;
  } cases[] = {
      {"Enter", {grid::kEnter}, 'S', 1, 13, "SCREEN", 1},
      {"Right, Enter", {grid::kRight, grid::kEnter}, 'P', 2, 13, "PRINTER", 2},
      {"Left wraps", {grid::kLeft, grid::kEnter}, 'I', 3, 13, "FILE", 3},
      {"Space goes right", {grid::kSpace, grid::kSpace, grid::kSpace, grid::kEnter}, 'S', 1, 13, "SCREEN", 1},
      {"the coloured letter inside a word", {grid::Char('i')}, 'I', 3, 'I', "FILE", 3},
      {"Down passes out, MenuStart kept", {grid::kRight, grid::kDown}, 'P', 2, 24, "PRINTER", 1},
      {"PgDn passes out", {grid::kPgUp}, 'S', 1, 18, "SCREEN", 1},
      {"Esc", {grid::kRight, grid::kEsc}, ' ', 0, 27, "", 1},
  };
  for (const auto& c : cases) {
    // Each case relies on starting at the first word: the second leaves MenuStart at 2, yet Left
    // in the third must wrap from 1 to 3.
    grid::StartScreen();
    DrawBarMenu();
    grid::Type(c.keys);
    // Top and bottom are the same row, which makes this a bar menu, where Left and Right move the
    // bar instead of ending the menu. Colours 15 on 1 give 1Fh.
    ReadMenu(10, 12, 32, 12, 15, 1);
    EXPECT_EQ(MenuChoice, static_cast<uint8_t>(c.choice)) << c.name;
    EXPECT_EQ(MenuChoiceNo, c.number) << c.name;
    EXPECT_EQ(MenuLastKey, c.last_key) << c.name;
    EXPECT_EQ(MenuChoiceText, c.text) << c.name;
    EXPECT_EQ(MenuStart, c.start_after) << c.name;
  }
}

// Printer fills columns 19 to 25, so the light runs from 18 to 26, nine cells. The red letters of
// the other two words stay.
TEST_F(Menus, BarMenuLightCoversOneCellEachSide) {
  grid::StartScreen();
  DrawBarMenu();
  grid::Type({grid::kRight, grid::kEnter});
  ReadMenu(10, 12, 32, 12, 15, 1);
  EXPECT_TRUE(
      grid::Same(grid::Attrs(10, 12, 32, 12, {{0x70, '.'}, {0x74, 'r'}, {0x1F, 'B'}}), {".r......BBBBBBBBB..r..."}));
}

}  // namespace

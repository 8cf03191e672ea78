// The three lookup tables on the test platform: the VALID routines as the
// entry form calls them and as commands G, Y and Z, their pick lists, forms,
// NewCatalog and the maintenance question, driven by scripted keys.
#include "app_fixture.h"
#include "runtime/text.h"
#include "testing/grid.h"

namespace {

using namespace app_test;

// A scripted user: each step waits until the screen shows its text, then
// (optionally) captures the rectangle and types its keys. Waits of other
// kinds in between (a pack polling for Esc) find nothing to do.
struct Step {
  std::string shows;  // text the screen must show (UTF-8)
  std::string keys;   // typed when it does
  std::vector<std::string>* capture = nullptr;
  int left = 1, top = 1, right = 80, bottom = 25;  // the captured rectangle
};
std::vector<Step> g_steps;
bool ScreenShows(const std::string& text) {
  for (const std::string& row : grid::Text(1, 1, 80, 25))
    if (row.find(text) != std::string::npos) return true;
  return false;
}
void NextStep() {
  if (g_steps.empty()) {
    IdleProc = nullptr;
    return;
  }
  const Step& s = g_steps.front();
  if (!ScreenShows(s.shows)) return;
  if (s.capture) *s.capture = grid::Text(s.left, s.top, s.right, s.bottom);
  std::string keys = s.keys;
  g_steps.erase(g_steps.begin());
  if (g_steps.empty()) IdleProc = nullptr;
  for (unsigned char ch : keys) {
    if (ch == 0xE0)
      pc::PushKey(0, pc::kScanEnd);  // stands for End
    else
      pc::PushKey(ch, pc::ScanCodeOf(ch));
  }
}
void Script(std::vector<Step> steps) {
  g_steps = std::move(steps);
  IdleProc = g_steps.empty() ? nullptr : NextStep;
}
// Steps of the screens met most.
const std::string kList = "ESC=Modify";  // a pick list of the lookups
const std::string kNewCatalog = "Add New Catalog";
const std::string kEmpty = "Database is empty";

// Errors raised during a test (the error screen's hook records each one and
// returns, so a fault does not end the test program).
std::vector<std::string> g_errors;

class Lookups : public MainScreen {
 protected:
  void SetUp() override {
    MainScreen::SetUp();
    g_errors.clear();
    ErrorScreenOn = true;
    ErrorScreenHook = [] { g_errors.push_back(std::to_string(ErrorNumber) + " " + TakeErrorText()); };
    OpenArticles({});
    article_area_ = SelectedArea();
  }
  void TearDown() override {
    EXPECT_TRUE(g_errors.empty()) << "first error: " << (g_errors.empty() ? "" : g_errors[0]);
    ErrorScreenHook = nullptr;
    ErrorScreenOn = false;
    MainScreen::TearDown();
  }
  static void AddMagazines(std::initializer_list<const char*> names) {
    uint8_t area = SelectedArea();
    Select(MagazineArea);
    for (const char* n : names) {
      ClearRecord();
      Magazine.magazine = n;
      Append();
    }
    Select(area);
  }
  static void AddCategories(std::initializer_list<const char*> names) {
    uint8_t area = SelectedArea();
    Select(CategoryArea);
    for (const char* n : names) {
      ClearRecord();
      Category.category = n;
      Append();
    }
    Select(area);
  }
  struct Cat {
    const char* id;
    const char* group;
    const char* desc;
  };
  static void AddCatalogs(std::initializer_list<Cat> cats) {
    uint8_t area = SelectedArea();
    Select(CatalogArea);
    for (const Cat& c : cats) {
      ClearRecord();
      Catalog.catalog_id = c.id;
      Catalog.group = c.group;
      Catalog.catlg_desc = c.desc;
      Append();
    }
    Select(area);
  }
  // The field values of a lookup table in physical order, trailing blanks cut.
  static std::vector<std::string> Column(uint8_t area, uint8_t field) {
    std::vector<std::string> out;
    Select(area);
    for (int32_t r = 1; r <= RecCount(); ++r) out.push_back(RTrim(Peek(field, r)));
    return out;
  }
  // Runs a VALID routine as READ does: GetBuffer on a text of the field's
  // width, GetValidOK set.
  std::string RunValid(void (*update)(), const std::string& typed, size_t width, bool* ok) {
    std::string text = FitWidth(typed, width);
    GetBuffer = &text;
    GetValidOK = true;
    update();
    *ok = GetValidOK;
    EXPECT_EQ(SelectedArea(), article_area_) << "the work area of the caller is selected again";
    EXPECT_EQ(WindowStackDepth(), 0);
    EXPECT_EQ(ColorStackDepth(), 0);
    return text;
  }
  uint8_t article_area_ = 0;
};

// A question of the maintenance, by its table name.
std::string Question(const char* table) { return std::string("UpDate ") + table + " Database"; }

TEST_F(Lookups, AKnownMagazineIsAcceptedSilently) {
  AddMagazines({"BYTE", "AMIGA WORLD"});
  bool ok = false;
  // No step: a list or a question would wait for keys that never come.
  EXPECT_EQ(RunValid(UpdateMagazines, "BYTE", 30, &ok), FitWidth("BYTE", 30));
  EXPECT_TRUE(ok);
}

TEST_F(Lookups, AnUnknownMagazineOpensTheListInNameOrder) {
  AddMagazines({"BYTE", "AMIGA WORLD", "COMPUTE"});
  std::vector<std::string> list;
  Script({{kList, "\x1b", &list, 7, 8, 43, 12}, {Question("MAGAZINE"), "q"}});
  bool ok = false;
  EXPECT_EQ(RunValid(UpdateMagazines, "NEW MAG", 30, &ok), FitWidth("NEW MAG", 30)) << "Quit keeps the typed name";
  EXPECT_TRUE(ok);
  // The pick window (7, 8)-(43, 18) of the start-up, in index order.
  EXPECT_TRUE(grid::Same(
      list, {"┌─────── Select │ ESC=Modify ───────┐", "│" + FitWidth("AMIGA WORLD", 35) + "│",
             "│" + FitWidth("BYTE", 35) + "│", "│" + FitWidth("COMPUTE", 35) + "│", "│" + FitWidth("", 35) + "│"}));
}

TEST_F(Lookups, APickedMagazineFillsTheFieldWithTheFullName) {
  const std::string long_name = "THE COMPUTER JOURNAL OF BASIC1";  // 30 characters
  AddMagazines({"BYTE", long_name.c_str()});
  Script({{kList, "\x01\x18\r"}});  // Home, Down, Enter
  bool ok = false;
  EXPECT_EQ(RunValid(UpdateMagazines, "THE COMP", 30, &ok), long_name);
  EXPECT_TRUE(ok);
}

TEST_F(Lookups, AnEmptyMagazineTableAsksForTheFirstEntry) {
  std::vector<std::string> form;
  Script({{kEmpty + "....", " "}, {"Add NEW Magazine", "byte\r", &form, 10, 10, 56, 12}, {kList, "\r"}});
  bool ok = false;
  EXPECT_EQ(RunValid(UpdateMagazines, "BYTE", 30, &ok), FitWidth("BYTE", 30));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(grid::Same(
      form, {"╔═════════════╡ Add NEW Magazine ╞════════════╗", "║ MAGAZINE···[                              ] ║",
             "╚═════════════════════════════════════════════╝"}));
  EXPECT_EQ(Column(MagazineArea, 1), std::vector<std::string>({"BYTE"}));
}

struct CategoryCase {
  const char* name;
  std::string typed;
  std::vector<Step> steps;
  std::string text;
  bool ok;
};

TEST_F(Lookups, CategoryFieldResults) {
  AddCategories({"GAMES", "HARDWARE", "PROGRAMMING"});
  const CategoryCase cases[] = {
      {"a stored category is accepted with its stored text", "GAMES", {}, FitWidth("GAMES", 20), true},
      {"an empty field and Quit refuse the field",
       "",
       {{kList, "\x1b"}, {Question("Category"), "q"}},
       FitWidth("", 20),
       false},
      {"a pick fills the empty field", "", {{kList, "\x01\x18\r"}}, FitWidth("HARDWARE", 20), true},
      {"Quit leaves the category the bar was on",
       "GAM",
       {{kList, "\x01\x1b"}, {Question("Category"), "q"}},
       FitWidth("GAMES", 20),
       true},
      {"letter search in the list", "X", {{kList, "p"}, {kList, "\r"}}, FitWidth("PROGRAMMING", 20), true},
  };
  for (const CategoryCase& c : cases) {
    Script(c.steps);
    bool ok = !c.ok;
    EXPECT_EQ(RunValid(UpdateCategories, c.typed, 20, &ok), c.text) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

TEST_F(Lookups, NewCatalogProposals) {
  struct ProposalCase {
    const char* name;
    std::vector<Cat> table;
    std::vector<std::string> form;
    std::vector<std::string> ids_after;
  };
  const ProposalCase cases[] = {
      {"number 1 with blank group and description on an empty table",
       {},
       {" CATALOG_ID·[     1]                           ", " GROUP······[                    ]             ",
        " CATLG_DESC·[                              ]   "},
       {"     1"}},
      {"one more than the largest number, with the group and description of the last record in physical order",
       {{"    42", "UNIX", "SHELF A"}, {"    41", "BASIC", "SHELF B"}},
       {" CATALOG_ID·[    43]                           ", " GROUP······[BASIC               ]             ",
        " CATLG_DESC·[SHELF B                       ]   "},
       {"    42", "    41", "    43"}},
      {"numbers compared as numbers, whatever their form",
       {{"131   ", "MISC", "LEFT"}, {"000200", "MISC", "ZEROS"}, {"    12", "MISC", "LAST"}},
       {" CATALOG_ID·[   201]                           ", " GROUP······[MISC                ]             ",
        " CATLG_DESC·[LAST                          ]   "},
       {"131", "000200", "    12", "   201"}},
      {"the smallest free number once 999999 is taken",
       {{"     1", "A", "ONE"}, {"999999", "A", "LAST"}, {"     2", "A", "TWO"}},
       {" CATALOG_ID·[     3]                           ", " GROUP······[A                   ]             ",
        " CATLG_DESC·[TWO                           ]   "},
       {"     1", "999999", "     2", "     3"}},
  };
  for (const ProposalCase& c : cases) {
    Select(CatalogArea);
    USE("", nullptr, 0);
    std::remove("CATALOG.DBF");
    std::remove("GRPCAT.IND");
    std::remove("CATALOG.IND");
    InitCatalogs();
    Select(article_area_);
    for (const Cat& k : c.table) AddCatalogs({k});
    std::vector<std::string> form, title;
    std::vector<Step> steps = {{kNewCatalog, "", &title, 10, 6, 58, 6}, {kNewCatalog, "\x1b", &form, 11, 7, 57, 9}};
    if (c.ids_after.size() == c.table.size()) steps.push_back({"This record Already Exists...", " "});
    steps.push_back({kList, "\x1b"});
    steps.push_back({Question("CATALOG"), "q"});
    Script(steps);
    bool ok = false;
    RunValid(UpdateCatalogs, "", 26, &ok);
    EXPECT_TRUE(grid::Same(title, {"╔════════════════Add New Catalog════════════════╗"})) << c.name;
    EXPECT_TRUE(grid::Same(form, c.form)) << c.name;
    EXPECT_EQ(Column(CatalogArea, 1), c.ids_after) << c.name;
    Select(article_area_);
  }
}

TEST_F(Lookups, CatalogFormColours) {
  static std::vector<std::string> attrs;
  attrs.clear();
  Script({{kNewCatalog, "\x1b"}, {kList, "\x1b"}, {Question("CATALOG"), "q"}});
  // The attributes of the form's first rows at its first wait, then the script.
  IdleProc = [] {
    if (attrs.empty() && ScreenShows(kNewCatalog))
      attrs = grid::Attrs(10, 6, 58, 7, {{0x3E, 'y'}, {0x70, 'g'}, {ColorAttr(0, 2), 'a'}});
    NextStep();
  };
  bool ok = false;
  RunValid(UpdateCatalogs, "", 26, &ok);
  ASSERT_EQ(attrs.size(), 2u);
  // Frame and title yellow on cyan; on row 7 the prompt yellow on cyan and
  // the display-only number as a GET at rest (black on light grey).
  EXPECT_EQ(attrs[0], std::string(49, 'y'));
  EXPECT_EQ(attrs[1], "yy" + std::string(12, 'y') + std::string(6, 'g') + std::string(29, 'y'));
}

TEST_F(Lookups, EveryFormInItsModes) {
  struct FormCase {
    const char* name;
    void (*form)(int);
    uint8_t* area;
    bool with_record;
    int mode;
    std::string shows;   // the title
    int row;             // the prompt's row
    std::string prompt;  // the prompt and the field's opening delimiter
  };
  const FormCase cases[] = {
      {"magazine add", MagazineForm, &MagazineArea, true, 0, "╡ Add NEW Magazine ╞", 11, " MAGAZINE···["},
      {"magazine edit", MagazineForm, &MagazineArea, true, 1, "╡ Edit EXISTING Magazine ╞", 11, " MAGAZINE···["},
      {"magazine edit on an empty table adds", MagazineForm, &MagazineArea, false, 1, "╡ Add NEW Magazine ╞", 11,
       " MAGAZINE···["},
      {"category add", CategoryForm, &CategoryArea, true, 0, "╡ Add NEW Category ╞", 11, " CATEGORY···["},
      {"category edit", CategoryForm, &CategoryArea, true, 1, "╡ Edit EXISTING Category ╞", 11, " CATEGORY···["},
      {"catalog add", CatalogForm, &CatalogArea, true, 0, "Add New Catalog", 8, " GROUP······["},
      {"catalog edit", CatalogForm, &CatalogArea, true, 1, "Edit this Catalog", 9, " CATLG_DESC·["},
      {"catalog edit on an empty table adds", CatalogForm, &CatalogArea, false, 1, "Add New Catalog", 7,
       " CATALOG_ID·["},
  };
  for (const FormCase& c : cases) {
    for (uint8_t* area : {&MagazineArea, &CategoryArea, &CatalogArea}) {
      Select(*area);
      ClearRecord();
      // Each table gets one record, or loses every one.
      if (c.with_record && RecCount() == 0) {
        if (area == &MagazineArea) Magazine.magazine = "BYTE";
        if (area == &CategoryArea) Category.category = "GAMES";
        if (area == &CatalogArea) Catalog.catalog_id = "     1";
        Append();
      } else if (!c.with_record && RecCount() > 0) {
        DeleteRec();
        Pack();
      }
    }
    Select(*c.area);
    GoTop();
    std::vector<std::string> screen;
    // Columns 11 on of every row, at the form's first wait.
    Script({{c.shows, "\x1b", &screen, 11, 1, 58, 25}});
    c.form(c.mode);
    ASSERT_EQ(screen.size(), 25u) << c.name;
    bool title = false;
    for (const std::string& row : screen) title = title || row.find(c.shows) != std::string::npos;
    EXPECT_TRUE(title) << c.name;
    EXPECT_EQ(screen[size_t(c.row - 1)].substr(0, c.prompt.size()), c.prompt) << c.name;
    EXPECT_EQ(RecCount(), c.with_record ? 1 : 0) << c.name << ": Esc adds and changes nothing";
    Select(article_area_);
  }
}

TEST_F(Lookups, EscInAddNewCatalogStillAddsTheProposal) {
  AddCatalogs({{"    41", "BASIC", "SHELF B"}});
  Script({{kNewCatalog, "\x1b"}, {kList, "\x1b"}, {Question("CATALOG"), "q"}});
  bool ok = false;
  EXPECT_EQ(RunValid(UpdateCatalogs, "", 26, &ok), FitWidth("", 26));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Column(CatalogArea, 1), std::vector<std::string>({"    41", "    42"}));
  EXPECT_EQ(Column(CatalogArea, 2), std::vector<std::string>({"BASIC", "BASIC"}));
}

TEST_F(Lookups, APickedCatalogGivesGroupAndNumberInCapitals) {
  AddCatalogs({{"     7", "unix", "shelf seven"}, {"     3", "basic", "shelf three"}});
  std::vector<std::string> list;
  // The proposal 8 (one more than the largest; group and description of
  // record 2) is added; the list in group order; End, Enter picks the last.
  Script({{kNewCatalog, "\x1b"}, {kList, "\xE0", &list, 8, 9, 42, 11}, {kList, "\r"}});
  bool ok = false;
  EXPECT_EQ(RunValid(UpdateCatalogs, "", 26, &ok), FitWidth("UNIX", 20) + "     7");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(grid::Same(list, {FitWidth("[basic]     3-shelf three", 35), FitWidth("[basic]     8-shelf three", 35),
                                FitWidth("[unix]     7-shelf seven", 35)}));
}

TEST_F(Lookups, ATypedCatalogNumberThatExistsIsRefused) {
  AddCatalogs({{"    41", "BASIC", "SHELF B"}});
  // Esc (adds 42), Esc in the list, Add with the number 41 typed, the
  // refusal, Esc in the list, Quit.
  Script({{kNewCatalog, "\x1b"},
          {kList, "\x1b"},
          {Question("CATALOG"), "a"},
          {kNewCatalog, "    41dup\r\r"},
          {"This record Already Exists...", " "},
          {kList, "\x1b"},
          {Question("CATALOG"), "q"}});
  bool ok = false;
  RunValid(UpdateCatalogs, "", 26, &ok);
  EXPECT_TRUE(g_steps.empty()) << "every step was met";
  EXPECT_EQ(Column(CatalogArea, 1), std::vector<std::string>({"    41", "    42"}));
}

// Catalog numbers typed in the Add and Edit forms, in any form: stored
// right-aligned; one that another catalog has, whatever its form, refused.
TEST_F(Lookups, TypedCatalogNumbersAreStoredRightAlignedAndUnique) {
  struct NumberCase {
    const char* name;
    char command;       // a: Add, e: Edit of the catalog under the bar (41)
    const char* typed;  // the number field's keys
    bool refused;
    std::vector<std::string> ids_after;
  };
  const NumberCase cases[] = {
      {"Add: a number typed left-aligned", 'a', "131\r", false, {"    41", "    42", "   131"}},
      {"Add: a number with leading zeros", 'a', "000007", false, {"    41", "    42", "     7"}},
      {"Add: an existing number typed left-aligned", 'a', "41\r", true, {"    41", "    42"}},
      {"Add: an existing number with leading zeros", 'a', "000042", true, {"    41", "    42"}},
      {"Edit: renumbered to a free number", 'e', "000055", false, {"    55", "    42"}},
      {"Edit: renumbered to another catalog's number", 'e', "000042", true, {"    41", "    42"}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    Select(CatalogArea);
    USE("", nullptr, 0);
    std::remove("CATALOG.DBF");
    std::remove("GRPCAT.IND");
    std::remove("CATALOG.IND");
    InitCatalogs();
    Select(article_area_);
    AddCatalogs({{"    41", "BASIC", "SHELF B"}});
    // Esc adds the proposal 42; Home puts the bar on 41; the form; Quit.
    std::vector<Step> steps = {{kNewCatalog, "\x1b"},
                               {kList, "\x01\x1b"},
                               {Question("CATALOG"), std::string(1, c.command)},
                               {c.command == 'a' ? kNewCatalog : "Edit this Catalog", std::string(c.typed) + "\r\r"}};
    if (c.refused) steps.push_back({"This record Already Exists...", " "});
    steps.push_back({kList, "\x1b"});
    steps.push_back({Question("CATALOG"), "q"});
    Script(steps);
    bool ok = false;
    RunValid(UpdateCatalogs, "", 26, &ok);
    EXPECT_TRUE(g_steps.empty()) << "every step was met";
    EXPECT_EQ(Column(CatalogArea, 1), c.ids_after);
    Select(article_area_);
  }
}

TEST(CatalogNumbers, FormAndValue) {
  struct Case {
    const char* text;
    int32_t value;
    const char* form;
  } cases[] = {
      {"131", 131, "   131"},       {"131   ", 131, "   131"}, {"  131 ", 131, "   131"}, {"000131", 131, "   131"},
      {"999999", 999999, "999999"}, {"     0", 0, "     0"},   {"      ", -1, "      "},  {"", -1, ""},
      {"12A", -1, "12A"},           {"1 2", -1, "1 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CatalogNumberValue(c.text), c.value) << c.text;
    EXPECT_EQ(CatalogNumberForm(c.text), c.form) << c.text;
  }
}

struct DeleteCase {
  const char* name;
  std::string answer;
  std::vector<std::string> left;
};

TEST_F(Lookups, DeleteAsksAndPacks) {
  const DeleteCase cases[] = {
      {"Y removes the entry at once", "y", {"GAMES", "PROGRAMMING"}},
      {"N keeps it", "n", {"GAMES", "HARDWARE", "PROGRAMMING"}},
      {"any other answer keeps it", "s", {"GAMES", "HARDWARE", "PROGRAMMING"}},
  };
  for (const DeleteCase& c : cases) {
    Select(CategoryArea);
    USE("", nullptr, 0);
    std::remove("CATEGORY.DBF");
    std::remove("CATEGORY.IND");
    InitCategories();
    Select(article_area_);
    AddCategories({"GAMES", "HARDWARE", "PROGRAMMING"});
    // From the menu: Home, Down to HARDWARE, Esc; Del; the answer; Esc; Quit.
    Script({{kList, "\x01\x18\x1b"},
            {Question("Category"), "d"},
            {"Delete HARDWARE? <Y/N>", c.answer},
            {kList, "\x1b"},
            {Question("Category"), "q"}});
    LookupCommand(UpdateCategories, true);
    EXPECT_TRUE(g_steps.empty()) << c.name;
    EXPECT_EQ(Column(CategoryArea, 1), c.left) << c.name;
    int deleted = 0;
    for (int32_t r = 1; r <= RecCount(); ++r) deleted += Peek(0, r) == "*";
    EXPECT_EQ(deleted, 0) << c.name;
    Select(article_area_);
  }
}

TEST_F(Lookups, DeletingTheLastCatalogLeadsToTheEmptyMessageAndTheAddForm) {
  // G adds the proposal 1 (Esc); deleting it empties the table: the catalog
  // module's own message (two trailing blanks), then its Add form.
  std::vector<std::string> message;
  Script({{kNewCatalog, "\x1b"},
          {kList, "\x1b"},
          {Question("CATALOG"), "d"},
          {"Delete      1? <Y/N>", "y"},
          {"Database is empty.", " ", &message},
          {kNewCatalog, "\x1b"},
          {Question("CATALOG"), "q"}});
  LookupCommand(UpdateCatalogs, false);
  EXPECT_TRUE(g_steps.empty());
  bool exact = false;
  for (const std::string& row : message) exact = exact || row.find("Database is empty.  ") != std::string::npos;
  EXPECT_TRUE(exact);
  EXPECT_EQ(Column(CatalogArea, 1), std::vector<std::string>());
}

TEST_F(Lookups, EditChangesTheEntryUnderTheBar) {
  AddMagazines({"BYTE", "COMPUTE"});
  std::vector<std::string> form;
  Script({{kList, "\x01\x1b"},
          {Question("MAGAZINE"), "e"},
          {"Edit EXISTING", "BYTE MAGAZINE\r", &form, 10, 10, 56, 10},
          {kList, "\x1b"},
          {Question("MAGAZINE"), "q"}});
  LookupCommand(UpdateMagazines, true);
  EXPECT_TRUE(grid::Same(form, {"╔══════════╡ Edit EXISTING Magazine ╞═════════╗"}));
  EXPECT_EQ(Column(MagazineArea, 1), std::vector<std::string>({"BYTE MAGAZINE", "COMPUTE"}));
}

TEST_F(Lookups, MenuCommandsWorkOnAnEmptyTextOfTheirOwn) {
  AddMagazines({"BYTE"});
  AddCategories({"GAMES"});
  // Z: the list opens at once although BYTE is known; Enter picks it; the
  // command loop's text is empty again afterwards.
  MenuLookupText = "LEFT OVER";
  Script({{kList, "\r"}});
  LookupCommand(UpdateMagazines, true);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(MenuLookupText, "");
  EXPECT_FALSE(GetValidOK);
  Script({{kList, "\r"}});
  LookupCommand(UpdateCategories, true);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(MenuLookupText, "");
  EXPECT_FALSE(GetValidOK);
  // G keeps the picked value (the catalog text is not emptied).
  Script({{kNewCatalog, "\x1b"}, {kList, "\r"}});
  LookupCommand(UpdateCatalogs, false);
  EXPECT_EQ(MenuLookupText, FitWidth("", 20) + "     1");
  EXPECT_EQ(SelectedArea(), article_area_);
}

TEST_F(Lookups, AfterTheCatalogLookupTheCatalogTableStandsOnTheArticlesCatalog) {
  AddCatalogs({{"     7", "UNIX", "SHELF SEVEN"}, {"     9", "BASIC", "SHELF NINE"}});
  ClearRecord();  // one article of catalog 7 in the article table of the fixture
  Article.magazine = "BYTE";
  Article.catalog_id = FitWidth("UNIX", 20) + "     7";
  Append();
  // G adds the proposal 10 and leaves the list on it; Quit.
  Script({{kNewCatalog, "\x1b"}, {kList, "\x1b"}, {Question("CATALOG"), "q"}});
  LookupCommand(UpdateCatalogs, false);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(Catalog.catalog_id.str(), "     7");
  EXPECT_EQ(RTrim(Catalog.catlg_desc.str()), "SHELF SEVEN");
  EXPECT_EQ(Column(CatalogArea, 1), std::vector<std::string>({"     7", "     9", "    10"}));
}

TEST_F(Lookups, TheMaintenanceShowsTheLookupTablesStatusLine) {
  AddMagazines({"BYTE"});
  std::vector<std::string> row1;
  Script({{kList, "\x1b"},
          {Question("MAGAZINE"), "a"},
          {"Add NEW Magazine", "\x1b", &row1, 21, 1, 80, 1},
          {kList, "\x1b"},
          {Question("MAGAZINE"), "q"}});
  LookupCommand(UpdateMagazines, true);
  ASSERT_EQ(row1.size(), 1u);
  EXPECT_EQ(row1[0].substr(0, 49), "Record #   1/  1   File: MAGAZINE   Last Update: ");
}

}  // namespace

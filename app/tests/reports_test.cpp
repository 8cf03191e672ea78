// The Reports command and the lookup listings on the test platform: the
// output chooser, the file-name check, the table-of-contents headings, the
// order and record kept, and the three listings of Print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "app/reports.h"
#include "app/state.h"
#include "app/tests/app_fixture.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "platform/terminal.h"
#include "report/report.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "testing/grid.h"
#include "testing/scratch.h"

namespace {

// Each test here queues its keys, or hooks that type them when the program waits, before it calls
// a command, because the call runs the whole dialog and returns only when it is over. What came
// out is then read back from a captured screen, from the bytes sent to the printer or from a text
// file. The fixture works in a scratch directory that is also the current one, so tables, report
// forms and output go by bare names. Many tests also note the record and order beforehand, as a
// report must leave both as they were.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Cuts the text at each CR LF. Characters after the last CR LF are not returned, and a file that
// is missing or empty gives no lines.
std::vector<std::string> Lines(const std::string& name) {
  std::string text = ReadFile(name);
  std::vector<std::string> out;
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}
// The non-empty lines after the column headings' underline.
std::vector<std::string> DetailLines(const std::string& name) {
  std::vector<std::string> all = Lines(name), out;
  bool after = false;
  for (const std::string& line : all) {
    // The flag is tested before it is set, so the underline itself stays out of the result. A
    // later line with hyphens counts as detail.
    if (after && !TrimBlanks(line).empty()) out.push_back(line);
    if (line.find("----") != std::string::npos) after = true;
  }
  return out;
}
// Copies byte for byte from the source tree's data folder into the current directory. A test that
// leaves this call out runs without that report form.
void CopyShipped(const std::string& name) {
  std::ifstream in(std::string(PAGINOR_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  std::ofstream out(name, std::ios::binary);
  out << in.rdbuf();
}

grid::Key Key(uint8_t ch) { return {ch, pc::ScanCodeOf(ch)}; }
std::vector<grid::Key> Text(const std::string& s) {
  std::vector<grid::Key> keys;
  for (char ch : s) keys.push_back(Key(static_cast<uint8_t>(ch)));
  return keys;
}
// The left list is taken by value, so it can grow and be returned while the caller's list stays as
// it was.
std::vector<grid::Key> operator+(std::vector<grid::Key> a, const std::vector<grid::Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Art {
  const char* magazine;
  const char* date;
  const char* title;
};

class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    grid::StartScreen();
    pc::SetIdleAdvanceMs(0);
    // The directory has to be there before the modules start and before a test writes a file,
    // since the names used later carry no path.
    scratch_ = std::make_unique<testing_support::ScratchDir>("paginor-app-reports");
    dir_ = scratch_->path();
    InitFileHandles();
    InitTableEngine();
    InitIndexEngine();
    InitForms();
    InitDialogs();
    InitMemo();
    InitPrinterOutput();
    InitCategories();
    InitMagazines();
    InitCatalogs();
    ConfigureScreenModules();
    ErrorScreenOn = false;
  }
  void TearDown() override {
    // The tables lie in the scratch directory, so they are closed before the directory is given
    // up.
    CloseAllWorkAreas();
    scratch_.reset();
  }

  // Appends in the order of the list, so the first article becomes record 1, the second record 2;
  // tests rely on these numbers. The indexes are built after the last append. The function must
  // return void because ASSERT_EQ leaves it by a plain return.
  void OpenArticles(std::initializer_list<Art> arts) {
    app_test::UseNewArticleTable();
    for (const Art& a : arts) {
      ClearRecord();
      Article.magazine = a.magazine;
      Article.date = a.date;
      Article.art_title = a.title;
      Append();
    }
    app_test::IndexArticles();
    App.order = 1;
    ASSERT_EQ(ErrorNumber, 0);
  }

  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::string dir_;  // the scratch directory, the current directory
};

// ---- Table-of-contents headings ------------------------------------------------------

struct HeadingStep {
  const char* magazine;
  const char* date;
  // The texts expected from the two heading routines; empty where nothing has changed since the
  // step before.
  std::string group, issue;
};

// The heading routines remember the magazine and date of the previous call, so the steps form one
// sequence and cannot be reordered or run singly.
TEST_F(Reports, ContentsHeadingsNumberEachMagazineAndNameEachNewIssue) {
  OpenArticles({{"X", "01-2000", "T"}});
  // Pads a name to the 30 characters of the field. A longer name would make the unsigned
  // subtraction wrap round.
  auto mag = [](const std::string& m) { return m + std::string(30 - m.size(), ' '); };
  const std::string hyphens(103, '-');
  // The first magazine gets "1> " without a rule; each later one gets 103 hyphens before its
  // number. The issue heading depends on the date alone: DR DOBBS follows BYTE with the same
  // 02-1990, so its group heading appears but its issue heading is empty until 03-1990.
  const HeadingStep steps[] = {
      {"BYTE", "01-1990", "1> " + mag("BYTE"), "; *  Issue: 01-1990 "},
      {"BYTE", "01-1990", "", ""},
      {"BYTE", "02-1990", "", "; *  Issue: 02-1990 "},
      {"DR DOBBS", "02-1990", hyphens + ";2> " + mag("DR DOBBS"), ""},
      {"DR DOBBS", "03-1990", "", "; *  Issue: 03-1990 "},
      {"PC WORLD", "01-1991", hyphens + ";3> " + mag("PC WORLD"), "; *  Issue: 01-1991 "},
  };
  ResetContentsHeadings();
  for (const HeadingStep& s : steps) {
    SCOPED_TRACE(std::string(s.magazine) + " " + s.date);
    Article.magazine = mag(s.magazine);
    Article.date = std::string(s.date) + " ";
    // Both strings start as "x" so that a routine which leaves its argument untouched, instead of
    // emptying it, fails the check.
    std::string group = "x", issue = "x";
    MagazineHeading(group);
    IssueHeading(issue);
    EXPECT_EQ(group, s.group);
    EXPECT_EQ(issue, s.issue);
  }
}

// ---- Output chooser --------------------------------------------------------------------

struct Choice {
  std::vector<grid::Key> keys;
  std::string destination;
};

TEST_F(Reports, TheOutputChooserGivesTheDestinationOption) {
  // Enter takes Screen, the first line, and one Down leads to Printer. The letter f picks File at
  // once, with no Enter, so the next keys are already the name, which comes back in capitals. An
  // empty name, or Esc at either stage, gives an empty destination.
  const Choice cases[] = {
      {{grid::kEnter}, "TO SCREEN"},
      {{grid::kDown, grid::kEnter}, "TO PRINT"},
      {Text("f") + Text("toc") + std::vector<grid::Key>{grid::kEnter}, "TO FILE TOC.TXT"},
      {Text("f") + Text("report.lst") + std::vector<grid::Key>{grid::kEnter}, "TO FILE REPORT.LST"},
      // ".TXT" is added and the name then cut to 12 characters.
      {Text("f") + Text("abcdefghi") + std::vector<grid::Key>{grid::kEnter}, "TO FILE ABCDEFGHI.TX"},
      {Text("f") + std::vector<grid::Key>{grid::kEnter}, ""},
      {Text("f") + Text("toc") + std::vector<grid::Key>{grid::kEsc}, ""},
      {{grid::kEsc}, ""},
  };
  for (const Choice& c : cases) {
    // A screen full of dots makes leftovers of the menu visible; on a blank screen, an area
    // wrongly cleared to blanks could pass unnoticed.
    grid::Fill('.', 0x07);
    std::vector<uint16_t> before = grid::Snapshot();
    std::vector<std::string> menu;
    // Columns 50 to 66 and rows 10 to 14 are just the menu's box: five rows of 17 characters.
    grid::AtFirstWait(&menu, 50, 10, 66, 14, c.keys);
    std::string destination = OutputTo();
    EXPECT_EQ(destination, c.destination);
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0], "╔══ Output to: ═╗");
    EXPECT_EQ(menu[1], "║ Screen        ║");
    EXPECT_EQ(menu[2], "║ Printer       ║");
    EXPECT_EQ(menu[3], "║ File          ║");
    // The chooser leaves the screen as it found it.
    EXPECT_EQ(grid::Snapshot(), before);
  }
}

TEST_F(Reports, AFileNameNoFileCanHaveIsRefusedWithATone) {
  std::vector<std::string> dialog;
  // The keys pushed below carry the chooser through the name, so the program first has to wait at
  // the refusal, and that is the screen captured.
  grid::OnEachWait({[&] {
    dialog = grid::Text(1, 1, 80, 25);
    // Leave the message, then give up on the name.
    grid::Type({grid::kEnter, grid::kEsc});
  }});
  pc::PushKey('F', pc::ScanCodeOf('f'));
  for (char ch : std::string("/no/dir/x")) pc::PushKey(static_cast<uint8_t>(ch), pc::ScanCodeOf(ch));
  pc::PushKey(13, pc::kScanEnter);
  EXPECT_EQ(OutputTo(), "");
  bool shown = false;
  for (const std::string& row : dialog) shown = shown || row.find("Invalid filename....") != std::string::npos;
  EXPECT_TRUE(shown);
  std::vector<pc::Tone> tones = pc::TonesPlayed();
  ASSERT_FALSE(tones.empty());
  // Only the last tone is compared, so tones sounded earlier do not matter.
  EXPECT_EQ(tones.back().hz, 440);
  EXPECT_EQ(tones.back().ms, 20);
}

struct FileName {
  const char* name;
  bool allowed;
};

TEST_F(Reports, ReportsAreNeverWrittenOverTheCatalogsDataFiles) {
  OpenArticles({{"BYTE", "01-1990", "ONE"}});
  CopyShipped("PAGNOR.RPT");
  // These files exist before the check. NOTES.TXT is the counterpart to the others: it exists too,
  // yet may be written over.
  for (const char* kept : {"EDITOR.HLP", "PAGINOR.LCK", "PAGNOR.BAD", "PAGNORBF.BAK", "PAGINOR.JNL", "NOTES.TXT"})
    std::ofstream(kept) << "kept";
  // Neither the extension nor existence decides alone: NEW.DBF and NEW.BAK pass, and so does the
  // existing NOTES.TXT. Letter case makes no difference, as editor.hlp shows. TEMPTXT is refused
  // with or without its extension and also behind "./", and a name in a directory that does not
  // exist is refused as well.
  const FileName cases[] = {
      {"OUT.TXT", true},        {"NEW.DBF", true},       {"PAGNOR.DBF", false}, {"PAGNOR.DBT", false},
      {"PAGNOR1.IND", false},   {"MAGAZINE.IND", false}, {"PAGNOR.RPT", false}, {"/no/dir/x.txt", false},
      {"EDITOR.HLP", false},    {"PAGINOR.LCK", false},  {"PAGNOR.BAD", false}, {"PAGNORBF.BAK", false},
      {"PAGINOR.JNL", false},   {"editor.hlp", false},   {"NEW.BAK", true},     {"NOTES.TXT", true},
      {"NOTES", true},          {"TEMPTXT.TXT", false},  {"TEMPTXT", false},    {"TEMPR2.DBF", false},
      {"./TEMPTXT.TXT", false},
  };
  for (const FileName& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReportFileAllowed(c.name), c.allowed);
  }
}

// ---- The Reports command ---------------------------------------------------------------

TEST_F(Reports, WithoutArticlesTheCommandSaysTheDatabaseIsEmpty) {
  OpenArticles({});
  std::vector<std::string> screen;
  grid::AtFirstWait(&screen, 1, 1, 80, 25, {grid::kEnter});
  ReportsCommand();
  bool shown = false;
  for (const std::string& row : screen) shown = shown || row.find("Database is empty....") != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST_F(Reports, WithoutReportFormsTheCommandSaysSoAfterTheWarning) {
  OpenArticles({{"BYTE", "01-1990", "ONE"}});
  std::vector<std::string> warning, missing;
  // One step for each wait, in order: the first captures the printer warning and leaves it with
  // Enter, the second captures the message that follows. No form was copied into the directory, so
  // the command cannot get further.
  grid::OnEachWait({[&] {
                      warning = grid::Text(1, 1, 80, 25);
                      grid::Type({grid::kEnter});
                    },
                    [&] {
                      missing = grid::Text(1, 1, 80, 25);
                      grid::Type({grid::kEnter});
                    }});
  ReportsCommand();
  auto has = [](const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(warning, "Reports require 132 columns on the printer."));
  EXPECT_TRUE(has(warning, "If your printer is 80 columns, please set"));
  EXPECT_TRUE(has(warning, "it to print in COMPRESSED mode..."));
  EXPECT_TRUE(has(missing, "Report file missing..."));
}

TEST_F(Reports, DetailFollowsTheUsersOrderAndTheArticleStaysOnTheCard) {
  // The expected title order ALPHA, MIDDLE, ZULU differs from record order (MIDDLE, ZULU, ALPHA)
  // and from magazine order (ZULU, ALPHA, MIDDLE), so a report that ignores order 2 cannot pass.
  OpenArticles({{"ZED", "01-1990", "MIDDLE"}, {"ALPHA", "02-1990", "ZULU"}, {"BETA", "03-1990", "ALPHA"}});
  CopyShipped("PAGNOR.RPT");
  SET_ORDER_TO(2);
  App.order = 2;
  GoTop();
  SKIP(1);  // MIDDLE, record 1
  ASSERT_EQ(RecNo(), 1);
  // Warning, Report Type "Detail by Magazine", File, name.
  grid::Type(std::vector<grid::Key>{grid::kEnter, Key('d'), Key('f')} + Text("out") +
             std::vector<grid::Key>{grid::kEnter});
  ReportsCommand();
  std::vector<std::string> titles;
  // The title is cut from the 34 characters at offset 35. substr throws if a detail line is
  // shorter than 35 characters, so a change to the form's columns has to be followed here.
  for (const std::string& line : DetailLines("OUT.TXT")) titles.push_back(TrimBlanks(line.substr(35, 34)));
  EXPECT_EQ(titles, (std::vector<std::string>{"ALPHA", "MIDDLE", "ZULU"}));
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(RecNo(), 1);
  // The article on the card is edited as after any move: its old keys leave
  // every index.
  Article.art_title = "AAA";
  Replace();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::vector<std::string> order;
  // Had the old MIDDLE key stayed in the index, record 1 would be met twice and the list would
  // show AAA a second time.
  for (GoTop(); !dEOF(); SKIP(1)) order.push_back(TrimBlanks(std::string(Article.art_title)));
  EXPECT_EQ(order, (std::vector<std::string>{"AAA", "ALPHA", "ZULU"}));
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
}

TEST_F(Reports, ThePrinterGetsTheCondensedCodeFirst) {
  OpenArticles({{"BYTE", "01-1990", "ONE"}, {"BYTE", "02-1990", "TWO"}});
  CopyShipped("PAGNOR1.RPT");
  GoBottom();
  int32_t record = RecNo();
  // Enter leaves the warning, Enter takes the first report type, whose form is PAGNOR1, and p
  // picks the printer.
  grid::Type({grid::kEnter, grid::kEnter, Key('p')});
  ReportsCommand();
  size_t len = 0;
  const char* printed = pc::PrintedBytes(0, &len);
  std::string bytes(printed, len);
  ASSERT_FALSE(bytes.empty());
  // The code has to come ahead of all text, or the first lines would print at normal width.
  EXPECT_EQ(bytes[0], '\x0f');
  EXPECT_NE(bytes.find("1> BYTE"), std::string::npos);
  // The text is sought without the semicolon that IssueHeading puts in front of it.
  EXPECT_NE(bytes.find(" *  Issue: 02-1990"), std::string::npos);
  EXPECT_EQ(RecNo(), record);
  EXPECT_EQ(CurrentOrder(), 1);
}

// ---- Lookup listings -----------------------------------------------------------------

TEST_F(Reports, TheMagazineListingIsPrintedToAFileInNameOrder) {
  CopyShipped("MAGAZINE.RPT");
  Select(MagazineArea);
  for (const char* m : {"PC WORLD", "BYTE", "DR DOBBS"}) {
    ClearRecord();
    Magazine.magazine = m;
    Append();
  }
  GoTop();
  // Moves off the first record, so that a listing which simply ended with a return to the top
  // would be noticed.
  SKIP(1);
  int32_t record = RecNo();
  // The listing is started from another area, so it has to select the magazine area itself and
  // return to area 1. RecNo speaks for the selected area, hence the Select before the last check.
  Select(1);
  grid::Type(Text("f") + Text("mags") + std::vector<grid::Key>{grid::kEnter});
  MagazineReport();
  std::vector<std::string> names;
  for (const std::string& line : DetailLines("MAGS.TXT")) names.push_back(TrimBlanks(line));
  EXPECT_EQ(names, (std::vector<std::string>{"BYTE", "DR DOBBS", "PC WORLD"}));
  EXPECT_EQ(SelectedArea(), 1);
  Select(MagazineArea);
  EXPECT_EQ(RecNo(), record);
}

TEST_F(Reports, TheCatalogListingGroupsTheCatalogsByGroup) {
  CopyShipped("CATALOG.RPT");
  Select(CatalogArea);
  struct Row {
    const char* id;
    const char* group;
    const char* desc;
  };
  // The rows are appended with the groups mixed, UNIX, DOS, UNIX, so headings that followed record
  // order would show UNIX twice.
  for (const Row& r :
       {Row{"     2", "UNIX", "Shelf two"}, Row{"     1", "DOS", "Shelf one"}, Row{"     3", "UNIX", "Shelf three"}}) {
    ClearRecord();
    Catalog.catalog_id = r.id;
    Catalog.group = r.group;
    Catalog.catlg_desc = r.desc;
    Append();
  }
  Select(1);
  grid::Type(Text("f") + Text("cats") + std::vector<grid::Key>{grid::kEnter});
  CatalogReport();
  std::vector<std::string> lines;
  // Only the right side is trimmed, because the indentation of the catalogs below their group
  // heading is part of the check.
  for (const std::string& line : DetailLines("CATS.TXT")) lines.push_back(TrimRight(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"** Group DOS", "        1  Shelf one", "** Group UNIX",
                                             "        2  Shelf two", "        3  Shelf three"}));
}

TEST_F(Reports, EscInTheReportTypeMenuStillAsksTheDestinationButPrintsNothing) {
  OpenArticles({{"BYTE", "01-1990", "ONE"}, {"BYTE", "02-1990", "TWO"}});
  CopyShipped("PAGNOR.RPT");
  GoBottom();
  int32_t record = RecNo();
  std::vector<std::string> chooser;
  // These two keys answer the warning and the report type menu, so the first wait comes at the
  // chooser. The printer is picked there so that any output would show up as printed bytes.
  grid::Type({grid::kEnter, grid::kEsc});
  grid::AtFirstWait(&chooser, 50, 10, 66, 14, {grid::kDown, grid::kEnter});
  ReportsCommand();
  ASSERT_EQ(chooser.size(), 5u);
  EXPECT_EQ(chooser[0], "╔══ Output to: ═╗");
  size_t len = 0;
  pc::PrintedBytes(0, &len);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(RecNo(), record);
}

struct Listing {
  void (*routine)();
  uint8_t* area;
  const char* message;  // the not-found message
};

TEST_F(Reports, EachListingNamesItsMissingReportForm) {
  const Listing cases[] = {
      {MagazineReport, &MagazineArea, "Report form MAGAZINE.RPT not found."},
      {CategoryReport, &CategoryArea, "Report form CATEGORY.RPT not found."},
      {CatalogReport, &CatalogArea, "Report form CATALOG.RPT not found."},
  };
  for (const Listing& c : cases) {
    SCOPED_TRACE(c.message);
    Select(*c.area);
    ClearRecord();
    // One record is added so that the message cannot be put down to an empty table.
    Append();
    std::vector<std::string> screen;
    grid::AtFirstWait(&screen, 1, 1, 80, 25, {grid::kEnter});
    c.routine();
    bool shown = false;
    for (const std::string& row : screen) shown = shown || row.find(c.message) != std::string::npos;
    EXPECT_TRUE(shown);
  }
}

}  // namespace

namespace {

// A report form cut short, or no report form at all, is refused by name
// before anything is asked or written, and the program goes on: no error,
// the order and the article as they were; the same for the listings.
TEST_F(Reports, ADamagedReportFormIsRefusedByName) {
  struct Damage {
    const char* name;
    // Alters the bytes in place. The first two cases shorten the form; the third keeps its length
    // and changes only the second byte, as XOR with 0x55 alters any value, so a check of the size
    // alone would miss it.
    void (*harm)(std::string& bytes);
  } damages[] = {
      {"cut short by one byte", [](std::string& b) { b.pop_back(); }},
      {"cut inside its page part", [](std::string& b) { b.resize(b.size() / 3); }},
      {"not a report form", [](std::string& b) { b[1] = char(b[1] ^ 0x55); }},
  };
  auto shows = [](const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  OpenArticles({{"BYTE", "01-1990", "ONE"}, {"BYTE", "02-1990", "TWO"}});
  // Kept because the magazine area is selected next, and each round has to come back to the
  // articles.
  const uint8_t articles = SelectedArea();
  Select(MagazineArea);
  ClearRecord();
  Magazine.magazine = "BYTE";
  Append();
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    for (const char* form : {"PAGNOR1.RPT", "MAGAZINE.RPT"}) {
      // Each round starts from a fresh copy, so the damage of one case does not add to that of the
      // next.
      CopyShipped(form);
      std::string bytes = ReadFile(form);
      d.harm(bytes);
      // The temporary stream closes at the end of the statement, so the damaged form is complete
      // on disk before a command opens it.
      std::ofstream(form, std::ios::binary | std::ios::trunc) << bytes;
    }
    Select(articles);
    // OpenArticles leaves order 1 in force; with order 2 a command that falls back to the first
    // order is caught.
    SET_ORDER_TO(2);
    GoBottom();
    const int32_t record = RecNo();
    // The warning; the first report type (Table of Contents, form PAGNOR1).
    grid::Type({grid::kEnter, grid::kEnter});
    std::vector<std::string> screen;
    grid::AtFirstWait(&screen, 1, 1, 80, 25, {grid::kEnter});
    ReportsCommand();
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_TRUE(shows(screen, "Report form PAGNOR1.RPT is damaged"));
    EXPECT_EQ(CurrentOrder(), 2);
    EXPECT_EQ(RecNo(), record);
    // The magazine listing: the same refusal, before the output chooser.
    screen.clear();
    // The hook serves one wait, so it is set again. If the output chooser came first, the captured
    // screen would lack the refusal.
    grid::AtFirstWait(&screen, 1, 1, 80, 25, {grid::kEnter});
    MagazineReport();
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_TRUE(shows(screen, "Report form MAGAZINE.RPT is damaged"));
  }
}

}  // namespace

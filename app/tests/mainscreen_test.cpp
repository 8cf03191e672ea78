// The main screen on the test platform: record card, menu, paging, Delete,
// Index and Limit, driven by scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "app/state.h"
#include "app_fixture.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"

namespace {

using namespace app_test;

TEST_F(MainScreen, RecordCardRows) {
  // One catalog in the catalog table, named by the first article.
  Select(CatalogArea);
  ClearRecord();
  Catalog.catalog_id = "     7";
  Catalog.group = "UNIX";
  Catalog.catlg_desc = "Shelf seven";
  Append();
  const std::string id = std::string("UNIX") + std::string(16, ' ') + "     7";
  OpenArticles({{"BYTE", "THE C LANGUAGE", id.c_str()}});
  GoTop();
  Show();
  EXPECT_EQ(TrimBlanks(Text(1, 21, 80)).substr(0, 38), "Record #   1/  1   File: PAGNOR   Last");
  EXPECT_EQ(Text(1, 13, 19), "       ");
  EXPECT_EQ(Text(2, 2, 12).substr(0, 1), "\xC9");
  EXPECT_NE(Text(2, 2, 65).find("\xB5 BYTE \xC6"), std::string::npos);
  EXPECT_EQ(CardTitle(), "THE C LANGUAGE");
  EXPECT_EQ(Text(8, 4, 28), "UNIX     7[ Shelf seven ]");
  EXPECT_EQ(Text(21, 5, 23), "Indexed on MAGAZINE");
  EXPECT_EQ(TrimBlanks(Text(22, 5, 60)), "Filter =");
  EXPECT_EQ(Attr(3, 4), ColorAttr(14, 1));
  EXPECT_EQ(Attr(4, 4), ColorAttr(0, 7));
  // The card leaves the colours as it found them.
  EXPECT_EQ(StandardAttr, ColorAttr(15, 1));
  EXPECT_EQ(EnhancedAttr, ColorAttr(0, 7));
}

TEST_F(MainScreen, CardWithoutCatalogShowsEmptyBrackets) {
  OpenArticles({{"BYTE", "NO CATALOG", ""}});
  GoTop();
  Show();
  EXPECT_EQ(Text(8, 4, 8), "[  ] ");
}

TEST_F(MainScreen, ArticleWithoutKnownCatalogLeavesTheCatalogAtItsEnd) {
  // Catalogs exist, but neither article names one of them.
  Select(CatalogArea);
  for (const char* group : {"ALPHA", "UNIX"}) {
    ClearRecord();
    Catalog.catalog_id = "     1";
    Catalog.group = group;
    Catalog.catlg_desc = "Shelf";
    Append();
  }
  const std::string unknown = std::string("ZETA") + std::string(16, ' ') + "     9";
  OpenArticles({{"AAA", "BLANK CATALOG", ""}, {"BBB", "UNKNOWN CATALOG", unknown.c_str()}});
  for (int rec : {1, 2}) {
    SCOPED_TRACE(rec);
    GO(rec);
    Show();
    EXPECT_EQ(Text(8, 4, 8), "[  ] ");
    Select(CatalogArea);
    EXPECT_TRUE(dEOF());
    SelectAlias("PAGNOR");
  }
}

TEST_F(MainScreen, PagingRingsAtBothEndsOnly) {
  OpenArticles({{"CCC", "THIRD", ""}, {"AAA", "FIRST", ""}, {"BBB", "SECOND", ""}});
  GoTop();
  int bells = pc::BellCount();
  RunCommand('P');
  Show();
  EXPECT_EQ(CardTitle(), "FIRST");
  EXPECT_GT(pc::BellCount(), bells);
  bells = pc::BellCount();
  RunCommand('N');
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "THIRD");
  EXPECT_EQ(pc::BellCount(), bells);
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "THIRD");
  EXPECT_GT(pc::BellCount(), bells);
}

TEST_F(MainScreen, OneRecordPagesSilently) {
  OpenArticles({{"AAA", "ONLY", ""}});
  GoTop();
  int bells = pc::BellCount();
  RunCommand('N');
  RunCommand('P');
  Show();
  EXPECT_EQ(CardTitle(), "ONLY");
  EXPECT_EQ(pc::BellCount(), bells);
}

TEST_F(MainScreen, DeleteTwiceMarksAndRecalls) {
  OpenArticles({{"AAA", "ONLY", ""}});
  GoTop();
  RunCommand('D');
  Show();
  EXPECT_EQ(Text(1, 13, 19), "DELETED");
  EXPECT_EQ(Attr(1, 13), 0xF0);
  EXPECT_EQ(HelpText('D', 1, Deleted()), "Un-delete current record");
  RunCommand('D');
  Show();
  EXPECT_EQ(Text(1, 13, 19), "       ");
  EXPECT_EQ(HelpText('D', 1, Deleted()), "Mark current record for future deletion");
}

TEST_F(MainScreen, IndexFourTimesComesBackOnTheSameRecord) {
  OpenArticles({{"CCC", "ALPHA", "B"}, {"AAA", "GAMMA", "C"}, {"BBB", "BETA", "A"}});
  GoTop();
  RunCommand('N');
  Show();
  ASSERT_EQ(CardTitle(), "BETA");
  const char* names[] = {"ARTICLE ", "CATEGORY", "CATALOG_ID", "MAGAZINE"};
  for (int i = 0; i < 4; ++i) {
    RunCommand('I');
    Show();
    EXPECT_EQ(TrimBlanks(Text(21, 5, 30)), TrimBlanks(std::string("Indexed on ") + names[i])) << i;
    EXPECT_EQ(CardTitle(), "BETA") << names[i];
  }
  EXPECT_EQ(App.order, 1);
  RunCommand('I');
  RunCommand('T');
  Show();
  EXPECT_EQ(CardTitle(), "ALPHA");
}

TEST_F(MainScreen, LimitMatchNoMatchAndEscape) {
  OpenArticles({{"PC BYTE", "FIRST", ""}, {"DR DOBBS", "SECOND", ""}, {"BYTE", "THIRD", ""}, {"AMIGA", "FOURTH", ""}});
  GoTop();
  Keys("byte\r");
  RunCommand('L');
  Show();
  EXPECT_EQ(CardTitle(), "THIRD");
  EXPECT_EQ(App.filter_value, "BYTE");
  EXPECT_EQ(TrimBlanks(Text(22, 5, 60)), "Filter = BYTE");
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "FIRST");
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "FIRST");

  Keys("zzz\r");
  Keys(" ");  // the key that closes "No records contain the specified string..."
  RunCommand('L');
  Show();
  EXPECT_EQ(CardTitle(), "FOURTH");
  EXPECT_EQ(TrimBlanks(Text(22, 5, 60)), "Filter = ZZZ");
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "THIRD");

  Keys("dobbs\r");
  RunCommand('L');
  Keys("\x1b");
  RunCommand('L');
  Show();
  EXPECT_EQ(CardTitle(), "SECOND");
  EXPECT_EQ(App.filter_value, "");
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "FIRST");
}

TEST_F(MainScreen, MenuReadsCommandsAndArrows) {
  OpenArticles({{"AAA", "FIRST", ""}, {"BBB", "SECOND", ""}});
  GoTop();
  ExtendedKey(kRight);
  ExtendedKey(kLeft);
  Keys("X");
  CommandLoop();
  Show();
  EXPECT_EQ(CardTitle(), "FIRST");
  // The menu as drawn: hot letters in red on light grey.
  EXPECT_EQ(Text(19, 71, 77), "CATALOG");
  EXPECT_EQ(Attr(19, 77), ColorAttr(4, 7));
  EXPECT_EQ(Attr(21, 75), ColorAttr(4, 7));
  EXPECT_EQ(Attr(22, 72), ColorAttr(2, 0));  // the light bar stays on EXIT
  EXPECT_EQ(Text(2, 69, 80).find("Main") != std::string::npos, true);
}

}  // namespace

namespace {

TEST_F(MainScreen, CleanRemovesTheMarkedRecords) {
  OpenArticles({{"CCC", "THIRD", ""}, {"AAA", "FIRST", ""}, {"BBB", "SECOND", ""}});
  GO(1);
  RunCommand('D');
  Keys("N");
  RunCommand('C');
  EXPECT_EQ(RecCount(), 3);
  Keys("Y");
  ErrorScreenOn = false;
  RunCommand('C');
  ErrorScreenOn = true;
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), 2);
  GoTop();
  Show();
  EXPECT_EQ(CardTitle(), "FIRST");
  RunCommand('N');
  Show();
  EXPECT_EQ(CardTitle(), "SECOND");
}

}  // namespace

namespace {

constexpr uint8_t kPgDn = 0x51;

// Keys through the catalog lookup that leaving CATALOG_ID opens: Esc in "Add
// New Catalog" (which still adds the proposed catalog), Esc in the pick list,
// Quit in the question; the typed text stays.
const std::string kCatalogQuit = "\x1b\x1bQ";
// Keys through the magazine lookup of a name not in an empty table: any key
// for "Database is empty....", Esc in the Add form, Quit.
const std::string kEmptyMagazineQuit = " \x1bQ";

TEST_F(MainScreen, EditOnAnEmptyTableAppends) {
  OpenArticles({});
  Keys("\r" + kCatalogQuit + "byte\r" + kEmptyMagazineQuit);
  ExtendedKey(kPgDn);
  ArticleScreen(kEdit);
  ASSERT_EQ(RecCount(), 1);
  EXPECT_EQ(Article.magazine.str(), "BYTE" + std::string(26, ' '));
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(MainScreen, AddThenEscapeAppendsNothingAndRereads) {
  OpenArticles({{"AAA", "FIRST", ""}, {"BBB", "SECOND", ""}});
  GoBottom();
  Keys("typed\x1b");
  ArticleScreen(kAdd);
  EXPECT_EQ(RecCount(), 2);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(Article.art_title.str().substr(0, 6), "SECOND");
}

TEST_F(MainScreen, ConfirmedAddWithNothingTypedAppendsNothing) {
  OpenArticles({{"AAA", "FIRST", ""}});
  GoTop();
  ExtendedKey(kPgDn);
  Keys(kCatalogQuit);
  ArticleScreen(kAdd);
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(Article.art_title.str().substr(0, 5), "FIRST");
}

TEST_F(MainScreen, EditWritesOnlyAChange) {
  // AAA is a known magazine, so its lookup accepts it silently.
  Select(MagazineArea);
  ClearRecord();
  Magazine.magazine = "AAA";
  Append();
  OpenArticles({{"AAA", "FIRST", ""}});
  GoTop();
  FlushDbf(*CurrentTable());
  ASSERT_EQ(CurrentTable()->state, kDbfOpen);
  // Through the catalog, magazine and issue fields with Enter, then PgDn:
  // nothing typed, nothing written.
  Keys("\r" + kCatalogQuit + "\r\r");
  ExtendedKey(kPgDn);
  ArticleScreen(kEdit);
  EXPECT_EQ(CurrentTable()->state, kDbfOpen);
  EXPECT_EQ(Peek(2, 1), "AAA" + std::string(27, ' '));
  // The issue typed: written.
  Keys("\r" + kCatalogQuit + "\r052001");
  ExtendedKey(kPgDn);
  ArticleScreen(kEdit);
  EXPECT_NE(CurrentTable()->state, kDbfOpen);
  EXPECT_EQ(Peek(3, 1), "05-2001 ");
  EXPECT_EQ(RecCount(), 1);
}

}  // namespace

namespace {

using namespace app_test;

// Row 1 from column 21: the status line, blank to the row's end.
std::string StatusCells() { return Text(1, 21, 80); }
std::string Padded(std::string s) {
  s.resize(60, ' ');
  return s;
}

// After Bottom (a longer text) then Top, nothing of the longer text stays.
TEST_F(MainScreen, StatusLineIsBlankedToTheRowsEnd) {
  UseNewArticleTable();
  for (int i = 1; i <= 1200; ++i) {
    ClearRecord();
    Article.magazine = "BYTE";
    Article.art_title = "ARTICLE " + std::to_string(i);
    Append();
  }
  IndexArticles();
  Set_Relation_To(CatalogRelation);
  ASSERT_EQ(ErrorNumber, 0);
  RunCommand('B');
  Show();
  EXPECT_EQ(StatusCells(), Padded("Record # 1200/1200   File: PAGNOR   Last Update: " + LUpdate()));
  RunCommand('T');
  Show();
  EXPECT_EQ(StatusCells(), Padded("Record #   1/1200   File: PAGNOR   Last Update: " + LUpdate()));
  EXPECT_EQ(Attr(1, 80), ColorAttr(0, 7));
}

// Six-digit record numbers make the text longer than the row: it is cut at
// column 80, and row 2 keeps what it had.
TEST_F(MainScreen, StatusLineStopsAtColumn80) {
  // A table of 100,000 one-character records, written as bytes.
  const int32_t count = 100000;
  std::string dbf(32, '\0');
  dbf[0] = 0x03;
  dbf[1] = 126;
  dbf[2] = 12;
  dbf[3] = 24;
  for (int i = 0; i < 4; ++i) dbf[4 + i] = char((count >> (8 * i)) & 0xFF);
  dbf[8] = 65;  // header: 32 + one field of 32 + the end mark
  dbf[10] = 2;  // deletion flag + one character
  std::string field(32, '\0');
  field.replace(0, 4, "NAME");
  field[11] = 'C';
  field[16] = 1;
  dbf += field + "\x0D";
  for (int32_t r = 0; r < count; ++r) dbf += " x";
  dbf += "\x1A";
  FILE* f = std::fopen("WIDETAB.DBF", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(dbf.data(), 1, dbf.size(), f);
  std::fclose(f);
  Select(0);
  USE("WIDETAB", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  FastWrite(std::string(80, 'Z'), 2, 1, ColorAttr(15, 1));
  bool blank_first = true;
  GO(count);
  StatusLine(blank_first);
  const std::string full = "Record # 100000/100000   File: WIDETAB   Last Update: 12/24/26";
  ASSERT_EQ(StatusLineText(RecNo(), RecCount(), Alias(), LUpdate()), full);
  EXPECT_EQ(StatusCells(), full.substr(0, 60));
  EXPECT_EQ(Text(2, 1, 80), std::string(80, 'Z'));
  GO(7);
  StatusLine(blank_first);
  EXPECT_EQ(StatusCells(), Padded("Record #   7/100000   File: WIDETAB   Last Update: 12/24/26"));
  EXPECT_EQ(Text(2, 1, 80), std::string(80, 'Z'));
}

}  // namespace

// Moving through records and columns: Up on the first and Down on the last
// record, pages, Home and End, horizontal scrolling with locked columns.
#include <cstdio>
#include <map>

#include "browse/tests/fixture.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {

struct MoveCase {
  const char* start;  // keys before the moves ("" = on the first record)
  const char* keys;   // the moves
  int32_t record;     // current record afterwards
  int row;            // screen row of the current record (header on row 1)
  int top_item;       // item shown on the first data row
};

class Moves : public BrowseTest, public ::testing::WithParamInterface<MoveCase> {};

// 30 items, NOMENU NOSTATUS NOPROMPT: header on row 1, data rows 2..25 (24 rows).
TEST_P(Moves, CurrentRecordAndScreen) {
  const MoveCase& c = GetParam();
  SCOPED_TRACE(std::string(c.start) + " then " + c.keys);
  MakeItems(30);
  std::string lit, top;
  OnWaits({[&] { Keys(c.start); }, [&] { Keys(c.keys); },
           [&] {
             // The highlighted cell shows the current item.
             for (int r = 2; r <= 25; ++r)
               if (AttrAt(r, 1) == 0x70) lit = std::to_string(r) + ":" + Row(r, 1, 6);
             top = Row(2, 1, 6);
             Keys("{Esc}");
           }});
  BROWSE("NOMENU NOSTATUS NOPROMPT");
  ASSERT_EQ(ErrorNumber, 0);
  char item[16], top_item[16];
  std::snprintf(item, sizeof item, "%d:ITEM%02d", c.row, c.record);
  std::snprintf(top_item, sizeof top_item, "ITEM%02d", c.top_item);
  EXPECT_EQ(RecNo(), c.record);
  EXPECT_EQ(lit, item);
  EXPECT_EQ(top, top_item);
}

INSTANTIATE_TEST_SUITE_P(Keys, Moves,
                         ::testing::Values(MoveCase{"", "{Up}", 1, 2, 1},  // Up on the first stays
                                           MoveCase{"", "{^E}", 1, 2, 1}, MoveCase{"", "{Down}{Down}{^X}", 4, 5, 1},
                                           MoveCase{"{End}", "{Down}", 30, 25, 7},  // Down on the last stays
                                           MoveCase{"{End}", "{^X}{^X}", 30, 25, 7},
                                           MoveCase{"{End}", "{Up}", 29, 24, 7},
                                           MoveCase{"", "{PgDn}", 25, 2, 25},           // a page of 24 rows on
                                           MoveCase{"", "{PgDn}{PgDn}", 30, 25, 7},     // past the end: the last
                                           MoveCase{"{End}", "{PgUp}", 6, 7, 1},        // 24 records back
                                           MoveCase{"{End}", "{PgUp}{PgUp}", 1, 2, 1},  // past the start: the first
                                           MoveCase{"{End}", "{Home}", 1, 2, 1},
                                           MoveCase{"{Down}{Down}", "{Up}", 2, 3, 1}));

TEST_F(BrowseTest, HorizontalScrollingKeepsTheLockedColumns) {
  MakeTable("WIDE", {"A C 20", "B C 20", "C C 20", "D C 20", "E C 20"}, {{"a1", "b1", "c1", "d1", "e1"}});
  const std::string h = "───────────────────";  // 19 lines
  auto head = [&](const char* a, const char* b, const char* c) {
    return std::string(a) + h + "│" + b + h + "│" + c + h + "│";
  };
  std::vector<std::string> seen;
  OnWaits({[&] {
             seen.push_back(Row(1, 1, 63));
             Keys("{Right}{Right}{Right}");
           },
           [&] {
             seen.push_back(Row(1, 1, 63));
             Keys("{CtrlRight}");
           },
           [&] {
             seen.push_back(Row(1, 1, 63));
             Keys("{CtrlLeft}");
           },
           [&] {
             seen.push_back(Row(1, 1, 63));
             Keys("{Esc}");
           }});
  BROWSE("NOMENU LOCK 1");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], head("A", "B", "C"));
  // Column D current: B scrolls out, A stays locked.
  EXPECT_EQ(seen[1], head("A", "C", "D"));
  // A screen to the right: E after A, the rest of the row blank.
  EXPECT_EQ(seen[2], "A" + h + "│E" + h + "│" + std::string(21, ' '));
  // A screen back to the left: the columns that fit before E.
  EXPECT_EQ(seen[3], head("A", "C", "D"));
}

}  // namespace

namespace {

TEST_F(BrowseTest, FreezeKeepsTheHighlightOnOneColumn) {
  MakeItems(2);
  const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x70, 'E'}};
  std::vector<std::string> seen;
  OnWaits({[&] {
             seen.push_back(grid::Attrs(1, 2, 18, 2, legend)[0]);
             Keys("{Left}{ShiftTab}");
           },
           [&] {
             seen.push_back(grid::Attrs(1, 2, 18, 2, legend)[0]);
             Keys("7{^Y}{Enter}");
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU FREEZE QTY");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "...........EEEEE..");
  EXPECT_EQ(seen[1], "...........EEEEE..");
  EXPECT_EQ(FileField(2, 1), "    7");
  EXPECT_EQ(FileField(1, 1), "ITEM01    ");
}

struct FirstFieldCase {
  const char* options;
  const char* shown;  // first letters of the headings on screen
  int lit_column;     // screen column of the highlighted cell
};

class FirstField : public BrowseTest, public ::testing::WithParamInterface<FirstFieldCase> {};

TEST_P(FirstField, ScrollingStartsAtTheField) {
  const FirstFieldCase& c = GetParam();
  SCOPED_TRACE(c.options);
  MakeTable("WIDE", {"A C 20", "B C 20", "C C 20", "D C 20", "E C 20"}, {{"a1", "b1", "c1", "d1", "e1"}});
  std::string shown;
  int lit = 0;
  OnWaits({[&] {
    for (int col = 1; col <= 80; col += 21) shown += Row(1, col, col);
    for (int col = 1; col <= 80 && !lit; ++col)
      if (AttrAt(2, col) == 0x70) lit = col;
    Keys("{Esc}");
  }});
  BROWSE(std::string("NOMENU ") + c.options);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(lit, c.lit_column);
}

INSTANTIATE_TEST_SUITE_P(Options, FirstField,
                         ::testing::Values(FirstFieldCase{"", "ABC ", 1}, FirstFieldCase{"FIRSTFIELD=D", "DE  ", 1},
                                           FirstFieldCase{"LOCK 1 FIRSTFIELD=D", "ADE ", 22},
                                           FirstFieldCase{"LOCK 2 FIRSTFIELD=B", "ABC ", 1},  // not beyond the locked
                                           FirstFieldCase{"LOCK 9", "ABC ", 1}));             // out of range: no lock

TEST_F(BrowseTest, CtrlUMovesOffARecordThatHidesItself) {
  MakeItems(3);
  HideDeleted = true;
  OnWaits({[&] { Keys("{^U}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU NOSTATUS");
  HideDeleted = false;
  EXPECT_EQ(FileField(0, 1), "*");
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(Row(2, 1, 6), "ITEM02");
  EXPECT_EQ(Row(3, 1, 6), "ITEM03");
  EXPECT_EQ(Row(4, 1, 6), "      ");
}

TEST_F(BrowseTest, WindowOfFewerThanFiveRowsIsRefused) {
  MakeItems(2);
  SetBrowseWindow(1, 20, 80, 23, 0, "");
  std::string status;
  OnWaits({[&] {
    status = Row(25, 1, 6);
    Keys("{Esc}");
  }});
  BROWSE("");
  EXPECT_EQ(status, "BROWSE");
  EXPECT_EQ(Row(1, 1, 9), "^U=Delete");
}

}  // namespace

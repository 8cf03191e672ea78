// What BROWSE draws: menu, header, data and status lines under the layout
// options, FIELDS lists with read-only columns and headings, colours.
#include <cstdio>
#include <map>

#include "browse/tests/fixture.h"
#include "form/form.h"
#include "index/index.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

// Runs BROWSE under different options and compares the captured screen with rows put together by
// small helpers. The steps given to OnWaits first capture what is on screen and then send keys;
// the last step sends Esc, so that BROWSE returns. The captures are therefore compared after the
// call, together with the record position and the file contents. Text is compared cell by cell,
// colours through a legend that turns attribute bytes into letters.
const std::string kMenu = "^U=Delete Enter/Esc=Quit F2=Edit F3=Append F4=Pack F5=GoTo F8=Search ";
const std::string kHeader = "NAME──────│QTY──│";

// Fills up with blanks to n cells; a string already that wide comes back unchanged, never cut.
std::string Pad(const std::string& s, int n = 80) {
  // Width in screen cells: the box characters take three bytes each.
  int cells = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "│" adds one
  // cell and not three.
  for (unsigned char c : s) cells += (c & 0xC0) != 0x80;
  return s + std::string(n > cells ? n - cells : 0, ' ');
}

std::string Rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// NAME takes 10 cells and QTY 5, right-aligned: ItemRow(7) gives "ITEM07    │    7│".
std::string ItemRow(int i) {
  char b[64];
  std::snprintf(b, sizeof b, "ITEM%02d    │%5d│", i, i);
  return b;
}

// The resize calls cut as well as fill: the alias always takes 12 cells and the record position
// 15. They count bytes, so the alias must be plain ASCII.
std::string Status(int rec, int count, const std::string& alias = "ITEMS", const std::string& kl = "   ") {
  std::string a = alias;
  a.resize(12, ' ');
  std::string r = std::to_string(rec) + "/" + std::to_string(count);
  r.resize(15, ' ');
  return "BROWSE ║<C:>║" + a + "║            ║KL:" + kl + "║         ║Rec:" + r + "║";
}

// Rows are screen rows counted from 1, first_data and last_data both included. A 0 stands for a
// line that is not drawn.
struct LayoutCase {
  const char* options;
  int menu, header, first_data, last_data, prompt, status;
};

class Layout : public BrowseTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, RowsOfTheWholeScreenWindow) {
  const LayoutCase& c = GetParam();
  SCOPED_TRACE(c.options);
  MakeItems(30);
  std::vector<std::string> screen;
  // The steps must be in place before BROWSE is called, because they run while it waits for keys.
  OnWaits({[&] {
    screen = grid::Text(1, 1, 80, 25);
    Keys("{Esc}");
  }});
  BROWSE(c.options);
  ASSERT_EQ(ErrorNumber, 0);
  std::vector<std::string> expected;
  // Counting from 1 means that a row given as 0 never matches. A row that matches nothing, such as
  // the prompt row 24 of the first case, is expected to be blank.
  for (int r = 1; r <= 25; ++r) {
    std::string row;
    if (r == c.menu)
      row = kMenu;
    else if (r == c.header)
      row = kHeader;
    else if (r >= c.first_data && r <= c.last_data)
      row = ItemRow(r - c.first_data + 1);
    else if (r == c.status)
      row = Status(1, 30);
    expected.push_back(Pad(row));
  }
  EXPECT_TRUE(grid::Same(screen, expected));
  EXPECT_EQ(RecNo(), 1);
}

// A line that is switched off gives its row to the data: "" shows records on rows 3 to 23, NOMENU
// on 2 to 23, and all four lines off on 2 to 25. PLAIN has to give that last layout too, and the
// lower-case case shows that options may be written in either case.
INSTANTIATE_TEST_SUITE_P(Options, Layout,
                         ::testing::Values(LayoutCase{"", 1, 2, 3, 23, 24, 25},
                                           LayoutCase{"NOMENU", 0, 1, 2, 23, 24, 25},
                                           LayoutCase{"NOSTATUS", 1, 2, 3, 24, 25, 0},
                                           LayoutCase{"NOPROMPT", 1, 2, 3, 24, 0, 25},
                                           LayoutCase{"nomenu nostatus", 0, 1, 2, 24, 25, 0},
                                           LayoutCase{"NOFOLLOW NOMENU NOSTATUS NOPROMPT", 0, 1, 2, 25, 0, 0},
                                           LayoutCase{"PLAIN", 0, 1, 2, 25, 0, 0}));

TEST_F(BrowseTest, HighlightedCellAndDeletedRowColours) {
  // The leading "*" makes BETA the deleted record.
  MakeTable("ITEMS", {"NAME C 10", "QTY N 5 0"}, {{"ALPHA", "1"}, {"*BETA", "2"}, {"GAMMA", "3"}});
  std::vector<std::string> on_live, on_deleted;
  const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x70, 'E'}, {ColorAttr(0, 4), 'H'}, {ColorAttr(14, 4), 'D'}};
  OnWaits({[&] {
             // Rows 2 to 4 hold the three records. A record covers 17 of the 20 cells: 10 for
             // NAME, 5 for QTY and a separator after each.
             on_live = grid::Attrs(1, 2, 20, 4, legend);
             Keys("{Down}");
           },
           [&] {
             on_deleted = grid::Attrs(1, 2, 20, 4, legend);
             Keys("{Esc}");
           }});
  BROWSE("NOMENU NOSTATUS");
  // Live records in the standard colours, the current cell enhanced; the
  // deleted record in the deleted-row colours, its current cell highlighted.
  EXPECT_TRUE(grid::Same(on_live, {"EEEEEEEEEE..........", "DDDDDDDDDDDDDDDDD...", "...................."}));
  // The separators take the deleted-row colour too, hence seven D after the ten H of the current
  // cell.
  EXPECT_TRUE(grid::Same(on_deleted, {"....................", "HHHHHHHHHHDDDDDDD...", "...................."}));
  EXPECT_EQ(RecNo(), 2);
}

TEST_F(BrowseTest, FieldsListWithReadOnlyColumnAndWideHeading) {
  MakeItems(3);
  std::vector<std::string> screen, refused;
  OnWaits({[&] {
             screen = grid::Text(1, 1, 30, 3);
             // Moves to the read-only column and tries to edit it; the refusal is then read from
             // row 24.
             Keys("{Right}{F2}");
           },
           [&] {
             refused = grid::Text(1, 24, 80, 24);
             // This key only answers the message. The check of QTY in record 1 below shows that it
             // was not typed into the field.
             Keys("x");
           },
           [&] { Keys("{Esc}"); }});
  // The minus sign makes QTY read-only and the quoted text is its heading. With 8 cells against
  // the field's 5, the heading sets the column width.
  BROWSE("NOMENU FIELDS[NAME, NOPE -QTY \"Quantity\" NAME]");
  // Two columns: unknown and repeated names are skipped; the heading of the
  // read-only column is wider than its field and widens it.
  EXPECT_TRUE(grid::Same(
      screen, {"NAME──────│Quantity│          ", "ITEM01    │       1│          ", "ITEM02    │       2│          "}));
  EXPECT_TRUE(grid::Same(refused, {Pad("Editing this field not permitted. Press any key...")}));
  EXPECT_EQ(FileField(2, 1), "    1");
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(BrowseTest, FramedWindowWithTitleAndMenuOfTheOptions) {
  MakeItems(3);
  Set_Index_To("", 1, nullptr);
  Index_On("ITEMS", NameKey);
  Set_Index_To("ITEMS", 1, NameKey);
  // Columns 4 to 77 leave 72 cells inside the frame. The title takes 7 of them, and of the 65 left
  // the odd one goes to the left: 33 and 32.
  SetBrowseWindow(4, 3, 77, 21, 1, " Items ");
  std::vector<std::string> screen;
  OnWaits({[&] {
    screen = grid::Text(4, 3, 77, 7);
    Keys("{Esc}");
  }});
  // NOmodify takes the changing keys out of the menu and COMMAND adds F7. F6=Find and the key
  // length 10 in the status line appear here, where an index is open.
  BROWSE("NOmodify COMMAND");
  EXPECT_TRUE(grid::Same(screen, {"┌" + Rep("─", 33) + " Items " + Rep("─", 32) + "┐",
                                  "│Enter/Esc=Quit F5=GoTo F6=Find F7=Command F8=Search                     │",
                                  "│NAME──────│QTY──│                                                       │",
                                  "│ITEM01    │    1│                                                       │",
                                  "│ITEM02    │    2│                                                       │"}));
  // The status line cut to the inner width of 72 cells.
  EXPECT_EQ(Row(20, 4, 77), "│BROWSE ║<C:>║ITEMS       ║            ║KL: 10║         ║Rec:1/3         │");
  EXPECT_EQ(Row(21, 4, 77), "└" + Rep("─", 72) + "┘");
}

}  // namespace

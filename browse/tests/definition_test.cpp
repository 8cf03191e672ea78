// The data-definition routine (columns of related work areas, computed
// columns, what it says about editing), the option string edited with F7,
// memo columns, and the errors of the browser.
#include <cstdlib>
#include <cstring>

#include "browse/tests/fixture.h"
#include "form/form.h"
#include "memo/memo.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "table/table.h"
#include "vfile/vfile.h"

namespace {

// Set by Related and read by the relation and the column routine, which take no arguments and find
// the two areas here.
uint8_t orders_area, customer_area;

// ORDERS (area 1) names a customer; CUSTOMER (area 2) is kept on it by the
// relation.
void Related() {
  // CUSTOMER is made first so that ORDERS is the selected area when the relation is set and when
  // the browse starts.
  Select(2);
  MakeTable("CUSTOMER", {"ID C 4", "CITY C 12"}, {{"C1", "Oslo"}, {"C2", "Lima"}});
  customer_area = SelectedArea();
  Select(1);
  MakeTable("ORDERS", {"ITEM C 8", "CUST C 4"}, {{"BOLT", "C2"}, {"NUT", "C1"}, {"GEAR", "C9"}});
  orders_area = SelectedArea();
  Set_Relation_To([] {
    // The customer's id has to be read before the switch, since FieldText works on the selected
    // area.
    std::string id = FieldText(2);
    Select(customer_area);
    // With no match the loop stops one past the last record. For C9 the city is then empty, which
    // gives the blank City and the "<>" seen in the GEAR row.
    GoTop();
    while (RecNo() <= RecCount() && RTrim(FieldText(1)) != RTrim(id)) SKIP(1);
    // The browse goes on reading ORDERS after the relation has run, so its area must be selected
    // again.
    Select(orders_area);
  });
}

void OrderColumns() {
  DataDefinitionRecord& d = BrowseDefinition;
  switch (d.column) {
    case 1:
      d.field = "ITEM";
      d.heading = "Item";
      break;
    case 2:
      d.alias = "CUSTOMER";
      d.field = "CITY";
      d.heading = "City";
      d.no_edit = true;
      break;
    // Filling text and no field makes a computed column. The routine visits CUSTOMER for the city
    // and must return to ORDERS before it ends.
    case 3: {
      Select(customer_area);
      std::string city = RTrim(FieldText(2));
      Select(orders_area);
      d.text = "<" + city + ">";
      d.heading = "Tag";
      break;
    }
    // Column 4 is left unfilled, which ends the list after three columns.
    default: break;
  }
}

TEST_F(BrowseTest, ColumnsFromARelatedAreaAndComputedColumns) {
  Related();
  Set_DataDefinition_To(OrderColumns);
  std::vector<std::string> screen;
  std::string refused;
  OnWaits({[&] {
             screen = grid::Text(1, 1, 30, 4);
             // Right moves to City, where no_edit refuses F2. The next stop moves on to Tag, a
             // computed column with no field to write, and tries a typed character there.
             Keys("{Right}{F2}");
           },
           [&] {
             refused = Row(24, 1, 50);
             Keys(" {Right}X");
           },
           [&] {
             refused += "|" + Row(24, 1, 50);
             Keys(" ");
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  ASSERT_EQ(ErrorNumber, 0);
  // The computed column is as wide as its text on the record where the
  // browse began (and its heading).
  EXPECT_TRUE(grid::Same(screen, {"Item────│City────────│Tag───│ ", "BOLT    │Lima        │<Lima>│ ",
                                  "NUT     │Oslo        │<Oslo>│ ", "GEAR    │            │<>    │ "}));
  EXPECT_EQ(refused,
            "Editing this field not permitted. Press any key...|"
            "Editing this field not permitted. Press any key...");
  // Reading and refusing edits in columns of another area must not leave that area selected for
  // the caller.
  EXPECT_EQ(SelectedArea(), orders_area);
}

TEST_F(BrowseTest, EditingAFieldOfTheRelatedArea) {
  Related();
  Set_DataDefinition_To([] {
    DataDefinitionRecord& d = BrowseDefinition;
    if (d.column == 1) d.field = "ITEM";
    if (d.column == 2) {
      // Alias and field are given in lower case here and still have to be found.
      d.alias = "customer";
      d.field = "city";
    }
  });
  OnWaits({[&] { Keys("{Right}Rome{^Y}{Enter}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  ASSERT_EQ(ErrorNumber, 0);
  // FileField reads the selected area. BOLT belongs to C2, so record 2 changes from Lima to Rome
  // and the Oslo record must stay as it was.
  Select(customer_area);
  EXPECT_EQ(FileField(2, 2), "Rome        ");
  EXPECT_EQ(FileField(2, 1), "Oslo        ");
}

struct ErrorCase {
  const char* what;
  // Carries out the whole failing action, in most cases including the BROWSE call, and not just
  // the preparation for it.
  void (*set_up)();
  uint16_t number;
  const char* text;
};

// Nothing has been opened in area 5, and the error comes from setting the routine; BROWSE is not
// called.
void NoArea() {
  Select(5);
  Set_DataDefinition_To(OrderColumns);
}
void BadField() {
  Related();
  Set_DataDefinition_To([] {
    if (BrowseDefinition.column == 1) BrowseDefinition.field = "ITEM";
    // PRICE is no field of ORDERS. Column 1 is valid, so the message has to name column #2.
    if (BrowseDefinition.column == 2) BrowseDefinition.field = "PRICE";
  });
  BROWSE("");
}
void BadAlias() {
  Related();
  Set_DataDefinition_To([] {
    if (BrowseDefinition.column == 1) {
      // ITEM does exist in the current area, so only the alias can cause the error.
      BrowseDefinition.alias = "NOWHERE";
      BrowseDefinition.field = "ITEM";
    }
  });
  BROWSE("");
}
void RoutineGone() {
  Related();
  static int calls;
  // The counter is static and keeps its value between runs, so it starts again here; the removal
  // depends on the exact third call.
  calls = 0;
  Set_DataDefinition_To([] {
    // Built (two questions), then asked for the first row's text: it
    // removes itself, so the next row has none to ask.
    if (++calls == 3) Set_DataDefinition_To(nullptr);
    if (BrowseDefinition.column == 1) BrowseDefinition.text = "x";
  });
  BROWSE("");
}
// The first pair balances; the second pop has no push left to undo.
void PopTooFar() {
  PushBrowse();
  PopBrowse();
  PopBrowse();
}

class Errors : public BrowseTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, NumberAndText) {
  const ErrorCase& c = GetParam();
  SCOPED_TRACE(c.what);
  c.set_up();
  EXPECT_EQ(ErrorNumber, c.number);
  EXPECT_EQ(ContextText, c.text);
  // Each failure must also leave the nesting level where it began, so a BROWSE that gives up has
  // undone its own push.
  EXPECT_EQ(BrowseNesting, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Browse, Errors,
    ::testing::Values(
        ErrorCase{"data definition on an empty area", NoArea, 215, " [Set_DataDefinition_To]"},
        ErrorCase{"no such field", BadField, 220, "Invalid field name specified in DataDefinition, column #2"},
        ErrorCase{"no such alias", BadAlias, 220, "Invalid field name specified in DataDefinition, column #1"},
        ErrorCase{"computed column without routine", RoutineGone, 254, "Data definition missing (L522) [BROWSE]"},
        ErrorCase{"nesting below zero", PopTooFar, 220, "Mis-matched PopBrowse"}));

TEST_F(BrowseTest, NothingHappensOnAnEmptyTableOrArea) {
  // Filling the screen with dots makes any drawing visible, even blanks written over it.
  grid::Fill('.', 0x07);
  const std::vector<uint16_t> before = grid::Snapshot();
  Select(4);
  BROWSE("");  // empty area
  MakeTable("EMPTY", {"NAME C 10"}, {});
  BROWSE("");  // no records
  EXPECT_EQ(grid::Snapshot(), before);
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(BrowseTest, CommandKeyRebuildsTheView) {
  MakeItems(3);
  std::string window_title, menu_after;
  OnWaits({[&] { Keys("{F7}"); },
           [&] {
             window_title = Row(21);
             // Ctrl-Y erases the option string offered for editing, so the typed text replaces
             // COMMAND instead of mixing with it.
             Keys("{^Y}NOMENU FIELDS[QTY]{Enter}");
           },
           [&] {
             // NOMENU takes effect at once: row 1, until now the menu line, holds the headings,
             // with QTY as the only column.
             menu_after = Row(1, 1, 12);
             Keys("{Esc}");
           }});
  BROWSE("COMMAND");
  ASSERT_EQ(ErrorNumber, 0);
  // The title is 14 characters wide, so 33 blanks on each side centre it in 80 columns.
  std::string title = std::string(33, ' ') + "Browse Command";
  title.resize(80, ' ');
  EXPECT_EQ(window_title, title);
  EXPECT_EQ(menu_after, "QTY──│      ");
}

TEST_F(BrowseTest, CtrlHomeEditsTheMemoOfAMemoColumn) {
  MakeTable("NOTES", {"NAME C 6", "TEXT M 10"}, {{"ONE"}});
  // Stands in for the editor: it leaves one line in MemoLines and status 0, as if the user had
  // typed and saved it.
  MemoEditor = [](const std::string&) {
    EmptyLineList(MemoLines);
    StoreLine(MemoLines, 1, "written in the editor");
    MemoEditorStatus = 0;
  };
  std::string before_cell;
  OnWaits({[&] {
             before_cell = Row(2, 8, 11);
             Keys("{Right}{CtrlHome}");
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  // The hook is global and would otherwise stay set for the tests that follow.
  MemoEditor = nullptr;
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(before_cell, "memo");
  // The cell shows memo in small letters while the field is empty and in capitals once it has
  // text.
  EXPECT_EQ(Row(2, 8, 11), "MEMO");
  EXPECT_NE(FileField(2, 1), "          ");
}

}  // namespace

namespace {

TEST_F(BrowseTest, VirtualFileWithoutStructureIsRefused) {
  // The fixture does not start the virtual files, so the test does it before USE.
  InitVirtualFiles();
  uint8_t record[8] = {};
  USE("TEMP VIRTUAL FILE", record, sizeof record);
  ASSERT_EQ(ErrorNumber, 0);
  // One record is needed: on an empty table BROWSE returns without an error and the refusal would
  // not be reached.
  Append();
  ASSERT_EQ(RecCount(), 1);
  BROWSE("");
  EXPECT_EQ(ErrorNumber, 1100);
  EXPECT_EQ(ContextText, "No structure or Data Definition for VFile: TEMP [BROWSE]");
}

}  // namespace

namespace {

int when_calls;

// ITEMS with its QTY column described by the routine: a range of 1 to 50,
// the field cleared by the first key, a valid routine that refuses more
// than 10, a when routine that counts.
void QuantityColumns() {
  DataDefinitionRecord& d = BrowseDefinition;
  if (d.column == 1) d.field = "NAME";
  if (d.column != 2) return;
  d.field = "QTY";
  d.range_low = "1";
  d.range_high = "50";
  d.auto_clear = true;
  // Counts in a global because the test has no other way to see how often the routine ran.
  d.when = [] { ++when_calls; };
  // Judges the text as it stands in the field and answers through GetValidOK.
  d.valid = [] { GetValidOK = std::atoi(GetBuffer->c_str()) <= 10; };
}

TEST_F(BrowseTest, RangeOfTheDataDefinitionKeepsTheUserInTheField) {
  MakeItems(2);
  Set_DataDefinition_To(QuantityColumns);
  std::string message;
  // 99 lies above the high limit of 50. After the message the user is still in the field, so
  // Ctrl-Q is needed to leave it without writing and only then Esc ends the browse.
  OnWaits({[&] { Keys("{Tab}99{Enter}"); },
           [&] {
             message = Row(1, 19, 50);
             Keys(" ");
           },
           [&] { Keys("{^Q}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(message, "Range = 1 to 50   Press any key.");
  EXPECT_EQ(FileField(2, 1), "    1");
}

TEST_F(BrowseTest, ValidAndWhenRoutinesOfTheDataDefinition) {
  MakeItems(2);
  Set_DataDefinition_To(QuantityColumns);
  when_calls = 0;
  std::string refused_field;
  // 20 passes the range of 1 to 50, so only the valid routine can refuse it.
  OnWaits({[&] { Keys("{Tab}20{Enter}"); },
           [&] {
             // Refused by the valid routine: still in the field.
             refused_field = Row(2, 12, 16);
             Keys("{^Y}5{Enter}");
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  ASSERT_EQ(ErrorNumber, 0);
  // The first key cleared the field, so the typed digits stand at its left edge; the number is
  // right-aligned only when stored.
  EXPECT_EQ(refused_field, "20   ");
  EXPECT_EQ(FileField(2, 1), "    5");
  // Being refused and typing again is still the same visit to the field, so the when routine must
  // not run a second time.
  EXPECT_EQ(when_calls, 1);
}

}  // namespace

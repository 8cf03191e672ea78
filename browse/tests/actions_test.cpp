// Editing in place, append, delete and recall, pack, go to, find and search,
// and what PLAIN and NOMODIFY leave of them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "browse/tests/fixture.h"
#include "form/form.h"
#include "index/index.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {

// Binary mode keeps every byte as it is on disk, so two results can be compared to show that a
// file was not touched.
std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void MakeBooks() {
  MakeTable("BOOKS", {"NAME C 10", "QTY N 5 0", "PRICE N 7 2", "BORN D 8", "OK L 1"},
            {{"ALPHA", "3", "12.5", "12/24/26", "T"}, {"BETA", "7", "1.25", "01/02/03", "F"}});
}

struct EditCase {
  const char* keys;    // typed on the first record (NOMENU NOSTATUS)
  uint8_t field;       // field looked at
  const char* stored;  // its raw text in the file afterwards
  int32_t record;      // current record after the edit's last key
};

class Edits : public BrowseTest, public ::testing::WithParamInterface<EditCase> {};

// The first wait types the case's keys. The second comes when they are used up, and its Esc ends
// the browse; in the cases that leave the field with Esc or Ctrl-Q, that first key has ended only
// the edit.
TEST_P(Edits, WrittenToTheFile) {
  const EditCase& c = GetParam();
  SCOPED_TRACE(c.keys);
  MakeBooks();
  OnWaits({[&] { Keys(c.keys); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU NOSTATUS");
  ASSERT_EQ(ErrorNumber, 0);
  // Record 1 is read by number because the cursor may have moved on, as it does in the case with
  // Down.
  EXPECT_EQ(FileField(c.field, 1), c.stored);
  EXPECT_EQ(RecNo(), c.record);
}

// Typing overwrites: ZED over ALPHA leaves ZEDHA, and Ctrl-Y is needed to drop the rest of the old
// text. The date and logical cases have no Enter, so they expect the last character that fills the
// field to end the edit and write it; otherwise the Esc of the next wait would discard it.
INSTANTIATE_TEST_SUITE_P(Fields, Edits,
                         ::testing::Values(
                             // A typed character starts the edit as its first character.
                             EditCase{"ZED{Enter}", 1, "ZEDHA     ", 1},
                             // The edit ends with Down: the record is written, the cursor moves on.
                             EditCase{"Q{^Y}{Down}", 1, "Q         ", 2},
                             // F2 edits with the cursor at the end of the text.
                             EditCase{"{F2}S{Enter}", 1, "ALPHAS    ", 1},
                             // Esc and Ctrl-Q leave the field without writing.
                             EditCase{"ZZ{Esc}", 1, "ALPHA     ", 1}, EditCase{"ZZ{^Q}", 1, "ALPHA     ", 1},
                             // Numbers, dates and logicals as GETs of their type.
                             EditCase{"{Tab}42{^Y}{Enter}", 2, "   42", 1},
                             EditCase{"{Tab}{Tab}9{^Y}.75{Enter}", 3, "   9.75", 1},
                             EditCase{"{Tab}{Tab}{Tab}010203", 4, "20030102", 1},
                             EditCase{"{Tab}{Tab}{Tab}{Tab}N", 5, "F", 1},
                             // Ins and Del reach the field editor: Del removes the first letter.
                             EditCase{"{Del}{Enter}", 1, "LPHA      ", 1}));

TEST_F(BrowseTest, PictureOfTheDataDefinitionRefusesAKey) {
  MakeBooks();
  static int calls;
  calls = 0;
  Set_DataDefinition_To([] {
    ++calls;
    // Leaving the request for column 2 unfilled ends the list of columns, which is why the heading
    // row checked below is blank after the first bar.
    if (BrowseDefinition.column != 1) return;
    BrowseDefinition.field = "NAME";
    BrowseDefinition.heading = "Name";
    BrowseDefinition.picture = "AAAAAAAAAA";
  });
  // Bells() counts from the start of the test, so only a rise above this value shows that the
  // digit was refused.
  const int bells = Bells();
  // The 7 does not fit the picture, so Z becomes the first character typed and replaces the A of
  // ALPHA.
  OnWaits({[&] { Keys("7Z{Enter}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU NOSTATUS");
  ASSERT_EQ(ErrorNumber, 0);
  // The digit rang the bell and stayed out; the letter went in.
  EXPECT_GT(Bells(), bells);
  EXPECT_EQ(FileField(1, 1), "ZLPHA     ");
  EXPECT_EQ(Row(1, 1, 12), "Name──────│ ");
}

TEST_F(BrowseTest, AppendAsksThenEditsTheNewRecord) {
  MakeBooks();
  std::string question;
  // One action for each stop of the program: the browse itself, the question, the new record and
  // the browse again. An extra or missing stop would send keys to the wrong place.
  OnWaits({[&] { Keys("{F3}"); },
           [&] {
             question = Row(24);
             Keys("Y");
           },
           [&] { Keys("NEW{Enter}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  ASSERT_EQ(ErrorNumber, 0);
  // The 27 characters take in the offered answer N, so Enter alone would not append.
  EXPECT_EQ(question.substr(0, 27), "Proceed to append record? N");
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(FileField(1, 3), "NEW       ");
  // QTY was never typed into; a numeric field of a new record is stored as a right-aligned zero.
  EXPECT_EQ(FileField(2, 3), "    0");
}

TEST_F(BrowseTest, CtrlUDeletesAndRecalls) {
  MakeBooks();
  std::string status_deleted, flag_deleted;
  OnWaits({[&] { Keys("{^U}"); },
           [&] {
             // Columns 47 to 55 are the nine cells between two bars of the status line, with the
             // mark in the middle three.
             status_deleted = Row(25, 47, 55);
             // Field 0 is the deletion flag in front of the record's fields: '*' when deleted, a
             // blank when not.
             flag_deleted = FileField(0, 1);
             Keys("{^U}");
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("");
  EXPECT_EQ(flag_deleted, "*");
  EXPECT_EQ(status_deleted, "   Del   ");
  EXPECT_EQ(FileField(0, 1), " ");
  EXPECT_EQ(Row(25, 47, 55), "         ");
}

TEST_F(BrowseTest, PackThatRemovesEveryRecordEndsTheBrowse) {
  MakeTable("ITEMS", {"NAME C 10"}, {{"*ONE"}, {"*TWO"}});
  std::string question, packing;
  // No action types Esc. BROWSE has to return by itself once the pack has left no record to show.
  OnWaits({[&] { Keys("{F4}"); },
           [&] {
             question = Row(24);
             Keys("Y");
           }});
  BROWSE("");  // no quit key: the pack ends it
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(question.substr(0, 56), "Confirm remove all records marked for deletion? (Pack) N");
  EXPECT_EQ(RecCount(), 0);
  std::vector<uint8_t> b = FileBytes("ITEMS.DBF");
  ASSERT_GE(b.size(), 8u);
  // Bytes 4 to 7 of a DBF header hold the record count, low byte first. Reading them from disk
  // shows that the pack reached the file and not just the count in memory.
  EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 0);
}

TEST_F(BrowseTest, PackAnsweredNoKeepsTheRecords) {
  MakeTable("ITEMS", {"NAME C 10"}, {{"*ONE"}, {"TWO"}});
  OnWaits({[&] { Keys("{F4}"); }, [&] { Keys("N"); }, [&] { Keys("{Esc}"); }});
  BROWSE("");
  EXPECT_EQ(RecCount(), 2);
  // The record is still there and still marked, so answering N neither removes nor recalls it.
  EXPECT_EQ(FileField(0, 1), "*");
}

TEST_F(BrowseTest, PlainDrawsOnlyHeaderAndRowsAndRefusesChangesSilently) {
  MakeTable("ITEMS", {"NAME C 10"}, {{"*ONE"}, {"TWO"}});
  const std::vector<uint8_t> before = FileBytes("ITEMS.DBF");
  std::vector<uint16_t> first, after;
  OnWaits({[&] {
             first = grid::Snapshot();
             // Each of these keys would change the table or ask something in a browse that allows
             // it; the X would start an edit of the current field.
             Keys("{F2}{F3}{F4}{^U}X");
           },
           [&] {
             after = grid::Snapshot();
             Keys("{Esc}");
           }});
  BROWSE("PLAIN");
  // Without a menu line the headings move up to row 1 and the records start in row 2.
  EXPECT_EQ(Row(1, 1, 12), "NAME──────│ ");
  EXPECT_EQ(Row(2, 1, 12), "ONE       │ ");
  EXPECT_EQ(Row(3, 1, 12), "TWO       │ ");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  // Equal snapshots cover the prompt line too, so the refused keys left no message behind. Compare
  // Refusals, where the same kind of key is answered with one.
  EXPECT_EQ(first, after);
  EXPECT_EQ(FileBytes("ITEMS.DBF"), before);
}

struct RefusalCase {
  const char* options;
  const char* keys;
  const char* message;
};

class Refusals : public BrowseTest, public ::testing::WithParamInterface<RefusalCase> {};

// Three stops: the key is refused, the message waits for any key, and the blank that answers it
// must clear the prompt line again before Esc ends the browse.
TEST_P(Refusals, NotPermittedOnThePromptLine) {
  const RefusalCase& c = GetParam();
  SCOPED_TRACE(std::string(c.options) + " " + c.keys);
  MakeTable("ITEMS", {"NAME C 10"}, {{"*ONE"}, {"TWO"}});
  const std::vector<uint8_t> before = FileBytes("ITEMS.DBF");
  std::string shown, after_key;
  OnWaits({[&] { Keys(c.keys); },
           [&] {
             shown = Row(24);
             Keys(" ");
           },
           [&] {
             after_key = Row(24);
             Keys("{Esc}");
           }});
  BROWSE(c.options);
  std::string expected = c.message;
  // Row(24) returns all 80 columns, so padding the message also proves that nothing else stands on
  // the line.
  expected.resize(80, ' ');
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(after_key, std::string(80, ' '));
  EXPECT_EQ(FileBytes("ITEMS.DBF"), before);
}

// The wording of the Ctrl-U refusal depends on the current record: ONE is already deleted, so the
// key would recall it, while Down moves to TWO, which it would delete.
INSTANTIATE_TEST_SUITE_P(
    Actions, Refusals,
    ::testing::Values(RefusalCase{"", "{F6}", "No Open Index. Finding records not permitted. Press any key..."},
                      RefusalCase{"", "{F7}", "Altering BROWSE Command not permitted. Press any key..."},
                      RefusalCase{"NOMODIFY", "{F3}", "Appending Records not permitted. Press any key..."},
                      RefusalCase{"NOAPPEND", "{F3}", "Appending Records not permitted. Press any key..."},
                      RefusalCase{"NOPACK", "{F4}", "Packing not permitted. Press any key..."},
                      RefusalCase{"NODELETE", "{^U}", "Recalling Records not permitted. Press any key..."},
                      RefusalCase{"NOMODIFY", "{Down}{^U}", "Deleting Records not permitted. Press any key..."}));

TEST_F(BrowseTest, NoModifyDiscardsEditsWithoutAWord) {
  MakeItems(3);
  const std::vector<uint8_t> before = FileBytes("ITEMS.DBF");
  std::string prompt;
  OnWaits({[&] { Keys("{F2}"); },
           [&] {
             prompt = Row(24);
             // A leak of either letter into the field would show in the file bytes and in the cell
             // checked below.
             Keys("ZZ");  // discarded with whatever follows it
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("NOMODIFY");
  EXPECT_EQ(prompt, std::string(80, ' '));
  EXPECT_EQ(FileBytes("ITEMS.DBF"), before);
  // With the menu line on, the headings are in row 2 and the first record in row 3.
  EXPECT_EQ(Row(3, 1, 6), "ITEM01");
}

TEST_F(BrowseTest, GoToRecordNumber) {
  MakeItems(30);
  std::string question;
  OnWaits({[&] { Keys("{F5}"); },
           [&] {
             question = Row(24, 1, 15);
             // If the digit were added to the offered 1 instead of replacing it, the browse would
             // not end on record 5.
             Keys("5{Enter}");  // the first digit replaces the number offered
           },
           [&] { Keys("{Esc}"); }});
  BROWSE("");
  EXPECT_EQ(question, "Go to record  1");
  EXPECT_EQ(RecNo(), 5);
}

TEST_F(BrowseTest, FindInTheControllingIndex) {
  MakeItems(30);
  Index_On("ITEMS", NameKey);
  Set_Index_To("ITEMS", 1, NameKey);
  // The current record supplies the text offered by F6, here ITEM03. It is also the place to which
  // a failed find has to return.
  GO(3);
  std::string offered, missing;
  int32_t after_miss = 0;
  OnWaits({[&] { Keys("{F6}"); },
           [&] {
             offered = Row(24, 1, 20);
             Keys("ZZZ{Enter}");
           },
           [&] {
             missing = Row(24, 1, 40);
             after_miss = RecNo();
             // The blank only dismisses the message; F6 then asks again.
             Keys(" {F6}");
           },
           [&] { Keys("ITEM2{Enter}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("");
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(offered, "Find: ITEM03        ");
  EXPECT_EQ(missing, "ZZZ NOT found. Press any key...         ");
  EXPECT_EQ(after_miss, 3);
  EXPECT_EQ(RecNo(), 20);
}

TEST_F(BrowseTest, SearchMakesTheHitsColumnCurrent) {
  MakeTable("BOOKS", {"NAME C 10", "NOTE C 10"}, {{"ALPHA", "red"}, {"BETA", "green"}, {"GAMMA", "blue"}});
  std::string missing;
  int lit_col = 0;
  OnWaits({[&] { Keys("{F8}"); }, [&] { Keys("BLU{Enter}"); },
           [&] {
             // Row 4 is the third record, as NOMENU puts the headings in row 1. NAME takes columns
             // 1 to 10 and its bar column 11, so NOTE begins at 12; the loop keeps the first
             // highlighted column.
             for (int col = 1; col <= 22; ++col)
               if (AttrAt(4, col) == 0x70) lit_col = lit_col ? lit_col : col;
             Keys("{Home}{F8}");
           },
           // The text is offered again; a hit only in a field that is no
           // column is no hit.
           [&] { Keys("{Enter}"); }, [&] { Keys("{Esc}"); }});
  BROWSE("NOMENU");
  EXPECT_EQ(lit_col, 12);  // the NOTE column of GAMMA
  EXPECT_EQ(RecNo(), 3);

  // The first browse ended on record 3. Starting from the top again makes the final check show
  // that a miss leaves the record alone.
  GoTop();
  OnWaits({[&] { Keys("{F8}BLU{Enter}"); },
           [&] {
             missing = Row(24, 1, 40);
             Keys(" ");
           },
           [&] { Keys("{Esc}"); }});
  // BLU still matches the word blue in NOTE, but FIELDS leaves that field out of the view.
  BROWSE("NOMENU FIELDS[NAME]");
  EXPECT_EQ(missing, "BLU NOT found. Press any key...         ");
  EXPECT_EQ(RecNo(), 1);
}

}  // namespace

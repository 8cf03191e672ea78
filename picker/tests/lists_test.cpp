// Pick lists and tag lists on the test platform: windows, keys, record mode,
// letter search, tags, and what every call restores.
#include <gtest/gtest.h>

#include "picker_fixture.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/video.h"

namespace {

using grid::kDown;
using grid::kEnter;
using grid::kEsc;
using grid::kSpace;
using grid::kUp;

// Checks pick and tag lists from the outside, by typed keys, captured screen cells and returned
// numbers. A list call blocks until Enter or Esc, so a test first sets up lines or records, then
// registers what to type and capture at each wait for a key, and only then calls the list. Screen
// contents are captured inside those waits because the list puts the old screen back before it
// returns. Keys for End and the letter search need a wait of their own, since a key already
// waiting stops both.
struct WindowCase {
  const char* name;
  bool row_first;
  // Setter arguments in the order passed: column, row, column, row, or row, column, row, column
  // when row_first is set.
  int a, b, c, d;
  std::string title;
  // Expected state, counted from 0. For 7,8,43,18 the left column is 6 and the right one 42, so
  // the pick width is 42 - 6 - 1 = 35 and the tag width 34.
  int top, bottom, left, right, pick_width, tag_width;
};

TEST_F(PickerTest, WindowSettersConvertClampOrderAndWiden) {
  // 21 characters long. With corners 7 and 20 the text would be 12 wide, so the right column moves
  // to 6 + 21 + 1 = 28. From left column 69 the sum is 91, which is cut to 79.
  const std::string title21 = " Select \xB3 ESC=Modify ";
  const WindowCase cases[] = {
      {"column first from 1", false, 7, 8, 43, 18, "", 7, 17, 6, 42, 35, 34},
      {"crossed corners are put in order", false, 43, 18, 7, 8, "", 7, 17, 6, 42, 35, 34},
      {"rows past the screen and columns past 79", false, 70, 20, 95, 40, "", 19, 24, 69, 79, 9, 8},
      {"row first from 0", true, 4, 6, 14, 30, "", 4, 14, 6, 30, 23, 22},
      {"a title wider than the text widens the window", false, 7, 8, 20, 18, title21, 7, 17, 6, 28, 21, 20},
      {"widening stops at column 79", false, 70, 8, 75, 18, title21, 7, 17, 69, 79, 9, 8},
      {"a title that fits changes nothing", false, 7, 8, 43, 18, title21, 7, 17, 6, 42, 35, 34},
  };
  for (const WindowCase& c : cases) {
    SetRowColOrder(c.row_first ? 1 : 0);
    SetPickWindow(c.a, c.b, c.c, c.d, 129, c.title);
    SetTagWindow(c.a, c.b, c.c, c.d, 129, c.title);
    SetRowColOrder(0);
    const ListWindow& p = PickWindow();
    EXPECT_EQ(std::vector<int>({p.top, p.bottom, p.left, p.right, p.text_width}),
              std::vector<int>({c.top, c.bottom, c.left, c.right, c.pick_width}))
        << c.name;
    const ListWindow& t = TagWindow();
    // The tag window has one text column less, so its own width decides whether the title widens
    // it. In the widened case 21 exceeds 28 - 6 - 2 = 20, and the right column again comes to 28.
    int tag_right = c.right;
    if (int(c.title.size()) > c.right - c.left - 2) tag_right = std::min(79, c.left + int(c.title.size()) + 1);
    EXPECT_EQ(std::vector<int>({t.top, t.bottom, t.left, t.right, t.text_width}),
              std::vector<int>({c.top, c.bottom, c.left, tag_right, c.tag_width}))
        << c.name << " (tag window)";
    // 129 is frame 1 plus the shadow bit (128); the setters keep the style as given.
    EXPECT_EQ(p.style, 129);
    EXPECT_EQ(p.title, c.title);
  }
}

TEST_F(PickerTest, StartStateOfBothWindows) {
  const ListWindow& p = PickWindow();
  const ListWindow& t = TagWindow();
  EXPECT_EQ(std::vector<int>(
                {p.top, p.bottom, p.left, p.right, p.std_fg, p.std_bg, p.enh_fg, p.enh_bg, p.style, p.text_width}),
            std::vector<int>({10, 20, 10, 30, 7, 0, 0, 7, 1, 19}));
  EXPECT_EQ(t.text_width, 18);
  EXPECT_FALSE(PickLetterSearchOn());
  EXPECT_EQ(TagCount(), 0);
}

TEST_F(PickerTest, LineModeWindowShowsTheStartLineInTheMiddle) {
  NumberedLines(40);
  SetPickWindow(11, 11, 31, 21, 1, "Pick");
  std::vector<std::string> text, attrs;
  grid::AtFirstWait(&text, 11, 11, 31, 21, {kEnter}, &attrs, {{0x07, '.'}, {0x70, '#'}});
  EXPECT_EQ(PickList(Line, 1, 40, 25), 25);
  EXPECT_TRUE(grid::Same(
      text, {"┌────────Pick───────┐", "│LINE 21            │", "│LINE 22            │", "│LINE 23            │",
             "│LINE 24            │", "│LINE 25            │", "│LINE 26            │", "│LINE 27            │",
             "│LINE 28            │", "│LINE 29            │", "└───────────────────┘"}));
  // Row 0 of the capture is the frame, so index 5 is the fifth line. The bar covers the 19 text
  // columns but not the frame at either side.
  EXPECT_EQ(attrs[5], ".###################.");
  EXPECT_EQ(attrs[4], ".....................");
}

// A start of 0 selects record mode, where the current record takes the place of the start line:
// record 25 lands in the fifth row. The return value and the table position must agree on it.
TEST_F(PickerTest, RecordModeOnFortyRecordsStandingOnTwentyFive) {
  NumberedRecords(40);
  GO(25);
  std::vector<std::string> text;
  CaptureInner(&text, {kEnter});
  EXPECT_EQ(PickList(NameLine, 1, RecCount(), 0), 25);
  EXPECT_TRUE(grid::Same(text, {"REC 21             ", "REC 22             ", "REC 23             ",
                                "REC 24             ", "REC 25             ", "REC 26             ",
                                "REC 27             ", "REC 28             ", "REC 29             "}));
  EXPECT_EQ(RecNo(), 25);
}

// The filter keeps records 2, 4, 6, 8, 10 and 12, yet RecCount() passes 12 as the last line. The
// list must find the end after six lines by itself and return the record number 12, not the line
// number 6.
TEST_F(PickerTest, RecordModeOnAFilteredTableStopsAtTheLastVisibleRecord) {
  NumberedRecords(12);
  Set_Filter_To([] { return (CurrentName().back() - '0') % 2 == 0; });
  GO(4);
  std::vector<std::string> text;
  // End, Down beyond the end, then Enter: the bar stays on REC 12.
  grid::OnEachWait({[] { grid::Type({kEnd}); },
                    [&] {
                      text = grid::Text(12, 12, 30, 20);
                      grid::Type({kDown, kDown, kEnter});
                    }});
  EXPECT_EQ(PickList(NameLine, 1, RecCount(), 0), 12);
  EXPECT_EQ(text[0], "REC 2              ");
  EXPECT_EQ(text[1], "REC 4              ");
  EXPECT_EQ(text[5], "REC 12             ");
  EXPECT_EQ(text[6], std::string(19, ' ')) << "no line after the last visible record";
  EXPECT_EQ(RecNo(), 12);
}

// The table stands on record 3 when the filter that hides it is set. With no visible record to put
// the bar on, the list falls back to its first line, record 1.
TEST_F(PickerTest, RecordModeWithTheCurrentRecordHiddenStartsOnTheFirstLine) {
  NumberedRecords(6);
  GO(3);
  Set_Filter_To([] { return CurrentName() != "REC 3"; });
  EXPECT_EQ(ErrorNumber, 0);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kEnter});
  EXPECT_EQ(PickList(NameLine, 1, RecCount(), 0), 1);
}

// Enter returns 0 here just as Esc does, so a caller can't tell the two apart by the result; the
// empty list is no error either.
TEST_F(PickerTest, RecordModeWithoutAVisibleRecordShowsNoLine) {
  NumberedRecords(3);
  Set_Filter_To([] { return false; });
  std::vector<std::string> text;
  CaptureInner(&text, {kDown, kEnter});
  EXPECT_EQ(PickList(NameLine, 1, RecCount(), 0), 0);
  EXPECT_EQ(text[0], std::string(19, ' '));
  EXPECT_EQ(ErrorNumber, 0);
}

// Esc gives 0 but does not undo the movement: two steps down from record 2 leave the table on
// record 4.
TEST_F(PickerTest, RecordModeLeavesTheTableOnTheBarsRecordAfterEsc) {
  NumberedRecords(20);
  GO(2);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kDown, kDown, kEsc});
  EXPECT_EQ(PickList(NameLine, 1, RecCount(), 0), 0);
  EXPECT_EQ(RecNo(), 4);
}

// Keys typed chunk by chunk, one chunk at each wait (End and the letter
// search stop when a key is waiting, so what follows them comes later).
struct KeyCase {
  const char* name;
  std::vector<std::vector<grid::Key>> chunks;
  int32_t result;
};

TEST_F(PickerTest, EveryKeyOfTheKeyTable) {
  NumberedLines(40);
  const KeyCase cases[] = {
      {"Enter on the start line", {{kEnter}}, 5},
      {"Down", {{kDown, kEnter}}, 6},
      {"Ctrl-X", {{Ctrl('X'), kEnter}}, 6},
      {"Up", {{kUp, kEnter}}, 4},
      {"Ctrl-E", {{Ctrl('E'), kEnter}}, 4},
      {"PgDn: page height lines", {{kPgDn, kEnter}}, 14},
      {"Ctrl-C", {{Ctrl('C'), kEnter}}, 14},
      {"PgUp stops on the first line", {{grid::kPgUp, kEnter}}, 1},
      {"Ctrl-R", {{Ctrl('R'), kEnter}}, 1},
      {"Home", {{kDown, kHome, kEnter}}, 1},
      {"Ctrl-A", {{kDown, Ctrl('A'), kEnter}}, 1},
      {"End", {{kEnd}, {kEnter}}, 40},
      {"Down on the last line does nothing", {{kEnd}, {kDown, kEnter}}, 40},
      {"Up on the first line does nothing", {{kHome, kUp, kEnter}}, 1},
      {"other extended keys do nothing", {{kF1, grid::kRight, kEnter}}, 5},
      {"letters do nothing while letter search is off", {{grid::Char('L'), kEnter}}, 5},
      {"Space does nothing in the pick list", {{kSpace, kEnter}}, 5},
      {"Esc", {{kDown, kEsc}}, 0},
  };
  for (const KeyCase& c : cases) {
    Chunks(c.chunks);
    EXPECT_EQ(PickList(Line, 1, 40, 5), c.result) << c.name;
  }
}

TEST_F(PickerTest, ScrollingKeepsThePageAroundTheBar) {
  NumberedLines(40);
  std::vector<std::string> after_end, after_home;
  grid::OnEachWait({[] { grid::Type({kEnd}); },
                    [&] {
                      after_end = grid::Text(12, 12, 30, 20);
                      grid::Type({kHome});
                    },
                    [&] {
                      after_home = grid::Text(12, 12, 30, 20);
                      grid::Type({kEnter});
                    }});
  EXPECT_EQ(PickList(Line, 1, 40, 1), 1);
  EXPECT_EQ(after_end[0], "LINE 32            ");
  EXPECT_EQ(after_end[8], "LINE 40            ");
  EXPECT_EQ(after_home[0], "LINE 1             ");
  EXPECT_EQ(after_home[8], "LINE 9             ");
}

TEST_F(PickerTest, EndStopsWhenAKeyIsWaiting) {
  NumberedLines(40);
  // End and Enter arrive together: End moves no line.
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kEnd, kEnter});
  EXPECT_EQ(PickList(Line, 1, 40, 3), 3);
}

// Crossed limits 10 and 1 become 1 to 10, and 99 is cut to 10. The low case uses -5 rather than 0
// because a start of 0 would switch to record mode.
TEST_F(PickerTest, CrossedFirstAndLastAndAStartOutsideAreClamped) {
  NumberedLines(10);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kEnter});
  EXPECT_EQ(PickList(Line, 10, 1, 99), 10);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kEnter});
  EXPECT_EQ(PickList(Line, 3, 10, -5), 3);
}

TEST_F(PickerTest, LetterSearchHitsAndMisses) {
  Lines = {"ALPHA", "BRAVO", "  mike", "CHARLIE", "ALICE", "ZULU"};
  SetPickLetterSearch();
  struct SearchCase {
    const char* name;
    int32_t start;
    std::vector<std::vector<grid::Key>> chunks;
    int32_t result;
  };
  const SearchCase cases[] = {
      {"M two lines down (leading blanks and case ignored)", 1, {{grid::Char('m')}, {kEnter}}, 3},
      {"Q is on no line: the bar stays", 2, {{grid::Char('Q')}, {kEnter}}, 2},
      {"the search goes round from the top", 4, {{grid::Char('B')}, {kEnter}}, 2},
      {"the next A after the bar", 1, {{grid::Char('a')}, {kEnter}}, 5},
      {"from the last line round to the first", 6, {{grid::Char('A')}, {kEnter}}, 1},
      {"the bar's own line is found last", 6, {{grid::Char('z')}, {kEnter}}, 6},
      // Z with x and Down waiting: one line down, then x and Down are dropped.
      {"a key waiting stops the search and is discarded", 1, {{grid::Char('Z'), grid::Char('x'), kDown}, {kEnter}}, 2},
  };
  for (const SearchCase& c : cases) {
    Chunks(c.chunks);
    EXPECT_EQ(PickList(Line, 1, 6, c.start), c.result) << c.name;
  }
}

TEST_F(PickerTest, TheTagListAlwaysSearchesByLetter) {
  Lines = {"ALPHA", "BRAVO", "MIKE"};
  ASSERT_FALSE(PickLetterSearchOn());
  Chunks({{grid::Char('m')}, {kSpace, kEnter}});
  EXPECT_EQ(TagList(Line, 1, 3, 1), 1);
  EXPECT_EQ(NextTagged(), 3);
}

TEST_F(PickerTest, TagListHandsOutTagsInTagOrder) {
  NumberedLines(12);
  std::vector<std::string> text, marks;
  // Tag 5, 2 and 9 in that order (Space moves the bar down), then Enter.
  grid::OnEachWait({[] {
                      grid::Type({kDown, kDown, kDown, kDown, kSpace});                // 5
                      // Four steps up from 6 reach 2, and after Space the bar is on 3.
                      grid::Type({kUp, kUp, kUp, kUp, kSpace});                        // 2
                      // Six steps down from 3 reach 9, and Space leaves the bar on 10.
                      grid::Type({kDown, kDown, kDown, kDown, kDown, kDown, kSpace});  // 9
                    },
                    [&] {
                      text = grid::Text(12, 12, 30, 20);
                      grid::Type({kEnter});
                    }});
  EXPECT_EQ(TagList(Line, 1, 12, 1), 3);
  // The bar ended on line 10, so lines 2 to 10 are shown.
  EXPECT_EQ(text[0], "►LINE 2            ");
  EXPECT_EQ(text[1], " LINE 3            ");
  EXPECT_EQ(text[3], "►LINE 5            ");
  EXPECT_EQ(text[7], "►LINE 9            ");
  EXPECT_EQ(text[8], " LINE 10           ");
  EXPECT_EQ(NextTagged(), 5);
  EXPECT_EQ(NextTagged(), 2);
  EXPECT_EQ(NextTagged(), 9);
  // An emptied tag list answers 0, which a caller can use to end its loop because line and record
  // numbers start at 1.
  EXPECT_EQ(NextTagged(), 0);
}

TEST_F(PickerTest, TagListEnterWithoutTagAndEsc) {
  NumberedLines(12);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kDown, kDown, kEnter});
  EXPECT_EQ(TagList(Line, 1, 12, 4), 1);
  EXPECT_EQ(NextTagged(), 6);
  EXPECT_EQ(NextTagged(), 0);

  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kSpace, kSpace, kEsc});
  EXPECT_EQ(TagList(Line, 1, 12, 4), 0);
  EXPECT_EQ(TagCount(), 0);
  EXPECT_EQ(NextTagged(), 0);
}

TEST_F(PickerTest, SpaceOnATaggedLineRemovesTheMarkAndMovesDown) {
  NumberedLines(12);
  SetTagColors(15, 4, 14, 0);
  std::vector<std::string> text, attrs;
  // An attribute is background * 16 + foreground: 15 on 4 is 4Fh and 14 on 0 is 0Eh. The mark
  // takes foreground 0 from the active-GET value 40h and the window's background 4, which gives
  // 40h. The bar leaves the mark column alone, so both rows start with m.
  const std::map<uint8_t, char> legend = {{0x4F, 's'}, {0x0E, 'b'}, {0x40, 'm'}};
  grid::OnEachWait({[] {
                      grid::Type({kSpace, kUp, kSpace});
                    },
                    [&] {
                      text = grid::Text(12, 12, 30, 14);
                      attrs = grid::Attrs(12, 12, 30, 14, legend);
                      grid::Type({kEnter});
                    }});
  ActiveGetAttr = 0x40;  // red on black: the mark shows red on the window's red
  EXPECT_EQ(TagList(Line, 1, 12, 1), 1) << "Enter with no tag left tags the bar's line";
  EXPECT_EQ(text[0], " LINE 1            ");
  EXPECT_EQ(text[1], " LINE 2            ");
  EXPECT_EQ(attrs[0], "mssssssssssssssssss");
  EXPECT_EQ(attrs[1], "mbbbbbbbbbbbbbbbbbb");
  EXPECT_EQ(NextTagged(), 2);
}

TEST_F(PickerTest, TagListSetsAnUnsetActiveGetColourForGood) {
  NumberedLines(3);
  SetTagColors(15, 4, 14, 0);
  std::vector<std::string> attrs;
  grid::OnEachWait({[&] { grid::Type({kSpace}); },
                    [&] {
                      attrs = grid::Attrs(12, 12, 13, 12, {{0x4F, 's'}});
                      grid::Type({kEnter});
                    }});
  // The colour has to be unset before the call, or the list would keep the existing one and the
  // check below would prove nothing.
  ASSERT_EQ(ActiveGetAttr, 0);
  EXPECT_EQ(TagList(Line, 1, 3, 1), 1);
  EXPECT_EQ(ActiveGetAttr, 0x4F);
  EXPECT_EQ(attrs[0], "ss") << "mark in the active-GET foreground on the window background";
}

// With record 5 hidden, the fifth line is record 6. Expecting 6 and then 1 shows that tags hold
// record numbers, not line numbers, and keep their order although the second tag lies higher up.
TEST_F(PickerTest, TagListInRecordModeTagsRecordNumbers) {
  NumberedRecords(30);
  Set_Filter_To([] { return CurrentName().back() != '5'; });  // hides 5, 15, 25
  GoTop();
  // Lines 1..5 are records 1, 2, 3, 4, 6: tag the fifth line and the first.
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kDown, kDown, kDown, kDown, kSpace, kHome, kSpace, kEnter});
  EXPECT_EQ(TagList(NameLine, 1, RecCount(), 0), 2);
  EXPECT_EQ(NextTagged(), 6);
  EXPECT_EQ(NextTagged(), 1);
}

TEST_F(PickerTest, ANewTagListDiscardsWhatIsLeft) {
  NumberedLines(5);
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kSpace, kSpace, kEnter});
  EXPECT_EQ(TagList(Line, 1, 5, 1), 2);
  Chunks({{kEnd}, {kSpace, kEnter}});
  EXPECT_EQ(TagList(Line, 1, 5, 1), 1);
  EXPECT_EQ(NextTagged(), 5);
  EXPECT_EQ(NextTagged(), 0);
}

TEST_F(PickerTest, NoHeapForATag) {
  NumberedLines(5);
  grid::OnEachWait({[] {
    // The budget drops only once the list is open; set earlier, it would already make the screen
    // save fail. Space then can't tag, and Enter, finding no tag, tries the bar's line and fails
    // too, hence the result 0.
    pc::SetHeapBudget(pc::HeapInUse());
    grid::Type({kSpace, kEnter});
  }});
  EXPECT_EQ(TagList(Line, 1, 5, 1), 0);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "[TagItems]");
  EXPECT_EQ(NextTagged(), 0);
}

// Here the heap is exhausted before the call, so the list gives up before it draws. The pick list
// reports -3 and the tag list 0; the screen must be untouched and no colours may stay on the
// stack.
TEST_F(PickerTest, NoHeapForTheScreenSave) {
  NumberedLines(5);
  grid::Fill('x', 0x1E);
  const auto before = grid::Snapshot();
  pc::SetHeapBudget(pc::HeapInUse());
  EXPECT_EQ(PickList(Line, 1, 5, 1), -3);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(TagList(Line, 1, 5, 1), 0);
  EXPECT_EQ(grid::Snapshot(), before);
  EXPECT_EQ(ColorStackDepth(), 0);
}

// Every piece of state gets a value of its own before the call, so a list that merely resets to
// defaults would fail. The background of x makes any leftover of the frame or its shadow show up
// in the snapshot.
TEST_F(PickerTest, EverythingChangedIsRestored) {
  NumberedLines(5);
  SetPickWindow(5, 5, 30, 12, 0x82, "T");  // with a shadow
  grid::Fill('x', 0x1E);
  const auto before = grid::Snapshot();
  SetColors(3, 1, 4, 2);
  pc::Window(2, 2, 40, 20);
  // Comes after Window because the cursor position counts from the window's corner.
  pc::GotoXY(3, 4);
  pc::SetCursorShape(0x0607);
  const int message_row = MessageRow;
  grid::AtFirstWait(nullptr, 1, 1, 1, 1, {kDown, kEnter});
  EXPECT_EQ(PickList(Line, 1, 5, 1), 2);
  EXPECT_EQ(grid::Snapshot(), before);
  int sf, sb, ef, eb;
  GetColors(sf, sb, ef, eb);
  EXPECT_EQ(std::vector<int>({sf, sb, ef, eb}), std::vector<int>({3, 1, 4, 2}));
  EXPECT_FALSE(RowColOrder);
  EXPECT_EQ(MessageRow, message_row);
  // The corners are held from 0 with the row in the high byte: 2,2 becomes 0101h, and column 40,
  // row 20 becomes 27h and 13h, together 1327h.
  EXPECT_EQ(std::vector<int>({pc::WindMin, pc::WindMax}), std::vector<int>({0x0101, 0x1327}));
  EXPECT_EQ(std::vector<int>({pc::WhereX(), pc::WhereY()}), std::vector<int>({3, 4}));
  EXPECT_EQ(pc::CursorShape(), 0x0607);
  EXPECT_EQ(ColorStackDepth(), 0);
}

// Columns 11 to 31 include the frame, so a bar row reads s, 19 bar cells, s. Exchanging 15 on 4
// would give background 15, but the expected 74h has background 7: only the low three bits of 15
// remain.
TEST_F(PickerTest, ColoursOfTheWindowAndTheBar) {
  NumberedLines(3);
  struct ColourCase {
    const char* name;
    int sf, sb, ef, eb;
    std::string bar_row, other_row;
  };
  // s: 15 on 4, b: 14 on 0, x: 4 on 7 (the standard pair exchanged).
  const std::map<uint8_t, char> legend = {{0x4F, 's'}, {0x0E, 'b'}, {0x74, 'x'}};
  const ColourCase cases[] = {
      {"enhanced bar", 15, 4, 14, 0, "sbbbbbbbbbbbbbbbbbbbs", "sssssssssssssssssssss"},
      {"equal pairs: exchanged", 15, 4, 15, 4, "sxxxxxxxxxxxxxxxxxxxs", "sssssssssssssssssssss"},
  };
  for (const ColourCase& c : cases) {
    SetPickColors(c.sf, c.sb, c.ef, c.eb);
    std::vector<std::string> attrs;
    grid::AtFirstWait(nullptr, 11, 12, 31, 13, {kEnter}, &attrs, legend);
    EXPECT_EQ(PickList(Line, 1, 3, 1), 1);
    EXPECT_EQ(attrs[0], c.bar_row) << c.name;
    EXPECT_EQ(attrs[1], c.other_row) << c.name;
  }
}

}  // namespace

// DisplayMemo and SetMemoWindow: what the memo window shows on the screen.
#include "editor/editor.h"
#include "memo/tests/memo_fixture.h"
#include "platform/console.h"
#include "platform/video.h"
#include "screen/windows.h"

namespace {

// Shows memos with DisplayMemo and compares the cells of video memory with drawn pictures. SetUp
// fills the screen with dots, so a cell outside the window that gets touched stands out; Screen
// reads a rectangle back as text and Same compares it with the wanted rows. SetMemoWindow keeps
// the rectangle, frame and title for the DisplayMemo calls that follow, so it has to come first.
// Word wrap and row-first order are global, and a test that turns one on turns it off again.
class DisplayMemoTest : public MemoTest {
 protected:
  void SetUp() override {
    MemoTest::SetUp();
    InitWindows();
    ExplodeMode = 1;
    for (int i = 0; i < pc::kScreenCols * pc::VideoRows(); ++i) pc::VideoCells()[i] = pc::Cell{'.', 0x07};
    OpenArt();
  }

  // Rows top..bottom, columns left..right; frame characters as + - |.
  static std::vector<std::string> Screen(int left, int top, int right, int bottom) {
    std::vector<std::string> rows;
    for (int r = top; r <= bottom; ++r) {
      std::string row;
      for (int c = left; c <= right; ++c) {
        // Screen positions count from 1 and the cells from 0, row after row: column 3 of row 2 is
        // cell 1 x 80 + 2 = 82.
        uint8_t ch = pc::VideoCells()[(r - 1) * pc::kScreenCols + (c - 1)].ch;
        // These are the single-line frame characters of code page 437; the four corners share one
        // sign, which keeps the pictures in plain ASCII.
        switch (ch) {
          case 0xDA:
          case 0xBF:
          case 0xC0:
          case 0xD9: row += '+'; break;
          case 0xC4: row += '-'; break;
          case 0xB3: row += '|'; break;
          default: row += static_cast<char>(ch);
        }
      }
      rows.push_back(row);
    }
    return rows;
  }
  static ::testing::AssertionResult Same(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    if (got == want) return ::testing::AssertionSuccess();
    auto f = ::testing::AssertionFailure();
    // The loop runs to the longer of the two lists, so a missing or extra row shows up as an empty
    // pair of brackets.
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
      f << "\n  got  [" << (i < got.size() ? got[i] : "") << "]\n  want [" << (i < want.size() ? want[i] : "") << "]";
    return f;
  }
};

TEST_F(DisplayMemoTest, FramedWindowShowsTheTextInsideTheFrame) {
  int32_t b = WriteLines({"Hello world", "A line longer than the window is cut", "3", "4", "5"});
  SetMemoWindow(3, 2, 18, 6, 1, " Sum ");
  // The output window and cursor get known values first, so that the checks at the end can tell
  // whether DisplayMemo put them back.
  pc::Window(1, 1, 80, 25);
  pc::GotoXY(40, 20);
  SetColors(14, 1, 0, 7);  // yellow on blue: 1Eh
  DisplayMemo(b);
  // Frame, title and text in the standard attribute, nothing else touched.
  for (int r = 1; r <= 7; ++r) {
    std::string attrs;
    for (int c = 2; c <= 19; ++c)
      attrs += pc::VideoCells()[(r - 1) * pc::kScreenCols + (c - 1)].attr == 0x1E ? 'S' : '.';
    // The string covers columns 2..19: one column outside on each side and the 16 columns of the
    // window between them.
    EXPECT_EQ(attrs, (r >= 2 && r <= 6) ? ".SSSSSSSSSSSSSSSS." : "..................") << "row " << r;
  }
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_TRUE(Same(Screen(2, 1, 19, 7), {
                                            "..................",
                                            ".+----- Sum ----+.",
                                            ".|Hello world   |.",
                                            ".|A line longer |.",
                                            ".|3             |.",
                                            ".+--------------+.",
                                            "..................",
                                        }));
  // Output window and cursor are as before.
  EXPECT_EQ(pc::WindMin, 0);
  // WindMax holds the last row in its high byte and the last column in its low byte, both from 0:
  // row 25 and column 80 give 24 and 79.
  EXPECT_EQ(pc::WindMax, (24 << 8) | 79);
  EXPECT_EQ(pc::WhereX(), 40);
  EXPECT_EQ(pc::WhereY(), 20);
}

// Only the title differs between the cases: one that is not empty takes the first row and moves
// the text down by one.
struct FramelessCase {
  std::string title;
  std::vector<std::string> screen;  // columns 3..11, rows 2..7
};

TEST_F(DisplayMemoTest, FramelessWindowUsesTheWholeRectangleAndOneRowMore) {
  int32_t b = WriteLines({"first", "second", "third", "fourth", "fifth"});
  // Window columns 4..10, rows 3..5: the box clears rows 3..6; the text area
  // is 6 columns by 2 rows from column 4, row 3 (row 4 under a title).
  const FramelessCase cases[] = {
      {"", {".........", ".first  .", ".second .", ".       .", ".       .", "........."}},
      {"T", {".........", ".   T   .", ".first  .", ".second .", ".       .", "........."}},
  };
  for (const FramelessCase& c : cases) {
    SCOPED_TRACE("title \"" + c.title + "\"");
    // Each case starts on fresh dots, or the box of the case before would hide a cell that was not
    // cleared.
    for (int i = 0; i < pc::kScreenCols * pc::VideoRows(); ++i) pc::VideoCells()[i] = pc::Cell{'.', 0x07};
    SetMemoWindow(4, 3, 10, 5, 0, c.title);
    DisplayMemo(b);
    EXPECT_TRUE(Same(Screen(3, 2, 11, 7), c.screen));
  }
}

TEST_F(DisplayMemoTest, NoMemoDrawsOnlyTheEmptyBox) {
  SetMemoWindow(2, 2, 8, 4, 1, "");
  // Zero and negative block numbers both count as no memo: the box is drawn and no text is read
  // into it.
  for (int32_t block : {0, -3}) {
    DisplayMemo(block);
    EXPECT_TRUE(Same(Screen(2, 2, 8, 4), {"+-----+", "|     |", "+-----+"}));
  }
}

TEST_F(DisplayMemoTest, WordWrapReflowsTheTextToTheWindow) {
  // Text area 12 wide: lines are reflowed to 11 characters; a word that
  // would reach column 12 goes to the next line, a longer word is cut.
  int32_t b = WriteLines({"The quick", "brown fox jumps over", "", "the lazy dog", "Unbreakablewordhere end"});
  MemoWordWrap = true;
  SetMemoWindow(1, 1, 14, 10, 1, "");
  DisplayMemo(b);
  MemoWordWrap = false;
  EXPECT_TRUE(Same(Screen(2, 2, 13, 9), {
                                            "The quick   ",
                                            "brown fox   ",
                                            "jumps over  ",
                                            "            ",
                                            "the lazy    ",
                                            "dog         ",
                                            "Unbreakable ",
                                            "wordhere    ",
                                        }));
}

TEST_F(DisplayMemoTest, WithoutMemoryTheBoxSaysSo) {
  int32_t b = WriteLines({"text"});
  SetMemoWindow(1, 1, 50, 4, 1, "");
  // The memo is already written when the budget shrinks, so the shortage hits the display alone.
  pc::SetHeapBudget(pc::HeapInUse() + 5000);
  DisplayMemo(b);
  // The budget goes back to 64 MiB before the screen is read, as Screen builds strings of its own.
  pc::SetHeapBudget(int64_t(64) << 20);
  EXPECT_EQ(Screen(2, 2, 49, 2)[0], "ERROR: Insufficient memory to display memo.     ");
}

// Runs on MemoTest itself, without the OpenArt call of the other fixture: PLAIN has a single
// character field, so even a positive block number is refused.
TEST_F(MemoTest, DisplayMemoWithoutMemoFileRaises1019) {
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', 10)};
  TableDescriptor d;
  CreateDbf(d, "PLAIN", 1, f.data());
  USE("PLAIN", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);
  DisplayMemo(1);
  EXPECT_EQ(ErrorNumber, kErrInvalidMemoOperation);
  EXPECT_EQ(ContextText, DbfName() + " No Memo Field [DisplayMemo]");
}

TEST_F(DisplayMemoTest, SetMemoWindowConvertsRowFirstCorners) {
  SetRowColOrder(1);
  // In row-first order the corners come as row, column and count from 0: (9, 1) becomes column 2,
  // row 10, and (17, 64) becomes column 65, row 18.
  SetMemoWindow(9, 1, 17, 64, 1, " Article Summary ");
  SetRowColOrder(0);
  EXPECT_EQ(MemoWindow.left, 2);
  EXPECT_EQ(MemoWindow.top, 10);
  EXPECT_EQ(MemoWindow.right, 65);
  EXPECT_EQ(MemoWindow.bottom, 18);
  EXPECT_EQ(MemoWindow.title, " Article Summary ");
  // With the order switched off the same corners are taken as they are, and the title of 90
  // characters is cut to 80.
  SetMemoWindow(2, 10, 65, 18, 1, std::string(90, 't'));
  EXPECT_EQ(MemoWindow.left, 2);
  EXPECT_EQ(MemoWindow.top, 10);
  EXPECT_EQ(MemoWindow.title.size(), 80u);
}

TEST_F(DisplayMemoTest, DrawsColumnFirstEvenWhileRowFirstIsOn) {
  int32_t b = WriteLines({"row first"});
  SetMemoWindow(2, 2, 14, 4, 1, "");
  // The order changes after the window was set, so only the drawing itself runs under it;
  // DisplayMemo must leave the setting on, as checked next.
  SetRowColOrder(1);
  DisplayMemo(b);
  EXPECT_TRUE(RowColOrder);
  SetRowColOrder(0);
  EXPECT_TRUE(Same(Screen(2, 2, 14, 4), {"+-----------+", "|row first  |", "+-----------+"}));
}

}  // namespace

// Cells, text placement, colours, the window stack and framed boxes.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/hooks.h"
#include "testing/grid.h"

namespace {

class Windows : public ::testing::Test {
 protected:
  // The tests change global colours, modes and stacks, so each one begins with a fresh screen.
  void SetUp() override { grid::StartScreen(); }
};

// 70h is a box drawn in black on light grey, 08h a shadow and 07h a cell nothing has touched.
const std::map<uint8_t, char> kLegend = {{0x07, '.'}, {0x08, 's'}, {0x70, '#'}, {0x1E, 'y'}, {0x30, 'c'}};

struct FrameCase {
  uint8_t style;
  std::vector<std::string> text;
};

// The box is six cells wide and three rows high, and its inside is cleared whatever the frame
// number.
TEST_F(Windows, EachFrameDrawsItsCharacters) {
  const FrameCase cases[] = {
      {1, {"┌────┐", "│    │", "└────┘"}}, {2, {"╔════╗", "║    ║", "╚════╝"}},
      {3, {"█▀▀▀▀█", "█    █", "█▄▄▄▄█"}}, {4, {"╓────╖", "║    ║", "╙────╜"}},
      {5, {"╒════╕", "│    │", "╘════╛"}}, {9, {"┌────┐", "│    │", "└────┘"}},  // unknown frame number: single line
      {0, {"      ", "      ", "      "}},                                       // no frame, cleared
  };
  for (const auto& c : cases) {
    // Filling with x first makes every cell that DrawBox leaves out show up in the comparison.
    grid::Fill('x', 0x07);
    DrawBox(3, 2, 8, 4, c.style, "");
    EXPECT_TRUE(grid::Same(grid::Text(3, 2, 8, 4), c.text)) << "style " << int(c.style);
    // The row above, one column wider on each side, must still be all x.
    EXPECT_TRUE(grid::Same(grid::Text(2, 1, 9, 1), {"xxxxxxxx"})) << "row above, style " << int(c.style);
  }
}

// The view is a larger rectangle around the box, so the test also sees where the shadow ends.
struct ShadowCase {
  const char* name;
  int left, top, right, bottom;
  // Bit 80h asks for a shadow and the low bits choose the frame: 82h is frame 2 with a shadow.
  uint8_t style;
  int view_left, view_top, view_right, view_bottom;
  std::vector<std::string> attrs;
};

// The shadow lies two columns to the right and one row down. For the box (2,2)-(6,4) it covers
// columns 7 and 8 on rows 3 and 4, and columns 4 to 8 on row 5. Whatever would fall beyond column
// 80 or row 25 is left out.
TEST_F(Windows, ShadowsAndTheirEdges) {
  const ShadowCase cases[] = {
      {"two-column right shadow and bottom shadow",
       2,
       2,
       6,
       4,
       0x82,
       1,
       1,
       9,
       6,
       {".........", ".#####...", ".#####ss.", ".#####ss.", "...sssss.", "........."}},
      {"right edge at 80: no right shadow",
       75,
       2,
       80,
       4,
       0x81,
       74,
       1,
       80,
       6,
       {".......", ".######", ".######", ".######", "...ssss", "......."}},
      {"right edge at 79: one column",
       74,
       2,
       79,
       4,
       0x81,
       73,
       1,
       80,
       6,
       {"........", ".######.", ".######s", ".######s", "...sssss", "........"}},
      {"bottom on the last row: no bottom shadow",
       2,
       23,
       6,
       25,
       0x81,
       1,
       22,
       9,
       25,
       {".........", ".#####...", ".#####ss.", ".#####ss."}},
      {"frame 0 with shadow: cleared and shadowed",
       2,
       2,
       6,
       4,
       0x80,
       1,
       1,
       9,
       6,
       {".........", ".#####...", ".#####ss.", ".#####ss.", "...sssss.", "........."}},
  };
  // The frame 0 case has to stay last, because the check after the loop reads the screen it
  // leaves.
  for (const auto& c : cases) {
    grid::StartScreen();
    SetColors(0, 7, 7, 0);
    // The z characters show that a shadow changes only the attribute.
    grid::Fill('z', 0x07);
    DrawBox(c.left, c.top, c.right, c.bottom, c.style, "");
    EXPECT_TRUE(grid::Same(grid::Attrs(c.view_left, c.view_top, c.view_right, c.view_bottom, kLegend), c.attrs))
        << c.name;
    // The characters under a shadow stay.
    if (c.right < 80) {
      // Video cells count from 0, so this index is row top + 1, column right + 1, the first shadow
      // cell beside the box. With a right edge of 80 it would fall on the next row.
      EXPECT_EQ(pc::VideoCells()[c.top * 80 + c.right].ch, 'z') << c.name;
    }
  }
  // Frame 0 draws no frame at all.
  EXPECT_TRUE(grid::Same(grid::Text(2, 2, 6, 4), {"     ", "     ", "     "}));
}

// ClearBoxes decides whether the inside is blanked. When it is off, the inside keeps its
// characters and its colours, and only the frame and the shadow are drawn.
TEST_F(Windows, ClearBoxesAndShadowColorSettings) {
  struct Case {
    const char* name;
    bool clear;
    uint8_t shadow;
    std::vector<std::string> text, attrs;
  } cases[] = {
      {"cleared, grey shadow",
       true,
       8,
       {"┌───┐zz", "│   │zz", "└───┘zz", "zzzzzzz"},
       {"#####..", "#####ss", "#####ss", "..sssss"}},
      {"inside kept when ClearBoxes is off",
       false,
       8,
       {"┌───┐zz", "│zzz│zz", "└───┘zz", "zzzzzzz"},
       {"#####..", "#...#ss", "#####ss", "..sssss"}},
      // The right-hand shadow takes ShadowColor; the bottom one, drawn after
      // it and reaching under its last row, stays 08h.
      {"blue right shadow",
       true,
       1,
       {"┌───┐zz", "│   │zz", "└───┘zz", "zzzzzzz"},
       {"#####..", "#####bb", "#####bb", "..sssss"}},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    SetColors(0, 7, 7, 0);
    grid::Fill('z', 0x07);
    // Both settings are given in every case, so none depends on the one before it.
    ClearBoxes = c.clear;
    ShadowColor = c.shadow;
    DrawBox(2, 2, 6, 4, 0x81, "");
    EXPECT_TRUE(grid::Same(grid::Text(2, 2, 8, 5), c.text)) << c.name;
    EXPECT_TRUE(grid::Same(grid::Attrs(2, 2, 8, 5, {{0x70, '#'}, {0x07, '.'}, {0x08, 's'}, {0x01, 'b'}}), c.attrs))
        << c.name;
  }
}

// "Main" in twelve cells leaves three frame characters on each side. A title that is too long is
// cut to the box width less the left corner, and covers the right corner.
TEST_F(Windows, TitlesAreCentredOrCut) {
  struct Case {
    const char* title;
    std::string top_row;
  } cases[] = {
      {"Main", "╔═══Main═══╗"},
      {" Working ", "╔═ Working ═╗"},
      {"A title far too long", "╔A title far"},
  };
  for (const auto& c : cases) {
    grid::Fill(' ', 0x07);
    // Width from the expected row: count its cells (all are single glyphs).
    std::vector<std::string> probe = {c.top_row};
    // Counts characters, not bytes: a frame character takes three bytes in UTF-8, and the bytes
    // after the first all have the form 10xxxxxx. The row with "Main" gives 12, so the box runs
    // from column 10 to 21.
    int cells = 0;
    for (unsigned char ch : c.top_row)
      if ((ch & 0xC0) != 0x80) ++cells;
    DrawBox(10, 5, 10 + cells - 1, 8, 2, c.title);
    EXPECT_TRUE(grid::Same(grid::Text(10, 5, 10 + cells - 1, 5), probe)) << c.title;
  }
}

// Mode 0 animates a plain style and mode 2 only a style with bit 40h. Modes 1 and 7 do not animate
// even with that bit.
TEST_F(Windows, StylesChooseTheAnimation) {
  struct Case {
    uint8_t mode;
    uint8_t style;
    bool animates;
  } cases[] = {{2, 0x41, true}, {2, 0x01, false}, {0, 0x01, true}, {1, 0x41, false}, {7, 0x41, false}};
  for (const auto& c : cases) {
    grid::StartScreen();
    // With the clock under manual control, time moves only when the code under test pauses, so a
    // changed tick count means that the box was animated.
    pc::SetManualClock(2026, 1, 5, 10, 0, 0);
    ExplodeMode = c.mode;
    uint32_t before = pc::TickCount();
    DrawBox(10, 5, 50, 15, c.style, "");
    EXPECT_EQ(pc::TickCount() != before, c.animates) << "mode " << int(c.mode) << " style " << int(c.style);
    // With or without animation, the finished frame must be there.
    EXPECT_TRUE(grid::Same(grid::Text(10, 5, 12, 5), {"┌──"}));
  }
}

// Each step of the opening animation is on the screen for one pause: a tick
// handler sees every frame when the pause is one tick long.
std::vector<std::vector<std::string>> g_frames;
// Keeps columns 1 to 60 and rows 1 to 20 only, so boxes used with it have to fit in that part of
// the screen.
void SnapshotTick() { g_frames.push_back(grid::Text(1, 1, 60, 20)); }

// Corners count from 1 and belong to the rectangle. The defaulted comparison is what lets
// EXPECT_EQ take a whole Rect.
struct Rect {
  int l, t, r, b;
  bool operator==(const Rect&) const = default;
};

// Takes the first upper left corner and the last lower right corner it meets, going down the rows.
// A corner that is not found stays 0, which matches no expected step.
Rect OuterFrame(const std::vector<std::string>& rows) {
  // Finds the single-line frame's top-left and bottom-right corners.
  Rect r{0, 0, 0, 0};
  for (size_t y = 0; y < rows.size(); ++y) {
    size_t p = rows[y].find("┌");
    // The test for 0 keeps the topmost corner; a later one does not replace it.
    if (p != std::string::npos && r.t == 0) {
      r.t = static_cast<int>(y) + 1;
      // find returns a byte offset. Counting only the bytes that begin a character before it turns
      // that into a column, starting from 1.
      int col = 1;
      for (size_t i = 0; i < p; ++i)
        if ((rows[y][i] & 0xC0) != 0x80) ++col;
      r.l = col;
    }
    size_t q = rows[y].find("┘");
    if (q != std::string::npos) {
      r.b = static_cast<int>(y) + 1;
      int col = 1;
      for (size_t i = 0; i < q; ++i)
        if ((rows[y][i] & 0xC0) != 0x80) ++col;
      r.r = col;
    }
  }
  return r;
}

// The box reaches 20 columns and 5 rows from its centre, in ten equal steps. Edges are cut down to
// whole cells: after one step the rows 9.5 and 10.5 become 9 and 10, after two they are exactly 9
// and 11.
TEST_F(Windows, AnimationGrowsFromTheCentreOnePauseAStep) {
  pc::SetManualClock(2026, 1, 5, 10, 0, 0);
  ExplodeMode = 0;
  // A timer tick lasts about 55 milliseconds, so each pause is one tick and each step is caught
  // once.
  ExplodeDelay = 55;
  g_frames.clear();
  pc::TickPoint();
  // Installed just before the drawing and removed straight after it, so g_frames holds nothing but
  // the opening.
  pc::SetTickHandler(SnapshotTick);
  uint32_t before = pc::TickCount();
  DrawBox(10, 5, 50, 15, 1, "");
  pc::SetTickHandler(nullptr);
  // Centre (30, 10), half-steps 2 and 0.5: nine steps before the final frame.
  const std::vector<Rect> expected = {{28, 9, 32, 10}, {26, 9, 34, 11}, {24, 8, 36, 11},
                                      {22, 8, 38, 12}, {20, 7, 40, 12}, {18, 7, 42, 13},
                                      {16, 6, 44, 13}, {14, 6, 46, 14}, {12, 5, 48, 14}};
  // An assertion that stops the test, because the loop below reads both lists by the same index.
  ASSERT_EQ(g_frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    Rect got = OuterFrame(g_frames[i]);
    EXPECT_EQ(got, expected[i]) << "step " << i << ": got " << got.l << "," << got.t << "-" << got.r << "," << got.b;
  }
  // The finished box is drawn without a pause of its own, so the ticks equal the nine steps before
  // it.
  EXPECT_EQ(pc::TickCount() - before, expected.size());
  EXPECT_EQ(OuterFrame(grid::Text(1, 1, 60, 20)), (Rect{10, 5, 50, 15}));
}

TEST_F(Windows, AnimationNeverDrawsOutsideTheFinalBox) {
  // Flat, wide and narrow boxes. Three of the four have a centre between two cells, as with rows 5
  // and 6, where rounding could push an early step over the edge.
  const Rect boxes[] = {{5, 5, 15, 6}, {10, 5, 51, 6}, {2, 3, 58, 9}, {20, 2, 23, 19}};
  for (const Rect& box : boxes) {
    grid::StartScreen();
    pc::SetManualClock(2026, 1, 5, 10, 0, 0);
    ExplodeMode = 0;
    ExplodeDelay = 55;
    g_frames.clear();
    pc::TickPoint();
    pc::SetTickHandler(SnapshotTick);
    DrawBox(box.l, box.t, box.r, box.b, 1, "");
    pc::SetTickHandler(nullptr);
    // Without a single frame the loops below would check nothing and still pass.
    EXPECT_FALSE(g_frames.empty());
    for (size_t f = 0; f < g_frames.size(); ++f) {
      std::vector<std::string> rows = g_frames[f];
      for (int r = 1; r <= 20; ++r) {
        // Cells outside the final box stay blank in every step.
        std::string row = rows[r - 1];
        int col = 0;
        for (size_t i = 0; i < row.size(); ++i) {
          // Skips the later bytes of a character, so col counts cells. A frame character outside
          // the box still fails, since its first byte is not a blank.
          if ((row[i] & 0xC0) == 0x80) continue;
          ++col;
          bool inside = r >= box.t && r <= box.b && col >= box.l && col <= box.r;
          if (!inside) {
            EXPECT_EQ(row[i], ' ') << "box " << box.l << "," << box.t << "-" << box.r << "," << box.b << " step " << f
                                   << " row " << r << " col " << col;
          }
        }
      }
    }
  }
}

// DrawBox takes screen positions even while a smaller text window is set. Afterwards the window,
// the cursor in it and the order of arguments must be as before.
TEST_F(Windows, DrawBoxKeepsCursorWindowAndOrder) {
  pc::Window(5, 5, 40, 20);
  pc::GotoXY(3, 4);
  SetRowColOrder(1);
  DrawBox(1, 1, 5, 10, 2, "");  // row first, from 0: rows 2-6, columns 2-11
  EXPECT_TRUE(grid::Same(grid::Text(2, 2, 11, 2), {"╔════════╗"}));
  EXPECT_TRUE(grid::Same(grid::Text(2, 6, 11, 6), {"╚════════╝"}));
  EXPECT_TRUE(RowColOrder);
  EXPECT_EQ(pc::WhereX(), 3);
  EXPECT_EQ(pc::WhereY(), 4);
  // Each byte holds a corner counted from 0, so a window starting at 5,5 gives 4 in both.
  EXPECT_EQ(pc::WindMin, (4 << 8) | 4);
}

// Windows have to come off in the reverse order: the upper one gives back the first box, the lower
// one the original screen.
TEST_F(Windows, SaveAndRestoreInStackOrder) {
  grid::Fill('a', 0x07);
  auto original = grid::Snapshot();
  PushWindow(1, 1, 80, 25);
  DrawBox(5, 5, 30, 10, 0x82, "First");
  auto after_first = grid::Snapshot();
  // The saved area reaches two columns and one row beyond the second box, to 60 and 15, so that it
  // includes the shadow.
  PushWindow(20, 8, 60, 15);
  DrawBox(20, 8, 58, 14, 0x81, "Second");
  EXPECT_EQ(WindowStackDepth(), 2);
  PopWindow();
  EXPECT_EQ(grid::Snapshot(), after_first);
  PopWindow();
  EXPECT_EQ(grid::Snapshot(), original);
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Windows, Window255SavesTheTextWindow) {
  grid::Fill('a', 0x07);
  auto original = grid::Snapshot();
  pc::Window(10, 5, 20, 8);
  // 255 stands for the edges of the current text window, here (10,5)-(20,8).
  PushWindow(255, 255, 255, 255);
  // The window is changed before the restore, so the area has to come from the saved record and
  // not from the window in force.
  pc::Window(1, 1, 80, 25);
  grid::Fill('b', 0x70);
  PopWindow();
  // The view is one cell larger on every side; that rim must stay b.
  EXPECT_TRUE(grid::Same(grid::Text(9, 4, 21, 9), {"bbbbbbbbbbbbb", "baaaaaaaaaaab", "baaaaaaaaaaab", "baaaaaaaaaaab",
                                                   "baaaaaaaaaaab", "bbbbbbbbbbbbb"}));
  (void)original;
}

TEST_F(Windows, RestoreAreaWithKeepCanRestoreAgain) {
  grid::Fill('a', 0x07);
  WindowSave save;
  SaveArea(1, 1, 10, 2, save);
  ASSERT_NE(save.buffer, nullptr);
  // Ten columns by two rows, with two bytes for each cell.
  EXPECT_EQ(save.size, 40);
  // With keep set, RestoreArea leaves the buffer in place for another restore. With 0 it gives the
  // buffer back and clears pointer and size, so a further call finds nothing to do.
  save.keep = 1;
  grid::Fill('b', 0x07);
  RestoreArea(save);
  EXPECT_EQ(grid::RowBytes(1, 1, 11), "aaaaaaaaaab");
  grid::Fill('c', 0x07);
  save.keep = 0;
  RestoreArea(save);
  EXPECT_EQ(grid::RowBytes(2, 1, 11), "aaaaaaaaaac");
  EXPECT_EQ(save.buffer, nullptr);
  EXPECT_EQ(save.size, 0);
  grid::Fill('d', 0x07);
  RestoreArea(save);  // empty: nothing
  EXPECT_EQ(grid::RowBytes(1, 1, 3), "ddd");
}

struct ErrorCase {
  const char* name;
  int64_t heap_left;  // -1: unlimited
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*action)();
  uint16_t number;
  const char* text;
  int windows_after, colors_after;
};

// A failed call must report its error and leave stacks, colours and heap as they were.
TEST_F(Windows, FailuresReportAndChangeNothing) {
  const ErrorCase cases[] = {
      {"PopWindow on an empty stack", -1, [] { PopWindow(); }, 218, "Empty Window Stack [PopWindow]", 0, 0},
      {"PopColors on an empty stack", -1, [] { PopColors(); }, 218, "Empty Colors Stack [PopColors]", 0, 0},
      {"no heap for a colour entry", 4, [] { PushColors(); }, 217, "[PushColors]", 0, 0},
      {"no heap for a window record", 8, [] { PushWindow(1, 1, 10, 10); }, 217, "Insufficient Memory [PushWindow]", 0,
       0},
      {"no heap for the saved cells", 300, [] { PushWindow(1, 1, 80, 25); }, 217,
       "Insufficient Memory to Push Window [PushWindow]", 0, 0},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    SetColors(1, 2, 3, 4);
    uint8_t std_attr = StandardAttr, enh = EnhancedAttr;
    // Counted from what is already in use. 300 bytes get past the window record but not the cells,
    // since a full screen needs 80 * 25 * 2 = 4000.
    if (c.heap_left >= 0) pc::SetHeapBudget(pc::HeapInUse() + c.heap_left);
    int64_t in_use = pc::HeapInUse();
    c.action();
    EXPECT_EQ(ErrorNumber, c.number) << c.name;
    EXPECT_EQ(ContextText, c.text) << c.name;
    EXPECT_EQ(WindowStackDepth(), c.windows_after) << c.name;
    EXPECT_EQ(ColorStackDepth(), c.colors_after) << c.name;
    EXPECT_EQ(StandardAttr, std_attr) << c.name;
    EXPECT_EQ(EnhancedAttr, enh) << c.name;
    // When the cells cannot be had, the record allocated before them has to be released too.
    EXPECT_EQ(pc::HeapInUse(), in_use) << c.name << ": heap given back";
  }
}

// An attribute is background times 16 plus foreground, so 0 on 3 gives 30h. The arguments are the
// standard pair followed by the enhanced pair.
TEST_F(Windows, ColoursAndTheColourStack) {
  SetColors(0, 3, 0, 7);
  EXPECT_EQ(StandardAttr, 0x30);
  EXPECT_EQ(EnhancedAttr, 0x70);
  EXPECT_EQ(pc::TextAttr, 0x30);
  int a, b, c, d;
  GetColors(a, b, c, d);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 3, 0, 7}));
  // 17 becomes 1 with the blink bit 80h, and 9 becomes background 1, or 10h; together they make
  // 91h.
  SetColors(17, 9, 14, 1);  // fg >= 16: low nibble + blink; bg keeps 3 bits
  EXPECT_EQ(StandardAttr, 0x91);
  EXPECT_EQ(EnhancedAttr, 0x1E);

  SetColors(0, 3, 0, 7);
  SetActiveGetColor(15, 4);
  PushColors();
  SetColors(14, 1, 1, 3);
  SetActiveGetColor(0, 0);
  // A stray colour, to show that PopColors also sets the current text colour again and not just
  // the stored pairs.
  pc::TextAttr = 0x44;
  PopColors();
  EXPECT_EQ(StandardAttr, 0x30);
  EXPECT_EQ(EnhancedAttr, 0x70);
  EXPECT_EQ(ActiveGetAttr, 0x4F);
  EXPECT_EQ(pc::TextAttr, 0x30);
  EXPECT_EQ(ColorStackDepth(), 0);
}

TEST_F(Windows, PlacingText) {
  SetColors(14, 1, 0, 7);
  // SayAt, ClearToEol and ColorArea count from this window's corner, so column 1, row 1 is screen
  // column 11, row 6.
  pc::Window(11, 6, 40, 15);
  SayAt(1, 0, "row zero");  // row 0 is row 1
  EXPECT_EQ(grid::RowBytes(6, 11, 18), "row zero");
  EXPECT_EQ(WhereXAbs(), 19);
  EXPECT_EQ(WhereYAbs(), 6);
  // Column 5 and row 3 of the window are screen column 15 and row 8. The cursor stops behind the
  // text, at window column 7.
  SayAt(5, 3, "Hi");
  EXPECT_EQ(grid::RowBytes(8, 15, 16), "Hi");
  EXPECT_TRUE(grid::Same(grid::Attrs(14, 8, 17, 8, kLegend), {".yy."}));
  EXPECT_EQ(pc::WhereX(), 7);
  EXPECT_EQ(pc::WhereY(), 3);

  grid::Fill('x', 0x07);
  // Window column 25 is screen column 35. The blanks stop at the window edge, and the cursor
  // returns to where the clearing began.
  ClearToEol(25, 2);  // window 30 wide: 6 blanks up to column 40
  EXPECT_EQ(grid::RowBytes(7, 34, 41), "x      x");
  EXPECT_EQ(pc::WhereX(), 25);

  // Three cells from window column 2, screen columns 12 to 14, get red on light grey. Column 15
  // and the characters stay as they were.
  ColorArea(2, 1, 3, 4, 7);
  EXPECT_EQ(pc::VideoCells()[5 * 80 + 11].attr, 0x74);
  EXPECT_EQ(pc::VideoCells()[5 * 80 + 13].attr, 0x74);
  EXPECT_EQ(pc::VideoCells()[5 * 80 + 14].attr, 0x07);
  EXPECT_EQ(pc::VideoCells()[5 * 80 + 11].ch, 'x');

  SetRowColOrder(1);
  SayAt(0, 0, "TL");  // row first from 0: the window's top-left cell
  EXPECT_EQ(grid::RowBytes(6, 11, 12), "TL");
  // Row 2 and column 4 counted from 0 name the same cell as column 5, row 3 did above.
  SayAt(2, 4, "rc");
  EXPECT_EQ(grid::RowBytes(8, 15, 16), "rc");
  SetRowColOrder(0);
}

// Switching to row-first order also changes the origin from 1 to 0, so MessageRow moves along with
// it, but only on a real change and never below 0.
TEST_F(Windows, MessageRowFollowsTheConvention) {
  EXPECT_EQ(MessageRow, 1);
  SetRowColOrder(1);
  EXPECT_EQ(MessageRow, 0);
  SetRowColOrder(1);  // already on: unchanged
  EXPECT_EQ(MessageRow, 0);
  SetRowColOrder(0);
  EXPECT_EQ(MessageRow, 1);
  MessageRow = 0;
  SetRowColOrder(1);  // 0 is not decremented
  EXPECT_EQ(MessageRow, 0);
  // Stops the test here, because the next line calls through the pointer.
  ASSERT_NE(RowColOrderHook, nullptr) << "the table engine learns the order through its hook";
  EXPECT_TRUE(RowColOrderHook());
  SetRowColOrder(0);
  EXPECT_FALSE(RowColOrderHook());
}

// Unlike SayAt, these routines ignore the text window and write straight to screen cells.
TEST_F(Windows, PrimitivesUseAbsolutePositions) {
  pc::Window(20, 10, 30, 12);
  FastWrite("abc", 2, 79, 0x1E);  // no clipping: the third lands on row 3
  EXPECT_EQ(grid::RowBytes(2, 79, 80), "ab");
  EXPECT_EQ(grid::RowBytes(3, 1, 1), "c");
  FastAttr(2, 2, 79, 0x30);
  EXPECT_EQ(pc::VideoCells()[80 + 78].attr, 0x30);
  EXPECT_EQ(pc::VideoCells()[80 + 78].ch, 'a');
  uint8_t buf[4];
  // The offset is in bytes with two to a cell, the count in cells: row 2, column 79 is byte 316,
  // and two cells fill the four bytes of the buffer.
  ScreenToBuffer(((2 - 1) * 80 + 78) * 2, buf, 2);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 0x30);
  // Character and attribute alternate, in the same layout as video memory.
  const uint8_t in[4] = {'P', 0x4F, 'Q', 0x4F};
  BufferToScreen(in, 0, 2);
  EXPECT_EQ(grid::RowBytes(1, 1, 2), "PQ");
  EXPECT_EQ(ScreenRows(), 25);
  // The byte holds the number of the last row counted from 0. ScreenRows does not go below 25
  // whatever it says.
  pc::SetBiosByte(pc::kBdaLastRow, 23);  // a BIOS that reports 24 rows
  EXPECT_EQ(ScreenRows(), 25);
}

TEST_F(Windows, ColourScreenByMode) {
  EXPECT_TRUE(IsColorScreen());
  grid::StartScreen(/*mono=*/true);
  EXPECT_FALSE(IsColorScreen());
}

// SaveHideCursor remembers the shape only when the cursor is visible. Otherwise a second call
// would save the hidden shape, and RestoreCursor could not bring the cursor back.
TEST_F(Windows, CursorHideAndRestore) {
  pc::SetCursorShape(0x0506);
  SaveHideCursor();
  EXPECT_EQ(pc::CursorShape(), 0x2020);
  // The cursor shape is also kept in the BIOS data area, which has to agree with the hardware.
  EXPECT_EQ(pc::BiosWord(0x60), 0x2020);
  SaveHideCursor();  // already hidden: the saved shape stays
  RestoreCursor();
  EXPECT_EQ(pc::CursorShape(), 0x0506);

  grid::StartScreen(/*mono=*/true);
  pc::SetCursorShape(0x0607);
  SaveHideCursor();
  RestoreCursor();
  // On a monochrome screen the saved 0607h comes back as 0C0Dh, a shape for its taller character
  // cell.
  EXPECT_EQ(pc::CursorShape(), 0x0C0D);
  HideCursor();
  EXPECT_EQ(pc::CursorShape(), 0x2020);
}

}  // namespace

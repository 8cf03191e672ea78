// The window mode of Scroll Lock: moving, shrinking and growing the window.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "platform/keyboard.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Corners of the single frame on the screen (column, row from 1).
struct Frame {
  // Positions count from 1, so a field left at 0 means that this corner was not found.
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Scans the rows of UTF-8 text from the top: the first row with an upper left corner gives top,
// left and right, and the last row with a lower left corner gives bottom. It relies on one frame
// being on the screen.
Frame FindFrame(const std::vector<std::string>& screen) {
  Frame f;
  for (size_t r = 0; r < screen.size(); ++r) {
    size_t a = screen[r].find("\u250C"), b = screen[r].find("\u2510");
    if (a != std::string::npos && !f.top) {
      f.top = int(r) + 1;
      // Columns: count characters (each box character is 3 bytes).
      std::string before = screen[r].substr(0, a);
      int col = 0;
      // Bytes of the form 10xxxxxx continue a character and are skipped, so the sum is in columns,
      // not bytes. Nine characters before the corner give col 9 and left 10.
      for (unsigned char c : before) col += (c & 0xC0) != 0x80;
      f.left = col + 1;
      std::string to_b = screen[r].substr(0, b);
      col = 0;
      for (unsigned char c : to_b) col += (c & 0xC0) != 0x80;
      f.right = col + 1;
    }
    if (screen[r].find("\u2514") != std::string::npos) f.bottom = int(r) + 1;
  }
  return f;
}

TEST_F(EditorTest, ScrollLockMovesAndResizesTheWindow) {
  SetEditorWindow(10, 5, 50, 15, 1, "");
  std::vector<std::string> moved, shrunk, grown, after;
  std::string mode_move, mode_shrink;
  // The frame goes from (10,5)-(50,15) to (11,6)-(51,16) by the move, its lower right corner to
  // (50,15) by the shrink and to (52,15) by two steps right. The mode text is read at (12,7), just
  // inside the moved upper left corner, so it must be read after the move.
  Edit("A.TXT", Keys("{ScrollLock}{Right}{Down}") + Snap(&moved) +
                    Do([&] { mode_move = grid::Text(12, 7, 23, 7)[0]; }) + Keys("{LShift+Left}{LShift+Up}") +
                    Snap(&shrunk) + Do([&] { mode_shrink = grid::Text(12, 7, 23, 7)[0]; }) +
                    Keys("{RShift+Right}{RShift+Right}") + Snap(&grown) + Keys("{ScrollLock}{Esc}"));
  Frame m = FindFrame(moved);
  EXPECT_EQ(m.left, 11);
  EXPECT_EQ(m.top, 6);
  EXPECT_EQ(m.right, 51);
  EXPECT_EQ(m.bottom, 16);
  EXPECT_EQ(mode_move, "Move Mode   ");
  Frame s = FindFrame(shrunk);
  EXPECT_EQ(s.right, 50);
  EXPECT_EQ(s.bottom, 15);
  EXPECT_EQ(mode_shrink, "Shrink Mode ");
  Frame g = FindFrame(grown);
  EXPECT_EQ(g.right, 52);
  // The new corners are kept for the next edit.
  Edit("A.TXT", Keys("") + Snap(&after) + Keys("{Esc}"));
  Frame a = FindFrame(after);
  EXPECT_EQ(a.left, 11);
  EXPECT_EQ(a.top, 6);
  EXPECT_EQ(a.right, 52);
  EXPECT_EQ(a.bottom, 15);
}

TEST_F(EditorTest, WindowStaysOnTheScreenAndWorkable) {
  SetEditorWindow(1, 1, 30, 10, 1, "");
  std::vector<std::string> screen;
  // Twelve steps from right edge 30 would reach 18; the frame has to stop at 20 after ten. The
  // move keys before them push against the upper left corner of the screen and must leave it at
  // (1,1).
  Edit("A.TXT",
       Keys("{ScrollLock}{Left}{Up}4848") + Keys(Repeat("{LShift+Left}", 12)) + Snap(&screen) + Keys("{Esc}{Esc}"));
  Frame f = FindFrame(screen);
  EXPECT_EQ(f.left, 1);
  EXPECT_EQ(f.top, 1);
  EXPECT_EQ(f.right, 20);  // never narrower than 20 columns
}

TEST_F(EditorTest, NoResizeIgnoresScrollLock) {
  SetEditorWindow(10, 5, 50, 15, 1, "");
  std::vector<std::string> screen;
  // A Right that was obeyed would put the left edge at 11.
  Edit("A.TXT NORESIZE", Keys("{ScrollLock}{Right}") + Snap(&screen) + Keys("{ScrollLock}{Esc}"));
  Frame f = FindFrame(screen);
  EXPECT_EQ(f.left, 10);
}

TEST_F(EditorTest, ChangedWidthOffersToReformat) {
  SetEditorWindow(1, 1, 40, 10, 1, "");
  WriteFile("A.TXT", "aaa bbb ccc ddd eee fff ggg hhh iii jjj\r\n");
  std::vector<std::string> screen;
  // Two steps bring the right edge from 40 to 38, which leaves 36 columns inside the frame. Nine
  // words take 35 characters and the tenth would make 39, so jjj goes to a line of its own.
  Edit("A.TXT WRAP NOBACKUP",
       Keys("{ScrollLock}{LShift+Left}{LShift+Left}{ScrollLock}") + Snap(&screen) + Keys("Y{^K}D"));
  EXPECT_TRUE(BoxHasLine(screen, "Reformat text? y/N"));
  EXPECT_EQ(ReadFile("A.TXT"), "aaa bbb ccc ddd eee fff ggg hhh iii\r\njjj\r\n");
}

}  // namespace

namespace {

TEST_F(EditorTest, CornersOffTheScreenOrTooSmallAreNotTaken) {
  // These corners are valid and must survive the three calls below, each of which breaks one rule.
  SetEditorWindow(10, 5, 50, 15, 1, "");
  SetEditorWindow(0, 5, 50, 15, 1, "");   // off the screen
  SetEditorWindow(10, 5, 20, 15, 1, "");  // 11 columns
  SetEditorWindow(10, 5, 50, 30, 1, "");  // below the last row
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("") + Snap(&screen) + Keys("{Esc}"));
  Frame f = FindFrame(screen);
  EXPECT_EQ(f.left, 10);
  EXPECT_EQ(f.top, 5);
  EXPECT_EQ(f.right, 50);
  EXPECT_EQ(f.bottom, 15);
}

}  // namespace

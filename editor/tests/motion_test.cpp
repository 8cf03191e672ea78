// Paging, the ends of the text, the cursor shape, FULLSCREEN and the list of
// files for a name with wildcards.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "platform/video.h"

namespace {

std::string Numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\r\n";
  return s;
}

struct PageCase {
  const char* keys;
  int line;      // cursor line afterwards
  int top_line;  // first line shown
};

class Paging : public EditorTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(Paging, CursorAndFirstLineShown) {
  const PageCase& c = GetParam();
  WriteFile("N.TXT", Numbered(50));
  SmallWindow();  // five text rows
  std::string status, first;
  Edit("N.TXT", Keys(c.keys) + Do([&] {
                  status = StatusRow();
                  first = TextRows()[0];
                }) + Keys("{Esc}"));
  std::string line = std::to_string(c.line);
  line.resize(5, ' ');
  EXPECT_EQ(status.substr(13, 10), "Line " + line) << c.keys;
  std::string top = std::to_string(c.top_line);
  top.resize(78, ' ');
  EXPECT_EQ(first, top) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Paging,
    ::testing::Values(
        PageCase{"{PgDn}", 6, 6}, PageCase{"{Down}{Down}{PgDn}", 8, 6},  // the screen row is kept
        PageCase{"{^C}{^C}", 11, 11}, PageCase{"{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}", 46, 46},
        PageCase{"{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}", 50, 46},  // last line on screen
        PageCase{"{CtrlPgDn}", 50, 46},  // 5 x (50 / 5) + 1, at most the last line
        PageCase{"{CtrlPgDn}{PgUp}", 45, 41}, PageCase{"{CtrlPgDn}{PgUp}{^R}", 40, 36},
        PageCase{"{Down}{Down}{PgDn}{PgUp}", 1, 1},  // line 1 would be on screen
        PageCase{"{CtrlPgDn}{CtrlPgUp}", 1, 1}, PageCase{"{CtrlPgDn}{^Q}R", 1, 1}, PageCase{"{^Q}C", 50, 46}));

TEST_F(EditorTest, LastPageOfAShortText) {
  WriteFile("N.TXT", Numbered(12));
  SmallWindow();
  std::string status;
  Edit("N.TXT", Keys("{CtrlPgDn}") + Do([&] { status = StatusRow(); }) + Keys("{Esc}"));
  EXPECT_EQ(status.substr(13, 10), "Line 11   ");  // 5 x (12 / 5) + 1
}

TEST_F(EditorTest, InsertCursorIsOneLineTaller) {
  std::vector<uint16_t> shapes;
  Edit("A.TXT", Keys("") + Do([&] { shapes.push_back(pc::CursorShape()); }) + Keys("{Ins}") +
                    Do([&] { shapes.push_back(pc::CursorShape()); }) + Keys("{Esc}"));
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0], 0x0507);
  EXPECT_EQ(shapes[1], 0x0607);
}

TEST_F(EditorTest, FullScreenIgnoresTheWindowSetting) {
  SetEditorWindow(10, 5, 50, 15, 2, " Title ");
  std::vector<std::string> screen;
  Edit("A.TXT FULLSCREEN RULER", Keys("") + Snap(&screen) + Keys("{Esc}"));
  EXPECT_EQ(
      screen[0], "\u250C" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "\u2500";
        return s;
      }() + "\u2510");
  EXPECT_EQ(screen[23].substr(0, 4), "\u2502 ");  // no ruler above the bottom frame
}

TEST_F(EditorTest, WildcardNameOffersAList) {
  WriteFile("A.TXT", "alpha\r\n");
  WriteFile("B.TXT", "beta\r\n");
  WriteFile("C.DOC", "gamma\r\n");
  SmallWindow();
  std::vector<std::string> list, rows;
  Edit("*.TXT", Keys("") + Snap(&list) + Keys("{Down}{Enter}") + Do([&] { rows = TextRows(); }) + Keys("{Esc}"));
  EXPECT_TRUE(BoxHasLine(list, "A.TXT"));
  EXPECT_TRUE(BoxHasLine(list, "B.TXT"));
  EXPECT_FALSE(BoxHasLine(list, "C.DOC"));
  EXPECT_EQ(rows[0], "beta" + std::string(74, ' '));
}

TEST_F(EditorTest, ShowDrawsAndReturns) {
  WriteFile("A.TXT", "shown\r\n");
  SmallWindow();
  EditFile("A.TXT SHOW");  // no key is read; the text stays on the screen
  EXPECT_EQ(TextRows()[0], "shown" + std::string(73, ' '));
}

}  // namespace

// Blocks: marking, copying, moving, deleting, reading and writing.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "testing/bytes.h"

using testing_support::Shown;

namespace {

// Drives the editor with scripted keys over this three-line text and checks what the block
// commands leave in the files and on the screen. The table cases compare only the saved file. The
// other tests put Do and Snap steps between the keys, because dialogs, colours and the status row
// have to be caught while the editor is still running.
constexpr const char* kThree = "one\r\ntwo\r\nthree\r\n";

// The keys stop before the save, which the test adds itself; the second string is the whole file
// expected afterwards.
struct BlockCase {
  const char* keys;
  const char* after;
};

class Block : public EditorTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Block, TextAfterTheBlockCommand) {
  const BlockCase& c = GetParam();
  WriteFile("A.TXT", kThree);
  // Ctrl-K D saves and leaves, so the file read below holds the result even when the command was
  // refused.
  Edit("A.TXT NOBACKUP", std::string(c.keys) + "{^K}D");
  EXPECT_EQ(ReadFile("A.TXT"), c.after) << Shown(c.keys) << " gave " << Shown(ReadFile("A.TXT"));
}

// Marks lie before the cursor's character: Right, F7, Right, Right, F8 marks columns 2 to 4 of
// "one", which is "ne", and after Down the cursor stands behind "two", so the copy gives "twone".
// In the refused cases the typed x shows both that the text stayed and where the cursor was left.
// The overwrite case presses Ins a second time so that the x is inserted again.
INSTANTIATE_TEST_SUITE_P(
    Commands, Block,
    ::testing::Values(
        // A block from column 1 to column 1 of a later line holds whole lines.
        BlockCase{"{F7}{Down}{F8}{Down}{^K}C", "one\r\ntwo\r\none\r\nthree\r\n"},
        BlockCase{"{^K}B{Down}{^K}K{Down}{^K}V", "two\r\none\r\nthree\r\n"},
        BlockCase{"{Down}{F7}{Down}{F8}{CtrlPgUp}{^K}V", "two\r\none\r\nthree\r\n"},  // move up
        BlockCase{"{F7}{Down}{F8}{^K}Y", "two\r\nthree\r\n"},
        BlockCase{"{Down}{F7}{Down}{End}{F8}{^K}Y", "one\r\n\r\n"},  // to the end of the text: the line stays
        // Parts of lines.
        BlockCase{"{Right}{F7}{Right}{Right}{F8}{Down}{^K}C", "one\r\ntwone\r\nthree\r\n"},
        BlockCase{"{Right}{F7}{Down}{Down}{Right}{F8}{^K}Y", "oree\r\n"},
        BlockCase{"{Right}{F7}{Right}{Right}{F8}{Down}{^K}V", "o\r\ntwone\r\nthree\r\n"},
        BlockCase{"{Right}{F7}{Down}{Right}{F8}{Down}{End}{^K}C", "one\r\ntwo\r\nthreene\r\ntw\r\n"},
        // Refused: the cursor inside the block; marks removed; overwrite mode.
        BlockCase{"{F7}{Down}{Down}{F8}{Up}{^K}Cx", "one\r\nxtwo\r\nthree\r\n"},
        BlockCase{"{F7}{Down}{F8}{^K}H{^K}Yx", "one\r\nxtwo\r\nthree\r\n"},
        BlockCase{"{F7}{Down}{F8}{ShiftF8}{^K}Yx", "one\r\nxtwo\r\nthree\r\n"},
        BlockCase{"{F7}{Down}{F8}{Down}{Ins}{^K}C{Ins}x", "one\r\ntwo\r\nxthree\r\n"},
        // Ctrl-Q B and Ctrl-Q K go to the block's ends.
        BlockCase{"{Right}{F7}{Down}{Right}{F8}{CtrlPgDn}{^Q}Bx{^Q}Ky", "oxne\r\ntwyo\r\nthree\r\n"}));

TEST_F(EditorTest, BlockIsShownInItsColour) {
  WriteFile("A.TXT", kThree);
  SmallWindow();
  std::vector<std::string> attrs;
  std::string status;
  Edit("A.TXT", Keys("{Right}{F7}{Down}{F8}") + Do([&] {
                  // Takes columns 2 to 8 of screen rows 3 to 5, seven by three cells, and turns
                  // each attribute into a letter: t for text, b for block.
                  attrs = grid::Attrs(2, 3, 8, 5, {{0x1E, 't'}, {0x71, 'b'}});
                  status = StatusRow();
                }) + Keys("{Esc}"));
  EXPECT_TRUE(grid::Same(attrs, {"tbbbbbb", "btttttt", "ttttttt"}));  // (1,2) up to (2,2): line 1 to its end
  EXPECT_EQ(status.substr(51, 5), "Block");
}

TEST_F(EditorTest, WriteAndReadBlockFiles) {
  WriteFile("A.TXT", kThree);
  Edit("A.TXT NOBACKUP", "{F7}{Down}{Down}{F8}{^K}WB.TXT{Enter}{^K}H{CtrlPgDn}{^K}RB{Enter}{^K}D");
  EXPECT_EQ(ReadFile("B.TXT"), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadFile("A.TXT"), "one\r\ntwo\r\none\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(Exists("B.BAK"));
}

TEST_F(EditorTest, ReadBlockOfAMissingFileAsksForAList) {
  WriteFile("A.TXT", kThree);
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{^K}RNOPE{Enter}") + Snap(&screen) + Keys("N{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "NOPE.TXT not found."));
  EXPECT_TRUE(BoxHasLine(screen, "Do you want a list of all files in the current directory? [Y/N]"));
  EXPECT_EQ(ReadFile("A.TXT"), kThree);
}

TEST_F(EditorTest, WritingABlockOverAFileAsksFirst) {
  WriteFile("A.TXT", kThree);
  WriteFile("B.TXT", "old\r\n");
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{F7}{Down}{F8}{^K}WB{Enter}") + Snap(&screen) + Keys("N{Esc}{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "File B.TXT exists. Overwrite [Y/N] ?"));
  EXPECT_EQ(ReadFile("B.TXT"), "old\r\n");
  // The second run loads A.TXT afresh, so the block has to be marked again before Y lets it
  // replace the old contents.
  Edit("A.TXT", "{F7}{Down}{F8}{^K}WB{Enter}Y{Esc}");
  EXPECT_EQ(ReadFile("B.TXT"), "one\r\n");
}

TEST_F(EditorTest, BlockBeyondTheLineLimitIsTooLong) {
  EditorMaxLines = 25;
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line" + std::to_string(i) + "\r\n";
  WriteFile("A.TXT", text);
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{Down}{F7}{^O}N20{Enter}{End}{F8}{CtrlPgUp}{^K}C") + Snap(&screen) + Keys("{Enter}{Esc}"));
  EditorMaxLines = 1024;
  EXPECT_TRUE(BoxHasLine(screen, "Block too long."));
  EXPECT_EQ(ReadFile("A.TXT"), text);
}

TEST_F(EditorTest, JoinPastTheLineLimitIsRefused) {
  WriteFile("A.TXT", std::string(200, 'a') + "\r\n" + std::string(100, 'b') + "\r\n");
  std::vector<std::string> screen;
  Edit("A.TXT WRAP", Keys("{End}{Del}") + Snap(&screen) + Keys("{Enter}{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "Line too long... Only 254 Characters possible."));
}

TEST_F(EditorTest, NoEditRefusesChangesButMoves) {
  WriteFile("A.TXT", kThree);
  SmallWindow();
  std::string status;
  Edit("A.TXT NOEDIT", Keys("x{Del}{^Y}{F7}{Down}{F8}{^K}Y{Enter}{ShiftF10}{Down}{End}") +
                           Do([&] { status = StatusRow(); }) + Keys("{Esc}"));
  EXPECT_EQ(status.substr(0, 31), "A.TXT        Line 3     Col 6  ");
  EXPECT_EQ(ReadFile("A.TXT"), kThree);
}

}  // namespace

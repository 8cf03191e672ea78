// MessageBox in its modes, buttons, time-out, placement and colour codes.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "testing/grid.h"

namespace {

using grid::Key;

// Runs MessageBox against a simulated screen and keyboard and compares what it draws, returns and
// leaves behind. MessageBox blocks until it is answered, so a test either queues the keys
// beforehand or registers steps that run while the box waits; such a step copies part of the
// screen and then types the next key. After the call the tests check the answer and often that the
// screen, window stack and colour stack are as before. The manual clock makes time-outs countable
// in ticks.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    grid::StartScreen();
    pc::SetManualClock(2026, 3, 2, 9, 30, 0);
  }
};

// Turns attribute bytes into letters so that expected colours can be written as pictures: 0F is
// the highlighted button, and F0 is the box colour 70 with the blink bit 80h set.
const std::map<uint8_t, char> kLegend = {{0x70, '.'}, {0x0F, 'S'}, {0x07, ' '}, {0x78, 'b'}, {0xF0, 'k'}};

TEST_F(Dialogs, YesNoBoxOnAColourScreen) {
  std::vector<std::string> text1, attrs1, text2, attrs2;
  // One step for each wait: the first copies the box with Yes highlighted and moves right, the
  // second copies the button rows with No highlighted and answers.
  grid::OnEachWait({[&] {
                      text1 = grid::Text(24, 9, 56, 14);
                      attrs1 = grid::Attrs(24, 9, 56, 14, kLegend);
                      grid::Type({grid::kRight});
                    },
                    [&] {
                      text2 = grid::Text(24, 12, 56, 13);
                      attrs2 = grid::Attrs(24, 12, 56, 13, kLegend);
                      grid::Type({grid::kEnter});
                    }});
  // Taken before the box opens, for the comparison after it has closed.
  auto before = grid::Snapshot();
  EXPECT_EQ(MessageBox("Include Article Summary Text?", "BUTTONS=Yes No"), 'N');
  EXPECT_TRUE(grid::Same(text1, {
                                    "┌───────────────────────────────┐",
                                    "│ Include Article Summary Text? │",
                                    "│                               │",
                                    "│          Yes ▄  No            │",
                                    "│           ▀▀▀▀                │",
                                    "└───────────────────────────────┘",
                                }));
  // The labels take 7 and 6 cells (word, one blank before, three after). Of the 31 inner cells 18
  // remain, 9 on each side, so the highlight starts at column 34. It leaves out the last two
  // blanks of the label, where the shadow goes.
  EXPECT_TRUE(grid::Same(attrs1, {
                                     ".................................",
                                     ".................................",
                                     ".................................",
                                     "..........SSSSS..................",
                                     ".................................",
                                     ".................................",
                                 }));
  EXPECT_TRUE(grid::Same(text2, {
                                    "│          Yes    No ▄          │",
                                    "│                  ▀▀▀          │",
                                }));
  EXPECT_TRUE(grid::Same(attrs2, {
                                     ".................SSSS............",
                                     ".................................",
                                 }));
  EXPECT_EQ(grid::Snapshot(), before) << "the box is gone";
  EXPECT_EQ(LastDialogLeft, 24);
  EXPECT_EQ(LastDialogTop, 9);
}

TEST_F(Dialogs, ButtonAnswers) {
  // A button answers with its first letter in upper case, whether by Enter or by typing the
  // letter; Esc gives 27.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    uint8_t result;
  } cases[] = {
      {"Enter at once", {grid::kEnter}, 'Y'},
      {"Right, Enter", {grid::kRight, grid::kEnter}, 'N'},
      {"Space moves right", {grid::kSpace, grid::kEnter}, 'N'},
      {"Right wraps", {grid::kRight, grid::kRight, grid::kEnter}, 'Y'},
      {"Left wraps", {grid::kLeft, grid::kEnter}, 'N'},
      {"typing n", {grid::Char('n')}, 'N'},
      {"other keys are ignored", {grid::Char('q'), grid::kUp, grid::Char('y')}, 'Y'},
      {"Esc", {grid::kEsc}, 27},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    grid::Type(c.keys);
    EXPECT_EQ(MessageBox("Include Article Summary Text?", "BUTTONS=Yes No"), c.result) << c.name;
    // No key may be left over: the box has to take each queued key, also those it ignores, and
    // stop at the one that answers.
    EXPECT_FALSE(KeyReady()) << c.name;
    EXPECT_EQ(WindowStackDepth(), 0) << c.name;
    EXPECT_EQ(ColorStackDepth(), 0) << c.name;
  }
}

TEST_F(Dialogs, MonochromeButtonsHaveNoShadow) {
  grid::StartScreen(/*mono=*/true);
  std::vector<std::string> text;
  // Copies the given rectangle at the first wait and then types the keys.
  grid::AtFirstWait(&text, 24, 12, 56, 13, {grid::kEnter});
  EXPECT_EQ(MessageBox("Include Article Summary Text?", "BUTTONS=Yes   no"), 'Y');
  // Labels " Yes  " and " no  " (11 cells), drawn without their last blank.
  EXPECT_TRUE(grid::Same(text, {"│           Yes   no            │", "│                               │"}));
}

struct LayoutCase {
  const char* name;
  std::string text, options;
  int left, top, right, bottom;
  std::vector<std::string> grid;
};

// The box is as wide as its longest line plus 4, for a blank and a border on each side: "Three
// lines" has 11 characters, which makes 15 columns, 33 to 47. Three lines plus two borders make
// rows 10 to 14.
TEST_F(Dialogs, LinesAndCentring) {
  const LayoutCase cases[] = {
      {"three lines, widest sets the width, not centred",
       "One;Three lines;Two",
       "",
       33,
       10,
       47,
       14,
       {"┌─────────────┐", "│ One         │", "│ Three lines │", "│ Two         │", "└─────────────┘"}},
      {"CENTERTEXT centres each line",
       "One;Three lines;Two CENTERTEXT",
       "",
       33,
       10,
       47,
       14,
       // "Two " keeps the blank that stood before the keyword.
       {"┌─────────────┐", "│     One     │", "│ Three lines │", "│    Two      │", "└─────────────┘"}},
      {"two lines with CENTERTEXT",
       "Invalid file.;Press any key... CENTERTEXT",
       "",
       30,
       10,
       50,
       13,
       {"┌───────────────────┐", "│   Invalid file.   │", "│ Press any key...  │", "└───────────────────┘"}},
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    std::vector<std::string> seen;
    grid::AtFirstWait(&seen, c.left, c.top, c.right, c.bottom, {grid::Char('k')});
    // Without buttons or accepted letters the first key typed is the answer, in upper case.
    EXPECT_EQ(MessageBox(c.text, c.options), 'K') << c.name;
    EXPECT_TRUE(grid::Same(seen, c.grid)) << c.name;
  }
}

TEST_F(Dialogs, Mode0LeavesTheBoxUntilTheNextCall) {
  auto before = grid::Snapshot();
  // The mode is a single byte in the option string. It is built with a count because the literal
  // "\0" would convert to an empty string.
  EXPECT_EQ(MessageBox("Removing deleted records.", std::string(1, '\0')), 0);
  EXPECT_EQ(OpenDialogCount(), 1);
  EXPECT_EQ(grid::RowBytes(12, 28, 52), "Removing deleted records.");
  // 0x2020 is the shape of the hidden cursor.
  EXPECT_NE(pc::CursorShape(), 0x2020) << "mode 0 restores the cursor";
  CloseDialog();
  EXPECT_EQ(OpenDialogCount(), 0);
  EXPECT_EQ(grid::Snapshot(), before);

  EXPECT_EQ(MessageBox("Working", std::string(1, '\1')), 0);
  EXPECT_EQ(pc::CursorShape(), 0x2020) << "mode 1 keeps it hidden";
  grid::Type({grid::kEnter});
  // Two things at once: the box left by mode 1 is closed first, and the new one waits for a key
  // and returns Enter as 13.
  EXPECT_EQ(MessageBox("Next", ""), 13);
  EXPECT_EQ(OpenDialogCount(), 0);
  EXPECT_EQ(grid::Snapshot(), before) << "the next MessageBox removed the open box first";
  CloseDialog();  // nothing open: nothing happens
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Dialogs, TimeOut) {
  uint32_t start = pc::TickCount();
  // Nobody types, so the box closes by itself and returns 0.
  EXPECT_EQ(MessageBox("Saved.TIMEOUT=5 ", ""), 0);
  uint32_t waited = pc::TickCount() - start;
  EXPECT_GE(waited, 91u);  // 5 x 182 / 10 ticks
  // A few ticks of slack, since the box notices the deadline only when its waiting loop comes
  // round.
  EXPECT_LE(waited, 95u);

  // A key before the deadline answers.
  grid::OnEachWait({[] { pc::AdvanceClockTicks(40); }, [] { grid::Type({grid::Char('z')}); }});
  // The first wait uses up 40 of the 91 ticks, so the key typed at the second is still in time.
  EXPECT_EQ(MessageBox("Saved.TIMEOUT=5 ", ""), 'Z');

  // Without a blank within six characters the digits stay and the time-out is 0.
  std::vector<std::string> seen;
  start = pc::TickCount();
  // No key is typed here; the box must end through its zero time-out, yet be drawn and waited on
  // once.
  grid::AtFirstWait(&seen, 1, 12, 80, 12, {});
  EXPECT_EQ(MessageBox("Late TIMEOUT=1234567", ""), 0);
  EXPECT_NE(seen.size(), 0u);
  EXPECT_NE(seen[0].find("Late 1234567"), std::string::npos) << seen[0];
}

TEST_F(Dialogs, AcceptedAnswers) {
  // Only the letters of the option string are accepted: a, q and even Enter are passed over until
  // n comes. The option letters may be in either case.
  grid::Type({grid::Char('a'), grid::Char('q'), grid::kEnter, grid::Char('n')});
  EXPECT_EQ(MessageBox("Abort Pack? [y/n] ", "YN"), 'N');
  EXPECT_FALSE(KeyReady());
  grid::Type({grid::Char('y')});
  EXPECT_EQ(MessageBox("Abort Pack? [y/n] ", "yn"), 'Y');
  grid::Type({{0, pc::kScanF1}});  // F1 with an empty option string: 128 + scan
  // Extended keys have no character, so they are told apart by adding 128 to the scan code: 128 +
  // 59 = 187.
  EXPECT_EQ(MessageBox("Any key", ""), 128 + 0x3B);
  // With nothing to show there is no box and no wait, so no key is queued.
  EXPECT_EQ(MessageBox("", ""), 0) << "empty text";
  EXPECT_EQ(MessageBox("CENTERTEXT", ""), 0) << "empty after the keywords";
}

TEST_F(Dialogs, PressAnyKeyModes) {
  struct Case {
    char mode;
    bool blink;
  } cases[] = {{2, false}, {3, false}, {4, true}};
  for (const auto& c : cases) {
    grid::StartScreen();
    std::vector<std::string> seen, attrs;
    // "Short" is 5 wide: the box takes the prompt's 18.
    grid::AtFirstWait(&seen, 30, 11, 51, 13, {grid::Char('x')}, &attrs, kLegend);
    EXPECT_EQ(MessageBox("Short", std::string(1, c.mode)), 'X') << int(c.mode);
    EXPECT_TRUE(grid::Same(seen, {"┌────────────────────┐", "│       Short        │", "└─ Press any key... ─┘"}))
        << int(c.mode);
    // The bottom border without its corner and first line cell: exactly the 18 cells of the
    // prompt.
    EXPECT_EQ(attrs[2].substr(2, 18), std::string(18, c.blink ? 'k' : '.')) << int(c.mode);
  }
}

TEST_F(Dialogs, ScrollingPromptRotates) {
  std::vector<std::string> first, later;
  // The three empty steps let the prompt move on before the fifth wait copies the same cells
  // again.
  grid::OnEachWait({[&] { first = grid::Text(32, 13, 49, 13); }, [] {}, [] {}, [] {},
                    [&] {
                      later = grid::Text(32, 13, 49, 13);
                      grid::Type({grid::kEnter});
                    }});
  MessageBox("Short", std::string(1, '\3'));
  EXPECT_TRUE(grid::Same(first, {" Press any key... "}));
  // Stops here if the box waited fewer than five times, because the next lines index into later.
  ASSERT_EQ(later.size(), 1u);
  EXPECT_NE(later[0], first[0]);
  EXPECT_NE(later[0].find("any key"), std::string::npos);
}

TEST_F(Dialogs, BoxMovedUpToFitAndCentredAgain) {
  // Five lines and two borders need 7 rows; from row 20 they would end on row 26, so the box moves
  // up to 19.
  SetDialogFrame(20, 1, "");
  EXPECT_EQ(LastDialogTop, 20);
  std::vector<std::string> seen;
  grid::AtFirstWait(&seen, 1, 19, 80, 25, {grid::kEnter});
  MessageBox("1;2;3;4;5", "");
  EXPECT_EQ(LastDialogTop, 19) << "bottom border on the last row";
  EXPECT_NE(seen[0].find("┌"), std::string::npos);
  EXPECT_NE(seen[6].find("└"), std::string::npos);
  // 255 asks for centring again: (25 - 7) / 2 gives row 9.
  SetDialogFrame(255, 1, "");
  grid::Type({grid::kEnter});
  MessageBox("1;2;3;4;5", "");
  EXPECT_EQ(LastDialogTop, 9);
}

TEST_F(Dialogs, ButtonRowIsKeptInsideTheScreen) {
  // A label is " " + word + 3 blanks. The row keeps to the 76 columns inside
  // a box: a button that would make it longer is left out, so the box never
  // runs off the screen.
  struct Case {
    int word_length, buttons;  // eleven words A.. of this length; how many fit
    int left;                  // the box's left border
  } cases[] = {
      {15, 4, 1},  // 4 x 19 = 76: the widest box, columns 1 to 80
      {16, 3, 9},  // 4 x 20 = 80 would not fit: three buttons
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    std::string options = "BUTTONS=";
    // Each word repeats its own letter, so its button answers to that letter and is easy to find
    // in the copied row.
    for (char ch = 'A'; ch <= 'K'; ++ch) options += std::string(c.word_length, ch) + " ";
    grid::Fill('z', 0x07);
    const char missing = static_cast<char>('A' + c.buttons);
    const char last = static_cast<char>('A' + c.buttons - 1);
    std::vector<std::string> seen;
    // The letter of the first button left out comes first and must be ignored; if it answered, the
    // result would not be last.
    grid::AtFirstWait(&seen, 1, 9, 80, 14, {grid::Char(missing), grid::Char(last)});
    EXPECT_EQ(MessageBox("Wide", options), last) << c.word_length << ": " << missing << " is no button";
    ASSERT_EQ(seen.size(), 6u);
    // Three buttons of 20 cells and the 4 frame cells make 64 columns, leaving 8 on each side, so
    // the box starts in column 9.
    EXPECT_EQ(LastDialogLeft, c.left) << c.word_length;
    EXPECT_NE(seen[0].find("┌"), std::string::npos) << seen[0];
    EXPECT_NE(seen[3].find(std::string(c.word_length, last)), std::string::npos) << seen[3];
    EXPECT_EQ(seen[3].find(std::string(c.word_length, missing)), std::string::npos) << seen[3];
    // Read after the box has closed: row 8 was never covered, and row 9, which held the top
    // border, must have its fill back.
    EXPECT_TRUE(grid::Same(grid::Text(1, 8, 80, 9), {std::string(80, 'z'), std::string(80, 'z')}))
        << c.word_length << ": the rows around the box";
  }
}

TEST_F(Dialogs, AWideBoxGivesBackOnlyTheCellsItCovered) {
  // A box from column 1 to 80 (rows 9-14, shadow row 15): the cells after
  // the end of row 15 are no part of it. What is written there while the box
  // is up (here a clock-like text on row 16) stays after the box is removed.
  std::string options = "BUTTONS=";
  for (char ch = 'A'; ch <= 'D'; ++ch) options += std::string(15, ch) + " ";
  grid::Fill('z', 0x07);
  grid::OnEachWait({[] {
    // Two characters, because a shadow saved two columns beyond column 80 would run on into
    // columns 1 and 2 of the next row, and closing the box would overwrite them.
    FastWrite("12", 16, 1, 0x70);
    grid::Type({grid::kEnter});
  }});
  EXPECT_EQ(MessageBox("Wide", options), 'A');
  EXPECT_EQ(LastDialogLeft, 1);
  EXPECT_EQ(grid::RowBytes(16, 1, 3), "12z");
  EXPECT_EQ(grid::RowBytes(15, 1, 80), std::string(80, 'z'));
}

TEST_F(Dialogs, MoreLinesThanTheScreenHolds) {
  // 30 lines: the box takes the whole height (23 lines between its borders)
  // and is removed again afterwards.
  std::string text;
  for (int i = 1; i <= 30; ++i) text += (i > 1 ? ";L" : "L") + std::to_string(i);
  grid::Fill('z', 0x07);
  auto before = grid::Snapshot();
  std::vector<std::string> seen;
  grid::AtFirstWait(&seen, 37, 1, 43, 25, {grid::kEnter});
  EXPECT_EQ(MessageBox(text, ""), 13);
  // Guards the indexed checks below, which reach up to the last row.
  ASSERT_EQ(seen.size(), 25u);
  EXPECT_EQ(seen[0], "┌─────┐");
  EXPECT_EQ(seen[1], "│ L1  │");
  // 25 rows less two borders hold 23 lines; L24 and later are not shown.
  EXPECT_EQ(seen[23], "│ L23 │");
  EXPECT_EQ(seen[24], "└─────┘");
  EXPECT_EQ(LastDialogTop, 1);
  EXPECT_EQ(grid::Snapshot(), before) << "the box is gone";
}

TEST_F(Dialogs, RowFirstCallerGetsItsOwnCoordinates) {
  SetRowColOrder(1);
  SetDialogFrame(4, 1, "");  // row-first top 4 is row 5
  grid::Type({grid::kEnter});
  MessageBox("Hello", "");
  EXPECT_EQ(LastDialogTop, 4);
  // The five letters start in column 38 and the border stands two columns before it, in 36; the
  // last 1 is taken off because row-first positions count from 0.
  EXPECT_EQ(LastDialogLeft, 38 - 2 - 1);
  EXPECT_TRUE(RowColOrder);
  EXPECT_EQ(grid::Text(1, 5, 80, 5)[0].find("┌") != std::string::npos, false) << "nothing left over";
}

TEST_F(Dialogs, ColourCodesInALine) {
  SetDialogColors(0, 7, 0, 7);
  SetActiveGetColor(14, 1);
  const char raw[] = "\0A\1B\2C\3D\0E\4F\0\5G";
  // The length is given explicitly because the text contains zero bytes, at which a plain
  // conversion would stop; the 1 drops the literal's own terminator.
  std::string line(raw, sizeof raw - 1);
  std::vector<std::string> attrs, text;
  grid::AtFirstWait(&text, 37, 12, 43, 12, {grid::kEnter}, &attrs,
                    {{0x70, '.'}, {0x78, 'b'}, {0x1E, 'g'}, {0xF0, 'k'}, {0x07, 'i'}});
  MessageBox(line, "");
  EXPECT_TRUE(grid::Same(text, {"ABCDEFG"}));
  // The codes take no cell themselves. 1 brightens the text (78) and 2 ends that; 3 takes the
  // active get colour (1E), 4 sets the blink bit (F0) and 5 swaps the box's 0 on 7 to 07. A 0
  // returns to the box colour.
  EXPECT_TRUE(grid::Same(attrs, {".b.g.ki"}));
}

TEST_F(Dialogs, DialogStyleTitleAndColours) {
  SetDialogFrame(255, 0x82, "Note");
  SetDialogColors(15, 1, 14, 1);
  std::vector<std::string> text, attrs;
  // Two columns and one row more than the box itself, to take in its shadow.
  grid::AtFirstWait(&text, 34, 11, 48, 14, {grid::kEnter}, &attrs,
                    {{0x1F, 'f'}, {0x1E, 't'}, {0x07, ' '}, {0x08, 's'}});
  MessageBox("A message", "");
  // "Note" leaves 7 of the 11 inner cells, and the odd one goes to the left: four line cells
  // before the title, three after.
  EXPECT_TRUE(grid::Same(text, {"╔════Note═══╗  ", "║ A message ║  ", "╚═══════════╝  ", "               "}));
  // Text colour covers just the 9 cells of the line; the blanks beside it belong to the frame. The
  // shadow starts one row down and two columns in.
  EXPECT_TRUE(grid::Same(attrs, {"fffffffffffff  ", "fftttttttttffss", "fffffffffffffss", "  sssssssssssss"}));
}

// ---- Progress window ----------------------------------------------------------

class Progress : public ::testing::Test {
 protected:
  // The bar advances by record reads and not by time, so no clock is set here as it is for
  // Dialogs.
  void SetUp() override { grid::StartScreen(); }
};

}  // namespace

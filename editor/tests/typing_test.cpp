// Typing, Enter, Tab, deleting and joining: keys in, the saved file and the
// screen out.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "platform/terminal.h"
#include "testing/bytes.h"

using testing_support::Shown;

namespace {

struct KeyCase {
  const char* keys;
  const char* file;  // what Ctrl-K D saves
};

class Typing : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Typing, SavedTextFollowsTheKeys) {
  const KeyCase& c = GetParam();
  Edit("A.TXT", std::string(c.keys) + "{^K}D");
  EXPECT_EQ(ReadFile("A.TXT"), c.file) << "keys " << c.keys << " gave " << Shown(ReadFile("A.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    ::testing::Values(
        KeyCase{"abc", "abc\r\n"}, KeyCase{"abc{Enter}def", "abc\r\ndef\r\n"},
        KeyCase{"  abc{Enter}def", "  abc\r\n  def\r\n"},    // Enter indents like the line above
        KeyCase{"abcd{Left}{Left}{Enter}", "ab\r\ncd\r\n"},  // split at the cursor
        KeyCase{"abcd{Left}{Left}{^N}X", "abX\r\ncd\r\n"},   // Ctrl-N stays on the first part
        KeyCase{"abc{Left}{Left}X", "aXbc\r\n"}, KeyCase{"abc{Ins}{Home}XY", "XYc\r\n"},  // overwrite
        KeyCase{"abc{Ins}{Enter}d", "abc\r\nd\r\n"},                                      // overwrite: Enter only moves
        KeyCase{"abc{BS}", "ab\r\n"}, KeyCase{"abc\x7f", "ab\r\n"},                       // code 127 acts as Backspace
        KeyCase{"abc{Enter}def{Home}{BS}", "abcdef\r\n"},                                 // Backspace at column 1 joins
        KeyCase{"{BS}x", "x\r\n"},  // nothing at the start of the text
        KeyCase{"abc{Home}{Del}", "bc\r\n"},
        KeyCase{"abc{Enter}def{Up}{End}{Del}", "abc\r\ndef\r\n"},           // Del past the end: no join without wrap
        KeyCase{"abc   ", "abc\r\n"},                                       // trailing blanks are not kept
        KeyCase{"abc{Right}{Right}{Right}d", "abc   d\r\n"},                // typing past the end fills with blanks
        KeyCase{"one two{Home}{^T}", " two\r\n"},                           // Ctrl-T: the word
        KeyCase{"ab12cd ef{Home}{^T}", " ef\r\n"},                          // digits are word characters
        KeyCase{"1990s x{Home}{^T}", " x\r\n"},                             // a word may start with one
        KeyCase{"one   two{Home}{Right}{Right}{Right}{^T}", "onetwo\r\n"},  // Ctrl-T on blanks: the blanks
        KeyCase{"a,b{Home}{Right}{^T}", "ab\r\n"},                          // Ctrl-T on a sign: that sign
        KeyCase{"ab{Enter}cd{Up}{End}{^T}", "abcd\r\n"},                    // Ctrl-T past the end joins
        KeyCase{"ab{Enter}{Enter}cd{Up}{^T}", "ab\r\ncd\r\n"},              // Ctrl-T deletes an empty line
        KeyCase{"ab{Enter}cd{Enter}ef{Up}{^Y}", "ab\r\nef\r\n"},            // Ctrl-Y deletes the line
        KeyCase{"ab   cd{Enter}{Tab}x", "ab   cd\r\n     x\r\n"},           // Tab to the next word above
        KeyCase{"ab{Enter}{Tab}{Tab}x", "ab\r\nx\r\n"},                     // beyond the line above: no move
        KeyCase{"{Tab}x", "x\r\n"},                                         // line 1: nothing
        KeyCase{"ab{^P}{^A}", "ab\x01\r\n"},                                // Ctrl-P types the next key
        KeyCase{"ab{^P}{Enter}c", "abc\r\n"},                               // ... but not 13
        KeyCase{"\x81\x94\xE1", "\x81\x94\xE1\r\n"},                        // characters above 127 are typed
        KeyCase{"ab{Enter}cd{CtrlPgUp}X", "Xab\r\ncd\r\n"}, KeyCase{"ab cd ef{CtrlLeft}X", "ab cd Xef\r\n"},
        KeyCase{"ab cd ef{Home}{CtrlRight}X", "ab Xcd ef\r\n"},
        KeyCase{"ab{Enter}cd{Home}{CtrlLeft}X", "abX\r\ncd\r\n"},      // word left at column 1: end of the line above
        KeyCase{"ab{Enter}cd{Up}{End}{CtrlRight}X", "ab\r\nXcd\r\n"},  // word right at the end: next line
        KeyCase{"{^Q}Rx", "x\r\n"},                                    // Ctrl-Q R: top
        KeyCase{"ab{Enter}cd{^O}N1{Enter}X", "Xab\r\ncd\r\n"}));       // Ctrl-O N: go to a line

TEST_F(EditorTest, ScreenShowsTextStatusAndColours) {
  SmallWindow();
  std::vector<std::string> rows, attrs;
  std::string status;
  Edit("A.TXT", Keys("hello{Enter}world") + Do([&] {
                  rows = TextRows();
                  status = StatusRow();
                  attrs = grid::Attrs(1, 1, 80, 3, {{0x1E, 't'}, {0x17, 's'}});
                }) + Keys("{Esc}Y"));
  std::string blank(78, ' ');
  EXPECT_TRUE(grid::Same(rows, {"hello" + std::string(73, ' '), "world" + std::string(73, ' '), blank, blank, blank}));
  EXPECT_EQ(status, "A.TXT        Line 2     Col 6   Insert    Wrap OFF      " + std::string(22, ' '));
  // Frame and status line in 7 on 1, text in 14 on 1.
  EXPECT_EQ(attrs[0], std::string(80, 's'));
  EXPECT_EQ(attrs[1], std::string(80, 's'));
  EXPECT_EQ(attrs[2], "s" + std::string(78, 't') + "s");
  EXPECT_FALSE(Exists("A.TXT"));  // abandoned
}

TEST_F(EditorTest, TypingAtTheLineLimitIsRefusedWithTwoTones) {
  std::string line(254, 'x');
  Edit("A.TXT", line + "y{^K}D");
  EXPECT_EQ(ReadFile("A.TXT"), line + "\r\n");
  auto tones = pc::TonesPlayed();
  ASSERT_GE(tones.size(), 2u);
  EXPECT_EQ(tones[tones.size() - 2].hz, 990);
  EXPECT_EQ(tones[tones.size() - 1].hz, 770);
  EXPECT_EQ(tones.back().ms, 30);
}

TEST_F(EditorTest, ALongLineLoadsCutTo255) {
  WriteFile("L.TXT", std::string(300, 'x') + "\r\nend\r\n");
  SmallWindow();
  std::string status;
  Edit("L.TXT", Keys("{End}") + Do([&] { status = StatusRow(); }) + Keys("z{Home}{Enter}{^K}D"));
  EXPECT_EQ(status.substr(0, 32), "L.TXT        Line 1     Col 256 ");
  // The z at column 256 was refused; the line keeps 255 characters.
  EXPECT_EQ(ReadFile("L.TXT"), "\r\n" + std::string(255, 'x') + "\r\nend\r\n");
}

TEST_F(EditorTest, KeyWithoutFunctionSoundsTheTone) {
  Edit("A.TXT", "{^K}Z{^J}x{Esc}Y");
  auto tones = pc::TonesPlayed();
  int buzz = 0;
  for (auto t : tones) buzz += t.hz == 2200 && t.ms == 30;
  EXPECT_EQ(buzz, 2);
}

}  // namespace

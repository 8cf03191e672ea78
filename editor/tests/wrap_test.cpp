// Word wrap while typing, soft returns, and reformatting a paragraph.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "testing/bytes.h"

using testing_support::Shown;

namespace {

struct WrapCase {
  const char* options;
  const char* before;  // file content before the edit ("" = new file)
  const char* keys;
  const char* after;  // file content after Ctrl-K D
};

class Wrap : public EditorTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrap, TextAfterTheKeys) {
  const WrapCase& c = GetParam();
  if (*c.before) WriteFile("W.TXT", c.before);
  Edit(std::string("W.TXT ") + c.options, std::string(c.keys) + "{^K}D");
  EXPECT_EQ(ReadFile("W.TXT"), c.after) << c.options << " / " << Shown(c.keys) << " gave " << Shown(ReadFile("W.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wrap,
    ::testing::Values(
        // Typing at the wrap width breaks before the word being typed.
        WrapCase{"WRAP=10", "", "aaa bbb ccc", "aaa bbb\r\nccc\r\n"},
        WrapCase{"WRAP=10", "", "aaaa bbbbb ", "aaaa\r\nbbbbb\r\n"},
        WrapCase{"WRAP=10", "", "abcdefghijk", "abcdefghij\r\nk\r\n"},  // a word from column 1: at the cursor
        WrapCase{"WRAP=10", "", "  aa bb cc", "  aa bb\r\n  cc\r\n"},   // the new line is indented
        WrapCase{"", "", "aaa bbb ccc", "aaa bbb ccc\r\n"},             // no wrap without WRAP
        // A soft return stays at the end of its line and goes when the line is joined.
        WrapCase{"WRAP", "abc\x8D\r\ndef\r\n", "{End}x", "abcx\x8D\r\ndef\r\n"},
        WrapCase{"WRAP", "abc\x8D\r\ndef\r\n", "{End}{Del}", "abcdef\r\n"},
        WrapCase{"WRAP", "abc\r\ndef\r\n", "{End}{Del}", "abcdef\r\n"},  // Del past the end joins with wrap on
        // Reformat (Ctrl-B).
        WrapCase{"WRAP=11", "aaa bbb\r\nccc ddd eee\r\n\r\nzzz\r\n", "{^B}", "aaa bbb ccc\r\nddd eee\r\n\r\nzzz\r\n"},
        WrapCase{"WRAP=8", "aaa bbb ccc ddd eee fff\r\n", "{^B}", "aaa bbb\r\nccc ddd\r\neee fff\r\n"},
        WrapCase{"WRAP=20", "a\r\n   b\r\nc\r\n", "{^B}", "a b c\r\n"},  // leading blanks of joined lines go
        WrapCase{"WRAP=6", "abcdefghijkl\r\naa\r\nbb cc\r\n", "{^B}",
                 "abcdefghijkl\r\naa bb\r\ncc\r\n"},                         // unbreakable line passed over
        WrapCase{"", "aaa bbb\r\nccc\r\n", "{^B}x", "xaaa bbb\r\nccc\r\n"},  // wrap off: Ctrl-B does nothing
        WrapCase{"WRAP=40", "aaa bbb ccc ddd\r\n", "{^O}R8{Enter}",
                 "aaa bbb\r\nccc ddd\r\n"},  // Ctrl-O R sets the width and reformats
        WrapCase{"WRAP=40", "aaa bbb ccc ddd\r\n", "{^O}R1{Enter}8{Enter}",
                 "aaa bbb\r\nccc ddd\r\n"},  // asked again until 2..128
        WrapCase{"", "aaa\r\nbbb\r\n", "{^O}W{^B}", "aaa bbb\r\n"},
        // Word right stops at the wrap width (X typed there then wraps).
        WrapCase{"WRAP=5", "abcdefgh ij\r\n", "{CtrlRight}X", "abcdX\r\nefgh ij\r\n"},
        WrapCase{"", "abcdefgh ij\r\n", "{CtrlRight}X", "abcdefgh Xij\r\n"}));  // Ctrl-O W switches wrap on

TEST_F(EditorTest, SoftReturnIsNotShown) {
  WriteFile("S.TXT", "abc\x8D\r\n");
  SmallWindow();
  std::vector<std::string> rows;
  Edit("S.TXT WRAP", Keys("") + Do([&] { rows = TextRows(); }) + Keys("{Esc}"));
  EXPECT_EQ(rows[0], "abc" + std::string(75, ' '));
}

TEST_F(EditorTest, RulerShowsTensAndTheWrapWidth) {
  SmallWindow();
  std::vector<std::string> ruler;
  Edit("R.TXT WRAP=25 RULER", Keys("") + Do([&] { ruler = grid::Text(2, 7, 79, 7); }) + Keys("{Esc}"));
  std::string expected;
  for (int c = 1; c <= 78; ++c) {
    std::string ch = c % 10 == 0 ? std::string(1, char('0' + (c / 10) % 10)) : "\u2219";
    if (c == 25) ch = "]";
    expected += ch;
  }
  EXPECT_EQ(ruler[0], expected);
}

}  // namespace

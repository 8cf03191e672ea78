// The text helpers: blanks trimmed and padded, ASCII upper case.
#include <gtest/gtest.h>

#include "runtime/text.h"

namespace {

TEST(Text, TrimPadAndUpper) {
  struct Case {
    const char* in;
    const char* left;
    const char* right;
    const char* both;
    const char* upper;
    const char* pad_right6;
    const char* pad_left6;
    const char* fit6;
  } cases[] = {
      {"", "", "", "", "", "      ", "      ", "      "},
      {"   ", "", "", "", "   ", "      ", "      ", "      "},
      {" ab c ", "ab c ", " ab c", "ab c", " AB C ", " ab c ", " ab c ", " ab c "},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t", "\tX\t", "\tx\t   ", "   \tx\t", "\tx\t   "},
      {"Zz\x84q", "Zz\x84q", "Zz\x84q", "Zz\x84q", "ZZ\x84Q", "Zz\x84q  ", "  Zz\x84q", "Zz\x84q  "},
      {"sixsix", "sixsix", "sixsix", "sixsix", "SIXSIX", "sixsix", "sixsix", "sixsix"},
      {"longer text", "longer text", "longer text", "longer text", "LONGER TEXT", "longer text", "longer text",
       "longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\"");
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
    EXPECT_EQ(TrimBlanks(c.in), c.both);
    EXPECT_EQ(UpperAscii(c.in), c.upper);
    EXPECT_EQ(PadRight(c.in, 6), c.pad_right6);
    EXPECT_EQ(PadLeft(c.in, 6), c.pad_left6);
    EXPECT_EQ(FitWidth(c.in, 6), c.fit6);
  }
}

// TrimAny strips exactly the characters it is given, on both sides only;
// LowerAscii lowers A-Z and nothing else.
TEST(Text, TrimAnyAndLowerAscii) {
  struct Case {
    const char* in;
    const char* chars;
    const char* trimmed;
    const char* lower;
  } cases[] = {
      {"", " \t", "", ""},
      {" \t \r\n", " \t\r\n", "", " \t \r\n"},
      {" \tA b\t\r\n", " \t", "A b\t\r\n", " \ta b\t\r\n"},
      {"\r\n A\tb \r\n", " \t\r\n", "A\tb", "\r\n a\tb \r\n"},
      {"xxAxBxx", "x", "AxB", "xxaxbxx"},
      {"Zz\x8E\x99", " ", "Zz\x8E\x99", "zz\x8E\x99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\"");
    EXPECT_EQ(TrimAny(c.in, c.chars), c.trimmed);
    EXPECT_EQ(LowerAscii(c.in), c.lower);
  }
}

}  // namespace

// Upper and AppendUpper raise every character as UpCase does, wherever it
// stands in the text (the fast path takes eight ASCII characters at a time),
// and cut at 255.
TEST(Text, UpperRaisesEveryCharacterAsUpCase) {
  for (int c = 0; c < 256; ++c) {
    for (size_t at : {size_t(0), size_t(5), size_t(7), size_t(8), size_t(15), size_t(19)}) {
      std::string text = "abc xyz `{@[ mnopqr";  // the letters and their neighbours
      text[at] = char(c);
      std::string expected = text;
      for (char& ch : expected) ch = UpCase(ch);
      SCOPED_TRACE("character " + std::to_string(c) + " at " + std::to_string(at));
      EXPECT_EQ(Upper(text), expected);
      std::string appended = "Key:";
      AppendUpper(appended, text);
      EXPECT_EQ(appended, "Key:" + expected);
    }
  }
  EXPECT_EQ(Upper(std::string(300, 'q')), std::string(255, 'Q'));
  std::string two = "x";
  AppendUpper(two, std::string(300, 'a'));
  EXPECT_EQ(two, "x" + std::string(255, 'A'));
}

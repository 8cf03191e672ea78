// The pure rules of pictures: character checks, default pictures, editing in
// a template, choices, number texts, date and time checks, national rows.
#include "form/picture.h"

#include "form/form.h"
#include "form/tests/fixture.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "screen/dialogs.h"

using namespace formpic;

namespace {

class PictureTest : public FormTest {};

TEST_F(PictureTest, TemplateCharactersAgainstKeys) {
  struct Case {
    char t;
    const char* accepted;
    const char* refused;
    bool upper;
  };
  // The bytes from 0x80 up mark edges of what 'A' accepts: 0x9A passes and 0x9B does not, 0xA7
  // passes and 0xA8 does not.
  const Case cases[] = {
      {'9', "0123456789 ", "a-.+X", false},
      {'#', "0123456789 -.", "a+,X", false},
      {'A', "AZaz\x80\x9a\xa0\xa7", "09 -.\x9b\xa8", true},
      {'a', "AZaz\x81", "09 -", false},
      {'L', "FNTYfnty", "ASJ1 ", false},
      {'Y', "NYny", "TFtf1 ", true},
      {'X', "a1 -~\xe1", "", false},
      {'x', "a1 -~", "", false},
      {'!', "a1 -~", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("template ") + c.t);
    EXPECT_TRUE(IsTemplateChar(c.t));
    EXPECT_EQ(TemplateForcesUpper(c.t), c.upper);
    // The cast matters for characters from 0x80 up, which are negative where plain char is signed.
    // An empty refused string, as in the 'X' row, runs no check.
    for (const char* p = c.accepted; *p; ++p)
      EXPECT_TRUE(TemplateAccepts(c.t, static_cast<uint8_t>(*p))) << "key " << *p;
    for (const char* p = c.refused; *p; ++p)
      EXPECT_FALSE(TemplateAccepts(c.t, static_cast<uint8_t>(*p))) << "key " << *p;
  }
  for (char lit : {'-', '/', '(', 'y', 'Z', ' '}) EXPECT_FALSE(IsTemplateChar(lit)) << lit;
}

TEST_F(PictureTest, TemplateCharactersFollowTheNationalSettings) {
  // Country 5 uses J and R for true and a decimal comma, so the same template characters now take
  // other keys; T, Y and the point, accepted in the table above, are refused.
  SetCountry(5);
  EXPECT_TRUE(TemplateAccepts('L', 'j'));
  EXPECT_TRUE(TemplateAccepts('L', 'R'));
  EXPECT_FALSE(TemplateAccepts('L', 'T'));
  EXPECT_TRUE(TemplateAccepts('Y', 'J'));
  EXPECT_FALSE(TemplateAccepts('Y', 'Y'));
  EXPECT_TRUE(TemplateAccepts('#', ','));
  EXPECT_FALSE(TemplateAccepts('#', '.'));
}

TEST_F(PictureTest, TypeChecks) {
  struct Case {
    uint8_t type;
    const char* accepted;
    const char* refused;
  };
  const Case cases[] = {
      {kGetLogical, "FNTYfnty", "XJ1 "}, {kGetByte, "0129 ", "-.a"},   {kGetWord, "0129 ", "-.a"},
      {kGetInteger, "09 -", ".a+"},      {kGetShortInt, "09 -", ".a"}, {kGetLongInt, "09 -", ".a"},
      {kGetReal, "09 -.", ",a"},         {kGetString, "a9 -.,~", ""},  {kGetChar, "a9 -.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    // TypeAccepts gets no position, so a minus passes for a signed type wherever it is typed.
    // Rules about where a sign may stand cannot be decided by this call.
    for (const char* p = c.accepted; *p; ++p) EXPECT_TRUE(TypeAccepts(c.type, *p)) << *p;
    for (const char* p = c.refused; *p; ++p) EXPECT_FALSE(TypeAccepts(c.type, *p)) << *p;
  }
}

TEST_F(PictureTest, DefaultPictures) {
  struct Case {
    int format;
    bool century;
    const char* picture;
  };
  // Century adds two digits to the year group, whose place depends on the format: format 1 begins
  // with the year, so 99.99.99 becomes 9999.99.99, while 0, 2, 3 and 5 grow at the end.
  const Case dates[] = {
      {0, false, "99/99/99"}, {0, true, "99/99/9999"}, {1, false, "99.99.99"}, {1, true, "9999.99.99"},
      {2, false, "99/99/99"}, {2, true, "99/99/9999"}, {3, false, "99-99-99"}, {3, true, "99-99-9999"},
      {4, false, "99.99.99"}, {5, true, "99.99.9999"}, {6, false, "99.99.99"}, {7, false, ""},
  };
  for (const Case& c : dates)
    EXPECT_EQ(DefaultDatePicture(c.format, c.century), c.picture) << c.format << " " << c.century;
  EXPECT_EQ(DefaultTimePicture(5), "99:99");
  EXPECT_EQ(DefaultTimePicture(8), "99:99:99");
  // The width includes the separator: 8 columns less 2 decimals less 1 separator leave 5 places in
  // front. Without decimals there is no separator and all 6 columns are places.
  EXPECT_EQ(DefaultRealPicture(8, 2, '.'), "#####.##");
  EXPECT_EQ(DefaultRealPicture(8, 2, ','), "#####,##");
  EXPECT_EQ(DefaultRealPicture(6, 0, '.'), "######");
}

TEST_F(PictureTest, EditingInsideATemplate) {
  const std::string t = "99-9999";
  struct Case {
    const char* name;
    std::string before;
    int pos;
    char op;  // i insert, o overwrite, d delete, y blank to end, w delete word
    char ch;
    std::string after;
  };
  // Edits stay inside the segment between literals. Inserting 0 at position 0 of 12-1991 moves the
  // 1 right, pushes the 2 out and leaves 1991 alone; deleting there pulls the 2 left and puts a
  // blank before the hyphen.
  const Case cases[] = {
      {"insert drops the segment's last digit", "12-1991", 0, 'i', '0', "01-1991"},
      {"insert in the second segment", "12-1991", 3, 'i', '0', "12-0199"},
      {"overwrite", "12-1991", 1, 'o', '5', "15-1991"},
      {"delete pulls the segment left", "12-1991", 0, 'd', 0, "2 -1991"},
      {"delete in the last segment", "12-1991", 4, 'd', 0, "12-191 "},
      {"Ctrl-Y keeps the literals", "12-1991", 1, 'y', 0, "1 -    "},
      {"Ctrl-T on digits", "12-1991", 3, 'w', 0, "12-    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = c.before;
    switch (c.op) {
      case 'i': PutChar(b, t, c.pos, c.ch, true); break;
      case 'o': PutChar(b, t, c.pos, c.ch, false); break;
      case 'd': DeleteAt(b, t, c.pos); break;
      case 'y': BlankFrom(b, t, c.pos); break;
      case 'w': DeleteWord(b, t, c.pos); break;
    }
    EXPECT_EQ(b, c.after);
  }
}

TEST_F(PictureTest, WordsWithoutTemplate) {
  // The words start at 0, 4 and 7. WordRight stays at 7 because only a blank follows, and WordLeft
  // from inside a word, as from 5, first goes to the start of that same word.
  std::string b = "ab  cd ef ";
  EXPECT_EQ(WordRight(b, "", 0), 4);
  EXPECT_EQ(WordRight(b, "", 4), 7);
  EXPECT_EQ(WordRight(b, "", 7), 7);  // no further word
  EXPECT_EQ(WordLeft(b, "", 7), 4);
  EXPECT_EQ(WordLeft(b, "", 5), 4);
  EXPECT_EQ(WordLeft(b, "", 4), 0);
  EXPECT_EQ(WordLeft(b, "", 0), 0);
  // The character at the position decides how much DeleteWord takes: a run of blanks, a run of
  // letters, or one other character. The rest moves left and blanks keep the length; the result
  // tells whether the text changed.
  std::string w = "ab  cd";
  EXPECT_TRUE(DeleteWord(w, "", 2));  // blanks
  EXPECT_EQ(w, "abcd  ");
  EXPECT_TRUE(DeleteWord(w, "", 0));  // letters
  EXPECT_EQ(w, "      ");
  EXPECT_FALSE(DeleteWord(w, "", 0));  // nothing changes
  std::string p = "a.b";
  EXPECT_TRUE(DeleteWord(p, "", 1));  // other characters: one
  EXPECT_EQ(p, "ab ");
}

TEST_F(PictureTest, CursorPositionsSkipLiterals) {
  // Input positions are 1 to 3, 6 and 7. From the literal at 4 the next one is 6, and -1 means
  // that there is none in that direction.
  const std::string t = "(999)-99";
  EXPECT_EQ(NextInput(t, 0, 8), 1);
  EXPECT_EQ(NextInput(t, 4, 8), 6);
  EXPECT_EQ(NextInput(t, 8, 8), -1);
  EXPECT_EQ(PrevInput(t, 5), 3);
  EXPECT_EQ(PrevInput(t, 0), -1);
  // The end position is the one after the last typed character, and literals do not count as
  // typed. A full field has no such place, so its last position 7 is returned; an empty one gives
  // the first input position.
  EXPECT_EQ(EndPosition("(12 )-  ", t), 3);
  EXPECT_EQ(EndPosition("(123)-45", t), 7);
  EXPECT_EQ(EndPosition("(   )-  ", t), 1);
}

TEST_F(PictureTest, MultipleChoice) {
  struct Case {
    std::string buf;
    std::string next;
  };
  // Choices are padded to the width of 3 and compared whole, so "o  " does not match No. A text
  // that is no choice gives the first one, and the last choice wraps round to the first.
  const Case cases[] = {
      {"No ", "Yes"}, {"Yes", "No "}, {"Maybe", "Yes"}, {"   ", "Yes"}, {"o  ", "Yes"},
  };
  for (const Case& c : cases) EXPECT_EQ(NextChoice("Yes;No;", c.buf, 3), c.next) << c.buf;
  EXPECT_EQ(NextChoice("A;B;C;", "C", 1), "A");
}

TEST_F(PictureTest, RealReformatAtTheDecimalPoint) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The first row is what typing -5 over "    0.00" leaves: the old 0 behind the blanks is dropped
  // and -5 moves to the right. Decimals are set to zero even where digits stood, and 6 is the
  // position just after the point.
  const Case cases[] = {
      {"-5  0.00", "   -5.00"}, {"12345.67", "12345.00"}, {"-   0.00", "   -0.00"},
      {"    0.00", "    0.00"}, {"  7     ", "    7.00"},
  };
  for (const Case& c : cases) {
    std::string b = c.before;
    EXPECT_EQ(ReformatAtDecimal(b, 8, 2, '.'), 6) << c.before;
    EXPECT_EQ(b, c.after) << c.before;
  }
}

TEST_F(PictureTest, NumberTexts) {
  struct Case {
    const char* text;
    double real;
    int16_t integer;
  };
  // Reading stops at a blank after the digits, but a minus among them makes the whole text 0.
  // StrToInt drops the fraction and clamps to 16 bits, so 99999 gives 32767 while TextToReal keeps
  // 99999.
  const Case cases[] = {
      {"  42", 42, 42},
      {" +7", 7, 7},
      {"1,234", 1234, 1234},
      {"$12", 12, 12},
      {"-3.25", -3.25, -3},
      {".5", 0.5, 0},
      {"12 34", 12, 12},
      {"", 0, 0},
      {"-", 0, 0},
      {"99999", 99999, 32767},
      {"-40000", -40000, -32768},
      {"5-3", 0, 0},
      {"2,147,483,647", 2147483647.0, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TextToReal(c.text), c.real) << c.text;
    EXPECT_EQ(StrToInt(c.text), c.integer) << c.text;
  }
  EXPECT_EQ(TextToLong("99999999999"), INT32_MAX);
  EXPECT_EQ(TextToLong("-2,147,483,649"), INT32_MIN);
  // This has to follow the table, whose rows read the point as decimal and the comma as thousands
  // separator; country 3 exchanges the two.
  SetCountry(3);  // decimal comma
  EXPECT_DOUBLE_EQ(TextToReal("1.234,5"), 1234.5);
  EXPECT_EQ(RealText(-5, 8, 2, DecimalChar), "   -5,00");
  // Rounding to two decimals leaves zero, and the minus sign must go with it.
  EXPECT_EQ(RealText(-0.001, 6, 2, '.'), "  0.00");
}

TEST_F(PictureTest, DateChecks) {
  struct Case {
    int format;
    bool century;
    std::string text;
    bool valid;
    std::string rewritten;
  };
  // An empty date is valid, a partly filled one is not. With Century, a two-digit year is
  // completed from the base 1900, so "12/31/92  " is rewritten as 12/31/1992, while three digits
  // are refused. 1900 is no leap year, 2000 is.
  const Case cases[] = {
      {0, false, "  /  /  ", true, "  /  /  "},    {0, false, "02/29/96", true, "02/29/96"},
      {0, false, "02/29/95", false, ""},           {0, false, "02/30/96", false, ""},
      {0, false, "04/31/95", false, ""},           {0, false, "13/01/95", false, ""},
      {0, false, "00/10/95", false, ""},           {0, false, "12/  /95", false, ""},
      {0, false, " 1/05/95", false, ""},           {0, false, "12/31/  ", false, ""},
      {0, true, "12/31/92  ", true, "12/31/1992"}, {0, true, "12/31/199 ", false, ""},
      {0, true, "02/29/1900", false, ""},          {0, true, "02/29/2000", true, "02/29/2000"},
      {1, false, "95.12.31", true, "95.12.31"},    {1, true, "1995.02.29", false, ""},
      {2, false, "31/12/95", true, "31/12/95"},    {3, false, "31-04-95", false, ""},
      {4, false, "30.04.95", true, "30.04.95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " format " + std::to_string(c.format));
    std::string b = c.text;
    EXPECT_EQ(DateValid(b, c.format, c.century, 1900), c.valid);
    if (c.valid) {
      EXPECT_EQ(b, c.rewritten);
    }
  }
  // Only differences between day numbers are checked, not their origin: one day across the end of
  // the year, and two from February 28 to March 1 because 1996 has a February 29.
  long a, b;
  ASSERT_TRUE(DateDayNumber("12/31/94", 0, false, 1900, &a));
  ASSERT_TRUE(DateDayNumber("01/01/95", 0, false, 1900, &b));
  EXPECT_EQ(b - a, 1);
  ASSERT_TRUE(DateDayNumber("03/01/96", 0, false, 1900, &b));
  ASSERT_TRUE(DateDayNumber("02/28/96", 0, false, 1900, &a));
  EXPECT_EQ(b - a, 2);
}

TEST_F(PictureTest, TimeChecks) {
  struct Case {
    std::string text;
    bool hours;
    bool valid;
  };
  // The flag lifts the limit on the first group of a five-character time, never on the second:
  // 75:30 passes with it, 30:75 does not. Eight-character times take 99 hours even without it.
  const Case cases[] = {
      {"75:30", false, false}, {"75:30", true, true},     {"30:75", true, false},     {"59:59", false, true},
      {"  :  ", false, true},  {"99:59:59", false, true}, {"10:60:00", false, false}, {"10:00:60", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeValid(c.text, c.hours), c.valid) << c.text << c.hours;
  EXPECT_TRUE(TimeComplete("12:30"));
  EXPECT_FALSE(TimeComplete("12: 0"));

  struct Num {
    std::string text;
    bool five, hours;
    int error;
    long number;
  };
  // With the hours flag 12:30 becomes 12 * 10000 + 30 * 100 = 123000, without it 12 * 100 + 30 =
  // 1230. A text whose form does not fit the five flag gives the same error as a missing colon.
  const Num nums[] = {
      {"12:30", true, true, 0, 123000}, {"12:30", true, false, 0, 1230}, {"01:02:03", false, false, 0, 10203},
      {"1230", true, true, 239, 0},     {"12:30", false, false, 239, 0}, {"1a:30", true, true, 240, 0},
      {"12:75", true, true, 241, 0},    {"-1:00", true, true, 242, 0},
  };
  for (const Num& n : nums) {
    long v = -1;
    EXPECT_EQ(TimeNumber(n.text, n.five, n.hours, &v), n.error) << n.text;
    if (!n.error) {
      EXPECT_EQ(v, n.number) << n.text;
    }
  }
}

TEST_F(PictureTest, NationalRows) {
  struct Case {
    int code;
    int date_format;
    const char* true_letters;
    const char* false_letters;
    const char* input;
    const char* display;
    char decimal, thousands;
  };
  // The blank belongs to the false letters but not to the input letters. The display text holds
  // the false letter first, then the true one. Code 9 falls back to the row of code 0.
  const Case cases[] = {
      {0, 0, "TY", " FN", "FNTY", "NY", '.', ','}, {2, 2, "TY", " FN", "FNTY", "NY", '.', ','},
      {3, 3, "SV", " IN", "INSV", "NS", ',', '.'}, {4, 4, "OV", " IN", "INOV", "NO", ',', '.'},
      {5, 5, "JR", " FN", "FJNR", "NJ", ',', '.'}, {6, 6, "SV", " FN", "FNSV", "NS", ',', '.'},
      {9, 0, "TY", " FN", "FNTY", "NY", '.', ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    SetCountry(c.code);
    EXPECT_EQ(NationalCode, c.code > 6 ? 0 : c.code);
    EXPECT_EQ(DateFormat, c.date_format);
    EXPECT_EQ(TrueLetters, c.true_letters);
    EXPECT_EQ(FalseLetters, c.false_letters);
    EXPECT_EQ(LogicalInputLetters, c.input);
    EXPECT_EQ(LogicalDisplay, c.display);
    EXPECT_EQ(DecimalChar, c.decimal);
    EXPECT_EQ(ThousandsChar, c.thousands);
  }
  // Country 5 is set first so that the letters and the comma left standing after code 1 have known
  // values.
  SetCountry(5);
  SetCountry(1);  // only the codes change
  EXPECT_EQ(DateFormat, 1);
  EXPECT_EQ(NationalCode, 1);
  EXPECT_EQ(TrueLetters, "JR");
  EXPECT_EQ(DecimalChar, ',');
  SetDateFormat(9);
  EXPECT_EQ(DateFormat, 0);
}

TEST_F(PictureTest, Real48RoundTrip) {
  for (double v : {0.0, 1.0, -1.0, 5.25, -123456.789, 1e-10, 1e30, 0.1}) {
    uint8_t r[6];
    SetReal(r, v);
    // The tolerance is relative, so for 0.0 it is zero and the value must come back exactly.
    EXPECT_NEAR(GetReal(r), v, std::abs(v) * 1e-11) << v;
  }
  uint8_t one[6];
  SetReal(one, 1.0);
  const uint8_t expected[6] = {0x81, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(one, expected, 6));
  SetReal(one, -2.5);  // 2.5 = 1.25 * 2^1: exponent 130, fraction .25 -> bit 37
  // The top byte 0xA0 is the sign bit 0x80 plus 0x20 for the fraction .25; the leading 1 of 1.25
  // is implied and not stored.
  const uint8_t neg[6] = {0x82, 0, 0, 0, 0, 0xA0};
  EXPECT_EQ(0, std::memcmp(one, neg, 6));
}

}  // namespace

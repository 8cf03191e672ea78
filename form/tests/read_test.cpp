// The READ key by key: template characters, picture functions, GET types
// with their write-back and ranges, exit keys and ReadResult.
#include <cstring>

#include "form/form.h"
#include "form/tests/fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "screen/windows.h"

namespace {

// Order of calls in these tests: SayGet creates a GET, PICTURE and the SetGet calls then apply to
// the GET created last, Script queues the keys, and ReadGets works through them and returns when
// the READ ends.
class ReadTest : public FormTest {};

// One string GET at (1, 2) after the prompt "F: ": the field starts at column 4.
struct StringCase {
  const char* name;
  const char* picture;  // "" = none
  // The field width; a template in the picture sets the length as well, so the rows with a
  // template give the same number in both places.
  int width;
  std::string initial;
  const char* keys;
  std::string cells;  // the field after READ
  std::string value;  // the variable after READ
  // Bells rung during this READ alone, one for each refused key or refused exit in these rows.
  int bells;
};

// Runs one row from a fresh variable to the end of its READ, then compares screen, variable and
// bells. Screen and variable are separate checks because the display is padded or formatted on its
// own.
void RunStringCase(const StringCase& c) {
  SCOPED_TRACE(std::string(c.name) + " / keys " + c.keys);
  Str v(c.initial);
  int bells = Bells();
  // SayGet takes the column before the row, while Cells takes the row first: (1, 2) here and (2,
  // 4) below are both on row 2.
  SayGet(1, 2, "F: ", v.Ptr(), kGetString, c.width, 0);
  if (*c.picture) PICTURE(c.picture);
  Script(c.keys);
  ReadGets();
  // The length of the expected text decides how many columns are compared, so a text shorter than
  // the field would leave its end unchecked.
  EXPECT_EQ(Cells(2, 4, static_cast<int>(c.cells.size())), c.cells);
  EXPECT_EQ(v.Get(), c.value);
  EXPECT_EQ(Bells() - bells, c.bells);
  // A key left in the queue means that the READ ended earlier than the row expects, even if the
  // texts happen to match.
  EXPECT_FALSE(KeyReady()) << "keys left over";
}

TEST_F(ReadTest, TemplateCharactersAgainstTypedKeys) {
  // Filling the last position ends the READ, so rows that fill the field need no Enter. In the
  // first row 1, blank and 2 fill three places and the refused a takes none. Six digits fill
  // 99-9999 because the hyphen is skipped, yet the hyphen is stored in the variable.
  const StringCase cases[] = {
      {"9 digits and blank", "999", 3, "", "1a 2", "1 2", "1 2", 1},
      {"# signs and point", "####", 4, "", "-1.a5", "-1.5", "-1.5", 1},
      {"A letters raised", "AAA", 3, "", "a1b{Enter}", "AB ", "AB ", 1},
      {"a letters as typed", "aaa", 3, "", "aB-{Enter}", "aB ", "aB ", 1},
      {"L logical letters", "LLL", 3, "", "tYq{Enter}", "tY ", "tY ", 1},
      {"Y display letters raised", "YYY", 3, "", "ynt{Enter}", "YN ", "YN ", 1},
      {"X anything", "XXX", 3, "", "a-~", "a-~", "a-~", 0},
      {"x anything", "xxx", 3, "", "a-~", "a-~", "a-~", 0},
      {"! anything raised", "!!!", 3, "", "a-b", "A-B", "A-B", 0},
      {"literals are skipped", "(999)", 5, "", "12{Enter}", "(12 )", "(12 )", 0},
      {"issue date digits around the hyphen", "99-9999", 7, "", "121991", "12-1991", "12-1991", 0},
      {"issue date refuses letters", "99-9999", 7, "", "a1{Enter}", "1 -    ", "1 -    ", 1},
      {"page digits only", "9999", 4, "", "12a3{Enter}", "123 ", "123 ", 1},
      {"no picture takes anything", "", 4, "", "aB1{Enter}", "aB1 ", "aB1 ", 0},
  };
  for (const StringCase& c : cases) RunStringCase(c);
}

TEST_F(ReadTest, EditingKeys) {
  // Cursor moves jump over the hyphen at position 2: two Rights go from 0 to 1 to 3. Backspace
  // from 3 therefore deletes the 2 at position 1 and leaves "1 -1991", and Left from 3 returns to
  // 1, where 5 replaces the 2. Ctrl-A after End on a full field starts from the last character, so
  // it finds the start of cd.
  const StringCase cases[] = {
      {"insert mode in a segment", "99-9999", 7, "12-1991", "{Ins}0{Ins}{Enter}", "01-1991", "01-1991", 0},
      {"Del pulls the segment left", "99-9999", 7, "12-1991", "{Del}{Enter}", "2 -1991", "2 -1991", 0},
      {"Backspace deletes left", "99-9999", 7, "12-1991", "{Right}{BS}{Enter}", "2 -1991", "2 -1991", 0},
      {"Backspace over the literal", "99-9999", 7, "12-1991", "{Right}{Right}{BS}{Enter}", "1 -1991", "1 -1991", 0},
      {"Ctrl-Y blanks to the end", "99-9999", 7, "12-1991", "{Right}{^Y}{Enter}", "1 -    ", "1 -    ", 0},
      {"Ctrl-T deletes the word", "", 6, "ab cd ", "{^T}{Enter}", " cd   ", " cd   ", 0},
      {"Left and Right over literals", "99-9999", 7, "12-1991", "{Right}{Right}{Left}5{Enter}", "15-1991", "15-1991",
       0},
      {"Home goes to the field start", "", 4, "abcd", "{Right}{Right}{Home}x{Enter}", "xbcd", "xbcd", 0},
      {"End goes after the text", "", 5, "ab", "{End}c{Enter}", "abc  ", "abc  ", 0},
      {"Ctrl-F word right", "", 5, "ab cd", "{^F}X{Enter}", "ab Xd", "ab Xd", 0},
      {"Ctrl-A word left", "", 5, "ab cd", "{End}{^A}X{Enter}", "ab Xd", "ab Xd", 0},
      {"Ctrl-U reloads the variable", "", 5, "abcde", "xy{^U}{Enter}", "abcde", "abcde", 0},
      {"typing past the end leaves", "", 3, "", "abc", "abc", "abc", 0},
      {"Ctrl-Left and Ctrl-Right do nothing", "", 3, "abc", "{CtrlLeft}{CtrlRight}x{Enter}", "xbc", "xbc", 0},
      {"function keys do nothing", "", 3, "abc", "{F3}x{Enter}", "xbc", "xbc", 0},
  };
  for (const StringCase& c : cases) RunStringCase(c);
  // The row that presses Ins presses it twice, so the global mode must be off again after the
  // table.
  EXPECT_FALSE(ReadInsertMode);
}

TEST_F(ReadTest, InsertTogglesTheCursorShapeAndTheKeyboardFlag) {
  Str v("abc");
  SayGet(1, 2, "F: ", v.Ptr(), kGetString, 3, 0);
  uint16_t shape_in_read = 0, shape_in_insert = 0;
  // An OnIdle step runs while the READ waits with no key queued. That allows a look at the state
  // in the middle of the READ; the step must queue further keys or the READ would go on waiting.
  // Both steps are registered beforehand because ReadGets does not return until the end.
  OnIdle([&] {
    shape_in_read = pc::CursorShape();
    Script("{Ins}");
  });
  OnIdle([&] {
    shape_in_insert = pc::CursorShape();
    EXPECT_TRUE(pc::KeyFlags() & pc::kFlagInsert);
    Script("{Ins}{Enter}");
  });
  uint16_t before = pc::CursorShape();
  ReadGets();
  EXPECT_EQ(shape_in_read, 0x0607);
  EXPECT_EQ(shape_in_insert, 0x0407);
  // The READ has its own cursor shapes and must put back the one it found.
  EXPECT_EQ(pc::CursorShape(), before);
  EXPECT_FALSE(pc::KeyFlags() & pc::kFlagInsert);
}

TEST_F(ReadTest, PictureFunctions) {
  // The first key decides for @K: a typed character clears abc, but after Right the x only
  // replaces b, and Enter keeps the text. With @M a Space moves from No to Yes and a second one
  // wraps back. For @9 the blank is an accepted third key, so "1a2 " fills the field with one
  // bell.
  const StringCase cases[] = {
      {"@! raises lower case", "@!", 5, "", "abc{Enter}", "ABC  ", "ABC  ", 0},
      {"@K clears on the first key", "@K", 3, "abc", "x{Enter}", "x  ", "x  ", 0},
      {"@K not after a move", "@K", 3, "abc", "{Right}x{Enter}", "axc", "axc", 0},
      {"@K keeps the offered value on Enter", "@K", 3, "abc", "{Enter}", "abc", "abc", 0},
      {"@E starts after the text", "@E", 5, "ab", "c{Enter}", "abc  ", "abc  ", 0},
      {"@M steps through the choices", "@M Yes;No", 3, "No", " {Enter}", "Yes", "Yes", 0},
      {"@M twice comes back", "@M Yes;No", 3, "No", "  {Enter}", "No ", "No ", 0},
      {"@M ignores typing", "@M Yes;No", 3, "No", "x{Del}{Enter}", "No ", "No ", 0},
      {"@X fills the field with X", "@X", 3, "", "a-b", "a-b", "a-b", 0},
      {"@9 fills the field with 9", "@9", 3, "", "1a2 ", "12 ", "12 ", 1},
      {"@A with a template part", "@A 9A", 2, "", "1a", "1A", "1A", 0},
      {"@R refuses a blank field", "@R", 3, "", "{Enter}a{Enter}", "a  ", "a  ", 1},
  };
  for (const StringCase& c : cases) RunStringCase(c);
}

TEST_F(ReadTest, PictureTemplateSetsTheFieldLength) {
  // The variable has eight characters and the width is given as 0; the seven-character template
  // then sets both the field and the stored length. The prompt is seven columns wide, so the field
  // starts at column 8 and the eighth cell read is the blank behind it.
  Str v("        ");  // eight characters
  SayGet(1, 2, "Issue: ", v.Ptr(), kGetString, 0, 0);
  PICTURE("99-9999");
  Script("121991");
  ReadGets();
  EXPECT_EQ(v.Get(), "12-1991");
  EXPECT_EQ(Cells(2, 8, 8), "12-1991 ");
}

// ---- GET types --------------------------------------------------------------------

struct TypeCase {
  const char* name;
  uint8_t type;
  // 0 takes the width that belongs to the type, for example 3 for a byte and 6 for an integer.
  int width;
  // The last argument of SayGet, whose meaning depends on the type: decimals for a real, the trim
  // flag for a string, the hours flag for a time.
  int decimals;
  std::function<void(uint8_t*)> init;
  const char* keys;
  std::string cells;
  std::function<bool(const uint8_t*)> check;
  int bells;
};

template <typename T>
std::function<void(uint8_t*)> Init(T v) {
  // The value is captured by copy because the function runs later, when the row is used. T must
  // have the size of the GET type, since exactly sizeof v bytes are written.
  return [v](uint8_t* b) { std::memcpy(b, &v, sizeof v); };
}
template <typename T>
std::function<bool(const uint8_t*)> Is(T want) {
  // Only the bytes of T are compared; what lies behind them in the buffer is not looked at.
  return [want](const uint8_t* b) {
    T got;
    std::memcpy(&got, b, sizeof got);
    return got == want;
  };
}
std::function<void(uint8_t*)> InitStr(const std::string& s) {
  // Strings are stored as a length byte followed by the characters, without a terminator. The text
  // must fit the 64-byte buffer of RunTypeCase together with its length byte, because no length is
  // checked here.
  return [s](uint8_t* b) {
    b[0] = static_cast<uint8_t>(s.size());
    std::memcpy(b + 1, s.data(), s.size());
  };
}
std::function<bool(const uint8_t*)> IsStr(const std::string& s) {
  return [s](const uint8_t* b) { return std::string(reinterpret_cast<const char*>(b + 1), b[0]) == s; };
}
std::function<void(uint8_t*)> InitReal(double v) {
  return [v](uint8_t* b) { SetReal(b, v); };
}
std::function<bool(const uint8_t*)> IsReal(double v) {
  // The comparison is exact, so it suits values such as 12.25 that binary holds without rounding.
  // A value like -5.7 needs a tolerance.
  return [v](const uint8_t* b) { return GetReal(b) == v; };
}

void RunTypeCase(const TypeCase& c) {
  SCOPED_TRACE(std::string(c.name) + " / keys " + c.keys);
  uint8_t var[64];
  std::memset(var, 0, sizeof var);
  // The variable must be filled before SayGet, which already paints the field with its current
  // value.
  c.init(var);
  int bells = Bells();
  SayGet(1, 2, "V: ", var, c.type, c.width, c.decimals);
  Script(c.keys);
  ReadGets();
  EXPECT_EQ(Cells(2, 4, static_cast<int>(c.cells.size())), c.cells);
  EXPECT_TRUE(c.check(var));
  EXPECT_EQ(Bells() - bells, c.bells);
  EXPECT_FALSE(KeyReady()) << "keys left over";
}

TEST_F(ReadTest, TypesWriteBack) {
  // Numbers are shown right-aligned after the READ although they are typed from the left. Typing
  // "12.25" into the real field first leaves 12 at the left, then the point moves it to "   12.00"
  // with the cursor behind the point, and 2 and 5 fill the field. Byte 200 does not fit two
  // columns: the stars are only display, and Enter leaves the variable alone.
  const TypeCase cases[] = {
      {"logical y writes true", kGetLogical, 0, 0, Init<uint8_t>(0), "y", "Y", Is<uint8_t>(1), 0},
      {"logical N writes false", kGetLogical, 0, 0, Init<uint8_t>(1), "N", "N", Is<uint8_t>(0), 0},
      {"logical refuses other letters", kGetLogical, 0, 0, Init<uint8_t>(1), "x1{Enter}", "Y", Is<uint8_t>(1), 2},
      {"byte", kGetByte, 0, 0, Init<uint8_t>(7), "200", "200", Is<uint8_t>(200), 0},
      {"byte refuses the minus", kGetByte, 3, 0, Init<uint8_t>(0), "-{^Y}12{Enter}", " 12", Is<uint8_t>(12), 1},
      {"short integer", kGetShortInt, 0, 0, Init<int8_t>(0), "-12", "-12", Is<int8_t>(-12), 0},
      {"character", kGetChar, 0, 0, Init<char>('a'), "q", "q", Is<char>('q'), 0},
      {"word", kGetWord, 0, 0, Init<uint16_t>(0), "65535", "65535", Is<uint16_t>(65535), 0},
      {"integer", kGetInteger, 0, 0, Init<int16_t>(5), "-32768", "-32768", Is<int16_t>(-32768), 0},
      {"integer blank is 0", kGetInteger, 0, 0, Init<int16_t>(5), "{^Y}{Enter}", "     0", Is<int16_t>(0), 0},
      {"long integer", kGetLongInt, 0, 0, Init<int32_t>(0), "-2147483648", "-2147483648", Is<int32_t>(INT32_MIN), 0},
      {"real with decimals", kGetReal, 8, 2, InitReal(0), "-5.{Enter}", "   -5.00", IsReal(-5), 0},
      {"real decimals typed", kGetReal, 8, 2, InitReal(0), "12.25", "   12.25", IsReal(12.25), 0},
      {"real refuses a second point", kGetReal, 8, 2, InitReal(0), "1..{Enter}", "    1.00", IsReal(1), 1},
      {"real refuses the point without decimals", kGetReal, 4, 0, InitReal(3), ".{Enter}", "   3", IsReal(3), 1},
      {"real refuses minus after the point", kGetReal, 8, 2, InitReal(0), "1.-{Enter}", "    1.00", IsReal(1), 1},
      {"date", kGetDate, 0, 0, InitStr(""), "123195", "12/31/95", IsStr("12/31/95"), 0},
      {"time of five", kGetTime, 5, 0, InitStr(""), "1230", "12:30", IsStr("12:30"), 0},
      {"time of eight", kGetTime, 0, 0, InitStr("01:02:03"), "{Enter}", "01:02:03", IsStr("01:02:03"), 0},
      {"fixed string is never changed", kGetFixedString, 0, 0, InitStr("abc"), "xy{Del}{^Y}{Enter}", "abc",
       IsStr("abc"), 0},
      {"string keeps its width", kGetString, 4, 0, InitStr("ab"), "{Enter}", "ab  ", IsStr("ab  "), 0},
      {"string with the trim flag", kGetString, 6, 1, InitStr("  ab  "), "{Enter}", "ab    ", IsStr("ab"), 0},
      {"memo without a block", kGetMemo, 10, 0, Init<int32_t>(0), "x{Enter}", "memo", Is<int32_t>(0), 0},
      {"memo with a block", kGetMemo, 10, 0, Init<int32_t>(9), "{Right}", "MEMO", Is<int32_t>(9), 0},
      {"number too wide shows stars and is kept", kGetByte, 2, 0, Init<uint8_t>(200), "{Enter}", "**", Is<uint8_t>(200),
       0},
  };
  for (const TypeCase& c : cases) RunTypeCase(c);
}

TEST_F(ReadTest, LogicalFollowsTheNationalCode) {
  // The country must be set before the GETs are created and read. Either true letter, J or R,
  // stores 1, and the field then shows J for both.
  SetCountry(5);
  const TypeCase cases[] = {
      {"J writes true", kGetLogical, 0, 0, Init<uint8_t>(0), "j", "J", Is<uint8_t>(1), 0},
      {"R writes true", kGetLogical, 0, 0, Init<uint8_t>(0), "R", "J", Is<uint8_t>(1), 0},
      {"F writes false", kGetLogical, 0, 0, Init<uint8_t>(1), "f", "N", Is<uint8_t>(0), 0},
      {"T and Y are refused", kGetLogical, 0, 0, Init<uint8_t>(0), "tYn", "N", Is<uint8_t>(0), 2},
  };
  for (const TypeCase& c : cases) RunTypeCase(c);
}

TEST_F(ReadTest, ZeroWithFunctionZShowsBlanks) {
  int16_t n = 0;
  SayGet(1, 2, "V: ", &n, kGetInteger, 4, 0);
  // PICTURE repaints the field at once: the blanks are there before the READ begins.
  PICTURE("@Z");
  EXPECT_EQ(Cells(2, 4, 4), "    ");
  uint8_t r[6];
  SetReal(r, 0);
  SayGet(1, 3, "R: ", r, kGetReal, 6, 2);
  EXPECT_EQ(Cells(2 + 1, 4, 6), "  0.00");
  PICTURE("9Z");  // the second character decides for a real GET
  EXPECT_EQ(Cells(3, 4, 6), "      ");
  // The first Enter leaves the integer field, the second leaves the real field unchanged and ends
  // the READ.
  Script("42{Enter}{Enter}");
  ReadGets();
  EXPECT_EQ(n, 42);
  EXPECT_EQ(Cells(2, 4, 4), "  42");
}

// ---- Ranges ----------------------------------------------------------------------------

// Types text into a single GET, expects the range message, dismisses it and
// ends the READ with the keys of fix.
void ExpectRangeMessage(const std::string& typed, const std::string& message, const std::string& fix) {
  // The typed keys must run out exactly when the message is up. The first idle step then reads row
  // 1 and sends a key to dismiss it, and the second runs when the READ waits again in the field
  // and sends the correcting keys.
  Script(typed);
  std::string row;
  OnIdle([&] {
    row = Cells(1, 1, 80);
    Script("x");
  });
  OnIdle([&] { Script(fix); });
  int bells = Bells();
  ReadGets();
  // The message starts in column 19 and the rest of the row is blank. The GETs of the callers are
  // on row 2, so row 1 was empty before and must be empty again afterwards.
  std::string want = std::string(18, ' ') + message;
  want.resize(80, ' ');
  EXPECT_EQ(row, want);
  // This covers the whole READ, so the keys in fix must not ring a bell of their own.
  EXPECT_EQ(Bells() - bells, 1);
  EXPECT_EQ(Cells(1, 1, 80), std::string(80, ' '));  // the row is put back
}

TEST_F(ReadTest, IntegerOutOfRangeShowsTheRange) {
  int16_t n = 0;
  SayGet(1, 2, "N: ", &n, kGetInteger, 6, 0);
  // 40000 has five digits in a field of six, so Enter is needed to trigger the check. Ctrl-Y then
  // blanks the refused number before 123 is typed.
  ExpectRangeMessage("40000{Enter}", "Range = -32768 to 32767   Press any key...", "{^Y}123{Enter}");
  EXPECT_EQ(n, 123);
}

TEST_F(ReadTest, SayGetRangesByWidth) {
  struct Case {
    uint8_t type;
    int width;
    const char* typed;
    const char* message;
  };
  // The range follows from the width, cut to the limits of the type. A minus takes a column, so
  // five columns allow -9999 to 99999, and the integer type cuts the upper end to 32767. The typed
  // numbers fill their fields, so the check comes without Enter.
  const Case cases[] = {
      {kGetInteger, 5, "40000", "Range = -9999 to 32767   Press any key..."},
      {kGetShortInt, 3, "200", "Range = -99 to 127   Press any key..."},
      {kGetShortInt, 4, "-200", "Range = -128 to 127   Press any key..."},
      {kGetWord, 5, "70000", "Range = 0 to 65535   Press any key..."},
      {kGetWord, 3, "{Right}{Right}{Right}", "Range = 0 to 999   Press any key..."},
      {kGetLongInt, 10, "3000000000", "Range = -999999999 to 2147483647   Press any key..."},
      {kGetByte, 0, "256", "Range = 0 to 255   Press any key..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    uint8_t var[8] = {0};
    // Three digits cannot exceed 999, so no typing can raise the message in this row. It checks
    // instead that a value too wide for the field survives a READ that just moves through it; its
    // message serves as trace text.
    if (c.type == kGetWord && c.width == 3) {
      const uint16_t big = 5000;  // wider than the field: shown as stars, kept
      std::memcpy(var, &big, 2);
      SayGet(1, 2, "N: ", var, c.type, c.width, 0);
      Script(c.typed);
      ReadGets();
      uint16_t kept;
      std::memcpy(&kept, var, 2);
      EXPECT_EQ(kept, 5000);
      continue;
    }
    SayGet(1, 2, "N: ", var, c.type, c.width, 0);
    // Ctrl-Q ends the READ without the range check, so the number still in the field does not
    // bring the message back.
    ExpectRangeMessage(c.typed, c.message, "{^Q}");
  }
}

TEST_F(ReadTest, ByteKeepsItsLimitsAfterSetGetRange) {
  uint8_t b = 0;
  SayGet(1, 2, "B: ", &b, kGetByte, 3, 0);
  // A wider range than the type allows does not widen the check: the message still names 255 as
  // the limit.
  SetGetRange("0", "999");
  ExpectRangeMessage("300", "Range = 0 to 255   Press any key...", "{^Y}25{Enter}");
  EXPECT_EQ(b, 25);
}

TEST_F(ReadTest, RangesClampToTheTypeLimits) {
  struct Case {
    uint8_t type;
    const char* low;
    const char* high;
    const char* message;
    const char* typed;
  };
  // A bound beyond the type is replaced by the type's limit, and for a long integer that limit is
  // shown with thousands separators. In the last two rows the initial 0 is itself outside the
  // range, so Enter on an untouched field must be refused too.
  const Case cases[] = {
      {kGetInteger, "-99999", "10", "Range = -32768 to 10   Press any key...", "11{Enter}"},
      {kGetWord, "-5", "99999", "Range = 0 to 65535   Press any key...", "99999"},
      {kGetShortInt, "-500", "-1", "Range = -128 to -1   Press any key...", "{Enter}"},
      {kGetLongInt, "5", "9999999999", "Range = 5 to 2,147,483,647   Press any key...", "{Enter}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    uint8_t var[8] = {0};
    SayGet(1, 2, "N: ", var, c.type, 0, 0);
    SetGetRange(c.low, c.high);
    ExpectRangeMessage(c.typed, c.message, "{^Q}");
  }
}

TEST_F(ReadTest, LongLimitsUseTheCountrysSeparator) {
  // The separator in the message comes from the country, which therefore has to be set before the
  // range.
  SetCountry(3);  // decimal comma, thousands point
  int32_t n = 0;
  SayGet(1, 2, "N: ", &n, kGetLongInt, 0, 0);
  SetGetRange("-1", "99999999999");
  ExpectRangeMessage("-2{Enter}", "Range = -1 to 2.147.483.647   Press any key...", "{^Y}2000000000{Enter}");
  EXPECT_EQ(n, 2000000000);
}

TEST_F(ReadTest, RealAndDateRanges) {
  uint8_t r[6];
  SetReal(r, 0);
  SayGet(1, 2, "R: ", r, kGetReal, 6, 1);
  SetGetRange("1.5", "2.5");
  // Typing 3 over "   0.0" leaves the old digits behind it, but the number read ends at the first
  // blank and is 3.
  ExpectRangeMessage("3{Enter}", "Range = 1.5 to 2.5   Press any key...", "{^Y}2.{Enter}");
  EXPECT_EQ(GetReal(r), 2.0);

  Str d("");
  SayGet(1, 2, "D: ", d.Ptr(), kGetDate, 0, 0);
  SetGetRange("01/01/95", "12/31/95");
  // 01/01/96 lies after the upper bound as a date, although compared as text it would fall between
  // the two bounds. The check must therefore work on days.
  ExpectRangeMessage("010196", "Range = 01/01/95 to 12/31/95   Press any key...", "{^Y}061595");
  EXPECT_EQ(d.Get(), "06/15/95");
}

TEST_F(ReadTest, CharacterRangeIsTheListOfFirstCharacters) {
  char c = 'Y';
  SayGet(1, 2, "Y/N: ", &c, kGetChar, 1, 0);
  // For a character GET the first argument lists the allowed characters and is not a lower bound;
  // the second is empty here.
  SetGetRange("YN", "");
  ExpectRangeMessage("x", "Range = YN   Press any key...", "N");
  EXPECT_EQ(c, 'N');
}

TEST_F(ReadTest, TimeRangeBoundsMustBeTimes) {
  Str t("");
  SayGet(1, 2, "T: ", t.Ptr(), kGetTime, 5, 0);
  PICTURE("H");
  // With the error screen off, a bad bound can be observed through ErrorNumber alone. It is set to
  // 0 before the good call so that the 0 afterwards proves that this call raised nothing.
  ErrorScreenOn = false;
  SetGetRange("12:00", "1300");
  EXPECT_EQ(ErrorNumber, kErrTimeMissingColon);
  SetGetRange("1x:00", "13:00");
  EXPECT_EQ(ErrorNumber, kErrTimeNonNumeric);
  ErrorNumber = 0;
  SetGetRange("12:00", "13:30");
  EXPECT_EQ(ErrorNumber, 0);
  ErrorScreenOn = true;
  ExpectRangeMessage("1345", "Range = 12:00 to 13:30   Press any key...", "{^Y}1215");
  EXPECT_EQ(t.Get(), "12:15");
}

// ---- Date and time checks ----------------------------------------------------------

TEST_F(ReadTest, DateAndTimeChecks) {
  // A refused date or time rings once and keeps the READ in the field, so Ctrl-Y and Enter are
  // needed to get out with an empty one. Empty dates and times are stored with their separators,
  // not as empty strings. 106000 is refused for its 60 minutes, while 99 hours pass.
  const TypeCase cases[] = {
      {"February 30 is refused", kGetDate, 0, 0, InitStr(""), "023095{^Y}{Enter}", "  /  /  ", IsStr("  /  /  "), 1},
      {"a blank date is accepted", kGetDate, 0, 0, InitStr(""), "{Enter}", "  /  /  ", IsStr("  /  /  "), 0},
      {"a half date is refused", kGetDate, 0, 0, InitStr(""), "12{Enter}{^Y}{Enter}", "  /  /  ", IsStr("  /  /  "), 1},
      {"time 75:30 is refused", kGetTime, 5, 0, InitStr(""), "7530{^Y}{Enter}", "  :  ", IsStr("  :  "), 1},
      {"the hours flag takes 75:30", kGetTime, 5, 1, InitStr(""), "7530", "75:30", IsStr("75:30"), 0},
      {"eight-character hours are not limited", kGetTime, 8, 0, InitStr(""), "995959", "99:59:59", IsStr("99:59:59"),
       0},
      {"eight-character minutes are", kGetTime, 8, 0, InitStr(""), "106000{^Y}{Enter}", "  :  :  ", IsStr("  :  :  "),
       1},
  };
  for (const TypeCase& c : cases) RunTypeCase(c);
}

TEST_F(ReadTest, FourDigitYearsGetTheCentury) {
  // Century must be set before SayGet, which chooses the ten-column field. Six digits leave two
  // year places blank, so Enter is needed, and the check then completes 92 to 1992.
  Century = true;
  Str d("");
  SayGet(1, 2, "D: ", d.Ptr(), kGetDate, 0, 0);
  EXPECT_EQ(Cells(2, 4, 10), "  /  /    ");
  Script("123192{Enter}");
  ReadGets();
  EXPECT_EQ(d.Get(), "12/31/1992");
  EXPECT_EQ(Cells(2, 4, 10), "12/31/1992");
}

TEST_F(ReadTest, RequiredDateMustBeComplete) {
  Str d("");
  SayGet(1, 2, "D: ", d.Ptr(), kGetDate, 0, 0);
  SetGetRequired();
  int bells = Bells();
  // The blank date that an ordinary date GET accepts on Enter is refused here with one bell; the
  // six digits then complete it and end the READ.
  Script("{Enter}010195");
  ReadGets();
  EXPECT_EQ(Bells() - bells, 1);
  EXPECT_EQ(d.Get(), "01/01/95");
}

TEST_F(ReadTest, RequiredNumberNeedsADigit) {
  int16_t n = 0;
  SayGet(1, 2, "N: ", &n, kGetInteger, 4, 0);
  // With @Z the zero shows as blanks, so the field starts without a digit and the first Enter is
  // refused.
  PICTURE("@Z");
  SetGetRequired();
  int bells = Bells();
  Script("{Enter}7{Enter}");
  ReadGets();
  EXPECT_EQ(Bells() - bells, 1);
  EXPECT_EQ(n, 7);
}

// ---- Exit keys and ReadResult ---------------------------------------------------------

TEST_F(ReadTest, ExitKeysAndReadResult) {
  struct Case {
    const char* keys;
    bool escape;
    uint8_t result;
    uint8_t last_key;
    std::string first;  // the first variable afterwards
  };
  // Cursor keys are reported by the control code they stand for, so Tab and Down both give 0x18.
  // Left at the start of the first field leaves the READ backwards. Two Rights run past the end of
  // the two-column field into the second GET, where one Enter is enough. The typed x is written to
  // the variable on every way out, Esc included.
  const Case cases[] = {
      {"{Enter}{Enter}", false, kReadNormal, 0x0D, "ab"},
      {"x{Enter}{Enter}", false, kReadNormal, 0x0D, "xb"},
      {"{Tab}{Tab}", false, kReadNormal, 0x18, "ab"},
      {"{Down}{Down}", false, kReadNormal, 0x18, "ab"},
      {"{Up}", false, kReadBackward, 0x05, "ab"},
      {"{ShiftTab}", false, kReadBackward, 0x05, "ab"},
      {"{^E}", false, kReadBackward, 0x05, "ab"},
      {"{Left}", false, kReadBackward, 0x13, "ab"},
      {"{Down}{Up}{Up}", false, kReadBackward, 0x05, "ab"},
      {"x{PgUp}", false, kReadBackward, 0x10, "xb"},
      {"x{PgDn}", false, kReadExit, 0x0E, "xb"},
      {"x{CtrlEnd}", false, kReadNormal, 0x17, "xb"},
      {"x{^W}", false, kReadNormal, 0x17, "xb"},
      {"x{^Q}", false, kReadCtrlQ, 0x11, "xb"},
      {"x{Esc}{^W}", false, kReadNormal, 0x17, "xb"},
      {"x{Esc}", true, kReadEscape, 0x1B, "xb"},
      {"{^C}{Enter}", false, kReadNormal, 0x0D, "ab"},
      {"{^C}{^R}{Up}", false, kReadBackward, 0x05, "ab"},
      {"{Right}{Right}{Enter}", false, kReadNormal, 0x0D, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Str a("ab"), b("cd");
    // Set in every row, because a row with Esc enabled is followed by rows that expect it off.
    EnableEscape(c.escape);
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
    SayGet(1, 3, "B: ", b.Ptr(), kGetString, 2, 0);
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(ReadResult, c.result);
    EXPECT_EQ(LastReadKey, c.last_key);
    EXPECT_EQ(a.Get(), c.first);
    // The READ removes its GETs, so the next row can create new ones at the same places.
    EXPECT_EQ(GetsInLevel(), 0);
  }
}

TEST_F(ReadTest, EscapeAndCtrlQSkipTheChecks) {
  Str a("");
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 3, 0);
  SetGetRequired();
  int bells = Bells();
  Script("{^Q}");
  ReadGets();
  EXPECT_EQ(ReadResult, kReadCtrlQ);
  EXPECT_EQ(Bells(), bells);
  // The value is written back even without the checks: the empty string has become three blanks,
  // the width of the field.
  EXPECT_EQ(a.Get(), "   ");
}

TEST_F(ReadTest, ReadExitKeysEndAtOnce) {
  struct Case {
    const char* keys;
    int exit_key;
    uint8_t last_key;
  };
  const Case cases[] = {
      {"x{F2}", 128 + 0x3C, 128 + 0x3C},  // extended key as 128 + scan code
      {"x{^K}", 0x0B, 0x0B},              // a control key by its code
      {"x{Home}", 0x0B, 0x0B},            // a cursor key by its translated code
      {"x*", '*', '*'},                   // a plain key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Without the reset the exit keys of earlier rows would stay active.
    ReadExitKeys.reset();
    ReadExitKeys.set(c.exit_key);
    Str a("ab");
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
    SetGetRequired();
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(ReadResult, kReadExit);
    EXPECT_EQ(LastReadKey, c.last_key);
    // The exit key itself is not typed into the field: after "x*" the b is still there.
    EXPECT_EQ(a.Get(), "xb");
    // The text of the field the READ ended in remains available after ReadGets; the pointer is
    // tested first because the next line follows it.
    ASSERT_NE(GetBuffer, nullptr);
    EXPECT_EQ(*GetBuffer, "xb");
  }
}

TEST_F(ReadTest, DisplayOnlyGetIsSkippedBothWays) {
  Str a("a"), b("b"), c("c");
  // Static, so that the lambda can use it without a capture.
  static std::string visits;
  visits.clear();
  auto record = [] { visits += std::to_string(CurrentGet); };
  SayGet(1, 2, "A: ", a.Ptr(), kGetString, 1, 0);
  SetGetWhen(record);
  SayGet(1, 3, "B: ", b.Ptr(), kGetString, 1, 0);
  SetGetSkip();
  SetGetWhen(record);
  SayGet(1, 4, "C: ", c.Ptr(), kGetString, 1, 0);
  SetGetWhen(record);
  Script("{Enter}{Up}{Down}{Enter}");
  ReadGets();
  // Enter goes from GET 1 to 3, Up back to 1, Down to 3 again, and the last Enter ends the READ.
  // GET 2 also records its visits, so a stop there would show as a 2.
  EXPECT_EQ(visits, "1313");
  EXPECT_EQ(ReadResult, kReadNormal);
}

TEST_F(ReadTest, LimitPromptFixture) {
  // The cataloger's Limit prompt: row 25, "@!", clear on typing, trim flag.
  Str s("OLDVAL");
  SayGet(1, 25, "Enter CATALOG_ID to find: ", s.Ptr(), kGetString, 6, 1);
  PICTURE("@!");
  SetGetAutoClear();
  Script("ab{Enter}");
  ReadGets();
  // The prompt has 26 columns and the field 6. On the screen AB is padded to the width, while the
  // trim flag stores it without the blanks.
  EXPECT_EQ(Cells(25, 1, 32), "Enter CATALOG_ID to find: AB    ");
  EXPECT_EQ(s.Get(), "AB");
  // Enter alone keeps the offered value.
  SayGet(1, 25, "Enter CATALOG_ID to find: ", s.Ptr(), kGetString, 6, 1);
  PICTURE("@!");
  SetGetAutoClear();
  Script("{Enter}");
  ReadGets();
  EXPECT_EQ(s.Get(), "AB");
}

// Each prompt is filled up with 0xFA to 13 characters, so all fields begin in column 19.
TEST_F(ReadTest, EntryFormFixture) {
  // The article form: prompts at column 6, "@!" fields, "99-9999", "9999".
  const std::string dots(3, '\xFA');
  Str catalog(""), magazine(""), date("        "), title(""), page("");
  SayGet(6, 4, "CATALOG_ID" + dots, catalog.Ptr(), kGetString, 26, 0);
  SayGet(6, 5, "Magazine\xFA\xFA\xFA\xFA\xFA", magazine.Ptr(), kGetString, 30, 0);
  PICTURE("@!");
  SayGet(6, 6, "Issue Date" + dots, date.Ptr(), kGetString, 7, 0);
  PICTURE("99-9999");
  SayGet(6, 7, "Article\xFATitle", title.Ptr(), kGetString, 40, 0);
  PICTURE("@!");
  SayGet(6, 8, "Page#\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA", page.Ptr(), kGetString, 4, 0);
  PICTURE("9999");
  int bells = Bells();
  // The issue date needs no Enter: o and x are refused, and its sixth digit fills the field and
  // moves on to the title. Ctrl-W then ends the READ from the last field.
  Script("pc-42{Enter}byte{Enter}o06x1991the c language{Enter}1a2{^W}");
  ReadGets();
  EXPECT_EQ(ReadResult, kReadNormal);
  EXPECT_EQ(catalog.Get(), "pc-42" + std::string(21, ' '));
  EXPECT_EQ(magazine.Get(), "BYTE" + std::string(26, ' '));
  EXPECT_EQ(date.Get(), "06-1991");
  EXPECT_EQ(title.Get(), "THE C LANGUAGE" + std::string(26, ' '));
  EXPECT_EQ(page.Get(), "12  ");
  EXPECT_EQ(Bells() - bells, 3);  // o, x, a
  EXPECT_EQ(Cells(6, 6, 20), "Issue Date" + dots + "06-1991");
}

}  // namespace

namespace {

class ReadKeysTest : public FormTest {};

// The control-letter forms of the READ keys do what their cursor keys do.
TEST_F(ReadKeysTest, ControlLetterAliases) {
  struct Case {
    const char* keys;
    uint8_t result;
    uint8_t last_key;
    std::string first;   // the first variable afterwards
    std::string second;  // the second
  };
  // In the first row the x lands on the last position of the first field and moves on to the
  // second GET, so one Enter ends the READ; rows that type at the start need two. Inserting z
  // before ab pushes the b out of the two-column field and gives za.
  const Case cases[] = {
      {"{^D}x{Enter}", kReadNormal, 0x0D, "ax", "cd"},                 // Ctrl-D right
      {"{^D}{^S}x{Enter}{Enter}", kReadNormal, 0x0D, "xb", "cd"},      // Ctrl-S left
      {"{^S}", kReadBackward, 0x13, "ab", "cd"},                       // Ctrl-S before the start
      {"{^X}{^X}", kReadNormal, 0x18, "ab", "cd"},                     // Ctrl-X down
      {"{^J}y{^J}", kReadNormal, 0x0A, "ab", "yd"},                    // Ctrl-J next
      {"{^O}", kReadNormal, 0x0F, "ab", "cd"},                         // (see below)
      {"x{^P}", kReadBackward, 0x10, "xb", "cd"},                      // Ctrl-P = PgUp
      {"x{^N}", kReadExit, 0x0E, "xb", "cd"},                          // Ctrl-N = PgDn
      {"{^G}{Enter}{Enter}", kReadNormal, 0x0D, "b ", "cd"},           // Ctrl-G = Del
      {"{^V}z{^V}{Enter}{Enter}", kReadNormal, 0x0D, "za", "cd"},      // Ctrl-V = Ins
      {"{^D}{^K}q{Enter}{Enter}", kReadNormal, 0x0D, "qb", "cd"},      // Ctrl-K = Home
      {"{^L}{^Z}{^B}w{Enter}{Enter}", kReadNormal, 0x0D, "wb", "cd"},  // nothing
      {"{Down}{^E}x{^W}", kReadNormal, 0x17, "xb", "cd"},              // Ctrl-E up
      {"{^C}{^R}x{^W}", kReadNormal, 0x17, "xb", "cd"},                // last, then first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Str a("ab"), b("cd");
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 2, 0);
    SayGet(1, 3, "B: ", b.Ptr(), kGetString, 2, 0);
    // This row needs a field wider than its text, so it has its own values and skips the common
    // checks. Its table entries other than the keys are not used.
    if (std::string(c.keys) == "{^O}") {
      // Ctrl-O goes after the text: the next key lands behind "ab " in a
      // wider field.
      ClearGets();
      // ClearGets has dropped the two GETs created above before any READ saw them, so only the
      // wider field is read.
      a.Set("ab   ");
      SayGet(1, 2, "A: ", a.Ptr(), kGetString, 5, 0);
      Script("{^O}c{Enter}");
      ReadGets();
      EXPECT_EQ(a.Get(), "abc  ");
      EXPECT_EQ(Cells(2, 4, 5), "abc  ");
      EXPECT_EQ(ReadResult, kReadNormal);
      continue;
    }
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(ReadResult, c.result);
    EXPECT_EQ(LastReadKey, c.last_key);
    EXPECT_EQ(a.Get(), c.first);
    EXPECT_EQ(b.Get(), c.second);
    EXPECT_EQ(Cells(2, 4, 2), c.first);
    EXPECT_FALSE(KeyReady()) << "keys left over";
  }
  // Ctrl-V is pressed twice in its row, and the mode must be off again at the end.
  EXPECT_FALSE(ReadInsertMode);
}

// Ctrl-Q, Esc and exit keys write back without the range check: the
// conversions clamp (byte, short and long integer, integer) or keep the low
// 16 bits (word).
TEST_F(ReadKeysTest, WriteBackWithoutChecksClampsOrWraps) {
  // The number fields are wider than the typed text, so the last digit does not fill the field and
  // set off the range check before Ctrl-Q. Ctrl-Y removes the old number first. 70000 - 65536 =
  // 4464 is what remains of the word, and the field shows the stored value, not the typed one. The
  // blank logical leaves by Enter, since a blank counts as false.
  const TypeCase cases[] = {
      {"byte 300 is 255", kGetByte, 4, 0, Init<uint8_t>(1), "{^Y}300{^Q}", " 255", Is<uint8_t>(255), 0},
      {"short -200 is -128", kGetShortInt, 5, 0, Init<int8_t>(0), "{^Y}-200{^Q}", " -128", Is<int8_t>(-128), 0},
      {"short 999 is 127", kGetShortInt, 4, 0, Init<int8_t>(0), "{^Y}999{^Q}", " 127", Is<int8_t>(127), 0},
      {"integer 40000 is 32767", kGetInteger, 6, 0, Init<int16_t>(0), "{^Y}40000{^Q}", " 32767", Is<int16_t>(32767), 0},
      {"word 70000 keeps the low 16 bits", kGetWord, 6, 0, Init<uint16_t>(0), "{^Y}70000{^Q}", "  4464",
       Is<uint16_t>(4464), 0},
      {"long 99999999999 is the maximum", kGetLongInt, 12, 0, Init<int32_t>(0), "{^Y}99999999999{^Q}", "  2147483647",
       Is<int32_t>(INT32_MAX), 0},
      {"blank logical writes false", kGetLogical, 0, 0, Init<uint8_t>(1), "{^Y}{Enter}", "N", Is<uint8_t>(0), 0},
  };
  for (const TypeCase& c : cases) RunTypeCase(c);
}

// Function M takes only Space, Up, Down, Enter, PgUp, PgDn, Ctrl-W and Esc.
TEST_F(ReadKeysTest, MultipleChoiceKeys) {
  struct Case {
    const char* keys;
    bool escape;
    uint8_t result;
    std::string first;
  };
  // An odd number of Spaces ends on Yes: three of them go No, Yes, No, Yes. In the last row the
  // keys between the Space and the first Enter must have no effect; Left or Ctrl-Q would otherwise
  // end the READ with another result.
  const Case cases[] = {
      {" {PgUp}", false, kReadBackward, "Yes"},
      {" {PgDn}", false, kReadExit, "Yes"},
      {" {^W}", false, kReadNormal, "Yes"},
      {" {CtrlEnd}", false, kReadNormal, "Yes"},
      {" {Up}", false, kReadBackward, "Yes"},
      {" {Down}{Enter}", false, kReadNormal, "Yes"},
      {" {Tab}{Enter}", false, kReadNormal, "Yes"},
      {"   {Esc}", true, kReadEscape, "Yes"},
      {" {Esc}{^Q}{Left}{Right}{Home}{BS}{^Y}{^T}{^U}{Enter}{Enter}", false, kReadNormal, "Yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EnableEscape(c.escape);
    Str a("No "), b("cd");
    SayGet(1, 2, "A: ", a.Ptr(), kGetString, 3, 0);
    PICTURE("@M Yes;No");
    SayGet(1, 3, "B: ", b.Ptr(), kGetString, 2, 0);
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(ReadResult, c.result);
    EXPECT_EQ(a.Get(), c.first);
    EXPECT_EQ(Cells(2, 4, 3), c.first);
    EXPECT_FALSE(KeyReady()) << "keys left over";
  }
}

TEST_F(ReadKeysTest, RealCursorStandsAfterTheDecimalPoint) {
  uint8_t r[6];
  SetReal(r, 0);
  SayGet(1, 2, "R: ", r, kGetReal, 8, 2);
  Script("-5.");
  OnIdle([] {
    EXPECT_EQ(Cells(2, 4, 8), "   -5.00");
    // The field starts in column 4, which is 3 when counted from 0.
    EXPECT_EQ(pc::CursorCol(), 3 + 6);  // field position 6, columns from 0
    Script("7{Enter}");
  });
  ReadGets();
  // The 7 replaces the first decimal zero, so -5.00 becomes -5.70. That value has no exact binary
  // form and is compared with a tolerance.
  EXPECT_NEAR(GetReal(r), -5.7, 1e-9);
  EXPECT_EQ(Cells(2, 4, 8), "   -5.70");
}

// Clear on typing with a real GET: the decimal point as the first key also
// starts from an empty field.
TEST_F(ReadKeysTest, ClearOnTypingRealStartsEmpty) {
  struct Case {
    const char* keys;
    std::string cells;
    double value;
  };
  // If the point did not clear the field first, the reformat would keep the 12 in front of it and
  // the result would be 12.5 instead of 0.5. Enter alone clears nothing.
  const Case cases[] = {
      {".5{Enter}", "    0.50", 0.5},
      {"3.{Enter}", "    3.00", 3},
      {"{Enter}", "   12.25", 12.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    uint8_t r[6];
    SetReal(r, 12.25);
    SayGet(1, 2, "R: ", r, kGetReal, 8, 2);
    SetGetAutoClear();
    Script(c.keys);
    ReadGets();
    EXPECT_EQ(Cells(2, 4, 8), c.cells);
    EXPECT_DOUBLE_EQ(GetReal(r), c.value);
  }
}

// Date GETs in the national date formats, typed key by key.
TEST_F(ReadKeysTest, DatesInEveryFormat) {
  struct Case {
    int country;
    bool century;
    const char* keys;
    std::string stored;
    int bells;
  };
  // Dates that do not exist are refused with one bell, and Ctrl-Y with Enter then stores the blank
  // form. In the last row the two blanks are typed as the first year places, so 95 stands at the
  // right end of the year and is still completed to 1995.
  const Case cases[] = {
      {2, false, "310195", "31/01/95", 0},
      {2, false, "310295{^Y}{Enter}", "  /  /  ", 1},  // no February 31
      {3, false, "300495", "30-04-95", 0},
      {3, false, "310495{^Y}{Enter}", "  -  -  ", 1},  // April has 30 days
      {5, false, "290296", "29.02.96", 0},
      {5, false, "290295{^Y}{Enter}", "  .  .  ", 1},     // 1995 is no leap year
      {5, true, "29022001{^Y}{Enter}", "  .  .    ", 1},  // 2001 is no leap year
      {5, true, "29022000", "29.02.2000", 0},
      {1, false, "951231", "95.12.31", 0},
      {1, true, "19960229", "1996.02.29", 0},
      {0, true, "0101  95", "01/01/1995", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + " " + c.keys);
    // Country and Century decide the order, the separators and the length of the field, so both
    // are set before SayGet.
    SetCountry(c.country);
    Century = c.century;
    Str d("");
    int bells = Bells();
    SayGet(1, 2, "D: ", d.Ptr(), kGetDate, 0, 0);
    Script(c.keys);
    ReadGets();
    const std::string& want = c.stored;
    EXPECT_EQ(d.Get(), want);
    EXPECT_EQ(Cells(2, 4, static_cast<int>(want.size())), want);
    EXPECT_EQ(Bells() - bells, c.bells);
    EXPECT_FALSE(KeyReady()) << "keys left over";
  }
  // Both settings are global and go back to their plain values after the table.
  Century = false;
  SetCountry(0);
}

}  // namespace

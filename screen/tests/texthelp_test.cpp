// The text helpers as one table of cases.
#include <gtest/gtest.h>
#include "runtime/dates.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/keyboard.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "testing/grid.h"
#include "testing/scratch.h"

namespace {

// The call is kept as text for the failure message and as a function that runs only when the loop
// reaches its row. Expected strings hold single code page bytes, so 8Eh is one character.
struct Case {
  const char* call;
  // A row that needs other settings changes the global inside its own function and puts it back
  // before returning, so the order of the rows does not matter.
  std::function<std::string()> run;
  std::string expected;
};

// Also takes sizes and the result of FileExists, which turns into 0 or 1.
std::string S(int v) { return std::to_string(v); }
// std::to_string prints six decimals. Both sides of a row go through it, so real numbers are
// compared as text to that precision.
std::string R(double v) { return std::to_string(v); }

TEST(TextHelpers, Table) {
  grid::StartScreen();
  // The number rows depend on these separators: "1,234" is 1234 only while the comma does not mark
  // decimals.
  DecimalChar = '.';
  ThousandsChar = ',';
  CountryCode = 1;
  // The rows also fix the limits. Strings stop at 255 characters, StrToInt stays within -32768 to
  // 32767, StrToLong stops at 2147483647, and text without a leading number gives 0. Positions
  // count from 1, so the second semicolon of "a;b;;c" is at 4, and 0 means there is none.
  const Case cases[] = {
      {"Replicate('*', 3)", [] { return Replicate('*', 3); }, "***"},
      {"Replicate('*', 0)", [] { return Replicate('*', 0); }, ""},
      {"Replicate('*', -4)", [] { return Replicate('*', -4); }, ""},
      {"Replicate('*', 300)", [] { return S(Replicate('*', 300).size()); }, "255"},
      {"Space(2)", [] { return Space(2); }, "  "},
      {"Space(256)", [] { return S(Space(256).size()); }, "255"},
      {"LTrim", [] { return LTrim("  a b  "); }, "a b  "},
      {"RTrim", [] { return RTrim("  a b  "); }, "  a b"},
      {"RTrim of blanks", [] { return RTrim("   "); }, ""},
      {"UpCase a", [] { return std::string(1, UpCase('a')); }, "A"},
      {"UpCase 84h", [] { return std::string(1, UpCase('\x84')); }, "\x8E"},
      {"UpCase 87h", [] { return std::string(1, UpCase('\x87')); }, "\x80"},
      {"UpCase A4h", [] { return std::string(1, UpCase('\xA4')); }, "\xA5"},
      {"UpCase E1h", [] { return std::string(1, UpCase('\xE1')); }, "\xE1"},
      {"UpCase 1", [] { return std::string(1, UpCase('1')); }, "1"},
      {"LowCase 9Ah", [] { return std::string(1, LowCase('\x9A')); }, "\x81"},
      {"LowCase Z", [] { return std::string(1, LowCase('Z')); }, "z"},
      {"Upper", [] { return Upper("abc\x94x\xE1"); }, "ABC\x99X\xE1"},
      {"Upper, German national code",
       [] {
         // DateFormat also selects the national rule for capitals. With 5 the sharp s becomes two
         // letters, so the result is one character longer than the input.
         DateFormat = 5;
         // The literal is split because the letter e is a hex digit: written in one piece it would
         // be read as part of the escape before it.
         std::string u = Upper(
             "stra\xE1"
             "e");
         // Put back only after the text has been converted, and before the next row runs.
         DateFormat = 0;
         return u;
       },
       "STRASSE"},
      {"Upper, French national code keeps the sharp s",
       [] {
         // With 4 the byte E1h has no capital and passes through unchanged.
         DateFormat = 4;
         std::string u = Upper("\xE1");
         DateFormat = 0;
         return u;
       },
       "\xE1"},
      {"Lower", [] { return Lower("ABC\x8E"); }, "abc\x84"},
      {"IntToStr(42, 5)", [] { return IntToStr(42, 5); }, "   42"},
      {"IntToStr(-7, 3)", [] { return IntToStr(-7, 3); }, " -7"},
      {"IntToStr(123456, 3)", [] { return IntToStr(123456, 3); }, "123456"},
      {"StrToInt(\"  +12\")", [] { return S(StrToInt("  +12")); }, "12"},
      {"StrToInt(\"1,234\")", [] { return S(StrToInt("1,234")); }, "1234"},
      {"StrToInt(\"$15 dollars\")", [] { return S(StrToInt("$15 dollars")); }, "15"},
      {"StrToInt(\"-40x\")", [] { return S(StrToInt("-40x")); }, "-40"},
      {"StrToInt(\"99999\")", [] { return S(StrToInt("99999")); }, "32767"},
      {"StrToInt(\"-99999\")", [] { return S(StrToInt("-99999")); }, "-32768"},
      {"StrToInt(\"\")", [] { return S(StrToInt("")); }, "0"},
      {"StrToInt(\"abc\")", [] { return S(StrToInt("abc")); }, "0"},
      {"StrToReal(\"1,234.5\")", [] { return R(StrToReal("1,234.5")); }, R(1234.5)},
      {"StrToReal(\".25\")", [] { return R(StrToReal(".25")); }, R(0.25)},
      {"StrToReal(\"-.5\")", [] { return R(StrToReal("-.5")); }, R(-0.5)},
      {"StrToReal, decimal comma",
       [] {
         // ThousandsChar stays a comma here, yet the point in "1.234,5" is skipped as a separator
         // and the value is 1234.5.
         DecimalChar = ',';
         double v = StrToReal("1.234,5");
         DecimalChar = '.';
         return R(v);
       },
       R(1234.5)},
      {"StrToLong(\"3000000000\")", [] { return std::to_string(StrToLong("3000000000")); }, "2147483647"},
      {"StrToLong(\" 70000.9\")", [] { return std::to_string(StrToLong(" 70000.9")); }, "70000"},
      {"RealToStr(3.14159, 8, 2)", [] { return RealToStr(3.14159, 8, 2); }, "    3.14"},
      {"RealToStr, decimal comma",
       [] {
         DecimalChar = ',';
         // Width 0 adds no padding, whereas width 8 in the row above puts four blanks before 3.14.
         std::string s = RealToStr(2.5, 0, 1);
         DecimalChar = '.';
         return s;
       },
       "2,5"},
      {"CharCount", [] { return S(CharCount(';', "a;b;;c")); }, "3"},
      {"NthPos 2nd", [] { return S(NthPos(';', "a;b;;c", 2)); }, "4"},
      {"NthPos 4th", [] { return S(NthPos(';', "a;b;;c", 4)); }, "0"},
      {"FileExists missing", [] { return S(FileExists("NO_SUCH_FILE.XYZ")); }, "0"},
  };
  // Each function runs here, one after the other, under the settings made at the top of the test.
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;
}

TEST(TextHelpers, FileExistsFindsFilesNotDirectories) {
  grid::StartScreen();
  namespace fs = std::filesystem;
  // The cases use bare file names, so the lookup depends on the current directory being this
  // scratch directory.
  testing_support::ScratchDir scratch("texthelp");
  const fs::path dir = scratch.path();
  fs::create_directories(dir / "SUBDIR");
  { std::ofstream(dir / "PAGNOR.DBF") << "x"; }
  struct FileCase {
    const char* name;
    bool found;
  } cases[] = {
      {"PAGNOR.DBF", true},  {"pagnor.dbf", true},  // letter case does not matter
      {"PAGNOR.*", true},                           // a search pattern
      {"PAGNOR.DBT", false}, {"SUBDIR", false},     // directories are not files
      {"", false},
  };
  // The quotes keep the empty name visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.found) << '"' << c.name << '"';
}

TEST(TextHelpers, KeyWaiting) {
  grid::StartScreen();
  // Three keys are queued, so dropping the whole queue can be told from reading a single key.
  grid::Type({grid::Char('a'), grid::Char('b'), grid::Char('c')});
  WaitForKey("Press a key");
  EXPECT_FALSE(KeyReady()) << "the waiting keys are dropped";
  EXPECT_EQ(grid::RowBytes(1, 1, 11), "Press a key");
  // Starts at a value that neither prompt is expected to return.
  char ch = 1;
  grid::Type({grid::Char('q')});
  GetKeyPrompt("", ch);
  EXPECT_EQ(ch, 'q');
  // A function key arrives as character 0 with a scan code. GetKeyPrompt hands back only the 0, so
  // the caller has to call GetKey once more to learn which key it was.
  grid::Type({{0, pc::kScanF1}});
  GetKeyPrompt("?", ch);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(GetKey(), 0x3B) << "the scan code stays for the next GetKey";
}

}  // namespace

// The 256 CP437 glyphs and the colour scheme of the terminal backend.
#include <gtest/gtest.h>

#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/render.h"
#include "platform/terminal.h"

namespace {

// The code page as the C library's converter knows it (printable range).
char32_t IconvCp437(uint8_t ch) {
  // The explicit LE form writes no byte order mark, so one character converts to exactly four
  // bytes. Any failure returns 0.
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == iconv_t(-1)) return 0;
  char in = char(ch);
  char out[8] = {};
  char* ip = &in;
  char* op = out;
  // iconv counts ol down as it writes; four of the eight bytes must remain, which proves that
  // exactly one code point came out.
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1) || ol != 4) return 0;
  // Joins the bytes lowest first: 0xC4 converts to 00 25 00 00, which gives 0x2500. The uint8_t
  // casts stop a byte of 0x80 or more from being sign-extended over the others.
  return char32_t(uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 | uint8_t(out[3]) << 24);
}

TEST(Glyphs, PrintableRangeIsTheStandardCodePage) {
  // Probes with a letter whose answer is certain; without a converter each lookup gives 0 and the
  // loop would report only meaningless failures.
  if (IconvCp437('A') != U'A') GTEST_SKIP() << "no CP437 converter";
  for (int i = 0x20; i < 0x100; ++i) {
    if (i == 0x7F) continue;  // the house glyph, not DEL
    EXPECT_EQ(pc::Cp437ToUnicode(uint8_t(i)), IconvCp437(uint8_t(i))) << "CP437 " << std::hex << i;
  }
}

TEST(Glyphs, ControlRangeShowsTheScreenGlyphs) {
  const char32_t want[32] = {U' ',   0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
                             0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
                             0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(pc::Cp437ToUnicode(uint8_t(i)), want[i]) << "CP437 " << i;
  EXPECT_EQ(pc::Cp437ToUnicode(0x7F), char32_t(0x2302));
  EXPECT_EQ(pc::Cp437ToUnicode(0xFF), char32_t(0x00A0));
}

TEST(Glyphs, EveryGlyphIsOneColumnAndMapsBack) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Starts at 1 because codes 0x00 and 0x20 both show a space, so U+0020 can lead back to only one
  // of them.
  for (int i = 1; i < 256; ++i) {
    char32_t u = pc::Cp437ToUnicode(uint8_t(i));
    EXPECT_EQ(wcwidth(wchar_t(u)), 1) << "CP437 " << i;
    EXPECT_EQ(pc::UnicodeToCp437(u), i) << "CP437 " << i;
  }
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(pc::UnicodeToCp437(U'\u4E2D'), -1);
  EXPECT_EQ(pc::UnicodeToCp437(U'\u20AC'), -1);
  EXPECT_EQ(pc::UnicodeToCp437(U'\u03B2'), 0xE1);  // beta typed for the sharp s
}

TEST(Glyphs, AsciiFallback) {
  for (int i = 0x20; i < 0x7F; ++i) EXPECT_EQ(pc::Cp437Fallback(uint8_t(i)), char(i));
  for (int i = 0; i < 256; ++i) {
    char c = pc::Cp437Fallback(uint8_t(i));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "CP437 " << i << " falls back to " << int(c);
  }
  struct Case {
    uint8_t ch;
    char want;
  } cases[] = {
      {0x00, ' '}, {0xC4, '-'}, {0xCD, '='}, {0xB3, '|'}, {0xBA, '|'}, {0xDA, '+'}, {0xC9, '+'},
      {0xDB, '#'}, {0x82, 'e'}, {0x81, 'u'}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'}, {0x19, 'v'},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::Cp437Fallback(c.ch), c.want) << "CP437 " << int(c.ch);
}

// PC colour -> ANSI/curses colour number, written out independently.
int Ansi(int pc_color, bool bright_ok) {
  // The two numberings swap bit 0 with bit 2 (blue and red) and keep the green and bright bits: 1
  // becomes 4, 6 becomes 3, 9 becomes 12. With bright_ok false, 9 gives 4.
  static const int map[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  int c = map[pc_color & 15];
  return bright_ok ? c : c & 7;
}

TEST(Colours, SixteenColourTerminal) {
  std::set<int> pairs;
  for (int attr = 0; attr < 256; ++attr) {
    // Bits 0-3 are the foreground, 4-6 the background and 7 blink. Attribute 0x9E is foreground 14
    // on background 1 with blink, expected here as 11 on 4.
    int fg = attr & 15, bg = (attr >> 4) & 7;
    pc::CellLook l = pc::LookOf(uint8_t(attr), 256, false);
    EXPECT_EQ(l.fg, Ansi(fg, true)) << "attr " << attr;
    EXPECT_EQ(l.bg, Ansi(bg, true)) << "attr " << attr;
    EXPECT_FALSE(l.bold) << "attr " << attr;
    EXPECT_EQ(l.blink, (attr & 0x80) != 0) << "attr " << attr;
    EXPECT_GE(l.pair, 1);
    EXPECT_LE(l.pair, 128);
    int pf, pb;
    // Fatal on failure, because pf and pb have no value before the call and the comparisons below
    // read them.
    ASSERT_TRUE(pc::PairColors(l.pair, 256, &pf, &pb));
    EXPECT_EQ(pf, l.fg) << "pair " << l.pair;
    EXPECT_EQ(pb, l.bg) << "pair " << l.pair;
    // Attributes from 128 up repeat the same colours with blink, so the lower half alone must
    // yield 16 * 8 different pairs.
    if (attr < 128) pairs.insert(l.pair);
  }
  EXPECT_EQ(pairs.size(), 128u);
}

TEST(Colours, EightColourTerminal) {
  std::set<int> pairs;
  for (int attr = 0; attr < 256; ++attr) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    pc::CellLook l = pc::LookOf(uint8_t(attr), 8, false);
    EXPECT_EQ(l.fg, Ansi(fg, false)) << "attr " << attr;
    EXPECT_EQ(l.bg, Ansi(bg, false)) << "attr " << attr;
    // Pairs hold only eight colours here, so brightness moves into bold: foreground 12 becomes
    // colour 1 with bold and shares its pairs with foreground 4.
    EXPECT_EQ(l.bold, fg >= 8) << "attr " << attr;
    EXPECT_EQ(l.blink, (attr & 0x80) != 0) << "attr " << attr;
    EXPECT_GE(l.pair, 0);
    EXPECT_LE(l.pair, 63);  // an 8-colour terminal has 64 pairs, pair 0 included
    int pf, pb;
    ASSERT_TRUE(pc::PairColors(l.pair, 8, &pf, &pb));
    EXPECT_EQ(pf, l.fg) << "pair " << l.pair;
    EXPECT_EQ(pb, l.bg) << "pair " << l.pair;
    pairs.insert(l.pair);
  }
  EXPECT_EQ(pairs.size(), 64u);
  EXPECT_EQ(pc::LookOf(0x07, 8, false).pair, 0);  // light grey on black is the default pair
}

TEST(Colours, Monochrome) {
  struct Case {
    uint8_t attr;
    bool bold, underline, reverse, invisible, blink;
  } cases[] = {
      {0x07, false, false, false, false, false}, {0x0F, true, false, false, false, false},
      {0x01, false, true, false, false, false},  {0x09, true, true, false, false, false},
      {0x70, false, false, true, false, false},  {0x00, false, false, false, true, false},
      {0x87, false, false, false, false, true},  {0xF0, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    // The mono flag outweighs the colour count of 256, so the pair stays 0. 0x09 is foreground 1
    // plus the bright bit, hence underline and bold.
    pc::CellLook l = pc::LookOf(c.attr, 256, true);
    EXPECT_EQ(l.pair, 0) << int(c.attr);
    EXPECT_EQ(l.bold, c.bold) << int(c.attr);
    EXPECT_EQ(l.underline, c.underline) << int(c.attr);
    EXPECT_EQ(l.reverse, c.reverse) << int(c.attr);
    EXPECT_EQ(l.invisible, c.invisible) << int(c.attr);
    EXPECT_EQ(l.blink, c.blink) << int(c.attr);
  }
}

}  // namespace

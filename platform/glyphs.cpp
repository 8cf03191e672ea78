// CP437 glyphs as Unicode and their ASCII fallback; PC attributes as curses
// colours.
#include <unordered_map>

#include "platform/render.h"
#include "platform/terminal.h"

namespace pc {
namespace {

// The screen glyph of each CP437 character.
const char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// A byte index cannot leave the 256 entries. Codes 0x00 and 0x20 both give U+0020, so the mapping
// cannot be undone for 0x00.
char32_t Cp437ToUnicode(uint8_t ch) { return char32_t(kCp437[ch]); }

int UnicodeToCp437(char32_t u) {
  // Built from kCp437 on the first call and kept for later ones.
  static const std::unordered_map<char32_t, uint8_t> reverse = [] {
    std::unordered_map<char32_t, uint8_t> m;
    // Stops at 1 because entry 0 is also a blank: U+0020 has to come back as 0x20, not as NUL.
    for (int i = 255; i >= 1; --i) m[char32_t(kCp437[i])] = uint8_t(i);
    m[U' '] = 0x20;
    // Look-alikes that keyboards and other programs send.
    m[U'\u03B2'] = 0xE1;  // Greek beta for the sharp s
    m[U'\u2211'] = 0xE4;  // n-ary summation for Sigma
    m[U'\u00B5'] = 0xE6;
    m[U'\u2126'] = 0xEA;  // ohm sign
    m[U'\u2205'] = 0xED;  // empty set for phi
    m[U'\u2208'] = 0xEE;  // element of for epsilon
    return m;
  }();
  // Printable ASCII skips the map. U+007F is left to the lookup, which fails with -1, since code
  // 0x7F shows U+2302; the control characters below 0x20 fail the same way.
  if (u < 0x80 && u >= 0x20 && u != 0x7F) return int(u);
  auto it = reverse.find(u);
  if (it == reverse.end()) return -1;
  return it->second;
}

char Cp437Fallback(uint8_t ch) {
  // Sixteen characters per row, so a character's place is its code less 0x80: 0xC4 gives index 68,
  // the '-' in row C0. Adding or dropping one character shifts the fallback of every later code.
  static const char* const kHigh =
      "CueaaaaceeeiiiAA"   // 80-8F
      "EaAooouuyOUcLYPf"   // 90-9F
      "aiounNao?--24!<>"   // A0-AF
      "###|++++++|+++++"   // B0-BF
      "++++-++++++++=++"   // C0-CF
      "+++++++++++#####"   // D0-DF
      "aBGpSsutFOOd8fen"   // E0-EF
      "=+><()/~o..Vn2# ";  // F0-FF
  static const char* const kLow =
      " @@****.o0o*+ddo"                   // 00-0F
      "><|!PS_|^v><L-^v";                  // 10-1F
  if (ch < 0x20) return kLow[ch];
  if (ch < 0x7F) return char(ch);
  if (ch == 0x7F) return '^';
  return kHigh[ch - 0x80];
}

// ---- colours ---------------------------------------------------------------

int CursesColorOf(int pc_color, int colors) {
  // PC colours hold blue in bit 0 and red in bit 2, curses the other way round, so those bits
  // swap: 1 (blue) becomes 4, 6 becomes 3, while 0, 2, 5 and 7 stay.
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int c = kMap[pc_color & 7];
  // With 16 colours the bright half follows the same order: 0x0C gives 1 + 8 = 9. With fewer the
  // intensity is lost here, and LookOf shows it as bold.
  if ((pc_color & 8) && colors >= 16) c += 8;
  return c;
}

CellLook LookOf(uint8_t attr, int colors, bool mono) {
  CellLook look;
  // Bit 7 is blink, which leaves three bits for the background: 0x1E is foreground 14 on
  // background 1.
  int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  look.blink = (attr & 0x80) != 0;
  if (mono || colors < 8) {
    // Monochrome adapter: 07 normal, 0F bright, 01 underline, 70 reverse,
    // 00, 08, 80 and 88 invisible.
    look.pair = 0;
    look.bold = (fg & 8) != 0;
    // The mask ignores blink and intensity, so this one test covers all four invisible attributes.
    // It comes first because 00 would otherwise pass as normal text.
    if ((attr & 0x77) == 0) {
      look.invisible = true;
    } else if (bg != 0) {
      // Any background other than 0 counts as reverse, so 0x17 looks like 0x70.
      look.reverse = true;
    } else if ((fg & 7) == 1) {
      look.underline = true;
    }
    look.fg = 7;
    look.bg = 0;
    return look;
  }
  look.fg = CursesColorOf(fg, colors);
  look.bg = CursesColorOf(bg, colors);
  if (colors >= 16) {
    // Pairs 1 to 128, leaving out pair 0, which curses keeps for the default colours: 0x1E gives 1
    // + 16 + 14 = 31. PairColors must undo exactly this formula.
    look.pair = 1 + bg * 16 + fg;
  } else {
    // The XOR puts 07, white on black, at pair 0, the curses default, and all 64 combinations fit
    // in 0 to 63. 0x1E gives 8 + (6 ^ 7) = 9, plus bold.
    look.pair = bg * 8 + ((fg & 7) ^ 7);
    look.bold = (fg & 8) != 0;
  }
  return look;
}

// The inverse of LookOf's numbering, for setting up the pairs. On false *fg and *bg are left
// untouched.
bool PairColors(int pair, int colors, int* fg, int* bg) {
  if (colors >= 16) {
    if (pair < 1 || pair > 128) return false;
    // Pair 31 gives p = 30, so foreground 14 and background 1 again.
    int p = pair - 1;
    *fg = CursesColorOf(p % 16, colors);
    *bg = CursesColorOf(p / 16, colors);
    return true;
  }
  if (colors >= 8) {
    if (pair < 0 || pair > 63) return false;
    *fg = CursesColorOf((pair % 8) ^ 7, colors);
    *bg = CursesColorOf(pair / 8, colors);
    return true;
  }
  return false;
}

}  // namespace pc

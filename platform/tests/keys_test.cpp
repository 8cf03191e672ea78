// Terminal sequences -> PC keys under the three terminal types, read through
// curses from a pipe exactly as the backend reads the terminal.
#include <gtest/gtest.h>

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace {

// One input and the key it must give. Extended keys have ch 0 and are told apart by the scan code
// alone; the typed Unicode rows are the reverse, with a character and scan 0.
struct Case {
  const char* bytes;
  uint8_t ch, scan;
  int shift;  // expected bits 0-3 of the flags, -1 = not checked
};

// Each row is sent by itself and must give exactly one key under every terminal type. An octal
// escape ends after three digits, so \0331 is Esc and then the digit 1. In the modified key
// sequences the number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4: 5 means Ctrl, 6
// means Ctrl with Shift.
const Case kCases[] = {
    // cursor keys, both the application and the normal forms
    {"\033OA", 0, 0x48, 0},
    {"\033OB", 0, 0x50, 0},
    {"\033OD", 0, 0x4B, 0},
    {"\033OC", 0, 0x4D, 0},
    {"\033[A", 0, 0x48, 0},
    {"\033[B", 0, 0x50, 0},
    {"\033[D", 0, 0x4B, 0},
    {"\033[C", 0, 0x4D, 0},
    {"\033[1~", 0, 0x47, 0},
    {"\033[4~", 0, 0x4F, 0},
    {"\033OH", 0, 0x47, 0},
    {"\033OF", 0, 0x4F, 0},
    {"\033[H", 0, 0x47, 0},
    {"\033[F", 0, 0x4F, 0},
    {"\033[7~", 0, 0x47, 0},
    {"\033[8~", 0, 0x4F, 0},
    {"\033[5~", 0, 0x49, 0},
    {"\033[6~", 0, 0x51, 0},
    {"\033[2~", 0, 0x52, 0},
    {"\033[3~", 0, 0x53, 0},
    // the numeric keypad in keypad mode: cursor keys, Enter, the grey operators
    {"\033Ow", 0, 0x47, 0},
    {"\033Ox", 0, 0x48, 0},
    {"\033Oy", 0, 0x49, 0},
    {"\033Ot", 0, 0x4B, 0},
    {"\033Ov", 0, 0x4D, 0},
    {"\033Oq", 0, 0x4F, 0},
    {"\033Or", 0, 0x50, 0},
    {"\033Os", 0, 0x51, 0},
    {"\033Op", 0, 0x52, 0},
    {"\033On", 0, 0x53, 0},
    {"\033OM", 0x0D, 0x1C, 0},
    {"\033Ok", '+', 0x4E, 0},
    {"\033Om", '-', 0x4A, 0},
    {"\033Oj", '*', 0x37, 0},
    {"\033Oo", '/', 0x35, 0},
    // function keys
    {"\033OP", 0, 0x3B, 0},
    {"\033OQ", 0, 0x3C, 0},
    {"\033OR", 0, 0x3D, 0},
    {"\033OS", 0, 0x3E, 0},
    {"\033[15~", 0, 0x3F, 0},
    {"\033[17~", 0, 0x40, 0},
    {"\033[18~", 0, 0x41, 0},
    {"\033[19~", 0, 0x42, 0},
    {"\033[20~", 0, 0x43, 0},
    {"\033[21~", 0, 0x44, 0},
    {"\033[23~", 0, 0x85, 0},
    {"\033[24~", 0, 0x86, 0},
    {"\033[Z", 0, 0x0F, pc::kFlagLeftShift},
    // Ctrl + cursor keys
    {"\033[1;5D", 0, 0x73, pc::kFlagCtrl},
    {"\033[1;5C", 0, 0x74, pc::kFlagCtrl},
    {"\033[1;5H", 0, 0x77, pc::kFlagCtrl},
    {"\033[1;5F", 0, 0x75, pc::kFlagCtrl},
    {"\033[5;5~", 0, 0x84, pc::kFlagCtrl},
    {"\033[6;5~", 0, 0x76, pc::kFlagCtrl},
    {"\033[1;5A", 0, 0x8D, pc::kFlagCtrl},
    {"\033[1;5B", 0, 0x91, pc::kFlagCtrl},
    // Shift, Ctrl, Alt + function keys
    {"\033[1;2P", 0, 0x54, pc::kFlagLeftShift},
    {"\033[1;5P", 0, 0x5E, pc::kFlagCtrl},
    {"\033[1;3P", 0, 0x68, pc::kFlagAlt},
    {"\033[1;2S", 0, 0x57, -1},
    {"\033[15;2~", 0, 0x58, -1},
    {"\033[21;5~", 0, 0x67, -1},
    {"\033[24;5~", 0, 0x8A, -1},
    {"\033[21;3~", 0, 0x71, -1},
    // Shift + arrows: Left Shift held; Ctrl + Shift + arrows: Right Shift held
    {"\033[1;2A", 0, 0x48, pc::kFlagLeftShift},
    {"\033[1;2D", 0, 0x4B, pc::kFlagLeftShift},
    {"\033[1;6A", 0, 0x48, pc::kFlagRightShift},
    {"\033[1;6C", 0, 0x4D, pc::kFlagRightShift},
    // Alt + cursor keys, Alt + letters and digits
    {"\033[1;3A", 0, 0x98, pc::kFlagAlt},
    {"\033[1;3B", 0, 0xA0, pc::kFlagAlt},
    {"\033a", 0, 0x1E, pc::kFlagAlt},
    {"\033x", 0, 0x2D, pc::kFlagAlt},
    {"\033Z", 0, 0x2C, pc::kFlagAlt},
    {"\0331", 0, 0x78, pc::kFlagAlt},
    {"\0330", 0, 0x81, pc::kFlagAlt},
    {"\033\x7f", 0, 0x0E, pc::kFlagAlt},
    {"\033\r", 0, 0x1C, pc::kFlagAlt},
    {"\033\033OP", 0, 0x68, pc::kFlagAlt},  // Esc + F1 is Alt-F1
    // Ctrl + letters: the byte with the letter's scan code
    {"\x13", 0x13, 0x1F, pc::kFlagCtrl},
    {"\x04", 0x04, 0x20, -1},
    {"\x05", 0x05, 0x12, -1},
    {"\x18", 0x18, 0x2D, -1},
    {"\x11", 0x11, 0x10, -1},
    {"\x0b", 0x0B, 0x25, -1},
    {"\x03", 0x03, 0x2E, -1},
    {"\x1a", 0x1A, 0x2C, -1},
    {"\x1c", 0x1C, 0x2B, -1},
    // Enter, Esc, Backspace, Tab, plain characters
    {"\r", 0x0D, 0x1C, 0},
    {"\033", 0x1B, 0x01, 0},
    {"\x7f", 0x08, 0x0E, 0},
    {"\t", 0x09, 0x0F, 0},
    {"a", 'a', 0x1E, 0},
    {"Q", 'Q', 0x10, 0},
    {" ", ' ', 0x39, 0},
    {"7", '7', 0x08, 0},
    // typed Unicode comes back as CP437
    {"\xc3\xa9", 0x82, 0, 0},
    {"\xc3\x9f", 0xE1, 0, 0},
    {"\xe2\x94\x80", 0xC4, 0, 0},
};

// The parameter is the terminfo name. Each test gets its own pipe and curses screen: Send writes
// at one end, curses reads the other, and the decoded keys come out of the platform's queue.
class Keys : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    pc::StartTestPlatform();
    ASSERT_EQ(pipe(fds_), 0);
    in_ = fdopen(fds_[0], "r");
    out_ = std::fopen("/dev/null", "w");
    // Must come before newterm, which loads the terminfo entry: only then are nonstandard
    // capability names kept, such as those for modified cursor keys.
    use_extended_names(TRUE);
    screen_ = newterm(GetParam(), out_, in_);
    ASSERT_NE(screen_, nullptr) << "no terminfo for " << GetParam();
    set_term(screen_);
    // Curses waits this many milliseconds after an Esc byte before it takes it as a key of its
    // own, so the lone Esc row is decided quickly.
    set_escdelay(25);
    noecho();
    // Without this, curses turns a carriage return into a newline on input and the Enter rows
    // would not see 0x0D.
    nonl();
    keypad(stdscr, TRUE);
    pc::detail::BuildKeyMap();
    pc::detail::SetScrollLockKey("none");
  }
  void TearDown() override {
    pc::detail::SetScrollLockKey("F12");
    endwin();
    delscreen(screen_);
    std::fclose(in_);
    std::fclose(out_);
    // Closing in_ has already closed fds_[0], which fdopen took over; only the write end is left.
    close(fds_[1]);
    std::setlocale(LC_ALL, "C");
  }
  // Sends the bytes and returns every key they produced.
  std::vector<pc::Key> Send(const std::string& bytes) {
    EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    pc::detail::ReadTerminalInput(500);
    // Empties the queue so that the next Send starts afresh. The count is tested first, so PeekKey
    // is not called on an empty queue.
    std::vector<pc::Key> keys;
    pc::Key k;
    while (pc::detail::QueuedKeys() != 0 && pc::PeekKey(&k)) keys.push_back(pc::ReadKey());
    return keys;
  }

  int fds_[2];
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
};

std::string Printable(const std::string& s) {
  std::string out;
  // unsigned char keeps a byte such as 0xC3 at 195; as a negative char it would be formatted as
  // ffffffc3. Esc [ A comes out as \x1b[A.
  for (unsigned char c : s) {
    char buf[8];
    if (c < 0x20 || c >= 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
    } else {
      std::snprintf(buf, sizeof buf, "%c", c);
    }
    out += buf;
  }
  return out;
}

TEST_P(Keys, EverySequenceGivesItsPcKey) {
  for (const Case& c : kCases) {
    std::vector<pc::Key> keys = Send(c.bytes);
    std::string what = std::string(GetParam()) + " \"" + Printable(c.bytes) + "\"";
    ASSERT_EQ(keys.size(), 1u) << what;
    EXPECT_EQ(keys[0].ch, c.ch) << what;
    EXPECT_EQ(keys[0].scan, c.scan) << what;
    if (c.shift >= 0) {
      // Only the four low bits are compared, because the Insert row also flips kFlagInsert, a
      // toggle that outlasts the key itself.
      EXPECT_EQ(pc::KeyFlags() & 0x0F, c.shift) << what << " shift bits";
    }
  }
}

TEST_P(Keys, RunsOfInput) {
  // Keys typed fast arrive together and keep their order.
  std::vector<pc::Key> keys = Send("ab\033[A\033OP\033x\r");
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].ch, 'a');
  EXPECT_EQ(keys[1].ch, 'b');
  EXPECT_EQ(keys[2].scan, 0x48);
  EXPECT_EQ(keys[3].scan, 0x3B);
  EXPECT_EQ(keys[4].scan, 0x2D);
  EXPECT_EQ(keys[4].ch, 0);
  EXPECT_EQ(keys[5].ch, 0x0D);
  // Esc Esc is two Escs, not Alt-Esc.
  keys = Send("\033\033");
  // Esc before a whole sequence means Alt, as in the Esc + F1 row, but a second bare Esc does not
  // combine.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].ch, 0x1B);
  EXPECT_EQ(keys[1].ch, 0x1B);
  // A sequence nobody knows is dropped whole; what follows still arrives.
  keys = Send("\033[1;7Aq");
  // Modifier 7 is Alt with Ctrl. A single key shows that no part of the sequence, such as [ or A,
  // leaked through as typed characters.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, 'q');
  // A character the PC has no glyph for is dropped.
  keys = Send(
      "\xe4\xb8\xad"
      "z");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ch, 'z');
}

TEST_P(Keys, InsertKeyFlipsTheToggle) {
  Send("\033[2~");
  EXPECT_NE(pc::KeyFlags() & pc::kFlagInsert, 0);
  Send("\033[2~");
  EXPECT_EQ(pc::KeyFlags() & pc::kFlagInsert, 0);
}

TEST_P(Keys, ScrollLockStandIn) {
  // The spelling f11 shows that lower case is accepted, and Ctrl can be written C-, Ctrl- or ^.
  // The Ctrl byte is the character's low five bits: ] is 0x5D and gives 0x1D.
  struct Stand {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"F12", "\033[24~"}, {"f11", "\033[23~"}, {"C-]", "\x1d"}, {"Ctrl-\\", "\x1c"}, {"^_", "\x1f"},
  };
  for (const Stand& s : cases) {
    ASSERT_TRUE(pc::detail::SetScrollLockKey(s.name)) << s.name;
    // Starts from no flags, so the exact comparisons below see Scroll Lock alone: on after the
    // first press, off after the second.
    pc::SetKeyFlags(0);
    EXPECT_TRUE(Send(s.bytes).empty()) << s.name << ": the stand-in is not a key";
    EXPECT_EQ(pc::KeyFlags(), pc::kFlagScrollLock) << s.name;
    Send(s.bytes);
    EXPECT_EQ(pc::KeyFlags(), 0) << s.name;
  }
  EXPECT_FALSE(pc::detail::SetScrollLockKey("F13"));
  EXPECT_FALSE(pc::detail::SetScrollLockKey("C-a"));
  ASSERT_TRUE(pc::detail::SetScrollLockKey("none"));
  EXPECT_EQ(Send("\033[24~").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Keys, ::testing::Values("tmux-256color", "xterm-256color", "screen"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           // googletest allows only letters, digits and underscores in these
                           // names, so tmux-256color becomes tmux_256color.
                           std::string n = param_info.param;
                           for (char& c : n) {
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

}  // namespace

// Find and replace: the option letters, counts, Ctrl-L and the messages.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "testing/bytes.h"

using testing_support::Shown;

namespace {

constexpr const char* kCats = "cat concat cat scat cat\r\nCAT\r\n";

struct FindCase {
  const char* keys;
  const char* col;  // the status line's column after the keys
  const char* line;
};

class Find : public EditorTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Find, CursorStopsAtTheMatch) {
  const FindCase& c = GetParam();
  WriteFile("F.TXT", kCats);
  SmallWindow();
  std::string status;
  // The step captures status by reference, which works because Edit returns only after the editor
  // has ended. It stands before {Esc} because the row has to be read while the editor still waits.
  Edit("F.TXT", Keys(c.keys) + Do([&] { status = StatusRow(); }) + Keys("{Esc}"));
  // The 18 characters are "Line " (5), a one-digit line number (1), five blanks with "Col " (9)
  // and the column padded to 3.
  EXPECT_EQ(status.substr(13, 18), std::string("Line ") + c.line + "     Col " + c.col) << Shown(c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Find,
    ::testing::Values(FindCase{"{^Q}Fcat{Enter}{Enter}", "1  ", "1"},      // the search starts at the cursor
                      FindCase{"{^Q}Fcat{Enter}{Enter}{^L}", "8  ", "1"},  // Ctrl-L: the next one
                      FindCase{"{F9}cat{Enter}W2{Enter}", "12 ", "1"},     // W: not inside concat
                      FindCase{"{F9}cat{Enter}2{Enter}", "8  ", "1"},
                      FindCase{"{F9}cat{Enter}W{Enter}{^L}{^L}", "21 ", "1"},
                      FindCase{"{End}{F9}cat{Enter}B{Enter}", "21 ", "1"},  // backwards
                      FindCase{"{End}{F9}cat{Enter}B3{Enter}", "12 ", "1"},
                      FindCase{"{Down}{F9}cat{Enter}U{Enter}", "1  ", "2"},   // U: case ignored
                      FindCase{"{Right}{F9}cat{Enter}G{Enter}", "21 ", "1"},  // G: from the top, every match
                      FindCase{"{Right}{F9}cat{Enter}GU{Enter}", "1  ", "2"}));

struct ReplaceCase {
  const char* keys;
  const char* after;
};

class Replace : public EditorTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replace, TextAfterReplacing) {
  const ReplaceCase& c = GetParam();
  WriteFile("F.TXT", kCats);
  Edit("F.TXT NOBACKUP", std::string(c.keys) + "{^K}D");
  EXPECT_EQ(ReadFile("F.TXT"), c.after) << Shown(c.keys) << " gave " << Shown(ReadFile("F.TXT"));
}

// An answer of N keeps the match but still uses up one of the count: 3 with YNY changes columns 1
// and 12 and leaves 8. The option N replaces without asking, here one match for the command and
// one for each {^L}.
INSTANTIATE_TEST_SUITE_P(
    Options, Replace,
    ::testing::Values(
        ReplaceCase{"{^Q}Acat{Enter}dog{Enter}GN{Enter}", "dog condog dog sdog dog\r\nCAT\r\n"},
        ReplaceCase{"{ShiftF9}cat{Enter}dog{Enter}GNW{Enter}", "dog concat dog scat dog\r\nCAT\r\n"},
        ReplaceCase{"{ShiftF9}cat{Enter}dog{Enter}GNU{Enter}", "dog condog dog sdog dog\r\ndog\r\n"},
        ReplaceCase{"{ShiftF9}cat{Enter}dog{Enter}3{Enter}YNY", "dog concat dog scat cat\r\nCAT\r\n"},
        ReplaceCase{"{ShiftF9}cat{Enter}dog{Enter}G{Enter}YQ", "dog concat cat scat cat\r\nCAT\r\n"},
        ReplaceCase{"{ShiftF9}cat{Enter}dog{Enter}N{Enter}{^L}{^L}", "dog condog dog scat cat\r\nCAT\r\n"},
        ReplaceCase{"{ShiftF9}cat{Enter}{Enter}GNW{Enter}", " concat  scat\r\nCAT\r\n"}));  // an empty replacement

TEST_F(EditorTest, ReplaceAsksOnTheStatusRowEachTime) {
  WriteFile("F.TXT", kCats);
  SmallWindow();
  std::vector<std::string> asked;
  auto note = Do([&] { asked.push_back(StatusRow()); });
  // Each note runs before its answer, while the question is still shown. The Y changes the text,
  // so the closing {Esc} needs a Y of its own.
  Edit("F.TXT", Keys("{ShiftF9}cat{Enter}dog{Enter}3{Enter}") + note + Keys("N") + note + Keys("N") + note + Keys("Y") +
                    Do([&] { asked.push_back(StatusRow()); }) + Keys("{Esc}Y"));
  const std::string ask = "\"cat\" found on line 1 Replace [Y/N/Q] ? ";
  ASSERT_EQ(asked.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(asked[i], ask + std::string(78 - ask.size(), ' ')) << i;
  EXPECT_EQ(asked[3].substr(0, 5), "F.TXT");  // the fourth match was not asked about
}

TEST_F(EditorTest, FindMessages) {
  WriteFile("F.TXT", kCats);
  std::vector<std::string> not_found, counted, replaced;
  // GC counts the five lower-case matches; W leaves the three whole words at columns 1, 12 and 21.
  // The {Enter} after each Snap closes the message box.
  Edit("F.TXT", Keys("{F9}xyz{Enter}{Enter}") + Snap(&not_found) + Keys("{Enter}") + Keys("{F9}cat{Enter}GC{Enter}") +
                    Snap(&counted) + Keys("{Enter}") + Keys("{ShiftF9}cat{Enter}dog{Enter}GNCW{Enter}") +
                    Snap(&replaced) + Keys("{Enter}{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(not_found, "\"xyz\" not found."));
  EXPECT_TRUE(BoxHasLine(not_found, "Press any key..."));
  EXPECT_TRUE(BoxHasLine(counted, "Search completed."));
  EXPECT_TRUE(BoxHasLine(counted, "\"cat\" found 5 times."));
  EXPECT_TRUE(BoxHasLine(replaced, "Replacing completed."));
  EXPECT_TRUE(BoxHasLine(replaced, "\"cat\" replaced with \"dog\" 3 times."));
}

TEST_F(EditorTest, FindPromptsShowTheirFields) {
  std::vector<std::string> screen;
  Edit("F.TXT", Keys("{F9}") + Snap(&screen) + Keys("{Esc}{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "Find:"));
}

}  // namespace

// PickFile on a scratch directory: option words, brackets, the empty list,
// the result and the window it borrows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "picker_fixture.h"
#include "platform/heap.h"

namespace {

using grid::kDown;
using grid::kEnter;
using grid::kEsc;

// The temporary stream is destroyed at the end of the statement, so the one-byte file is written
// and closed before the caller goes on.
void Touch(const std::string& name) { std::ofstream(name) << "x"; }

class PickFileTest : public PickerTest {
 protected:
  // Runs PickFile with the keys, capturing the window region (rows 11-21,
  // columns 11-31 of the default pick window) at its first wait.
  std::string Pick(const std::string& spec, std::vector<grid::Key> keys, std::vector<std::string>* screen = nullptr) {
    // The hook has to be in place before PickFile runs, because the keys are typed from inside its
    // wait. The corners are one-based column, row, column, row, so the capture holds 11 strings of
    // 21 columns.
    grid::AtFirstWait(screen, 11, 11, 31, 21, std::move(keys));
    // A start value that no case expects shows that an empty result was really written by PickFile
    // and not just left over.
    std::string result = "unchanged";
    PickFile(spec, result);
    return result;
  }
};

// NOTES.DOC fails the mask and must stay out, while both directories appear although *.TXT matches
// neither. The brackets belong to the display only: the result is the bare name.
TEST_F(PickFileTest, AddDirectoriesWithoutMatchingFilesListsTheTwoDirectories) {
  std::filesystem::create_directory("ALPHA");
  std::filesystem::create_directory("beta");
  Touch("NOTES.DOC");
  std::vector<std::string> screen;
  EXPECT_EQ(Pick("*.TXT ADDDIRECTORIES", {kDown, kEnter}, &screen), "beta");
  EXPECT_TRUE(grid::Same(
      screen, {"┌──────────────┐     ", "│[ALPHA]       │     ", "│[beta]        │     ", "└──────────────┘     ",
               "                     ", "                     ", "                     ", "                     ",
               "                     ", "                     ", "                     "}));
  EXPECT_EQ(PickFileEntry.name, "beta");
  // 0x10 is the DOS directory attribute; masking keeps the check independent of other attribute
  // bits.
  EXPECT_EQ(PickFileEntry.attr & 0x10, 0x10);
}

TEST_F(PickFileTest, NoEntryShowsNoFilesUntilEsc) {
  std::vector<std::string> screen;
  // Enter and the arrows do nothing; Esc ends with an empty result.
  EXPECT_EQ(Pick("*.TXT", {kEnter, kDown, kEsc}, &screen), "");
  // Only the window's four rows are compared: two frame rows around the two message lines.
  EXPECT_TRUE(
      grid::Same(std::vector<std::string>(screen.begin(), screen.begin() + 4),
                 {"┌──────────────┐     ", "│No Files      │     ", "│Press <Esc>   │     ", "└──────────────┘     "}));
  EXPECT_EQ(PickFileEntry.name, "");
}

struct OptionCase {
  const char* name;
  std::string spec;
  std::vector<grid::Key> keys;
  std::string result;
  std::vector<std::string> lines;  // inner lines shown (trailing blanks cut)
};

TEST_F(PickFileTest, OptionWords) {
  std::filesystem::create_directory("SUB");
  Touch("SUB/INNER.TXT");
  Touch("B.TXT");
  Touch("a.txt");
  Touch("C.DOC");
  Touch("README");
  Touch(".hidden.txt");
  ASSERT_EQ(mkfifo("PIPE.DOC", 0600), 0);  // a device or pipe is a system entry
  // All cases run over the same directory, so each list also shows what its words leave out:
  // PIPE.DOC is missing from *.* and .hidden.txt from *.TXT. Ignoring case puts a.txt before
  // B.TXT, where plain byte order would reverse them. NOEXTENSION shortens the shown text to "a"
  // but the result is still "a.txt".
  const OptionCase cases[] = {
      {"a mask, sorted by name whatever the case", "*.TXT", {kDown, kEnter}, "B.TXT", {"a.txt", "B.TXT"}},
      {"option words in any case, anywhere", "noextension *.txt", {kEnter}, "a.txt", {"a", "B"}},
      {"SEED puts the bar on the entry", "*.* SEED=c.doc", {kEnter}, "C.DOC", {"a.txt", "B.TXT", "C.DOC", "README"}},
      {"a directory part is kept in the result", "SUB/*.TXT", {kEnter}, "SUB/INNER.TXT", {"INNER.TXT"}},
      {"SYSTEM lists only system entries", "*.DOC SYSTEM", {kEnter}, "PIPE.DOC", {"PIPE.DOC"}},
      {"NORMAL adds the plain files", "*.DOC SYSTEM NORMAL", {kEnter}, "C.DOC", {"C.DOC", "PIPE.DOC"}},
      {"ANYFILE lists every kind", "*.DOC ANYFILE", {kDown, kEnter}, "PIPE.DOC", {"C.DOC", "PIPE.DOC"}},
      {"HIDDEN lists the hidden ones", "*.TXT HIDDEN", {kEnter}, ".hidden.txt", {".hidden.txt"}},
      {"DIRECTORY lists directories by name", "S* DIRECTORY", {kEnter}, "SUB", {"SUB"}},
      {"Esc gives an empty text", "*.TXT", {kEsc}, "", {"a.txt", "B.TXT"}},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> screen;
    std::string result = Pick(c.spec, c.keys, &screen);
    EXPECT_EQ(result, c.result) << c.name;
    std::vector<std::string> lines;
    // Row 0 is the top frame, so entry n is at index n. The size check keeps an empty capture from
    // being indexed; the comparison below then fails with the case's name.
    for (size_t i = 1; i <= c.lines.size() && i < screen.size(); ++i) {
      std::string inner = screen[i].substr(3);  // after the frame's side (3 bytes)
      inner = inner.substr(0, inner.find("│"));
      // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an
      // empty string.
      lines.push_back(inner.substr(0, inner.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// Three entries need five rows, so the bottom frame is at index 4 instead of 10. NOEXTENSION
// narrows the inside from 14 columns to 10, the four that a dot and a three-letter extension take.
TEST_F(PickFileTest, TheWindowIsNarrowedAndShortenedForTheCallOnly) {
  for (int i = 0; i < 3; ++i) Touch("F" + std::to_string(i) + ".TXT");
  std::vector<std::string> screen, narrow;
  Pick("*.TXT", {kEnter}, &screen);
  EXPECT_EQ(screen[0], "┌──────────────┐     ");
  EXPECT_EQ(screen[4], "└──────────────┘     ");
  grid::AtFirstWait(&narrow, 11, 11, 31, 12, {kEnter});
  std::string result;
  PickFile("*.TXT NOEXTENSION", result);
  EXPECT_EQ(result, "F0.TXT");
  EXPECT_EQ(narrow[0], "┌──────────┐         ");
  const ListWindow& w = PickWindow();
  // The stored corners are zero-based, so 10 to 30 is screen column 11 to 31, with 30 - 10 - 1 =
  // 19 columns of text. These are the values from before both calls.
  EXPECT_EQ(std::vector<int>({w.top, w.bottom, w.left, w.right, w.text_width}), std::vector<int>({10, 20, 10, 30, 19}));
}

TEST_F(PickFileTest, ATitleWiderThanTheListKeepsTheWindowsOwnWidth) {
  Touch("A.TXT");
  // The title has 20 characters, more than the 14 columns a *.TXT list needs, yet fits the 29
  // inside this window. The frame therefore stays 31 columns wide, with the 9 spare ones split 5
  // and 4 around the title.
  SetPickWindow(11, 11, 41, 21, 1, " Choose a text file ");
  std::vector<std::string> screen;
  grid::AtFirstWait(&screen, 11, 11, 41, 11, {kEnter});
  std::string result;
  PickFile("*.TXT", result);
  EXPECT_EQ(screen[0], "┌───── Choose a text file ────┐");
  EXPECT_EQ(grid::Text(41, 11, 41, 11)[0], " ") << "screen restored";
}

TEST_F(PickFileTest, NoHeapForTheEntriesCutsTheList) {
  Touch("A.TXT");
  Touch("B.TXT");
  // Every error in turn (the error screen's hook records it and returns).
  static std::vector<std::string> errors;
  // The vector is static so that the captureless lambda can reach it; it therefore outlives the
  // test and must be emptied for a repeated run.
  errors.clear();
  ErrorScreenOn = true;
  ErrorScreenHook = [] { errors.push_back(std::to_string(ErrorNumber) + " " + ContextText); };
  // With the budget equal to what is already in use, nothing is left for a further allocation.
  pc::SetHeapBudget(pc::HeapInUse());
  std::string result = "x";
  PickFile("*.TXT", result);  // no entry fits, nor the window: nothing is shown
  ErrorScreenOn = false;
  ErrorScreenHook = nullptr;
  EXPECT_EQ(result, "");
  // Later errors may follow, so only the first is pinned down; the assertion stops the test before
  // an empty vector is indexed.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "217 [PickFile]");
}

}  // namespace

// The help file: the shipped EDITOR.HLP, the topic list and windows, the
// search along PATH and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "editor/internal.h"
#include "editor/tests/fixture.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace {

// Checks the shipped help file against the limits of the help windows, then runs the editor with
// help files made for each case. The first tests pass lines straight to ed::ParseHelp and need no
// editor. The Help tests write their own EDITOR.HLP into the scratch directory, press the help
// keys and look for the text in a snapshot of the screen. Their PATH is replaced for the length of
// a test, so a help file elsewhere on the machine cannot change the result.
std::vector<std::string> ShippedLines() {
  std::ifstream in(EDITOR_HELP_FILE, std::ios::binary);
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) {
    // Binary mode keeps the carriage return of a CR LF line end, which would otherwise count
    // towards the line lengths.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TEST(HelpFile, ShippedTopicsAreWithinTheLimits) {
  std::vector<std::string> lines = ShippedLines();
  // A file that cannot be opened gives no lines, and then the checks below would all hold with
  // nothing tested.
  ASSERT_FALSE(lines.empty());
  int titles = 0;
  for (const std::string& l : lines) {
    EXPECT_LE(l.size(), 80u) << l;
    titles += !l.empty() && l[0] == '*';
  }
  // Every topic is offered on a 25-row screen (rows - 2) and shown whole.
  std::vector<ed::HelpTopic> topics = ed::ParseHelp(lines, 23);
  // A title dropped by the parser shows up here: with the limit of 23, a 24th title would leave 23
  // topics against 24 titles.
  EXPECT_EQ(int(topics.size()), titles);
  EXPECT_LE(titles, 23);
  for (const ed::HelpTopic& t : topics) {
    EXPECT_FALSE(t.title.empty());
    EXPECT_LE(t.title.size(), 76u) << t.title;
    EXPECT_FALSE(t.lines.empty()) << t.title;
    EXPECT_LE(t.lines.size(), 23u) << t.title;
    for (const std::string& l : t.lines) EXPECT_LE(l.size(), 76u) << t.title << ": " << l;
  }
}

TEST(HelpFile, ShippedTopicsExplainEveryKeyGroup) {
  std::string all;
  // The limit of 50 is well above the 23 topics allowed, so no topic is cut off before its text is
  // searched.
  for (const ed::HelpTopic& t : ed::ParseHelp(ShippedLines(), 50)) {
    all += t.title + "\n";
    for (const std::string& l : t.lines) all += l + "\n";
  }
  const char* keys[] = {"Ctrl-K B",  "Ctrl-K K", "Ctrl-K H", "Ctrl-K C",  "Ctrl-K V",   "Ctrl-K Y",  "Ctrl-K R",
                        "Ctrl-K W",  "Ctrl-K P", "Ctrl-K S", "Ctrl-K D",  "Ctrl-K X",   "Ctrl-K Q",  "Ctrl-Q F",
                        "Ctrl-Q A",  "Ctrl-Q B", "Ctrl-Q K", "Ctrl-Q C",  "Ctrl-Q R",   "Ctrl-O N",  "Ctrl-O R",
                        "Ctrl-O W",  "Ctrl-L",   "Ctrl-T",   "Ctrl-Y",    "Ctrl-N",     "Ctrl-P",    "Ctrl-B",
                        "Ctrl-W",    "Ctrl-End", "Alt-X",    "Alt-Q",     "Alt-H",      "Esc",       "F1",
                        "Shift-F1",  "F2",       "Shift-F2", "F3",        "Shift-F3",   "F6",        "Shift-F6",
                        "F7",        "F8",       "Shift-F8", "F9",        "Shift-F9",   "Shift-F10", "Home",
                        "End",       "PgDn",     "PgUp",     "Ctrl-PgDn", "Ctrl-PgUp",  "Ins",       "Del",
                        "Backspace", "Tab",      "Enter",    "Ctrl-Left", "Ctrl-Right", "F12",       "Scroll Lock"};
  for (const char* k : keys) EXPECT_NE(all.find(k), std::string::npos) << k;
  // The blanks on both sides make the letter stand as a word of its own. The help text must
  // therefore keep a blank before and after each option letter; one at the very start or end of a
  // line is not found.
  for (const char* option : {" B ", " C ", " G ", " N ", " U ", " W "})
    EXPECT_NE(all.find(option), std::string::npos) << option;
}

// "intro" comes before any title and "between" after the # that closes One, so both are dropped.
// Two has no # and is ended by the next title. The limit of 2 then drops Three, and its line "d"
// must not be added to Two.
TEST(HelpFile, TopicsEndAtTheirMarkAndAreLimited) {
  std::vector<std::string> lines = {"intro", "*One", "a", "b", "#", "between", "*Two", "c", "*Three", "d"};
  auto topics = ed::ParseHelp(lines, 2);
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].title, "One");
  EXPECT_EQ(topics[0].lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(topics[1].title, "Two");
  EXPECT_EQ(topics[1].lines, (std::vector<std::string>{"c"}));
}

class Help : public EditorTest {
 protected:
  std::string old_path_;
  void SetUp() override {
    // The base class comes first because it sets dir_, which the new PATH is built from.
    EditorTest::SetUp();
    const char* p = std::getenv("PATH");
    // A PATH that was not set is remembered as empty and comes back as an empty one.
    old_path_ = p ? p : "";
    setenv("PATH", (dir_ / "nothing-here").string().c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so without this the tests that follow would
    // run with the replaced PATH.
    setenv("PATH", old_path_.c_str(), 1);
    EditorTest::TearDown();
  }
};

TEST_F(Help, MissingFile) {
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("{F1}") + Snap(&screen) + Keys("{Enter}{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "Could not find the Help File named: EDITOR.HLP"));
}

TEST_F(Help, FileThatCannotBeOpenedOrRead) {
  WriteFile("EDITOR.HLP", "*T\nx\n#\n");
  struct Case {
    int call, error;
    const char* text;
  } cases[] = {{1, 5, "Could not open the Help File, Error # 5"},
               {2, 30, "Could not read from the Editor Help file, Error # 30"}};
  for (const Case& c : cases) {
    std::vector<std::string> screen;
    // The fault is set by a step, once the editor is already waiting, so that the calls counted
    // are those of the help key: failing the first gives the open message, the second the read
    // message. The step is wrapped in a vector because operator+ needs one on its left.
    Edit("A.TXT", std::vector<Step>{Do([&] { pc::FailFileCall(c.call, c.error); })} + Keys("{F1}") + Snap(&screen) +
                      Keys("{Enter}{Esc}"));
    EXPECT_TRUE(BoxHasLine(screen, c.text)) << c.text;
  }
}

// A help file without a single topic (empty, one byte, or something else
// altogether) says so instead of doing nothing.
TEST_F(Help, FileWithoutTopicsSaysSo) {
  static const char kBinary[] = "\x00\x01\xFF binary\r\n\x1A*T\nafter the end mark\n";
  // A lone * is a title mark with no title or text, and counts as no topic. The binary case passes
  // its length because it begins with a zero byte, where a plain C string would end; the - 1
  // leaves out the terminator.
  const std::string files[] = {"",
                               "*",
                               "\n",
                               "x",
                               "plain text\nwithout topics\n",
                               std::string(kBinary, sizeof kBinary - 1)};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    WriteFile("EDITOR.HLP", bytes);
    std::vector<std::string> screen;
    Edit("A.TXT", Keys("{F1}") + Snap(&screen) + Keys("{Enter}{Esc}"));
    EXPECT_TRUE(BoxHasLine(screen, "The Help File named: EDITOR.HLP is empty or damaged."));
  }
}

TEST_F(Help, TopicListAndTopicWindow) {
  WriteFile("EDITOR.HLP", "*First topic\nfirst text\n#\n*Second\nline one\nline two is longer\n#\n");
  std::vector<std::string> menu, topic, back;
  // {Down}{Enter} opens the second topic. The x only closes the topic window and is not typed into
  // the text, so the two {Esc} leave the list and then the editor without a question.
  Edit("A.TXT", Keys("{F1}") + Snap(&menu) + Keys("{Down}{Enter}") + Snap(&topic) + Keys("x") + Snap(&back) +
                    Keys("{Esc}{Esc}"));
  EXPECT_TRUE(BoxHasLine(menu, "First topic"));
  EXPECT_TRUE(BoxHasLine(menu, "Second"));
  // The title is searched for in the whole row because BoxHasLine accepts only text that stands
  // alone between two vertical bars.
  bool titled = false;
  for (const std::string& r : menu) titled = titled || r.find("EDITOR HELP MENU") != std::string::npos;
  EXPECT_TRUE(titled);
  EXPECT_TRUE(BoxHasLine(topic, "line one"));
  EXPECT_TRUE(BoxHasLine(topic, "line two is longer"));
  bool press = false, title = false;
  for (const std::string& r : topic) {
    press = press || r.find("Press any key...") != std::string::npos;
    title = title || r.find("Second") != std::string::npos;
  }
  EXPECT_TRUE(press);
  EXPECT_TRUE(title);
  EXPECT_TRUE(BoxHasLine(back, "First topic"));  // the list comes back after the topic
}

// The file is in bin and not in the current directory, and the first PATH entry does not exist, so
// the search has to go on past a failed entry. TearDown puts PATH back.
TEST_F(Help, FoundAlongPath) {
  std::filesystem::create_directory(dir_ / "bin");
  WriteFile("bin/EDITOR.HLP", "*Found on the path\ntext\n#\n");
  setenv("PATH", ("/nonexistent:" + (dir_ / "bin").string()).c_str(), 1);
  std::vector<std::string> menu;
  Edit("A.TXT", Keys("{AltH}") + Snap(&menu) + Keys("{Esc}{Esc}"));
  EXPECT_TRUE(BoxHasLine(menu, "Found on the path"));
}

TEST_F(Help, ShiftF1AsksForTheFile) {
  WriteFile("OTHER.HLP", "*Other help\ntext\n#\n");
  std::vector<std::string> ask, menu;
  // The typed name replaces the offered EDITOR.HLP instead of being added to it.
  Edit("A.TXT", Keys("{ShiftF1}") + Snap(&ask) + Keys("OTHER.HLP{Enter}") + Snap(&menu) + Keys("{Esc}{Esc}"));
  EXPECT_TRUE(BoxHasLine(ask, "Help File:  EDITOR.HLP") || BoxHasLine(ask, "Help File:EDITOR.HLP"));
  EXPECT_TRUE(BoxHasLine(menu, "Other help"));
}

TEST_F(Help, NoHelp) {
  // The file is there, so it is NOHELP that keeps the keys quiet and not a missing help file.
  WriteFile("EDITOR.HLP", "*T\nx\n#\n");
  std::vector<std::string> screen;
  // F1 and Shift-F1 do nothing: the x is typed, and Esc asks about it.
  Edit("A.TXT NOHELP", Keys("{F1}{ShiftF1}x{Esc}") + Snap(&screen) + Keys("Y"));
  EXPECT_TRUE(BoxHasLine(screen, "Abandon changes to A.TXT? [Y/N]"));
}

TEST_F(Help, TooLittleMemory) {
  WriteFile("EDITOR.HLP", "*T\nx\n#\n");
  std::vector<std::string> screen;
  // The budget is set from the heap in use once the editor is running. Set before Edit, it would
  // also limit the editor's own start. TearDown restores the full budget.
  Edit("A.TXT", std::vector<Step>{Do([] { pc::SetHeapBudget(pc::HeapInUse() + 3000); })} + Keys("{F1}") +
                    Snap(&screen) + Keys("{Enter}{Esc}"));
  EXPECT_TRUE(BoxHasLine(screen, "Insufficient memory to access help file."));
}

}  // namespace

// The editor in memo mode, through the memo store's EditMemo.
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/tests/fixture.h"
#include "form/form.h"
#include "memo/tests/memo_fixture.h"
#include "picker/picker.h"
#include "screen/screen.h"

namespace {

// Runs the editor on memos of a table and checks what EditMemo stores, which block number it hands
// back and which status it leaves. The memo fixture is set up first, then the window, form and
// editor parts, then the memo window and the table. Each test adds a record, passes its block
// number by reference and feeds the keys through Edit. In these tests 0 stands for no memo, a
// stored change returns a new number with status 0, and leaving without storing keeps the number
// with status 1.
class MemoEditor : public MemoTest {
 protected:
  void SetUp() override {
    MemoTest::SetUp();
    InitWindows();
    InitMenus();
    InitForms();
    InitDialogs();
    InitPicker();
    InitEditor();
    SetMemoEditorWindow(2, 4, 65, 20, 1, " Article Summary ");
    OpenArt();
  }
  void TearDown() override {
    // If EditMemo leaves by an exception, the reset in Edit is skipped; this one drops the steps,
    // which may refer to locals of the finished test.
    grid::OnEachWait({});
    MemoTest::TearDown();
  }
  void Edit(const std::string& options, int32_t& block, const std::vector<Step>& steps) {
    grid::OnEachWait(steps);
    EditMemo(options, block);
    grid::OnEachWait({});
  }
};

TEST_F(MemoEditor, TypedTextIsWrittenAsANewMemo) {
  AddRecord("A", 0);
  int32_t block = 0;
  Edit("WRAP", block, Keys("Hello{Enter}world{^K}D"));
  EXPECT_EQ(MemoEditorStatus, 0);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"Hello", "world", ""}));
  EXPECT_TRUE(MemoWordWrap);  // the editor's word wrap, for the memo store
}

TEST_F(MemoEditor, WrapBreaksAtTheWindowWidth) {
  AddRecord("A", 0);
  int32_t block = 0;
  std::string words;
  for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
  // Ten words of 5 letters with 9 blanks make 59 columns; word10 would bring the line to 66, past
  // 62, so it starts the next one.
  Edit("WRAP", block, Keys(words + "{^K}D"));
  // The window's text area is 62 columns wide.
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"word0 word1 word2 word3 word4 word5 word6 word7 word8 word9",
                                                        "word10 word11", ""}));
}

TEST_F(MemoEditor, ReadOnlyShowsTheTextWithoutStatusLine) {
  int32_t old = WriteLines({"first line", "second line"});
  AddRecord("A", old);
  const auto size = Bytes("ART.DBT").size();
  int32_t block = old;
  std::vector<std::string> shown;
  // The snapshot begins at row 5, just inside the frame, where the text starts because NOSTATUS
  // frees that row. All five editing keys must leave it as it was, so {Esc} asks nothing.
  Edit("NOEDIT NOSTATUS ", block, Keys("x{Del}{^Y}{Enter}{ShiftF10}") + Snap(&shown, 3, 5, 64, 7) + Keys("{Esc}"));
  EXPECT_TRUE(grid::Same(
      shown, {"first line" + std::string(52, ' '), "second line" + std::string(51, ' '), std::string(62, ' ')}));
  EXPECT_EQ(MemoEditorStatus, 1);
  EXPECT_EQ(block, old);
  EXPECT_EQ(Bytes("ART.DBT").size(), size);
}

TEST_F(MemoEditor, StatusLineShowsMemo) {
  AddRecord("A", 0);
  int32_t block = 0;
  std::vector<std::string> status;
  // Keys("") is an empty list that gives operator+ its left side.
  Edit("", block, Keys("") + Snap(&status, 3, 5, 64, 5) + Keys("{Esc}"));
  EXPECT_EQ(status[0], " >> MEMO <<  Line 1     Col 1   Insert    Wrap OFF      " + std::string(6, ' '));
}

TEST_F(MemoEditor, SaveAndLoadDoNothingAndLeavingAfterAChangeStores) {
  int32_t old = WriteLines({"text"});
  AddRecord("A", old);
  int32_t block = old;
  // The y lands right behind the x, which shows that {F2}, {^K}S and {F3} neither moved the cursor
  // nor reloaded the text.
  Edit("", block, Keys("x{F2}{^K}S{F3}y{^K}D"));
  EXPECT_EQ(MemoEditorStatus, 0);
  EXPECT_GT(block, old);
  // The text as it was typed: the reader's empty line after the last line
  // end is not stored again.
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"xytext", ""}));
}

TEST_F(MemoEditor, EditingTwiceKeepsTheLines) {
  int32_t block = WriteLines({"a", "b"});
  AddRecord("A", block);
  Edit("", block, Keys("x{^K}D"));
  // The first call has updated block, so this one opens the stored result. One empty line at the
  // end after two rounds shows that line ends do not pile up.
  Edit("", block, Keys("y{^K}D"));
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"yxa", "b", ""}));
}

TEST_F(MemoEditor, AbandonKeepsTheMemo) {
  int32_t old = WriteLines({"text"});
  AddRecord("A", old);
  int32_t block = old;
  std::vector<std::string> screen;
  Edit("", block, Keys("x{Esc}") + Snap(&screen) + Keys("Y"));
  EXPECT_TRUE(BoxHasLine(screen, "Abandon changes to memo? [Y/N]"));
  EXPECT_EQ(block, old);
  EXPECT_EQ(MemoEditorStatus, 1);
}

TEST_F(MemoEditor, DeletingAllTextErasesTheMemo) {
  int32_t old = WriteLines({"text"});
  AddRecord("A", old);
  int32_t block = old;
  const auto size = Bytes("ART.DBT").size();
  // The Y confirms the deletion. Leaving with {^K}D then stores no empty memo but sets block to 0.
  Edit("", block, Keys("{ShiftF10}Y{^K}D"));
  EXPECT_EQ(block, 0);
  EXPECT_EQ(Bytes("ART.DBT").size(), size);  // nothing written
}

TEST_F(MemoEditor, BlocksStillGoToFilesInMemoMode) {
  int32_t old = WriteLines({"one", "two"});
  AddRecord("A", old);
  int32_t block = old;
  Edit("", block, Keys("{F7}{Down}{F8}{^K}WOUT.TXT{Enter}{Esc}"));
  std::ifstream in(dir_ / "OUT.TXT", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "one\r\n");
  EXPECT_EQ(block, old);
}

}  // namespace

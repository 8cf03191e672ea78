// The editor settings of the start-up: the windows and colours of the
// text-file editor and of the memo editor, as the user sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/commands.h"
#include "app/engine.h"
#include "editor/editor.h"
#include "picker/picker.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"

namespace {

// Rows and columns count from 1 on a screen 80 cells wide, so row 4, column 2 is cell 3 * 80 + 1 =
// 241. The row comes first here, while the corner comments in the tests give the column first.
uint8_t Attr(int r, int c) { return pc::VideoCells()[(r - 1) * 80 + c - 1].attr; }
uint8_t Char(int r, int c) { return pc::VideoCells()[(r - 1) * 80 + c - 1].ch; }
// Both ends are included: Row(3, 3, 14) gives 12 characters.
std::string Row(int r, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(Char(r, c));
  return s;
}

struct Look {
  bool mono;
  uint8_t file_text, file_frame, memo_text, memo_frame;
};

class EditorSettings : public ::testing::TestWithParam<Look> {
 protected:
  std::filesystem::path old_;
  // The platform starts first, with the screen kind of this parameter. The current directory is
  // saved before the move to the temporary one, so that TearDown can go back.
  void SetUp() override {
    pc::StartTestPlatform(GetParam().mono);
    InitFileHandles();
    InitRuntimeCore();
    ErrorScreenOn = false;
    InitWindows();
    InitMenus();
    InitClock();
    InitForms();
    InitDialogs();
    InitMemo();
    InitPicker();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    InitEditor();
    ConfigureScreenModules();
    ExplodeMode = 1;
  }
  void TearDown() override { std::filesystem::current_path(old_); }
};

TEST_P(EditorSettings, TextFileWindow) {
  const Look& e = GetParam();
  EditFile("PAGINOR-SETTINGS-TEST.TXT SHOW NORESTORE");
  EXPECT_EQ(Char(2, 2), 0xC9);    // double frame from (2, 2)
  EXPECT_EQ(Char(21, 77), 0xBC);  // to (77, 21)
  EXPECT_EQ(Attr(2, 2), e.file_frame);
  const std::string title = " Compiled Results of Search \xB3 F1=Help";
  // With 37 characters in a window 76 wide this gives 2 + 39 / 2 = 21. It serves the failure
  // message only; the check accepts the title anywhere in the top border.
  const int at = 2 + (76 - int(title.size())) / 2;
  EXPECT_NE(Row(2, 3, 76).find(title), std::string::npos) << Row(2, 3, 76) << " (title near column " << at << ")";
  EXPECT_EQ(Row(3, 3, 14), "PAGINOR-SETT");
  EXPECT_EQ(Attr(4, 3), e.file_text);
}

TEST_P(EditorSettings, MemoWindow) {
  const Look& e = GetParam();
  ASSERT_TRUE(TakeLineList(MemoLines));
  StoreLine(MemoLines, 1, "summary");
  EditMemoText("SHOW NORESTORE");
  // The checks below read screen cells, not the list, so it can be given back first.
  GiveBackLineList(MemoLines);
  EXPECT_EQ(Char(4, 2), 0xDA);    // single frame from (2, 4)
  EXPECT_EQ(Char(20, 65), 0xD9);  // to (65, 20)
  EXPECT_EQ(Attr(4, 2), e.memo_frame);
  EXPECT_NE(Row(4, 3, 64).find(" Article Summary "), std::string::npos);
  EXPECT_EQ(Row(5, 3, 14), " >> MEMO << ");
  EXPECT_EQ(Row(6, 3, 9), "summary");
  EXPECT_EQ(Attr(6, 3), e.memo_text);
}

// On the colour screen the two editors differ in text and frame; on the mono screen they share
// both attributes.
INSTANTIATE_TEST_SUITE_P(
    Screens, EditorSettings,
    ::testing::Values(Look{false, ColorAttr(0, 7), ColorAttr(15, 2), ColorAttr(0, 3), ColorAttr(15, 4)},
                      Look{true, ColorAttr(15, 0), ColorAttr(7, 0), ColorAttr(15, 0), ColorAttr(7, 0)}));

}  // namespace

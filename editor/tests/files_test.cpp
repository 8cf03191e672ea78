// Loading and saving text files: backups, NOBACKUP, a failing disk, names
// and their dialogs, AUTOSAVE and the line limit.
#include <gtest/gtest.h>

#include "editor/tests/fixture.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/errors.h"
#include "testing/bytes.h"

using testing_support::Shown;

namespace {

// Runs whole editing sessions from scripted keys and checks the files left on disk, the dialogs
// shown and EditorResult. Snap keeps the screen at its place in the script, and Do runs code
// there, either to look at a file or the status row in the middle of a session or to set up a
// failure. The place of a Do matters: a fault is set just before the key that should meet it, so
// that loading and earlier keys do not use it up. Line limit, disk space, heap budget and file
// faults are set outside the editor's own text.
TEST_F(EditorTest, SavingOverAFileKeepsTheOldOneAsBak) {
  WriteFile("A.TXT", "old\r\n");
  WriteFile("A.BAK", "older\r\n");
  Edit("A.TXT", "new {^K}D");
  EXPECT_EQ(ReadFile("A.TXT"), "new old\r\n");
  EXPECT_EQ(ReadFile("A.BAK"), "old\r\n");
  EXPECT_FALSE(Exists("A.$$$"));
}

TEST_F(EditorTest, NoBackupMakesNoBak) {
  WriteFile("A.TXT", "old\r\n");
  // F2 and the closing Ctrl-K D both go through saving, and neither may leave a BAK.
  Edit("A.TXT NOBACKUP", "new {F2}{^K}D");
  EXPECT_EQ(ReadFile("A.TXT"), "new old\r\n");
  EXPECT_FALSE(Exists("A.BAK"));
}

TEST_F(EditorTest, ABakFileGetsNoBackupOfItself) {
  WriteFile("A.BAK", "old\r\n");
  Edit("A.BAK", "x{^K}X");
  EXPECT_EQ(ReadFile("A.BAK"), "xold\r\n");
  std::vector<pc::DirEntry> found;
  // Counts every file in the directory instead of testing one name, so a work file left behind
  // fails the test as well.
  pc::FindFiles((dir_ / "*.*").string(), 0, &found);
  EXPECT_EQ(found.size(), 1u);
}

TEST_F(EditorTest, F2SavesAndGoesOn) {
  WriteFile("A.TXT", "old\r\n");
  std::string during;
  // The file is read between F2 and Esc, which shows that F2 itself wrote it and not the leaving.
  Edit("A.TXT NOBACKUP", Keys("x{F2}") + Do([&] { during = ReadFile("A.TXT"); }) + Keys("{Esc}"));
  EXPECT_EQ(during, "xold\r\n");  // Esc then leaves at once: nothing changed since
}

// A failing file call at any step of the save leaves the file as it was and
// the text in the editor, which a second save then writes.
class FailingSave : public EditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailingSave, LeavesTheFileAndTheText) {
  WriteFile("A.TXT", "old\r\n");
  std::string during, bak_during;
  // Starts as true so that the check below fails if the step that sets it never runs.
  bool bak_existed = true;
  std::vector<std::string> screen;
  // The fault is set after the typing and right before Ctrl-K D, so call 1 is the first call of
  // the save. With call 5 the old file has already been renamed to A.BAK when the last rename
  // fails; A.TXT can then hold "old" with no BAK beside it only if the first rename is taken back.
  Edit("A.TXT", Keys("new ") + Do([] { pc::FailFileCall(GetParam(), 39); }) + Keys("{^K}D") + Snap(&screen) + Do([&] {
                  during = ReadFile("A.TXT");
                  bak_existed = Exists("A.BAK");
                }) + Keys("{Enter}{^K}D"));
  EXPECT_TRUE(BoxHasLine(screen, "Error writing A.TXT")) << "call " << GetParam();
  EXPECT_EQ(during, "old\r\n") << "call " << GetParam();
  EXPECT_FALSE(bak_existed);
  // The fault strikes once, so the second Ctrl-K D goes through and must give the same files as a
  // save that never failed.
  EXPECT_EQ(ReadFile("A.TXT"), "new old\r\n");
  EXPECT_EQ(ReadFile("A.BAK"), "old\r\n");
  EXPECT_FALSE(Exists("A.$$$"));
}

// The file calls of a save over a file: create, write and close the work
// file, rename the file to BAK, rename the work file.
INSTANTIATE_TEST_SUITE_P(EachCall, FailingSave, ::testing::Values(1, 2, 3, 4, 5));

// The space is one byte short for the first save and is given back while the dialog is still up,
// before the second one.
TEST_F(EditorTest, TooLittleDiskSpaceWritesNothing) {
  WriteFile("A.TXT", "old\r\n");
  std::vector<std::string> screen;
  // "new old" and its line end need 9 bytes.
  Edit("A.TXT", Keys("new ") + Do([] { pc::SetDiskSpace(8); }) + Keys("{^K}D") + Snap(&screen) +
                    Do([] { pc::SetDiskSpace(-1); }) + Keys("{Enter}{^K}D"));
  EXPECT_TRUE(BoxHasLine(screen, "Insufficient disk space."));
  EXPECT_TRUE(BoxHasLine(screen, "Press any key..."));
  EXPECT_EQ(ReadFile("A.TXT"), "new old\r\n");  // written by the second save
  // Had the refused save replaced A.TXT, the second would have put "new old" here.
  EXPECT_EQ(ReadFile("A.BAK"), "old\r\n");
}

TEST_F(EditorTest, FullDiskDuringTheWriteLeavesTheFile) {
  WriteFile("A.TXT", "old\r\n");
  std::string during;
  std::vector<std::string> screen;
  // Here the write itself breaks off, unlike the test above where the space is found too small
  // beforehand, so the message is the general write error. The text still counts as changed, and
  // the final Y abandons it.
  Edit("A.TXT", Keys("new ") + Do([] { pc::CutFileWrite(1, 3); }) + Keys("{^K}D") + Snap(&screen) +
                    Do([&] { during = ReadFile("A.TXT"); }) + Keys("{Enter}{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "Error writing A.TXT"));
  EXPECT_EQ(during, "old\r\n");
  EXPECT_EQ(ReadFile("A.TXT"), "old\r\n");
  EXPECT_FALSE(Exists("A.BAK"));
  EXPECT_FALSE(Exists("A.$$$"));
}

TEST_F(EditorTest, NoNameAsksForANameAndRefusesTheReservedOne) {
  std::vector<std::string> ask, reserved;
  // The name typed in small letters without an extension is recognised as NONAME.TXT. After the
  // notice the script types B straight away, as the name is asked for again.
  Edit("", Keys("text{^K}D") + Snap(&ask) + Keys("noname{Enter}") + Snap(&reserved) + Keys("{Enter}B{Enter}"));
  EXPECT_TRUE(BoxHasLine(ask, "Save to File:"));
  EXPECT_TRUE(BoxHasLine(reserved, "NONAME.TXT"));
  EXPECT_TRUE(BoxHasLine(reserved, "is a reserved name."));
  EXPECT_EQ(ReadFile("B.TXT"), "text\r\n");
  EXPECT_FALSE(Exists("NONAME.TXT"));
}

TEST_F(EditorTest, SaveToAnExistingNameAsksToOverwrite) {
  WriteFile("B.TXT", "keep\r\n");
  std::vector<std::string> screen;
  Edit("", Keys("text{F2}B{Enter}") + Snap(&screen) + Keys("N{Esc}{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "File B.TXT exists. Overwrite [Y/N] ?"));
  EXPECT_EQ(ReadFile("B.TXT"), "keep\r\n");
}

TEST_F(EditorTest, NameThatCannotBeCreated) {
  // The directory carries the extension because the typed SUB becomes SUB.TXT, and only then do
  // the two names collide.
  std::filesystem::create_directory(dir_ / "SUB.TXT");
  std::vector<std::string> screen;
  Edit("", Keys("t{F2}SUB{Enter}") + Snap(&screen) + Keys("{Enter}{Esc}{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "not a valid DOS filename, or conflicts with a directory."));
}

TEST_F(EditorTest, NoCreatePermitsNoNewFile) {
  std::vector<std::string> screen;
  // The refusal comes right after F2, before any name is typed, so one Esc is enough before the Y,
  // where the two tests above send two.
  Edit("NOCREATE", Keys("t{F2}") + Snap(&screen) + Keys("{Enter}{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "File creation not permitted."));
}

TEST_F(EditorTest, LoadFileOffersToSaveAndToCreate) {
  WriteFile("A.TXT", "a\r\n");
  WriteFile("B.TXT", "b\r\n");
  std::vector<std::string> save_q, create_q;
  SmallWindow();
  std::string status;
  // The name is asked for first and the save question follows, so the screen is taken after B and
  // Enter. The second F3 goes straight to the create question, since B.TXT has not been changed.
  Edit("A.TXT NOBACKUP", Keys("x{F3}B{Enter}") + Snap(&save_q) + Keys("Y") + Do([&] { status = StatusRow(); }) +
                             Keys("{F3}C{Enter}") + Snap(&create_q) + Keys("Yc{^K}D"));
  EXPECT_TRUE(BoxHasLine(save_q, "Save File:A.TXT? [Y/N]"));
  EXPECT_EQ(ReadFile("A.TXT"), "xa\r\n");
  EXPECT_EQ(status.substr(0, 12), "B.TXT       ");
  EXPECT_TRUE(BoxHasLine(create_q, "C.TXT not found"));
  EXPECT_TRUE(BoxHasLine(create_q, "Create a new file? [Y/N]"));
  EXPECT_EQ(ReadFile("C.TXT"), "c\r\n");
  EXPECT_EQ(ReadFile("B.TXT"), "b\r\n");
}

TEST_F(EditorTest, DefaultExtensionAndDirectory) {
  std::filesystem::create_directory(dir_ / "sub");
  // NOTE is typed without path or extension and has to pick up both settings made before it.
  Edit("", "{ShiftF3}DOC{Enter}{ShiftF2}" + (dir_ / "sub").string() + "{Enter}x{F2}NOTE{Enter}{Esc}");
  EXPECT_EQ(ReadFile("sub/NOTE.DOC"), "x\r\n");
}

TEST_F(EditorTest, AutoSaveWritesAfter500ChangingKeys) {
  std::string text, keys;
  for (int i = 0; i < 250; ++i) keys += "a{Enter}";
  std::string before, after;
  // The script holds 250 times "a" and Enter, 500 changing keys. Cutting the last 7 characters
  // removes one "{Enter}", which leaves 499 and no file yet; the Enter sent afterwards is the
  // 500th and triggers the save.
  Edit("A.TXT AUTOSAVE NOBACKUP", Keys(keys.substr(0, keys.size() - 7)) + Do([&] { before = ReadFile("A.TXT"); }) +
                                      Keys("{Enter}") + Do([&] { after = ReadFile("A.TXT"); }) + Keys("{Esc}"));
  EXPECT_EQ(before, "");
  std::string expected;
  for (int i = 0; i < 250; ++i) expected += "a\r\n";
  expected += "\r\n";
  EXPECT_EQ(after, expected);
}

TEST_F(EditorTest, LoadingStopsAtTheLineLimit) {
  EditorMaxLines = 30;
  std::string text;
  for (int i = 1; i <= 40; ++i) text += std::to_string(i) + "\r\n";
  WriteFile("A.TXT", text);
  std::vector<std::string> screen;
  SmallWindow();
  std::string status;
  Edit("A.TXT", Keys("") + Snap(&screen) + Keys("{Enter}{CtrlPgDn}{^O}N99{Enter}") + Do([&] { status = StatusRow(); }) +
                    Keys("{Esc}"));
  EditorMaxLines = 1024;
  EXPECT_TRUE(BoxHasLine(screen, "Maximum of 30 lines allowed"));
  EXPECT_TRUE(BoxHasLine(screen, "Entire file not loaded."));
  EXPECT_EQ(status.substr(13, 10), "Line 30   ");
}

TEST_F(EditorTest, TooLittleMemoryToStart) {
  // The budget is set relative to what is already in use, so the 14000 bytes left do not depend on
  // what the test program itself holds.
  pc::SetHeapBudget(pc::HeapInUse() + 14000);
  std::vector<std::string> screen;
  Edit("A.TXT", Keys("") + Snap(&screen) + Keys("{Enter}"));
  EXPECT_TRUE(BoxHasLine(screen, "Insufficient memory to initialize editor."));
  EXPECT_EQ(EditorResult, 1);
}

TEST_F(EditorTest, DeleteAllAsksAndGivesResultTwo) {
  WriteFile("A.TXT", "a\r\nb\r\n");
  std::vector<std::string> screen;
  SmallWindow();
  std::string status;
  Edit("A.TXT", Keys("{ShiftF10}") + Snap(&screen) + Keys("Y") + Do([&] { status = StatusRow(); }) + Keys("{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "Do you really want to delete all text [Y/N]?"));
  EXPECT_EQ(status.substr(0, 12), "NONAME.TXT  ");
  // Only the text in the editor is deleted and its name dropped; the file on disk keeps both
  // lines.
  EXPECT_EQ(ReadFile("A.TXT"), "a\r\nb\r\n");
}

TEST_F(EditorTest, QuitAsksOnlyAfterAChange) {
  WriteFile("A.TXT", "a\r\n");
  std::vector<std::string> screen;
  Edit("A.TXT", "{Esc}");
  EXPECT_EQ(EditorResult, 1);
  // N goes back to the text, so Alt-Q has to ask again before Y leaves. Leaving without a save
  // gives result 1, as in the unchanged run above; the save by Alt-X below gives 0.
  Edit("A.TXT", Keys("x{^K}Q") + Snap(&screen) + Keys("N{AltQ}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "Abandon changes to A.TXT? [Y/N]"));
  EXPECT_EQ(EditorResult, 1);
  EXPECT_EQ(ReadFile("A.TXT"), "a\r\n");
  Edit("A.TXT NOBACKUP", "y{AltX}");
  EXPECT_EQ(EditorResult, 0);
  EXPECT_EQ(ReadFile("A.TXT"), "ya\r\n");
}

}  // namespace

namespace {

TEST_F(EditorTest, AutoSaveFailureIsReportedOnce) {
  std::string keys;
  for (int i = 0; i < 249; ++i) keys += "a{Enter}";
  // 249 pairs and one more "a" make 499 keys, so the fault is waiting when the next Enter starts
  // the automatic save.
  std::vector<std::string> screen;
  // The 500th key that changes the text is the last Enter.
  Edit("A.TXT AUTOSAVE", Keys(keys + "a") + Do([] { pc::FailFileCall(1, 39); }) + Keys("{Enter}") + Snap(&screen) +
                             Keys("{Enter}{Esc}Y"));
  EXPECT_TRUE(BoxHasLine(screen, "Error writing current file."));
  // The automatic save has its own message; the one of an ordinary save must not appear as well.
  EXPECT_FALSE(BoxHasLine(screen, "Error writing A.TXT"));
  EXPECT_FALSE(Exists("A.TXT"));
}

}  // namespace

TEST_F(EditorTest, LoadFileThatCannotBeReadKeepsTheText) {
  WriteFile("A.TXT", "a\r\n");
  WriteFile("B.TXT", "b\r\n");
  std::vector<std::string> screen, rows;
  SmallWindow();
  // The fault is set once A.TXT is loaded and is limited to read calls, so it meets the reading of
  // B.TXT.
  Edit("A.TXT", Keys("") + Do([] { pc::FailFileCall(1, 30, pc::kCallRead); }) + Keys("{F3}B{Enter}") + Snap(&screen) +
                    Keys("{Enter}") + Do([&] { rows = TextRows(); }) + Keys("{Esc}"));
  pc::ResetFileFaults();
  EXPECT_TRUE(BoxHasLine(screen, "Disk read error reading file"));
  // Stops the test here if the rows were never taken, as indexing an empty vector below would be
  // undefined.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].substr(0, 2), "a ");
}

TEST_F(EditorTest, LoadFileBeyondTheMemoryKeepsWhatFits) {
  std::string text;
  // The 400 lines come to 19092 bytes, far more than the 4000 left for loading.
  for (int i = 1; i <= 400; ++i) text += "line " + std::to_string(i) + " of a file longer than the memory left\r\n";
  WriteFile("A.TXT", "a\r\n");
  WriteFile("B.TXT", text);
  std::vector<std::string> screen, rows;
  std::string status;
  SmallWindow();
  Edit("A.TXT", Keys("") + Do([] { pc::SetHeapBudget(pc::HeapInUse() + 4000); }) + Keys("{F3}B{Enter}") +
                    Snap(&screen) + Keys("{Enter}") + Do([&] {
                      rows = TextRows();
                      status = StatusRow();
                    }) +
                    Keys("{Esc}"));
  pc::SetHeapBudget(int64_t(1048576) * 1024);
  EXPECT_TRUE(BoxHasLine(screen, "Insufficient memory to read file."));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].substr(0, 7), "line 1 ") << "the lines that fit are loaded";
  // Unlike after a read error, the new file takes over: its first lines and its name replace those
  // of A.TXT.
  EXPECT_EQ(status.substr(0, 12), "B.TXT       ");
}

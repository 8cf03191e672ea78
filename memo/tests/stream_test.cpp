// AssignMemo text streams and EditMemo with an editor double.
#include "memo/tests/memo_fixture.h"

namespace {

using MemoStreamTest = MemoTest;

// Character and line reads share one position, so a line read returns what the character reads
// have left of the current line.
TEST_F(MemoStreamTest, ReadingDeliversEachLineWithCrLf) {
  OpenArt();
  int32_t block = WriteLines({"AB", std::string(255, 'w'), "C"});
  MemoStream f;
  AssignMemo(f, block);
  MemoReset(f);
  ASSERT_EQ(MemoIoResult(f), 0);
  std::string chars;
  // The five reads take A, B, CR, LF and the first w, which stops the position inside the second
  // line.
  for (int i = 0; i < 5; ++i) chars += MemoReadChar(f);
  EXPECT_EQ(chars, "AB\r\nw");
  // The stored line has 255 characters but is delivered as 253. One w is already consumed, so 252
  // remain.
  EXPECT_EQ(MemoReadLn(f), std::string(253 - 1, 'w')) << "lines are cut to 253";
  EXPECT_EQ(MemoReadLn(f), "C");
  // A stored memo reads back with an empty last line, so the end is reached only after that line
  // is read too.
  EXPECT_FALSE(MemoEof(f));
  EXPECT_EQ(MemoReadLn(f), "");
  EXPECT_TRUE(MemoEof(f));
  EXPECT_EQ(MemoReadChar(f), '\x1A');
  MemoClose(f);
  EXPECT_EQ(MemoIoResult(f), 0);
  EXPECT_EQ(block, 1) << "reading changes nothing";
}

// The new memo goes to block 2 and the variable given to AssignMemo is updated, while the old text
// at block 1 stays readable.
TEST_F(MemoStreamTest, WritingCollectsLinesAtEachCrAndMakesANewMemo) {
  OpenArt();
  int32_t block = WriteLines({"old"});
  MemoStream f;
  AssignMemo(f, block);
  MemoRewrite(f);
  // CR ends a line and LF is dropped, whichever comes first. The unfinished "tw" waits for the
  // next write, whose "o" completes "two".
  MemoWrite(f, "one\r\ntw");
  MemoWrite(f, "o\n\r");
  MemoWriteLn(f, "three");
  // Text without a closing CR still becomes a line when the stream is closed.
  MemoWrite(f, "tail");
  MemoClose(f);
  ASSERT_EQ(MemoIoResult(f), 0);
  EXPECT_EQ(block, 2);
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"one", "two", "three", "tail", ""}));
  EXPECT_EQ(ReadLines(1), (std::vector<std::string>{"old", ""}));
}

TEST_F(MemoStreamTest, AppendingContinuesAfterTheLastLine) {
  OpenArt();
  int32_t block = WriteLines({"A", "B"});
  MemoStream f;
  AssignMemo(f, block);
  MemoAppend(f);
  MemoWriteLn(f, "C");
  MemoClose(f);
  EXPECT_EQ(MemoIoResult(f), 0);
  // The added line takes the place of the empty last line, so no gap appears between "B" and "C".
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"A", "B", "C", ""}));
  // An empty memo appended to.
  int32_t none = 0;
  // The same stream can be assigned again once closed. Block 0 stands for a field without a memo,
  // and closing gives it a real block.
  AssignMemo(f, none);
  MemoAppend(f);
  MemoWriteLn(f, "first");
  MemoClose(f);
  EXPECT_GT(none, 0);
  EXPECT_EQ(ReadLines(none), (std::vector<std::string>{"first", ""}));
}

TEST_F(MemoStreamTest, TheStreamKeepsTheWorkAreaOfAssignMemo) {
  OpenArt("ONE");
  int32_t block = 0;
  MemoStream f;
  AssignMemo(f, block);
  MemoRewrite(f);
  MemoWriteLn(f, "belongs to ONE");
  Select(2);
  OpenArt("TWO");
  // The close happens with area 2 selected, yet the text must go to the memo file of area 1 and
  // the selection must stay on 2.
  MemoClose(f);
  EXPECT_EQ(MemoIoResult(f), 0);
  EXPECT_EQ(SelectedArea(), 2);
  // TWO.DBT has received no memo, so this is the size of a freshly made memo file.
  EXPECT_EQ(Bytes("TWO.DBT").size(), 513u);
  Select(1);
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"belongs to ONE", ""}));
}

// The run step gets a fresh stream and its own copy of the block number. The io value is what the
// first MemoIoResult after it must return.
struct StreamErrorCase {
  std::string what;
  std::function<void(MemoStream&, int32_t&)> run;
  uint16_t io;
};

TEST_F(MemoStreamTest, IoErrors) {
  OpenArt();
  int32_t good = WriteLines({"x"});
  const StreamErrorCase cases[] = {
      {"read a stream opened for writing",
       [](MemoStream& f, int32_t& b) {
         AssignMemo(f, b);
         MemoRewrite(f);
         MemoReadLn(f);
       },
       104},
      {"read a closed stream",
       [](MemoStream& f, int32_t& b) {
         // AssignMemo alone does not open the stream, so reading here counts as reading a closed
         // one.
         AssignMemo(f, b);
         MemoReadLn(f);
       },
       102},
      {"open a stream never assigned", [](MemoStream& f, int32_t&) { MemoReset(f); }, 102},
      {"close a closed stream",
       [](MemoStream& f, int32_t& b) {
         AssignMemo(f, b);
         MemoClose(f);
       },
       102},
      {"write a stream opened for reading",
       [](MemoStream& f, int32_t& b) {
         AssignMemo(f, b);
         MemoReset(f);
         MemoWrite(f, "x");
       },
       105},
      {"memo beyond the file",
       [](MemoStream& f, int32_t& b) {
         // The file holds a single one-line memo, so block 900 lies far past its end.
         b = 900;
         AssignMemo(f, b);
         MemoReset(f);
       },
       100},
      {"no room for another line",
       [](MemoStream& f, int32_t& b) {
         // With two lines allowed, the third cannot be stored. The limit is global, so it is put
         // back before the next case runs.
         MemoMaxLines = 2;
         AssignMemo(f, b);
         MemoRewrite(f);
         MemoWrite(f, "1\r2\r3\r");
         MemoMaxLines = 1024;
       },
       101},
      {"no memory for the list",
       [](MemoStream& f, int32_t& b) {
         AssignMemo(f, b);
         // Only 100 more bytes may be taken, too few for the line list. The budget is restored at
         // once so that later cases can allocate.
         pc::SetHeapBudget(pc::HeapInUse() + 100);
         MemoReset(f);
         pc::SetHeapBudget(int64_t(64) << 20);
       },
       8},
  };
  for (const StreamErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because a case may change the block, as the one that sets 900 does.
    int32_t block = good;
    MemoStream f;
    ErrorNumber = 0;
    c.run(f, block);
    EXPECT_EQ(MemoIoResult(f), c.io);
    EXPECT_EQ(MemoIoResult(f), 0) << "the result is cleared when taken";
    // Some cases leave the stream open and others have closed it already. The result of this extra
    // close is therefore taken and ignored; only the released list matters.
    MemoClose(f);
    MemoIoResult(f);
    EXPECT_EQ(f.list.slots, nullptr) << "closing gives the list back";
  }
}

TEST_F(MemoStreamTest, FailedWriteAtCloseIsIoError101AndKeepsTheBlock) {
  OpenArt();
  int32_t block = WriteLines({"kept"});
  MemoStream f;
  AssignMemo(f, block);
  MemoRewrite(f);
  MemoWriteLn(f, "lost");
  // The fault is set after the line is written and before the close, because the lines are
  // collected in memory and reach the file only at MemoClose.
  pc::FailFileCall(1, 39);
  MemoClose(f);
  pc::ResetFileFaults();
  EXPECT_EQ(MemoIoResult(f), 101);
  // The caller's block number changes only when the new memo has been stored, so the old text is
  // not lost.
  EXPECT_EQ(block, 1);
}

// ---- EditMemo with an editor double -----------------------------------------------

struct EditorScript {
  // In the cases below, 0 saves the list, 1 leaves the memo as it was and 2 erases it.
  uint8_t status;
  std::vector<std::string> text;  // what the editor leaves in the list
};
EditorScript g_script;
std::vector<std::string> g_seen;
bool g_memo_mode_seen, g_show_seen;
std::string g_options_seen;

// Receives only the options, so the script comes in and the observations go out through globals.
// It must copy MemoLines and the mode flags while it runs, since EditMemo clears them before
// returning.
void FakeEditor(const std::string& options) {
  g_options_seen = options;
  g_memo_mode_seen = MemoMode;
  g_show_seen = MemoShowOnly;
  g_seen.clear();
  for (int i = 1; i <= MemoLines.count; ++i) g_seen.push_back(LineAt(MemoLines, i));
  EmptyLineList(MemoLines);
  for (size_t i = 0; i < g_script.text.size(); ++i) StoreLine(MemoLines, int(i) + 1, g_script.text[i]);
  MemoEditorStatus = g_script.status;
}

// With both flags false, the block number and the size of the memo file must stay the same.
struct EditCase {
  std::string what;
  std::string options;
  EditorScript script;
  bool new_block;  // block changes to a new memo
  bool erased;     // block becomes 0
};

TEST_F(MemoStreamTest, EditMemoStoresWhatTheEditorLeaves) {
  OpenArt();
  MemoEditor = FakeEditor;
  // "left unchanged" puts other text in the list to show that status 1 discards it. "saved empty"
  // has status 0, but a single empty line ends as block 0 with nothing written.
  const EditCase cases[] = {
      {"saved change", "WRAP", {0, {"edited", "text"}}, true, false},
      {"erased", "", {2, {}}, false, true},
      {"left unchanged", "NOEDIT NOSTATUS ", {1, {"ignored"}}, false, false},
      {"shown only", "show", {1, {}}, false, false},
      {"saved empty", "", {0, {""}}, false, true},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t original = WriteLines({"before"});
    int32_t block = original;
    // Measured after "before" is stored, so any later growth comes from EditMemo itself.
    int64_t size = static_cast<int64_t>(Bytes("ART.DBT").size());
    g_script = c.script;
    EditMemo(c.options, block);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(g_seen, (std::vector<std::string>{"before", ""}));
    EXPECT_TRUE(g_memo_mode_seen);
    EXPECT_FALSE(MemoMode);
    EXPECT_EQ(g_show_seen, c.options == "show");
    EXPECT_FALSE(MemoShowOnly);
    EXPECT_EQ(g_options_seen, c.options);
    EXPECT_EQ(MemoLines.slots, nullptr);
    if (c.new_block) {
      EXPECT_GT(block, original);
      auto lines = c.script.text;
      // Reading a memo back yields an empty last line that the script does not contain.
      lines.push_back("");
      EXPECT_EQ(ReadLines(block), lines);
    } else if (c.erased) {
      EXPECT_EQ(block, 0);
      EXPECT_EQ(static_cast<int64_t>(Bytes("ART.DBT").size()), size) << "nothing written";
    } else {
      EXPECT_EQ(block, original);
      EXPECT_EQ(static_cast<int64_t>(Bytes("ART.DBT").size()), size) << "nothing written";
    }
  }
  MemoEditor = nullptr;
}

TEST_F(MemoStreamTest, EditMemoNeedsTheEditorAndMemory) {
  OpenArt();
  int32_t block = WriteLines({"x"});
  MemoEditor = nullptr;
  EditMemo("", block);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  MemoEditor = FakeEditor;
  ErrorNumber = 0;
  // An editor is set this time, so the call gets past that check and fails on the line list, for
  // which 1000 bytes are too few.
  pc::SetHeapBudget(pc::HeapInUse() + 1000);
  EditMemo("", block);
  pc::SetHeapBudget(int64_t(64) << 20);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, MemoFileName() + " [EditMemo]");
  MemoEditor = nullptr;
  // Without an editor the hook leaves the field alone and raises nothing.
  ErrorNumber = 0;
  int32_t untouched = block;
  MemoHook.EditMemo("", block);
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(block, untouched);
  // The table engine's hook reaches EditMemo.
  MemoEditor = FakeEditor;
  // The erase status makes the call visible: block can become 0 only if the hook really ran the
  // editor.
  g_script = {2, {}};
  ErrorNumber = 0;
  MemoHook.EditMemo("", block);
  EXPECT_EQ(block, 0);
  MemoEditor = nullptr;
}

}  // namespace

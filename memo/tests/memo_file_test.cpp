// Memo file layout: creating, writing and reading memos, the header, line
// ends, line limits and the failures of reading and writing.
#include "memo/tests/memo_fixture.h"

namespace {

using MemoFileTest = MemoTest;

TEST_F(MemoFileTest, CreateMemoFileIs513BytesAndReplacesExtension) {
  OpenArt();
  CreateMemoFile("other.dbf");
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  auto b = Bytes("other.DBT");
  ASSERT_EQ(b.size(), 513u);
  // The next free block is 1 although byte 512 already lies in it. The lone end mark holds no
  // text, so the first memo starts there and overwrites it.
  EXPECT_EQ(U32(b, 0), 1u);
  for (size_t i = 4; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[512], 0x1A);
}

// A table created with memo fields gets its empty memo file from the memo
// store; the memo file's failures carry CreateDbf's contexts.
TEST_F(MemoFileTest, CreateDbfMakesTheMemoFileOfItsTable) {
  struct Case {
    const char* what;
    void (*prepare)();
    uint16_t error;
    const char* context;
    size_t memo_size;  // of NM.DBT afterwards (0: none made)
  } cases[] = {
      {"made", [] {}, 0, "", 513},
      {"replaces an older memo file", [] { WriteBytes("NM.DBT", std::vector<uint8_t>(2000, 'x')); }, 0, "", 513},
      {"cannot be created", [] { std::filesystem::create_directory("NM.DBT"); },  // no file can be made under that name
       kErrAccessDenied, "Cannot create memo file NM.DBT [CreateDbf]", 0},
      {"cannot be written: the disk holds only the table", [] { pc::SetDiskSpace(200); }, kErrDiskWrite,
       "NM.DBT [CreateDbf]", 200 - 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    std::filesystem::remove_all("NM.DBT", ec);
    std::filesystem::remove("NM.DBF", ec);
    pc::ResetFileFaults();
    ErrorNumber = 0;
    ContextText.clear();
    c.prepare();
    std::vector<FieldEntry> f = {MakeField("A", 'C', 3), MakeField("N", 'M', 10)};
    TableDescriptor d;
    CreateDbf(d, "NM", 2, f.data());
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ContextText, c.context);
    // 98 bytes are the 32-byte header, two 32-byte field entries, the header's terminator and the
    // end mark. The table keeps this size when the memo file fails.
    EXPECT_EQ(Bytes("NM.DBF").size(), 98u) << "the table is made first";
    if (c.memo_size == 0) continue;
    auto b = Bytes("NM.DBT");
    ASSERT_EQ(b.size(), c.memo_size);
    // Of 200 bytes of disk the table takes 98, so 102 remain and the memo file stops inside its
    // header block. The checks below would index past its end.
    if (c.memo_size < 513) continue;
    EXPECT_EQ(U32(b, 0), 1u);
    for (size_t i = 4; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[512], 0x1A);
  }
}

TEST_F(MemoFileTest, TwoLinesAreWrittenWithLineEndsAndReadBackWithAnEmptyLine) {
  OpenArt();
  int32_t block = WriteLines({"A", "B"});
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(block, 1);
  auto b = Bytes("ART.DBT");
  ASSERT_EQ(b.size(), 512u + 7u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 512, b.end()),
            (std::vector<uint8_t>{'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A, 0x1A}));
  EXPECT_EQ(U32(b, 0), 2u);  // next free block
  // The line end after B opens one more line, which the end mark closes at once. A text that ends
  // in a line end therefore reads back with an empty last line.
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"A", "B", ""}));
}

TEST_F(MemoFileTest, EmptyTextWritesNothing) {
  OpenArt();
  for (auto lines : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    MemoEditorStatus = 0;
    // WriteLines hands WriteMemo a block of -7, so a 0 here shows that the write itself set the
    // number to mean no memo.
    EXPECT_EQ(WriteLines(lines), 0);
    EXPECT_EQ(MemoEditorStatus, 1);
    EXPECT_EQ(Bytes("ART.DBT").size(), 513u);
  }
  EXPECT_EQ(ReadLines(0), std::vector<std::string>{});
}

// Texts around the block boundary: one line of n characters is n + 3 bytes
// with its line end and end mark.
struct BoundaryCase {
  size_t length;           // characters of the one line
  size_t next_memo_block;  // where the following memo lands
};

TEST_F(MemoFileTest, TextsAroundBlockBoundariesRoundTrip) {
  const BoundaryCase cases[] = {{507, 3}, {508, 3}, {509, 3}, {510, 4}, {511, 4}, {512, 4}, {513, 4}};
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE("line of " + std::to_string(c.length));
    // A new table for each length makes its first memo start at block 1, whatever the earlier
    // cases wrote.
    OpenArt("B" + std::to_string(c.length));
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size(); at += 200) lines.push_back(text.substr(at, 200));
    // One line per 200 characters keeps every line below the 255 limit.
    int32_t first = WriteLines(lines);
    int32_t second = WriteLines({"next"});
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(first, 1);
    // Each piece costs 2 bytes for its line end, and the text 1 for its end mark. 507 characters
    // are split into 200, 200 and 107: 507 + 6 + 1 = 514 bytes, which take two blocks, so the
    // second memo lands at block 3.
    size_t bytes = c.length + 2 * lines.size() + 1;
    EXPECT_EQ(size_t(second), 1 + (bytes + 511) / 512) << bytes;
    auto read = ReadLines(first);
    lines.push_back("");
    EXPECT_EQ(read, lines);
    EXPECT_EQ(ReadLines(second), (std::vector<std::string>{"next", ""}));
    USE("", nullptr, 0);
  }
}

// A memo laid out by hand: text bytes at block 1.
struct RawCase {
  std::string what;
  std::string bytes;               // from byte 512 on
  std::vector<std::string> lines;  // read back
};

TEST_F(MemoFileTest, ReadingHandlesLineEndsAtBlockEdgesAndLongLines) {
  std::string cr_at_end = std::string(511, 'x') + "\r" + "\n" + "tail\r\n\x1A";
  std::string long_line = std::string(300, 'L') + "\r\n\x1A";
  std::string soft = "one\x8D\ntwo\r\nthree\x1A";
  std::string double_end = "abc\r\n\x1A\x1A";
  std::string no_end = "lost end\r\nlast";
  std::string lone_cr = "a\rb\x1A";
  const RawCase cases[] = {
      {"CR on the last byte of a block", cr_at_end, {std::string(255, 'x'), "tail", ""}},
      {"300-character line", long_line, {std::string(255, 'L'), ""}},
      {"soft line end", soft, {"one", "two", "three"}},
      {"1A 1A ending", double_end, {"abc", ""}},
      {"no end mark", no_end, {"lost end", "last"}},
      {"CR without LF", lone_cr, {"a", "b"}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.what + ": " + Shown(c.bytes.substr(0, 40)));
    USE("", nullptr, 0);
    OpenArt();
    std::vector<uint8_t> file(c.bytes.begin(), c.bytes.end());
    file.insert(file.begin(), 512, 0);  // the header block before the text
    file[0] = static_cast<uint8_t>(1 + (c.bytes.size() + 511) / 512);
    USE("", nullptr, 0);
    WriteBytes("ART.DBT", file);
    USE("ART", &rec_, sizeof rec_);
    EXPECT_EQ(ReadLines(1), c.lines);
    ViewMemoTexts(true);
    EXPECT_EQ(ReadLines(1), c.lines) << "from the view of the file";
    ViewMemoTexts(false);
  }
}

// Texts taken from the view of the memo file: those written after it was
// taken are read from the file, a text read from it counts its blocks as
// superseded when it is saved again, and closing the file ends the view.
TEST_F(MemoFileTest, ViewedTextsAreTheFilesTexts) {
  OpenArt();
  std::vector<std::string> big(3, std::string(250, 'z'));  // 757 bytes: two blocks
  ASSERT_EQ(WriteLines(big), 1);
  ViewMemoTexts(true);
  int32_t later = WriteLines({"written", "after the view"});
  ASSERT_EQ(later, 3);
  EXPECT_EQ(ReadLines(later), (std::vector<std::string>{"written", "after the view", ""}));
  auto lines = ReadLines(1);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], big[2]);
  lines[0] = "changed";
  EXPECT_EQ(WriteLines(lines), 4);
  EXPECT_EQ(U32(Bytes("ART.DBT"), 32), 2u) << "the two blocks read from the view are superseded";
  // Closed with the view on and opened again (the same handle, most often
  // the same place in the heap): the texts are read from the file.
  USE("", nullptr, 0);
  USE("ART", &rec_, sizeof rec_);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(ReadLines(4)[0], "changed");
  ViewMemoTexts(false);
}

TEST_F(MemoFileTest, CrOnLastByteOfBlockKeepsTheNextLineWhole) {
  OpenArt();
  // 202 + 202 + 107 bytes: the third line's CR is byte 511 of the block and
  // its LF byte 0 of the next one.
  std::string line = std::string(200, 'p');
  std::vector<std::string> lines = {line, line, std::string(107, 'q'), "after"};
  int32_t block = WriteLines(lines);
  auto b = Bytes("ART.DBT");
  ASSERT_EQ(b[512 + 511], 0x0D);
  ASSERT_EQ(b[1024], 0x0A);
  lines.push_back("");
  // The LF that opens the second block must count as part of the line end before it. Taken as a
  // line end of its own, it would put an empty line before "after".
  EXPECT_EQ(ReadLines(block), lines);
}

TEST_F(MemoFileTest, WordWrapWritesSoftLineEndsWithoutTheMarker) {
  OpenArt();
  MemoWordWrap = true;
  // With word wrap on, a trailing 0xAE marks a line as softly broken: it is stored as 8D 0A and
  // the marker is left out. The unmarked line gets 0D 0A.
  int32_t block = WriteLines({"broken\xAE", "hard"});
  MemoWordWrap = false;
  auto b = Bytes("ART.DBT");
  EXPECT_EQ(std::string(b.begin() + 512 * block, b.end()), "broken\x8D\nhard\r\n\x1A");
  // Both kinds of line end read alike and the marker does not come back, so the lines read no
  // longer tell a soft break from a hard one.
  EXPECT_EQ(ReadLines(block), (std::vector<std::string>{"broken", "hard", ""}));
}

TEST_F(MemoFileTest, ChangedMemoGoesToTheEndAndCountsSupersededBlocks) {
  OpenArt();
  std::vector<std::string> big(3, std::string(250, 'z'));  // 757 bytes: two blocks
  int32_t first = WriteLines(big);
  int32_t other = WriteLines({"other"});
  ASSERT_EQ(first, 1);
  ASSERT_EQ(other, 3);
  auto before = Bytes("ART.DBT");
  // Offset 32 of the header counts superseded blocks; writing new memos leaves it at 0.
  EXPECT_EQ(U32(before, 32), 0u);
  // Read the first memo and save it changed: it goes to the end.
  auto lines = ReadLines(first);
  lines[0] = "changed";
  // The block passed is -7, so the write can know which memo it replaces only from the ReadMemo
  // before it. The old text's two blocks are added to the count, and the new text goes behind
  // "other", which fills block 3.
  int32_t again = WriteLines(lines);
  EXPECT_EQ(again, 4);
  auto after = Bytes("ART.DBT");
  ASSERT_EQ(before.size(), 3u * 512 + 8);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 512, after.begin() + 3 * 512 + 8),
            std::vector<uint8_t>(before.begin() + 512, before.end()))
      << "old texts stay where they were";
  EXPECT_EQ(U32(after, 32), 2u);
  EXPECT_EQ(U32(after, 0), (after.size() + 511) / 512);
  // A memo written without a read before it adds nothing more.
  WriteLines({"fresh"});
  // The earlier write has used up the remembered read. If it stayed in force, the same two blocks
  // would be counted twice.
  EXPECT_EQ(U32(Bytes("ART.DBT"), 32), 2u);
  EXPECT_EQ(ReadLines(first)[0], std::string(250, 'z'));
}

TEST_F(MemoFileTest, FreshFileEndMarkIsOverwrittenOnlyWhenNothingFollowsIt) {
  OpenArt();
  USE("", nullptr, 0);
  // A 513-byte file whose header says a memo sits in block 1 (a one-byte
  // memo of another writer): a new memo must not overwrite it.
  std::vector<uint8_t> file(513, 0);
  // Next free block 2 makes the end mark at byte 512 a memo of its own. In a newly created file of
  // the same size the header says 1, and the first memo takes block 1.
  file[0] = 2;
  file[512] = 0x1A;
  WriteBytes("ART.DBT", file);
  USE("ART", &rec_, sizeof rec_);
  EXPECT_EQ(WriteLines({"new"}), 2);
}

TEST_F(MemoFileTest, LinesBeyondTheListCapacityAreDropped) {
  OpenArt();
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back("line " + std::to_string(i));
  int32_t block = WriteLines(lines);
  // Lowered only after the write, so the file holds all ten lines and just the list taken for
  // reading is short.
  MemoMaxLines = 4;
  auto read = ReadLines(block);
  EXPECT_EQ(read, (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3"}));
}

TEST_F(MemoFileTest, LineListNeedsItsReserves) {
  MemoMaxLines = 1024;
  MemoLineList list;
  // The budget is set relative to the heap in use, so the added figure is what stays free. Four
  // bytes a slot plus the 10,000 reserve is refused; eight bytes a slot plus the reserve and one
  // byte more is enough.
  pc::SetHeapBudget(pc::HeapInUse() + 1024 * 4 + 10000);
  EXPECT_FALSE(TakeLineList(list));
  EXPECT_EQ(list.slots, nullptr);
  pc::SetHeapBudget(pc::HeapInUse() + 1024 * 8 + 10000 + 1);
  ASSERT_TRUE(TakeLineList(list));
  pc::SetHeapBudget(pc::HeapInUse() + 1100);
  // About 1,100 bytes stay: a line of 200 characters takes 208 and may be
  // stored only while more than 1,000 remain.
  EXPECT_FALSE(StoreLine(list, 1, std::string(200, 'a')));
  EXPECT_TRUE(list.out_of_memory);
  // A refused line does not shut the list. This one takes about 60 bytes and leaves some 1,040,
  // above the reserve.
  EXPECT_TRUE(StoreLine(list, 1, std::string(50, 'a')));
  GiveBackLineList(list);
}

TEST_F(MemoFileTest, ReadingWithoutMemoryRaises217) {
  OpenArt();
  int32_t block = WriteLines({std::string(200, 'm'), std::string(200, 'n'), "x"});
  MemoLineList list;
  ASSERT_TRUE(TakeLineList(list));
  // Set after the list is taken, which needs far more than this. The first line takes 208 bytes
  // and leaves 1,092; the second would leave 884, below the reserve of 1,000, so the read fails
  // partway.
  pc::SetHeapBudget(pc::HeapInUse() + 1300);
  ReadMemo(list, block);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Reading memo field in " + MemoFileName());
  GiveBackLineList(list);
}

TEST_F(MemoFileTest, BlockOutsideTheFileIsAnInvalidMemoAddress) {
  OpenArt();
  AddRecord("one", 0);
  // The file is 513 bytes long, so block 2 is the first one outside it. Block 5,000,000 starts at
  // byte 2,560,000,000, more than a signed 32-bit offset can hold.
  for (int32_t block : {2, 99, 5000000, -1}) {
    SCOPED_TRACE(block);
    ErrorNumber = 0;
    auto lines = ReadLines(block);
    EXPECT_EQ(ErrorNumber, kErrInvalidMemoAddress);
    EXPECT_EQ(ContextText, MemoFileName() + " Record # 1");
  }
}

TEST_F(MemoFileTest, FailedWriteLeavesTheBlockNumber) {
  OpenArt();
  MemoLineList list;
  ASSERT_TRUE(TakeLineList(list));
  StoreLine(list, 1, "text");
  int32_t block = 42;
  // Armed once the line is stored, so the first file call to fail belongs to WriteMemo. Its code
  // reaches ErrorNumber unchanged.
  pc::FailFileCall(1, 39);
  WriteMemo(list, block);
  pc::ResetFileFaults();
  EXPECT_EQ(ErrorNumber, 39);
  EXPECT_EQ(ContextText, MemoFileName());
  // A caller that keeps the number in a record field still points to the old memo after a failed
  // write.
  EXPECT_EQ(block, 42);
  GiveBackLineList(list);
}

TEST_F(MemoFileTest, OperationsWithoutMemoFileRaise1019) {
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', 10)};
  TableDescriptor d;
  CreateDbf(d, "PLAIN", 1, f.data());
  USE("PLAIN", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);
  std::string table = DbfName();
  int32_t block = 3;
  MemoStream s;
  struct Op {
    const char* name;
    std::function<void()> run;
  };
  const Op ops[] = {
      {"EditMemo", [&] { EditMemo("", block); }},
      {"CopyMemoFrom", [&] { CopyMemoFrom(1, 1); }},
      {"AssignMemo", [&] { AssignMemo(s, block); }},
      {"PackMemoFile", [&] { PackMemoFile(); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    // Cleared for each operation, so that each must raise the error itself.
    ErrorNumber = 0;
    op.run();
    EXPECT_EQ(ErrorNumber, kErrInvalidMemoOperation);
    EXPECT_EQ(ContextText, table + " No Memo Field [" + op.name + "]");
  }
}

TEST_F(MemoFileTest, SecondOpenOfTheMemoFileIsRefused) {
  OpenArt();
  ASSERT_NE(CurrentTable()->memo_file, nullptr);
  std::string name = StripExtension(DbfName());
  // The hook takes the name without extension and adds .DBT itself. USE has already opened this
  // memo file, so the second open must fail.
  MemoHook.OpenMemo(name);
  EXPECT_EQ(ErrorNumber, kErrMemoAlreadyOpen);
  EXPECT_EQ(ContextText, name + ".DBT [USE or PACK]");
}

TEST_F(MemoFileTest, MissingMemoFileFailsTheOpenWithItsDosCode) {
  OpenArt();
  USE("", nullptr, 0);
  std::filesystem::remove("ART.DBT");
  USE("ART", &rec_, sizeof rec_);
  EXPECT_EQ(ErrorNumber, kErrFileNotFound);
  // The table itself is still there; the context names the memo file, which tells the user which
  // of the two is missing.
  EXPECT_EQ(ContextText, StripExtension(DbfName()) + ".DBT [USE or PACK]");
}

TEST_F(MemoFileTest, WriteTextMemoHook) {
  OpenArt();
  EXPECT_EQ(MemoHook.WriteTextMemo(""), 0);
  EXPECT_EQ(MemoHook.WriteTextMemo("    "), 0);
  EXPECT_EQ(Bytes("ART.DBT").size(), 513u);
  int32_t b = MemoHook.WriteTextMemo("Hello\r\nWorld");
  EXPECT_EQ(b, 1);
  auto bytes = Bytes("ART.DBT");
  // The text is stored as given, with only the end mark added. WriteMemo would also have put a
  // line end after "World".
  EXPECT_EQ(std::string(bytes.begin() + 512, bytes.end()), "Hello\r\nWorld\x1A");
  EXPECT_EQ(U32(bytes, 0), 2u);
  EXPECT_EQ(MemoHook.WriteTextMemo("x"), 2);
}

}  // namespace

// Many memos written at once (WriteMemos) against one WriteMemo per text:
// the same memo file bytes, the same block numbers, the same error where the
// disk fills up, and what a write that fails part-way leaves.
#include <map>

#include "memo/tests/memo_fixture.h"

namespace {

using Texts = std::vector<std::vector<std::string>>;

// What a way of writing left: the memo file's bytes, the block numbers and
// the error (the memo file's name in the context shown as "<memo>").
struct Outcome {
  std::vector<uint8_t> file;
  std::vector<int32_t> blocks;
  uint16_t error = 0;
  std::string context;
  bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o) {
  std::string s = "error " + std::to_string(o.error) + " \"" + o.context + "\", " + std::to_string(o.file.size()) +
                  " bytes, blocks";
  for (int32_t b : o.blocks) s += " " + std::to_string(b);
  return s;
}

// n characters of text, different for each seed.
std::string Text(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26));
  return s;
}

class MemoBatchTest : public MemoTest {
 protected:
  // Opens (anew) table `name` in the current area, runs prepare, limits the
  // disk to `space` bytes (negative: the real disk) and writes the texts one
  // WriteMemo per text (stopping at the first error, as a caller does) or in
  // one WriteMemos.
  Outcome Run(const std::string& name, const Texts& texts, bool batch,
              const std::function<void(const std::string&)>& prepare = nullptr, int64_t space = -1) {
    OpenArt(name);
    ReadLines(0);  // no read of an earlier text is pending
    if (prepare) prepare(name);
    std::string memo = MemoFileName();
    ErrorNumber = 0;
    ContextText.clear();
    pc::SetDiskSpace(space);
    Outcome o;
    o.blocks.assign(texts.size(), -7);
    if (batch) {
      std::vector<const std::vector<std::string>*> all;
      for (const auto& t : texts) all.push_back(&t);
      WriteMemos(all, o.blocks);
    } else {
      for (size_t i = 0; i < texts.size() && ErrorNumber == 0; ++i) {
        MemoLineList list;
        EXPECT_TRUE(TakeLineList(list));
        for (size_t k = 0; k < texts[i].size(); ++k) StoreLine(list, static_cast<int>(k) + 1, texts[i][k]);
        WriteMemo(list, o.blocks[i]);
        GiveBackLineList(list);
      }
    }
    pc::ResetFileFaults();
    MemoWordWrap = false;
    o.error = ErrorNumber;
    o.context = ContextText;
    if (o.context.rfind(memo, 0) == 0) o.context = "<memo>" + o.context.substr(memo.size());
    USE("", nullptr, 0);
    o.file = Bytes(name + ".DBT");
    return o;
  }
};

struct BatchCase {
  const char* what;
  Texts texts;
  std::function<void(const std::string&)> prepare;  // run on the freshly opened table
  bool reads_back = true;                           // each text reads back as its lines (cut to 255)
};

TEST_F(MemoBatchTest, WritesTheBytesOfOneWriteMemoPerText) {
  std::vector<std::string> long_text;
  for (int i = 0; i < 1024; ++i) long_text.push_back(Text(static_cast<size_t>(i * 37 % 300), i));
  Texts many;
  for (int i = 0; i < 700; ++i) many.push_back({Text(static_cast<size_t>(i % 5) * 150 + 20, i)});
  const BatchCase cases[] = {
      {"one text of no lines", {{}}, nullptr},
      {"one empty line", {{""}}, nullptr},
      {"texts of no text between others", {{"A", "B"}, {}, {""}, {"C"}, {}}, nullptr},
      {"two empty lines are a text", {{"", ""}, {"x"}}, nullptr},
      // 253 + 2 + 254 + 2 + 1 = 512: the next text follows without padding.
      {"a text that ends on a block boundary", {{Text(253, 1), Text(254, 2)}, {"next"}}, nullptr},
      {"a text that ends on the second block boundary",
       {{Text(253, 1), Text(254, 2), Text(254, 3), Text(254, 4)}, {"next"}},
       nullptr},
      {"a byte short of a block and a byte over",
       {{Text(252, 1), Text(254, 2)}, {Text(254, 3), Text(254, 4)}, {"next"}},
       nullptr},
      {"a 1,024-line text", {{"before"}, long_text, {"after"}}, nullptr},
      {"lines longer than 255 characters are cut", {{Text(300, 5), "short", Text(256, 6)}}, nullptr},
      {"word wrap: soft line ends without the marker",
       {{"soft\xAE", "hard", "\xAE"}, {"x\xAEy"}},
       [](const std::string&) { MemoWordWrap = true; },
       false},
      {"a file that holds memos, after a read (superseded blocks)",
       {{"new one"}, {"new two", "and more"}},
       [](const std::string&) {
         int32_t old = WriteLines({"old", Text(250, 9), Text(250, 8)});
         ReadLines(old);
       }},
      {"a 513-byte file whose lone end mark is another writer's memo",
       {{"first"}, {"second"}},
       [this](const std::string& name) {
         USE("", nullptr, 0);
         std::vector<uint8_t> file(513, 0);
         file[0] = 2;
         file[512] = 0x1A;
         WriteBytes(name + ".DBT", file);
         USE(name, &rec_, sizeof rec_);
       }},
      {"more texts than the buffer holds", many, nullptr},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome single = Run("SINGLE", c.texts, false, c.prepare);
    Outcome batch = Run("BATCH", c.texts, true, c.prepare);
    ASSERT_EQ(batch.error, 0) << batch.context;
    EXPECT_EQ(batch, single) << "batch:  " << Describe(batch) << "\nsingle: " << Describe(single);
    if (!c.reads_back) continue;
    USE("BATCH", &rec_, sizeof rec_);
    for (size_t i = 0; i < c.texts.size(); ++i) {
      std::vector<std::string> lines;
      for (const std::string& l : c.texts[i]) lines.push_back(l.substr(0, 255));
      if (lines.empty() || (lines.size() == 1 && lines[0].empty())) {
        EXPECT_EQ(batch.blocks[i], 0) << i;
        continue;
      }
      lines.push_back("");  // the read's line after the last line end, when the list holds it
      if (lines.size() > size_t(MemoMaxLines)) lines.resize(size_t(MemoMaxLines));
      EXPECT_EQ(ReadLines(batch.blocks[i]), lines) << i;
    }
    USE("", nullptr, 0);
  }
}

TEST_F(MemoBatchTest, ADiskThatFillsUpPartWayGivesTheErrorOfTheSingleWrite) {
  // 104, 704, 3, 512 (a whole block), 1100 and 41 bytes.
  const Texts texts = {{Text(100, 1), ""},
                       {Text(200, 2), Text(200, 3), Text(296, 4)},
                       {""},
                       {Text(253, 5), Text(254, 6)},
                       {"", ""},
                       {Text(250, 7), Text(250, 8), Text(250, 9), Text(240, 10)},
                       {Text(38, 11)}};
  std::map<uint16_t, int> seen;
  for (int64_t space = 0; space <= 4000; space += 9) {
    SCOPED_TRACE("disk space " + std::to_string(space));
    Outcome single = Run("SINGLE", texts, false, nullptr, space);
    Outcome batch = Run("BATCH", texts, true, nullptr, space);
    EXPECT_EQ(batch, single) << "batch:  " << Describe(batch) << "\nsingle: " << Describe(single);
    ++seen[single.error];
  }
  // The range covers the check that refuses a text (1004), a padding or
  // text that no longer fits after the check (1005), and the whole batch.
  EXPECT_GT(seen[kErrMemoDiskFull], 0);
  EXPECT_GT(seen[kErrMemoWriteError], 0);
  EXPECT_GT(seen[0], 0);
}

TEST_F(MemoBatchTest, AFailedFirstWriteLeavesTheFileAndTheBlocksAsTheSingleWriteDoes) {
  const Texts texts = {{"one"}, {"two"}};
  auto fail_next_write = [](const std::string&) { pc::FailFileCall(1, kErrWriteFault, pc::kCallWrite); };
  Outcome single = Run("SINGLE", texts, false, fail_next_write);
  Outcome batch = Run("BATCH", texts, true, fail_next_write);
  EXPECT_EQ(batch.error, kErrWriteFault);
  EXPECT_EQ(batch.context, "<memo>");
  EXPECT_EQ(batch, single) << "batch:  " << Describe(batch) << "\nsingle: " << Describe(single);
}

TEST_F(MemoBatchTest, AWriteCutShortPartWayKeepsTheTextsWrittenBeforeIt) {
  // 300-byte texts, one block each: the first buffer holds 512 of them.
  Texts texts;
  for (int i = 0; i < 1200; ++i) texts.push_back({Text(200, i), Text(95, i + 1)});
  OpenArt("BATCH");
  std::vector<const std::vector<std::string>*> all;
  for (const auto& t : texts) all.push_back(&t);
  std::vector<int32_t> blocks(texts.size(), -7);
  pc::CutFileWrite(2, 100);
  WriteMemos(all, blocks);
  pc::ResetFileFaults();
  EXPECT_EQ(ErrorNumber, kErrMemoWriteError);
  EXPECT_EQ(ContextText, MemoFileName());
  size_t numbered = 0;
  while (numbered < blocks.size() && blocks[numbered] != -7) ++numbered;
  ASSERT_GT(numbered, 0u);
  ASSERT_LT(numbered, blocks.size());
  for (size_t i = numbered; i < blocks.size(); ++i) ASSERT_EQ(blocks[i], -7) << i;
  for (size_t i = 0; i < numbered; ++i) {
    ASSERT_EQ(blocks[i], static_cast<int32_t>(i + 1));
    ASSERT_EQ(ReadLines(blocks[i]), (std::vector<std::string>{texts[i][0], texts[i][1], ""})) << i;
  }
  USE("", nullptr, 0);
  auto file = Bytes("BATCH.DBT");
  // The header counts the numbered texts (the last ends 300 bytes into its
  // block); the cut write left 100 bytes of the padding after it.
  EXPECT_EQ(U32(file, 0), numbered + 1);
  EXPECT_EQ(file.size(), numbered * 512 + 300 + 100);
  // The next memo goes after everything in the file, as after single writes.
  USE("BATCH", &rec_, sizeof rec_);
  EXPECT_EQ(WriteLines({"later"}), static_cast<int32_t>(numbered + 1));
  EXPECT_EQ(ReadLines(static_cast<int32_t>(numbered)),
            (std::vector<std::string>{texts[numbered - 1][0], texts[numbered - 1][1], ""}));
}

TEST_F(MemoBatchTest, ATableWithoutMemoFieldIsRefusedAsWriteMemoRefusesIt) {
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', 10)};
  TableDescriptor d;
  CreateDbf(d, "PLAIN", 1, f.data());
  USE("PLAIN", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);
  std::vector<std::string> text = {"x"};
  std::vector<int32_t> blocks = {5};
  WriteMemos({&text}, blocks);
  EXPECT_EQ(ErrorNumber, kErrInvalidMemoOperation);
  EXPECT_EQ(ContextText, DbfName() + " No Memo Field [WriteMemo]");
  EXPECT_EQ(blocks, std::vector<int32_t>{5});
}

}  // namespace

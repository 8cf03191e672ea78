// CopyMemoFrom and PackMemoFile, and a pack cut off at every file call and
// at random moments: the memo file left behind always holds every summary.
#include <chrono>
#include <map>
#include <random>

#include "memo/memo_format.h"
#include "memo/tests/memo_fixture.h"
#include "runtime/coding.h"

namespace {

using PackTest = MemoTest;

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

TEST_F(PackTest, CopyMemoFromAnotherAreaAndFromItself) {
  OpenArt("SRC");
  int32_t src_block = WriteLines({"copied text", std::string(600 % 255, 'c'), "end"});
  Select(2);
  OpenArt("DST");
  WriteLines({"already here"});
  int32_t copied = CopyMemoFrom(1, src_block);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(ReadLines(copied), (std::vector<std::string>{"copied text", std::string(600 % 255, 'c'), "end", ""}));
  EXPECT_EQ(U32(Bytes("DST.DBT"), 0), 3u);
  // From its own memo file.
  int32_t again = CopyMemoFrom(2, copied);
  EXPECT_EQ(again, 3);
  EXPECT_EQ(ReadLines(again), ReadLines(copied));
  EXPECT_EQ(CopyMemoFrom(1, 0), 0);
  // The table engine's copy hook does the same without the memo-field check.
  EXPECT_EQ(MemoHook.CopyMemo(1, src_block), 4);
}

TEST_F(PackTest, CopyFailureNamesTheMemoFile) {
  OpenArt("SRC");
  int32_t src_block = WriteLines({"x"});
  Select(2);
  OpenArt("DST");
  pc::FailFileCall(3, 29);
  CopyMemoFrom(1, src_block);
  pc::ResetFileFaults();
  EXPECT_EQ(ErrorNumber, kErrWriteFault);
  EXPECT_EQ(ContextText, MemoFileName() + " [AppendFrom/CopyTo]");
}

TEST_F(PackTest, PackKeepsEveryMemoInRecordOrderAndDropsSupersededTexts) {
  OpenArt();
  std::map<int, std::vector<std::string>> want;
  for (int r = 1; r <= 6; ++r) {
    std::vector<std::string> lines = {"record " + std::to_string(r), std::string(size_t(r) * 40, 'a' + r)};
    int32_t b = r == 3 ? 0 : WriteLines(lines);
    AddRecord("R" + std::to_string(r), b);
    if (b) {
      lines.push_back("");
      want[r] = lines;
    }
  }
  // Records 2 and 5 get changed memos: their old texts are superseded.
  for (int r : {2, 5}) {
    GO(r);
    auto lines = ReadLines(rec_.notes);
    lines.back() = "changed";
    rec_.notes = WriteLines(lines);
    Replace();
    lines.push_back("");
    want[r] = lines;
  }
  auto before = Bytes("ART.DBT");
  ASSERT_GT(U32(before, 32), 0u);
  GO(4);
  PackMemoFile();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  auto after = Bytes("ART.DBT");
  EXPECT_LT(after.size(), before.size());
  EXPECT_EQ(U32(after, 32), 0u);
  EXPECT_EQ(U32(after, 0), (after.size() + 511) / 512);
  EXPECT_EQ(after.back(), 0x1A);
  EXPECT_FALSE(pc::FileExists("ART.$$$"));
  EXPECT_FALSE(pc::FileExists("ART.$$J"));
  EXPECT_EQ(RecNo(), 4);
  int32_t last = 0;
  for (int r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    GO(r);
    if (!want.count(r)) {
      EXPECT_EQ(rec_.notes, 0);
      continue;
    }
    EXPECT_GT(rec_.notes, last) << "memos follow record order";
    last = rec_.notes;
    EXPECT_EQ(ReadLines(rec_.notes), want[r]);
  }
  EXPECT_EQ(last, 5);  // five memos of one block each, from block 1
}

TEST_F(PackTest, TablePackDropsTheMemosOfDeletedRecords) {
  OpenArt();
  for (int r = 1; r <= 4; ++r) AddRecord("R" + std::to_string(r), WriteLines({"memo " + std::to_string(r)}));
  GO(2);
  DeleteRec();
  Pack();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), 3);
  std::vector<std::string> texts;
  for (int r = 1; r <= 3; ++r) {
    GO(r);
    texts.push_back(ReadLines(rec_.notes)[0]);
    EXPECT_EQ(rec_.notes, r);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"memo 1", "memo 3", "memo 4"}));
  EXPECT_EQ(Bytes("ART.DBT").size(), 3u * 512 + 9);  // header, two blocks, "memo 4\r\n\x1A"
}

TEST_F(PackTest, MemoNumberBeyondTheFileStopsThePackAndChangesNothing) {
  OpenArt();
  AddRecord("ok", WriteLines({"fine"}));
  AddRecord("bad", 77);
  auto dbt = Bytes("ART.DBT");
  PackMemoFile();
  EXPECT_EQ(ErrorNumber, kErrInvalidMemoAddress);
  EXPECT_EQ(ContextText, MemoFileName() + " Record # 2");
  EXPECT_EQ(Bytes("ART.DBT"), dbt);
  EXPECT_FALSE(pc::FileExists("ART.$$$"));
  GO(1);
  EXPECT_EQ(rec_.notes, 1);
}

// ---- A pack cut off --------------------------------------------------------------

class PackCutOffTest : public MemoTest {
 protected:
  std::map<int, std::string> want_;  // record -> memo text
  std::vector<uint8_t> dbf_, dbt_;

  // A table of `records` records with memos of varying length, some
  // superseded, some records without memo.
  // long_lines: lines of 250 characters added to every memo, for memo files
  // larger than the pieces a pack journal checks.
  void Build(int records, int long_lines = 0) {
    OpenArt();
    for (int r = 1; r <= records; ++r) {
      std::vector<std::string> lines;
      for (int i = 0; i < 1 + r % 7; ++i)
        lines.push_back("rec " + std::to_string(r) + " " + std::string(size_t(30 * i + r % 50), 'k'));
      for (int i = 0; i < long_lines; ++i) lines.push_back(std::string(250, char('a' + (r + i) % 26)));
      int32_t b = r % 5 == 0 ? 0 : WriteLines(lines);
      AddRecord("R" + std::to_string(r), b);
      if (b) want_[r] = Joined(lines);
    }
    for (int r = 2; r <= records; r += 3) {
      GO(r);
      if (!rec_.notes) continue;
      std::vector<std::string> lines = {"rewritten " + std::to_string(r)};
      rec_.notes = WriteLines(lines);
      Replace();
      want_[r] = Joined(lines);
    }
    USE("", nullptr, 0);
    dbf_ = Bytes("ART.DBF");
    dbt_ = Bytes("ART.DBT");
  }

  void Restore() {
    std::filesystem::remove("ART.$$$");
    std::filesystem::remove("ART.$$J");
    WriteBytes("ART.DBF", dbf_);
    WriteBytes("ART.DBT", dbt_);
  }

  // Opens the table as the next run of the program would and checks every
  // summary; leaves it closed.
  void CheckWhole(const std::string& when) {
    SCOPED_TRACE(when);
    ErrorNumber = 0;
    USE("ART", &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_FALSE(pc::FileExists("ART.$$$"));
    EXPECT_FALSE(pc::FileExists("ART.$$J"));
    for (int r = 1; r <= RecCount(); ++r) {
      GO(r);
      auto it = want_.find(r);
      if (it == want_.end()) {
        ASSERT_EQ(rec_.notes, 0) << "record " << r;
        continue;
      }
      ASSERT_GT(rec_.notes, 0) << "record " << r;
      auto lines = ReadLines(rec_.notes);
      ASSERT_EQ(ErrorNumber, 0) << "record " << r << ": " << ContextText;
      ASSERT_FALSE(lines.empty());
      lines.pop_back();
      ASSERT_EQ(Joined(lines), it->second) << "record " << r;
    }
    USE("", nullptr, 0);
  }

  static int ChildExit(const std::string& cmd) {
    int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return (rc >> 8) & 0xFF;  // the exit code in the wait status
  }

  // What dbfread reads as the NOTES of each record ("None" for no memo).
  static std::vector<std::string> DbfreadNotes() {
    std::string out = Run(std::string(MEMO_TEST_PYTHON) +
                          " -c 'import dbfread; t=dbfread.DBF(\"ART.DBF\",encoding=\"cp437\");"
                          " [print(repr(r[\"NOTES\"])) for r in t.records]'");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
      size_t nl = out.find('\n', at);
      lines.push_back(out.substr(at, nl - at));
      at = nl == std::string::npos ? out.size() : nl + 1;
    }
    return lines;
  }
};

TEST_F(PackCutOffTest, EndedAtEveryFileCallLeavesEverySummaryWhole) {
  Build(8);
  std::string dir = std::filesystem::current_path().string();
  // A run that completes though call n failed met a failure it may ignore
  // (closing the replaced file); ten completed runs in a row are past the end.
  int cut_off = 0, completed_in_a_row = 0;
  for (int n = 1; n < 5000 && completed_in_a_row < 10; ++n) {
    Restore();
    int code = ChildExit(std::string(MEMO_PACK_CHILD) + " " + dir + " " + std::to_string(n));
    ASSERT_TRUE(code == 0 || code == 3) << "child exit " << code << " at call " << n;
    if (code == 0) {
      ++completed_in_a_row;
    } else {
      completed_in_a_row = 0;
      ++cut_off;
    }
    CheckWhole("ended at file call " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
  ASSERT_GT(cut_off, 40) << "the pack was cut off at every one of its file calls";
  // After the complete pack dbfread reads every summary.
  auto notes = DbfreadNotes();
  ASSERT_EQ(notes.size(), 8u);
  for (int r = 1; r <= 8; ++r) {
    auto it = want_.find(r);
    if (it == want_.end()) continue;
    std::string expect = it->second;
    std::string shown;
    for (char c : expect) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(notes[size_t(r - 1)], "'" + shown + "'") << "record " << r;
  }
}

// A memo file of more than 256 KB, whose journal checks sampled pieces of
// the files: cut off at every file call, the next open still finishes or
// undoes the pack.
// The copying in the middle is the same call after call: every 9th of its
// calls is cut, and every one of the first and the last 60.
TEST_F(PackCutOffTest, LargeMemoFileEndedAtEveryFileCall) {
  Build(24, 240);
  ASSERT_GT(dbt_.size(), 256u * 1024);
  std::string dir = std::filesystem::current_path().string();
  Restore();
  std::string whole = Run(std::string(MEMO_PACK_CHILD) + " " + dir);
  ASSERT_EQ(whole.substr(0, 7), "packed ") << whole;
  const int calls = std::atoi(whole.c_str() + 7);
  ASSERT_GT(calls, 200);
  CheckWhole("whole pack");
  int cut_off = 0, completed_in_a_row = 0;
  for (int n = 1; n < calls + 20 && completed_in_a_row < 3; n += (n < 60 || n > calls - 60) ? 1 : 9) {
    Restore();
    int code = ChildExit(std::string(MEMO_PACK_CHILD) + " " + dir + " " + std::to_string(n));
    ASSERT_TRUE(code == 0 || code == 3) << "child exit " << code << " at call " << n;
    if (code == 0) {
      ++completed_in_a_row;
    } else {
      completed_in_a_row = 0;
      ++cut_off;
    }
    CheckWhole("ended at file call " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
  ASSERT_GT(cut_off, 40);
}

// A journal left behind finishes the pack it was written for, and only that
// one: beside files it does not describe it is deleted unapplied.
TEST_F(PackCutOffTest, JournalIsAppliedOnlyToTheFilesItBelongsTo) {
  // Another table under the same name, for files replaced since: as many
  // records of the same layout, one memo field different.
  Build(8);
  USE("ART", &rec_, sizeof rec_);
  GO(1);
  rec_.notes = WriteLines({"another table"});
  Replace();
  USE("", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  want_[1] = Joined({"another table"});
  const auto other_dbf = Bytes("ART.DBF"), other_dbt = Bytes("ART.DBT");
  const auto other_want = want_;
  want_.clear();
  Build(8);
  const auto our_want = want_;

  // Packs cut off while the memo fields were written: the journal is
  // complete, the work file has become the memo file.
  std::string child = std::string(MEMO_PACK_CHILD) + " " + std::filesystem::current_path().string();
  struct Left {
    std::vector<uint8_t> journal, dbt, dbf;
  };
  std::vector<Left> left;
  for (int n = 1, completed_in_a_row = 0; n < 5000 && completed_in_a_row < 10; ++n) {
    Restore();
    if (ChildExit(child + " " + std::to_string(n)) == 0) {
      ++completed_in_a_row;
      continue;
    }
    completed_in_a_row = 0;
    if (pc::FileExists("ART.$$J") && !pc::FileExists("ART.$$$"))
      left.push_back({Bytes("ART.$$J"), Bytes("ART.DBT"), Bytes("ART.DBF")});
  }
  ASSERT_GE(left.size(), 2u);
  const Left& cut = left[left.size() / 2];
  ASSERT_NE(cut.dbt, dbt_);
  const std::vector<uint8_t> half(cut.dbt.begin(), cut.dbt.begin() + static_cast<long>(cut.dbt.size() / 2));
  const std::vector<uint8_t> none;

  struct Case {
    const char* what;
    const std::vector<uint8_t>& dbf;
    const std::vector<uint8_t>& dbt;
    const std::vector<uint8_t>& work;  // empty: no work file
    bool applied;                      // the journal finishes the pack
    const std::map<int, std::string>& summaries;
  };
  const Case cases[] = {
      {"cut off while the memo fields were written", cut.dbf, cut.dbt, none, true, our_want},
      {"cut off just before the switch", dbf_, dbt_, cut.dbt, true, our_want},
      {"table and memo file restored from before the pack", dbf_, dbt_, none, false, our_want},
      {"work file of a later pack that was cut off", dbf_, dbt_, half, false, our_want},
      {"another table under the same name", other_dbf, other_dbt, none, false, other_want},
      {"another table, with the finished work file", other_dbf, other_dbt, cut.dbt, false, other_want},
      {"the packed memo file beside another table", other_dbf, cut.dbt, none, false, {}},
      {"the finished work file beside another table's memo file", dbf_, other_dbt, cut.dbt, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    WriteBytes("ART.DBF", c.dbf);
    WriteBytes("ART.DBT", c.dbt);
    WriteBytes("ART.$$J", cut.journal);
    if (!c.work.empty()) WriteBytes("ART.$$$", c.work);
    if (c.summaries.empty()) {
      // The files do not belong together: nothing may be applied or renamed.
      USE("ART", &rec_, sizeof rec_);
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      USE("", nullptr, 0);
      EXPECT_EQ(Bytes("ART.DBF"), c.dbf);
      EXPECT_EQ(Bytes("ART.DBT"), c.dbt);
      EXPECT_FALSE(pc::FileExists("ART.$$J"));
      EXPECT_FALSE(pc::FileExists("ART.$$$"));
      continue;
    }
    want_ = c.summaries;
    CheckWhole(c.what);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Bytes("ART.DBT"), c.applied ? cut.dbt : c.dbt);
    if (!c.applied) {
      EXPECT_EQ(Bytes("ART.DBF"), c.dbf) << "nothing of the journal was applied";
    }
  }
  want_ = our_want;
}

// An open that cannot finish a pack left behind (a file call fails) does not
// use the memo file; the next open finishes the pack.
TEST_F(PackCutOffTest, OpenThatCannotFinishThePackLeavesTheMemoFileUnused) {
  Build(8);
  std::string child = std::string(MEMO_PACK_CHILD) + " " + std::filesystem::current_path().string();
  std::vector<uint8_t> journal, packed;
  for (int n = 1, completed_in_a_row = 0; n < 5000 && completed_in_a_row < 10 && journal.empty(); ++n) {
    Restore();
    if (ChildExit(child + " " + std::to_string(n)) == 0) {
      ++completed_in_a_row;
      continue;
    }
    completed_in_a_row = 0;
    if (pc::FileExists("ART.$$J") && !pc::FileExists("ART.$$$") && Bytes("ART.DBF") == dbf_) {
      journal = Bytes("ART.$$J");
      packed = Bytes("ART.DBT");
    }
  }
  ASSERT_FALSE(journal.empty()) << "no run stopped before the first memo field write";
  int refused = 0;
  for (int n = 1, opened_in_a_row = 0; n < 500 && opened_in_a_row < 10; ++n) {
    SCOPED_TRACE(n);
    Restore();
    WriteBytes("ART.$$J", journal);
    WriteBytes("ART.$$$", packed);  // as if cut off just before the switch
    ErrorNumber = 0;
    pc::FailFileCall(n, 29);
    USE("ART", &rec_, sizeof rec_);
    pc::ResetFileFaults();
    bool pending = pc::FileExists("ART.$$J");
    if (ErrorNumber != 0 && pending) {
      ++refused;
      opened_in_a_row = 0;
      if (CurrentTable()) {
        EXPECT_EQ(MemoFileName(), "") << "the memo file is not used";
      }
    } else {
      ++opened_in_a_row;
    }
    USE("", nullptr, 0);
    CheckWhole("opened again");
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(refused, 3);
}

// A pack that could not write every memo field (the table refused a write)
// leaves its journal; the next pack in the same run finishes it before it
// reads the fields.
TEST_F(PackCutOffTest, PackAfterAFailedFieldWriteFinishesTheFirstOne) {
  Build(8);
  bool found = false;
  for (int n = 1, completed_in_a_row = 0; n < 5000 && !found && completed_in_a_row < 10; ++n) {
    Restore();
    ErrorNumber = 0;
    USE("ART", &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    pc::FailFileCall(n, 29);
    PackMemoFile();
    pc::ResetFileFaults();
    // Ten whole packs in a row: past the end (a failed close may be ignored).
    completed_in_a_row = ErrorNumber == 0 ? completed_in_a_row + 1 : 0;
    found = pc::FileExists("ART.$$J") && !pc::FileExists("ART.$$$") && Bytes("ART.DBF") != dbf_;
    if (!found) USE("", nullptr, 0);
  }
  ASSERT_TRUE(found) << "no run stopped among the memo field writes";
  ErrorNumber = 0;
  PackMemoFile();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_FALSE(pc::FileExists("ART.$$J"));
  for (const auto& [r, text] : want_) {
    GO(r);
    auto lines = ReadLines(rec_.notes);
    ASSERT_FALSE(lines.empty());
    lines.pop_back();
    EXPECT_EQ(Joined(lines), text) << "record " << r;
  }
  USE("", nullptr, 0);
  CheckWhole("opened again");
}

TEST_F(PackCutOffTest, KilledAtRandomMomentsLeavesEverySummaryWhole) {
  Build(150);
  std::string dir = std::filesystem::current_path().string();
  std::string child = std::string(MEMO_PACK_CHILD) + " " + dir;
  // How long a whole run takes, to spread the kills over it.
  Restore();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(ChildExit(child), 0);
  double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  CheckWhole("complete run");
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<double> when(0.0, full * 1.2);
  int killed = 0, killed_mid_pack = 0;
  for (int run = 0; run < 40; ++run) {
    Restore();
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.4f", when(rng));
    int code = ChildExit(std::string("timeout -s KILL ") + secs + " " + child);
    ASSERT_TRUE(code == 0 || code == 137) << "run " << run << " exit " << code;
    if (code == 137) {
      ++killed;
      if (pc::FileExists("ART.$$$") || pc::FileExists("ART.$$J")) ++killed_mid_pack;
    }
    CheckWhole("killed after " + std::string(secs) + " s");
    if (HasFatalFailure()) return;
  }
  std::printf("[          ] %d of 40 runs killed, %d of them while the pack's work files existed\n", killed,
              killed_mid_pack);
}

}  // namespace

namespace {

TEST_F(PackTest, PackWithoutMemosLeavesAFreshMemoFile) {
  OpenArt();
  AddRecord("none", 0);
  WriteLines({"superseded"});  // in the file, but no record points to it
  PackMemoFile();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  auto b = Bytes("ART.DBT");
  ASSERT_EQ(b.size(), 513u);
  EXPECT_EQ(U32(b, 0), 1u);
  EXPECT_EQ(b[512], 0x1A);
  EXPECT_EQ(WriteLines({"first"}), 1);
}

}  // namespace

namespace {

// Every close the pack makes may fail; a failed one is never passed over as
// success (the memo file that could not be closed is not replaced under a
// handle of its own), and the table opens afterwards with every summary.
TEST_F(PackCutOffTest, FailedCloseIsReportedAndLeavesEverySummary) {
  Build(8);
  int fired = 0;
  for (int n = 1; n < 40; ++n) {
    SCOPED_TRACE("close " + std::to_string(n) + " fails");
    Restore();
    ErrorNumber = 0;
    USE("ART", &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    int64_t closes = pc::FileCallCount(pc::kCallClose);
    pc::FailFileCall(n, 29, pc::kCallClose);
    PackMemoFile();
    closes = pc::FileCallCount(pc::kCallClose) - closes;
    uint16_t error = ErrorNumber;
    pc::ResetFileFaults();
    USE("", nullptr, 0);
    if (closes < n) break;  // the pack made fewer closes: past its last one
    ++fired;
    EXPECT_EQ(error, 29) << ContextText;
    CheckWhole("after the failed close");
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(fired, 4);
}

}  // namespace

namespace {

// A pack of more memos than one piece of the journal holds, stopped by a
// failed write while the memo fields were being written: the journal left
// behind is whole (its head, one entry per memo in record order, its check),
// and the next USE finishes the pack into the very files an uninterrupted
// pack writes.
TEST_F(PackTest, LongJournalIsWholeAndFinishesThePack) {
  OpenArt();
  // Records enough for several pieces of the memo-field writes.
  constexpr int kRecords = 7000;
  int memos = 0;
  for (int r = 1; r <= kRecords; ++r) {
    int32_t b = r % 3 == 0 ? 0 : WriteLines({"memo " + std::to_string(r)});
    if (b) ++memos;
    AddRecord("R" + std::to_string(r), b);
  }
  USE("", nullptr, 0);
  const auto dbf = Bytes("ART.DBF"), dbt = Bytes("ART.DBT");

  USE("ART", &rec_, sizeof rec_);
  int64_t writes = pc::FileCallCount(pc::kCallWrite);
  PackMemoFile();
  writes = pc::FileCallCount(pc::kCallWrite) - writes;
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  USE("", nullptr, 0);
  const auto packed_dbf = Bytes("ART.DBF"), packed_dbt = Bytes("ART.DBT");

  WriteBytes("ART.DBF", dbf);
  WriteBytes("ART.DBT", dbt);
  USE("ART", &rec_, sizeof rec_);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  // The memo fields are the last writes of the pack, in pieces of whole
  // records: the last piece fails, after the ones before it went through.
  pc::FailFileCall(int(writes), 29, pc::kCallWrite);
  PackMemoFile();
  pc::ResetFileFaults();
  EXPECT_EQ(ErrorNumber, kErrWriteFault);
  EXPECT_EQ(ContextText, CurrentTable()->file_name + " [PackMemoFile]");
  ASSERT_TRUE(pc::FileExists("ART.$$J"));
  EXPECT_FALSE(pc::FileExists("ART.$$$"));
  USE("", nullptr, 0);

  const auto j = Bytes("ART.$$J");
  ASSERT_EQ(j.size(), 50u + 25u * unsigned(memos) + 8u);
  EXPECT_EQ(std::string(j.begin(), j.begin() + 8), "PGNPACK3");
  EXPECT_EQ(U32(j, 40), unsigned(kRecords));            // the table's records
  EXPECT_EQ(U32(j, 46), unsigned(memos));  // entries
  EXPECT_EQ(int64_t(coding::GetLe64(j.data() + 8)), int64_t(dbt.size()));
  EXPECT_EQ(int64_t(coding::GetLe64(j.data() + 24)), int64_t(packed_dbt.size()));
  EXPECT_EQ(U32(j, j.size() - 8), memofmt::Fnv1a(j.data(), j.size() - 8));
  EXPECT_EQ(std::string(j.end() - 4, j.end()), "DONE");
  int e = 0;
  for (int r = 1; r <= kRecords; ++r) {
    if (r % 3 == 0) continue;
    SCOPED_TRACE(r);
    const uint8_t* p = j.data() + 50 + 25 * e;
    ++e;
    EXPECT_EQ(U32(j, 50 + 25 * size_t(e - 1)), unsigned(r));
    EXPECT_EQ(p[4], 2);  // NOTES
    EXPECT_EQ(std::string(p + 15, p + 25), std::string(10 - std::to_string(e).size(), ' ') + std::to_string(e));
    if (HasFailure()) return;
  }

  USE("ART", &rec_, sizeof rec_);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_FALSE(pc::FileExists("ART.$$J"));
  GO(kRecords);  // a record with a memo (kRecords % 3 != 0)
  EXPECT_EQ(ReadLines(rec_.notes), (std::vector<std::string>{"memo " + std::to_string(kRecords), ""}));
  USE("", nullptr, 0);
  EXPECT_EQ(Bytes("ART.DBF"), packed_dbf);
  EXPECT_EQ(Bytes("ART.DBT"), packed_dbt);
}

}  // namespace

namespace {

// The packed memo file, byte for byte: every text up to and with its end
// mark, each from a block boundary (the gap zero-filled), whatever the size
// of the text - one line, longer than a read piece, or the last text of the
// file with its end mark lost (it gets one).
TEST_F(PackTest, PackedFileHoldsEveryTextFromABlockBoundary) {
  OpenArt();
  const std::vector<std::vector<std::string>> memos = {
      {"one line"},
      std::vector<std::string>(280, std::string(250, 'w')),  // about 70 KB
      {},                                                    // no memo
      {"short", "two"},
      {"last of the file", std::string(250, 'e'), std::string(250, 'f')},
  };
  for (size_t i = 0; i < memos.size(); ++i)
    AddRecord("R" + std::to_string(i + 1), memos[i].empty() ? 0 : WriteLines(memos[i]));
  USE("", nullptr, 0);
  auto dbt = Bytes("ART.DBT");
  ASSERT_EQ(dbt.back(), 0x1A);
  dbt.pop_back();  // the last text loses its end mark
  WriteBytes("ART.DBT", dbt);

  USE("ART", &rec_, sizeof rec_);
  PackMemoFile();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::vector<uint8_t> want(512, 0);
  std::vector<int32_t> blocks;
  for (const auto& lines : memos) {
    if (lines.empty()) {
      blocks.push_back(0);
      continue;
    }
    want.resize((want.size() + 511) / 512 * 512, 0);
    blocks.push_back(int32_t(want.size() / 512));
    std::string text = Joined(lines) + "\x1A";
    want.insert(want.end(), text.begin(), text.end());
  }
  want[0] = uint8_t((want.size() + 511) / 512);
  EXPECT_EQ(Bytes("ART.DBT"), want);
  for (size_t i = 0; i < memos.size(); ++i) {
    SCOPED_TRACE(i + 1);
    GO(int32_t(i + 1));
    EXPECT_EQ(rec_.notes, blocks[i]);
    if (!memos[i].empty()) {
      auto lines = memos[i];
      lines.push_back("");
      EXPECT_EQ(ReadLines(rec_.notes), lines);
    }
  }
}

}  // namespace

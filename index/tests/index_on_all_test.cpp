// Index_On_All builds its indexes exactly as Index_On of each in turn does:
// the same files, errors, current record and spinner, whether it builds
// them together (one read of the table, the sorts on threads) or, when it
// cannot, one after the other.
#include "index/tests/index_fixture.h"
#include "platform/video.h"

namespace {

using ixtest::FieldPadded;

// Fields: 1 NAME C 10, 2 GRP C 3, 3 CODE C 4.
std::string KeyName() { return FieldPadded(1); }
std::string KeyGroupName() { return FieldPadded(2) + FieldPadded(1); }
std::string KeyCode() { return FieldPadded(3); }

int32_t fail_at = 0;  // the record on which KeyFailing raises, 0 = never
std::string KeyFailing() {
  if (RecNo() == fail_at) RaiseError(kErrInvalidParameter, "no key for this record");
  return FieldPadded(3) + FieldPadded(2);
}

const char* const kFiles[] = {"BYNAME.IND", "BYGRP.IND", "BYCODE.IND", "BYSOUND.IND", "BYFAIL.IND"};

std::vector<IndexBuild> Builds(bool with_failing) {
  std::vector<IndexBuild> b = {
      {"BYNAME", KeyName}, {"BYGRP DESCENDING", KeyGroupName}, {"BYCODE", KeyCode}, {"BYSOUND SOUNDEX", KeyName}};
  if (with_failing) b.insert(b.begin() + 2, {"BYFAIL", KeyFailing});
  return b;
}

// What a run of builds leaves: every file (empty when missing), the error,
// the current record with its fields, and the spinner's cell.
struct Outcome {
  std::vector<std::vector<uint8_t>> files;
  int error = 0;
  std::string context;
  int32_t record = 0;
  std::string fields;
  uint8_t spinner = 0;  // steps, modulo four
  bool operator==(const Outcome&) const = default;
};

class IndexOnAllTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    fail_at = 0;
  }

  void MakeTable(int rows) {
    std::vector<FieldEntry> f = {MakeField("NAME", 'C', 10), MakeField("GRP", 'C', 3), MakeField("CODE", 'C', 4)};
    TableDescriptor d;
    CreateDbf(d, "T.DBF", uint8_t(f.size()), f.data());
    USE("T.DBF", nullptr, 0);
    const char* names[] = {"smith", "Smyth", "JONES", "baker", "Baxter", "ROBERT", "Rupert"};
    for (int i = 1; i <= rows; ++i) {
      ClearRecord();
      ixtest::SetField(1, std::string(names[i % 7]) + std::to_string(i % 13));
      ixtest::SetField(2, i % 5 == 0 ? std::string() : std::string(1, char('a' + i % 3)));
      ixtest::SetField(3, i % 4 == 0 ? std::string() : std::to_string(1000 + i % 17));
      Append();
    }
    ASSERT_EQ(ErrorNumber, 0);
    SpinnerOn();
  }

  // The spinner's step (0..3) by the character in its cell.
  static int SpinnerStep() {
    const uint8_t ch = pc::VideoCells()[79].ch;
    const uint8_t steps[] = {16, 31, 17, 30};
    for (int s = 0; s < 4; ++s)
      if (steps[s] == ch) return s;
    return -1;
  }

  Outcome Run(const std::vector<IndexBuild>& builds, bool together, int32_t record) {
    for (const char* f : kFiles) std::filesystem::remove(f);
    GO(record);
    const int start = SpinnerStep();
    ErrorNumber = 0;
    ContextText.clear();
    if (together) {
      Index_On_All(builds);
    } else {
      for (const IndexBuild& b : builds) Index_On(b.text, b.key_maker);
    }
    Outcome o;
    o.error = ErrorNumber;
    o.context = ContextText;
    for (const char* f : kFiles) o.files.push_back(pc::FileExists(f) ? Bytes(f) : std::vector<uint8_t>());
    o.record = RecNo();
    o.fields = FieldPadded(1) + FieldPadded(2) + FieldPadded(3) + (Deleted() ? "*" : " ");
    // The steps the builds advanced the spinner by (modulo four: what the
    // cell can show).
    o.spinner = uint8_t((SpinnerStep() - start + 4) % 4);
    return o;
  }

  // The builds together and one after the other, from the same spinner step.
  void ExpectSame(const std::vector<IndexBuild>& builds, int32_t record, const char* what) {
    Outcome one_by_one = Run(builds, false, record);
    Outcome together = Run(builds, true, record);
    EXPECT_EQ(together.error, one_by_one.error) << what;
    EXPECT_EQ(together.context, one_by_one.context) << what;
    EXPECT_EQ(together.record, one_by_one.record) << what;
    EXPECT_EQ(together.fields, one_by_one.fields) << what;
    EXPECT_EQ(int(together.spinner), int(one_by_one.spinner)) << what;
    for (size_t f = 0; f < std::size(kFiles); ++f)
      EXPECT_TRUE(together.files[f] == one_by_one.files[f]) << what << ": " << kFiles[f] << " differs";
  }
};

TEST_F(IndexOnAllTest, TogetherWritesWhatOneAfterTheOtherWrites) {
  MakeTable(3000);
  GO(7);
  DeleteRec();
  struct Case {
    const char* what;
    int32_t record;
    bool declared;
  };
  const Case cases[] = {
      {"every field decoded, on record 7", 7, false},
      {"declared fields, on record 1500", 1500, true},
      {"declared fields, at the end of the table", 3001, true},
  };
  for (const Case& c : cases) {
    SetKeyFields(KeyName, c.declared ? std::vector<uint8_t>{1} : std::vector<uint8_t>{});
    SetKeyFields(KeyGroupName, c.declared ? std::vector<uint8_t>{2, 1} : std::vector<uint8_t>{});
    SetKeyFields(KeyCode, c.declared ? std::vector<uint8_t>{3} : std::vector<uint8_t>{});
    ExpectSame(Builds(false), c.record, c.what);
  }
  // Together, the table is read once instead of once per build.
  pc::ResetFileFaults();
  Run(Builds(false), false, 1);
  const int64_t reads_one_by_one = pc::FileCallCount(pc::kCallRead);
  pc::ResetFileFaults();
  Run(Builds(false), true, 1);
  EXPECT_LT(pc::FileCallCount(pc::kCallRead) * 2, reads_one_by_one);
  // The files are real indexes of the table.
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(Bytes("BYNAME.IND").size(), size_t(3001) * size_t(10 + 21));
}

TEST_F(IndexOnAllTest, WhatStopsTheBuildsTogetherEndsAsOneAfterTheOther) {
  MakeTable(2000);
  // A key maker that fails on record 50: the builds before it are made,
  // it raises its error, the builds after it are made.
  fail_at = 50;
  ExpectSame(Builds(true), 9, "a key maker failing on a record");
  fail_at = 0;
  // A key maker failing on the current record (the key length).
  fail_at = 9;
  ExpectSame(Builds(true), 9, "a key maker failing on the current record");
  fail_at = 0;
  // Too little heap for every build's keys at once.
  pc::SetHeapBudget(1600 * 1024);
  ExpectSame(Builds(false), 9, "a small heap");
  // Room for the keys of all, but for an image of only some of the files:
  // the others are written node by node.
  pc::SetHeapBudget(pc::HeapInUse() + 1750 * 1024);
  ExpectSame(Builds(false), 9, "room for some of the images");
  pc::SetHeapBudget(int64_t(1048576) * 1024);
  // A relation (run on every read), and the same file named twice.
  Set_Relation_To([] {});
  ExpectSame(Builds(false), 9, "a relation");
  Set_Relation_To(nullptr);
  std::vector<IndexBuild> twice = Builds(false);
  twice.push_back({"BYNAME", KeyCode});
  ExpectSame(twice, 9, "one file twice");
}

TEST_F(IndexOnAllTest, AFileThatCannotBeWrittenFailsOnlyItsBuild) {
  MakeTable(1500);
  // The second work file cannot be created: the first build is made, the
  // second raises the error, the others are made.
  pc::FailFileCall(2, 5, pc::kCallCreate);
  Outcome together = Run(Builds(false), true, 3);
  pc::ResetFileFaults();
  EXPECT_FALSE(pc::FileExists("BYGRP.IND"));
  EXPECT_FALSE(pc::FileExists("BYGRP.$$N"));
  pc::FailFileCall(2, 5, pc::kCallCreate);
  Outcome one_by_one = Run(Builds(false), false, 3);
  pc::ResetFileFaults();
  EXPECT_EQ(together.error, one_by_one.error);
  EXPECT_EQ(together.context, one_by_one.context);
  EXPECT_TRUE(together.files == one_by_one.files);
  EXPECT_FALSE(together.files[0].empty());
  EXPECT_TRUE(together.files[1].empty());
  EXPECT_FALSE(together.files[3].empty());
}

}  // namespace

namespace {

// With the error screen on, a build that fails ends the program there: the
// builds before it are whole files, the failed one and the ones after it
// leave nothing behind, and the threads still sorting are waited for.
TEST_F(IndexOnAllTest, AnErrorScreenEndsTheProgramInTheFailedBuild) {
  MakeTable(5000);
  pc::FailFileCall(2, 5, pc::kCallCreate);
  ErrorScreenOn = true;
  int code = -1;
  try {
    Index_On_All(Builds(false));
  } catch (const Halted& h) {
    code = h.code;
  }
  ErrorScreenOn = false;
  pc::ResetFileFaults();
  EXPECT_EQ(code, 5) << "the program ends with the DOS error of the failed create";
  EXPECT_EQ(Bytes("BYNAME.IND").size(), size_t(5001) * size_t(10 + 21));
  for (const char* f : {"BYGRP.IND", "BYGRP.$$N", "BYCODE.IND", "BYCODE.$$N", "BYSOUND.IND", "BYSOUND.$$N"})
    EXPECT_FALSE(pc::FileExists(f)) << f;
}

}  // namespace

#include "index/build_internal.h"

namespace {

// More records than the run buffers that the heap allows hold: every build
// spills sorted runs to the sort file and merges them back, and still
// writes the files, the record and the spinner that one after the other
// gives.
TEST_F(IndexOnAllTest, BuildsInRunsWriteWhatOneAfterTheOtherWrites) {
  MakeTable(20000);
  GO(11);
  DeleteRec();
  const int64_t budget = int64_t(1048576) * 1024;
  int spilled = 0;
  for (int64_t free_kb : {4800, 5400, 6000}) {
    SCOPED_TRACE(free_kb);
    pc::SetHeapBudget(pc::HeapInUse() + free_kb * 1024);
    ExpectSame(Builds(false), 11, "runs in the sort file");
    // Together: four work files, and the sort file when the runs spilled.
    pc::ResetFileFaults();
    Run(Builds(false), true, 11);
    if (pc::FileCallCount(pc::kCallCreate) > 4) ++spilled;
    EXPECT_FALSE(pc::FileExists("843~~567.$$$"));
    // A sort file that cannot be created (a directory has its name): the
    // builds are made one after the other instead, to the same files.
    std::filesystem::create_directory("843~~567.$$$");
    ExpectSame(Builds(false), 11, "no sort file");
    std::filesystem::remove("843~~567.$$$");
    pc::SetHeapBudget(budget);
  }
  EXPECT_EQ(spilled, 3);
}

// A worker that fails (here: out of memory on its thread) fails its build
// with the engine's error, as too little memory for the sort does; the
// other builds are made. (The last build fails: each build clears the error
// number when it starts, as Index_On does.)
TEST_F(IndexOnAllTest, AWorkerThatFailsFailsItsBuildWithAnError) {
  MakeTable(3000);
  Outcome whole = Run(Builds(false), false, 5);
  ix::WorkerFaultForTesting = [](size_t job) {
    if (job == 3) throw std::bad_alloc();
  };
  Outcome failed = Run(Builds(false), true, 5);
  EXPECT_EQ(failed.error, kErrInsufficientMemory);
  EXPECT_EQ(failed.context, "Insufficient memory to sort keys: [Index_On]");
  for (int f = 0; f < 3; ++f) EXPECT_TRUE(failed.files[f] == whole.files[f]) << kFiles[f];
  EXPECT_TRUE(failed.files[3].empty());
  EXPECT_FALSE(pc::FileExists("BYSOUND.$$N"));
  // With the error screen on, the program ends with that error.
  ErrorScreenOn = true;
  int code = -1;
  try {
    Index_On_All(Builds(false));
  } catch (const Halted& h) {
    code = h.code;
  }
  ErrorScreenOn = false;
  ix::WorkerFaultForTesting = nullptr;
  EXPECT_EQ(code, kErrInsufficientMemory);
}

}  // namespace

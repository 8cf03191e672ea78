// Shared fixture of the memo store tests: a fresh test platform, the table
// engine and the memo store started, a scratch directory as the current
// directory, a table ART (NAME C 10, NOTES M) and helpers for memo texts and
// file bytes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "memo/memo_format.h"
#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "table/hooks.h"
#include "table/table.h"
#include "table/userbuf.h"
#include "testing/engines.h"
#include "testing/bytes.h"
#include "testing/scratch.h"

using MemoHalted = testing_support::Halted;

PAGINOR_PACKED_BEGIN
struct ArtRec {
  bool deleted;
  CountedString<10> name;
  int32_t notes;
};
PAGINOR_PACKED_END
static_assert(sizeof(ArtRec) == UserBufferSize({{'C', 10, 0}, {'M', 10, 0}}));

class MemoTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::filesystem::path dir_;  // the scratch directory, the current directory
  ArtRec rec_{};

  void SetUp() override {
    testing_support::StartEngines(testing_support::kMemos);
    testing_support::CatchHalts();
    pc::SetManualClock(2026, 12, 22, 10, 30, 0);
    MemoWordWrap = false;
    MemoMaxLines = 1024;
    scratch_ = std::make_unique<testing_support::ScratchDir>("memo_test");
    dir_ = scratch_->path();
  }

  void TearDown() override {
    ErrorScreenOn = false;
    CloseAllWorkAreas();
    pc::ResetFileFaults();
    pc::SetHeapBudget(int64_t(64) << 20);
    scratch_.reset();
    testing_support::ReleaseHalts();
  }

  // Creates ART.DBF / ART.DBT and opens it in the current area.
  void OpenArt(const std::string& name = "ART") {
    std::vector<FieldEntry> f = {MakeField("NAME", 'C', 10), MakeField("NOTES", 'M', 10)};
    TableDescriptor d;
    CreateDbf(d, name, 2, f.data());
    ASSERT_EQ(ErrorNumber, 0);
    USE(name, &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
  }

  // Appends a record with this name and memo block.
  void AddRecord(const std::string& name, int32_t notes) {
    rec_.deleted = false;
    rec_.name = name;
    rec_.notes = notes;
    Append();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
  }

  // Writes lines as a new memo of the current area; its block.
  static int32_t WriteLines(const std::vector<std::string>& lines) {
    MemoLineList list;
    EXPECT_TRUE(TakeLineList(list));
    for (size_t i = 0; i < lines.size(); ++i) StoreLine(list, static_cast<int>(i) + 1, lines[i]);
    int32_t block = -7;
    WriteMemo(list, block);
    GiveBackLineList(list);
    return block;
  }

  // The lines of memo block of the current area.
  static std::vector<std::string> ReadLines(int32_t block) {
    MemoLineList list;
    EXPECT_TRUE(TakeLineList(list));
    ReadMemo(list, block);
    std::vector<std::string> out;
    for (int i = 1; i <= list.count; ++i) out.push_back(LineAt(list, i));
    GiveBackLineList(list);
    return out;
  }

  static std::vector<uint8_t> Bytes(const std::string& file) { return testing_support::ReadBytes(file); }
  static void WriteBytes(const std::string& file, const std::vector<uint8_t>& b) {
    testing_support::WriteBytes(file, b);
  }
  static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return testing_support::Le32(b, at);
  }
  // Runs a shell command; its standard output.
  static std::string Run(const std::string& cmd) {
    std::string out;
    std::string full = cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }
};

// Readable name of a test-case text for failure messages.
using testing_support::Shown;

// Shared fixture of the table engine tests: a fresh test platform, the engine
// started, a scratch directory as the current directory, and helpers to build
// tables and read back file bytes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "table/hooks.h"
#include "table/table.h"
#include "table/userbuf.h"
#include "testing/engines.h"
#include "testing/bytes.h"
#include "testing/scratch.h"

using testing_support::Halted;

// The sample table of most tests.
PAGINOR_PACKED_BEGIN
struct SampleRec {
  bool deleted;
  CountedString<10> name;
  int32_t qty;
  Real48 price;
  DateText born;
  bool ok;
  int32_t notes;
};
PAGINOR_PACKED_END
static_assert(sizeof(SampleRec) ==
              UserBufferSize({{'C', 10, 0}, {'N', 6, 0}, {'N', 8, 2}, {'D', 8, 0}, {'L', 1, 0}, {'M', 10, 0}}));

class TableTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::filesystem::path dir_;  // the scratch directory, the current directory

  void SetUp() override {
    testing_support::StartEngines(testing_support::kTables);
    testing_support::CatchHalts();
    pc::SetManualClock(2026, 12, 22, 10, 30, 0);
    scratch_ = std::make_unique<testing_support::ScratchDir>("table_test");
    dir_ = scratch_->path();
  }

  void TearDown() override {
    ErrorScreenOn = false;
    CloseAllWorkAreas();
    pc::ResetFileFaults();
    scratch_.reset();
    testing_support::ReleaseHalts();
  }

  static std::vector<uint8_t> Bytes(const std::string& file) { return testing_support::ReadBytes(file); }
  static void WriteBytes(const std::string& file, const std::vector<uint8_t>& b) {
    testing_support::WriteBytes(file, b);
  }
  static std::string Str(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::string(b.begin() + at, b.begin() + at + n);
  }

  // Creates name with the sample fields (no memo field unless memo is set).
  static void CreateSample(const std::string& name, bool memo = true) {
    std::vector<FieldEntry> f = {MakeField("name", 'C', 10), MakeField("qty", 'N', 6, 0), MakeField("price", 'N', 8, 2),
                                 MakeField("born", 'D', 8), MakeField("ok", 'L', 1)};
    if (memo) f.push_back(MakeField("notes", 'M', 10));
    TableDescriptor d;
    CreateDbf(d, name, static_cast<uint8_t>(f.size()), f.data());
  }

  // Creates a table of one C field NAME of width w holding the given names
  // (a leading '*' marks a deleted record), opened in the current area with an
  // engine-owned buffer.
  static void MakeNames(const std::string& name, const std::vector<std::string>& rows, int w = 8) {
    testing_support::MakeNameTable(name, rows, w);
  }

  // The NAME field of the current record (trailing blanks removed).
  static std::string Name() {
    auto* s = static_cast<uint8_t*>(FieldAddress(1));
    std::string t(reinterpret_cast<char*>(s + 1), s[0]);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

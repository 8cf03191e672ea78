// Shared fixture of the index engine tests: a fresh test platform, the table
// and index engines started, a scratch directory as the current directory,
// tables of one or two character fields, key makers over them and file bytes.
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

#include "index/index.h"
#include "index/ixcheck.h"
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
#include "testing/engines.h"
#include "testing/bytes.h"
#include "testing/scratch.h"

using testing_support::Halted;

namespace ixtest {

// Field n (1-based) of the current record as stored: its full width, blank padded.
inline std::string FieldPadded(uint8_t n) {
  auto* s = static_cast<uint8_t*>(FieldAddress(n));
  std::string t(reinterpret_cast<char*>(s + 1), s[0]);
  t.resize(FieldLen(n), ' ');
  return t;
}
inline std::string FieldTrim(uint8_t n) {
  std::string t = FieldPadded(n);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
inline std::string KeyName() { return FieldPadded(1); }
inline std::string KeyGroup() { return FieldPadded(2); }

inline void SetField(uint8_t n, const std::string& text) {
  auto* s = static_cast<uint8_t*>(FieldAddress(n));
  size_t w = FieldLen(n);
  s[0] = static_cast<uint8_t>(std::min(text.size(), w));
  std::memcpy(s + 1, text.data(), s[0]);
}

}  // namespace ixtest

class IndexTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::filesystem::path dir_;  // the scratch directory, the current directory

  void SetUp() override {
    testing_support::StartEngines(testing_support::kIndexes);
    testing_support::CatchHalts();
    pc::SetManualClock(2026, 12, 22, 10, 30, 0);
    scratch_ = std::make_unique<testing_support::ScratchDir>("index_test");
    dir_ = scratch_->path();
  }

  void TearDown() override {
    ErrorScreenOn = false;
    ErrorScreenHook = nullptr;
    CloseAllWorkAreas();
    CloseAllIndexes();
    pc::ResetFileFaults();
    scratch_.reset();
    testing_support::ReleaseHalts();
  }

  static std::vector<uint8_t> Bytes(const std::string& file) { return testing_support::ReadBytes(file); }
  static void WriteBytes(const std::string& file, const std::vector<uint8_t>& b) {
    testing_support::WriteBytes(file, b);
  }
  static int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(testing_support::Le32(b, at));
  }

  // Creates table name with field NAME of width w (and GRP of width g when
  // g > 0), opens it in the current area and appends the rows ("name" or
  // "name|group"; a leading '*' marks the record deleted).
  static void MakeTable(const std::string& name, const std::vector<std::string>& rows, int w = 8, int g = 0) {
    std::vector<FieldEntry> f = {MakeField("NAME", 'C', uint8_t(w))};
    if (g > 0) f.push_back(MakeField("GRP", 'C', uint8_t(g)));
    TableDescriptor d;
    CreateDbf(d, name, uint8_t(f.size()), f.data());
    USE(name, nullptr, 0);
    for (const std::string& r : rows) AppendRow(r);
  }
  static void AppendRow(const std::string& row) {
    bool del = !row.empty() && row[0] == '*';
    std::string text = del ? row.substr(1) : row;
    std::string group;
    size_t bar = text.find('|');
    if (bar != std::string::npos) {
      group = text.substr(bar + 1);
      text = text.substr(0, bar);
    }
    ClearRecord();
    ixtest::SetField(1, text);
    if (FieldCount() > 1) ixtest::SetField(2, group);
    Append();
    if (del) DeleteRec();
  }

  // The checker's verdict on an index file of table t, as text.
  static std::string Check(const std::string& table, const std::string& index) {
    for (int n = 1; n <= kWorkAreas; ++n)
      if (WorkArea[n] && !WorkArea[n]->is_virtual) FlushDbf(*WorkArea[n]);
    IndexCheckResult r = CheckIndexFile(table, index);
    std::string text;
    for (const std::string& p : r.problems) text += p + "\n";
    return text;
  }
};

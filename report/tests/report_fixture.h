// Fixture of the report tests: the test platform with the screen modules,
// the table engine and the memo store started in a scratch directory, a
// sample table, hand-built and encoded report forms, and the text of a
// report written to a file.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "platform/clock.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "report/report.h"
#include "report/report_format.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"
#include "table/userbuf.h"
#include "testing/grid.h"
#include "testing/scratch.h"

// The sample table SAMPLE.DBF: NAME C 30, QTY N 8.2, BORN D, OK L, GRP C 4,
// SUB C 4, NOTES M, TITLE C 100.
PAGINOR_PACKED_BEGIN
struct SampleRecord {
  bool deleted;
  CountedString<30> name;
  Real48 qty;
  DateText born;
  bool ok;
  CountedString<4> grp;
  CountedString<4> sub;
  int32_t notes;
  CountedString<100> title;
};
PAGINOR_PACKED_END

struct Sample {
  std::string name{};
  double qty = 0;
  std::string born{};  // MM/DD/YY or ""
  bool ok = false;
  std::string grp{}, sub{};
  std::string notes{};  // memo text, lines split by "\n"; "" = no memo
  bool deleted = false;
  std::string title{};  // up to 100 characters
};

class ReportTest : public ::testing::Test {
 public:
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::filesystem::path dir_;  // the scratch directory, the current directory
  SampleRecord rec_{};

  void SetUp() override {
    grid::StartScreen();
    pc::SetIdleAdvanceMs(0);
    pc::SetManualClock(2026, 12, 22, 10, 30, 0);
    InitTableEngine();
    InitMemo();
    InitPrinterOutput();
    SetReportGroupProc(nullptr);
    SetReportSubGroupProc(nullptr);
    scratch_ = std::make_unique<testing_support::ScratchDir>("report_test");
    dir_ = scratch_->path();
  }
  void TearDown() override {
    CloseAllWorkAreas();
    pc::ResetFileFaults();
    scratch_.reset();
  }

  // Creates SAMPLE.DBF with the rows and opens it in area 1 (record 1 current).
  void MakeSample(const std::vector<Sample>& rows) {
    std::vector<FieldEntry> f = {MakeField("NAME", 'C', 30),  MakeField("QTY", 'N', 8, 2), MakeField("BORN", 'D', 8),
                                 MakeField("OK", 'L', 1),     MakeField("GRP", 'C', 4),    MakeField("SUB", 'C', 4),
                                 MakeField("NOTES", 'M', 10), MakeField("TITLE", 'C', 100)};
    TableDescriptor d;
    CreateDbf(d, "SAMPLE", static_cast<uint8_t>(f.size()), f.data());
    Select(1);
    USE("SAMPLE", &rec_, sizeof rec_);
    for (const Sample& s : rows) {
      ClearRecord();
      rec_.name = s.name;
      rec_.qty = s.qty;
      rec_.born = s.born.empty() ? std::string("  /  /  ") : s.born;
      rec_.ok = s.ok;
      rec_.grp = s.grp;
      rec_.sub = s.sub;
      rec_.notes = 0;
      rec_.title = s.title;
      if (!s.notes.empty()) WriteNotes(s.notes);
      Append();
      if (s.deleted) DeleteRec();
    }
    GoTop();
  }

  void WriteNotes(const std::string& text) {
    MemoLineList list;
    ASSERT_TRUE(TakeLineList(list));
    size_t start = 0;
    int n = 0;
    for (;;) {
      size_t nl = text.find('\n', start);
      StoreLine(list, ++n, text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    int32_t block = 0;
    WriteMemo(list, block);
    GiveBackLineList(list);
    rec_.notes = block;
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The lines of a text file (split at CR LF; the last line end closes the
  // last line).
  static std::vector<std::string> Lines(const std::string& name) {
    std::string text = ReadFile(name);
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        if (start < text.size()) out.push_back(text.substr(start));
        break;
      }
      out.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return out;
  }
  // Runs the report to OUT.TXT and returns its lines.
  static std::vector<std::string> Report(const std::string& form, const std::string& more = "") {
    ReportForm(form + " TO FILE OUT.TXT " + more);
    return Lines("OUT.TXT");
  }
  // Lines compared one by one, with every difference listed.
  static ::testing::AssertionResult SameLines(const std::vector<std::string>& actual,
                                              const std::vector<std::string>& expected) {
    bool same = actual == expected;
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    size_t n = std::max(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
      std::string a = i < actual.size() ? actual[i] : "<none>";
      std::string e = i < expected.size() ? expected[i] : "<none>";
      failure << (a == e ? "  " : "! ") << i + 1 << " expected |" << e << "|\n"
              << (a == e ? "  " : "! ") << i + 1 << " actual   |" << a << "|\n";
    }
    return failure;
  }
};

// A plain form: no page header, no margins, no paging, underline '-'.
inline rptfmt::FormSpec PlainForm() {
  rptfmt::FormSpec f;
  f.page_width = 40;
  f.no_page_header = true;
  return f;
}
inline rptfmt::ColumnSpec Column(const std::string& field, const std::string& heading, int width, int gap = 1) {
  rptfmt::ColumnSpec c;
  c.field = field;
  c.heading = heading;
  c.width = width;
  c.gap = gap;
  return c;
}

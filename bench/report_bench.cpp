// The detail listing (data/PAGNOR.RPT, 132 columns) of 20,000 articles
// written to a text file, and the summaries (data/PAGNOR2.RPT) of 5,000
// articles with a three-line summary each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "report/report.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

// Each benchmark has BuildArticles fill a table before the timed loop, then prints the same report
// over it again and again, returning to the first record for each round. BuildArticles starts the
// engines it needs, makes a scratch directory the working one and copies both report forms into
// it, so forms, table and output are named without a path. The forms are located from the path of
// this source, in the data directory next to bench.
const std::filesystem::path kData = std::filesystem::path(__FILE__).parent_path().parent_path() / "data";

// A table of the article fields with n records, in a scratch directory.
void BuildArticles(const std::string& name, int n, bool summaries) {
  pc::StartTestPlatform();
  pc::SetIdleAdvanceMs(0);
  pc::SetIdleLimit(1L << 40);  // the pause test polls the keyboard once a line
  InitRuntimeCore();
  ErrorScreenOn = false;
  InitWindows();
  InitMenus();
  InitDialogs();
  InitTableEngine();
  InitMemo();
  InitPrinterOutput();
  // The name keeps the directories of the two benchmarks apart, and removing it first clears what
  // an earlier run left behind.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("paginor_report_bench_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  for (const char* form : {"PAGNOR.RPT", "PAGNOR2.RPT"})
    std::filesystem::copy_file(kData / form, dir / form, std::filesystem::copy_options::overwrite_existing);
  std::vector<FieldEntry> f = {MakeField("CATALOG_ID", 'C', 26), MakeField("MAGAZINE", 'C', 30),
                               MakeField("DATE", 'C', 8),        MakeField("ART_TITLE", 'C', 40),
                               MakeField("PAGE", 'C', 4),        MakeField("AUTHOR", 'C', 30),
                               MakeField("ART_CAT", 'C', 20),    MakeField("ARTICLE", 'M', 10)};
  TableDescriptor d;
  CreateDbf(d, name, static_cast<uint8_t>(f.size()), f.data());
  USE(name, nullptr, 0);
  // One line list serves all the records; it is taken once and given back after the last.
  MemoLineList lines;
  TakeLineList(lines);
  for (int r = 0; r < n; ++r) {
    ClearRecord();
    // Entry k - 1 belongs to field k. Record r = 41 gets "BYTE MAGAZINE 1" and page "41". Field 8,
    // the memo, is filled separately.
    const std::string texts[] = {"MAIN SHELF",
                                 "BYTE MAGAZINE " + std::to_string(r % 40),
                                 "05-1990",
                                 "ARTICLE NUMBER " + std::to_string(r) + " ABOUT MEMORY AND DISKS",
                                 std::to_string(r % 300),
                                 "A. WRITER",
                                 "HARDWARE"};
    for (uint8_t k = 1; k <= 7; ++k) {
      auto* cs = static_cast<uint8_t*>(FieldAddress(k));
      cs[0] = static_cast<uint8_t>(texts[k - 1].size());
      std::copy(texts[k - 1].begin(), texts[k - 1].end(), cs + 1);
    }
    if (summaries) {
      StoreLine(lines, 1, "A summary of the article that runs on for more than one line of the column.");
      StoreLine(lines, 2, "Its second line.");
      StoreLine(lines, 3, "And a third one to end it.");
      // The memo is written before its record is appended, because field 8 holds the block number
      // that WriteMemo leaves in block.
      int32_t block = 0;
      WriteMemo(lines, block);
      *static_cast<int32_t*>(FieldAddress(8)) = block;
    }
    Append();
  }
  GiveBackLineList(lines);
}

void BM_DetailListingToFile(benchmark::State& state) {
  BuildArticles("DETAIL", 20000, false);
  for (auto _ : state) {
    GoTop();
    ReportForm("PAGNOR TO FILE OUT.TXT");
  }
  // The count repeats the one given to BuildArticles; the two must change together or the rate is
  // wrong.
  state.SetItemsProcessed(state.iterations() * 20000);
  // The library may call this function several times while it settles the number of iterations.
  // BuildArticles empties the directory on each call, so the table is closed on the way out.
  CloseAllWorkAreas();
}
BENCHMARK(BM_DetailListingToFile)->Unit(benchmark::kMillisecond);

void BM_SummariesToFile(benchmark::State& state) {
  BuildArticles("SUMMARY", 5000, true);
  for (auto _ : state) {
    GoTop();
    ReportForm("PAGNOR2 TO FILE OUT.TXT");
  }
  state.SetItemsProcessed(state.iterations() * 5000);
  CloseAllWorkAreas();
}
BENCHMARK(BM_SummariesToFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

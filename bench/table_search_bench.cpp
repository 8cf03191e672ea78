// Search for an absent word over a table of 100,000 records of 269 bytes,
// against grep -c -i -F of the same word over the same file in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {

// Both benchmarks look through the same table for a word it does not hold, so no round can end
// early on a hit. One calls Search in this process, the other runs grep through the shell. Each
// calls BuildTable first, which does its work once and leaves the directory and file name in the
// two globals. A main of its own closes the table and removes the directory after the last
// benchmark.
constexpr int kRecords = 100000;
// None of the filler words contains a Q, so this word cannot arise even where the cut end of one
// field runs into the next.
constexpr const char* kWord = "QUIXOTRY";
std::filesystem::path g_dir;
std::string g_file;

// Builds the table once: fields of 60 + 40 + 40 + 30 + 30 + 30 + 38 = 268
// characters plus the deletion flag.
void BuildTable() {
  // g_file is set only at the end of the build, so a name in it means the table is there.
  if (!g_file.empty()) return;
  pc::StartTestPlatform();
  ErrorScreenOn = false;
  InitTableEngine();
  g_dir = std::filesystem::temp_directory_path() / "paginor_table_search_bench";
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);
  std::vector<FieldEntry> f = {MakeField("TITLE", 'C', 60),    MakeField("AUTHOR", 'C', 40),
                               MakeField("MAGAZINE", 'C', 40), MakeField("CATEGORY", 'C', 30),
                               MakeField("CATALOG", 'C', 30),  MakeField("KEYS", 'C', 30),
                               MakeField("MORE", 'C', 38)};
  TableDescriptor d;
  CreateDbf(d, "BENCH", static_cast<uint8_t>(f.size()), f.data());
  USE("BENCH", nullptr, 0);
  const char* words[] = {"Memory",      "disk",     "Printer", "network",  "Review",   "compiler", "Basic",   "screen",
                         "Modem",       "graphics", "Pascal",  "keyboard", "Database", "utility",  "Games",   "tips",
                         "spreadsheet", "MOUSE",    "Windows", "hardware", "Software", "BIOS",     "upgrade", "laser"};
  uint32_t seed = 12345;
  auto next = [&]() {
    // The unsigned product wraps at 32 bits by design. The result comes from the upper bits, since
    // the low bits of such a generator repeat after short periods; it lies between 0 and 32767.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int r = 0; r < kRecords; ++r) {
    for (uint8_t n = 1; n <= f.size(); ++n) {
      // Words are added until the field is at least full, then the text is cut to the exact
      // length, perhaps inside a word.
      std::string text;
      while (text.size() < f[n - 1].length) text += std::string(words[next() % 24]) + " ";
      auto* cs = static_cast<uint8_t*>(FieldAddress(n));
      cs[0] = f[n - 1].length;
      std::copy(text.begin(), text.begin() + f[n - 1].length, cs + 1);
    }
    Append();
  }
  g_file = (g_dir / "BENCH.DBF").string();
  GO(1);
}

void BM_Search(benchmark::State& state) {
  BuildTable();
  for (auto _ : state) {
    uint8_t field = 0;
    Search(kWord, field, true);
    if (field != 0) state.SkipWithError("the word was found");
  }
  // One round covers 100,000 times 269 bytes, or 26.9 million.
  state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * 269);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Grep(benchmark::State& state) {
  BuildTable();
  std::string command = std::string("grep -c -i -F ") + kWord + " '" + g_file + "' > /dev/null";
  for (auto _ : state) {
    // grep exits with 1 when nothing matches, the expected outcome here, so the result is not
    // taken as a failure.
    int rc = std::system(command.c_str());
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * 269);
}
// The work of grep is done in a child process, so only elapsed time can measure it; BM_Search uses
// the same clock to be comparable.
BENCHMARK(BM_Grep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // g_dir stays empty when no benchmark called BuildTable, and then there is nothing to close or
  // remove.
  if (!g_dir.empty()) {
    CloseDatabases();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  }
  return 0;
}

// Keys in the table browser over an indexed table of 100,000 records: each
// key moves and repaints the whole view (24 data rows, PLAIN), so a key's
// cost is that of about 50 record moves in index order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "browse/browse.h"
#include "form/form.h"
#include "index/index.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

constexpr int kRecords = 100000;
bool g_built = false;

std::string NameKey() {
  std::string t = FieldText(1);
  t.resize(20, ' ');
  return t;
}

void Build() {
  if (g_built) return;
  pc::StartTestPlatform();
  InitRuntimeCore();
  ErrorScreenOn = false;
  InitWindows();
  InitMenus();
  InitTableEngine();
  InitIndexEngine();
  InitForms();
  InitBrowse();
  InitDialogs();
  auto dir = std::filesystem::temp_directory_path() / "paginor_browse_bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  FieldEntry f[] = {MakeField("NAME", 'C', 20), MakeField("QTY", 'N', 8), MakeField("NOTE", 'C', 40)};
  TableDescriptor d;
  CreateDbf(d, "ITEMS", 3, f);
  USE("ITEMS", nullptr, 0);
  uint32_t seed = 7;
  for (int r = 0; r < kRecords; ++r) {
    seed = seed * 1103515245u + 12345u;
    char name[32];
    std::snprintf(name, sizeof name, "ITEM%010u", seed);
    auto* s = static_cast<uint8_t*>(FieldAddress(1));
    s[0] = 20;
    std::string t = name;
    t.resize(20, ' ');
    std::copy(t.begin(), t.end(), s + 1);
    int32_t q = r;
    std::copy(reinterpret_cast<uint8_t*>(&q), reinterpret_cast<uint8_t*>(&q) + 4,
              static_cast<uint8_t*>(FieldAddress(2)));
    Append();
  }
  Index_On("ITEMS", NameKey);
  Set_Index_To("ITEMS", 1, NameKey);
  g_built = true;
}

// One BROWSE of `keys` presses of the key, then Esc.
void RunKeys(benchmark::State& state, uint8_t scan) {
  Build();
  const int keys = 50;
  for (auto _ : state) {
    GoTop();
    for (int i = 0; i < keys; ++i) pc::PushKey(0, scan);
    pc::PushKey(pc::kCharEsc, pc::kScanEsc);
    BROWSE("PLAIN");
  }
  // items_per_second: keys handled (each with its repaint) per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * keys);
}

void BM_BrowseDown(benchmark::State& state) { RunKeys(state, pc::kScanDown); }
void BM_BrowsePgDn(benchmark::State& state) { RunKeys(state, pc::kScanPgDn); }
BENCHMARK(BM_BrowseDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowsePgDn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

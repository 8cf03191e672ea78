// Key upkeep of an index whose key has no record number (the catalog order):
// 100,000 appends that all carry one catalog against 100,000 appends that
// each carry a catalog of their own, 2,000 key changes of records inside a
// run of 100,000 equal keys, and new catalogs appended past such a run.
// Equal keys must cost no more than distinct ones: the end of a run, the
// node of a record and the way past a run are found without walking it.
// Last, the catalog order of a full catalog (999,999 articles, 666,000 of
// them in one chain of the empty catalog): an Edit that gives an article a
// catalog, and a FIND of a catalog, each past the chain, and the first such
// Edit after the index is opened.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "index/index.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {

constexpr int kAppends = 100000;
constexpr int kChanges = 2000;

std::string FieldText(uint8_t n) {
  auto* s = static_cast<uint8_t*>(FieldAddress(n));
  std::string t(reinterpret_cast<char*>(s + 1), s[0]);
  t.resize(FieldLen(n), ' ');
  return t;
}

void SetField(uint8_t n, const std::string& text) {
  auto* s = static_cast<uint8_t*>(FieldAddress(n));
  s[0] = uint8_t(std::min<size_t>(text.size(), FieldLen(n)));
  std::memcpy(s + 1, text.data(), s[0]);
}

std::string CatalogKey() { return FieldText(1); }

std::string CatalogOf(int i) {
  // Six digits of i, twice (GROUP 000042        000042): 26 characters.
  const unsigned v = unsigned(i) % 1000000u;
  char b[32];
  std::snprintf(b, sizeof b, "GROUP %06u        %06u", v, v);
  return b;
}

// A fresh directory with an empty table (CATALOG_ID and MAGAZINE) and the
// catalog index open on it.
struct Fresh {
  std::filesystem::path dir;
  Fresh() {
    char tmpl[] = "/tmp/keys_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    pc::StartTestPlatform();
    ErrorScreenOn = false;
    InitTableEngine();
    InitIndexEngine();
    std::vector<FieldEntry> f = {MakeField("CATALOG_ID", 'C', 26), MakeField("MAGAZINE", 'C', 30)};
    TableDescriptor d;
    CreateDbf(d, "PAGNOR", uint8_t(f.size()), f.data());
    USE("PAGNOR", nullptr, 0);
    Index_On("PAGNOR3", CatalogKey);
    Set_Index_To("PAGNOR3", 1, CatalogKey);
  }
  ~Fresh() {
    CloseAllWorkAreas();
    CloseAllIndexes();
    std::error_code ec;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir, ec);
  }
};

void AppendAll(benchmark::State& state, bool one_catalog) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      Fresh fresh;
      state.ResumeTiming();
      for (int i = 0; i < kAppends; ++i) {
        ClearRecord();
        // Distinct catalogs arrive in no particular order.
        SetField(1, CatalogOf(one_catalog ? 0 : int((uint32_t(i) * 2654435761u) % 1000003u)));
        SetField(2, "BYTE");
        Append();
      }
      if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}

void BM_AppendOneCatalog(benchmark::State& state) { AppendAll(state, true); }
BENCHMARK(BM_AppendOneCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AppendDistinctCatalogs(benchmark::State& state) { AppendAll(state, false); }
BENCHMARK(BM_AppendDistinctCatalogs)->Unit(benchmark::kMillisecond)->Iterations(3);

// kAppends records of one catalog, and the index built afresh over them, as
// start-up leaves it: the run is one long chain.
void BuildRun(const std::string& catalog) {
  for (int i = 0; i < kAppends; ++i) {
    ClearRecord();
    SetField(1, catalog);
    Append();
  }
  Set_Index_To("", 1, CatalogKey);
  Index_On("PAGNOR3", CatalogKey);
  Set_Index_To("PAGNOR3", 1, CatalogKey);
}

// Records spread over a run of 100,000 equal keys move to another catalog and
// back: each change finds the record's node inside the run.
void BM_ReplaceInsideARun(benchmark::State& state) {
  Fresh fresh;
  BuildRun(CatalogOf(0));
  int round = 0;
  for (auto _ : state) {
    for (int k = 0; k < kChanges; ++k) {
      GO(int32_t(1 + (uint32_t(k) * 7919u) % kAppends));
      SetField(1, CatalogOf(round % 2 == 0 ? 1 : 0));
      Replace();
    }
    ++round;
  }
  if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_ReplaceInsideARun)->Unit(benchmark::kMillisecond)->Iterations(2);

// New catalogs appended after a run of 100,000 equal keys (the empty catalog
// most articles have): each new key is greater than the run's and does not
// join it.
void BM_AppendPastARun(benchmark::State& state) {
  Fresh fresh;
  BuildRun("");
  int next = 1;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k) {
      ClearRecord();
      SetField(1, CatalogOf(next++));
      Append();
    }
  }
  if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AppendPastARun)->Unit(benchmark::kMillisecond)->Iterations(2);

// The full catalog: kFull records, the first kChain of them (spread over the
// table) with the empty catalog, the others in 200 catalogs; the catalog
// index built and open as the cataloger opens it at start-up.
constexpr int32_t kFull = 999999;
constexpr int32_t kChain = 666000;

bool InChain(int32_t r) { return (int64_t(r) * kChain) / kFull != (int64_t(r - 1) * kChain) / kFull; }

struct FullCatalog {
  Fresh fresh;
  int32_t next_edit = 1;
  FullCatalog() {
    Set_Index_To("", 1, CatalogKey);
    for (int32_t r = 1; r <= kFull; ++r) {
      ClearRecord();
      SetField(1, InChain(r) ? std::string() : CatalogOf(int(r % 200)));
      Append();
    }
    Index_On("PAGNOR3", CatalogKey);
    Set_Index_To("PAGNOR3", 1, CatalogKey);
  }
  // The next record of the chain.
  int32_t NextInChain() {
    while (!InChain(next_edit)) ++next_edit;
    return next_edit++;
  }
};

FullCatalog& Full() {
  static FullCatalog* full = new FullCatalog();
  return *full;
}

// One Edit: an article of the chain gets a catalog of its own and is saved
// (its node leaves the chain, its new key goes in past the chain).
void BM_EditPastAChainOf666000(benchmark::State& state) {
  FullCatalog& full = Full();
  int k = 0;
  for (auto _ : state) {
    GO(full.NextInChain());
    SetField(1, CatalogOf(500000 + k++));
    Replace();
  }
  if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
}
BENCHMARK(BM_EditPastAChainOf666000)->Unit(benchmark::kMillisecond)->Iterations(200);

// FIND of a catalog, past the chain, after the Edits above.
void BM_FindPastAChainOf666000(benchmark::State& state) {
  Full();
  int k = 0;
  for (auto _ : state) {
    FIND(CatalogOf(k++ % 200));
    if (!Found) state.SkipWithError("FIND missed a catalog");
  }
}
BENCHMARK(BM_FindPastAChainOf666000)->Unit(benchmark::kMillisecond)->Iterations(200);

// The first Edit after the index is opened (nothing noted yet).
void BM_FirstEditAfterOpen(benchmark::State& state) {
  FullCatalog& full = Full();
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Set_Index_To("PAGNOR3", 1, CatalogKey);
    state.ResumeTiming();
    GO(full.NextInChain());
    SetField(1, CatalogOf(600000 + k++));
    Replace();
  }
  if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
}
BENCHMARK(BM_FirstEditAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first Edit after the index is opened, of an article deep inside the
// chain (its node is one of hundreds of thousands of equal keys).
void BM_FirstEditInsideTheChainAfterOpen(benchmark::State& state) {
  Full();
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Set_Index_To("PAGNOR3", 1, CatalogKey);
    int32_t r = int32_t(400000 + (uint32_t(k) * 104729u) % 500000u);
    while (!InChain(r)) ++r;
    state.ResumeTiming();
    GO(r);
    SetField(1, CatalogOf(700000 + k++));
    Replace();
  }
  if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
}
BENCHMARK(BM_FirstEditInsideTheChainAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

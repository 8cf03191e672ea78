// Index engine against SQLite, side by side in one run:
//   - building: Index_On over 100,000 article records with the 44-character
//     key of article order 1 (magazine 30 + issue date 8 + record number
//     right-aligned in 6) against SQLite's CREATE INDEX over the same keys;
//   - lookups: FIND of 10,000 random existing keys (each loads the record)
//     against a prepared SELECT of the same 10,000 keys (each row read).
// SQLite runs on a file database in the same directory with synchronous=OFF
// and journal_mode=MEMORY, since the index engine does not commit either.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "index/index.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "table/table.h"

namespace {

// Four benchmarks share one World, which TheWorld builds on its first call, outside the timed
// loops. It writes the rows of Articles into the table engine and into SQLite. A key that KeyOf
// composes from those rows must therefore match, character for character, the one MagazineIssueKey
// reads back from the current record. The lookup benchmarks create their index first if it is not
// there yet, so they can also run on their own. Both count their hits and report an error when the
// count falls short.
constexpr int kRecords = 100000;
constexpr int kLookups = 10000;

using bench::kMagazines;

struct Article {
  std::string magazine, date, title;
};

// The articles: deterministic, in no particular key order.
const std::vector<Article>& Articles() {
  // The rows are generated on the first call and kept until the program ends, so references into
  // them stay valid.
  static std::vector<Article> rows = [] {
    std::vector<Article> v;
    v.reserve(kRecords);
    std::mt19937 rng(4242);
    for (int i = 0; i < kRecords; ++i) {
      Article a;
      a.magazine = FitWidth(kMagazines[rng() % unsigned(bench::kMagazineCount)], 30);
      char date[16];
      // Months run from 1 to 12 and years from 1975 to 1994. Remainders of 4 and 15 give
      // "05-1990", seven characters that are then fitted to the eight of the key.
      std::snprintf(date, sizeof date, "%02u-%04u", unsigned(1 + rng() % 12), unsigned(1975 + rng() % 20));
      a.date = FitWidth(date, 8);
      a.title = FitWidth("ARTICLE " + std::to_string(rng() % 1000000), 40);
      v.push_back(a);
    }
    return v;
  }();
  return rows;
}

// Blanks on the left make text order agree with number order: 9 gives five blanks and "9", which
// sorts before four blanks and "10". The highest record, 100000, fills all six places.
std::string RecordText(int32_t r) {
  char b[8];
  std::snprintf(b, sizeof b, "%6d", int(r));
  return b;
}

// Record numbers start at 1 and rows at 0, so record 1 is row 0. This holds because World appends
// the rows in their own order.
std::string KeyOf(int32_t r) {
  const Article& a = Articles()[size_t(r - 1)];
  return a.magazine + a.date + RecordText(r);
}

// A character field is a length byte followed by its text. Filling up to the field width keeps the
// later parts of a key at fixed positions even when the stored text is shorter.
std::string FieldText(uint8_t n) {
  auto* s = static_cast<uint8_t*>(FieldAddress(n));
  std::string t(reinterpret_cast<char*>(s + 1), s[0]);
  t.resize(FieldLen(n), ' ');
  return t;
}

// The KeyMaker of article order 1.
std::string MagazineIssueKey() { return FieldText(2) + FieldText(3) + RecordText(RecNo()); }

// Text longer than the field is cut. Shorter text is stored with its own length and no blanks, so
// "SOMEONE" gets a length byte of 7.
void SetField(uint8_t n, const std::string& text) {
  auto* s = static_cast<uint8_t*>(FieldAddress(n));
  s[0] = uint8_t(std::min<size_t>(text.size(), FieldLen(n)));
  std::memcpy(s + 1, text.data(), s[0]);
}

// The fixed seed gives both lookup benchmarks the same records in the same order. Numbers lie
// between 1 and 100,000, so each key exists; a record may come up more than once.
std::vector<int32_t> LookupRecords() {
  std::vector<int32_t> v;
  std::mt19937 rng(777);
  for (int i = 0; i < kLookups; ++i) v.push_back(int32_t(1 + rng() % kRecords));
  return v;
}

struct World {
  std::filesystem::path dir;
  sqlite3* db = nullptr;
  // Set once the index on k exists, so that BM_SqliteSelect need not create it.
  bool indexed_sqlite = false;

  World() {
    pc::StartTestPlatform();
    ErrorScreenOn = false;
    InitTableEngine();
    InitIndexEngine();
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/index_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    // The table and the index are named without a path from here on, which puts them in the
    // scratch directory.
    std::filesystem::current_path(dir);
    // The article table (character fields of the article layout, no memo).
    std::vector<FieldEntry> f = {
        MakeField("CATALOG_ID", 'C', 26), MakeField("MAGAZINE", 'C', 30), MakeField("DATE", 'C', 8),
        MakeField("ART_TITLE", 'C', 40),  MakeField("PAGE", 'C', 4),      MakeField("AUTHOR", 'C', 30),
        MakeField("ART_CAT", 'C', 20),    MakeField("QKKEY1", 'C', 20),   MakeField("QKKEY2", 'C', 20),
        MakeField("QKKEY3", 'C', 20),     MakeField("QKKEY4", 'C', 20),   MakeField("QKKEY5", 'C', 20)};
    TableDescriptor d;
    CreateDbf(d, "PAGNOR", uint8_t(f.size()), f.data());
    USE("PAGNOR", nullptr, 0);
    for (int32_t r = 1; r <= kRecords; ++r) {
      const Article& a = Articles()[size_t(r - 1)];
      ClearRecord();
      SetField(1, "GENERAL             000001");
      SetField(2, a.magazine);
      SetField(3, a.date);
      SetField(4, a.title);
      SetField(6, "SOMEONE");
      Append();
    }
    FlushDbf(*CurrentTable());

    sqlite3_open((dir / "bench.db").c_str(), &db);
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA journal_mode=MEMORY");
    Exec(
        "CREATE TABLE pagnor(k TEXT, catalog_id TEXT, magazine TEXT, date TEXT, art_title TEXT, page TEXT, "
        "author TEXT, art_cat TEXT, qkkey1 TEXT, qkkey2 TEXT, qkkey3 TEXT, qkkey4 TEXT, qkkey5 TEXT)");
    // One transaction spans all the inserts; otherwise SQLite would commit after each row.
    Exec("BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pagnor VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    const std::string blank20(20, ' ');
    for (int32_t r = 1; r <= kRecords; ++r) {
      const Article& a = Articles()[size_t(r - 1)];
      std::string k = KeyOf(r);
      std::string cat = FitWidth("GENERAL             000001", 26), page(4, ' '), author = FitWidth("SOMEONE", 30);
      const std::string* cols[] = {&k,       &cat,     &a.magazine, &a.date,  &a.title, &page,   &author,
                                   &blank20, &blank20, &blank20,    &blank20, &blank20, &blank20};
      // SQLite counts parameters from 1 and the array counts from 0. SQLITE_TRANSIENT makes SQLite
      // copy the text, because bindings outlast the reset while k, cat, page and author end with
      // each round.
      for (int c = 0; c < 13; ++c)
        sqlite3_bind_text(ins, c + 1, cols[c]->data(), int(cols[c]->size()), SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Exec("COMMIT");
  }
  ~World() {
    sqlite3_close(db);
    CloseAllWorkAreas();
    CloseAllIndexes();
    std::error_code ec;
    // The process leaves the directory before deleting it. With the error code passed in, a failed
    // removal does not throw out of the destructor.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir, ec);
  }
  // A failing statement is only printed and the caller goes on. The message is allocated by SQLite
  // and has to be released with sqlite3_free.
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
      sqlite3_free(err);
    }
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_IndexOn(benchmark::State& state) {
  World& w = TheWorld();
  (void)w;
  Select(1);
  for (auto _ : state) {
    Index_On("PAGNOR", MagazineIssueKey);
    if (ErrorNumber != 0) state.SkipWithError(ContextText.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_IndexOn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SqliteCreateIndex(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    // CREATE INDEX fails if the name is taken, so each round first drops the index, with the clock
    // stopped.
    state.PauseTiming();
    w.Exec("DROP INDEX IF EXISTS pagnor_k");
    state.ResumeTiming();
    w.Exec("CREATE INDEX pagnor_k ON pagnor(k)");
  }
  w.indexed_sqlite = true;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SqliteCreateIndex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Find(benchmark::State& state) {
  World& w = TheWorld();
  (void)w;
  Select(1);
  // An index left by BM_IndexOn is used again; otherwise it is built here, before timing starts.
  if (!pc::FileExists("PAGNOR.IND")) Index_On("PAGNOR", MagazineIssueKey);
  Set_Index_To("PAGNOR", 1, MagazineIssueKey);
  std::vector<std::string> keys;
  for (int32_t r : LookupRecords()) keys.push_back(KeyOf(r));
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) {
      FIND(k);
      found += Found;
    }
  }
  // Three iterations, for example, must give 30,000 hits. A miss would make the lookups look
  // cheaper than they are.
  if (found != int64_t(state.iterations()) * kLookups) state.SkipWithError("a key was not found");
  Set_Index_To("", 1, MagazineIssueKey);
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SqliteSelect(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.indexed_sqlite) {
    w.Exec("CREATE INDEX IF NOT EXISTS pagnor_k ON pagnor(k)");
    w.indexed_sqlite = true;
  }
  std::vector<std::string> keys;
  for (int32_t r : LookupRecords()) keys.push_back(KeyOf(r));
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(w.db, "SELECT * FROM pagnor WHERE k = ?", -1, &sel, nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& k : keys) {
      // No copy is needed here: keys stays unchanged until after the statement is finalized.
      sqlite3_bind_text(sel, 1, k.data(), int(k.size()), SQLITE_STATIC);
      if (sqlite3_step(sel) == SQLITE_ROW) {
        ++found;
        // Fetching the 13 columns makes SQLite deliver the whole row, as FIND loads the whole
        // record.
        for (int c = 0; c < 13; ++c) benchmark::DoNotOptimize(sqlite3_column_text(sel, c));
      }
      // A statement must be reset before a new key can be bound to it.
      sqlite3_reset(sel);
    }
  }
  sqlite3_finalize(sel);
  if (found != int64_t(state.iterations()) * kLookups) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SqliteSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

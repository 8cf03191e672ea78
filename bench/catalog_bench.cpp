// A catalog of N articles and its SQLite twin, timed side by side:
//
//   catalog_bench N [repeats] [directory]
//
// Generates PAGNOR.DBF/.DBT (half of the articles with a summary of 130 to
// 870 characters, most without a catalog) and an SQLite database holding the
// same values, then times, each `repeats` times (default 5), and prints the
// medians and the ratio Paginor / SQLite:
//   - the four start-up index builds        / four CREATE INDEX
//   - start-up with indexes (open, 4 orders, first record; no banner pause)
//                                            / open, prepare, first row in order 1
//   - Search: walk order 1 reading every summary for an absent word
//                                            / LIKE on the summary column
//   - QkSearch: block scan for an absent word / LIKE over the 12 text columns
//   - Clean with every tenth article deleted / DELETE + VACUUM + the four
//                                              CREATE INDEX
//   - 10,000 FINDs of order-1 keys           / 10,000 indexed SELECTs
// SQLite runs on a file with journal_mode=WAL and synchronous=NORMAL, the
// setting an application would use. Both read from the page cache. The four
// builds run once more in a process of their own, for the peak memory of a
// first start (catalog_bench --build DIR 1).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/article.h"
#include "bench/bench_data.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "table/table.h"

namespace fs = std::filesystem;

namespace {

using bench::kMagazines;
using bench::kWordCount;
using bench::kWords;
const std::string kAbsent = "ZQXJ";

std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

struct Row {
  std::string f[12];  // the twelve text fields at full width
  std::string summary;
};

// The articles: deterministic.
Row MakeRow(std::mt19937& rng) {
  Row r;
  auto word = [&] { return std::string(kWords[rng() % kWordCount]); };
  unsigned c = rng() % 10;
  if (c >= 6) {
    char b[40];
    std::snprintf(b, sizeof b, "GROUP%02u", c);
    r.f[0] = Pad(b, 20);
    std::snprintf(b, sizeof b, "C%05u", unsigned(rng() % 200));
    r.f[0] += b;
  } else {
    r.f[0] = std::string(26, ' ');
  }
  r.f[1] = Pad(kMagazines[rng() % unsigned(bench::kMagazineCount)], 30);
  char d[16];
  std::snprintf(d, sizeof d, "%02u-%04u", unsigned(1 + rng() % 12), unsigned(1978 + rng() % 20));
  r.f[2] = Pad(d, 8);
  r.f[3] = Pad(word() + " " + word() + " " + std::to_string(rng() % 100000), 40);
  r.f[4] = Pad(std::to_string(1 + rng() % 400), 4);
  r.f[5] = Pad("AUTHOR " + std::to_string(rng() % 5000), 30);
  r.f[6] = Pad(word(), 20);
  for (int k = 0; k < 5; ++k) r.f[7 + k] = rng() % 3 == 0 ? Pad(word(), 20) : std::string(20, ' ');
  if (rng() % 2 == 0) {
    size_t want = 130 + rng() % 741;
    std::string line;
    while (r.summary.size() + line.size() < want) {
      std::string w = word();
      if (line.size() + w.size() + 1 > 64) {
        r.summary += line + "\r\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + w;
    }
    r.summary += line;
  }
  return r;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "catalog_bench: %s (error %u: %s)\n", what.c_str(), unsigned(ErrorNumber), ContextText.c_str());
  std::exit(1);
}

sqlite3* OpenSqlite(const fs::path& file) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "sqlite open");
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  return db;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), err ? err : "?");
    std::exit(1);
  }
}

int64_t CountRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  return n;
}

const char* kColumns[12] = {"catalog_id", "magazine", "date",   "art_title", "page",   "author",
                            "art_cat",    "qkkey1",   "qkkey2", "qkkey3",    "qkkey4", "qkkey5"};
const char* kIndexes =
    "CREATE INDEX ix_magazine ON articles(magazine, date);"
    "CREATE INDEX ix_title ON articles(art_title);"
    "CREATE INDEX ix_category ON articles(art_cat, art_title);"
    "CREATE INDEX ix_catalog ON articles(catalog_id);";
const char* kDropIndexes =
    "DROP INDEX IF EXISTS ix_magazine; DROP INDEX IF EXISTS ix_title;"
    "DROP INDEX IF EXISTS ix_category; DROP INDEX IF EXISTS ix_catalog;";

// Writes the table, its memo file and the SQLite twin.
void Generate(const fs::path& dir, int32_t n) {
  fs::current_path(dir);
  CreateArticleTable("PAGNOR.DBF");
  Check(ErrorNumber == 0, "CreateArticleTable");
  std::fstream dbf("PAGNOR.DBF", std::ios::in | std::ios::out | std::ios::binary);
  uint8_t head[12];
  dbf.read(reinterpret_cast<char*>(head), sizeof head);
  uint16_t header_len = uint16_t(head[8] | head[9] << 8);
  std::ofstream dbt("PAGNOR.DBT", std::ios::binary | std::ios::trunc);
  std::vector<char> block0(512, 0);
  dbt.write(block0.data(), 512);
  uint32_t next_block = 1;

  sqlite3* db = OpenSqlite(dir / "twin.db");
  std::string create = "CREATE TABLE articles(";
  for (const char* c : kColumns) create += std::string(c) + " TEXT, ";
  create += "article TEXT)";
  Exec(db, create);
  Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO articles VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);

  dbf.seekp(header_len);
  std::mt19937 rng(20261224);
  std::string rec;
  for (int32_t i = 1; i <= n; ++i) {
    Row r = MakeRow(rng);
    rec.assign(1, ' ');
    for (const std::string& f : r.f) rec += f;
    if (r.summary.empty()) {
      rec += std::string(10, ' ');
    } else {
      char b[16];
      std::snprintf(b, sizeof b, "%10u", next_block);
      rec += b;
      std::string text = r.summary + "\x1A\x1A";
      size_t blocks = (text.size() + 511) / 512;
      text.resize(blocks * 512, '\0');
      dbt.write(text.data(), std::streamsize(text.size()));
      next_block += uint32_t(blocks);
    }
    dbf.write(rec.data(), std::streamsize(rec.size()));
    for (int c = 0; c < 12; ++c) sqlite3_bind_text(ins, c + 1, r.f[c].data(), int(r.f[c].size()), SQLITE_TRANSIENT);
    if (r.summary.empty())
      sqlite3_bind_null(ins, 13);
    else
      sqlite3_bind_text(ins, 13, r.summary.data(), int(r.summary.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  dbf.put('\x1A');
  uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  dbf.seekp(4);
  dbf.write(reinterpret_cast<char*>(count), 4);
  dbf.close();
  dbt.seekp(0);
  uint8_t nb[4] = {uint8_t(next_block), uint8_t(next_block >> 8), uint8_t(next_block >> 16), uint8_t(next_block >> 24)};
  dbt.write(reinterpret_cast<char*>(nb), 4);
  dbt.close();
  sqlite3_finalize(ins);
  Exec(db, "COMMIT");
  Exec(db, kIndexes);
  sqlite3_close(db);
}

const char* kIndexFiles[4] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};

void OpenArticles() {
  Select(0);
  USE("PAGNOR", &Article, sizeof Article);
  Check(ErrorNumber == 0, "USE PAGNOR");
}

void OpenIndexes() {
  Set_Index_To("PAGNOR.IND", 1, MagazineIssueKey);
  Set_Index_To("PAGNOR1", 2, TitleKey);
  Set_Index_To("PAGNOR2", 3, CategoryTitleKey);
  Set_Index_To("PAGNOR3", 4, CatalogKey);
  SET_ORDER_TO(1);
  Check(ErrorNumber == 0, "Set_Index_To");
}

void BuildIndexes() {
  Index_On_All({{"PAGNOR", MagazineIssueKey},
                {"PAGNOR1", TitleKey},
                {"PAGNOR2.IND", CategoryTitleKey},
                {"PAGNOR3.IND", CatalogKey}});
  Check(ErrorNumber == 0, "Index_On_All");
}

void CloseAll() {
  CloseAllWorkAreas();
  CloseAllIndexes();
}

// Search over summaries: the articles of order 1 whose summary holds the word.
int64_t WalkSummaries(const std::string& word) { return int64_t(SummaryHits(word).size()); }

struct Line {
  std::string work;
  double ours, theirs;
  long peak_kb = 0;  // peak resident memory of the process after this work
};

// The peak resident memory of the process in KB (VmHWM of /proc/self/status).
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void Print(const std::vector<Line>& lines, int32_t n, int repeats) {
  std::printf("\n%d articles, medians of %d runs\n\n", int(n), repeats);
  std::printf("| Work | Paginor | SQLite | ratio | peak memory after |\n|---|---|---|---|---|\n");
  for (const Line& l : lines) {
    auto ms = [](double s) {
      char b[32];
      if (s < 1.0)
        std::snprintf(b, sizeof b, "%.1f ms", s * 1000);
      else
        std::snprintf(b, sizeof b, "%.2f s", s);
      return std::string(b);
    };
    std::printf("| %s | %s | %s | %.2f | %.1f MB |\n", l.work.c_str(), ms(l.ours).c_str(), ms(l.theirs).c_str(),
                l.theirs > 0 ? l.ours / l.theirs : 0.0, double(l.peak_kb) / 1024);
  }
}

}  // namespace

// Clean of the catalog in the current directory with every tenth article
// deleted first: opens it with its indexes, and closes it after. Its seconds.
double TimedClean() {
  OpenArticles();
  OpenIndexes();
  int32_t n = RecCount();
  for (int32_t r = 10; r <= n; r += 10) {
    GO(r);
    DeleteRec();
  }
  FlushDbf(*CurrentTable());
  double t = Now();
  Pack();
  t = Now() - t;
  Check(ErrorNumber == 0 && RecCount() == n - n / 10, "Pack");
  CloseAll();
  return t;
}

// The engine as the cataloger starts it, on the test platform, without the
// error screen.
void StartEngine() {
  pc::StartTestPlatform();
  ErrorScreenOn = false;
  InitTableEngine();
  InitIndexEngine();
  DeclareOrderKeyFields();
  InitMemo();
}

// catalog_bench --clean DIR: the Clean alone, in a process of its own, on
// the catalog and indexes in DIR (every tenth article deleted first); prints
// its time and the peak resident memory of the process.
int CleanAlone(const fs::path& dir) {
  StartEngine();
  fs::current_path(dir);
  double t = TimedClean();
  std::printf("%.3f s, peak memory %.1f MB\n", t, double(PeakKb()) / 1024);
  return 0;
}

// catalog_bench --generate N DIR: only generates the catalog of N articles in
// DIR (its table and memo file), for the --build and --clean modes.
int GenerateAlone(int32_t n, const fs::path& dir) {
  if (n < 1 || n > kMaxArticles) return 2;
  StartEngine();
  fs::create_directories(dir);
  Generate(dir, n);
  return 0;
}

// catalog_bench --build DIR [REPEATS]: the four start-up index builds alone,
// REPEATS times (default 5), on the catalog in DIR; prints the median. For
// profiling the builds without the rest of the run.
int BuildAlone(const fs::path& dir, int repeats) {
  StartEngine();
  fs::current_path(dir);
  OpenArticles();
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    double t = Now();
    BuildIndexes();
    times.push_back(Now() - t);
    CloseAllIndexes();
  }
  CloseAll();
  std::printf("%.1f ms, peak memory %.1f MB\n", Median(times) * 1000, double(PeakKb()) / 1024);
  return 0;
}

// catalog_bench --qksearch DIR [REPEATS [WORD]]: the QkSearch scan alone for a
// word no article has, REPEATS times (default 20), on the catalog in DIR;
// prints the median and the bytes of the table scanned per second. With WORD:
// the scan for that word with a progress routine that goes on after every hit
// (as the collection of the hits does), and the number of hits.
int64_t g_bench_hits = 0;
void CountBenchHit() { ++g_bench_hits; }

int QkSearchAlone(const fs::path& dir, int repeats, const std::string& word) {
  StartEngine();
  fs::current_path(dir);
  OpenArticles();
  if (!word.empty()) Set_SearchProgress_To(CountBenchHit);
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    uint8_t field = 0;
    g_bench_hits = 0;
    double t = Now();
    Search(word.empty() ? kAbsent : word, field, true);
    times.push_back(Now() - t);
    Check(field == 0, "QkSearch stopped on a hit");
  }
  Set_SearchProgress_To(nullptr);
  double bytes = double(RecCount()) * double(CurrentTable()->record_length);
  CloseAll();
  std::printf("%.2f ms, %.2f GB/s", Median(times) * 1000, bytes / Median(times) / 1e9);
  if (!word.empty()) std::printf(", %lld hits", static_cast<long long>(g_bench_hits));
  std::printf("\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "--qksearch") == 0)
    return QkSearchAlone(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 20, argc == 5 ? argv[4] : "");
  if (argc == 3 && std::strcmp(argv[1], "--clean") == 0) return CleanAlone(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) return GenerateAlone(int32_t(std::atol(argv[2])), argv[3]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--build") == 0)
    return BuildAlone(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 5);
  int32_t n = argc > 1 ? int32_t(std::atol(argv[1])) : 100000;
  int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  fs::path dir = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / ("paginor_bench_" + std::to_string(n));
  if (n < 1 || n > kMaxArticles || repeats < 1) {
    std::fprintf(stderr, "usage: catalog_bench N(1..999999) [repeats] [directory]\n");
    return 2;
  }
  StartEngine();
  fs::remove_all(dir);
  fs::create_directories(dir / "gen");
  std::fprintf(stderr, "generating %d articles in %s ...\n", int(n), dir.c_str());
  Generate(dir / "gen", n);
  std::fprintf(stderr, "peak memory after generating: %.1f MB\n", double(PeakKb()) / 1024);
  fs::current_path(dir);
  auto fresh = [&](const char* sub) {
    fs::path p = dir / sub;
    fs::remove_all(p);
    fs::create_directories(p);
    for (const char* f : {"PAGNOR.DBF", "PAGNOR.DBT", "twin.db"}) fs::copy_file(dir / "gen" / f, p / f);
    fs::current_path(p);
  };
  std::vector<Line> lines;

  // The four index builds.
  fresh("work");
  {
    // Each run times both, one after the other, so that both see the same
    // load of the machine.
    std::vector<double> ours, theirs;
    OpenArticles();
    sqlite3* db = OpenSqlite("twin.db");
    for (int i = 0; i < repeats; ++i) {
      double t = Now();
      BuildIndexes();
      ours.push_back(Now() - t);
      Exec(db, kDropIndexes);
      t = Now();
      Exec(db, kIndexes);
      theirs.push_back(Now() - t);
    }
    sqlite3_close(db);
    CloseAll();
    lines.push_back({"the four index builds at start-up", Median(ours), Median(theirs), PeakKb()});
    // Once more in a process of its own, for the peak memory of a first start.
    std::string alone = std::string("'") + fs::canonical("/proc/self/exe").string() + "' --build '" +
                        fs::current_path().string() + "' 1";
    std::fprintf(stderr, "The four builds alone: ");
    std::fflush(stderr);
    Check(std::system((alone + " >&2").c_str()) == 0, "the builds alone");
  }

  // Start-up with the indexes there.
  {
    std::vector<double> ours, theirs;
    for (int i = 0; i < repeats; ++i) {
      double t = Now();
      OpenArticles();
      OpenIndexes();
      GoTop();
      ours.push_back(Now() - t);
      CloseAll();
      t = Now();
      sqlite3* db = OpenSqlite("twin.db");
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT * FROM articles ORDER BY magazine, date LIMIT 1", -1, &st, nullptr);
      Check(sqlite3_step(st) == SQLITE_ROW, "sqlite first row");
      sqlite3_finalize(st);
      sqlite3_close(db);
      theirs.push_back(Now() - t);
    }
    lines.push_back({"start-up with indexes", Median(ours), Median(theirs), PeakKb()});
  }

  // Search and QkSearch for a word no article has; 10,000 FINDs.
  {
    OpenArticles();
    OpenIndexes();
    sqlite3* db = OpenSqlite("twin.db");
    std::vector<double> ours, theirs;
    for (int i = 0; i < repeats; ++i) {
      double t = Now();
      Check(WalkSummaries(kAbsent) == 0, "Search found the absent word");
      ours.push_back(Now() - t);
      t = Now();
      Check(CountRows(db, "SELECT count(*) FROM articles WHERE article LIKE '%" + kAbsent + "%'") == 0, "LIKE");
      theirs.push_back(Now() - t);
    }
    lines.push_back({"Search (order 1, every summary)", Median(ours), Median(theirs), PeakKb()});

    ours.clear();
    theirs.clear();
    std::string like = "SELECT count(*) FROM articles WHERE ";
    for (int c = 0; c < 12; ++c) like += std::string(c ? " OR " : "") + kColumns[c] + " LIKE '%" + kAbsent + "%'";
    for (int i = 0; i < repeats; ++i) {
      uint8_t field = 0;
      double t = Now();
      Search(kAbsent, field, true);
      ours.push_back(Now() - t);
      Check(field == 0, "QkSearch found the absent word");
      t = Now();
      Check(CountRows(db, like) == 0, "LIKE over 12 columns");
      theirs.push_back(Now() - t);
    }
    lines.push_back({"QkSearch (absent word)", Median(ours), Median(theirs), PeakKb()});

    // Keys of records spread over the table, as order 1 stores them.
    std::mt19937 rng(77);
    std::vector<int32_t> recs;
    for (int i = 0; i < 10000; ++i) recs.push_back(int32_t(1 + rng() % uint32_t(n)));
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> cols;
    for (int32_t r : recs) {
      GO(r);
      keys.push_back(MagazineIssueKey());
      cols.push_back({Article.magazine.str(), Article.date.str()});
    }
    ours.clear();
    theirs.clear();
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM articles INDEXED BY ix_magazine WHERE magazine = ? AND date = ? AND rowid = ?",
                       -1, &sel, nullptr);
    for (int i = 0; i < repeats; ++i) {
      int64_t found = 0;
      double t = Now();
      for (const std::string& k : keys) {
        FIND(k);
        found += Found;
      }
      ours.push_back(Now() - t);
      Check(found == int64_t(keys.size()), "FIND missed a key");
      found = 0;
      t = Now();
      for (size_t k = 0; k < recs.size(); ++k) {
        sqlite3_bind_text(sel, 1, cols[k].first.data(), int(cols[k].first.size()), SQLITE_STATIC);
        sqlite3_bind_text(sel, 2, cols[k].second.data(), int(cols[k].second.size()), SQLITE_STATIC);
        sqlite3_bind_int64(sel, 3, recs[k]);
        if (sqlite3_step(sel) == SQLITE_ROW) {
          ++found;
          for (int c = 0; c < 13; ++c) (void)sqlite3_column_text(sel, c);
        }
        sqlite3_reset(sel);
      }
      theirs.push_back(Now() - t);
      Check(found == int64_t(keys.size()), "SELECT missed a row");
    }
    sqlite3_finalize(sel);
    lines.push_back({"10,000 FINDs", Median(ours), Median(theirs), PeakKb()});
    sqlite3_close(db);
    CloseAll();
  }

  // Clean with every tenth article deleted, on fresh copies each time.
  {
    std::vector<double> ours, theirs;
    for (int i = 0; i < repeats; ++i) {
      fresh("clean");
      for (const char* f : kIndexFiles) fs::copy_file(dir / "work" / f, f);
      ours.push_back(TimedClean());
      sqlite3* db = OpenSqlite("twin.db");
      double t = Now();
      Exec(db, std::string("DELETE FROM articles WHERE rowid % 10 = 0; ") + kDropIndexes + "VACUUM; " + kIndexes);
      theirs.push_back(Now() - t);
      sqlite3_close(db);
    }
    lines.push_back({"Clean, 10 % deleted", Median(ours), Median(theirs), PeakKb()});
    // Once more in a process of its own, for the peak memory of the Clean.
    fresh("clean");
    for (const char* f : kIndexFiles) fs::copy_file(dir / "work" / f, f);
    std::string alone =
        std::string("'") + fs::canonical("/proc/self/exe").string() + "' --clean '" + fs::current_path().string() + "'";
    std::fprintf(stderr, "Clean alone: ");
    std::fflush(stderr);
    Check(std::system((alone + " >&2").c_str()) == 0, "Clean alone");
  }

  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  Print(lines, n, repeats);
  return 0;
}

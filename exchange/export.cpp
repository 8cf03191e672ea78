// Export: every article (or every entry of a lookup table) of the data
// directory written as CSV, BibTeX, RIS or JSON, in one of the four orders
// and through the Limit test of that order.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "app/lookups.h"
#include "exchange/exchange.h"
#include "memo/memo.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

struct Row {
  int32_t recno;
  std::string key;
  ArticleText text;
  bool kept;  // passes the Limit test
};

// Writes text to the output file, or to stdout for "" and "-".
int WriteOutput(const std::string& output, const std::string& text) {
  if (output.empty() || output == "-") {
    errno = 0;
    size_t put = std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || put != text.size() || std::ferror(stdout)) {
      int e = errno;
      std::fprintf(stderr, "paginor: standard output cannot be written: %s\n",
                   e == ENOSPC ? FileReason(39).c_str()
                   : e != 0    ? std::strerror(e)
                               : "a write failed");
      return 1;
    }
    return 0;
  }
  if (int rc = pc::WriteWholeFile(output, text)) {
    std::fprintf(stderr, "paginor: %s: cannot be written: %s\n", output.c_str(), FileReason(rc).c_str());
    return 1;
  }
  return 0;
}

std::string Render(const ExportRequest& rq, const std::vector<Row>& rows, const std::map<int32_t, std::string>& cite) {
  std::string out;
  if (rq.format == "csv") {
    if (rq.bom) out += "\xEF\xBB\xBF";
    std::vector<std::string> header(kArticleColumnNames, kArticleColumnNames + kArticleColumns);
    if (rq.deleted) header.push_back("deleted");
    out += CsvRow(header, rq.delimiter);
    for (const Row& r : rows) {
      std::vector<std::string> fields;
      for (int i = 0; i < kArticleColumns; ++i) fields.push_back(ArticleColumn(r.text, i));
      if (rq.deleted) fields.push_back(r.text.deleted ? "true" : "false");
      out += CsvRow(fields, rq.delimiter);
    }
  } else if (rq.format == "json" || rq.format == "csl-json") {
    // An array, one article an element.
    if (rows.empty()) return "[]\n";
    out = "[\n";
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) out += ",\n";
      out += rq.format == "json" ? JsonArticle(rows[i].text, rq.deleted)
                                 : CslArticle(rows[i].text, cite.at(rows[i].recno));
    }
    out += "\n]\n";
  } else if (rq.format == "bibtex") {
    for (const Row& r : rows) out += BibtexEntry(r.text, cite.at(r.recno));
  } else {
    for (const Row& r : rows) out += RisRecord(r.text, cite.at(r.recno));
  }
  return out;
}

// Stable citation keys of every record (deleted ones and those the limit
// leaves out included, so that a key does not depend on what is exported):
// the base, with a, b, c ... added in record order where records share one.
std::map<int32_t, std::string> CitationKeys(const std::vector<Row>& all) {
  std::map<std::string, std::vector<int32_t>> by_base;
  for (const Row& r : all) by_base[CitationBase(r.text)].push_back(r.recno);
  std::map<int32_t, std::string> keys;
  for (auto& [base, recs] : by_base) {
    std::sort(recs.begin(), recs.end());
    for (size_t i = 0; i < recs.size(); ++i) {
      std::string suffix;
      if (recs.size() > 1) {
        for (size_t n = i + 1; n > 0; n = (n - 1) / 26) suffix.insert(suffix.begin(), char('a' + (n - 1) % 26));
      }
      keys[recs[i]] = base + suffix;
    }
  }
  return keys;
}

int ExportArticles(const ExportRequest& rq) {
  if (!pc::FileExists(kArticleTable)) {
    std::fprintf(stderr, "paginor: no catalog in %s: %s is missing\n", pc::CurrentDir().c_str(), kArticleTable);
    return 1;
  }
  Select(0);
  USE(kArticleAlias, nullptr, 0);
  if (EngineFailed(kArticleTable)) return 1;
  if (RecSize() < kArticleRecordLength) {
    std::fprintf(stderr, "paginor: %s is of the earlier layout; start paginor in %s once to update it\n", kArticleTable,
                 pc::CurrentDir().c_str());
    return 1;
  }
  USE("", nullptr, 0);
  USE(kArticleAlias, &Article, sizeof Article);
  if (EngineFailed(kArticleTable)) return 1;

  std::string limit, bad;
  Utf8ToCp437(rq.limit, true, &limit, &bad);
  limit = Upper(TrimBlanks(limit));

  MemoLineList list;
  if (!TakeLineList(list)) {
    std::fprintf(stderr, "paginor: error %u: %s\n", kErrInsufficientMemory, ErrorText(kErrInsufficientMemory).c_str());
    return 1;
  }
  std::vector<Row> all;
  int32_t count = RecCount();
  all.reserve(static_cast<size_t>(count));
  for (int32_t r = 1; r <= count; ++r) {
    GO(r);
    if (EngineFailed(kArticleTable)) return 1;
    bool kept =
        (!Article.deleted || rq.deleted) && (limit.empty() || FieldContains(LimitField(rq.order, Article), limit));
    std::vector<std::string> summary;
    if (kept && Article.article != 0) {
      ReadMemo(list, Article.article);
      if (EngineFailed("the summary of article " + std::to_string(r))) return 1;
      for (int i = 1; i <= list.count; ++i) summary.push_back(LineAt(list, i));
    }
    all.push_back(Row{r, OrderKey(rq.order, Article, r), ArticleToText(Article, summary), kept});
  }
  GiveBackLineList(list);
  std::map<int32_t, std::string> cite = CitationKeys(all);
  std::vector<Row> rows;
  for (Row& row : all)
    if (row.kept) rows.push_back(std::move(row));
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.key < y.key; });
  static const char* const kLimitFields[] = {"MAGAZINE", "ART_TITLE", "ART_CAT", "CATALOG_ID"};
  if (!limit.empty() && rows.empty())
    std::fprintf(stderr, "paginor: no article's %s contains \"%s\"\n", kLimitFields[rq.order - 1],
                 Cp437ToUtf8(limit).c_str());
  return WriteOutput(rq.output, Render(rq, rows, cite));
}

// ---- Lookup tables -----------------------------------------------------------------------

std::string Text(const std::string& cp437) { return Cp437ToUtf8(TrimRight(cp437)); }

int ExportTable(const ExportRequest& rq) {
  std::string file = rq.table == "magazine" ? "MAGAZINE.DBF" : rq.table == "category" ? "CATEGORY.DBF" : "CATALOG.DBF";
  if (!pc::FileExists(file)) {
    std::fprintf(stderr, "paginor: no %s table in %s: %s is missing\n", rq.table.c_str(), pc::CurrentDir().c_str(),
                 file.c_str());
    return 1;
  }
  Select(0);
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::vector<std::string>>> keyed;
  std::string alias = file.substr(0, file.size() - 4);
  if (rq.table == "magazine") {
    USE(alias, &Magazine, sizeof Magazine);
    columns = {"magazine"};
  } else if (rq.table == "category") {
    USE(alias, &Category, sizeof Category);
    columns = {"category"};
  } else {
    USE(alias, &Catalog, sizeof Catalog);
    columns = {"catalog_number", "catalog_group", "description"};
  }
  if (EngineFailed(file)) return 1;
  for (int32_t r = 1; r <= RecCount(); ++r) {
    GO(r);
    if (EngineFailed(file)) return 1;
    if (Deleted()) continue;
    if (rq.table == "magazine") {
      keyed.push_back({Upper(Magazine.magazine.str()) + IntToStr(r, 6), {Text(Magazine.magazine.str())}});
    } else if (rq.table == "category") {
      keyed.push_back({Upper(Category.category.str()) + IntToStr(r, 6), {Text(Category.category.str())}});
    } else {
      std::string id = Catalog.catalog_id.str();
      keyed.push_back({Upper(Catalog.group.str()) + Upper(Catalog.catalog_id.str()),
                       {Text(TrimLeft(id)), Text(Catalog.group.str()), Text(Catalog.catlg_desc.str())}});
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](auto& x, auto& y) { return x.first < y.first; });
  std::string out;
  if (rq.format == "csv") {
    if (rq.bom) out += "\xEF\xBB\xBF";
    out += CsvRow(columns, rq.delimiter);
    for (auto& [key, row] : keyed) out += CsvRow(row, rq.delimiter);
  } else {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (auto& [key, row] : keyed) {
      nlohmann::ordered_json o;
      for (size_t i = 0; i < row.size(); ++i) o[columns[i]] = row[i];
      all.push_back(std::move(o));
    }
    out = all.dump(2) + "\n";
  }
  return WriteOutput(rq.output, out);
}

}  // namespace

int RunExport(const ExportRequest& request) {
  SetFileMode(64);  // read only, sharing allowed: a catalog on read-only files exports
  int rc = request.table.empty() ? ExportArticles(request) : ExportTable(request);
  CloseAllWorkAreas();
  return rc;
}

// Import: the articles of a CSV or BibTeX file appended to the catalog of
// the data directory, checked whole first and written in one transaction.
#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "app/lookups.h"
#include "exchange/exchange.h"
#include "exchange/import_csv.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace {

constexpr const char* kStaging = "PAGINOR.IMP";
constexpr const char* kJournal = "PAGINOR.JNL";
constexpr const char* kJournalWork = "PAGINOR.JN$";
constexpr const char* kJournalHead = "PAGINOR IMPORT JOURNAL 1";

// The files of a catalog, as the program names them.
constexpr const char* kCatalogFiles[] = {"PAGNOR.DBF",  "PAGNOR.DBT",   "PAGNOR.IND",   "PAGNOR1.IND",  "PAGNOR2.IND",
                                         "PAGNOR3.IND", "CATEGORY.DBF", "CATEGORY.IND", "MAGAZINE.DBF", "MAGAZINE.IND",
                                         "CATALOG.DBF", "GRPCAT.IND",   "CATALOG.IND"};
constexpr int kMaxReported = 20;

std::string Staged(const std::string& name) { return std::string(kStaging) + "/" + name; }

std::string ReadWhole(const std::string& name, int* rc) {
  std::string text;
  *rc = pc::ReadWholeFile(name, &text);
  return text;
}

int CopyBytes(const std::string& from, const std::string& to) {
  pc::Handle in, out;
  if (int rc = pc::FileOpen(from, pc::kRead, &in)) return rc;
  if (int rc = pc::FileCreate(to, &out)) {
    pc::FileClose(in);
    return rc;
  }
  std::vector<char> buf(1 << 20);
  int rc = 0;
  for (;;) {
    uint32_t got = 0, put = 0;
    if ((rc = pc::FileRead(in, buf.data(), static_cast<uint32_t>(buf.size()), &got)) || got == 0) break;
    if ((rc = pc::FileWrite(out, buf.data(), got, &put))) break;
    if (put != got) {
      rc = kErrDiskWrite;
      break;
    }
  }
  pc::FileClose(in);
  if (int c = pc::FileClose(out); rc == 0) rc = c;
  return rc;
}

int CommitFile(const std::string& name) {
  pc::Handle h;
  if (int rc = pc::FileOpen(name, pc::kReadWrite, &h)) return rc;
  int rc = pc::FileCommit(h);
  pc::FileClose(h);
  return rc;
}

bool StagingExists() {
  std::vector<pc::DirEntry> found;
  return pc::FindFiles(kStaging, 0x10, &found) == 0 && !found.empty();
}

void RemoveStaging() {
  std::vector<pc::DirEntry> files;
  if (pc::FindFiles(std::string(kStaging) + "/*", 0x27, &files) == 0)
    for (const pc::DirEntry& e : files) pc::FileDelete(Staged(e.name));
  pc::RemoveDir(kStaging);
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Threads for reading and fitting a long file.
size_t Workers() { return std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8); }
constexpr size_t kCsvPieceBytes = 1 << 20;  // a CSV text is parsed in pieces of at least this

// ---- Reading the input -----------------------------------------------------------

using Item = SourceArticle;

// What a reader met besides the articles, for the summary line.
struct ReadNotes {
  size_t empty_rows = 0;             // CSV rows with no value
  std::vector<std::string> columns;  // CSV header cells that are no column
  IgnoredFields fields;              // fields of other formats that have no place
  const char* unit_one = "entry";
  const char* unit_many = "entries";
  int ascii_forms = 0;  // typographic characters written as ASCII
};

// The summary line's notes ("; 2 empty rows skipped; ..."), "" when none.
std::string NotesText(const ReadNotes& n) {
  std::string out;
  if (n.empty_rows > 0)
    out += "; " + std::to_string(n.empty_rows) + (n.empty_rows == 1 ? " empty row" : " empty rows") + " skipped";
  if (!n.columns.empty()) {
    out += "; ignored column" + std::string(n.columns.size() == 1 ? ": " : "s: ");
    for (size_t i = 0; i < n.columns.size(); ++i) out += (i ? ", " : "") + Shown(n.columns[i]);
  }
  std::string fields = n.fields.Text(n.unit_one, n.unit_many);
  if (!fields.empty()) out += "; " + fields;
  if (n.ascii_forms > 0)
    out += "; " + std::to_string(n.ascii_forms) +
           (n.ascii_forms == 1 ? " typographic character" : " typographic characters") + " written as ASCII";
  return out;
}

bool ReadCsv(const std::string& file, const std::string& text, char delimiter, std::vector<Item>* items,
             std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<CsvRecord> rows;
  std::string error;
  if (!ParseCsvInPieces(text, kCsvPieceBytes, Workers(), &rows, &error, nullptr, delimiter)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (rows.empty()) {
    errors->push_back(file + ":1: the file holds no header row");
    return false;
  }
  CsvColumns columns;
  if (!CsvHeader(rows[0], delimiter, &columns, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  notes->columns = columns.ignored;
  items->reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    if (CsvRowIsEmpty(rows[r])) {
      ++notes->empty_rows;
      continue;
    }
    Item item;
    std::string field, message;
    if (!CsvToArticle(columns, rows[r], &item, &field, &message)) {
      errors->push_back(file + ":" + std::to_string(rows[r].line) + ": " + (field.empty() ? "" : field + ": ") +
                        message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

bool ReadBibtex(const std::string& file, const std::string& text, bool truncate, std::vector<Item>* items,
                std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<BibEntry> entries;
  std::string error;
  if (!ParseBibtex(text, &entries, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (entries.empty()) {
    errors->push_back(file + ":1: the file holds no BibTeX entry");
    return false;
  }
  for (const BibEntry& e : entries) {
    Item item;
    std::string field, message;
    if (!BibToArticle(e, truncate, &item, &field, &message, &notes->fields)) {
      errors->push_back(SourceWhere(file, item, field) + ": " + message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

bool ReadRis(const std::string& file, const std::string& text, bool truncate, std::vector<Item>* items,
             std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<RisEntry> records;
  std::string error;
  if (!ParseRis(text, &records, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (records.empty()) {
    errors->push_back(file + ":1: the file holds no RIS record");
    return false;
  }
  notes->unit_one = "record";
  notes->unit_many = "records";
  for (const RisEntry& e : records) {
    Item item;
    std::string field, message;
    if (!RisToArticle(e, truncate, &item, &field, &message, &notes->fields)) {
      errors->push_back(SourceWhere(file, item, field) + ": " + message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

// The program's JSON (csl false) or CSL-JSON.
bool ReadJson(const std::string& file, const std::string& text, bool csl, bool truncate, std::vector<Item>* items,
              std::vector<std::string>* errors, ReadNotes* notes) {
  std::vector<JsonItem> objects;
  std::string error;
  if (!ParseJsonArray(text, &objects, &error)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  if (objects.empty()) {
    errors->push_back(file + ":1: the array holds no article");
    return false;
  }
  notes->unit_one = "item";
  notes->unit_many = "items";
  for (const JsonItem& o : objects) {
    Item item;
    std::string field, message;
    bool ok = csl ? CslToArticle(o, truncate, &item, &field, &message, &notes->fields)
                  : JsonToArticle(o, &item, &field, &message, &notes->fields);
    if (!ok) {
      errors->push_back(SourceWhere(file, item, field) + ": " + message);
      continue;
    }
    items->push_back(std::move(item));
  }
  return errors->empty();
}

// Fits every item as the entry form stores it, a long file on several
// threads (the fitting reads nothing but its item and the settings). When
// all fit, *articles holds them in item order; otherwise the refusals are
// added to *errors in item order.
void FitItems(const std::string& file, const std::vector<Item>& items, const FitOptions& fit,
              std::vector<FittedArticle>* articles, std::vector<std::string>* errors, int* ascii_forms) {
  std::vector<FittedArticle> fitted(items.size());
  std::vector<std::string> refusals(items.size());  // empty: fitted
  auto fit_range = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      std::string field, message;
      if (!FitArticle(items[i].text, fit, &fitted[i], &field, &message))
        refusals[i] = SourceWhere(file, items[i], field) + ": " + message;
    }
  };
  constexpr size_t kItemsPerWorker = 4096;
  size_t workers = std::min(Workers(), items.size() / kItemsPerWorker + 1);
  std::vector<std::thread> threads;
  size_t share = (items.size() + workers - 1) / workers, from = share;
  try {
    for (; from < items.size(); from += share)
      threads.emplace_back(fit_range, from, std::min(items.size(), from + share));
  } catch (const std::system_error&) {
    // No more threads to be had: this one fits the rest.
    fit_range(from, items.size());
  }
  fit_range(0, std::min(items.size(), share));
  for (std::thread& t : threads) t.join();
  bool all = true;
  for (size_t i = 0; i < items.size(); ++i) {
    if (refusals[i].empty()) continue;
    all = false;
    errors->push_back(refusals[i]);
  }
  for (const FittedArticle& f : fitted) *ascii_forms += f.ascii_forms;
  if (all) *articles = std::move(fitted);
}

// ---- Lookup values -------------------------------------------------------------------

// Lookup entries, stored form without trailing blanks, in first-seen order;
// a catalog as its number (right-aligned digits trimmed), group, description.
struct Lookups {
  std::vector<std::string> magazines, categories;
  std::vector<std::array<std::string, 3>> catalogs;
};

// The entries that the articles refer to, each once (where it is first met).
Lookups WantedBy(const std::vector<FittedArticle>& articles) {
  Lookups out;
  std::set<std::string> magazines, categories, catalogs;
  for (const FittedArticle& a : articles) {
    if (magazines.insert(a.record.magazine.str()).second) out.magazines.push_back(Trimmed(a.record.magazine.str()));
    if (categories.insert(a.record.art_cat.str()).second) out.categories.push_back(Trimmed(a.record.art_cat.str()));
    std::string id = a.record.catalog_id.str();
    if (catalogs.insert(id).second) out.catalogs.push_back({Trimmed(id.substr(20)), Trimmed(id.substr(0, 20)), ""});
  }
  return out;
}

// Of the wanted entries those that the lookup tables (in the current
// directory, when they exist) do not hold yet: magazines and categories by
// their text, catalogs by their number; empty values are never entries.
Lookups NewLookupValues(const Lookups& wanted, std::string* error_what) {
  std::set<std::string> magazines, categories, numbers;
  auto scan = [&](const char* file, void* buffer, uint16_t size, auto each) {
    if (!pc::FileExists(file)) return true;
    Select(0);
    USE(std::string(file).substr(0, std::string(file).find('.')), buffer, size);
    if (ErrorNumber != 0) {
      *error_what = file;
      return false;
    }
    for (int32_t r = 1; r <= RecCount(); ++r) {
      GO(r);
      if (ErrorNumber != 0) {
        *error_what = file;
        return false;
      }
      each();
    }
    USE("", nullptr, 0);
    return true;
  };
  Lookups out;
  if (!scan("MAGAZINE.DBF", &Magazine, sizeof Magazine,
            [&] { magazines.insert(Upper(Trimmed(Magazine.magazine.str()))); }) ||
      !scan("CATEGORY.DBF", &Category, sizeof Category,
            [&] { categories.insert(Upper(Trimmed(Category.category.str()))); }) ||
      !scan("CATALOG.DBF", &Catalog, sizeof Catalog, [&] { numbers.insert(Trimmed(Catalog.catalog_id.str())); }))
    return out;
  for (const std::string& m : wanted.magazines)
    if (!m.empty() && magazines.insert(m).second) out.magazines.push_back(m);
  for (const std::string& c : wanted.categories)
    if (!c.empty() && categories.insert(c).second) out.categories.push_back(c);
  for (const auto& catalog : wanted.catalogs)
    if (!catalog[0].empty() && numbers.insert(catalog[0]).second) out.catalogs.push_back(catalog);
  return out;
}

// A lookup table's CSV (the columns its export writes), fitted as its form
// stores the entries: upper case, within the field, the catalog number as
// digits.
bool ReadTableCsv(const std::string& file, const std::string& table, const std::string& text, char delimiter,
                  const FitOptions& fit, Lookups* out, std::vector<std::string>* errors) {
  std::vector<CsvRecord> rows;
  std::string error;
  if (!ParseCsv(text, &rows, &error, delimiter)) {
    errors->push_back(file + ":" + error);
    return false;
  }
  std::vector<std::string> columns = table == "catalog"
                                         ? std::vector<std::string>{"catalog_number", "catalog_group", "description"}
                                         : std::vector<std::string>{table};
  if (rows.empty()) {
    errors->push_back(file + ":1: the file holds no header row");
    return false;
  }
  std::vector<int> map;
  for (const std::string& name : rows.front().fields) {
    std::string n;
    for (char c : Trimmed(name)) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto it = std::find(columns.begin(), columns.end(), n);
    if (it == columns.end() || std::find(map.begin(), map.end(), int(it - columns.begin())) != map.end()) {
      errors->push_back(file + ":" + std::to_string(rows.front().line) + ": " + Shown(name) + ": not one of the " +
                        table + " columns, or comes twice");
      return false;
    }
    map.push_back(static_cast<int>(it - columns.begin()));
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (std::find(map.begin(), map.end(), int(i)) == map.end()) {
      errors->push_back(file + ":" + std::to_string(rows.front().line) + ": " + columns[i] + ": the column is missing");
      return false;
    }
  }
  static const size_t kWidths[] = {6, 20, 30};
  for (size_t r = 1; r < rows.size(); ++r) {
    std::string where = file + ":" + std::to_string(rows[r].line);
    if (CsvRowIsEmpty(rows[r])) continue;
    if (rows[r].fields.size() != map.size()) {
      errors->push_back(where + ": " + std::to_string(rows[r].fields.size()) + " fields; the header has " +
                        std::to_string(map.size()));
      continue;
    }
    std::vector<std::string> v(columns.size());
    for (size_t c = 0; c < map.size(); ++c) v[static_cast<size_t>(map[c])] = rows[r].fields[c];
    // Each value goes through the article fitting of the field it matches.
    ArticleText a;
    if (table == "magazine") a.magazine = v[0];
    if (table == "category") a.category = v[0];
    if (table == "catalog") a.catalog_number = v[0], a.catalog_group = v[1];
    FittedArticle f;
    std::string field, message;
    if (!FitArticle(a, fit, &f, &field, &message)) {
      errors->push_back(where + ": " + (table == "catalog" ? field : table) + ": " + message);
      continue;
    }
    if (table == "magazine") {
      out->magazines.push_back(Trimmed(f.record.magazine.str()));
    } else if (table == "category") {
      out->categories.push_back(Trimmed(f.record.art_cat.str()));
    } else {
      std::string id = f.record.catalog_id.str();
      if (Trimmed(id.substr(20)).empty()) {
        errors->push_back(where + ": catalog_number: a catalog needs its number");
        continue;
      }
      ArticleText d;
      d.title = v[2];
      FitOptions wide = fit;
      wide.truncate = true;  // the 30 of the description is checked below
      std::string desc;
      if (!FitArticle(d, wide, &f, &field, &message)) {
        errors->push_back(where + ": description: " + message);
        continue;
      }
      desc = Trimmed(f.record.art_title.str());
      if (desc.size() > kWidths[2]) {
        if (!fit.truncate) {
          errors->push_back(where + ": description: \"" + Shown(v[2]) + "\" is " +
                            std::to_string(Utf8Length(Trimmed(v[2]))) +
                            " characters long; the field holds 30 (--truncate cuts it)");
          continue;
        }
        desc = Trimmed(desc.substr(0, kWidths[2]));
      }
      out->catalogs.push_back({Trimmed(id.substr(20)), Trimmed(id.substr(0, 20)), desc});
    }
  }
  return errors->empty();
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string LookupSummary(const Lookups& l) {
  return Plural(l.magazines.size(), "magazine", "magazines") + ", " +
         Plural(l.categories.size(), "category", "categories") + " and " +
         Plural(l.catalogs.size(), "catalog", "catalogs");
}

// ---- The write, in the staging folder --------------------------------------------------

std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Appends the articles and the new lookup entries to the catalog in the
// current directory (the staging folder). False after an engine error.
bool WriteCatalog(const std::vector<FittedArticle>& articles, const Lookups& wanted) {
  std::string what;
  Lookups fresh = NewLookupValues(wanted, &what);
  if (!what.empty()) return !EngineFailed(what);
  InitCategories();
  if (EngineFailed("CATEGORY.DBF")) return false;
  InitMagazines();
  if (EngineFailed("MAGAZINE.DBF")) return false;
  InitCatalogs();
  if (EngineFailed("CATALOG.DBF")) return false;

  if (!pc::FileExists(kArticleTable)) CreateArticleTable(kArticleTable);
  if (EngineFailed(kArticleTable)) return false;
  Select(0);
  USE(kArticleAlias, nullptr, 0);
  if (EngineFailed(kArticleTable)) return false;
  if (RecSize() < kArticleRecordLength) {
    std::fprintf(stderr,
                 "paginor: %s is of the earlier layout; start paginor in the data "
                 "directory once to update it\n",
                 kArticleTable);
    return false;
  }
  USE("", nullptr, 0);
  USE(kArticleAlias, &Article, sizeof Article);
  if (EngineFailed(kArticleTable)) return false;
  static const char* const kIndexFiles[] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};
  bool all_indexes = true;
  for (const char* f : kIndexFiles) all_indexes = all_indexes && pc::FileExists(f);
  // A few articles into a large catalog: the open indexes take each key;
  // otherwise the four indexes are built anew afterwards.
  int32_t existing = RecCount();
  bool upkeep =
      all_indexes && (articles.empty() || (existing > 0 && static_cast<int64_t>(articles.size()) * 8 < existing));
  if (upkeep) {
    for (int o = 1; o <= kOrderCount; ++o) Set_Index_To(kIndexFiles[o - 1], static_cast<uint8_t>(o), OrderKeyMaker(o));
    if (EngineFailed("the article indexes")) return false;
  }
  // The summaries go into the memo file in one batch, then the records.
  std::vector<const std::vector<std::string>*> summaries;
  summaries.reserve(articles.size());
  for (const FittedArticle& a : articles) summaries.push_back(&a.summary_lines);
  std::vector<int32_t> blocks(articles.size(), 0);
  WriteMemos(summaries, blocks);
  if (EngineFailed(kArticleTable)) return false;
  for (size_t i = 0; i < articles.size(); ++i) {
    Article = articles[i].record;
    Article.article = blocks[i];
    Append();
    if (ErrorNumber != 0) break;
    if (articles[i].deleted) {
      DeleteRec();
      if (ErrorNumber != 0) break;
    }
  }
  if (EngineFailed(kArticleTable)) return false;
  if (!upkeep) {
    Index_On("PAGNOR", MagazineIssueKey);
    if (EngineFailed("PAGNOR.IND")) return false;
    Index_On("PAGNOR1", TitleKey);
    if (EngineFailed("PAGNOR1.IND")) return false;
    Index_On("PAGNOR2.IND", CategoryTitleKey);
    if (EngineFailed("PAGNOR2.IND")) return false;
    Index_On("PAGNOR3.IND", CatalogKey);
    if (EngineFailed("PAGNOR3.IND")) return false;
  }

  Select(MagazineArea);
  for (const std::string& m : fresh.magazines) {
    ClearRecord();
    Magazine.magazine.assign(Padded(m, 30));
    Append();
    if (EngineFailed("MAGAZINE.DBF")) return false;
  }
  Select(CategoryArea);
  for (const std::string& c : fresh.categories) {
    ClearRecord();
    Category.category.assign(Padded(c, 20));
    Append();
    if (EngineFailed("CATEGORY.DBF")) return false;
  }
  Select(CatalogArea);
  for (const auto& [number, group, description] : fresh.catalogs) {
    ClearRecord();
    Catalog.catalog_id.assign(std::string(6 - number.size(), ' ') + number);
    Catalog.group.assign(Padded(group, 20));
    Catalog.catlg_desc.assign(Padded(description, 30));
    Append();
    if (EngineFailed("CATALOG.DBF")) return false;
  }
  CloseAllWorkAreas();
  return !EngineFailed("closing the catalog");
}

// The switch: the journal, the renames, the clean-up. A DOS code, or 0;
// *committed tells whether the journal was in place (the import then stands,
// and what is left of the switch is finished by the next run).
int SwitchIn(const std::vector<std::pair<std::string, std::string>>& moves, bool* committed) {
  *committed = false;
  std::string journal = std::string(kJournalHead) + "\n";
  for (auto& [staged, final_name] : moves) journal += staged + "\t" + final_name + "\n";
  journal += "END\n";
  pc::Handle h;
  if (int rc = pc::FileCreate(kJournalWork, &h)) return rc;
  uint32_t put = 0;
  int rc = pc::FileWrite(h, journal.data(), static_cast<uint32_t>(journal.size()), &put);
  if (rc == 0 && put != journal.size()) rc = kErrDiskWrite;
  if (rc == 0) rc = pc::FileCommit(h);
  pc::FileClose(h);
  if (rc == 0) rc = pc::FileRename(kJournalWork, kJournal);
  if (rc != 0) {
    pc::FileDelete(kJournalWork);
    RemoveStaging();
    return rc;
  }
  *committed = true;
  return RecoverImport();
}

}  // namespace

bool ImportPending() { return pc::FileExists(kJournal) || pc::FileExists(kJournalWork) || StagingExists(); }

int RecoverImport() {
  // A journal that is there but cannot be read may name a switch cut off
  // half-way: nothing is touched until it can be read.
  std::string journal;
  bool has_journal = pc::FileExists(kJournal);
  if (has_journal)
    if (int rc = pc::ReadWholeFile(kJournal, &journal)) return rc;
  bool complete = has_journal && journal.rfind(std::string(kJournalHead) + "\n", 0) == 0 && journal.size() >= 4 &&
                  journal.compare(journal.size() - 4, 4, "END\n") == 0;
  if (complete) {
    size_t pos = journal.find('\n') + 1;
    while (pos < journal.size()) {
      size_t end = journal.find('\n', pos);
      std::string line = journal.substr(pos, end - pos);
      pos = end + 1;
      size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string staged = Staged(line.substr(0, tab));
      if (!pc::FileExists(staged)) continue;  // already in place
      if (int rc = pc::FileRename(staged, line.substr(tab + 1))) return rc;
    }
  }
  if (pc::FileExists(kJournal))
    if (int rc = pc::FileDelete(kJournal)) return rc;
  if (pc::FileExists(kJournalWork)) pc::FileDelete(kJournalWork);
  if (StagingExists()) RemoveStaging();
  return 0;
}

int RunImport(const ImportRequest& rq) {
  // "-" is standard input (a pipe, a terminal or a file).
  int read_rc = 0;
  std::string text = ReadWhole(rq.file == "-" ? "/dev/stdin" : rq.file, &read_rc);
  const std::string name = rq.file == "-" ? std::string("<stdin>") : rq.file;
  if (read_rc != 0) {
    std::fprintf(stderr, "paginor: %s: cannot be read: %s\n", name.c_str(), FileReason(read_rc).c_str());
    return 1;
  }
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::fprintf(stderr, "paginor: %s: the file is empty\n", name.c_str());
    return 1;
  }
  if (size_t nul = text.find('\0'); nul != std::string::npos) {
    int line = 1;
    for (size_t i = 0; i < nul; ++i) line += text[i] == '\n';
    std::fprintf(stderr, "paginor: %s:%d: not a text file (a NUL byte)\n", name.c_str(), line);
    return 1;
  }
  int bad_line = 0;
  if (!IsUtf8(text, &bad_line)) {
    std::fprintf(stderr, "paginor: %s:%d: not UTF-8 text\n", name.c_str(), bad_line);
    return 1;
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);

  std::vector<Item> items;
  std::vector<std::string> errors;
  Lookups wanted;
  ReadNotes notes;
  if (!rq.table.empty()) {
    ReadTableCsv(name, rq.table, text, rq.delimiter, rq.fit, &wanted, &errors);
  } else if (rq.format == "csv") {
    ReadCsv(name, text, rq.delimiter, &items, &errors, &notes);
  } else if (rq.format == "ris") {
    ReadRis(name, text, rq.fit.truncate, &items, &errors, &notes);
  } else if (rq.format == "json" || rq.format == "csl-json") {
    ReadJson(name, text, rq.format == "csl-json", rq.fit.truncate, &items, &errors, &notes);
  } else {
    ReadBibtex(name, text, rq.fit.truncate, &items, &errors, &notes);
  }
  std::vector<FittedArticle> articles;
  FitItems(name, items, rq.fit, &articles, &errors, &notes.ascii_forms);
  if (!errors.empty()) {
    for (size_t i = 0; i < errors.size() && i < size_t(kMaxReported); ++i)
      std::fprintf(stderr, "paginor: %s\n", errors[i].c_str());
    if (errors.size() > size_t(kMaxReported))
      std::fprintf(stderr, "paginor: ... and %zu more\n", errors.size() - kMaxReported);
    std::fprintf(stderr, "paginor: %s: refused; nothing was imported\n", name.c_str());
    return 1;
  }

  std::string dir = pc::CurrentDir();
  if (rq.table.empty()) wanted = WantedBy(articles);
  std::string what;
  Lookups fresh = NewLookupValues(wanted, &what);
  if (!what.empty() && EngineFailed(what)) return 1;
  std::string entries =
      rq.table.empty()
          ? Plural(articles.size(), "article", "articles")
          : Plural(wanted.magazines.size() + wanted.categories.size() + wanted.catalogs.size(), "entry", "entries");
  if (rq.dry_run) {
    std::printf("%s: %s checked; an import would add them to %s with %s%s (nothing was written)\n", name.c_str(),
                entries.c_str(), dir.c_str(), LookupSummary(fresh).c_str(), NotesText(notes).c_str());
    return 0;
  }

  // A table change cut off earlier (a memo pack, say) is finished or undone
  // by opening the table where it is, before its files are copied.
  int64_t existing = 0;
  if (pc::FileExists(kArticleTable)) {
    Select(0);
    USE(kArticleAlias, nullptr, 0);
    if (EngineFailed(kArticleTable)) return 1;
    existing = RecCount();
    USE("", nullptr, 0);
  }
  // The record limit: refused before anything is copied or written.
  if (existing + static_cast<int64_t>(articles.size()) > kMaxArticles) {
    std::fprintf(stderr, "paginor: %s: the catalog would hold %lld articles, more than the 999,999 it can hold\n",
                 kArticleTable, static_cast<long long>(existing + static_cast<int64_t>(articles.size())));
    std::fprintf(stderr, "paginor: %s: nothing was imported\n", name.c_str());
    return 1;
  }

  // Copies of the catalog's files in the staging folder.
  RemoveStaging();
  if (int rc = pc::MakeDir(kStaging)) {
    std::fprintf(stderr, "paginor: %s/%s: cannot be made: %s\n", dir.c_str(), kStaging, FileReason(rc).c_str());
    std::fprintf(stderr, "paginor: %s: nothing was imported\n", name.c_str());
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> moves;
  for (const char* f : kCatalogFiles) {
    std::string final_name = pc::FileExists(f) ? pc::ResolveName(f) : std::string(f);
    if (pc::FileExists(f)) {
      if (int rc = CopyBytes(final_name, Staged(f))) {
        std::fprintf(stderr, "paginor: %s: cannot be copied: %s\n", final_name.c_str(), FileReason(rc).c_str());
        RemoveStaging();
        std::fprintf(stderr, "paginor: %s: nothing was imported\n", name.c_str());
        return 1;
      }
    }
    moves.push_back({f, final_name});
  }
  bool written = pc::ChangeDir(kStaging) == 0 && WriteCatalog(articles, wanted);
  int rc = 0;
  if (written) {
    for (auto& [staged, final_name] : moves) {
      if (!pc::FileExists(staged)) continue;
      if ((rc = CommitFile(staged)) != 0) break;
    }
  }
  pc::ChangeDir(dir);
  if (!written || rc != 0) {
    if (rc != 0) std::fprintf(stderr, "paginor: the import could not be written: %s\n", FileReason(rc).c_str());
    RemoveStaging();
    std::fprintf(stderr, "paginor: %s: nothing was imported\n", name.c_str());
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> present;
  for (auto& m : moves)
    if (pc::FileExists(Staged(m.first))) present.push_back(m);
  bool committed = false;
  if ((rc = SwitchIn(present, &committed)) != 0 && !committed) {
    std::fprintf(stderr, "paginor: the import could not be switched in: %s\n", FileReason(rc).c_str());
    std::fprintf(stderr, "paginor: %s: nothing was imported\n", name.c_str());
    return 1;
  }
  if (rc != 0)
    std::fprintf(stderr,
                 "paginor: the import is written; the next run of paginor in %s "
                 "finishes switching it in (%s)\n",
                 dir.c_str(), FileReason(rc).c_str());
  if (rq.table.empty()) {
    std::printf("%s: %s imported into %s; added %s%s\n", name.c_str(), entries.c_str(), dir.c_str(),
                LookupSummary(fresh).c_str(), NotesText(notes).c_str());
  } else {
    std::printf("%s: %s read; added %s to %s\n", name.c_str(), entries.c_str(), LookupSummary(fresh).c_str(),
                dir.c_str());
  }
  return 0;
}

// The formats of the catalog outside the program: CSV rows (written and read
// through libcsv) and the columns of a CSV header; citation keys; where an
// article read from a file stands, and the fields a file holds in vain.
#include <csv.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "exchange/formats.h"
#include "runtime/text.h"

namespace {

}  // namespace

// ---- CSV ------------------------------------------------------------------------------

std::string CsvRow(const std::vector<std::string>& fields, char delimiter) {
  std::string out;
  // The closing zero makes this a C string, as find_first_of expects; it is not one of the
  // characters searched for.
  const char special[] = {delimiter, '"', '\r', '\n', '\0'};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(delimiter);
    const std::string& f = fields[i];
    // Blanks at either end are quoted as well, because a reader may strip them from a bare field,
    // as libcsv does unless told otherwise.
    bool quote = f.find_first_of(special) != std::string::npos ||
                 (!f.empty() && (f.front() == ' ' || f.back() == ' ' || f.front() == '\t' || f.back() == '\t'));
    if (!quote) {
      out += f;
      continue;
    }
    // The worst case is a field made only of quotes: each is doubled and two more enclose it, so 3
    // bytes need 8. The return value of csv_write gives the length really used.
    std::string buf(f.size() * 2 + 2, '\0');
    size_t n = csv_write(buf.data(), buf.size(), f.data(), f.size());
    out.append(buf.data(), n);
  }
  return out + "\r\n";
}

namespace {

// Travels through libcsv as the untyped data pointer, and the callbacks cast it back. It holds the
// record being built while ParseCsv feeds the text line by line.
struct CsvState {
  std::vector<CsvRecord>* out;
  CsvRecord current;
  int line = 0;   // line being fed
  int start = 0;  // line the current record started on
};

// Appends by length and not up to a zero byte, so a field may hold any bytes.
void OnField(void* s, size_t len, void* data) {
  auto* st = static_cast<CsvState*>(data);
  st->current.fields.emplace_back(static_cast<const char*>(s), len);
}

// Runs inside csv_parse or csv_fini when a record ends. Setting the start back to 0 tells ParseCsv
// to note the line of the next record, and the fresh record replaces the one moved away.
void OnRecord(int, void* data) {
  auto* st = static_cast<CsvState*>(data);
  st->current.line = st->start;
  st->out->push_back(std::move(st->current));
  st->current = CsvRecord();
  st->start = 0;
}

// libcsv strips what this function calls a space from both ends of an unquoted field. Answering no
// for all characters keeps the blanks.
int NoSpace(unsigned char) { return 0; }

}  // namespace

// The text is fed one physical line at a time, only so that errors and records can be given line
// numbers; libcsv keeps its state between the calls, so a quoted field may run over several lines.
// On failure the records completed so far stay in the list.
bool ParseCsv(const std::string& text, std::vector<CsvRecord>* out, std::string* error, char delimiter) {
  out->clear();
  csv_parser p;
  // Strict mode makes a stray quote an error, and the second flag makes csv_fini fail when a
  // quoted field is still open at the end.
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    *error = "out of memory";
    return false;
  }
  csv_set_space_func(&p, NoSpace);
  csv_set_delim(&p, static_cast<unsigned char>(delimiter));
  CsvState st{out, {}, 0, 0};
  size_t pos = 0;
  bool ok = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    ++st.line;
    if (st.start == 0 && TrimSpace(text.substr(pos, end - pos)).size() > 0) st.start = st.line;
    size_t fed = csv_parse(&p, text.data() + pos, end - pos, OnField, OnRecord, &st);
    // libcsv stops at the offending byte, so a count below the length fed is the sign of an error.
    if (fed != end - pos) {
      *error = std::to_string(st.line) +
               ": a quote in the middle of a field (a field with quotes is quoted whole, its quotes doubled)";
      ok = false;
      break;
    }
    pos = end;
  }
  // A last record without a newline is delivered only by this call. It is skipped after an error,
  // so that the first message is kept.
  if (ok && csv_fini(&p, OnField, OnRecord, &st) != 0) {
    *error = std::to_string(st.start ? st.start : st.line) + ": a quoted field is not closed";
    ok = false;
  }
  csv_free(&p);
  return ok;
}

// ---- Citation keys ------------------------------------------------------------------------

std::string CitationBase(const ArticleText& a) {
  // Takes the first word in lower case, keeping only ASCII letters and digits. Other characters
  // inside it are dropped without ending it, so "O'Brien, Pat" gives "obrien"; blanks and commas
  // before the first kept character are passed over.
  auto word = [](const std::string& text) {
    std::string w;
    for (char c : text) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x80 && std::isalnum(u)) {
        w.push_back(static_cast<char>(std::tolower(u)));
      } else if (!w.empty() && (c == ' ' || c == ',')) {
        break;
      }
    }
    return w;
  };
  std::string author = word(a.author), title = word(a.title);
  // "Berg, Anna", 1987 and "Steam Days" give "berg1987steam", and an article with none of the
  // three gives "anonnd". Two articles can share the same base.
  return (author.empty() ? "anon" : author) + (a.issue_year.empty() ? "nd" : a.issue_year) + title;
}

// ---- Articles read from a file ------------------------------------------------------------

std::string SourceWhere(const std::string& file, const SourceArticle& a, const std::string& column) {
  // The record's line and the given column name are the fallback. They give way to the column's
  // own line, where 0 means not set, and to the name it had in the input.
  int line = a.line;
  std::string name = column;
  for (int i = 0; i < kArticleColumns; ++i) {
    if (column != kArticleColumnNames[i]) continue;
    if (a.names[i] != nullptr) name = a.names[i];
    if (a.lines[i] != 0) line = a.lines[i];
  }
  std::string where = file + ":" + std::to_string(line) + ": ";
  if (!a.entry.empty()) where += "entry " + Shown(a.entry) + ": ";
  return where + name;
}

// The pointer stays valid after the call because a set does not move its elements and nothing is
// ever erased. Equal names share one copy, so many articles can point to the same column name
// without owning it.
const char* InternName(const std::string& name) {
  static std::mutex lock;
  static std::set<std::string> names;
  // The set is shared by all callers, so the lock also covers the search for a name that is
  // already there.
  std::lock_guard<std::mutex> hold(lock);
  return names.insert(name).first->c_str();
}

void IgnoredFields::Add(const std::string& name) {
  for (auto& [n, count] : counts)
    if (n == name) {
      ++count;
      return;
    }
  counts.emplace_back(name, 1);
}

// Adds the counts of names known to both and appends the others in their order, so merging parts
// in file order keeps the order in which names first appeared.
void IgnoredFields::Merge(const IgnoredFields& other) {
  for (auto& [name, count] : other.counts) {
    bool found = false;
    for (auto& [n, c] : counts)
      if (n == name) c += count, found = true;
    if (!found) counts.emplace_back(name, count);
  }
}

std::string IgnoredFields::Text(const char* one, const char* many) const {
  if (counts.empty()) return "";
  std::string out = "ignored: ";
  for (size_t i = 0; i < counts.size(); ++i)
    out += (i ? ", " : "") + Shown(counts[i].first) + " in " + std::to_string(counts[i].second) + " " +
           (counts[i].second == 1 ? one : many);
  return out;
}

// ---- CSV of articles ----------------------------------------------------------------------

namespace {

// Column names a header may use: the names export writes, and the table's
// field names.
int ColumnIndex(const std::string& name) {
  std::string n = LowerAscii(TrimSpace(name));
  // A byte-order mark sticks to the first header cell and would keep its name from being
  // recognised.
  if (n.rfind("\xEF\xBB\xBF", 0) == 0) n.erase(0, 3);
  for (int i = 0; i < kArticleColumns; ++i)
    if (n == kArticleColumnNames[i]) return i;
  // 100 and 101 are no column numbers but codes for one cell that fills two columns. CsvHeader and
  // CsvToArticle test for the same values, so they have to change together.
  static const std::map<std::string, int> kFieldNames = {
      {"magazine", 2}, {"art_title", 5},    {"page", 6},    {"author", 7},  {"art_cat", 8},
      {"qkkey1", 9},   {"qkkey2", 10},      {"qkkey3", 11}, {"qkkey4", 12}, {"qkkey5", 13},
      {"article", 14}, {"catalog_id", 100}, {"date", 101}};
  auto it = kFieldNames.find(n);
  if (it != kFieldNames.end()) return it->second;
  // One past the last text column stands for the deleted flag, which CsvToArticle handles apart
  // from the texts.
  if (n == "deleted") return kArticleColumns;
  return -1;
}

}  // namespace

// Names and map get one entry for each header cell, unknown cells included, so that CsvToArticle
// can use the position of a cell as the index into both.
bool CsvHeader(const CsvRecord& header, char delimiter, CsvColumns* out, std::string* error) {
  *out = CsvColumns();
  std::vector<int> seen;
  auto at = [&] { return std::to_string(header.line) + ": "; };
  for (const std::string& name : header.fields) {
    int i = ColumnIndex(name);
    out->names.push_back(InternName(Shown(TrimSpace(name))));
    if (i < 0) {
      out->map.push_back(-1);
      out->ignored.push_back(TrimSpace(name));
      continue;
    }
    // CATALOG_ID fills both catalog columns, DATE both issue columns.
    std::vector<int> fills = i == 100   ? std::vector<int>{0, 1}
                             : i == 101 ? std::vector<int>{3, 4}
                                        : std::vector<int>{i};
    for (int f : fills) {
      // The check is made on the columns filled, not on the names. DATE together with a column for
      // the month is therefore refused, as both would set column 3 or 4.
      if (std::find(seen.begin(), seen.end(), f) != seen.end()) {
        *error = at() + "the column \"" + Shown(TrimSpace(name)) + "\" comes twice (or with a column it holds)";
        return false;
      }
      seen.push_back(f);
    }
    out->map.push_back(i);
  }
  for (int required : {2, 5}) {
    if (std::find(seen.begin(), seen.end(), required) != seen.end()) continue;
    *error = at() + "the column \"" + kArticleColumnNames[required] + "\" is missing (magazine and title are required)";
    // A header read with the wrong separator is one cell holding the others.
    const char* others[] = {",", ";", "\t"};
    // With a comma expected, "magazine;title" arrives as one cell and both required columns seem
    // to be missing. Finding another separator inside a cell adds a hint to the message.
    for (const char* sep : others) {
      if (*sep == delimiter) continue;
      for (const std::string& cell : header.fields)
        if (cell.find(*sep) != std::string::npos) {
          std::string shown = *sep == '\t' ? "tab" : std::string("'") + sep + "'";
          *error += "; the header's cells are separated by " + shown + ": try --delimiter " +
                    (*sep == '\t' ? std::string("tab") : std::string("'") + sep + "'");
          return false;
        }
    }
    return false;
  }
  return true;
}

// A row of nothing but separators counts as empty too, since each of its fields is blank.
bool CsvRowIsEmpty(const CsvRecord& row) {
  for (const std::string& f : row.fields)
    if (f.find_first_not_of(" \t\r\n") != std::string::npos) return false;
  return true;
}

// Uses up the row, because plain texts are moved out of it and not copied. On failure the article
// may be partly filled.
bool CsvToArticle(const CsvColumns& columns, CsvRecord& row, SourceArticle* out, std::string* field,
                  std::string* message) {
  *out = SourceArticle();
  out->line = row.line;
  // The counts must agree before the loop, which reads the row by header position. No single
  // column is to blame, so the field name stays empty.
  if (row.fields.size() != columns.map.size()) {
    *field = "";
    *message = std::to_string(row.fields.size()) + " fields; the header has " + std::to_string(columns.map.size());
    return false;
  }
  ArticleText& a = out->text;
  for (size_t c = 0; c < columns.map.size(); ++c) {
    int i = columns.map[c];
    std::string& v = row.fields[c];
    if (i < 0) continue;
    if (i == kArticleColumns) {
      std::string l = LowerAscii(TrimSpace(v));
      if (l == "true" || l == "yes" || l == "1") {
        a.deleted = true;
      } else if (!(l == "false" || l == "no" || l == "0" || l.empty())) {
        *field = "deleted";
        *message = "\"" + Shown(v) + "\" is not true or false";
        return false;
      }
    } else if (i == 100) {
      // CATALOG_ID as the table stores it: group in 1-20, number in 21-26;
      // or "GROUP NUMBER".
      std::string t = v;
      // The stored form is known by its exact length, so the text is tested before any trimming:
      // the padding is what puts the number at byte 20.
      if (t.size() == 26 && t.find_first_not_of(" 0123456789", 20) == std::string::npos) {
        a.catalog_group = TrimSpace(t.substr(0, 20));
        a.catalog_number = TrimSpace(t.substr(20));
      } else {
        t = TrimSpace(t);
        // "AB 12" gives group "AB" and number "12", and "12" alone gives only a number. When the
        // last word is not all digits, as in "AB C", the whole text is the group.
        size_t cut = t.find_last_of(' ');
        std::string tail = cut == std::string::npos ? t : t.substr(cut + 1);
        if (!tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos) {
          a.catalog_number = tail;
          a.catalog_group = cut == std::string::npos ? "" : TrimSpace(t.substr(0, cut));
        } else {
          a.catalog_group = t;
        }
      }
      out->names[0] = out->names[1] = columns.names[c];
    } else if (i == 101) {
      // DATE as the table stores it: MM-YYYY.
      std::string t = TrimSpace(v);
      size_t dash = t.find_first_of("-/");
      // Without a separator the length decides: "1987" is a year, while "05" is a month. "05-1987"
      // and "05/1987" fill both.
      if (dash == std::string::npos && t.size() == 4) {
        a.issue_year = t;
      } else if (dash == std::string::npos) {
        a.issue_month = t;
      } else {
        a.issue_month = TrimSpace(t.substr(0, dash));
        a.issue_year = TrimSpace(t.substr(dash + 1));
      }
      out->names[3] = out->names[4] = columns.names[c];
    } else {
      ArticleColumn(a, i) = std::move(v);
      // The header's own name is kept for messages, so that SourceWhere can say "art_title" when
      // the file used that name.
      out->names[i] = columns.names[c];
    }
  }
  return true;
}

// RIS records written (one AU line per author, the summary's lines kept, the
// catalog as the call number CN) and read as reference managers write them.
#include <cctype>
#include <functional>
#include <set>

#include "exchange/formats.h"
#include "runtime/text.h"

namespace {

// The length of the tag at the start of line ("XX  - " or "XX  -"), or 0.
size_t TagLength(const std::string& line) {
  // The length test comes first, so every index read here is in range. The tag is an upper-case
  // letter followed by an upper-case letter or a digit, as in T1 or Y1.
  if (line.size() < 5 || !std::isupper(static_cast<unsigned char>(line[0])) ||
      !(std::isupper(static_cast<unsigned char>(line[1])) || std::isdigit(static_cast<unsigned char>(line[1]))))
    return 0;
  if (line.compare(2, 3, "  -") != 0) return 0;
  if (line.size() == 5) return 5;
  // After the hyphen there must be a blank or nothing: "ER  -" gives 5 and "ER  - " gives 6, while
  // "ER  -x" gives 0 and counts as plain text.
  return line[5] == ' ' ? 6 : 0;
}

// True when a line, blanks before it left out, reads as a tag.
bool LooksLikeTag(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  return start != std::string::npos && TagLength(line.substr(start)) > 0;
}

}  // namespace

// Cuts at " and " in any case by searching a lower-case copy and cutting from the original, so
// both must have the same length. "A AND B" is found at 1, gives "A", and goes on at 6 with "B".
// Empty names are dropped, so an empty author gives no names.
std::vector<std::string> SplitAuthors(const std::string& author) {
  std::vector<std::string> names;
  std::string lower = LowerAscii(author);
  size_t from = 0;
  for (;;) {
    size_t at = lower.find(" and ", from);
    std::string name = author.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!name.empty()) names.push_back(name);
    if (at == std::string::npos) break;
    from = at + 5;
  }
  return names;
}

std::string CatalogText(const ArticleText& a) {
  if (a.catalog_group.empty()) return a.catalog_number;
  if (a.catalog_number.empty()) return a.catalog_group;
  return a.catalog_group + " " + a.catalog_number;
}

// Undoes CatalogText by taking a last word made of digits as the number: "TOOLS & MORE 42" gives
// "TOOLS & MORE" and "42", and "42" alone leaves the group empty. Any other text goes whole into
// the group, and catalog_number keeps what it held.
void CatalogFromText(const std::string& text, ArticleText* a) {
  std::string t = TrimSpace(text);
  size_t cut = t.find_last_of(' ');
  std::string tail = cut == std::string::npos ? t : t.substr(cut + 1);
  if (!tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos) {
    a->catalog_number = tail;
    a->catalog_group = cut == std::string::npos ? "" : TrimSpace(t.substr(0, cut));
  } else {
    a->catalog_group = t;
  }
}

std::string RisRecord(const ArticleText& a, const std::string& key) {
  std::string out;
  auto tag = [&](const char* t, const std::string& value) {
    if (!value.empty()) out += std::string(t) + "  - " + value + "\r\n";
  };
  out += "TY  - JOUR\r\n";
  tag("ID", key);
  tag("TI", a.title);
  for (const std::string& name : SplitAuthors(a.author)) tag("AU", name);
  tag("T2", a.magazine);
  tag("JO", a.magazine);
  tag("SP", a.page);
  tag("PY", a.issue_year);
  // With no year this writes "/03//". RisToArticle finds the month by its place between the
  // slashes, so it still reads 03 and leaves the year empty.
  if (!a.issue_month.empty()) tag("DA", a.issue_year + "/" + a.issue_month + "//");
  // The first KW is the category: an article with quick keys and no
  // category writes it empty.
  bool any_key = false;
  // RisToArticle takes the first KW as the category even when it is empty. Without that empty line
  // the first quick key would come back as the category.
  for (const std::string& k : a.keys) any_key = any_key || !k.empty();
  if (!a.category.empty())
    tag("KW", a.category);
  else if (any_key)
    out += "KW  - \r\n";
  for (const std::string& k : a.keys) tag("KW", k);
  if (!a.summary.empty()) {
    // The first line after the tag, the others as lines of their own; a
    // line that would read as a tag is written after one more blank.
    std::string lines;
    size_t from = 0;
    bool first = true;
    for (;;) {
      size_t end = a.summary.find('\n', from);
      std::string line = a.summary.substr(from, end == std::string::npos ? std::string::npos : end - from);
      // Indented lines get the extra blank too, because ParseRis takes one off any indented line
      // that reads as a tag. "  TY  - x" goes out with three blanks and comes back with two. The
      // first line follows "AB  - " and needs none.
      if (!first && LooksLikeTag(line)) line = " " + line;
      lines += (first ? "" : "\r\n") + line;
      first = false;
      if (end == std::string::npos) break;
      from = end + 1;
    }
    tag("AB", lines);
  }
  tag("CN", CatalogText(a));
  if (a.deleted) tag("N1", "deleted");
  out += "ER  - \r\n\r\n";
  return out;
}

// Since the callback returns true each time, the text is read to its end or to the first error.
// After an error, out still holds the records completed before it.
bool ParseRis(const std::string& text, std::vector<RisEntry>* out, std::string* error) {
  out->clear();
  return ParseRis(
      text,
      [out](RisEntry&& e) {
        out->push_back(std::move(e));
        return true;
      },
      error);
}

// Hands each record to the callback when its ER line is reached, so records before a faulty one
// have already been delivered when false is returned. A callback that returns false ends the
// reading, and that counts as success.
bool ParseRis(const std::string& text, const std::function<bool(RisEntry&&)>& each, std::string* error) {
  RisEntry current;
  bool open = false;
  int line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tag_length = TagLength(line);
    if (tag_length == 0) {
      if (!open) {
        // Blank lines between records are skipped, among them the one RisRecord writes after each
        // ER.
        if (TrimSpace(line).empty()) continue;
        *error = std::to_string(line_no) + ": text outside a record (a record starts with TY  - )";
        return false;
      }
      if (current.tags.empty()) continue;
      // A value continued: the line as it stands (one blank taken from a
      // line that reads as a tag after it).
      if (!line.empty() && line[0] == ' ' && LooksLikeTag(line)) line.erase(0, 1);
      current.tags.back().value += "\n" + line;
      continue;
    }
    std::string tag = line.substr(0, 2), value = line.substr(tag_length);
    if (tag == "TY") {
      if (open) {
        *error = std::to_string(line_no) + ": TY: a record starts before the one of line " +
                 std::to_string(current.line) + " has ended with ER";
        return false;
      }
      current = RisEntry();
      current.line = line_no;
      open = true;
      // The TY tag goes in first, so an open record has a value that a continuation line can be
      // added to. Other values are stored untrimmed, which keeps the indent of a summary's first
      // line.
      current.tags.push_back({tag, TrimSpace(value), line_no});
      continue;
    }
    if (!open) {
      *error = std::to_string(line_no) + ": " + tag + ": a tag outside a record (a record starts with TY  - )";
      return false;
    }
    if (tag == "ER") {
      // Trailing blank lines of a continued value are no part of it.
      for (RisTag& t : current.tags) {
        // Cuts from the end, one line at a time, until a line with something other than blanks is
        // met: "a\n\n  " becomes "a\n" and then "a". Empty lines inside the value stay, and its
        // first line is not touched.
        for (size_t nl; (nl = t.value.rfind('\n')) != std::string::npos;) {
          if (t.value.find_first_not_of(' ', nl + 1) != std::string::npos) break;
          t.value.erase(nl);
        }
      }
      if (!each(std::move(current))) return true;
      current = RisEntry();
      open = false;
      continue;
    }
    current.tags.push_back({tag, value, line_no});
  }
  if (open) {
    *error = std::to_string(current.line) + ": TY: the record has no ER  - line";
    return false;
  }
  return true;
}

// Besides the texts, out gets the tag and line each column came from, under the column's index, so
// that a later message can point at the source. On false, field and message are set and out is
// only partly filled.
bool RisToArticle(const RisEntry& e, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored) {
  *out = SourceArticle();
  out->line = e.line;
  ArticleText& a = out->text;
  // The order of the list decides, not the order in the record: JF wins over a JA that stands
  // before it. Tags with a blank value are passed over.
  auto find = [&](std::initializer_list<const char*> tags) -> const RisTag* {
    for (const char* t : tags)
      for (const RisTag& r : e.tags)
        if (r.tag == t && !TrimSpace(r.value).empty()) return &r;
    return nullptr;
  };
  auto take = [&](int column, const RisTag* t, bool keep_lines = false) {
    if (!t) return std::string();
    out->names[column] = InternName(t->tag);
    out->lines[column] = t->line;
    return keep_lines ? t->value : TrimSpace(t->value);
  };
  a.title = take(5, find({"TI", "T1"}));
  a.magazine = take(2, find({"T2", "JF", "JO", "JA"}));
  std::string authors;
  // Joins AU and A1 in record order with " and ", where SplitAuthors cuts. The first author's tag
  // and line stand for the whole column.
  for (const RisTag& t : e.tags) {
    if ((t.tag != "AU" && t.tag != "A1") || TrimSpace(t.value).empty()) continue;
    if (authors.empty()) out->names[7] = InternName(t.tag), out->lines[7] = t.line;
    authors += (authors.empty() ? "" : " and ") + TrimSpace(t.value);
  }
  a.author = authors;
  // Year and month: PY / Y1 "YYYY" or "YYYY/MM/DD/other", DA "YYYY/MM/DD".
  auto part = [](const std::string& date, int n) {
    std::string d = TrimSpace(date);
    // ISO dates (YYYY-MM-DD) as some programs write them.
    if (d.size() >= 7 && d[4] == '-' && std::isdigit(static_cast<unsigned char>(d[0])))
      for (char& c : d)
        if (c == '-') c = '/';
    size_t from = 0;
    for (int k = 0; k < n; ++k) {
      from = d.find('/', from);
      if (from == std::string::npos) return std::string();
      ++from;
    }
    size_t to = d.find('/', from);
    return TrimSpace(d.substr(from, to == std::string::npos ? std::string::npos : to - from));
  };
  const RisTag* py = find({"PY", "Y1"});
  const RisTag* da = find({"DA"});
  // The year is taken from PY or Y1 first, the month below from DA first, each falling back on the
  // other. PY "1993" with DA "1993-11-02" thus gives 1993 and 11.
  if (py && !part(py->value, 0).empty()) {
    a.issue_year = part(py->value, 0);
    out->names[4] = InternName(py->tag), out->lines[4] = py->line;
  } else if (da && !part(da->value, 0).empty()) {
    a.issue_year = part(da->value, 0);
    out->names[4] = InternName(da->tag), out->lines[4] = da->line;
  }
  if (da && !part(da->value, 1).empty()) {
    a.issue_month = part(da->value, 1);
    out->names[3] = InternName(da->tag), out->lines[3] = da->line;
  } else if (py && !part(py->value, 1).empty()) {
    a.issue_month = part(py->value, 1);
    out->names[3] = InternName(py->tag), out->lines[3] = py->line;
  }
  // A range is cut to its leading digits, "33-40" to "33". A page that starts with no digit, such
  // as "xii", is passed on whole.
  std::string pages = take(6, find({"SP"}));
  size_t digits = 0;
  while (digits < pages.size() && std::isdigit(static_cast<unsigned char>(pages[digits]))) ++digits;
  a.page = digits > 0 ? pages.substr(0, digits) : pages;
  a.summary = take(14, find({"AB", "N2"}), true);
  if (const RisTag* cn = find({"CN"})) {
    CatalogFromText(cn->value, &a);
    out->names[0] = out->names[1] = "CN";
    out->lines[0] = out->lines[1] = cn->line;
  }
  // The first KW is kept even when empty, to hold the category's place; later blank ones are
  // dropped. The pointers refer into e.tags.
  std::vector<const RisTag*> words;
  for (const RisTag& t : e.tags)
    if (t.tag == "KW" && (words.empty() || !TrimSpace(t.value).empty())) words.push_back(&t);
  if (!words.empty()) {
    a.category = take(8, words[0]);
    size_t keys = words.size() - 1;
    if (keys > 5 && !truncate) {
      *field = "KW";
      *message = std::to_string(keys) +
                 " keywords besides the category; an article has 5 quick keys (--truncate keeps the first 5)";
      return false;
    }
    for (size_t k = 0; k < 5 && k + 1 < words.size(); ++k) a.keys[k] = take(9 + static_cast<int>(k), words[k + 1]);
  }
  // Tags listed here are not reported as ignored. EP is among them although no column takes it.
  static const std::set<std::string> kRead = {"TY", "ID", "TI", "T1", "T2", "JF", "JO", "JA", "AU", "A1",
                                              "PY", "Y1", "DA", "SP", "EP", "AB", "N2", "KW", "CN", "ER"};
  std::set<std::string> seen;
  for (const RisTag& t : e.tags) {
    if (t.tag == "N1" && TrimSpace(t.value) == "deleted") {
      a.deleted = true;
      continue;
    }
    // The set lets a tag through once per record, so a repeated tag counts one record and not its
    // lines.
    if (ignored && !kRead.count(t.tag) && seen.insert(t.tag).second) ignored->Add(t.tag);
  }
  return true;
}

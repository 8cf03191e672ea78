// The formats of the catalog outside the program: CSV rows (written and read
// through libcsv), BibTeX entries (written and read), RIS records (written).
#include <csv.h>

#include <cctype>
#include <map>

#include "exchange/formats.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t start = s.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(start, end - start + 1);
}

const char* const kMonthMacros[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// The quick keys and the category, in keyword order.
std::vector<std::string> Keywords(const ArticleText& a) {
  std::vector<std::string> words;
  if (!a.category.empty()) words.push_back(a.category);
  for (const std::string& k : a.keys)
    if (!k.empty()) words.push_back(k);
  return words;
}

std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) out += (i ? between : "") + words[i];
  return out;
}

// A BibTeX braced value: the characters BibTeX gives a meaning escaped.
std::string BibValue(const std::string& text) {
  std::string out = "{";
  for (char c : text) {
    if (c == '\\')
      out += "{\\textbackslash}";
    else if (c == '{')
      out += "\\{";
    else if (c == '}')
      out += "\\}";
    else
      out.push_back(c);
  }
  return out + "}";
}

}  // namespace

// ---- CSV ------------------------------------------------------------------------------

std::string CsvRow(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& f = fields[i];
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos ||
                 (!f.empty() && (f.front() == ' ' || f.back() == ' ' || f.front() == '\t' || f.back() == '\t'));
    if (!quote) {
      out += f;
      continue;
    }
    std::string buf(f.size() * 2 + 2, '\0');
    size_t n = csv_write(buf.data(), buf.size(), f.data(), f.size());
    out.append(buf.data(), n);
  }
  return out + "\r\n";
}

namespace {

struct CsvState {
  std::vector<CsvRecord>* out;
  CsvRecord current;
  int line = 0;   // line being fed
  int start = 0;  // line the current record started on
};

void OnField(void* s, size_t len, void* data) {
  auto* st = static_cast<CsvState*>(data);
  st->current.fields.emplace_back(static_cast<const char*>(s), len);
}

void OnRecord(int, void* data) {
  auto* st = static_cast<CsvState*>(data);
  st->current.line = st->start;
  st->out->push_back(std::move(st->current));
  st->current = CsvRecord();
  st->start = 0;
}

int NoSpace(unsigned char) { return 0; }

}  // namespace

bool ParseCsv(const std::string& text, std::vector<CsvRecord>* out, std::string* error) {
  out->clear();
  csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    *error = "out of memory";
    return false;
  }
  csv_set_space_func(&p, NoSpace);
  CsvState st{out, {}, 0, 0};
  size_t pos = 0;
  bool ok = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    ++st.line;
    if (st.start == 0 && Trim(text.substr(pos, end - pos)).size() > 0) st.start = st.line;
    size_t fed = csv_parse(&p, text.data() + pos, end - pos, OnField, OnRecord, &st);
    if (fed != end - pos) {
      *error = "line " + std::to_string(st.start ? st.start : st.line) + ": malformed quoting (" +
               csv_strerror(csv_error(&p)) + ")";
      ok = false;
      break;
    }
    pos = end;
  }
  if (ok && csv_fini(&p, OnField, OnRecord, &st) != 0) {
    *error = "line " + std::to_string(st.start ? st.start : st.line) + ": a quoted field is not closed";
    ok = false;
  }
  csv_free(&p);
  return ok;
}

// ---- BibTeX and RIS written ----------------------------------------------------------------

std::string CitationBase(const ArticleText& a) {
  auto word = [](const std::string& text) {
    std::string w;
    for (char c : text) {
      unsigned char u = static_cast<unsigned char>(c);
      if (std::isalnum(u)) {
        w.push_back(static_cast<char>(std::tolower(u)));
      } else if (!w.empty() && (c == ' ' || c == ',')) {
        break;
      }
    }
    return w;
  };
  std::string author = word(a.author), title = word(a.title);
  return (author.empty() ? "anon" : author) + (a.issue_year.empty() ? "nd" : a.issue_year) + title;
}

std::string BibtexEntry(const ArticleText& a, const std::string& key) {
  std::vector<std::pair<std::string, std::string>> f;
  auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) f.emplace_back(name, BibValue(value));
  };
  add("journal", a.magazine);
  add("title", a.title);
  add("author", a.author);
  add("pages", a.page);
  if (!a.issue_month.empty()) {
    int m = std::stoi(a.issue_month);
    f.emplace_back("month", m >= 1 && m <= 12 ? kMonthMacros[m - 1] : BibValue(a.issue_month));
  }
  add("year", a.issue_year);
  add("keywords", Joined(Keywords(a), "; "));
  add("category", a.category);
  add("abstract", a.summary);
  add("catalog", a.catalog_group);
  add("catalognumber", a.catalog_number);
  if (a.deleted) add("deleted", "yes");
  std::string out = "@article{" + key;
  for (auto& [name, value] : f) out += ",\n  " + name + " = " + value;
  return out + "\n}\n\n";
}

std::string RisRecord(const ArticleText& a, const std::string& key) {
  std::string out;
  auto tag = [&](const char* t, const std::string& value) {
    if (!value.empty()) out += std::string(t) + "  - " + value + "\r\n";
  };
  out += "TY  - JOUR\r\n";
  tag("ID", key);
  tag("TI", a.title);
  tag("AU", a.author);
  tag("JO", a.magazine);
  tag("SP", a.page);
  tag("PY", a.issue_year);
  if (!a.issue_month.empty() || !a.issue_year.empty()) tag("DA", a.issue_year + "/" + a.issue_month + "//");
  for (const std::string& k : Keywords(a)) tag("KW", k);
  std::string abstract = a.summary;
  for (char& c : abstract)
    if (c == '\n') c = ' ';
  tag("AB", abstract);
  tag("C1", a.catalog_group);
  tag("C2", a.catalog_number);
  if (!a.catalog_group.empty() || !a.catalog_number.empty()) tag("CN", Trim(a.catalog_group + " " + a.catalog_number));
  if (a.deleted) tag("N1", "deleted");
  out += "ER  - \r\n\r\n";
  return out;
}

// ---- BibTeX read ------------------------------------------------------------------------------

const std::string* BibEntry::Get(const std::string& name) const {
  for (auto& [n, v] : fields)
    if (n == name) return &v;
  return nullptr;
}

namespace {

// Accent commands and the characters they make.
std::string Accented(char accent, const std::string& letter) {
  static const std::map<std::string, std::string> kTable = {
      {"\"a", "ä"}, {"\"o", "ö"}, {"\"u", "ü"}, {"\"e", "ë"}, {"\"i", "ï"}, {"\"y", "ÿ"}, {"\"A", "Ä"},
      {"\"O", "Ö"}, {"\"U", "Ü"}, {"'a", "á"},  {"'e", "é"},  {"'i", "í"},  {"'o", "ó"},  {"'u", "ú"},
      {"'E", "É"},  {"'y", "ý"},  {"`a", "à"},  {"`e", "è"},  {"`i", "ì"},  {"`o", "ò"},  {"`u", "ù"},
      {"^a", "â"},  {"^e", "ê"},  {"^i", "î"},  {"^o", "ô"},  {"^u", "û"},  {"~n", "ñ"},  {"~N", "Ñ"},
      {"cc", "ç"},  {"cC", "Ç"},  {"'A", "Á"},  {"'I", "Í"},  {"'O", "Ó"},  {"'U", "Ú"},  {"`A", "À"},
      {"^A", "Â"},  {"^E", "Ê"},  {"^I", "Î"},  {"^O", "Ô"},  {"^U", "Û"},  {"~a", "ã"},  {"~o", "õ"}};
  auto it = kTable.find(std::string(1, accent) + letter);
  return it == kTable.end() ? letter : it->second;
}

// A BibTeX value's text: braces removed, escapes and accent commands
// resolved; runs of white space become one blank unless keep_lines.
std::string Unlatex(const std::string& raw, bool keep_lines) {
  static const std::map<std::string, std::string> kWords = {
      {"ss", "ß"}, {"aa", "å"}, {"AA", "Å"}, {"ae", "æ"}, {"AE", "Æ"}, {"o", "ø"}, {"O", "Ø"}, {"textbackslash", "\\"},
      {"i", "i"}};
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < raw.size()) {
      char n = raw[i + 1];
      if (std::string("{}&%$#_").find(n) != std::string::npos) {
        out.push_back(n);
        i += 2;
        continue;
      }
      if (std::string("\"'`^~c").find(n) != std::string::npos) {
        size_t j = i + 2;
        while (j < raw.size() && (raw[j] == ' ' && n == 'c')) ++j;
        bool braced = j < raw.size() && raw[j] == '{';
        if (braced) ++j;
        if (j < raw.size() && std::isalpha(static_cast<unsigned char>(raw[j]))) {
          out += Accented(n, std::string(1, raw[j]));
          i = j + 1;
          if (braced && i < raw.size() && raw[i] == '}') ++i;
          continue;
        }
      }
      size_t j = i + 1;
      while (j < raw.size() && std::isalpha(static_cast<unsigned char>(raw[j]))) ++j;
      std::string word = raw.substr(i + 1, j - i - 1);
      auto it = kWords.find(word);
      if (it != kWords.end()) {
        out += it->second;
        i = j;
        if (i < raw.size() && raw[i] == ' ') ++i;
        continue;
      }
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    if (!keep_lines && (c == ' ' || c == '\t' || c == '\n')) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      ++i;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return Trim(out);
}

struct BibParser {
  explicit BibParser(const std::string& text) : s(text) {}
  const std::string& s;
  size_t i = 0;
  int line = 1;
  std::map<std::string, std::string> macros;
  std::string error;

  bool AtEnd() const { return i >= s.size(); }
  char Peek() const { return AtEnd() ? '\0' : s[i]; }
  void Advance() {
    if (s[i] == '\n') ++line;
    ++i;
  }
  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) Advance();
  }
  bool Fail(int at, const std::string& what) {
    error = "line " + std::to_string(at) + ": " + what;
    return false;
  }
  std::string Name() {
    std::string n;
    while (!AtEnd()) {
      char c = Peek();
      if (std::isalnum(static_cast<unsigned char>(c)) || std::string("_-:.+/'").find(c) != std::string::npos) {
        n.push_back(c);
        Advance();
      } else {
        break;
      }
    }
    return n;
  }
  // A braced group (the opening brace current); raw text without the outer braces.
  bool Braced(std::string* out, int entry_line, const std::string& what) {
    int depth = 0;
    Advance();
    while (!AtEnd()) {
      char c = Peek();
      if (c == '\\' && i + 1 < s.size()) {
        out->push_back(c);
        Advance();
        out->push_back(Peek());
        Advance();
        continue;
      }
      if (c == '{') ++depth;
      if (c == '}') {
        if (depth == 0) {
          Advance();
          return true;
        }
        --depth;
      }
      out->push_back(c);
      Advance();
    }
    return Fail(entry_line, what + ": a brace is not closed");
  }
  bool Quoted(std::string* out, int entry_line, const std::string& what) {
    int depth = 0;
    Advance();
    while (!AtEnd()) {
      char c = Peek();
      if (c == '{') ++depth;
      if (c == '}') --depth;
      if (c == '"' && depth == 0) {
        Advance();
        return true;
      }
      out->push_back(c);
      Advance();
    }
    return Fail(entry_line, what + ": a quote is not closed");
  }
  // value ( # value )*
  bool Value(std::string* out, int entry_line, const std::string& what) {
    for (;;) {
      SkipSpace();
      char c = Peek();
      if (c == '{') {
        if (!Braced(out, entry_line, what)) return false;
      } else if (c == '"') {
        if (!Quoted(out, entry_line, what)) return false;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
          out->push_back(Peek());
          Advance();
        }
      } else if (std::isalpha(static_cast<unsigned char>(c))) {
        std::string m = Lower(Name());
        auto it = macros.find(m);
        if (it == macros.end()) return Fail(line, what + ": the name " + m + " is not defined");
        *out += it->second;
      } else {
        return Fail(line, what + ": a value is missing");
      }
      SkipSpace();
      if (Peek() != '#') return true;
      Advance();
    }
  }
  // Skips a balanced body after @comment or @preamble.
  bool SkipBody(int at) {
    char open = Peek();
    char close = open == '(' ? ')' : '}';
    int depth = 0;
    while (!AtEnd()) {
      char c = Peek();
      Advance();
      if (c == open) ++depth;
      if (c == close && --depth == 0) return true;
    }
    return Fail(at, "the entry is not closed");
  }
  bool Parse(std::vector<BibEntry>* out) {
    for (int m = 0; m < 12; ++m) macros[kMonthMacros[m]] = kMonthNames[m];
    for (;;) {
      while (!AtEnd() && Peek() != '@') Advance();
      if (AtEnd()) return true;
      int at = line;
      Advance();
      SkipSpace();
      std::string type = Lower(Name());
      if (type.empty()) return Fail(at, "@ is not followed by an entry type");
      SkipSpace();
      if (Peek() != '{' && Peek() != '(') return Fail(at, "@" + type + " is not followed by { or (");
      if (type == "comment" || type == "preamble") {
        if (!SkipBody(at)) return false;
        continue;
      }
      char close = Peek() == '(' ? ')' : '}';
      Advance();
      SkipSpace();
      if (type == "string") {
        std::string name = Lower(Name());
        SkipSpace();
        if (name.empty() || Peek() != '=') return Fail(at, "@string: expected a name and =");
        Advance();
        std::string v;
        if (!Value(&v, at, "@string " + name)) return false;
        macros[name] = v;
        SkipSpace();
        if (Peek() != close) return Fail(at, "@string " + name + ": expected " + close);
        Advance();
        continue;
      }
      BibEntry e;
      e.type = type;
      e.line = at;
      while (!AtEnd() && Peek() != ',' && Peek() != close && !std::isspace(static_cast<unsigned char>(Peek()))) {
        e.key.push_back(Peek());
        Advance();
      }
      SkipSpace();
      std::string what = "entry " + (e.key.empty() ? "@" + type : e.key);
      if (e.key.empty()) return Fail(at, "@" + type + " has no key");
      for (;;) {
        SkipSpace();
        if (Peek() == close) {
          Advance();
          break;
        }
        if (Peek() != ',') return Fail(line, what + ": expected , or " + std::string(1, close));
        Advance();
        SkipSpace();
        if (Peek() == close) {
          Advance();
          break;
        }
        int field_line = line;
        std::string name = Lower(Name());
        if (name.empty()) return Fail(field_line, what + ": expected a field name");
        SkipSpace();
        if (Peek() != '=') return Fail(field_line, what + ": expected = after " + name);
        Advance();
        std::string raw;
        if (!Value(&raw, field_line, what + ", field " + name)) return false;
        e.fields.emplace_back(name, Unlatex(raw, name == "abstract"));
      }
      out->push_back(std::move(e));
    }
  }
};

}  // namespace

bool ParseBibtex(const std::string& text, std::vector<BibEntry>* out, std::string* error) {
  out->clear();
  BibParser p(text);
  if (p.Parse(out)) return true;
  *error = p.error;
  return false;
}

bool BibToArticle(const BibEntry& e, bool truncate, ArticleText* out, std::string* field, std::string* message) {
  *out = ArticleText();
  auto get = [&](const char* name) {
    const std::string* v = e.Get(name);
    return v ? *v : std::string();
  };
  out->magazine = get("journal");
  out->title = get("title");
  out->author = get("author");
  std::string pages = get("pages");
  size_t digits = 0;
  while (digits < pages.size() && std::isdigit(static_cast<unsigned char>(pages[digits]))) ++digits;
  out->page = digits > 0 ? pages.substr(0, digits) : pages;
  out->issue_month = get("month");
  out->issue_year = get("year");
  out->summary = get("abstract");
  out->catalog_group = get("catalog");
  out->catalog_number = get("catalognumber");
  out->deleted = Lower(get("deleted")) == "yes";
  std::vector<std::string> words;
  std::string kw = get("keywords");
  std::string word;
  for (size_t i = 0; i <= kw.size(); ++i) {
    if (i == kw.size() || kw[i] == ';' || kw[i] == ',') {
      if (!Trim(word).empty()) words.push_back(Trim(word));
      word.clear();
    } else {
      word.push_back(kw[i]);
    }
  }
  const std::string* category = e.Get("category");
  size_t next = 0;
  if (category) {
    out->category = *category;
    if (!words.empty() && Lower(words[0]) == Lower(*category)) next = 1;
  } else if (!words.empty()) {
    out->category = words[0];
    next = 1;
  }
  size_t keys = words.size() - next;
  if (keys > 5 && !truncate) {
    *field = "keywords";
    *message = std::to_string(keys) +
               " keywords besides the category; an article has 5 quick keys"
               " (--truncate keeps the first 5)";
    return false;
  }
  for (size_t k = 0; k < 5 && next + k < words.size(); ++k) out->keys[k] = words[next + k];
  return true;
}

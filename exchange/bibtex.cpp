// BibTeX entries written (balanced braces, the LaTeX special characters
// escaped) and read as reference managers write them (their LaTeX read as
// text in latex_text.cpp; biblatex's date and journaltitle).
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "exchange/formats.h"
#include "runtime/text.h"

namespace {

// Turns an article into a BibTeX entry and a BibTeX text back into articles. BibtexEntry escapes
// the field texts through Latex and Braced. Reading takes two steps: ParseBibtex runs a BibParser
// over the text and hands each finished BibEntry to a callback, then BibToArticle maps its fields
// to the article's numbered columns. The parser leaves keywords undecoded, because BibToArticle
// must split them while their braces still show which separators belong to a word. Line numbers
// travel with the fields into the result.
const char* const kMonthMacros[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
// In step with kMonthMacros: Parse defines macro m as name m, so month = mar is read as March.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// ---- Written ---------------------------------------------------------------------------

// A text as LaTeX that BibTeX reads with balanced braces: every character
// that LaTeX or BibTeX gives a meaning written as a command or escaped,
// and the ligatures that would change the text on reading (-- ``  '')
// broken with {}.
std::string Latex(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (c) {
      case '\\': out += "\\textbackslash{}"; break;
      case '{': out += "\\textbraceleft{}"; break;
      case '}': out += "\\textbraceright{}"; break;
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '~': out += "\\textasciitilde{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '`': out += "\\textasciigrave{}"; break;
      case '-':
      case '\'':
        out.push_back(c);
        // A pair is broken, so a--b becomes a-{}-b; a single hyphen stays as it is.
        if (next == c) out += "{}";
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Braced(const std::string& text) { return "{" + Latex(text) + "}"; }

}  // namespace

// The key is written as given, without escaping, so it must not be empty or hold a comma, blank or
// closing brace, where BibParser ends a key.
std::string BibtexEntry(const ArticleText& a, const std::string& key) {
  std::vector<std::pair<std::string, std::string>> f;
  auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) f.emplace_back(name, Braced(value));
  };
  add("journal", a.magazine);
  add("title", a.title);
  add("author", a.author);
  add("pages", a.page);
  if (!a.issue_month.empty()) {
    int m = std::atoi(a.issue_month.c_str());
    // A month number becomes the bare macro, 03 giving mar; a value outside 1 to 12 or one without
    // leading digits, such as Spring, is written as braced text.
    f.emplace_back("month", m >= 1 && m <= 12 ? kMonthMacros[m - 1] : Braced(a.issue_month));
  }
  add("year", a.issue_year);
  std::vector<std::string> words = ArticleKeywords(a);
  if (!words.empty()) {
    // A keyword that holds a separator is braced, so that it stays one.
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
      bool guard = words[i].find_first_of(",;") != std::string::npos;
      list += (i ? "; " : "") + std::string(guard ? "{" : "") + Latex(words[i]) + (guard ? "}" : "");
    }
    // The parts are escaped already; passing the list through Braced would escape the guarding
    // braces too.
    f.emplace_back("keywords", "{" + list + "}");
    // The category by name, also when there is none, so that the first
    // keyword is not taken for it on reading.
    f.emplace_back("category", Braced(a.category));
  }
  add("abstract", a.summary);
  add("catalog", a.catalog_group);
  add("catalognumber", a.catalog_number);
  if (a.deleted) add("deleted", "yes");
  std::string out = "@article{" + key;
  for (auto& [name, value] : f) out += ",\n  " + name + " = " + value;
  return out + "\n}\n\n";
}

// ---- Read: entries ---------------------------------------------------------------------------

const BibField* BibEntry::Field(const std::string& name) const {
  // Names must be given in lower case, as the parser stores them. If a field occurs twice, the
  // first one wins.
  for (const BibField& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

const std::string* BibEntry::Get(const std::string& name) const {
  const BibField* f = Field(name);
  return f ? &f->value : nullptr;
}

namespace {

// One pass over the text with i as the cursor. The reading methods start at the current character
// and leave the cursor behind what they took; a failure is put in error and passed up as false.
// The text is held by reference and must outlive the parser.
struct BibParser {
  explicit BibParser(const std::string& text) : s(text) {}
  const std::string& s;
  size_t i = 0;
  int line = 1;
  // Keys are in lower case; values stay undecoded until the field that uses them is decoded.
  std::map<std::string, std::string> macros;
  std::string error;

  bool AtEnd() const { return i >= s.size(); }
  char Peek() const { return AtEnd() ? '\0' : s[i]; }
  // Must not be called at the end. Lines are counted here alone, so the cursor has to move through
  // this method.
  void Advance() {
    if (s[i] == '\n') ++line;
    ++i;
  }
  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) Advance();
  }
  bool Fail(int at, const std::string& what) {
    error = std::to_string(at) + ": " + what;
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
    // {a {B} c} gives a {B} c: inner braces are kept and counted, so that the matching one ends
    // the value.
    int depth = 0;
    Advance();
    while (!AtEnd()) {
      char c = Peek();
      // A backslash takes the next character with it, so \} does not close the group. A lone
      // backslash at the end of the text falls through and leads to the error below.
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
      // A quote inside braces is text, as in "G{\"o}del"; at depth 0 a quote ends the value even
      // after a backslash.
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
    // Pieces are appended in turn: "a" # mar # 5 gives a{March}5. On success the cursor is on the
    // first character after the value that is neither blank nor #.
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
        std::string m = LowerAscii(Name());
        auto it = macros.find(m);
        if (it == macros.end()) return Fail(line, what + ": the name " + m + " is not defined");
        // A macro's value is text; its special characters are kept as such.
        *out += "{" + it->second + "}";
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
    // The opening character is still current and is counted by the loop, which brings depth to 1
    // before a closing one can end it. Brackets of the other kind are not counted, so a } inside
    // @comment( ... ) does not matter.
    int depth = 0;
    while (!AtEnd()) {
      char c = Peek();
      Advance();
      if (c == open) ++depth;
      if (c == close && --depth == 0) return true;
    }
    return Fail(at, "the entry is not closed");
  }
  bool Parse(const std::function<bool(BibEntry&&)>& each) {
    // Defined before the entries are read, so an @string of the same name replaces a month.
    for (int m = 0; m < 12; ++m) macros[kMonthMacros[m]] = kMonthNames[m];
    for (;;) {
      while (!AtEnd() && Peek() != '@') Advance();
      if (AtEnd()) return true;
      int at = line;
      Advance();
      SkipSpace();
      std::string type = LowerAscii(Name());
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
        std::string name = LowerAscii(Name());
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
      std::string what = "entry " + Shown(e.key);
      if (e.key.empty()) return Fail(at, "@" + type + " has no key");
      // Each round starts at a comma or at the close. The second test for the close, after the
      // comma, lets a trailing comma pass, as in {k, year = 1990,}.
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
        std::string name = LowerAscii(Name());
        if (name.empty()) return Fail(field_line, what + ": expected a field name");
        SkipSpace();
        if (Peek() != '=') return Fail(field_line, what + ": " + name + ": expected =");
        Advance();
        std::string raw;
        if (!Value(&raw, field_line, what + ": " + name)) return false;
        std::string value, problem;
        // keywords is stored with an empty value beside its raw text; BibToArticle decodes it word
        // by word.
        if (name != "keywords" && !BibText(raw, name == "abstract", &value, &problem))
          return Fail(field_line, what + ": " + name + ": " + problem);
        e.fields.push_back(BibField{name, value, field_line, raw});
      }
      // A callback that returns false stops the reading early, which still counts as success.
      if (!each(std::move(e))) return true;
    }
  }
};

}  // namespace

// On failure the entries before the one in error have already gone to each; error is left
// untouched on success.
bool ParseBibtex(const std::string& text, const std::function<bool(BibEntry&&)>& each, std::string* error) {
  BibParser p(text);
  if (p.Parse(each)) return true;
  *error = p.error;
  return false;
}

bool ParseBibtex(const std::string& text, std::vector<BibEntry>* out, std::string* error) {
  out->clear();
  return ParseBibtex(
      text,
      [out](BibEntry&& e) {
        out->push_back(std::move(e));
        return true;
      },
      error);
}

// Columns run from catalog at 0 to abstract at 14, with the category at 8 and the quick keys at 9
// to 13. Only the keywords can make it fail; field and message are set then and out is left part
// filled.
bool BibToArticle(const BibEntry& e, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored) {
  *out = SourceArticle();
  out->line = e.line;
  out->entry = e.key;
  ArticleText& a = out->text;
  // Notes the name and line of the field that filled column c; a missing field gives an empty text
  // and leaves both untouched.
  auto column = [&](int c, const BibField* f) {
    if (!f) return std::string();
    out->names[c] = InternName(f->name);
    out->lines[c] = f->line;
    return f->value;
  };
  // Chosen by presence, not content: an empty journal still hides journaltitle.
  auto first = [&](const char* x, const char* y) { return e.Field(x) ? e.Field(x) : e.Field(y); };
  a.magazine = column(2, first("journal", "journaltitle"));
  a.title = column(5, e.Field("title"));
  a.author = column(7, e.Field("author"));
  std::string pages = column(6, e.Field("pages"));
  // The first page is enough: 123--130 gives 123. Without a leading digit, as in S12, the text is
  // kept whole.
  size_t digits = 0;
  while (digits < pages.size() && std::isdigit(static_cast<unsigned char>(pages[digits]))) ++digits;
  a.page = digits > 0 ? pages.substr(0, digits) : pages;
  a.issue_month = column(3, e.Field("month"));
  a.issue_year = column(4, e.Field("year"));
  if (const BibField* date = e.Field("date")) {
    // biblatex: YYYY, YYYY-MM or YYYY-MM-DD (a range: its start).
    std::string d = date->value.substr(0, date->value.find('/'));
    // From 2019-05-17/2020 the start 2019-05-17 is left, then y is 2019 and m is 05; a bare 2019
    // leaves m empty.
    std::string y = d.substr(0, d.find('-'));
    std::string m = d.find('-') == std::string::npos ? "" : d.substr(d.find('-') + 1);
    m = m.substr(0, m.find('-'));
    // The year and month fields go before date; a column is credited to date only when date filled
    // it.
    if (a.issue_year.empty()) {
      a.issue_year = y;
      out->names[4] = "date";
      out->lines[4] = date->line;
    }
    if (a.issue_month.empty() && !m.empty()) {
      a.issue_month = m;
      out->names[3] = "date";
      out->lines[3] = date->line;
    }
  }
  a.summary = column(14, e.Field("abstract"));
  a.catalog_group = column(0, e.Field("catalog"));
  a.catalog_number = column(1, e.Field("catalognumber"));
  a.deleted = LowerAscii(e.Get("deleted") ? *e.Get("deleted") : "") == "yes";

  // Keywords: split at ; or , outside braces, each then read as text.
  std::vector<std::string> words;
  const BibField* kw = e.Field("keywords");
  if (kw) {
    std::string word;
    int depth = 0;
    const std::string& src = kw->raw.empty() ? kw->value : kw->raw;
    for (size_t i = 0; i <= src.size(); ++i) {
      // A separator is added after the last character, so that the last word is closed by the same
      // code as the others.
      char c = i < src.size() ? src[i] : ';';
      if (c == '\\' && i + 1 < src.size()) {
        word.push_back(c);
        word.push_back(src[++i]);
        continue;
      }
      if (c == '{') ++depth;
      if (c == '}') --depth;
      // {x, y}; z is cut at the semicolon but not at the comma, which lies at depth 1.
      if (depth == 0 && (c == ';' || c == ',')) {
        std::string text, problem;
        if (!BibText(word, false, &text, &problem)) {
          *field = "keywords";
          *message = problem;
          return false;
        }
        if (!text.empty()) words.push_back(text);
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    // Done before the category is looked up, since a category field then overwrites column 8 with
    // its own name and line.
    for (int c = 8; c <= 13; ++c) out->names[c] = "keywords", out->lines[c] = kw->line;
  }
  const BibField* category = e.Field("category");
  size_t next = 0;
  if (category) {
    a.category = column(8, category);
    // A first keyword equal to the category, case aside, is skipped so that it does not also take
    // a quick key.
    if (!words.empty() && LowerAscii(words[0]) == LowerAscii(category->value)) next = 1;
  } else if (!words.empty()) {
    a.category = words[0];
    next = 1;
  }
  // Seven words of which the first is the category leave 6 keys, which is refused unless truncate
  // is set.
  size_t keys = words.size() - next;
  if (keys > 5 && !truncate) {
    *field = "keywords";
    *message = std::to_string(keys) +
               " keywords besides the category; an article has 5 quick keys"
               " (--truncate keeps the first 5)";
    return false;
  }
  for (size_t k = 0; k < 5 && next + k < words.size(); ++k) a.keys[k] = words[next + k];

  // Must list the fields read above; one left out would be reported as ignored although it was
  // used.
  static const std::set<std::string> kRead = {"journal",  "journaltitle", "title",         "author",   "pages",
                                              "month",    "year",         "date",          "keywords", "category",
                                              "abstract", "catalog",      "catalognumber", "deleted"};
  if (ignored) {
    std::set<std::string> seen;
    for (const BibField& f : e.fields)
      if (!kRead.count(f.name) && seen.insert(f.name).second) ignored->Add(f.name);
  }
  return true;
}

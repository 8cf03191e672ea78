// BibTeX entries written (balanced braces, the LaTeX special characters
// escaped) and read (as reference managers write them: accents, formatting
// commands, dashes and TeX quotes resolved; biblatex's date and journaltitle).
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "exchange/formats.h"
#include "platform/terminal.h"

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

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

const char* const kMonthMacros[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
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
        if (next == c) out += "{}";
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Braced(const std::string& text) { return "{" + Latex(text) + "}"; }

// The quick keys and the category, in keyword order.
std::vector<std::string> Keywords(const ArticleText& a) {
  std::vector<std::string> words;
  if (!a.category.empty()) words.push_back(a.category);
  for (const std::string& k : a.keys)
    if (!k.empty()) words.push_back(k);
  return words;
}

}  // namespace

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
    f.emplace_back("month", m >= 1 && m <= 12 ? kMonthMacros[m - 1] : Braced(a.issue_month));
  }
  add("year", a.issue_year);
  std::vector<std::string> words = Keywords(a);
  if (!words.empty()) {
    // A keyword that holds a separator is braced, so that it stays one.
    std::string list;
    for (size_t i = 0; i < words.size(); ++i) {
      bool guard = words[i].find_first_of(",;") != std::string::npos;
      list += (i ? "; " : "") + std::string(guard ? "{" : "") + Latex(words[i]) + (guard ? "}" : "");
    }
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

// ---- Read: LaTeX to text -------------------------------------------------------------------

namespace {

// An accent command's combining mark.
char32_t AccentMark(const std::string& accent) {
  static const std::map<std::string, char32_t> kMarks = {
      {"\"", 0x308}, {"'", 0x301}, {"`", 0x300}, {"^", 0x302}, {"~", 0x303}, {"=", 0x304}, {".", 0x307}, {"c", 0x327},
      {"v", 0x30C},  {"u", 0x306}, {"H", 0x30B}, {"k", 0x328}, {"r", 0x30A}, {"d", 0x323}, {"b", 0x331}};
  auto it = kMarks.find(accent);
  return it == kMarks.end() ? 0 : it->second;
}

// Letter + mark as one character where Unicode has one beyond Latin-1 (the
// Latin-1 ones ComposeLetters makes).
void AppendAccented(std::string* out, const std::string& base, char32_t mark) {
  static const std::map<std::pair<std::string, char32_t>, char32_t> kExtended = {
      {{"c", 0x30C}, 0x10D}, {{"C", 0x30C}, 0x10C}, {{"s", 0x30C}, 0x161}, {{"S", 0x30C}, 0x160}, {{"z", 0x30C}, 0x17E},
      {{"Z", 0x30C}, 0x17D}, {{"r", 0x30C}, 0x159}, {{"R", 0x30C}, 0x158}, {{"e", 0x30C}, 0x11B}, {{"E", 0x30C}, 0x11A},
      {{"n", 0x30C}, 0x148}, {{"N", 0x30C}, 0x147}, {{"c", 0x301}, 0x107}, {{"C", 0x301}, 0x106}, {{"n", 0x301}, 0x144},
      {{"N", 0x301}, 0x143}, {{"s", 0x301}, 0x15B}, {{"S", 0x301}, 0x15A}, {{"z", 0x301}, 0x17A}, {{"Z", 0x301}, 0x179},
      {{"z", 0x307}, 0x17C}, {{"Z", 0x307}, 0x17B}, {{"o", 0x30B}, 0x151}, {{"O", 0x30B}, 0x150}, {{"u", 0x30B}, 0x171},
      {{"U", 0x30B}, 0x170}, {{"a", 0x328}, 0x105}, {{"A", 0x328}, 0x104}, {{"e", 0x328}, 0x119}, {{"E", 0x328}, 0x118},
      {{"g", 0x306}, 0x11F}, {{"G", 0x306}, 0x11E}, {{"s", 0x327}, 0x15F}, {{"S", 0x327}, 0x15E}, {{"a", 0x306}, 0x103},
      {{"A", 0x306}, 0x102}, {{"u", 0x30A}, 0x16F}, {{"U", 0x30A}, 0x16E}, {{"I", 0x307}, 0x130}, {{"a", 0x304}, 0x101},
      {{"A", 0x304}, 0x100}, {{"e", 0x304}, 0x113}, {{"E", 0x304}, 0x112}, {{"i", 0x304}, 0x12B}, {{"I", 0x304}, 0x12A},
      {{"o", 0x304}, 0x14D}, {{"O", 0x304}, 0x14C}, {{"u", 0x304}, 0x16B}, {{"U", 0x304}, 0x16A}};
  auto it = kExtended.find({base, mark});
  if (it != kExtended.end()) {
    pc::AppendUtf8(out, it->second);
    return;
  }
  std::string pair = base;
  pc::AppendUtf8(&pair, mark);
  *out += ComposeLetters(pair);
}

// Commands that stand for a text of their own.
const std::map<std::string, std::string>& Symbols() {
  static const std::map<std::string, std::string> kSymbols = {{"ss", "\u00DF"},
                                                              {"o", "\u00F8"},
                                                              {"O", "\u00D8"},
                                                              {"l", "\u0142"},
                                                              {"L", "\u0141"},
                                                              {"ae", "\u00E6"},
                                                              {"AE", "\u00C6"},
                                                              {"oe", "\u0153"},
                                                              {"OE", "\u0152"},
                                                              {"aa", "\u00E5"},
                                                              {"AA", "\u00C5"},
                                                              {"i", "\u0131"},
                                                              {"j", "\u0237"},
                                                              {"S", "\u00A7"},
                                                              {"P", "\u00B6"},
                                                              {"pounds", "\u00A3"},
                                                              {"copyright", "\u00A9"},
                                                              {"dag", "\u2020"},
                                                              {"textbackslash", "\\"},
                                                              {"textbraceleft", "{"},
                                                              {"textbraceright", "}"},
                                                              {"textasciitilde", "~"},
                                                              {"textasciicircum", "^"},
                                                              {"textasciigrave", "`"},
                                                              {"textunderscore", "_"},
                                                              {"textbar", "|"},
                                                              {"textless", "<"},
                                                              {"textgreater", ">"},
                                                              {"textquotedbl", "\""},
                                                              {"textquotesingle", "'"},
                                                              {"textquoteleft", "\u2018"},
                                                              {"textquoteright", "\u2019"},
                                                              {"textquotedblleft", "\u201C"},
                                                              {"textquotedblright", "\u201D"},
                                                              {"textendash", "\u2013"},
                                                              {"textemdash", "\u2014"},
                                                              {"ldots", "\u2026"},
                                                              {"dots", "\u2026"},
                                                              {"textellipsis", "\u2026"},
                                                              {"textdegree", "\u00B0"},
                                                              {"textregistered", "\u00AE"},
                                                              {"texttrademark", "\u2122"},
                                                              {"textexclamdown", "\u00A1"},
                                                              {"textquestiondown", "\u00BF"},
                                                              {"guillemotleft", "\u00AB"},
                                                              {"guillemotright", "\u00BB"},
                                                              {"textsection", "\u00A7"},
                                                              {"textparagraph", "\u00B6"},
                                                              {"textperiodcentered", "\u00B7"},
                                                              {"textonehalf", "\u00BD"},
                                                              {"textonequarter", "\u00BC"},
                                                              {"textyen", "\u00A5"},
                                                              {"textcent", "\u00A2"},
                                                              {"textsterling", "\u00A3"},
                                                              {"LaTeX", "LaTeX"},
                                                              {"TeX", "TeX"},
                                                              {"BibTeX", "BibTeX"},
                                                              {"LaTeXe", "LaTeX2e"},
                                                              {"alpha", "\u03B1"},
                                                              {"beta", "\u03B2"},
                                                              {"pi", "\u03C0"},
                                                              {"mu", "\u00B5"},
                                                              {"Sigma", "\u03A3"},
                                                              {"sigma", "\u03C3"},
                                                              {"tau", "\u03C4"},
                                                              {"Phi", "\u03A6"},
                                                              {"Theta", "\u0398"},
                                                              {"Omega", "\u03A9"},
                                                              {"delta", "\u03B4"},
                                                              {"infty", "\u221E"},
                                                              {"pm", "\u00B1"},
                                                              {"geq", "\u2265"},
                                                              {"leq", "\u2264"},
                                                              {"div", "\u00F7"},
                                                              {"approx", "\u2248"},
                                                              {"cdot", "\u00B7"},
                                                              {"times", "x"},
                                                              {"ge", "\u2265"},
                                                              {"le", "\u2264"},
                                                              {"quad", " "},
                                                              {"qquad", " "},
                                                              {"enspace", " "},
                                                              {"thinspace", " "},
                                                              {"space", " "}};
  return kSymbols;
}

// Commands whose braced argument is kept as text.
const std::set<std::string>& TextCommands() {
  static const std::set<std::string> kText = {
      "textbf", "textit",          "emph",          "textsc",     "texttt",    "textsl",        "textrm",
      "textsf", "textup",          "textmd",        "textnormal", "underline", "mbox",          "hbox",
      "text",   "textsuperscript", "textsubscript", "uppercase",  "lowercase", "MakeUppercase", "MakeLowercase",
      "nocase", "NoCaseChange",    "ensuremath",    "mathrm",     "mathit",    "mathbf",        "mathsf",
      "mathtt", "protect",         "relax"};
  return kText;
}

// Commands that only switch the type and give no text.
const std::set<std::string>& Switches() {
  static const std::set<std::string> kSwitches = {
      "em",         "it",         "bf",      "sl",       "sc",       "tt",           "rm",       "sf",
      "normalfont", "upshape",    "itshape", "bfseries", "scshape",  "mdseries",     "ttfamily", "sffamily",
      "rmfamily",   "slshape",    "small",   "large",    "Large",    "LARGE",        "tiny",     "footnotesize",
      "scriptsize", "normalsize", "huge",    "Huge",     "noopsort", "ignorespaces", "unskip",   "frenchspacing",
      "nobreak",    "allowbreak"};
  return kSwitches;
}

struct Unlatex {
  const std::string& s;
  bool keep_lines;
  std::string out;
  std::string error;
  size_t i = 0;

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }
  void Blank() {
    if (!out.empty() && out.back() != ' ' && out.back() != '\n') out.push_back(' ');
  }
  void SkipBlanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // The braced group at i (its text, braces removed), or one character.
  bool Argument(std::string* arg) {
    SkipBlanks();
    if (i >= s.size()) return Fail("a command lacks its argument");
    if (s[i] != '{') {
      if (s[i] == '\\') {
        size_t j = i + 1;
        while (j < s.size() && IsLetter(s[j])) ++j;
        *arg = s.substr(i, j - i);
        i = j;
        return true;
      }
      *arg = s.substr(i, 1);
      ++i;
      return true;
    }
    size_t start = ++i;
    int depth = 0;
    for (; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        ++i;
      } else if (s[i] == '{') {
        ++depth;
      } else if (s[i] == '}') {
        if (depth-- == 0) break;
      }
    }
    *arg = s.substr(start, i - start);
    if (i < s.size()) ++i;
    return true;
  }
  // The text of an argument, resolved on its own.
  bool Sub(const std::string& arg, std::string* text) {
    Unlatex inner{arg, keep_lines, {}, {}};
    if (!inner.Run()) return Fail(inner.error);
    *text = inner.out;
    return true;
  }
  bool Accent(const std::string& accent) {
    std::string arg;
    if (!Argument(&arg)) return false;
    std::string base;
    std::string a = Trim(arg);
    if (a == "\\i" || a == "i") {
      base = "i";
    } else if (a == "\\j" || a == "j") {
      base = "j";
    } else if (a.size() == 1 && IsLetter(a[0])) {
      base = a;
    } else if (a.empty()) {
      // \'{} : the accent alone.
      static const std::map<std::string, std::string> kAlone = {
          {"\"", "\u00A8"}, {"'", "\u00B4"}, {"`", "`"}, {"^", "^"}, {"~", "~"}, {"=", "\u00AF"}, {"c", "\u00B8"}};
      auto it = kAlone.find(accent);
      if (it == kAlone.end()) return Fail("the accent \\" + accent + " has no letter");
      out += it->second;
      return true;
    } else {
      std::string text;
      if (!Sub(arg, &text)) return false;
      if (text.empty()) return Fail("the accent \\" + accent + " has no letter");
      // The accent goes on the first character of a longer argument.
      size_t first = 1;
      while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
      AppendAccented(&out, text.substr(0, first), AccentMark(accent));
      out += text.substr(first);
      return true;
    }
    AppendAccented(&out, base, AccentMark(accent));
    return true;
  }
  bool Command() {
    // s[i] is the backslash.
    ++i;
    if (i >= s.size()) {
      out.push_back('\\');
      return true;
    }
    char c = s[i];
    if (!IsLetter(c)) {
      ++i;
      std::string one(1, c);
      if (AccentMark(one) != 0) return Accent(one);
      switch (c) {
        case '{':
        case '}':
        case '&':
        case '%':
        case '$':
        case '#':
        case '_': out.push_back(c); return true;
        case ' ':
        case ',':
        case ';':
        case ':': Blank(); return true;
        case '!':
        case '-':
        case '/':
        case '@': return true;
        case '\\':
          if (keep_lines)
            out.push_back('\n');
          else
            Blank();
          return true;
        default: return Fail("the LaTeX command \\" + one + " has no text form");
      }
    }
    size_t start = i;
    while (i < s.size() && IsLetter(s[i])) ++i;
    std::string name = s.substr(start, i - start);
    if (name.size() == 1 && AccentMark(name) != 0 && name != "o" && name != "i") return Accent(name);
    auto symbol = Symbols().find(name);
    if (symbol != Symbols().end()) {
      // A control word swallows the blanks after it; {} ends it too.
      SkipBlanks();
      if (i + 1 < s.size() && s[i] == '{' && s[i + 1] == '}') i += 2;
      out += symbol->second;
      return true;
    }
    if (Switches().count(name)) {
      SkipBlanks();
      return true;
    }
    if (TextCommands().count(name)) {
      std::string arg, text;
      if (!Argument(&arg) || !Sub(arg, &text)) return false;
      out += text;
      return true;
    }
    if (name == "url" || name == "path" || name == "doi") {
      std::string arg;
      if (!Argument(&arg)) return false;
      out += arg;  // verbatim
      return true;
    }
    if (name == "href") {
      std::string url, arg, text;
      if (!Argument(&url) || !Argument(&arg) || !Sub(arg, &text)) return false;
      out += text;
      return true;
    }
    if (name == "enquote") {
      std::string arg, text;
      if (!Argument(&arg) || !Sub(arg, &text)) return false;
      out += "\u201C" + text + "\u201D";
      return true;
    }
    if (name == "par" || name == "newline" || name == "linebreak") {
      SkipBlanks();
      if (keep_lines)
        out.push_back('\n');
      else
        Blank();
      return true;
    }
    return Fail("the LaTeX command \\" + name + " has no text form");
  }
  bool Run() {
    while (i < s.size()) {
      char c = s[i];
      char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if (c == '{' || c == '}' || c == '$') {
        ++i;
      } else if (c == '\\') {
        if (!Command()) return false;
      } else if (c == '~') {
        out.push_back(' ');
        ++i;
      } else if (c == '-' && next == '-') {
        bool em = i + 2 < s.size() && s[i + 2] == '-';
        out += em ? "\u2014" : "\u2013";
        i += em ? 3 : 2;
      } else if (c == '`') {
        bool two = next == '`';
        out += two ? "\u201C" : "\u2018";
        i += two ? 2 : 1;
      } else if (c == '\'' && next == '\'') {
        out += "\u201D";
        i += 2;
      } else if (c == '\r') {
        ++i;
      } else if (!keep_lines && (c == ' ' || c == '\t' || c == '\n')) {
        Blank();
        ++i;
      } else {
        out.push_back(c);
        ++i;
      }
    }
    return true;
  }
};

}  // namespace

bool BibText(const std::string& raw, bool keep_lines, std::string* out, std::string* error) {
  Unlatex u{raw, keep_lines, {}, {}};
  if (!u.Run()) {
    *error = u.error;
    return false;
  }
  if (keep_lines) {
    size_t end = u.out.find_last_not_of(" \t\r\n");
    *out = end == std::string::npos ? "" : u.out.substr(0, end + 1);
    size_t start = out->find_first_not_of("\r\n");
    *out = start == std::string::npos ? "" : out->substr(start);
  } else {
    *out = Trim(u.out);
  }
  return true;
}

// ---- Read: entries ---------------------------------------------------------------------------

const BibField* BibEntry::Field(const std::string& name) const {
  for (const BibField& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

const std::string* BibEntry::Get(const std::string& name) const {
  const BibField* f = Field(name);
  return f ? &f->value : nullptr;
}

namespace {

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
      std::string what = "entry " + Shown(e.key);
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
        if (Peek() != '=') return Fail(field_line, what + ": " + name + ": expected =");
        Advance();
        std::string raw;
        if (!Value(&raw, field_line, what + ": " + name)) return false;
        std::string value, problem;
        if (name != "keywords" && !BibText(raw, name == "abstract", &value, &problem))
          return Fail(field_line, what + ": " + name + ": " + problem);
        e.fields.push_back(BibField{name, value, field_line, raw});
      }
      if (!each(std::move(e))) return true;
    }
  }
};

}  // namespace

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

bool BibToArticle(const BibEntry& e, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored) {
  *out = SourceArticle();
  out->line = e.line;
  out->entry = e.key;
  ArticleText& a = out->text;
  auto column = [&](int c, const BibField* f) {
    if (!f) return std::string();
    out->names[c] = InternName(f->name);
    out->lines[c] = f->line;
    return f->value;
  };
  auto first = [&](const char* x, const char* y) { return e.Field(x) ? e.Field(x) : e.Field(y); };
  a.magazine = column(2, first("journal", "journaltitle"));
  a.title = column(5, e.Field("title"));
  a.author = column(7, e.Field("author"));
  std::string pages = column(6, e.Field("pages"));
  size_t digits = 0;
  while (digits < pages.size() && std::isdigit(static_cast<unsigned char>(pages[digits]))) ++digits;
  a.page = digits > 0 ? pages.substr(0, digits) : pages;
  a.issue_month = column(3, e.Field("month"));
  a.issue_year = column(4, e.Field("year"));
  if (const BibField* date = e.Field("date")) {
    // biblatex: YYYY, YYYY-MM or YYYY-MM-DD (a range: its start).
    std::string d = date->value.substr(0, date->value.find('/'));
    std::string y = d.substr(0, d.find('-'));
    std::string m = d.find('-') == std::string::npos ? "" : d.substr(d.find('-') + 1);
    m = m.substr(0, m.find('-'));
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
  a.deleted = Lower(e.Get("deleted") ? *e.Get("deleted") : "") == "yes";

  // Keywords: split at ; or , outside braces, each then read as text.
  std::vector<std::string> words;
  const BibField* kw = e.Field("keywords");
  if (kw) {
    std::string word;
    int depth = 0;
    const std::string& src = kw->raw.empty() ? kw->value : kw->raw;
    for (size_t i = 0; i <= src.size(); ++i) {
      char c = i < src.size() ? src[i] : ';';
      if (c == '\\' && i + 1 < src.size()) {
        word.push_back(c);
        word.push_back(src[++i]);
        continue;
      }
      if (c == '{') ++depth;
      if (c == '}') --depth;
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
    for (int c = 8; c <= 13; ++c) out->names[c] = "keywords", out->lines[c] = kw->line;
  }
  const BibField* category = e.Field("category");
  size_t next = 0;
  if (category) {
    a.category = column(8, category);
    if (!words.empty() && Lower(words[0]) == Lower(category->value)) next = 1;
  } else if (!words.empty()) {
    a.category = words[0];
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
  for (size_t k = 0; k < 5 && next + k < words.size(); ++k) a.keys[k] = words[next + k];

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

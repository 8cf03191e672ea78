// LaTeX as reference managers write it in BibTeX values, read as text:
// accent commands, letters and symbols, formatting commands that keep their
// text, dashes, TeX quotes and ties. A command with no text form is an
// error.
#include <cctype>
#include <map>
#include <set>

#include "exchange/formats.h"
#include "runtime/text.h"
#include "platform/terminal.h"

namespace {

// Turns a BibTeX value with LaTeX in it into plain text, reading from left to right. BibText sets
// up an Unlatex, whose Run copies ordinary bytes, converts dashes, quotes and blanks, and hands
// each backslash to Command. Command tries the name as an accent, a symbol, a type switch and a
// text command in turn, and reads what it needs through Argument. Arguments that may hold LaTeX
// themselves are resolved by Sub in a fresh Unlatex. The methods share the read position i and the
// output out, and a false return leaves its message in error and ends the reading.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

namespace {

// An accent command's combining mark.
char32_t AccentMark(const std::string& accent) {
  // Keys are the command names without the backslash, both signs and single letters.
  static const std::map<std::string, char32_t> kMarks = {
      {"\"", 0x308}, {"'", 0x301}, {"`", 0x300}, {"^", 0x302}, {"~", 0x303}, {"=", 0x304}, {".", 0x307}, {"c", 0x327},
      {"v", 0x30C},  {"u", 0x306}, {"H", 0x30B}, {"k", 0x328}, {"r", 0x30A}, {"d", 0x323}, {"b", 0x331}};
  auto it = kMarks.find(accent);
  // 0 means "not an accent"; Command relies on this to tell accents from other commands.
  return it == kMarks.end() ? 0 : it->second;
}

// Letter + mark as one character where Unicode has one beyond Latin-1 (the
// Latin-1 ones ComposeLetters makes).
void AppendAccented(std::string* out, const std::string& base, char32_t mark) {
  // Looked up by base letter and combining mark together: "c" with 0x30C gives the one character
  // 0x10D. A new entry needs both halves of the key.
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
  // Unicode puts a combining mark after its letter, so the pair is built in that order before it
  // goes to ComposeLetters. An "e" with 0x301 takes this way, as the table has no entry for it.
  std::string pair = base;
  pc::AppendUtf8(&pair, mark);
  *out += ComposeLetters(pair);
}

// Commands that stand for a text of their own.
const std::map<std::string, std::string>& Symbols() {
  // Keys are names without the backslash and are case-sensitive: "o" and "O" are different
  // letters. A name must not also be an accent, since Command tries the accents first.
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
  // These names lead Command to read one argument and resolve it, so commands nested in it are
  // converted too.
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
  // Command drops these names and the blanks after them but reads no argument; the text that
  // follows is handled by Run as usual.
  static const std::set<std::string> kSwitches = {
      "em",         "it",         "bf",      "sl",       "sc",       "tt",           "rm",       "sf",
      "normalfont", "upshape",    "itshape", "bfseries", "scshape",  "mdseries",     "ttfamily", "sffamily",
      "rmfamily",   "slshape",    "small",   "large",    "Large",    "LARGE",        "tiny",     "footnotesize",
      "scriptsize", "normalsize", "huge",    "Huge",     "noopsort", "ignorespaces", "unskip",   "frenchspacing",
      "nobreak",    "allowbreak"};
  return kSwitches;
}

// One reading of one text. Run, Command and Argument all move the same i forward, and each leaves
// it just after what it has used. An object serves for a single text, since neither i nor out is
// reset.
struct Unlatex {
  // A reference, not a copy: the text must outlive this object. Both places that build an Unlatex
  // pass a string that lives through the call to Run.
  const std::string& s;
  // When set, line ends and runs of blanks stay as they are, and the line-breaking commands write
  // a line end; otherwise they become blanks.
  bool keep_lines;
  std::string out;
  std::string error;
  // Next byte to read. It comes last so that the brace initializers, which give only the four
  // members before it, leave it at 0.
  size_t i = 0;

  // Returns false so that a caller can record the message and give up in one statement.
  bool Fail(const std::string& what) {
    error = what;
    return false;
  }
  // Writes a blank only where one is due: not at the start of the output, nor after another blank
  // or a line end. This folds a run of blanks into one.
  void Blank() {
    if (!out.empty() && out.back() != ' ' && out.back() != '\n') out.push_back(' ');
  }
  void SkipBlanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // The braced group at i (its text, braces removed), or one character.
  bool Argument(std::string* arg) {
    // TeX allows blanks between a command and its argument, so "\textbf {x}" reads the same as
    // "\textbf{x}".
    SkipBlanks();
    if (i >= s.size()) return Fail("a command lacks its argument");
    if (s[i] != '{') {
      if (s[i] == '\\') {
        // A command as argument is taken whole with its backslash, so for "\'\i" the argument is
        // "\i", which Accent recognizes.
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
    // Counts the groups opened inside this one. In "{a{b}c}" the inner brace raises it to 1 and
    // its partner brings it back to 0, so the last brace ends the group and the argument is
    // "a{b}c".
    int depth = 0;
    for (; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        // Steps over the escaped character, so that "\}" inside the group does not close it.
        ++i;
      } else if (s[i] == '{') {
        ++depth;
      } else if (s[i] == '}') {
        if (depth-- == 0) break;
      }
    }
    *arg = s.substr(start, i - start);
    // Steps past the closing brace. A group that is never closed runs to the end of the text,
    // where there is no brace to step past.
    if (i < s.size()) ++i;
    return true;
  }
  // The text of an argument, resolved on its own.
  bool Sub(const std::string& arg, std::string* text) {
    // The inner object has its own position and output, so the outer ones stay untouched until the
    // caller appends the result. Its failure message is passed on unchanged.
    Unlatex inner{arg, keep_lines, {}, {}};
    if (!inner.Run()) return Fail(inner.error);
    *text = inner.out;
    return true;
  }
  // Called only with a name for which AccentMark gives a mark; Command checks this first. The
  // argument decides the form: a single letter, nothing at all, or a longer text.
  bool Accent(const std::string& accent) {
    std::string arg;
    if (!Argument(&arg)) return false;
    std::string base;
    std::string a = TrimSpace(arg);
    if (a == "\\i" || a == "i") {
      // The dotless letter is written in LaTeX only to make room for the accent, so the plain
      // letter is the base. "\=\i" thus becomes "i" with 0x304, which the table turns into 0x12B.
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
      // Accents with no standalone sign in the table, such as "\v{}", are an error.
      if (it == kAlone.end()) return Fail("the accent \\" + accent + " has no letter");
      out += it->second;
      return true;
    } else {
      std::string text;
      if (!Sub(arg, &text)) return false;
      // An argument can hold something and still give no text, as "{\em}" does, which leaves
      // nothing to put the accent on.
      if (text.empty()) return Fail("the accent \\" + accent + " has no letter");
      // The accent goes on the first character of a longer argument.
      size_t first = 1;
      while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
      // The first character is its lead byte and the UTF-8 continuation bytes after it. For
      // "\'{ab}" the mark goes on "a" and "b" follows bare; for "\'{\o}" both bytes of the letter
      // are kept together.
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
      // A backslash at the very end of the text names no command and is kept as it is.
      out.push_back('\\');
      return true;
    }
    char c = s[i];
    if (!IsLetter(c)) {
      // A command made of a sign is exactly one character long, so i moves past it here, before
      // Accent or the cases below go on.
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
        // Escaped signs stand for themselves. Run would drop a bare brace or dollar sign, so this
        // is how they reach the output.
        case '_': out.push_back(c); return true;
        case ' ':
        case ',':
        case ';':
        // Spacing commands of differing widths all give one ordinary blank, merged with a blank
        // already there.
        case ':': Blank(); return true;
        case '!':
        case '-':
        case '/':
        // Hints for spacing and hyphenation leave no trace: "co\-op" gives "coop".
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
      // Only the empty pair is taken here. In "\LaTeX{} book" it protects the blank after it,
      // giving "LaTeX book", while in "Stra\ss e" the blank merely ends the name and is dropped.
      if (i + 1 < s.size() && s[i] == '{' && s[i + 1] == '}') i += 2;
      out += symbol->second;
      return true;
    }
    if (Switches().count(name)) {
      // The blank only ends the name: "{\em word}" gives "word", its braces being dropped by Run.
      SkipBlanks();
      return true;
    }
    if (TextCommands().count(name)) {
      std::string arg, text;
      // Argument moves i past the group before Sub works on the copy, so reading goes on behind
      // it.
      if (!Argument(&arg) || !Sub(arg, &text)) return false;
      out += text;
      return true;
    }
    if (name == "url" || name == "path" || name == "doi") {
      std::string arg;
      if (!Argument(&arg)) return false;
      // Not passed through Sub, so signs that mean something in LaTeX, such as "~" or "--", stay
      // as written in the address.
      out += arg;  // verbatim
      return true;
    }
    if (name == "href") {
      std::string url, arg, text;
      // The address is read only to move past it; the output gets the second argument, the visible
      // text.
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
      // With keep_lines this also takes the line end that often follows the command in the source,
      // so "a\par" and "b" on the next line are parted by one line end, not two.
      SkipBlanks();
      if (keep_lines)
        out.push_back('\n');
      else
        Blank();
      return true;
    }
    return Fail("the LaTeX command \\" + name + " has no text form");
  }
  // Each branch moves i forward by at least one byte, or lets Command do so, which is what ends
  // the loop. On failure out holds the text up to that point, and the callers do not use it.
  bool Run() {
    while (i < s.size()) {
      char c = s[i];
      // The zero byte stands in at the end of the text, so the tests for doubled signs need no
      // bounds check of their own.
      char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if (c == '{' || c == '}' || c == '$') {
        // Grouping braces and math signs are dropped without being matched, and what they enclose
        // is read like other text: "$\alpha$" gives the letter alone.
        ++i;
      } else if (c == '\\') {
        if (!Command()) return false;
      } else if (c == '~') {
        out.push_back(' ');
        ++i;
      } else if (c == '-' && next == '-') {
        // The longest dash wins: "1--5" gets an en dash and "---" an em dash. Of four hyphens,
        // three make an em dash and the last stays a hyphen.
        bool em = i + 2 < s.size() && s[i + 2] == '-';
        out += em ? "\u2014" : "\u2013";
        i += em ? 3 : 2;
      } else if (c == '`') {
        bool two = next == '`';
        out += two ? "\u201C" : "\u2018";
        i += two ? 2 : 1;
      } else if (c == '\'' && next == '\'') {
        // Only a doubled apostrophe closes a quotation; a single one falls through to the last
        // branch and stays, as in "don't".
        out += "\u201D";
        i += 2;
      } else if (c == '\r') {
        // Dropped in both modes, so a Windows line end comes out as a plain line end when lines
        // are kept.
        ++i;
      } else if (!keep_lines && (c == ' ' || c == '\t' || c == '\n')) {
        Blank();
        ++i;
      } else {
        // Copies byte by byte. This keeps UTF-8 whole, because the signs tested above are ASCII
        // and cannot occur inside a longer character.
        out.push_back(c);
        ++i;
      }
    }
    return true;
  }
};

}  // namespace

// Converts one raw value. On failure *error gets the message and *out is not touched; on success
// *error is not touched.
bool BibText(const std::string& raw, bool keep_lines, std::string* out, std::string* error) {
  Unlatex u{raw, keep_lines, {}, {}};
  if (!u.Run()) {
    *error = u.error;
    return false;
  }
  if (keep_lines) {
    // Blanks and line ends are cut at the end, but only line ends at the start, so the first line
    // keeps its indent: a line end, two blanks, "a" and a blank become two blanks and "a".
    size_t end = u.out.find_last_not_of(" \t\r\n");
    *out = end == std::string::npos ? "" : u.out.substr(0, end + 1);
    // Searches the text already cut at its end. If that left nothing, the search finds nothing and
    // the result stays empty.
    size_t start = out->find_first_not_of("\r\n");
    *out = start == std::string::npos ? "" : out->substr(start);
  } else {
    *out = TrimSpace(u.out);
  }
  return true;
}

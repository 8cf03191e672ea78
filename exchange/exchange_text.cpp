// Articles as texts: the columns, code page 437 and UTF-8, and the fitting of
// a text into its field as the entry form stores it.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "exchange/formats.h"
#include "memo/memo.h"
#include "platform/terminal.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/screen.h"

// Converts articles both ways between the blank-padded fields of a table record and one UTF-8
// string per column. Going out, ArticleToText slices and trims each field and widens it with
// AppendCp437. Coming in, FitArticle sends each column through a Fitter, which composes letters,
// replaces typographic forms, narrows to code page 437 and only then measures, so widths count
// stored characters, not UTF-8 bytes. The first column that does not fit ends the work with its
// name and a message. The layouts of the catalog number and the date are written in FitArticle and
// read back in ArticleToText, so the two must change together.
const char* const kArticleColumnNames[kArticleColumns] = {
    "catalog_group", "catalog_number", "magazine", "issue_month", "issue_year", "title", "page",   "author",
    "category",      "key1",           "key2",     "key3",        "key4",       "key5",  "summary"};

namespace {

// A and S are either both const or both plain, which lets the two ArticleColumn overloads share
// one switch.
template <class A, class S>
S& ColumnOf(A& a, int i) {
  // The cases follow the order of kArticleColumnNames, so a column added or moved there must be
  // moved here too. Columns 9 to 13 are keys[0] to keys[4]; an index outside the table gets the
  // summary, not an error.
  switch (i) {
    case 0: return a.catalog_group;
    case 1: return a.catalog_number;
    case 2: return a.magazine;
    case 3: return a.issue_month;
    case 4: return a.issue_year;
    case 5: return a.title;
    case 6: return a.page;
    case 7: return a.author;
    case 8: return a.category;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: return a.keys[i - 9];
    default: return a.summary;
  }
}

// Decodes one character at text[*i]; false on a bad sequence.
bool NextCodePoint(const std::string& text, size_t* i, char32_t* u) {
  // The caller must pass *i below the size, since the first byte is read unchecked. On failure *i
  // and *u keep their values, and Utf8ToCp437 and ComposeLetters rely on that to step over just
  // one byte.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(*i);
  int more = 0;
  char32_t v = 0;
  if (c < 0x80) {
    v = c;
  } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
    // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
    more = 1, v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    more = 2, v = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
    more = 3, v = c & 0x07;
  } else {
    return false;
  }
  // Tests the index of the last byte needed: with *i = 1, more = 2 and a size of 3 that index is
  // 3, so the sequence is cut short and is refused before any byte past the end is read.
  if (more > 0 && *i + more >= text.size()) return false;
  for (int k = 1; k <= more; ++k) {
    unsigned char d = byte(*i + k);
    if ((d & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: C3 A9 starts with v = 3 and gives 3 * 64 + 29h = E9h.
    v = (v << 6) | (d & 0x3F);
  }
  // Refuses overlong forms, surrogates and values above 10FFFFh, which the bit patterns alone let
  // through. E0 80 80, for one, decodes to 0 and fails the 800h test.
  if ((more == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (more == 3 && (v < 0x10000 || v > 0x10FFFF)))
    return false;
  *i += more + 1;
  *u = v;
  return true;
}

// Without the blanks and tabs around it (line ends are the field's).
std::string Trim(const std::string& s) { return TrimAny(s, " \t"); }

// An empty text passes, which is how Digits lets a blank column through; where a value is required
// the caller tests for empty first.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Month names and their first three letters, in English.
int MonthOfName(const std::string& text) {
  static const char* const kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};
  std::string t;
  for (char c : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // One closing full stop is dropped, so "Sept." is looked up as "sept" and gives 9.
  if (!t.empty() && t.back() == '.') t.pop_back();
  // Two letters would be ambiguous ("ma", "ju"); from three on, a prefix belongs to one month. 0
  // means no month.
  if (t.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string name = kNames[m];
    // Any prefix of three letters or more matches, not just the three-letter form.
    if (t == name || (t.size() >= 3 && name.compare(0, t.size(), t) == 0)) return m + 1;
  }
  return 0;
}

// Holds references to the caller's options and results, so it must not outlive the FitArticle call
// that makes it. The field and message are written only by Refuse.
struct Fitter {
  const FitOptions& options;
  std::string* field;
  std::string* message;
  // A running total over all columns of the article, as TypographicToAscii adds to it and does not
  // reset it.
  int* ascii_forms;

  // Returns false so that a check can report and leave in one statement.
  bool Refuse(const std::string& column, const std::string& text) {
    *field = column;
    *message = text;
    return false;
  }

  // UTF-8 to code page 437, refusing line breaks in one-line values.
  bool Convert(const std::string& column, const std::string& utf8, bool one_line, std::string* out) {
    std::string bad;
    // Most texts are plain ASCII or hold neither a combining mark nor a
    // typographic form: no copies then.
    const std::string* text = &utf8;
    // Declared outside the branches because text may point at either one until the conversion
    // below is done.
    std::string composed, plain;
    // Both start with a byte of 80h or above: plain ASCII needs no search.
    bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // CC and CD are the lead bytes of the combining marks. Composing has to come before the
    // narrowing, since code page 437 has letters with accents but no separate marks.
    if (!ascii && utf8.find_first_of("\xCC\xCD") != std::string::npos) {
      composed = ComposeLetters(utf8);
      text = &composed;
    }
    if (!ascii && (text->find("\xE2\x80") != std::string::npos || text->find("\xC2\xA0") != std::string::npos)) {
      plain = TypographicToAscii(*text, ascii_forms);
      text = &plain;
    }
    // Utf8ToCp437 fails only when replacing is off, and then bad holds the bytes to show.
    if (!Utf8ToCp437(*text, options.replace, out, &bad))
      return Refuse(column,
                    "the character \"" + Shown(bad) + "\" has no form in code page 437 (--replace writes ? for it)");
    // Checked after the narrowing, which passes CR and LF through unchanged.
    if (one_line && out->find_first_of("\r\n") != std::string::npos)
      return Refuse(column, "a line break in a one-line field");
    return true;
  }

  // A one-line text: trimmed, upper-cased, within width.
  bool Text(const std::string& column, const std::string& utf8, size_t width, std::string* out) {
    std::string cp;
    if (!Convert(column, utf8, true, &cp)) return false;
    // Trimmed and upper-cased in one copy.
    std::string upper;
    // The view points into cp, so the result is built in a second string and swapped in
    // afterwards.
    AppendUpper(upper, TrimAnyView(cp, " \t"));
    cp.swap(upper);
    // One byte is one character here, so an accented letter counts once, while an ellipsis already
    // turned into "..." counts three times.
    if (cp.size() > width) {
      if (!options.truncate)
        return Refuse(column, "\"" + Shown(utf8) + "\" is " + std::to_string(cp.size()) +
                                  " characters long; the field holds " + std::to_string(width) +
                                  " (--truncate cuts it)");
      // The cut can fall just after a word, so the blanks it leaves at the end are trimmed again.
      cp = TrimRight(cp.substr(0, width));
    }
    *out = cp;
    return true;
  }

  // A number: digits only. Cutting one would make it another number, so a
  // number too long for its field is refused even with --truncate; leading
  // zeros that the field has no room for are dropped first.
  bool Digits(const std::string& column, const std::string& utf8, size_t width, const char* what, std::string* out) {
    std::string t = Trim(utf8);
    if (!AllDigits(t)) return Refuse(column, "\"" + Shown(utf8) + "\" is not " + what + " (digits only)");
    // Zeros are dropped only when the text is too long: with a width of 4, "007" stays as it is,
    // "00012" becomes "12" and "00000" becomes "0".
    if (t.size() > width) {
      size_t nz = t.find_first_not_of('0');
      t = nz == std::string::npos ? "0" : t.substr(nz);
    }
    if (t.size() > width)
      return Refuse(column, "\"" + Shown(utf8) + "\" has " + std::to_string(t.size()) + " digits; the field holds " +
                                std::to_string(width) + " (a number is never cut)");
    *out = t;
    return true;
  }
};

}  // namespace

// The category comes first, then the keys in their order. Empty ones are skipped, but a word that
// occurs twice is kept twice.
std::vector<std::string> ArticleKeywords(const ArticleText& a) {
  std::vector<std::string> words;
  if (!a.category.empty()) words.push_back(a.category);
  for (const std::string& k : a.keys)
    if (!k.empty()) words.push_back(k);
  return words;
}

std::string& ArticleColumn(ArticleText& a, int i) { return ColumnOf<ArticleText, std::string>(a, i); }
const std::string& ArticleColumn(const ArticleText& a, int i) {
  return ColumnOf<const ArticleText, const std::string>(a, i);
}

// ---- Code page 437 and UTF-8 ------------------------------------------------------

namespace {

// CR is not in this set and goes through the character table, whereas Utf8ToCp437 passes it
// through as it is.
bool PlainCp437(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n'; }

// Appends the code page 437 text t to *out as UTF-8.
void AppendCp437(std::string* out, std::string_view t) {
  size_t plain = 0;  // start of the characters not yet appended
  for (size_t i = 0; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (PlainCp437(c)) continue;
    // The pending run goes out before the converted character, which keeps the order; plain then
    // moves past both.
    out->append(t.data() + plain, i - plain);
    pc::AppendUtf8(out, pc::Cp437ToUnicode(c));
    plain = i + 1;
  }
  // Appends the run after the last converted character, or the whole text when nothing needed
  // converting.
  out->append(t.data() + plain, t.size() - plain);
}

}  // namespace

std::string Cp437ToUtf8(const std::string& cp437) {
  std::string out;
  // A lower bound only, as a character outside ASCII takes two or more bytes in UTF-8.
  out.reserve(cp437.size());
  AppendCp437(&out, cp437);
  return out;
}

bool Utf8ToCp437(const std::string& utf8, bool replace, std::string* out, std::string* bad) {
  // On a refusal *out keeps what was converted so far, so callers must go by the return value.
  out->clear();
  out->reserve(utf8.size());
  auto plain = [](unsigned char c) {
    return c < 0x80 && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0x7F;
  };
  size_t i = 0;
  while (i < utf8.size()) {
    if (plain(static_cast<unsigned char>(utf8[i]))) {
      // A run of characters that are their own code page 437 form, at once.
      size_t end = i + 1;
      while (end < utf8.size() && plain(static_cast<unsigned char>(utf8[end]))) ++end;
      out->append(utf8, i, end - i);
      i = end;
      continue;
    }
    size_t start = i;
    char32_t u = 0;
    int b = -1;
    if (NextCodePoint(utf8, &i, &u)) {
      b = pc::UnicodeToCp437(u);
    } else {
      // A malformed byte is taken alone and decoding resumes at the next one: with replace, the
      // bytes 61 FF 62 become "a?b".
      i = start + 1;
    }
    // Covers malformed input (b is still -1), a character without a form, and a result of 0, which
    // is treated as no form.
    if (b <= 0) {
      if (!replace) {
        *bad = utf8.substr(start, i - start);
        return false;
      }
      b = '?';
    }
    out->push_back(static_cast<char>(b));
  }
  return true;
}

// Counts the bytes that are not continuation bytes: 6E C3 A9 gives 2. It does not validate, so the
// count means characters only for well-formed text.
size_t Utf8Length(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool IsUtf8(const std::string& text, int* line) {
  *line = 0;
  // Lines count from 1 and advance at LF only, so a lone CR does not start a new one. *line stays
  // 0 when the whole text is good.
  int at = 1;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') ++at;
    if (c < 0x80) {
      ++i;
      continue;
    }
    char32_t u;
    if (!NextCodePoint(text, &i, &u)) {
      *line = at;
      return false;
    }
  }
  return true;
}

// ---- Letters composed, typographic punctuation, texts shown in messages -----------

std::string ComposeLetters(const std::string& utf8) {
  // Letter + combining mark -> the precomposed letter, for the letters that
  // code page 437 and Latin-1 hold.
  struct Pair {
    char base;
    char32_t mark, letter;
  };
  static const Pair kPairs[] = {
      {'A', 0x300, 0xC0}, {'A', 0x301, 0xC1}, {'A', 0x302, 0xC2}, {'A', 0x303, 0xC3}, {'A', 0x308, 0xC4},
      {'A', 0x30A, 0xC5}, {'C', 0x327, 0xC7}, {'E', 0x300, 0xC8}, {'E', 0x301, 0xC9}, {'E', 0x302, 0xCA},
      {'E', 0x308, 0xCB}, {'I', 0x300, 0xCC}, {'I', 0x301, 0xCD}, {'I', 0x302, 0xCE}, {'I', 0x308, 0xCF},
      {'N', 0x303, 0xD1}, {'O', 0x300, 0xD2}, {'O', 0x301, 0xD3}, {'O', 0x302, 0xD4}, {'O', 0x303, 0xD5},
      {'O', 0x308, 0xD6}, {'U', 0x300, 0xD9}, {'U', 0x301, 0xDA}, {'U', 0x302, 0xDB}, {'U', 0x308, 0xDC},
      {'Y', 0x301, 0xDD}, {'a', 0x300, 0xE0}, {'a', 0x301, 0xE1}, {'a', 0x302, 0xE2}, {'a', 0x303, 0xE3},
      {'a', 0x308, 0xE4}, {'a', 0x30A, 0xE5}, {'c', 0x327, 0xE7}, {'e', 0x300, 0xE8}, {'e', 0x301, 0xE9},
      {'e', 0x302, 0xEA}, {'e', 0x308, 0xEB}, {'i', 0x300, 0xEC}, {'i', 0x301, 0xED}, {'i', 0x302, 0xEE},
      {'i', 0x308, 0xEF}, {'n', 0x303, 0xF1}, {'o', 0x300, 0xF2}, {'o', 0x301, 0xF3}, {'o', 0x302, 0xF4},
      {'o', 0x303, 0xF5}, {'o', 0x308, 0xF6}, {'u', 0x300, 0xF9}, {'u', 0x301, 0xFA}, {'u', 0x302, 0xFB},
      {'u', 0x308, 0xFC}, {'y', 0x301, 0xFD}, {'y', 0x308, 0xFF}, {'Y', 0x308, 0x178}};
  // Most texts leave here as a plain copy, without the decoding loop and its table search.
  if (utf8.find_first_of("\xCC\xCD") == std::string::npos) return utf8;  // no mark U+0300..U+036F
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    char32_t u = 0;
    if (!NextCodePoint(utf8, &i, &u)) {
      // A malformed byte is copied unchanged, so that the later conversion still meets it and can
      // refuse or replace it.
      out.push_back(utf8[start]);
      i = start + 1;
      continue;
    }
    // The range test comes first because isalpha takes only values of an unsigned char. At this
    // point i is already past the letter.
    if (u < 0x80 && std::isalpha(static_cast<int>(u)) && i < utf8.size()) {
      // The look ahead moves j, not i, so a following character that makes no pair is handled in
      // its own round.
      size_t j = i;
      char32_t mark = 0;
      if (NextCodePoint(utf8, &j, &mark)) {
        const Pair* hit = nullptr;
        for (const Pair& p : kPairs)
          if (p.base == static_cast<char>(u) && p.mark == mark) hit = &p;
        if (hit) {
          // For example 65 CC 81 (e and an acute) goes out as C3 A9. One mark is joined to a
          // letter; a second mark after it is copied as it stands.
          pc::AppendUtf8(&out, hit->letter);
          i = j;
          continue;
        }
      }
    }
    out.append(utf8, start, i - start);
  }
  return out;
}

std::string TypographicToAscii(const std::string& utf8, int* count) {
  struct Form {
    const char* typographic;
    const char* ascii;
  };
  static const Form kForms[] = {{"\u201C", "\""}, {"\u201D", "\""}, {"\u201E", "\""}, {"\u2018", "'"},
                                {"\u2019", "'"},  {"\u201A", "'"},  {"\u2013", "-"},  {"\u2014", "--"},
                                {"\u2010", "-"},  {"\u2011", "-"},  {"\u2012", "-"},  {"\u2026", "..."},
                                {"\u00A0", " "},  {"\u202F", " "},  {"\u2009", " "}};
  // Every form starts with E2 80 or C2 A0 / E2 80 AF.
  if (utf8.find("\xE2\x80") == std::string::npos && utf8.find("\xC2\xA0") == std::string::npos) return utf8;
  std::string out;
  // No replacement is longer in bytes than the form it stands for, so this room is enough.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Form* hit = nullptr;
    // Trying each byte position is sound because a UTF-8 lead byte cannot occur inside another
    // character, so no form matches halfway through one.
    for (const Form& f : kForms)
      if (utf8.compare(i, std::char_traits<char>::length(f.typographic), f.typographic) == 0) hit = &f;
    if (hit) {
      out += hit->ascii;
      i += std::char_traits<char>::length(hit->typographic);
      // count may be null, and is added to rather than set.
      if (count) ++*count;
    } else {
      out.push_back(utf8[i++]);
    }
  }
  return out;
}

// Makes control characters visible, so that a value quoted in a message cannot break its line or
// steer the terminal. Other characters stay in UTF-8.
std::string Shown(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // C1 controls: C2 80 .. C2 9F.
    bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      // The high and low half of the byte each pick a hex digit: 1Bh becomes \x1B.
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else if (c1) {
      unsigned char d = static_cast<unsigned char>(utf8[++i]);
      out += std::string("\\u00") + kHex[d >> 4] + kHex[d & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string FileReason(int dos_error) {
  if (dos_error == 39 || dos_error == kErrDiskWrite) return "the device is full (no space left)";
  std::string text = ErrorText(static_cast<uint16_t>(dos_error));
  // Depends on the exact wording ErrorText gives for a code it does not know; if that wording
  // changes, the number is no longer shown.
  if (text == "Undefined error") return "DOS error " + std::to_string(dos_error);
  return text;
}

// ---- From the table to texts --------------------------------------------------------

namespace {

// The bytes [at, at + n) of a field's text, as far as they are there (the
// rest reads as the blanks that pad a field).
std::string_view Part(std::string_view s, size_t at, size_t n) {
  // substr throws when the start lies beyond the end, hence the test; a length that runs past the
  // end is simply shortened.
  return at >= s.size() ? std::string_view() : s.substr(at, n);
}
std::string_view WithoutBlanksOrTabs(std::string_view s) { return TrimAnyView(s, " \t"); }
void SetText(std::string* out, std::string_view cp437) {
  out->clear();
  AppendCp437(out, cp437);
}

}  // namespace

ArticleText ArticleToText(const ArticleRecord& r, const std::vector<std::string>& summary) {
  ArticleText a;
  std::string_view catalog = r.catalog_id.view();
  // The catalog field is 20 characters of group followed by 6 of number. Text columns lose only
  // their trailing blanks, so leading ones survive; numbers are trimmed on both sides because they
  // can be right-aligned.
  SetText(&a.catalog_group, TrimRightView(Part(catalog, 0, 20)));
  SetText(&a.catalog_number, WithoutBlanksOrTabs(Part(catalog, 20, 6)));
  SetText(&a.magazine, TrimRightView(r.magazine.view()));
  std::string_view date = r.date.view();
  SetText(&a.issue_month, WithoutBlanksOrTabs(Part(date, 0, 2)));
  // The date is stored as "03-1991 ": the month at 0, a hyphen at 2 and the year at 3.
  SetText(&a.issue_year, WithoutBlanksOrTabs(Part(date, 3, 4)));
  SetText(&a.title, TrimRightView(r.art_title.view()));
  SetText(&a.page, WithoutBlanksOrTabs(r.page.view()));
  SetText(&a.author, TrimRightView(r.author.view()));
  SetText(&a.category, TrimRightView(r.art_cat.view()));
  for (int k = 0; k < 5; ++k) SetText(&a.keys[k], TrimRightView(r.qkkey[k].view()));
  // Empty lines at the end are left out of the count, while those between lines of text are kept.
  size_t lines = summary.size();
  while (lines > 0 && summary[lines - 1].empty()) --lines;
  size_t bytes = 0;
  for (size_t i = 0; i < lines; ++i) bytes += summary[i].size() + 1;
  a.summary.reserve(bytes);
  for (size_t i = 0; i < lines; ++i) {
    // The line end goes between lines, so the summary does not finish with one.
    if (i > 0) a.summary.push_back('\n');
    AppendCp437(&a.summary, summary[i]);
  }
  a.deleted = r.deleted;
  return a;
}

// ---- From texts to the table -----------------------------------------------------------

bool FitArticle(const ArticleText& in, const FitOptions& options, FittedArticle* out, std::string* field,
                std::string* message) {
  *out = FittedArticle();
  // Columns are checked in a fixed order and the first refusal ends the call, so a single problem
  // is reported at a time. The record's fields are assigned only after all columns but the summary
  // have passed; on false the result must not be used.
  Fitter f{options, field, message, &out->ascii_forms};
  ArticleRecord& r = out->record;
  std::string group, number, magazine, month, year, title, page, author, category, keys[5];
  if (!f.Text("catalog_group", in.catalog_group, 20, &group)) return false;
  if (!f.Digits("catalog_number", in.catalog_number, 6, "a catalog number", &number)) return false;
  if (!number.empty()) {
    size_t nz = number.find_first_not_of('0');
    number = nz == std::string::npos ? "0" : number.substr(nz);
    // Right-aligned to six, so "0042" is stored as "    42". Digits has held the size to 6 or
    // less, without which this unsigned subtraction would wrap.
    number = std::string(6 - number.size(), ' ') + number;
  }
  if (!f.Text("magazine", in.magazine, 30, &magazine)) return false;
  std::string m = Trim(in.issue_month);
  if (!m.empty()) {
    // The two-digit limit keeps stoi within range. A longer run of digits such as "003" goes to
    // the name lookup, which gives 0, and is refused below.
    int month_no = AllDigits(m) && m.size() <= 2 ? std::stoi(m) : MonthOfName(m);
    if (month_no < 1 || month_no > 12)
      return f.Refuse("issue_month", "\"" + Shown(in.issue_month) + "\" is not a month (1 to 12)");
    month = (month_no < 10 ? "0" : "") + std::to_string(month_no);
  }
  std::string y = Trim(in.issue_year);
  // An empty year is accepted, with or without a month.
  if (!y.empty() && (y.size() != 4 || !AllDigits(y)))
    return f.Refuse("issue_year", "\"" + Shown(in.issue_year) + "\" is not a year (four digits)");
  year = y;
  if (!f.Text("title", in.title, 40, &title)) return false;
  if (!f.Digits("page", in.page, 4, "a page number", &page)) return false;
  if (!f.Text("author", in.author, 30, &author)) return false;
  if (!f.Text("category", in.category, 20, &category)) return false;
  for (int k = 0; k < 5; ++k)
    if (!f.Text("key" + std::to_string(k + 1), in.keys[k], 20, &keys[k])) return false;

  // The mark does not go into the record here; the input's own is handed on in out->deleted at the
  // end.
  r.deleted = false;
  r.catalog_id.assign(FitWidth(group, 20) + FitWidth(number, 6));
  r.magazine.assign(FitWidth(magazine, 30));
  // Both branches give eight characters. With no month the field reads "  -1991 ", and with
  // neither part it is all blank, without a stray hyphen.
  r.date.assign(month.empty() && year.empty() ? std::string(8, ' ')
                                              : FitWidth(month, 2) + "-" + FitWidth(year, 4) + " ");
  r.art_title.assign(FitWidth(title, 40));
  r.page.assign(FitWidth(page, 4));
  r.author.assign(FitWidth(author, 30));
  r.art_cat.assign(FitWidth(category, 20));
  for (int k = 0; k < 5; ++k) r.qkkey[k].assign(FitWidth(keys[k], 20));
  // Zero means no summary to the reader of the memo file; the lines are handed over separately in
  // summary_lines.
  r.article = 0;

  // The summary: lines of at most 255 characters (a longer line is broken
  // after the last blank that keeps the piece within 255, hard otherwise).
  std::string text;
  if (!f.Convert("summary", in.summary, false, &text)) return false;
  std::vector<std::string> lines;
  std::string line;
  // Takes its line by value because it eats it from the front, while the caller's copy is cleared
  // separately.
  auto finish = [&](std::string l) {
    while (l.size() > 255) {
      // The search includes index 255, the 256th character: a blank there is taken with the piece
      // and trimmed off, leaving at most 255.
      size_t cut = l.rfind(' ', 255);
      // With 300 characters and the last usable blank at index 250, 251 are taken and 49 remain. A
      // blank at index 0 is not used, as it would yield an empty line.
      size_t take = (cut == std::string::npos || cut == 0) ? 255 : cut + 1;
      lines.push_back(TrimRight(l.substr(0, take)));
      l = l.substr(take);
    }
    // The remainder is stored even when empty, which keeps blank lines between paragraphs.
    lines.push_back(l);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // Of a CR LF pair the CR is skipped and the LF ends the line, so the pair counts once; a
      // lone CR ends a line by itself.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      c = '\n';
    }
    if (c == '\n') {
      finish(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // Stores the text after the last line end. If there is none this adds an empty line, which the
  // loop below removes.
  finish(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Counted after long lines were broken, so a summary can exceed the limit with fewer lines in
  // its input.
  if (static_cast<int>(lines.size()) > MemoMaxLines) {
    if (!options.truncate)
      return f.Refuse("summary", "the summary has " + std::to_string(lines.size()) + " lines; a summary holds " +
                                     std::to_string(MemoMaxLines) + " (--truncate cuts it)");
    lines.resize(static_cast<size_t>(MemoMaxLines));
  }
  out->summary_lines = std::move(lines);
  out->deleted = in.deleted;
  return true;
}

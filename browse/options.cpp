// The option string of BROWSE, the menu line and the status line texts.
#include <cctype>
#include <cstdlib>

#include "browse/browse.h"
#include "browse/browse_internal.h"
#include "screen/dialogs.h"

namespace browse_detail {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Parses the inside of FIELDS[...]: names separated by blanks or commas, a
// leading '-' for read-only, a quoted text after a name for its heading.
void ParseFieldList(const std::string& list, std::vector<FieldsItem>* out) {
  size_t i = 0;
  while (i < list.size()) {
    char c = list[i];
    if (IsBlank(c) || c == ',') {
      ++i;
      continue;
    }
    // A quoted text belongs to the last name stored, and only while that name has no heading; a
    // quote before the first name, or a second one after the same name, is skipped. Without a
    // closing quote the heading runs to the end of the list.
    if (c == '"') {
      size_t end = list.find('"', i + 1);
      if (end == std::string::npos) end = list.size();
      if (!out->empty() && !out->back().has_heading) {
        out->back().has_heading = true;
        out->back().heading = list.substr(i + 1, end - i - 1);
      }
      i = end + 1;
      continue;
    }
    FieldsItem f;
    if (c == '-') {
      f.read_only = true;
      ++i;
    }
    size_t start = i;
    while (i < list.size() && !IsBlank(list[i]) && list[i] != ',' && list[i] != '"') ++i;
    f.name = list.substr(start, i - start);
    // A '-' with no name directly behind it gives an empty name, which is not stored.
    if (!f.name.empty()) out->push_back(f);
  }
}

}  // namespace

// Option words can then be compared in capitals while headings stay as typed: fields[qty "Qty"]
// becomes FIELDS[QTY "Qty"].
std::string UpperOutsideQuotes(const std::string& text) {
  std::string out;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    out += quoted ? c : UpCase(c);
  }
  return out;
}

Options ParseOptions(const std::string& raw) {
  Options o;
  o.text = raw;
  std::string text = UpperOutsideQuotes(raw);

  // FIELDS[ ... ] (also "FIELDS [") is taken out before the words are read.
  size_t at = 0;
  // Each list found is cut out of text before the search goes on, so several FIELDS lists add up
  // in o.fields.
  while ((at = text.find("FIELDS", at)) != std::string::npos) {
    bool word_start = at == 0 || IsBlank(text[at - 1]);
    size_t j = at + 6;
    while (j < text.size() && IsBlank(text[j])) ++j;
    // FIELDS counts only at the start of a word and with '[' as the next character that is not
    // blank. Otherwise the search resumes behind its six letters and they stay in text.
    if (!word_start || j >= text.size() || text[j] != '[') {
      at += 6;
      continue;
    }
    size_t end = j + 1;
    bool quoted = false;
    // A ']' inside a quoted heading does not close the list. A list that is never closed takes the
    // rest of the text.
    while (end < text.size() && (quoted || text[end] != ']')) {
      if (text[end] == '"') quoted = !quoted;
      ++end;
    }
    o.has_fields = true;
    ParseFieldList(text.substr(j + 1, end - j - 1), &o.fields);
    // The blank keeps the neighbours apart: NOMENU FIELDS[QTY]PLAIN still yields the two words
    // NOMENU and PLAIN.
    text.replace(at, (end < text.size() ? end + 1 : end) - at, " ");
  }

  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    words.push_back(text.substr(i, j - i));
    i = j;
  }
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    const std::string next = k + 1 < words.size() ? words[k + 1] : "";
    if (w == "PLAIN") {
      o.menu = o.status = o.prompt = o.modify = false;
    } else if (w == "NOMENU") {
      o.menu = false;
    } else if (w == "NOSTATUS") {
      o.status = false;
    } else if (w == "NOPROMPT") {
      o.prompt = false;
    } else if (w == "NOMODIFY") {
      o.modify = false;
    } else if (w == "NOAPPEND") {
      o.append = false;
    } else if (w == "NOPACK") {
      o.pack = false;
    } else if (w == "NODELETE") {
      o.remove = false;
    } else if (w == "COMMAND") {
      o.command = true;
    } else if (w == "FREEZE" && !next.empty()) {
      // The word after FREEZE or LOCK is used up as its value and not read as an option. As the
      // last word, either one fails its test on next and is ignored.
      o.freeze = next;
      ++k;
    } else if (w == "LOCK" && !next.empty()) {
      o.lock = std::atoi(next.c_str());
      ++k;
    } else if (w.rfind("FIRSTFIELD=", 0) == 0) {
      o.first_field = w.substr(11);
    }
    // NOFOLLOW and words that are no option: nothing.
  }
  return o;
}

std::string QuitKeyNames() {
  std::string names;
  for (int ch = 1; ch < 256; ++ch) {
    if (!BrowseQuitKeys[ch]) continue;
    std::string name;
    switch (ch) {
      case 13: name = "Enter"; break;
      case 27: name = "Esc"; break;
      case 9: name = "Tab"; break;
      case 8: name = "BS"; break;
      case 32: name = "Space"; break;
      // Control codes without a name of their own are shown as caret and letter: 17 is '@' + 17,
      // so "^Q".
      default: name = ch < 32 ? std::string("^") + static_cast<char>('@' + ch) : std::string(1, static_cast<char>(ch));
    }
    if (!names.empty()) names += "/";
    names += name;
  }
  return names;
}

// Delete, append and pack are offered only if modify is on as well, so PLAIN and NOMODIFY remove
// all three without touching their own flags.
std::string MenuText(const Options& o, bool indexed) {
  std::string m;
  if (o.modify && o.remove) m += "^U=Delete ";
  std::string quit = QuitKeyNames();
  if (!quit.empty()) m += quit + "=Quit ";
  if (o.modify) m += "F2=Edit ";
  if (o.modify && o.append) m += "F3=Append ";
  if (o.modify && o.pack) m += "F4=Pack ";
  m += "F5=GoTo ";
  if (indexed) m += "F6=Find ";
  if (o.command) m += "F7=Command ";
  m += "F8=Search ";
  return m;
}

// Offsets of the values in the status line.
namespace {
// Counted from 0 in the string StatusText builds; the two must change together. "BROWSE " fills 0
// to 6, a bar 7, "< :>" 8 to 11 and a bar 12, so the alias starts at 13.
constexpr size_t kDriveAt = 9, kAliasAt = 13, kKeyLengthAt = 42, kDeletedAt = 49, kRecordAt = 60;
}

std::string StatusText(const std::string& alias, int key_length, int32_t recno, int32_t count, bool deleted,
                       int width) {
  const std::string bar(1, '\xBA');
  std::string s = "BROWSE " + bar + "< :>" + bar + Space(12) + bar + Space(12) + bar + "KL:   " + bar + Space(9) + bar +
                  "Rec:" + Space(15) + bar;
  // Overwrites exactly as many characters as it inserts, so the bars never shift. A value longer
  // than room is cut and a shorter one leaves the blanks behind it.
  auto put = [&](size_t at, const std::string& v, size_t room) {
    s.replace(at, std::min(v.size(), room), v.substr(0, room));
  };
  put(kDriveAt, "C", 1);
  put(kAliasAt, alias, 12);
  if (key_length > 0) put(kKeyLengthAt, IntToStr(key_length, 3), 3);
  put(kDeletedAt, deleted ? "Del" : "   ", 3);
  put(kRecordAt, std::to_string(recno) + "/" + std::to_string(count), 15);
  // A negative width means no limit; a width beyond the text does not pad it.
  if (width >= 0 && static_cast<int>(s.size()) > width) s.resize(width);
  return s;
}

}  // namespace browse_detail

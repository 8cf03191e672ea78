// The program's JSON and CSL-JSON: an article as one object of an array,
// written and read.
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "exchange/formats.h"
#include "exchange/json_stream.h"
#include "runtime/text.h"

using Json = nlohmann::ordered_json;

namespace {

// An empty string counts as no digits, so true promises at least one digit and nothing else:
// "1987" passes, while "", "-5" and "19 87" do not.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The line of byte `at`.
int LineOf(const std::string& text, size_t at) {
  int line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// A value as text: strings as they are, numbers as digits, null as "".
bool AsText(const Json& v, std::string* out) {
  if (v.is_string()) {
    *out = v.get<std::string>();
  } else if (v.is_number_integer() || v.is_number_unsigned()) {
    *out = v.dump();
  } else if (v.is_null()) {
    // Null empties the target, so it reads as an empty field and not as an error.
    out->clear();
  } else {
    // Booleans, fractions, arrays and objects end here, and the target keeps what it held before.
    return false;
  }
  return true;
}

}  // namespace

// Articles are written as items of the outermost array, laid out as that
// array dumped with an indent of two: "  {", the members, "  }".
std::string JsonArticle(const ArticleText& a, bool with_deleted) {
  // The opening brace is written by hand, ContinueObject then takes up the object as already open,
  // and EndObject closes it.
  std::string out = "  {";
  JsonStream j(&out);
  j.ContinueObject(2);
  // The member names come from the same table that JsonToArticle searches, so a name changed there
  // changes for writing and reading together.
  for (int i = 0; i < kArticleColumns; ++i) j.Member(kArticleColumnNames[i], ArticleColumn(a, i));
  if (with_deleted) j.Member("deleted", a.deleted);
  j.EndObject();
  return out;
}

// Parts that are empty are mostly left out instead of being written as empty texts. CslToArticle
// is the reading side, so a change in how a member is laid out here has to be matched there.
std::string CslArticle(const ArticleText& a, const std::string& key) {
  std::string out = "  {";
  JsonStream j(&out);
  j.ContinueObject(2);
  j.Member("id", key);
  j.Member("type", "article-magazine");
  if (!a.title.empty()) j.Member("title", a.title);
  if (!a.magazine.empty()) j.Member("container-title", a.magazine);
  std::vector<std::string> names = SplitAuthors(a.author);
  if (!names.empty()) {
    j.Key("author");
    j.BeginArray();
    for (const std::string& name : names) {
      j.BeginObject();
      // The last space divides the name: "Anna Maria Berg" gives the family name "Berg" and the
      // given name "Anna Maria", which CslToArticle joins again with one space.
      size_t space = name.rfind(' ');
      // These names do not fit the split at the last space. "Berg, Anna" would get "Anna" as its
      // family name, and " Berg" would lose its leading space when joined again. Calling front and
      // back needs a name that is not empty.
      if (name.find(',') != std::string::npos || name.front() == ' ' || name.back() == ' ' ||
          name.find("  ") != std::string::npos) {
        j.Member("literal", name);  // kept as written
      } else if (space == std::string::npos) {
        j.Member("family", name);
      } else {
        j.Member("family", std::string_view(name).substr(space + 1));
        j.Member("given", std::string_view(name).substr(0, space));
      }
      j.EndObject();
    }
    j.EndArray();
  }
  if (!a.issue_year.empty() && AllDigits(a.issue_year)) {
    j.Key("issued");
    j.BeginObject();
    j.Key("date-parts");
    j.BeginArray();
    // The outer array is a list of dates and the inner one a single date, so year "1987" and month
    // "05" become [[1987, 5]]. The year has to come first because the parts are told apart by
    // position alone.
    j.BeginArray();
    j.Number(std::stoi(a.issue_year));
    if (!a.issue_month.empty() && AllDigits(a.issue_month)) j.Number(std::stoi(a.issue_month));
    j.EndArray();
    j.EndArray();
    j.EndObject();
  } else if (!a.issue_month.empty()) {
    j.Key("issued");
    j.BeginObject();
    j.Member("literal", a.issue_month);
    j.EndObject();
  }
  if (!a.page.empty()) j.Member("page", a.page);
  if (!a.summary.empty()) j.Member("abstract", a.summary);
  std::vector<std::string> words = ArticleKeywords(a);
  bool comma = false, semicolon = false;
  if (!words.empty()) {
    // All words are looked at before any is joined, since one comma anywhere changes the separator
    // for the whole list.
    for (const std::string& w : words) {
      comma = comma || w.find(',') != std::string::npos;
      semicolon = semicolon || w.find(';') != std::string::npos;
    }
    std::string list;
    // With "steam" and "rail, narrow" the result is "steam; rail, narrow". CslToArticle prefers a
    // semicolon as separator when it finds one, so the comma inside the second word does not
    // divide it.
    for (size_t i = 0; i < words.size(); ++i) list += (i ? (comma ? "; " : ", ") : "") + words[i];
    j.Member("keyword", list);
    // When this member is absent, CslToArticle takes the first keyword for the category. An
    // article with keys but an empty category therefore needs the empty text here.
    j.Member("section", a.category);  // names the category, also when there is none
  }
  std::string catalog = CatalogText(a);
  if (!catalog.empty()) j.Member("call-number", catalog);
  // Keys that no separator keeps apart go as a list of their own too.
  const bool key_list = !words.empty() && comma && semicolon;
  if (key_list || a.deleted) {
    j.Key("custom");
    j.BeginObject();
    if (key_list) {
      j.Key("keys");
      j.BeginArray();
      // Empty keys are written as well, because CslToArticle reads this list by index and each key
      // has to stay in its place.
      for (const std::string& k : a.keys) j.String(k);
      j.EndArray();
    }
    if (a.deleted) j.Member("deleted", true);
    j.EndObject();
  }
  j.EndObject();
  return out;
}

// Collects through the callback form below. The callback returns true for each item, so the scan
// is not stopped early; when a later element is refused, the items found before it remain in the
// list.
bool ParseJsonArray(const std::string& text, std::vector<JsonItem>* out, std::string* error) {
  out->clear();
  return ParseJsonArray(
      text,
      [out](JsonItem&& item) {
        out->push_back(std::move(item));
        return true;
      },
      error);
}

bool ParseJsonArray(const std::string& text, const std::function<bool(JsonItem&&)>& each, std::string* error) {
  // Checked whole first, for the line of the first error.
  if (!Json::accept(text)) {
    size_t at = 0;
    // The check by accept tells only yes or no. Parsing again is done just to get the exception,
    // which carries the position of the error.
    try {
      Json bad = Json::parse(text);
    } catch (const Json::parse_error& e) {
      // The library counts bytes from 1 and LineOf from 0. The test for zero keeps the unsigned
      // subtraction from wrapping round.
      at = e.byte > 0 ? e.byte - 1 : 0;
    }
    *error = std::to_string(LineOf(text, at)) + ": not valid JSON here";
    return false;
  }
  // The objects of the top array: where each starts and ends (strings and
  // their escapes skipped).
  size_t i = text.find_first_not_of(" \t\r\n");
  // Valid JSON may also be a single object, number or text at the top, so the array has to be
  // asked for separately.
  if (i == std::string::npos || text[i] != '[') {
    *error = std::to_string(LineOf(text, i == std::string::npos ? 0 : i)) + ": the file holds no JSON array";
    return false;
  }
  // The depth is 0 outside the top array, 1 between its elements and 2 or more inside an element.
  // The scan can rely on matching brackets because the whole text has been accepted before.
  int depth = 0, line = LineOf(text, i), start_line = 0;
  size_t start = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') ++line;
    if (in_string) {
      // The character after a backslash is stepped over, so an escaped quote does not end the
      // string. Brackets inside strings never reach the depth count.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      // At depth 1 a quote can only open a text that is itself an element; the names and texts of
      // an object lie deeper.
      if (depth == 1) {
        *error = std::to_string(line) + ": an element of the array is not an object";
        return false;
      }
    } else if (c == '[' || c == '{') {
      if (depth == 1) {
        if (c == '[') {
          *error = std::to_string(line) + ": an element of the array is not an object";
          return false;
        }
        start = i;
        start_line = line;
      }
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
      // Coming back to depth 1 means that an element has just closed. In [{"a":1}] it starts at
      // byte 1 and ends at byte 7, so 7 bytes are handed over. A callback that returns false stops
      // the scan, which still counts as success.
      if (depth == 1 && !each({start_line, text.substr(start, i + 1 - start)})) return true;
      if (depth == 0) break;
    } else if (depth == 1 && !std::isspace(static_cast<unsigned char>(c)) && c != ',') {
      *error = std::to_string(line) + ": an element of the array is not an object";
      return false;
    }
  }
  return true;
}

// Stops at the first member of a wrong kind and names it in `field` and `message`; the article is
// then only partly filled. Members that are absent leave their columns as a fresh SourceArticle
// has them.
bool JsonToArticle(const JsonItem& item, SourceArticle* out, std::string* field, std::string* message,
                   IgnoredFields* ignored) {
  *out = SourceArticle();
  out->line = item.line;
  // Exceptions are switched off for this parse; ParseJsonArray has already accepted the text that
  // the item was cut from.
  Json o = Json::parse(item.text, nullptr, false);
  for (auto& [key, value] : o.items()) {
    int column = -1;
    for (int i = 0; i < kArticleColumns; ++i)
      if (key == kArticleColumnNames[i]) column = i;
    // This flag is no text column, so it is taken out before the column lookup and has to be a
    // real boolean: the text "true" is refused.
    if (key == "deleted") {
      if (value.is_boolean()) {
        out->text.deleted = value.get<bool>();
      } else {
        *field = "deleted";
        *message = "not true or false";
        return false;
      }
      continue;
    }
    if (column < 0) {
      if (ignored) ignored->Add(key);
      continue;
    }
    if (!AsText(value, &ArticleColumn(out->text, column))) {
      *field = key;
      *message = "not a text";
      return false;
    }
  }
  return true;
}

// The order of the steps matters: the short magazine title only fills a gap, the section decides
// what the first keyword means, and a key list under "custom" replaces the keys taken from the
// keywords.
bool CslToArticle(const JsonItem& item, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored) {
  *out = SourceArticle();
  out->line = item.line;
  Json o = Json::parse(item.text, nullptr, false);
  ArticleText& a = out->text;
  // Returns false itself, so a failing step can set the message and leave in one statement.
  auto refuse = [&](const std::string& f, const std::string& m) {
    *field = f;
    *message = m;
    return false;
  };
  // A missing member is no error and leaves the target alone. A member that is read also leaves
  // its own name for its column, so that SourceWhere can report the name used in the input.
  auto text = [&](const char* key, int column, std::string* to) {
    if (!o.contains(key)) return true;
    if (!AsText(o[key], to)) return refuse(key, "not a text");
    if (column >= 0) out->names[column] = InternName(key);
    return true;
  };
  if (!text("title", 5, &a.title) || !text("container-title", 2, &a.magazine) || !text("page", 6, &a.page) ||
      !text("abstract", 14, &a.summary))
    return false;
  if (a.magazine.empty() && !text("container-title-short", 2, &a.magazine)) return false;
  size_t dash = a.page.find_first_of("-\xE2");  // a range: its first page
  // "12-15" becomes "12", and trimming also removes the blank left over from "12 - 15".
  if (dash != std::string::npos) a.page = TrimSpace(a.page.substr(0, dash));
  if (o.contains("author")) {
    if (!o["author"].is_array()) return refuse("author", "not a list of names");
    std::string names;
    for (const Json& n : o["author"]) {
      if (!n.is_object()) return refuse("author", "a name is not an object");
      std::string literal, family, given, particle;
      auto part = [&](const char* k, std::string* to) { return !n.contains(k) || AsText(n[k], to); };
      if (!part("literal", &literal) || !part("family", &family) || !part("given", &given) ||
          !part("non-dropping-particle", &particle))
        return refuse("author", "a name's part is not a text");
      // A literal name wins over the separate parts. Otherwise the particle goes before the family
      // name: "Anna", "van" and "Berg" give "Anna van Berg".
      std::string name = literal;
      if (name.empty()) {
        if (!particle.empty()) family = particle + " " + family;
        name = given.empty() ? family : family.empty() ? given : given + " " + family;
      }
      // A person without any name part is passed over, so no stray " and " gets into the text.
      if (!name.empty()) names += (names.empty() ? "" : " and ") + name;
    }
    a.author = names;
    out->names[7] = "author";
  }
  if (o.contains("issued")) {
    const Json& d = o["issued"];
    out->names[3] = out->names[4] = "issued";
    if (d.is_object() && d.contains("date-parts") && d["date-parts"].is_array() && !d["date-parts"].empty() &&
        d["date-parts"][0].is_array()) {
      // Only the first date is used, so a range keeps its start, and parts after the month are not
      // read. Year and month may be numbers or texts, as AsText takes both.
      const Json& p = d["date-parts"][0];
      if (p.size() > 0 && !AsText(p[0], &a.issue_year)) return refuse("issued", "the year is not a number");
      if (p.size() > 1 && !AsText(p[1], &a.issue_month)) return refuse("issued", "the month is not a number");
    } else if (d.is_object() && (d.contains("literal") || d.contains("raw"))) {
      std::string t;
      if (!AsText(d.contains("literal") ? d["literal"] : d["raw"], &t)) return refuse("issued", "not a text");
      t = TrimSpace(t);
      // One or two digits are taken for a month without a year, the form CslArticle writes for an
      // article that has only a month. "1987-05-12" goes the other way and gives year "1987" and
      // month "05".
      if (AllDigits(t) && t.size() <= 2) {
        a.issue_month = t;
      } else {
        a.issue_year = t.substr(0, t.find('-'));
        if (t.find('-') != std::string::npos) {
          std::string m = t.substr(t.find('-') + 1);
          a.issue_month = m.substr(0, m.find('-'));
        }
      }
    } else {
      return refuse("issued", "no date-parts");
    }
  }
  if (o.contains("call-number")) {
    std::string c;
    if (!AsText(o["call-number"], &c)) return refuse("call-number", "not a text");
    CatalogFromText(c, &a);
    out->names[0] = out->names[1] = "call-number";
  }
  std::vector<std::string> words;
  if (o.contains("keyword")) {
    std::string list;
    if (!AsText(o["keyword"], &list)) return refuse("keyword", "not a text");
    char sep = list.find(';') != std::string::npos ? ';' : ',';
    size_t from = 0;
    for (;;) {
      size_t at = list.find(sep, from);
      std::string w = TrimSpace(list.substr(from, at == std::string::npos ? std::string::npos : at - from));
      // Empty pieces are dropped, so "steam,,rail" gives two words.
      if (!w.empty()) words.push_back(w);
      if (at == std::string::npos) break;
      from = at + 1;
    }
    // One member feeds the category and the five quick keys, so all six columns report "keyword"
    // as their source. A section found below replaces the name for the category.
    for (int c = 8; c <= 13; ++c) out->names[c] = "keyword";
  }
  size_t next = 0;
  if (o.contains("section")) {
    if (!AsText(o["section"], &a.category)) return refuse("section", "not a text");
    out->names[8] = "section";
    // The category may also stand first among the keywords; skipping it there keeps it from
    // becoming a quick key too.
    if (!words.empty() && words[0] == a.category) next = 1;
  } else if (!words.empty()) {
    a.category = words[0];
    next = 1;
  }
  // The subtraction cannot go below zero, since `next` is 1 only when there is at least one word.
  if (words.size() - next > 5 && !truncate)
    return refuse("keyword", std::to_string(words.size() - next) +
                                 " keywords besides the category; an article has 5 quick keys (--truncate keeps the "
                                 "first 5)");
  for (size_t k = 0; k < 5 && next + k < words.size(); ++k) a.keys[k] = words[next + k];
  if (o.contains("custom") && o["custom"].is_object()) {
    const Json& custom = o["custom"];
    // Only the boolean true marks the article as deleted; any other value, the text "true"
    // included, leaves it undeleted.
    if (custom.contains("deleted")) a.deleted = custom["deleted"] == true;
    if (custom.contains("keys") && custom["keys"].is_array() && custom["keys"].size() <= 5) {
      // All five places are set, not just those in the list: a list of two keys clears the other
      // three, which may still hold pieces of the keyword text.
      for (size_t k = 0; k < 5; ++k)
        if (k >= custom["keys"].size() || !AsText(custom["keys"][k], &a.keys[k])) a.keys[k].clear();
    }
  }
  // "id" and "type" are listed although nothing above uses them, so they are not reported as
  // ignored.
  static const std::set<std::string> kRead = {
      "id",   "type",     "title",   "container-title", "container-title-short", "author", "issued",
      "page", "abstract", "keyword", "section",         "call-number",           "custom"};
  if (ignored)
    for (auto& [key, value] : o.items())
      if (!kRead.count(key)) ignored->Add(key);
  return true;
}

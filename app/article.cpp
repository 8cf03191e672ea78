// Article record, field lists, the article table, orders and Limit filters.
#include "app/article.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "app/state.h"
#include "index/index.h"
#include "platform/exitchain.h"
#include "runtime/text.h"
#include "screen/screen.h"

// Serves the article table by building its fields, normalizing and comparing records, and forming
// index keys and Limit tests. An order number from 1 to 4 picks the matching case in several
// parallel switches (name, key length, key, key maker, filter, prompt, width), so a change to one
// order must be carried through them all. Key makers and filter routines take no arguments: they
// work on the shared Article buffer, with RecNo() or App.filter_value, so the article work area
// must be current and its record loaded when they run.
ArticleRecord Article;

// A plain memcmp works because the record is packed and has no padding bytes. Bytes behind a
// string's current length count too, so equal texts with different leftovers would differ;
// ArticleChanged normalizes first for this reason.
bool RecordsDiffer(const ArticleRecord& a, const ArticleRecord& b) {
  return std::memcmp(&a, &b, sizeof(ArticleRecord)) != 0;
}

namespace {

// Pads a counted string with blanks to its capacity.
template <std::size_t N>
void PadToCapacity(CountedString<N>& s) {
  // Afterwards the length equals N, so no stale bytes remain behind the text.
  s.assign(FitWidth(s.str(), N));
}

}  // namespace

void NormalizeArticle(ArticleRecord& r) {
  PadToCapacity(r.catalog_id);
  PadToCapacity(r.magazine);
  PadToCapacity(r.date);
  PadToCapacity(r.art_title);
  PadToCapacity(r.page);
  PadToCapacity(r.author);
  PadToCapacity(r.art_cat);
  for (auto& k : r.qkkey) PadToCapacity(k);
  // Must follow the padding: the seven-wide form of an empty issue matches this eight-character
  // literal only once its last blank has been added.
  if (r.date == "  -     ") r.date.assign(std::string(8, ' '));
}

bool ArticleChanged(const ArticleRecord& working, const ArticleRecord& article) {
  // Works on copies, so neither the caller's edit buffer nor the live Article is altered by the
  // check.
  ArticleRecord a = working, b = article;
  NormalizeArticle(a);
  NormalizeArticle(b);
  return RecordsDiffer(a, b);
}

// ---- Record limit --------------------------------------------------------------

bool CatalogFull() { return RecCount() >= kMaxArticles; }

std::string TooManyArticlesText(int32_t count) {
  return "PAGNOR.DBF holds " + std::to_string(count) +
         " articles;Paginor can keep at most 999,999.  Nothing was changed.";
}

// ---- Field lists ---------------------------------------------------------------

void AddField(FieldList& list, const std::string& name, char type, int width, int decimals) {
  char t = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
  bool bad = false;
  switch (t) {
    case 'C': bad = width > 254; break;
    // Decimals need room for a digit and the point: width 5 with 3 decimals leaves 2 and passes,
    // width 4 with 3 leaves 1 and halts.
    case 'N': bad = width > 19 || decimals > 15 || (decimals > 0 && width - decimals <= 1); break;
    case 'D':
    case 'L':
    case 'M': break;
    default: bad = true;
  }
  // Tested before the store, so entry 129 is never written past the array and both numbers fit the
  // uint8_t casts below.
  if (bad || list.count >= 128 || width < 0 || width > 255 || decimals < 0 || decimals > 255) pc::Halt(201);
  list.fields[list.count++] = MakeField(name, t, static_cast<uint8_t>(width), static_cast<uint8_t>(decimals));
}

// The sequence of calls sets the field numbers that DeclareOrderKeyFields uses, and the text
// widths equal the capacities in ArticleRecord. The widths add up to 268, plus the deletion flag
// 269, which is kArticleRecordLength.
void CreateArticleTable(const std::string& file_name) {
  FieldList list;
  AddField(list, "CATALOG_ID", 'C', 26, 0);
  AddField(list, "MAGAZINE", 'C', 30, 0);
  AddField(list, "DATE", 'C', 8, 0);
  AddField(list, "ART_TITLE", 'C', 40, 0);
  AddField(list, "PAGE", 'C', 4, 0);
  AddField(list, "AUTHOR", 'C', 30, 0);
  AddField(list, "ART_CAT", 'C', 20, 0);
  AddField(list, "QKKEY1", 'C', 20, 0);
  AddField(list, "QKKEY2", 'C', 20, 0);
  AddField(list, "QKKEY3", 'C', 20, 0);
  AddField(list, "QKKEY4", 'C', 20, 0);
  AddField(list, "QKKEY5", 'C', 20, 0);
  AddField(list, "ARTICLE", 'M', 10, 0);
  TableDescriptor d;
  CreateDbf(d, file_name, list.count, list.fields);
}

// ---- Orders ---------------------------------------------------------------------

std::string OrderName(int order) {
  switch (order) {
    case 1: return "MAGAZINE";
    case 2: return "ARTICLE ";
    case 3: return "CATEGORY";
    case 4: return "CATALOG_ID";
  }
  return "";
}

// Sums of the parts OrderKey joins: 30+8+6, 40+6, 20+40+6 and 26.
int OrderKeyLength(int order) {
  switch (order) {
    case 1: return 44;
    case 2: return 46;
    case 3: return 66;
    case 4: return 26;
  }
  return 0;
}

namespace {

// The record number right-aligned in six places (more digits when larger),
// as IntToStr(recno, 6) gives it.
void AppendRecordNumber(std::string& key, int32_t recno) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, recno).ptr;
  size_t n = size_t(end - digits);
  // Leading blanks sort below digits, so text order follows number order: record 42 becomes four
  // blanks and "42", ahead of three blanks and "100".
  if (n < 6) key.append(6 - n, ' ');
  key.append(digits, n);
}

}  // namespace

// Adds no padding of its own, so the lengths of OrderKeyLength hold only for blank-padded fields.
// The record number at the end keeps keys of equal texts apart.
std::string OrderKey(int order, const ArticleRecord& r, int32_t recno) {
  std::string key;
  key.reserve(72);
  switch (order) {
    case 1:
      AppendUpper(key, r.magazine.view());
      AppendUpper(key, r.date.view());
      AppendRecordNumber(key, recno);
      break;
    case 2:
      AppendUpper(key, r.art_title.view());
      AppendRecordNumber(key, recno);
      break;
    case 3:
      AppendUpper(key, r.art_cat.view());
      AppendUpper(key, r.art_title.view());
      AppendRecordNumber(key, recno);
      break;
    // No record number here, so articles with the same catalog id share one key.
    case 4: AppendUpper(key, r.catalog_id.view()); break;
  }
  return key;
}

std::string MagazineIssueKey() { return OrderKey(1, Article, RecNo()); }
std::string TitleKey() { return OrderKey(2, Article, RecNo()); }
std::string CategoryTitleKey() { return OrderKey(3, Article, RecNo()); }
std::string CatalogKey() { return OrderKey(4, Article, RecNo()); }

void DeclareOrderKeyFields() {
  // Field numbers of the article table (CreateArticleTable): 1 CATALOG_ID,
  // 2 MAGAZINE, 3 DATE, 4 ART_TITLE, 7 ART_CAT.
  SetKeyFields(MagazineIssueKey, {2, 3});
  // The lists must name every field OrderKey reads for that order, since index builds decode only
  // these. The record number is not a field and is left out.
  SetKeyFields(TitleKey, {4});
  SetKeyFields(CategoryTitleKey, {7, 4});
  SetKeyFields(CatalogKey, {1});
}

KeyMakerProc OrderKeyMaker(int order) {
  switch (order) {
    case 1: return MagazineIssueKey;
    case 2: return TitleKey;
    case 3: return CategoryTitleKey;
    case 4: return CatalogKey;
  }
  return nullptr;
}

// ---- Limit filters -----------------------------------------------------------------

bool FieldContains(const std::string& field, const std::string& value) {
  // Without this test find would report an empty value at position 0 and every record would match.
  if (value.empty()) return false;
  // Only the field is upper-cased, so value must arrive in upper case: "JAZZ" is found in "Modern
  // Jazz", "jazz" is not.
  return Upper(field).find(value) != std::string::npos;
}

// Only the leading field of the order's key is tested; the date in order 1 and the title in order
// 3 play no part.
std::string LimitField(int order, const ArticleRecord& r) {
  switch (order) {
    case 1: return r.magazine.str();
    case 2: return r.art_title.str();
    case 3: return r.art_cat.str();
    case 4: return r.catalog_id.str();
  }
  return "";
}

bool MagazineFilter() { return FieldContains(LimitField(1, Article), App.filter_value); }
bool TitleFilter() { return FieldContains(LimitField(2, Article), App.filter_value); }
bool CategoryFilter() { return FieldContains(LimitField(3, Article), App.filter_value); }
bool CatalogFilter() { return FieldContains(LimitField(4, Article), App.filter_value); }

FilterProc OrderFilter(int order) {
  switch (order) {
    case 1: return MagazineFilter;
    case 2: return TitleFilter;
    case 3: return CategoryFilter;
    case 4: return CatalogFilter;
  }
  return nullptr;
}

std::string LimitPrompt(int order) {
  switch (order) {
    case 1: return " Enter MAGAZINE filter value: ";
    case 2: return " Enter ARTICLE filter value: ";
    case 3: return " Enter CATEGORY filter value: ";
    case 4: return "Enter CATALOG_ID filter value: ";
  }
  return "";
}

// Equals the capacity of the field LimitField returns, so a value can fill the field but not
// exceed it.
int LimitWidth(int order) {
  switch (order) {
    case 1: return 30;
    case 2: return 40;
    case 3: return 20;
    case 4: return 26;
  }
  return 0;
}

// ---- Status line ---------------------------------------------------------------------

std::string StatusLineText(int32_t recno, int32_t count, const std::string& alias, const std::string& last_update) {
  // Both numbers are padded to three places: record 7 of 120 reads "Record #   7/120".
  return "Record # " + IntToStr(recno, 3) + "/" + IntToStr(count, 3) + "   File: " + alias +
         "   Last Update: " + last_update;
}

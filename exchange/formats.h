// The catalog in and out of the program: the article and lookup entries as
// texts, the formats they are written in and read from (CSV, BibTeX, RIS,
// JSON, CSL-JSON: exchange_formats.cpp, bibtex.cpp with latex_text.cpp,
// ris.cpp, csljson.cpp),
// one article at a time, and the rules that fit a text into the field of the
// table as the entry form would store it. Internal to exchange/.
//
// Texts outside the program are UTF-8; the tables store code page 437.
//
// Columns of an article (CSV header names and JSON keys, in this order):
//
//   | Column         | Field (width)          | Written as                        |
//   |----------------|------------------------|-----------------------------------|
//   | catalog_group  | CATALOG_ID 1-20 (20)   | the catalog's GROUP               |
//   | catalog_number | CATALOG_ID 21-26 (6)   | the catalog's number, digits      |
//   | magazine       | MAGAZINE (30)          |                                   |
//   | issue_month    | DATE 1-2               | 1-12, two digits as stored        |
//   | issue_year     | DATE 4-7               | four digits                       |
//   | title          | ART_TITLE (40)         |                                   |
//   | page           | PAGE (4)               | digits                            |
//   | author         | AUTHOR (30)            |                                   |
//   | category       | ART_CAT (20)           |                                   |
//   | key1 .. key5   | QKKEY1 .. QKKEY5 (20)  |                                   |
//   | summary        | ARTICLE (memo)         | lines joined by line feeds        |
//   | deleted        | deletion mark          | only with --deleted: true / false |
//
// Every text is written without its trailing blanks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/article.h"
#include "runtime/text.h"

// ---- Trims ----------------------------------------------------------------------
// Runtime's trims as the exchange uses them: every white space of a text
// line, or blanks only.
inline std::string TrimSpace(const std::string& s) { return TrimAny(s, " \t\r\n"); }
inline std::string TrimBlanksOnly(const std::string& s) { return TrimAny(s, " "); }

// ---- Texts of one article and of one lookup entry --------------------------------
struct ArticleText {
  std::string catalog_group, catalog_number, magazine, issue_month, issue_year, title, page, author, category;
  std::string keys[5];
  std::string summary;  // lines joined by "\n"
  bool deleted = false;
};

constexpr int kArticleColumns = 15;  // without "deleted"
extern const char* const kArticleColumnNames[kArticleColumns];
// The text of column i (0..14, in kArticleColumnNames order) of an article.
std::string& ArticleColumn(ArticleText& a, int i);
const std::string& ArticleColumn(const ArticleText& a, int i);

// The category, then the quick keys that are not empty: the keywords of an
// article in the formats that list them (BibTeX, CSL-JSON).
std::vector<std::string> ArticleKeywords(const ArticleText& a);

// ---- Code page 437 and UTF-8 ------------------------------------------------------
// UTF-8 text of code page 437 bytes (tab stays a tab; byte 0 becomes a blank).
std::string Cp437ToUtf8(const std::string& cp437);
// Code page 437 bytes of UTF-8 text (letters and marks are not composed
// here, nor typographic forms replaced: FitArticle does that first). A
// character without a code page 437 form becomes '?' when replace is set;
// otherwise the result is false and *bad holds the character (as UTF-8).
// Tab and line feed pass through.
bool Utf8ToCp437(const std::string& utf8, bool replace, std::string* out, std::string* bad);
// Length in characters (code points) of valid UTF-8 text.
size_t Utf8Length(const std::string& utf8);
// True when text is valid UTF-8; *line is then 0, else the line (from 1) of
// the first bad byte.
bool IsUtf8(const std::string& text, int* line);

// ---- From the table to texts --------------------------------------------------------
// The texts of an article record and its summary lines (as ReadMemo gives them).
ArticleText ArticleToText(const ArticleRecord& r, const std::vector<std::string>& summary);

// ---- From texts to the table -----------------------------------------------------------
struct FitOptions {
  bool truncate = false;  // cut an overlong value to its field instead of refusing it
  bool replace = false;   // '?' for a character without a code page 437 form
};
// An article fitted as the entry form stores it: every text upper-cased
// (summary excepted) and blank-padded; the catalog as GROUP (20) + number
// right-aligned in 6; the issue as "MM-YYYY" and a blank; the page as digits.
struct FittedArticle {
  ArticleRecord record{};                  // article field 0 (no summary yet)
  std::vector<std::string> summary_lines;  // code page 437, each at most 255
  bool deleted = false;
  int ascii_forms = 0;  // typographic characters written in their ASCII forms
};
// Fits the texts: letters with combining marks composed, typographic
// punctuation written in its ASCII forms (counted), then each text converted
// to code page 437. On a refusal returns false and sets *field (the column)
// and *message (what is wrong, and the option that allows it when one does;
// the values it shows with their control characters escaped).
bool FitArticle(const ArticleText& in, const FitOptions& options, FittedArticle* out, std::string* field,
                std::string* message);

// ---- Formats ------------------------------------------------------------------------
// CSV (RFC 4180): header row, then one row per article; CR LF row ends;
// a field is quoted when it holds the delimiter, a quote, CR or LF, or
// starts or ends with a blank.
std::string CsvRow(const std::vector<std::string>& fields, char delimiter = ',');
// One parsed CSV row and the line it starts on (from 1).
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};
// Parses CSV text (libcsv, strict quoting) with the given field separator.
// False with *error ("LINE: what is wrong") on malformed quoting.
bool ParseCsv(const std::string& text, std::vector<CsvRecord>* out, std::string* error, char delimiter = ',');

// A stable citation key: the author's first word, the year and the title's
// first word, lower-case ASCII letters and digits ("anon" and "nd" stand for
// a missing author and year).
std::string CitationBase(const ArticleText& a);

// ---- Articles read from a file -------------------------------------------------------
// One article as a reader gives it: its texts and, for messages, where it
// and each of its values stand in the file.
struct SourceArticle {
  int line = 0;       // of the row, entry or record
  std::string entry;  // the BibTeX entry's key; empty otherwise
  ArticleText text;
  const char* names[kArticleColumns] = {};  // the file's name of the field behind each column
                                            // (an InternName; null: the column's own name)
  int lines[kArticleColumns] = {};          // and its line (0: the article's)
};
// A lasting copy of a field name, the same pointer for equal names (for
// SourceArticle::names, which stay small for a file of a million rows).
const char* InternName(const std::string& name);
// "FILE:LINE: entry KEY: FIELD" (no entry part without a key) for a refusal
// of the column named `column` (a kArticleColumnNames name, or another name
// given as it stands).
std::string SourceWhere(const std::string& file, const SourceArticle& a, const std::string& column);

// The fields of a file that have no place in an article, counted by the
// articles that hold them, in first-seen order.
struct IgnoredFields {
  std::vector<std::pair<std::string, int>> counts;
  void Add(const std::string& name);
  void Merge(const IgnoredFields& other);
  // "ignored: doi in 12 entries, volume in 1 entry" (`unit` "entry"/"record"); "" when none.
  std::string Text(const char* one, const char* many) const;
};

// ---- BibTeX ---------------------------------------------------------------------------
// One @article entry per article with a stable key; every brace balanced
// (a lone brace as \textbraceleft{} / \textbraceright{}), the LaTeX special
// characters escaped, UTF-8 kept; keywords that hold a separator braced.
std::string BibtexEntry(const ArticleText& a, const std::string& key);

// One BibTeX entry as read: its type, key, line, and fields (names lower case,
// values with braces, quotes, @string macros and LaTeX commands resolved;
// raw: the value as written, macros resolved).
struct BibField {
  std::string name, value;
  int line = 0;
  std::string raw;
};
struct BibEntry {
  std::string type, key;
  int line = 0;
  std::vector<BibField> fields;
  const std::string* Get(const std::string& name) const;
  const BibField* Field(const std::string& name) const;
};
// Parses BibTeX text: @article and other entries (@comment and @preamble are
// skipped, @string defines macros). False with *error ("LINE: entry KEY:
// FIELD: what is wrong") for a malformed entry or a LaTeX command that has
// no text form.
bool ParseBibtex(const std::string& text, std::vector<BibEntry>* out, std::string* error);
// The same, entry by entry: each entry goes to `each` as soon as it is read
// (false from `each` ends the reading there, with true).
bool ParseBibtex(const std::string& text, const std::function<bool(BibEntry&&)>& each, std::string* error);
// The text of a BibTeX value: braces removed, accents, formatting commands,
// dashes and TeX quotes resolved. False with *error for an unknown command.
bool BibText(const std::string& raw, bool keep_lines, std::string* out, std::string* error);
// The texts of an article from a BibTeX entry: journal (or journaltitle),
// title, author, pages (first page), month and year (or a biblatex date),
// keywords (category, then quick keys; an explicit category field takes the
// category's place), abstract, and the catalog fields this program writes.
// Keywords past the fifth quick key are refused unless truncate. Other fields
// are counted in *ignored. False with *field (the BibTeX field) and *message.
bool BibToArticle(const BibEntry& e, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored = nullptr);

// ---- RIS --------------------------------------------------------------------------------
// One JOUR record per article: one AU line per author (the author field split
// at " and "), the summary's lines kept (a line that reads as a tag written
// after a blank), the keywords one KW line each, the catalog as CN.
std::string RisRecord(const ArticleText& a, const std::string& key);
// One RIS record as read: its tags in order with their lines (a value
// continued on untagged lines joined with line feeds).
struct RisTag {
  std::string tag, value;
  int line = 0;
};
struct RisEntry {
  int line = 0;
  std::vector<RisTag> tags;
};
// Parses RIS text (CR LF or LF). False with *error ("LINE: what is wrong").
bool ParseRis(const std::string& text, std::vector<RisEntry>* out, std::string* error);
bool ParseRis(const std::string& text, const std::function<bool(RisEntry&&)>& each, std::string* error);
// The texts of an article from a RIS record (TI/T1, T2/JO/JF/JA, AU/A1,
// PY/DA/Y1, SP, AB/N2, KW, CN). Other tags are counted in *ignored.
bool RisToArticle(const RisEntry& e, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored = nullptr);

// The names of an author field: split at " and " (any letter case).
std::vector<std::string> SplitAuthors(const std::string& author);
// The catalog as one text ("GROUP NUMBER", either alone), and back: a last
// word of digits is the number.
std::string CatalogText(const ArticleText& a);
void CatalogFromText(const std::string& text, ArticleText* a);

// ---- JSON and CSL-JSON --------------------------------------------------------------------
// The program's JSON: one object per article with the CSV's columns as keys.
std::string JsonArticle(const ArticleText& a, bool with_deleted);
// CSL-JSON: one article-magazine item (type, title, container-title, author
// as family/given, issued date-parts, page, abstract, keyword, section (the
// category), call-number (the catalog)).
std::string CslArticle(const ArticleText& a, const std::string& key);
// The objects of a JSON array, each as its text and the line it starts on.
struct JsonItem {
  int line = 0;
  std::string text;
};
// Parses a JSON text that holds an array of objects. False with *error
// ("LINE: what is wrong").
bool ParseJsonArray(const std::string& text, std::vector<JsonItem>* out, std::string* error);
// The same, object by object (the whole text is checked first).
bool ParseJsonArray(const std::string& text, const std::function<bool(JsonItem&&)>& each, std::string* error);
// The texts of an article from an object of the program's JSON, or of
// CSL-JSON. Other keys are counted in *ignored.
bool JsonToArticle(const JsonItem& item, SourceArticle* out, std::string* field, std::string* message,
                   IgnoredFields* ignored = nullptr);
bool CslToArticle(const JsonItem& item, bool truncate, SourceArticle* out, std::string* field, std::string* message,
                  IgnoredFields* ignored = nullptr);

// ---- CSV of articles ----------------------------------------------------------------------
// The columns of a CSV header: for each cell the article column it fills
// (0..14, kArticleColumns for "deleted", -1 ignored).
struct CsvColumns {
  std::vector<int> map;
  std::vector<const char*> names;    // each cell as written (an InternName)
  std::vector<std::string> ignored;  // the header cells that are no column, as written
};
// Reads a header: export's names, the table's field names (CATALOG_ID,
// MAGAZINE, DATE, ART_TITLE, PAGE, AUTHOR, ART_CAT, QKKEY1..5, ARTICLE), any
// letter case; magazine and title are required. False with *error.
bool CsvHeader(const CsvRecord& header, char delimiter, CsvColumns* out, std::string* error);
// True when every field of a row is empty or blank.
bool CsvRowIsEmpty(const CsvRecord& row);
// The texts of an article from a row (its fields are moved out). False with
// *field and *message.
bool CsvToArticle(const CsvColumns& columns, CsvRecord& row, SourceArticle* out, std::string* field,
                  std::string* message);

// ---- Messages ---------------------------------------------------------------------------
// Text with its control characters shown escaped (\t, \n, \r, \xNN, \u00NN).
std::string Shown(const std::string& utf8);
// Why a file could not be read or written, from the DOS error of the call.
std::string FileReason(int dos_error);
// Letters followed by a combining mark composed into one character (NFC for
// the letters of Latin-1).
std::string ComposeLetters(const std::string& utf8);
// Typographic quotes, dashes, the ellipsis and non-breaking spaces written in
// their ASCII forms; *count (when given) is raised by each one written.
std::string TypographicToAscii(const std::string& utf8, int* count);

// ---- Errors of a run without a screen ----------------------------------------------------
// Switches the error screen on with a hook in its place that keeps the first
// error raised (number and context text) and returns, so that every engine
// error is seen even when a later operation clears ErrorNumber; the command
// stops at its next check. Call after the modules have started.
void StartBatchErrors();
// True (after writing "paginor: WHAT: error N: TEXT - CONTEXT" to stderr)
// when an error has been raised since StartBatchErrors, or ErrorNumber is set.
bool EngineFailed(const std::string& what);
// Forgets the error kept since StartBatchErrors (and ErrorNumber), after a
// failure the command has dealt with itself.
void ClearBatchErrors();

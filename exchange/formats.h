// The catalog in and out of the program: the article and lookup entries as
// texts, the formats they are written in (CSV, BibTeX, RIS, JSON) and read
// from (CSV, BibTeX), and the rules that fit a text into the field of the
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
#include <string>
#include <vector>

#include "app/article.h"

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

// ---- Code page 437 and UTF-8 ------------------------------------------------------
// UTF-8 text of code page 437 bytes (tab stays a tab; byte 0 becomes a blank).
std::string Cp437ToUtf8(const std::string& cp437);
// Code page 437 bytes of UTF-8 text. A character without a code page 437 form
// becomes '?' when replace is set; otherwise the result is false and *bad
// holds the character (as UTF-8). Tab and line feed pass through.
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
};
// Fits the texts. On a refusal returns false and sets *field (the column)
// and *message (what is wrong, and the option that allows it when one does).
bool FitArticle(const ArticleText& in, const FitOptions& options, FittedArticle* out, std::string* field,
                std::string* message);

// ---- Formats ------------------------------------------------------------------------
// CSV (RFC 4180): header row, then one row per article; CR LF row ends;
// a field is quoted when it holds a comma, a quote, CR or LF.
std::string CsvRow(const std::vector<std::string>& fields);
// One parsed CSV row and the line it starts on (from 1).
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};
// Parses CSV text (libcsv, strict quoting). False with *error ("line N: ...")
// on malformed quoting.
bool ParseCsv(const std::string& text, std::vector<CsvRecord>* out, std::string* error);

// BibTeX: one @article entry per article with a stable key.
std::string BibtexEntry(const ArticleText& a, const std::string& key);
// RIS: one JOUR record per article.
std::string RisRecord(const ArticleText& a, const std::string& key);
// A stable citation key: the author's first word, the year and the title's
// first word, lower-case ASCII letters and digits ("anon" and "nd" stand for
// a missing author and year).
std::string CitationBase(const ArticleText& a);

// One BibTeX entry as read: its type, key, line, and fields (names lower case,
// values with braces, quotes, @string macros and the usual accent commands
// resolved).
struct BibEntry {
  std::string type, key;
  int line = 0;
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string* Get(const std::string& name) const;
};
// Parses BibTeX text: @article and other entries (@comment and @preamble are
// skipped, @string defines macros). False with *error ("line N: ...") for a
// malformed entry.
bool ParseBibtex(const std::string& text, std::vector<BibEntry>* out, std::string* error);
// The texts of an article from a BibTeX entry: journal, title, author,
// pages (first page), month, year, keywords (category, then quick keys; an
// explicit category field takes the category's place), abstract, and the
// catalog fields this program writes. Keywords past the fifth quick key are
// refused unless truncate. False with *field and *message.
bool BibToArticle(const BibEntry& e, bool truncate, ArticleText* out, std::string* field, std::string* message);

// ---- Errors of a run without a screen ----------------------------------------------------
// Switches the error screen on with a hook in its place that keeps the first
// error raised (number and context text) and returns, so that every engine
// error is seen even when a later operation clears ErrorNumber; the command
// stops at its next check. Call after the modules have started.
void StartBatchErrors();
// True (after writing "paginor: WHAT: error N: TEXT - CONTEXT" to stderr)
// when an error has been raised since StartBatchErrors, or ErrorNumber is set.
bool EngineFailed(const std::string& what);

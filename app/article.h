// The article files: the article table PAGNOR.DBF with its memo file, the
// article record through which the cataloger reads and writes articles, the
// four index orders with their key makers, order names and Limit filters.
//
// Article table (dBASE III, alias "PAGNOR"), 269-byte records on disk:
//
//   | #     | Field            | Type | Width | Content                                  |
//   |-------|------------------|------|-------|------------------------------------------|
//   | 1     | CATALOG_ID       | C    | 26    | catalog GROUP (20) + CATALOG_ID (6)      |
//   | 2     | MAGAZINE         | C    | 30    | magazine name, upper case                |
//   | 3     | DATE             | C    | 8     | issue "MM-YYYY" (seven characters used)  |
//   | 4     | ART_TITLE        | C    | 40    | article title, upper case                |
//   | 5     | PAGE             | C    | 4     | page number                              |
//   | 6     | AUTHOR           | C    | 30    | author, upper case                       |
//   | 7     | ART_CAT          | C    | 20    | category, upper case                     |
//   | 8-12  | QKKEY1 .. QKKEY5 | C    | 20    | quick keys, upper case                   |
//   | 13    | ARTICLE          | M    | 10    | summary (memo block number)              |
//
// The earlier layout has the same fields without CATALOG_ID (243-byte records).
// Any PAGNOR.DBF whose record length is below 269 is of the earlier layout.
//
// Index orders of the article work area:
//
//   | Order | File        | Key                                      | Length | Name         |
//   |-------|-------------|------------------------------------------|--------|--------------|
//   | 1     | PAGNOR.IND  | MAGAZINE + DATE + record number (6)      | 44     | "MAGAZINE"   |
//   | 2     | PAGNOR1.IND | ART_TITLE + record number (6)            | 46     | "ARTICLE "   |
//   | 3     | PAGNOR2.IND | ART_CAT + ART_TITLE + record number (6)  | 66     | "CATEGORY"   |
//   | 4     | PAGNOR3.IND | CATALOG_ID                               | 26     | "CATALOG_ID" |
//
// Every key field is upper-cased at full width (blank-padded as stored).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "table/table.h"
#include "table/userbuf.h"

// ---- Article record (user buffer of the article work area, 275 bytes) ----------
PAGINOR_PACKED_BEGIN
struct ArticleRecord {
  bool deleted;                  // true when the record is marked deleted
  CountedString<26> catalog_id;  // GROUP + CATALOG_ID of the catalog
  CountedString<30> magazine;
  CountedString<8> date;  // issue, "MM-YYYY"
  CountedString<40> art_title;
  CountedString<4> page;
  CountedString<30> author;
  CountedString<20> art_cat;
  CountedString<20> qkkey[5];
  int32_t article;  // first memo block of the summary, 0 = none
};
PAGINOR_PACKED_END
static_assert(sizeof(ArticleRecord) == 275);

// Record of the earlier layout (no CATALOG_ID), 248 bytes; read during the upgrade.
PAGINOR_PACKED_BEGIN
struct OldArticleRecord {
  bool deleted;
  CountedString<30> magazine;
  CountedString<8> date;
  CountedString<40> art_title;
  CountedString<4> page;
  CountedString<30> author;
  CountedString<20> art_cat;
  CountedString<20> qkkey[5];
  int32_t article;
};
PAGINOR_PACKED_END
static_assert(sizeof(OldArticleRecord) == 248);

constexpr uint16_t kArticleRecordLength = 269;  // on disk, deletion flag included
constexpr const char* kArticleTable = "PAGNOR.DBF";
constexpr const char* kArticleAlias = "PAGNOR";

// ---- Record limit ------------------------------------------------------------
// The article table holds at most 999,999 records: the keys of orders 1 to 3
// end in the record number right-aligned in six positions, so record
// 1,000,000 could not be keyed.
constexpr int32_t kMaxArticles = 999999;
// Shown (press-any-key) instead of the entry form when Add finds the table full.
constexpr const char* kCatalogFullText = "The catalog is full: it holds 999,999 articles, the most it can hold....";
// True when the article table (the current work area) cannot take one more record.
bool CatalogFull();
// Text shown at start-up (two lines, parted by ';') when PAGNOR.DBF holds
// more records than the catalog can key (count of them); on leaving, the
// program writes it to the console as one line, a blank for the ';'.
std::string TooManyArticlesText(int32_t count);

// The article record bound to the article work area for the whole run; the
// table engine fills it after every move and writes it on Append and Replace.
extern ArticleRecord Article;

// Byte comparison of two article records over all 275 bytes (length bytes
// of the counted strings and the room behind them included). True when they
// differ in any byte.
bool RecordsDiffer(const ArticleRecord& a, const ArticleRecord& b);

// Brings a record read back from a form to the form in which the table
// stores it: every text blank-padded to its capacity (a string GET stores
// its own width as the length, and the issue GET is 7 wide while DATE holds
// 8), an issue of only the picture's hyphen blank (what an untouched blank
// issue comes back as). Both records are brought to this form before the
// byte comparison, so a confirmed form in which nothing was typed writes
// nothing, and every real change is written.
void NormalizeArticle(ArticleRecord& r);
// True when the working copy, brought to its stored form, differs from the
// article record in any of the 275 bytes.
bool ArticleChanged(const ArticleRecord& working, const ArticleRecord& article);

// ---- Field lists ---------------------------------------------------------------
// A field list for CreateDbf: up to 128 entries and their count.
struct FieldList {
  FieldEntry fields[128];
  uint8_t count = 0;
};
// Appends one field (name cut to 10 characters, type letter upper-cased).
// Ends the program at once with exit code 201 (range-check fault) when the
// type is not C, D, L, M or N; an N field is wider than 19, has more than 15
// decimals, or has decimals with width - decimals not above 1; a C field is
// wider than 254; or the list is full.
void AddField(FieldList& list, const std::string& name, char type, int width, int decimals);

// Creates an empty article table of the current layout named file_name, with
// its memo file (through CreateDbf). Table-engine errors pass through.
void CreateArticleTable(const std::string& file_name);

// ---- Orders ---------------------------------------------------------------------
constexpr int kOrderCount = 4;
// Order name shown after "Indexed on " (order 1..4).
std::string OrderName(int order);
// Key length of the order (44, 46, 66, 26).
int OrderKeyLength(int order);
// Key of order 1..4 for the record r at record number recno.
std::string OrderKey(int order, const ArticleRecord& r, int32_t recno);

// KeyMakers of orders 1..4: the key of the current article record (Article, RecNo).
std::string MagazineIssueKey();
std::string TitleKey();
std::string CategoryTitleKey();
std::string CatalogKey();
// The KeyMaker of order 1..4.
KeyMakerProc OrderKeyMaker(int order);
// Tells the index engine which fields the four key makers read, so that
// their index builds decode only those (call after InitIndexEngine).
void DeclareOrderKeyFields();

// ---- Limit filters -----------------------------------------------------------------
// True when value occurs in the full-width field upper-cased (an empty value
// occurs nowhere: such a filter is never installed).
bool FieldContains(const std::string& field, const std::string& value);
// Field tested by Limit in order 1..4: MAGAZINE, ART_TITLE, ART_CAT, CATALOG_ID.
std::string LimitField(int order, const ArticleRecord& r);
// Filter routines of orders 1..4: test Article against the filter value.
bool MagazineFilter();
bool TitleFilter();
bool CategoryFilter();
bool CatalogFilter();
FilterProc OrderFilter(int order);
// Limit prompt and field width of order 1..4.
std::string LimitPrompt(int order);
int LimitWidth(int order);

// ---- Summaries -----------------------------------------------------------------
// The records of the article work area (current) whose summary has a line
// holding text (upper case, trimmed), in the order Search walks them (the
// current order, records the filter or the hide-deleted setting hides passed
// over and their summaries not read). A line is tested as a memo stream
// delivers it (its first 253 characters), upper-cased with Upper: the hits of
// SummaryContains. Without a filter the
// area does not move; with one it is walked and ends at its end. Read errors
// leave their error number set.
std::vector<int32_t> SummaryHits(const std::string& text);

// ---- Status line ---------------------------------------------------------------------
// "Record # " + recno(3) + "/" + count(3) + "   File: " + alias + "   Last Update: " + date.
std::string StatusLineText(int32_t recno, int32_t count, const std::string& alias, const std::string& last_update);

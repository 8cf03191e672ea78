// Search and QkSearch (internal to app/): finding a text in the articles.
//
// Search (S) reads the summary of every article in the current order and
// filter; QkSearch (Q) lets the table engine scan the stored records for the
// text in any field. Both first ask whether to collect the results into a
// listing (Collect) and whether that listing includes the summaries; without
// collecting, each article found is shown on the record card and the user
// says whether to go on.
//
// Invariants while a search runs:
//   1. SearchState.quick is set exactly while QkSearch runs (Dispatch).
//   2. SearchState.last_found is 0 before the first hit and afterwards the
//      record number of the last article found (AskContinue, RecordHit,
//      SummaryContains).
//   3. The table engine's search procedure is installed only during the scan
//      and removed on every way out (Locate, Collect).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct SearchStateRecord {
  bool quick = false;            // QkSearch runs (all fields of the table file)
  bool include_summary = false;  // the listing gets the summary texts
  int32_t last_found = 0;        // record number of the last article found
  bool hit = false;              // the current article's summary holds the text
  uint8_t field = 0;             // Search: field of the hit, 0 at the end or on Esc
  int32_t hit_count = 0;         // records gathered by a collection
};
extern SearchStateRecord SearchState;

// The S and Q commands: the two questions, then Locate or Collect.
void SearchCommand(bool quick);
// Without collecting: the prompt, the scan, one article at a time.
void Locate();
// Search procedure while Locate runs: shows the article, asks
// "Continue searching?", sets the engine's stop flag unless the answer is Y
// and notes the article as the last found.
void AskContinue();
// Summary scan of the current article: true (and SearchState.hit, last_found
// set) when a line of its summary, read as at most 255 characters and
// upper-cased, contains text; false (hit cleared) otherwise or without summary.
bool SummaryContains(const std::string& text);
// The lines of the summary that starts at memo block `block` (none for 0),
// each cut to 255 characters, handed to each in turn until it returns false.
void ForEachSummaryLine(int32_t block, const std::function<bool(const std::string&)>& each);
// The prompt on row 25 for the search text (bound to App.search_text, upper
// case, trimmed). False when it was abandoned (Esc, Ctrl-Q) or left empty;
// row 25 is then blank again.
bool AskSearchText();
// The message shown when nothing (more) was found: "\"TEXT\" not found...."
// or, with again, "\"TEXT\" not found again....".
std::string NotFoundText(const std::string& text, bool again);
// After a scan that did not stop on a hit: the not-found message and a GO to
// start (nothing found) or the not-found-again message and a GO to the last
// article found.
void ReportNotFound(int32_t start);

// ---- Collection of the hits (collect.cpp) -----------------------------------------
// The collection: hits gathered into the TEMPR virtual file (work area 5),
// tagged in a list, written to TEMPTXT.TXT and opened in the editor.
void Collect();
// Search procedure of a collection: appends the current article to TEMPR.
void RecordHit();
// Line routine of the hit list: moves TEMPR by step and returns
// "[" + record number (width 3) + "] " + magazine + " " + issue + " " + title.
std::string HitLine(int32_t& step);

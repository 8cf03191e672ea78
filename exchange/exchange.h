// Paginor's command line: export and import of the catalog without the full
// screen, --help and --version, and the data directory's lock and recovery
// before the full screen starts. This is the folder's one public header; the
// others are internal to it:
//
//   | Header       | What it holds                                             |
//   |--------------|-----------------------------------------------------------|
//   | formats.h    | articles as texts, code page 437 and UTF-8, fitting texts |
//   |              | into the fields, CSV, BibTeX, RIS, JSON and CSL-JSON one  |
//   |              | article at a time, messages, batch errors                 |
//   | import_csv.h | a long CSV text parsed in pieces on several threads       |
//
// Layering: exchange -> app (the article layout, lookups, engine start) ->
// engine and screen folders -> runtime -> platform. All files live in the
// current directory (the data directory).
#pragma once
#include <string>

#include "exchange/formats.h"

// What RunCommandLine returns when the full screen is to start: the command
// line asked for no command, the data directory is current and locked
// exclusive, and an interrupted import has been finished.
constexpr int kStartFullScreen = -1;

// The program's command line: reads it (the data directory, export, import,
// --help, --version), takes the data directory's lock and runs the command.
// Returns the exit code of a command line that does not start the full
// screen (0 done, 1 refused or failed, 2 usage or no terminal, 3 data
// directory in use), or kStartFullScreen.
int RunCommandLine(int argc, char** argv);

// ---- The commands ---------------------------------------------------------------------
struct ExportRequest {
  std::string format;    // csv, bibtex, ris, json, csl-json
  int order = 1;         // 1..4
  std::string limit;     // UTF-8, as typed
  bool deleted = false;  // deleted articles too (with the deleted column)
  std::string table;     // empty, magazine, category or catalog
  std::string output;    // file name; empty or "-" for standard output
  char delimiter = ',';  // csv: the field separator
  bool bom = false;      // csv: a UTF-8 byte-order mark first
};
// Checks an export before the data directory is locked: the table it reads
// is there, and the output (an absolute name) is none of the files the
// program keeps in the data directory (tables, memo files, indexes, report
// forms, the help file, the lock, the import journal and its folder, files
// set aside or backed up), by any name or letter case. Messages go to
// stderr. Returns 0, or the exit code 1; nothing is written either way.
int CheckExport(const ExportRequest& request);
// Runs an export in the current directory (the data directory), which must
// hold the table. Messages go to stderr. Returns the exit code: 0, 1 (no
// table, a file that cannot be written, an engine error).
int RunExport(const ExportRequest& request);

struct ImportRequest {
  std::string format;    // csv, bibtex, ris, json, csl-json
  char delimiter = ',';  // csv: the field separator
  std::string table;     // empty (articles), magazine, category or catalog (csv only):
                         // the entries missing from that lookup table are added
  std::string file;      // input file name
  bool dry_run = false;
  // An article equal to one of the catalog or to an earlier one of the file
  // (magazine, issue, title and page, letter case ignored) is imported too;
  // without it such an article is skipped and counted.
  bool allow_duplicates = false;
  FitOptions fit;
};
// Runs an import into the current directory (the data directory). Checks the
// whole input first; then appends every article in one transaction (see
// RecoverImport). Messages go to stderr, the summary to stdout. Returns the
// exit code: 0, or 1 when the input is refused or a file cannot be written
// (the data directory is then unchanged).
int RunImport(const ImportRequest& request);

// The import transaction: all or nothing, finished or undone by the next
// run (export, import or the full screen) when the process was cut off.
//  - A few articles into a large catalog change the files where they are,
//    under the undo journal PAGINOR.JNL (exchange/undo_journal.h): a cut-off
//    import is rolled back from it.
//  - Otherwise the files of the catalog are copied into the staging folder
//    PAGINOR.IMP and changed there; the journal PAGINOR.JNL (written as
//    PAGINOR.JN$, committed, then renamed) lists the staged files; each is
//    then renamed over its original, and the journal and the folder are
//    removed. Staging (folder present, no journal): the folder is removed,
//    the catalog is as before; switching (journal present): every staged
//    file still in the folder is renamed into place, the catalog is as after.
// A journal that is there but cannot be read is refused and every file left
// alone. Run in the data directory while holding its lock exclusive.
// Returns 0 or a DOS error code.
int RecoverImport();
// True when an interrupted import waits for RecoverImport.
bool ImportPending();

// The command line: the full-screen program in a data directory, export and
// import, help and version.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "app/cataloger.h"
#include "app/commands.h"
#include "exchange/exchange.h"
#include "platform/dirlock.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "runtime/errors.h"

namespace {

// Reads the command line and runs an export or import to its end, or tells the caller to start the
// full screen. RunCommandLine parses and cross-checks the options, makes the file names absolute,
// moves to the data directory, locks it through LockDataDirectory and only then starts the engine
// and hands over to RunExport or RunImport. The order matters: the lock is taken on the current
// directory, and an interrupted import is finished before the catalog is used. The result is an
// exit code or kStartFullScreen.
constexpr int kExitUsage = 2;
constexpr int kExitLocked = 3;

const char* const kSettings =
    "Settings (environment variables; an empty value counts as unset):\n"
    "  PAGINOR_MONO=1              monochrome screen (also NO_COLOR=any value)\n"
    "  PAGINOR_ROWS=25             screen rows, 25 to 50\n"
    "  PAGINOR_SCROLL_LOCK_KEY=F12 the key that toggles Scroll Lock (F1..F12, C-], C-\\, C-^,\n"
    "                              C-_, C-@ or none)\n"
    "  PAGINOR_HEAP_KB=1048576     memory the engine may use, in KB\n"
    "  PAGINOR_PRINTER=|lp         where LPT1 output goes: a file, or |command args\n"
    "                              (default: |lp when lp is on the PATH, else\n"
    "                              paginor-printer.txt in the data directory)\n"
    "  PAGINOR_PRINTER2..4         the same for LPT2, LPT3, LPT4\n"
    "  PAGINOR_EMS_KB=2048         emulated expanded memory in KB (0: none)\n"
    "  PAGINOR_XMS_KB=4096         emulated extended memory in KB (0: none)\n"
    "  COUNTRY                     DOS country code for dates and numbers\n"
    "\n"
    "Exit codes: 0 done, 1 refused input or a failed read or write, 2 a wrong command\n"
    "line or no terminal, 3 the data directory is in use by another Paginor.";

int Locked(const std::string& dir, const char* what) {
  std::fprintf(stderr, "paginor: %s is in use by another Paginor run; %s\n", dir.c_str(), what);
  return kExitLocked;
}

// Takes the lock of the data directory (shared for a run that only reads)
// and finishes an interrupted import first. 0, or the exit code.
int LockDataDirectory(const std::string& dir, pc::DirLockMode mode, const char* refused) {
  // Locks the current directory; dir only names it in messages. With nothing to recover, a shared
  // lock is enough. A failure other than a lock conflict falls through to the exclusive attempt,
  // which reports it if it fails too.
  if (mode == pc::DirLockMode::kShared && !ImportPending()) {
    int rc = pc::TakeDirLock(".", mode);
    if (rc == kErrLockViolation) return Locked(dir, refused);
    if (rc == 0) return 0;
  }
  // Finishing an import changes the data, so nobody else may be reading meanwhile, even when the
  // run itself only reads.
  int rc = pc::TakeDirLock(".", pc::DirLockMode::kExclusive);
  if (rc == kErrLockViolation) return Locked(dir, refused);
  if (rc != 0) {
    std::fprintf(stderr, "paginor: %s cannot be locked: %s\n", dir.c_str(), ErrorText(static_cast<uint16_t>(rc)).c_str());
    return 1;
  }
  if (int r = RecoverImport()) {
    std::fprintf(stderr, "paginor: an interrupted import in %s cannot be finished: %s\n", dir.c_str(),
                 ErrorText(static_cast<uint16_t>(r)).c_str());
    return 1;
  }
  if (mode == pc::DirLockMode::kShared) {
    // The run should end up with the mode it asked for; the lock can still be refused here, hence
    // the second check.
    rc = pc::TakeDirLock(".", mode);
    if (rc == kErrLockViolation) return Locked(dir, refused);
  }
  return 0;
}

// Call it once the lock is held. StartBatchErrors comes last; from then on the first engine error
// is kept for the command to report.
void StartBatchEngine() {
  pc::StartBatchPlatform();
  StartEngineModules();
  StartBatchErrors();
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app{
      "Paginor: a full-screen cataloger of magazine articles.\n"
      "Without a command it starts the full screen in the data directory."};
  app.name("paginor");
  // Lets --data-dir stand after the command as well. Subcommands take this setting over when they
  // are added, so it has to come first.
  app.fallthrough();
  app.require_subcommand(0, 1);
  app.footer(kSettings);
  std::string data_dir;
  app.add_option("--data-dir", data_dir, "the data directory (default: the current directory)");
  app.set_version_flag("--version", std::string("paginor ") + PAGINOR_VERSION);

  ExportRequest ex;
  CLI::App* exp = app.add_subcommand("export",
                                     "write the catalog (or a lookup table) as CSV, "
                                     "BibTeX, RIS or JSON");
  exp->add_option("--format", ex.format, "csv, bibtex, ris, json or csl-json")
      ->required()
      ->check(CLI::IsMember({"csv", "bibtex", "ris", "json", "csl-json"}));
  exp->add_option("--order", ex.order, "1 magazine and issue (default), 2 title, 3 category and title, 4 catalog")
      ->check(CLI::Range(1, 4));
  exp->add_option("--limit", ex.limit, "only articles whose field of the order contains TEXT");
  exp->add_flag("--deleted", ex.deleted, "deleted articles too, with a deleted column");
  exp->add_option("--table", ex.table, "a lookup table instead of the articles (csv or json)")
      ->check(CLI::IsMember({"magazine", "category", "catalog"}));
  exp->add_option("-o,--output", ex.output, "the output file (default: standard output)");
  // Read as text because tab may be given as a word; turned into one character after the parse.
  std::string ex_delimiter = ",", im_delimiter = ",";
  exp->add_option("--delimiter", ex_delimiter, "csv: the field separator: , ; or tab (default ,)")
      ->check(CLI::IsMember({",", ";", "tab", "\t"}));
  exp->add_flag("--bom", ex.bom, "csv: write a UTF-8 byte-order mark first (for spreadsheets that need one)");

  ImportRequest im;
  CLI::App* imp = app.add_subcommand("import", "append the articles of a CSV, BibTeX, RIS, JSON or CSL-JSON file");
  imp->add_option("--format", im.format, "csv, bibtex, ris, json or csl-json")
      ->required()
      ->check(CLI::IsMember({"csv", "bibtex", "ris", "json", "csl-json"}));
  imp->add_option("--delimiter", im_delimiter, "csv: the field separator: , ; or tab (default ,)")
      ->check(CLI::IsMember({",", ";", "tab", "\t"}));
  imp->add_flag("--dry-run", im.dry_run, "check the file whole and write nothing");
  imp->add_flag("--allow-duplicates", im.allow_duplicates,
                "import articles equal to one of the catalog or of the file (magazine, issue, title, page)");
  imp->add_option("--table", im.table, "entries of a lookup table (csv, as export writes them)")
      ->check(CLI::IsMember({"magazine", "category", "catalog"}));
  imp->add_flag("--truncate", im.fit.truncate, "cut texts too long for their field (numbers are never cut)");
  imp->add_flag("--replace", im.fit.replace, "write ? for characters without a code page 437 form");
  imp->add_option("FILE", im.file, "the file to import (- for standard input)")->required();

  try {
    app.parse(argc, argv);
    // These rules span several options, so they are tested after the parse; throwing the library's
    // own error type sends them through the same handler as a parse error.
    if (!ex.table.empty() && ex.format != "csv" && ex.format != "json")
      throw CLI::ValidationError("--table", "a lookup table is written as csv or json");
    if (!im.table.empty() && im.format != "csv")
      throw CLI::ValidationError("--table", "a lookup table is read from csv");
    // count tells an --order typed by the user from its default value.
    if (!ex.table.empty() && (exp->count("--order") || exp->count("--limit") || ex.deleted))
      throw CLI::ValidationError("--table", "--order, --limit and --deleted are for articles");
    // For a command that was not given, none of these options were set, so its rule stays silent.
    if (ex.format != "csv" && (exp->count("--delimiter") || ex.bom))
      throw CLI::ValidationError("--delimiter", "--delimiter and --bom are for csv");
    if (im.format != "csv" && imp->count("--delimiter"))
      throw CLI::ValidationError("--delimiter", "--delimiter is for csv");
    // There is a first character to take: the check admits just a comma, a semicolon and two forms
    // of tab, and the default is a comma.
    auto separator = [](const std::string& d) { return d == "tab" || d == "\t" ? '\t' : d[0]; };
    ex.delimiter = separator(ex_delimiter);
    im.delimiter = separator(im_delimiter);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive as exceptions too, with exit code 0; exit prints their text.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "paginor: %s\n", e.what());
    // Shows the help of the command in use, without the long settings text.
    CLI::App* shown = exp->parsed() ? exp : imp->parsed() ? imp : &app;
    shown->footer("");
    std::cerr << shown->help("", CLI::AppFormatMode::Normal);
    return kExitUsage;
  }

  // Must come before ChangeDir: a relative name refers to the directory the user started in, not
  // to the data directory.
  im.file = pc::AbsolutePath(im.file);
  ex.output = pc::AbsolutePath(ex.output);
  if (!data_dir.empty() && pc::ChangeDir(data_dir) != 0) {
    std::fprintf(stderr, "paginor: --data-dir %s: no such directory\n", data_dir.c_str());
    return kExitUsage;
  }
  std::string dir = pc::CurrentDir();

  if (exp->parsed()) {
    // Tested before the lock, so a refused request leaves the data directory alone.
    if (int rc = CheckExport(ex)) return rc;
    if (int rc = LockDataDirectory(dir, pc::DirLockMode::kShared, "export refused")) return rc;
    StartBatchEngine();
    return RunExport(ex);
  }
  if (imp->parsed()) {
    // A dry run writes nothing, so it can share the directory with other readers.
    pc::DirLockMode mode = im.dry_run ? pc::DirLockMode::kShared : pc::DirLockMode::kExclusive;
    if (int rc = LockDataDirectory(dir, mode, "import refused")) return rc;
    StartBatchEngine();
    int rc = RunImport(im);
    // A catalog made by an import has its report forms and help file at hand.
    if (rc == 0 && !im.dry_run) CopyShippedFiles();
    return rc;
  }

  // Tested before the lock, so that a run without a terminal neither blocks others nor finishes an
  // interrupted import.
  if (!pc::HasTerminal()) {
    std::fprintf(stderr,
                 "paginor: standard input and output are not a terminal; the full screen "
                 "needs one (export and import run without)\n");
    return kExitUsage;
  }
  if (int rc = LockDataDirectory(dir, pc::DirLockMode::kExclusive, "not started")) return rc;
  // The lock is not given back here; the caller starts the full screen under it.
  return kStartFullScreen;
}

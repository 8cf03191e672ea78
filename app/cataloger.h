// Paginor's cataloger: the article catalog on top of the data and screen
// engine. This is the one entry point of the program; the folder's other
// headers are internal to it:
//
//   | Header      | What it holds                                              |
//   |-------------|------------------------------------------------------------|
//   | article.h   | article table layout, article record, field lists, orders, |
//   |             | key makers, Limit filters, status-line text                |
//   | state.h     | the application state (order, filter, search text)         |
//   | lookups.h   | the three lookup tables and their start-up                 |
//   | commands.h  | main screen, record card, entry form, commands, start-up,  |
//   |             | shutdown and the upgrade of earlier data files             |
//   | engine.h    | the engine interfaces used, and the two message modes      |
//   | reports.h   | the Reports command, its output chooser and file-name      |
//   |             | check, the table-of-contents heading routines              |
//   | search.h    | Search and QkSearch, the collection of their hits          |
//
// The command line (export, import, --help, --version) is exchange/'s; the
// program's main (main.cpp) runs it and then, unless it ran a command, the
// full screen.
//
// Layering: exchange -> app -> report, picker, form, screen, memo, index, table, vfile ->
// runtime -> platform. All files live in the current directory.
#pragma once
#include <string>

// Starts the modules in their order (the emulated PC with its console, file
// handles, runtime core, windows and menus, clock, printer stream, table engine, index
// engine, forms, dialogs, dates, memo store, virtual files, then the three
// lookup modules: categories, magazines, catalogs) and runs the cataloger's
// main block. Each module hooks its end into the exit chain, so they end in
// reverse order. Never returns: the program ends through pc::Halt, with exit
// code 0 after EXIT or the error number when the error screen ends it.
[[noreturn]] void RunPaginor();

// The folder of the files shipped with the program (the report forms and
// EDITOR.HLP): share/paginor seen from the program's own bin/ folder (so a
// moved install still finds its own), in the build tree the sources' data/,
// else share/paginor under the install prefix the program was built for.
// Empty when none of them holds the files.
std::string ShippedFilesDir();

// Copies into the current directory every shipped file that it lacks (a file
// of the same name in any letter case is the user's and is kept). A file that
// cannot be read or written is left out. Returns the number of files copied.
int CopyShippedFiles();
// The same from the given folder (nothing when it is empty).
int CopyShippedFilesFrom(const std::string& dir);

// The cataloger's public entry points: the start-up of every module, the
// main block (start-up of the cataloger itself) and the command loop.
#pragma once

// Starts the modules in their order (file handles, console, runtime core,
// windows and menus, clock, printer, table engine, index engine, forms,
// browse, dialogs, dates, memo store, file picker, editor, virtual files,
// the three lookup modules), then runs the main block. Never returns: the
// program ends through pc::Halt (0 after EXIT).
[[noreturn]] void RunPaginor();

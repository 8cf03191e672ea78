// The cataloger's screens and commands (internal to app/).
//
// Screen rows (column first, from 1): row 1 spinner (1), clock (2..), the
// "DELETED" mark (13-19) and the status line (21..); rows 2-9 the record
// card; 10-18 the summary window; 2-23 columns 69-80 the command menu;
// 20-23 columns 1-68 the order and filter box; 24 the banner line; 25 the
// help line and the prompt line of Limit.
#pragma once
#include <cstdint>
#include <string>

// ---- Status line and record card -------------------------------------------------
// Draws the status line of the current work area at column 21, row 1 (black
// on light grey) and "DELETED" or seven blanks at column 13 (blinking); the
// first call of the run first blanks row 1 from column 12.
void StatusLine();
// The same for another work area with a flag of its own: when blank_first is
// set, row 1 is blanked from column 12 first and the flag cleared.
void StatusLine(bool& blank_first);
// The record card (rows 1-23) of the working copy and the catalog table's
// current record; discards pending GETs.
void RecordCard();
// Shows "Database is empty...." and waits for a key.
void ShowEmpty();

// ---- The article screen --------------------------------------------------------------
enum ArticleMode { kAdd = 0, kEdit = 1, kDisplay = 2 };
// Shows (Display) or edits (Add, Edit) the current article of the current
// work area, which must be the article work area. Add and Edit write the
// article (Append / Replace) only when the READ was confirmed and changed it.
void ArticleScreen(ArticleMode mode);

// ---- Menu and command loop -------------------------------------------------------------
// Help text of a command letter for the order (Limit's depends on it) and
// the deletion mark (Delete's depends on it).
std::string HelpText(uint8_t letter, int order, bool deleted);
// The command loop; returns after the command X.
void CommandLoop();
// Runs the command of one letter (X excluded).
void RunCommand(uint8_t letter);

// ---- Orders and Limit ----------------------------------------------------------------
// Index: the next order (after 4 comes 1), the filter removed, the record kept.
void IndexCommand();
// Limit: asks on row 25 for a text of the current order's key field and shows
// only the articles whose field contains it; Esc or an empty text shows all.
void LimitCommand();

// ---- View ---------------------------------------------------------------------------
// A column routine for BROWSE (reads and fills BrowseDefinition).
using ColumnRoutine = void (*)();
// The column routine of View for order 1..4 (orders 1 and 4 share one).
ColumnRoutine ViewColumns(int order);
// The catalog column: the catalog's GROUP and CATALOG_ID without trailing
// blanks as GROUP + "[" + CATALOG_ID + "]", blank-padded to 28 characters
// (the widest such text), so that the column fits every catalog.
std::string CatalogColumnText();
// View: the whole screen saved, the articles in the browser (read-only,
// without status line), the screen restored; "Database is empty...." on an
// empty table.
void ViewCommand();

// ---- Relation, start-up, shutdown, upgrade ---------------------------------------------
// Relation routine of the article work area: positions the catalog table on
// the article's catalog (or at its end).
void CatalogRelation();
// The screen-module settings of the start-up: coordinates, bell, cursor, Esc, GET
// delimiters, clock format and position, spinner, application state, box
// animation, the window settings and (on a colour screen) the colour scheme.
void ConfigureScreenModules();
// The colour scheme of a colour screen (set at start-up and again by the
// magazine and category maintenance).
void ColorScheme();
// Starts every module after the emulated PC, up to the lookup modules.
void StartModules();
// Starts the engine and screen modules (StartModules without the three
// lookup modules, which open their tables).
void StartEngineModules();
// The article files of the start-up: creates PAGNOR.DBF when it is missing,
// tests its layout (the upgrade question), opens it in a free work area under
// the alias PAGNOR with the article record, and opens the four orders,
// building all four index files first when one is missing or damaged (a
// damaged one is kept as <name>.BAD and named in the messages).
void OpenArticleFiles();
// The cataloger's main block: configures the screen modules, opens or
// creates the article table, tests its layout, builds missing indexes and
// runs the command loop; ends the program.
[[noreturn]] void MainBlock();
// EXIT: restores the screen, writes the closing line, ends with code 0.
[[noreturn]] void Shutdown();
// Converts a PAGNOR.DBF of the earlier layout (Update of the layout test):
// backups PAGNORBF.BAK and PAGNORBT.BAK, the conversion with the summaries
// into the work table PAGNORDB, synced, then switched in by renames (the old
// article indexes deleted first, so that they are rebuilt). Cut off anywhere,
// it leaves the old files or, once committed, what RecoverUpgrade finishes.
void UpgradeArticleFiles();
// Run by the start-up before the article table is opened: finishes an
// upgrade that was cut off after its commit point (the converted table and
// memo file switched in), or removes the work files of one cut off before it
// (the old files then stand, and the layout test offers the upgrade again).
void RecoverUpgrade();
// One article of the earlier layout in the current one, built on the blank
// record: the texts and the deletion mark carried over, an empty catalog and
// no summary yet (the caller copies the memo).
struct ArticleRecord;
struct OldArticleRecord;
ArticleRecord ConvertOldArticle(const OldArticleRecord& old, const ArticleRecord& blank);

// The Reports command (letter R) and its pieces: the output chooser, the
// file-name check and the two heading routines of the table of contents.
// Internal to app/.
//
// Report types (row of the Report Type menu, order, report form, heading):
//
//   | Row | Entry                 | Order           | Form        | HEADING                        |
//   |-----|-----------------------|-----------------|-------------|--------------------------------|
//   | 11  | "Table of Contents"   | 1 magazine      | PAGNOR1.RPT | "Paginor Table of Contents "   |
//   | 12  | "Summary by Article"  | 2 title         | PAGNOR2.RPT | "Paginor Summary by Article "  |
//   | 13  | "Summary by CATEGORY" | 3 category      | PAGNOR2.RPT | "Paginor Summary by Category " |
//   | 14  | "Summary by MAGAZINE" | 1 magazine      | PAGNOR2.RPT | "Paginor Summary by Magazine " |
//   | 15  | "Detail by Magazine"  | the current one | PAGNOR.RPT  | "Paginor Detail Listing "      |
#pragma once
#include <string>

// The Reports command: the paper-width warning, the Report Type menu, the
// destination, the report. Leaves the order and the record as it found them
// (the record only stays on the first article when no destination is chosen).
void ReportsCommand();
// The output chooser of the Reports command: "TO SCREEN", "TO PRINT",
// "TO FILE " + name (".TXT" added to a name without a full stop, cut to 12),
// or "" when the user chose nothing.
std::string OutputTo();
// True when a report may be written to the file (".TXT" added to a name
// without a full stop): a file of that name can be created, it is not the
// search listing TEMPTXT.TXT or its table TEMPR2.DBF, and it is not an
// existing file of a kind the program keeps (.DBF, .DBT, .IND, .RPT, .HLP,
// .LCK, .BAD, .BAK, .JNL), which the report would destroy.
bool ReportFileAllowed(const std::string& name);
// False, after "Report form <file> is damaged;and cannot be used." in
// press-any-key mode, when the report form exists but cannot be loaded (cut
// short, not a report form); a missing one is left to ReportForm to report.
bool FormUsable(const std::string& form);
// VALID routine of the file-name field: refuses (with a tone and "Invalid
// filename....") a name ReportFileAllowed refuses; accepts an empty one.
void ValidReportFile();
// The destination for the text of the chosen entry of an output chooser
// ("SCREEN", "PRINTER", "FILE": then the file-name prompt at column 50, row
// 15 with the given VALID routine; "" otherwise).
using FileCheck = void (*)();
std::string DestinationOf(const std::string& choice, FileCheck valid);
// Group routines of the table of contents (PAGNOR1.RPT): a numbered line for
// each new magazine (after a line of 103 hyphens from the second on), and an
// issue line for each new issue.
void MagazineHeading(std::string& text);
void IssueHeading(std::string& text);
// Starts the table-of-contents state of one report: counter 1, no magazine
// and no issue remembered.
void ResetContentsHeadings();

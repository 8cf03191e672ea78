// State shared by the report files: the settings of one report, the loaded
// form, the running state and the report stream. Internal to report/.
//
// Invariants while a report runs (from ReportForm's start to its clean-up):
//  1. form_b holds part B of the loaded form; columns holds one 393-byte heap
//     block per column record (pc::HeapAlloc), given back by FreeForm.
//  2. Once run.cancelled is set, every write to the stream is dropped and the
//     record loop ends; the clean-up still runs.
//  3. run.line counts the lines written on the current page from 1; code-mode
//     output never counts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "report/report_format.h"

namespace rpt {

// Settings of one report, from the option text.
struct Settings {
  std::string form_name;    // as given, ".RPT" added
  std::string message;      // MESSAGE= (<= 80)
  std::string heading;      // HEADING= (<= 255)
  std::string start_codes;  // PRECODE=, decoded
  std::string end_codes;    // POSTCODE=, decoded
  bool blink = false;
  int port = 0;  // 0..3
  bool to_print = false, to_screen = false, to_file = false;
  std::string file_name;  // TO FILE name (".TXT" added)
  bool append = false;
  int page = 1;
  int copies = 1;
  int saved_col = 1, saved_row = 1;  // cursor at the call (absolute)
};

// Running state of one report.
struct Running {
  int line = 1;            // line on the current page
  int lines_per_page = 0;  // page length - bottom margin
  bool paging = false;     // page length != 0
  bool code_mode = false;  // printer codes being written
  bool cancelled = false;
  bool in_header = false;  // a page header is being written
  bool message_shown = false;
  bool printer_failed = false;  // the last attempt to print a byte failed
};

extern Settings settings;
extern Running run;

// ---- Option text (options.cpp) -----------------------------------------------------
// Parses the option text into settings (defaults first). Raises 220 for an
// empty text or an invalid file name; false then.
bool ParseOptions(const std::string& text);

// ---- The loaded form (form.cpp) ----------------------------------------------------
extern uint8_t form_b[rptfmt::kPartBSize];
extern std::vector<uint8_t*> columns;
// Loads settings.form_name against the current table; false (error raised)
// on failure, with what was taken given back.
bool LoadForm();
void FreeForm();
// Part B fields.
inline int FormByte(uint32_t off) { return form_b[off]; }
std::string FormText(uint32_t off, uint32_t size);
// Column record fields.
inline int ColByte(int col, uint32_t off) { return columns[col][off]; }
std::string ColText(int col, uint32_t off, uint32_t size);

// ---- The report stream (output.cpp) ------------------------------------------------
// Opens the destinations (the file created or appended to); false when the
// file cannot be opened (the file-error window was shown, the report cancelled).
bool OpenStream();
// Writes what is buffered, closes the file and hands the printer job over.
void CloseStream();
// Writes text through the report output (pause test at each line end,
// screen, printer, file, paging). Nothing once cancelled.
void Put(const std::string& text);
void LineEnd();                      // CR LF
void Line(const std::string& text);  // text + CR LF
// Writes codes (already decoded) with code mode on.
void Codes(const std::string& codes);
// Starts a new page: page number + 1, line 1, a form feed, the page header.
void NewPage();
// The page header (defined in generate.cpp; called by the paging of Put).
void PageHeader();
// Shows the message of MESSAGE= at the saved cursor (when not to screen).
void ShowMessage();
void EraseMessage();
// Cancels the report (the caller's loops end; writes are dropped).
void Cancel();

}  // namespace rpt

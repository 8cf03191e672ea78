// Reports: report forms read from RPT files (layout in report/report_format.h),
// columnar reports with groups and totals to the screen, the printer or a
// text file, and the printer output stream with its printer-ready wait.
//
// ReportForm prints the records of the current work area from the current
// record to the end, in the current order and through the current filter.
// Failures of the option text and of loading the form are raised through
// RaiseError (runtime/errors.h): 220 for an empty option text, an invalid file
// name or a file that is no report form, 217 for missing memory, the DOS
// number for a form that cannot be opened or read. Printer and file problems
// are not raised: they open a window, and the user cancels the report there.
//
// Layering: report -> memo, table, screen -> runtime -> platform (printer
// ports, files, keyboard, console).
#pragma once
#include <cstdint>
#include <string>

// ---- Report generation ------------------------------------------------------------

// A group-line routine: called before each record with the current record
// loaded; leaves text empty when no group line is due, else the group line(s)
// (";" between lines).
using ReportGroupProc = void (*)(std::string& text);

// Installs the routine asked for a group line before each record (nullptr
// removes it). It stays installed until changed; while one is installed it
// replaces the form's group field. When only a subgroup routine is installed,
// that one serves as the group routine.
void SetReportGroupProc(ReportGroupProc proc);
// The same for the subgroup line, asked when no group line was due, and after
// each group line.
void SetReportSubGroupProc(ReportGroupProc proc);

// Produces the report described by the option text: the form name first
// (".RPT" added when it has no extension), then in any order
//   TO SCREEN, TO PRINT, TO FILE name (".TXT" added), APPEND,
//   PRINTER=LPT1..LPT4, PAGE=n, COPIES=n, BLINK,
//   MESSAGE="text", HEADING="text", PRECODE="codes", POSTCODE="codes"
// (blanks around "=" allowed; words outside quotes in any case; anything
// else, braces for instance, is ignored). A TO FILE name that is the file of
// a table open in a work area, or its memo file, is refused like an invalid
// one (error 220), so a report never overwrites the data it lists. Without a
// destination the report
// goes to the screen. Returns when the report is finished or cancelled; the
// table is then at its end (or where the cancel left it). All memory the
// report took is given back either way.
void ReportForm(const std::string& options);
// True when the last ReportForm was cancelled by the user (Esc at a pause,
// at the "more" prompt or at the printer window; any key at the file-error
// window). Output written up to then stays.
extern bool ReportCancelled;
// Reads the report form (".RPT" added when the name has no extension) as
// ReportForm would load it, raising nothing and leaving no error set: "" when
// it loads, else what is wrong (the context text of the error ReportForm
// would raise), so that a caller can refuse a damaged form and go on.
std::string ReportFormFault(const std::string& form);

// ---- Printer status -------------------------------------------------------------

// Status classes of a printer port, from the BIOS status byte.
enum PrinterClass : uint8_t {
  kPrinterReady = 0,        // selected, no I/O error, paper present
  kPrinterNotSelected = 1,  // I/O error, paper present
  kPrinterPaperOut = 2,     // I/O error and out of paper
  kPrinterUnclear = 3,      // any other combination
};
// Class of a status byte, and of the port's status now (port 0..3 = LPT1..4).
PrinterClass ClassOfStatus(uint8_t status);
PrinterClass PrinterStatusClass(int port);

// ---- Printer output stream --------------------------------------------------------
// A text stream open from InitPrinterOutput to program end. While printing is
// on, everything written to it goes to the printer port byte by byte; when the
// printer is not ready, the top screen row says so and waits until it is, or
// until Esc, which raises error 160 "Program Aborted by User due to Printer
// Error." (with the error screen on the program ends there; with it off, the
// rest of what was written is dropped, and so is later text while the error
// number stays 160).

extern uint8_t PrinterPort;  // port of the stream, 0 (LPT1) .. 3
extern bool PrinterBusy;     // false when the last byte was accepted
extern bool PrinterEcho;     // the stream's text also goes to the screen; off

void Set_Print_On();   // printing on
void Set_Print_Off();  // printing off (the default)
bool PrintOn();        // printing is on
// Writes text (and text plus CR LF) to the stream. With printing off and no
// echo or alternate file, nothing visible happens.
void PrinterWrite(const std::string& text);
void PrinterWriteLn(const std::string& text = "");
// The alternate file: a text file that also receives the stream's text while
// it is on. Set_Alternate_To creates (or, with append, extends) the file and
// switches it on; "" closes it. A failure to create or write it raises the
// file system's number with "Output error, alternate file: " + name.
void Set_Alternate_To(const std::string& name, bool append = false);
void Set_Alternate_On();
void Set_Alternate_Off();

// Start-up: printing off, LPT1, no alternate file; hooks the program end,
// which hands what was printed to the printer's sink and closes the alternate
// file. Call once after the windows module (tests: after each test platform).
void InitPrinterOutput();

// Printer status classes and the printer output stream with its wait on the
// top screen row.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/video.h"
#include "report/report.h"
#include "runtime/errors.h"
#include "screen/screen.h"

// Sends text to as many as three places: the screen as an echo, a printer port byte by byte, and
// an open alternate file. PrinterWrite tests a switch for each of them in turn, and its printer
// path may hold the caller in WaitForPrinter until the port is ready or Esc is pressed. Flags and
// one file handle carry the state between calls, so InitPrinterOutput has to run first: it resets
// them and registers the exit handler that flushes the printer and closes the file.
uint8_t PrinterPort = 0;
bool PrinterBusy = false;
bool PrinterEcho = false;

namespace {

bool g_print_on = false;
std::string g_alternate_name;
// A negative handle means no alternate file is open; 0 and up counts as open.
pc::Handle g_alternate = -1;
bool g_alternate_on = false;

// Waits for the printer while it is not ready, with the top row saying why;
// false after Esc (error 160 raised).
bool WaitForPrinter() {
  PrinterClass c = PrinterStatusClass(PrinterPort);
  if (!PrinterBusy || c == kPrinterReady) return true;
  int col = pc::WhereX(), row = pc::WhereY();
  WindowSave save;
  SaveArea(1, 1, 80, 1, save);
  FastWrite(std::string(80, ' '), 1, 1, pc::TextAttr);
  bool escaped = false;
  while (c != kPrinterReady) {
    const char* what = c == kPrinterNotSelected ? "Printer NOT selected."
                       : c == kPrinterPaperOut  ? "Paper OUT."
                                                : "Not Selected or Paper Out.";
    std::string text = std::string(what) + " Waiting for printer.  Press <Esc> to abort.";
    FastWrite(std::string(80, ' '), 1, 1, pc::TextAttr);
    FastWrite(text, 1, 1, pc::TextAttr);
    if (KeyReady()) {
      uint8_t ch = GetKey();
      // A first byte of 0 announces an extended key, so its second byte is read and dropped here;
      // left waiting, it would be taken for a key of its own on the next pass.
      if (ch == 0) GetKey();
      if (ch == pc::kCharEsc) {
        escaped = true;
        break;
      }
    }
    pc::Delay(50);
    c = PrinterStatusClass(PrinterPort);
  }
  // The row is put back before RaiseError, which may end the program instead of returning.
  RestoreArea(save);
  if (escaped) {
    RaiseError(kErrCritWriteFault, "Program Aborted by User due to Printer Error.");
  } else {
    ErrorNumber = 0;
  }
  pc::GotoXY(col, row);
  return !escaped;
}

bool Accepted(uint8_t status) {
  return (status & (pc::kPrnSelected | pc::kPrnIoError | pc::kPrnPaperOut)) == pc::kPrnSelected;
}

void ToPrinter(const std::string& text) {
  if (ErrorNumber == kErrCritWriteFault) return;  // an earlier abort
  for (char ch : text) {
    // Repeats one byte until the port accepts it: a refusal sets PrinterBusy, and the next pass
    // reads the status, waits if need be and sends the same byte again.
    for (;;) {
      PrinterBusy = PrinterStatusClass(PrinterPort) != kPrinterReady;
      if (!WaitForPrinter()) return;
      uint8_t status = pc::PrinterOut(PrinterPort, static_cast<uint8_t>(ch));
      PrinterBusy = !Accepted(status);
      if (!PrinterBusy) break;
    }
  }
}

void AlternateError(int rc) {
  RaiseError(static_cast<uint16_t>(rc), "Output error, alternate file: " + g_alternate_name);
}

void CloseAlternate() {
  if (g_alternate >= 0) pc::FileClose(g_alternate);
  g_alternate = -1;
  g_alternate_on = false;
  g_alternate_name.clear();
}

void ToAlternate(const std::string& text) {
  int rc = pc::FileWriteAll(g_alternate, text.data(), static_cast<uint32_t>(text.size()));
  if (rc != 0) AlternateError(rc);
}

void AtProgramEnd() {
  pc::PrinterFlush(PrinterPort);
  CloseAlternate();
}

}  // namespace

PrinterClass ClassOfStatus(uint8_t status) {
  bool io = status & pc::kPrnIoError, selected = status & pc::kPrnSelected, paper_out = status & pc::kPrnPaperOut;
  if (selected && !io && !paper_out) return kPrinterReady;
  // The selected bit plays no part here, so an I/O error with paper present gives this class even
  // when that bit is set. Selected plus paper out without an I/O error falls through to
  // kPrinterUnclear.
  if (io && !paper_out) return kPrinterNotSelected;
  if (io && paper_out) return kPrinterPaperOut;
  return kPrinterUnclear;
}

PrinterClass PrinterStatusClass(int port) { return ClassOfStatus(pc::PrinterStatus(port)); }

void Set_Print_On() { g_print_on = true; }
void Set_Print_Off() {
  if (g_print_on) pc::PrinterFlush(PrinterPort);
  g_print_on = false;
}
bool PrintOn() { return g_print_on; }

void PrinterWrite(const std::string& text) {
  if (PrinterEcho) pc::Write(text);
  if (g_print_on) ToPrinter(text);
  if (g_alternate_on && g_alternate >= 0) ToAlternate(text);
}

void PrinterWriteLn(const std::string& text) { PrinterWrite(text + "\r\n"); }

void Set_Alternate_To(const std::string& name, bool append) {
  CloseAlternate();
  if (name.empty()) return;
  g_alternate_name = name;
  int rc = 0;
  if (append && pc::FileExists(name)) {
    rc = pc::FileOpen(name, pc::kReadWrite, &g_alternate);
    int64_t pos = 0;
    if (rc == 0) rc = pc::FileSeek(g_alternate, 0, pc::kFromEnd, &pos);
  } else {
    rc = pc::FileCreate(name, &g_alternate);
  }
  if (rc != 0) {
    // A handle can be open here when FileOpen succeeded and the seek to the end failed.
    if (g_alternate >= 0) pc::FileClose(g_alternate);
    g_alternate = -1;
    // Must come before the name is cleared, because the message quotes g_alternate_name.
    AlternateError(rc);
    g_alternate_name.clear();
    return;
  }
  g_alternate_on = true;
}

void Set_Alternate_On() { g_alternate_on = g_alternate >= 0; }
void Set_Alternate_Off() { g_alternate_on = false; }

void InitPrinterOutput() {
  g_print_on = false;
  PrinterPort = 0;
  PrinterBusy = false;
  PrinterEcho = false;
  CloseAlternate();
  pc::AddExitHandler(AtProgramEnd);
}

// The report stream: every character of a report goes to the screen, the
// printer port and the file that the option text chose, with the pause test,
// the screen's "more" prompt, the printer-ready and file-error windows and
// the paging.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "report/internal.h"
#include "report/report.h"
#include "runtime/errors.h"
#include "screen/screen.h"

namespace rpt {
namespace {

constexpr char kFormFeed = '\f';
constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kBlink = 0x80;
// File bytes are collected into pieces of this size before each write; a
// report that goes only to a file hands pieces of kAlonePieceSize to a
// writer of its own (FileWriter).
constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kAlonePieceSize = 1024 * 1024;
// The keyboard is looked at before a line feed when this much time has
// passed since the last look, or this many lines have gone out: often enough
// that a pause or an Esc is answered at once, seldom enough that a long
// report does not ask the terminal for every line (a file takes a few
// thousand lines in a millisecond, and each look at the terminal costs
// microseconds).
constexpr int64_t kPauseTestNs = 50'000'000;
constexpr int kPauseTestLines = 2048;
constexpr int kClockStride = 64;

pc::Handle g_file = -1;
std::string g_buffer;  // file bytes not yet written (less than g_piece_size)
size_t g_piece_size = kBufferSize;
bool g_pause_tested = false;  // the keyboard was looked at during this report
int64_t g_pause_tested_ns = 0;
int g_lines_untested = 0;

// Column where text is centred on the 80-column screen.
int CentreColumn(const std::string& text) {
  int col = (80 - static_cast<int>(text.size())) / 2 + 1;
  return col < 1 ? 1 : col;
}

// Waits for a key through the runtime (idle routine included); its character.
uint8_t WaitKey() {
  uint8_t ch = GetKey();
  if (ch == 0) GetKey();  // second half of an extended key
  return ch;
}

// ---- Pause ----------------------------------------------------------------------
// True when the keyboard is due to be looked at before this line feed: at the
// first line of the report, then after kPauseTestNs or kPauseTestLines.
bool PauseTestDue() {
  if (g_pause_tested) {
    ++g_lines_untested;
    // A report that only goes to a file reads the clock every kClockStride
    // lines (each takes a microsecond or less there); the screen and the
    // printer, which may hold a line up, read it at every line.
    bool file_only = !settings.to_screen && !settings.to_print;
    if (file_only && g_lines_untested < kPauseTestLines && g_lines_untested % kClockStride != 0) return false;
  }
  int64_t now = pc::ActiveClockBackend().MonotonicNs();
  if (g_pause_tested && g_lines_untested < kPauseTestLines && now - g_pause_tested_ns < kPauseTestNs) return false;
  g_pause_tested = true;
  g_pause_tested_ns = now;
  g_lines_untested = 0;
  return true;
}

// Asked before a line feed of the report (when due, see PauseTestDue): a key
// typed meanwhile is read away and the report waits on the last row.
void PauseTest() {
  if (!PauseTestDue()) return;
  pc::Key k;
  if (!pc::PeekKey(&k)) return;
  pc::FlushKeys();
  int rows = ScreenRows();
  int col = pc::WhereX(), row = pc::WhereY();
  WindowSave save;
  SaveArea(1, rows, 80, rows, save);
  FastWrite(std::string(80, ' '), rows, 1, pc::TextAttr);
  FastWrite(" PAUSED: Press <Esc> to Cancel report, any other key to continue...", rows, 1, pc::TextAttr);
  uint8_t ch = WaitKey();
  RestoreArea(save);
  pc::GotoXY(col, row);
  if (ch == pc::kCharEsc) Cancel();
}

// ---- Screen -----------------------------------------------------------------------
// Writes one character; from the third-last row on, asks for more (Esc
// cancels) and starts again at the top, on a new page when only the screen
// gets the report.
void ToScreen(char ch) {
  if (ch != kFormFeed) pc::Write(std::string(1, ch));
  int rows = ScreenRows();
  if (WhereYAbs() < rows - 2) return;
  pc::GotoXY(1, rows);
  pc::Write("Press any key for more or ESC to Quit...");
  uint8_t key = WaitKey();
  if (key == pc::kCharEsc) {
    Cancel();
    return;
  }
  pc::ClrScr();
  pc::GotoXY(1, 1);
  if (!settings.to_print && !settings.to_file) run.line = run.lines_per_page + 1;
}

// ---- Printer ----------------------------------------------------------------------
const char* PrinterProblem(PrinterClass c) {
  switch (c) {
    case kPrinterNotSelected: return "Printer NOT Selected";
    case kPrinterPaperOut: return "No paper in printer";
    default: return "Printer not selected or out of paper";
  }
}

// The report's problem windows: the message line blanked, a window over
// columns left..right, rows 11-14, framed in style 2 in black on white, and
// text centred on row `row`. CloseProblemWindow takes it away.
void OpenProblemWindow(int left, int right, const std::string& text, int row) {
  EraseMessage();
  PushWindow(left, 11, right, 14);
  PushColors();
  SetColors(0, 7, 0, 7);
  DrawBox(left, 11, right, 14, 2, "");
  FastWrite(text, row, CentreColumn(text), kBlackOnWhite);
}

void CloseProblemWindow() {
  PopColors();
  PopWindow();
}

// The printer-ready window: waits until the port is ready or Esc is pressed.
// False after Esc.
bool WaitForPrinter(PrinterClass c) {
  OpenProblemWindow(7, 72, "Wait for printer-ready or press <Esc> to cancel report", 13);
  bool escaped = false;
  for (;;) {
    std::string problem = PrinterProblem(c);
    FastWrite(std::string(64, ' '), 12, 8, kBlackOnWhite);
    FastWrite(problem, 12, CentreColumn(problem), kBlackOnWhite | kBlink);
    if (KeyReady() && WaitKey() == pc::kCharEsc) {
      escaped = true;
      break;
    }
    c = PrinterStatusClass(settings.port);
    if (c == kPrinterReady) break;
    pc::Delay(50);
  }
  CloseProblemWindow();
  if (escaped) return false;
  ShowMessage();
  return true;
}

bool Accepted(uint8_t status) {
  return (status & (pc::kPrnSelected | pc::kPrnIoError | pc::kPrnPaperOut)) == pc::kPrnSelected;
}

void ToPrinter(char ch) {
  for (;;) {
    PrinterClass c = PrinterStatusClass(settings.port);
    if (c != kPrinterReady || run.printer_failed) {
      if (!WaitForPrinter(c == kPrinterReady ? kPrinterUnclear : c)) {
        Cancel();
        return;
      }
    }
    uint8_t status = pc::PrinterOut(settings.port, static_cast<uint8_t>(ch));
    run.printer_failed = !Accepted(status);
    if (!run.printer_failed) return;
  }
}

// ---- File ---------------------------------------------------------------------------
const char* FileProblem(int dos_error) {
  switch (dos_error) {
    case kErrWriteProtected: return "Disk is write protected";
    case kErrUnknownUnit:
    case kErrUnknownUnit20: return "Disk drive is an unknown unit";
    case kErrDriveNotReady: return "Drive door not closed, no disk in drive, or disk not inserted properly";
    case kErrUnknownMedia: return "Unknown media type";
    case kErrGeneralFailure: return "Hardware failure";
    case kErrWriteFault:
    case kErrAccessDenied: return "Write Error";
    default: return "Disk is full";
  }
}

// The file-error window; any key cancels the report.
void FileError(int dos_error) {
  OpenProblemWindow(3, 76, "Error Writing Report to File. Press any key to cancel report.", 12);
  std::string cause = FileProblem(dos_error);
  FastWrite(cause, 13, CentreColumn(cause), kBlackOnWhite | kBlink);
  WaitKey();
  CloseProblemWindow();
  Cancel();
}

// The writer of a report that goes only to a file: it writes each piece it
// is handed on a thread of its own while the report makes the next, one
// piece at a time and in the order given. A write that failed is told at the
// next hand-over or at the end (Finish), which the report then answers as it
// answers a failed write of its own: with the file-error window. No piece is
// written after one that failed, so the file holds what it would hold had the
// report written each piece itself.
class FileWriter {
 public:
  // False when no thread could be had (the report writes its pieces itself).
  bool Start(pc::Handle file) {
    file_ = file;
    busy_ = stop_ = told_ = false;
    error_ = 0;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  bool Running() const { return thread_.joinable(); }
  // Hands piece over (swapped with the one written before): 0, or the DOS
  // error of a write that failed before (piece is then not written).
  int Hand(std::string& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !busy_; });
    if (error_ != 0) {
      told_ = true;
      return error_;
    }
    pending_.swap(piece);
    piece.clear();
    busy_ = true;
    work_.notify_one();
    return 0;
  }
  // Waits for the pieces handed over and ends the thread: 0, or the error of
  // a write that failed and was not told at a hand-over.
  int Finish() {
    if (!Running()) return 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [this] { return !busy_; });
      stop_ = true;
      work_.notify_one();
    }
    thread_.join();
    pending_ = std::string();
    return told_ ? 0 : error_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      int rc = pc::FileWriteAll(file_, pending_.data(), static_cast<uint32_t>(pending_.size()), pc::kDiskFull);
      lock.lock();
      error_ = rc;
      busy_ = false;
      idle_.notify_one();
    }
  }

  pc::Handle file_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::string pending_;  // the piece being written
  bool busy_ = false, stop_ = false, told_ = false;
  int error_ = 0;
};
// Never destroyed: a program ended during a report (an end signal) must
// not meet a writer whose thread still runs.
FileWriter& g_writer = *new FileWriter;

void FlushFile() {
  if (g_file < 0 || g_buffer.empty()) return;
  int rc = 0;
  if (g_writer.Running()) {
    rc = g_writer.Hand(g_buffer);
    if (rc != 0) g_buffer.clear();
  } else {
    rc = pc::FileWriteAll(g_file, g_buffer.data(), static_cast<uint32_t>(g_buffer.size()), pc::kDiskFull);
    g_buffer.clear();
  }
  if (rc != 0) FileError(rc);
}

// The last piece and the end of the writer: a write that failed opens the
// file-error window as one of the report's own would.
void FinishFile() {
  FlushFile();
  if (int rc = g_writer.Finish(); rc != 0) FileError(rc);
}

void ToFile(char ch) {
  g_buffer += ch;
  if (g_buffer.size() >= g_piece_size) FlushFile();
}

// One character through every destination, then the paging.
void PutChar(char ch) {
  if (run.cancelled) return;
  if (ch == '\n' && !run.code_mode) PauseTest();
  if (run.cancelled) return;
  if (settings.to_screen && !run.code_mode) ToScreen(ch);
  if (run.cancelled) return;
  if (settings.to_print) ToPrinter(ch);
  if (run.cancelled) return;
  if (settings.to_file) ToFile(ch);
  if (run.cancelled) return;
  if (ch == '\n' && !run.code_mode) ++run.line;
  if (run.paging && !run.in_header && run.line > run.lines_per_page) NewPage();
}

// True when the page is full, so that the next character starts a new page.
bool PageDue() { return run.paging && !run.in_header && run.line > run.lines_per_page; }

// Characters that hold no line feed (or any, in code mode), to the printer
// and the file, as PutChar puts each of them when the screen does not get
// them and no page is due: in pieces that end where the file's buffer is
// full, so that the printer and the file see the same characters before a
// write fails.
void PutRun(const char* p, size_t n) {
  while (n > 0 && !run.cancelled) {
    size_t piece = n;
    if (settings.to_file) piece = std::min(piece, g_piece_size - g_buffer.size());
    if (settings.to_print) {
      size_t sent = 0;
      while (sent < piece) {
        ToPrinter(p[sent]);
        if (run.cancelled) break;
        ++sent;
      }
      piece = sent;
    }
    if (settings.to_file && piece > 0) {
      g_buffer.append(p, piece);
      if (g_buffer.size() >= g_piece_size) FlushFile();
    }
    p += piece;
    n -= piece;
  }
}

}  // namespace

void Cancel() { run.cancelled = true; }

bool OpenStream() {
  g_buffer.clear();
  g_piece_size = kBufferSize;
  g_file = -1;
  g_pause_tested = false;
  g_lines_untested = 0;
  if (!settings.to_file) return true;
  int rc = 0;
  if (settings.append && pc::FileExists(settings.file_name)) {
    rc = pc::FileOpen(settings.file_name, pc::kReadWrite, &g_file);
    int64_t pos = 0;
    if (rc == 0) rc = pc::FileSeek(g_file, 0, pc::kFromEnd, &pos);
  } else {
    rc = pc::FileCreate(settings.file_name, &g_file);
  }
  if (rc != 0) {
    if (g_file >= 0) pc::FileClose(g_file);
    g_file = -1;
    FileError(rc);
    return false;
  }
  // Only a file gets the report: its pieces are written while the next are
  // made (the printer and the screen, which may hold the report up, see
  // each character before the file's piece that holds it is written).
  if (!settings.to_print && !settings.to_screen && g_writer.Start(g_file)) g_piece_size = kAlonePieceSize;
  g_buffer.reserve(g_piece_size);
  return true;
}

void CloseStream() {
  FinishFile();
  if (g_file >= 0) pc::FileClose(g_file);
  g_file = -1;
  g_buffer.clear();
  if (settings.to_print && !pc::PrinterFlush(settings.port)) {
    // The spooler or printer file did not take the report: the printer is
    // waited for as one that is not ready (it is ready again once the report
    // has gone through); Esc gives the report up.
    if (run.cancelled || !WaitForPrinter(PrinterStatusClass(settings.port))) {
      pc::PrinterInit(settings.port);
      Cancel();
    }
  }
}

void Put(const std::string& text) {
  const char* p = text.data();
  size_t n = text.size();
  if (settings.to_screen) {
    // The screen takes its characters one by one (its "more" prompt may
    // come after any of them).
    for (size_t i = 0; i < n && !run.cancelled; ++i) PutChar(p[i]);
    return;
  }
  // Runs up to each line feed go out as a whole; the line feed itself (the
  // pause test, the line count, the paging) and a character after which a
  // page is due go through PutChar.
  while (n > 0 && !run.cancelled) {
    size_t run_length = n;
    if (PageDue()) {
      run_length = 0;
    } else if (!run.code_mode) {
      const void* lf = std::memchr(p, '\n', n);
      if (lf) run_length = size_t(static_cast<const char*>(lf) - p);
    }
    if (run_length == 0) {
      PutChar(*p);
      ++p;
      --n;
      continue;
    }
    PutRun(p, run_length);
    p += run_length;
    n -= run_length;
  }
}

void LineEnd() { Put("\r\n"); }
void Line(const std::string& text) {
  Put(text);
  LineEnd();
}

void Codes(const std::string& codes) {
  run.code_mode = true;
  Put(codes);
  run.code_mode = false;
}

void NewPage() {
  ++settings.page;
  run.line = 1;
  bool header = run.in_header;
  run.in_header = true;
  Put(std::string(1, kFormFeed));
  run.in_header = header;
  PageHeader();
}

void ShowMessage() {
  if (settings.message.empty() || settings.to_screen) return;
  int col = settings.saved_col, row = settings.saved_row;
  std::string text = settings.message.substr(0, size_t(81 - col));
  FastWrite(text, row, col, pc::TextAttr);
  FastAttr(static_cast<int>(text.size()), row, col, settings.blink ? uint8_t(1 + 16 * 11) : uint8_t(11 + 16 * 1));
  run.message_shown = true;
}

void EraseMessage() {
  if (!run.message_shown) return;
  size_t len = settings.message.substr(0, size_t(81 - settings.saved_col)).size();
  FastWrite(std::string(len, ' '), settings.saved_row, settings.saved_col, 0x07);
  run.message_shown = false;
}

}  // namespace rpt

// The error table, RaiseError, the error screen and the key-waiting routines.
#include "runtime/errors.h"

#include <cstddef>

#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"

// The file services report short transfers with these two numbers.
static_assert(pc::kShortRead == kErrDiskRead && pc::kShortWrite == kErrDiskWrite);

// ---- Engine-wide error state ------------------------------------------------
uint16_t ErrorNumber = 0;
std::string ContextText;
bool ErrorScreenOn = true;
bool PauseOnError = false;
void (*ErrorScreenHook)() = nullptr;
void (*HelpProc)(uint8_t scan) = nullptr;
bool HelpOn = false;
// Matched against the scan code only of keys whose character is 0, so an ordinary character never
// counts as a help key. InitRuntimeCore puts the same three values back.
uint8_t HelpKeys[3] = {187, 212, 222};
void (*IdleProc)() = nullptr;
// True from the GetKey call that returned 0 until the next one hands over pending_scan. While it
// is set, KeyReady answers true without looking at the keyboard.
bool ExtendedKeyPending = false;
uint8_t InputContext = 0;
// The key KeyReady peeked at last, including a help key that callers never receive. Delivering the
// second half of an extended key leaves both unchanged.
uint8_t LastKeyChar = 0, LastKeyScan = 0;

namespace {

// Scan code of the extended key whose first half (0) GetKey returned last.
uint8_t pending_scan = 0;

// ErrorText searches these entries from the front, so their order affects neither the result nor
// its correctness; a repeated number would yield its first text.
struct ErrorEntry {
  uint16_t number;
  const char* text;
};

// One entry per number; several numbers share a text. 1203-1299 are a range
// and handled in ErrorText.
constexpr ErrorEntry kErrorTable[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {9, "Memory block address invalid"},
    {10, "Environment invalid"},
    {11, "Format invalid"},
    {12, "Invalid file access code"},
    {13, "Data invalid"},
    {14, "Unknown unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Too many open files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error in data"},
    {24, "Bad drive request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {29, "Device write fault"},
    {30, "Device read fault"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File lock violation"},
    {34, "Disk change invalid"},
    {35, "File Control Block unavailable"},
    {36, "File sharing buffer overflow"},
    {50, "Unsupported network request"},
    {51, "Remote machine not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Device no longer exists on network"},
    {56, "Net-Bios command limit exceeded"},
    {57, "Error in network adapter hardware"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Remote adapter incompatible"},
    {100, "Disk read error"},
    {101, "Disk write error (probable cause: not enough space on disk)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "File already open or hardware failure"},
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    {210, "Not a dBASE data file"},
    {211, "Invalid database field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "File already in use"},
    {215, "No database in use"},
    {216, "Invalid size"},
    {217, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {224, "Cyclical relationship detected"},
    {225, "Exclusive Use() required"},
    {226, "BROWSE not active"},
    {227, "Insufficient disk space "},
    {239, "Missing colon in time"},
    {240, "Non-numeric character in time"},
    {241, "Invalid time specified"},
    {242, "Negative time specified"},
    {243, "TimeDiff result negative"},
    {254, "Vanto internal error"},
    {1003, "Invalid memo address"},
    {1004, "Disk full"},
    {1005, "Memo file write error"},
    {1007, "Memo file is already open"},
    {1012, "Insufficient disk space to pack memo file"},
    {1017, "Cannot lock memo file"},
    {1018, "Cannot unlock memo file"},
    {1019, "Invalid memo operation: database not open or no memo field in database"},
    {1100, "Not a valid operation on Linked List"},
    {1101, "Virtual File Manager Unit not Linked in"},
    {1102, "Virtual File Memory Management Error"},
    {1103, "Invalid Operation "},
    {1200, "Record not locked"},
    {1201, "File not locked"},
    {1202, "Semaphore file error"},
    {1300, "File format not supported"},
};

// The number right-aligned in 3 columns; longer numbers take their room.
std::string NumberText3(uint16_t n) {
  // 7 becomes "  7", while 1004 stays as it is. The size test is needed because 3 - s.size() is
  // unsigned and would wrap for longer numbers.
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
  return s;
}

}  // namespace

// The range is tested before the table: 1250 gives "Network Error", while its neighbours 1202 and
// 1300 have entries of their own. A number found in neither, such as 7, gives "Undefined error".
std::string ErrorText(uint16_t number) {
  if (number == 0) return "";
  if (number >= 1203 && number <= 1299) return "Network Error";
  for (const ErrorEntry& e : kErrorTable)
    if (e.number == number) return e.text;
  return "Undefined error";
}

// Number and text are stored first because ShowErrorScreen and its hook take no arguments and read
// the globals. With ErrorScreenOn false the call simply returns, and the caller finds the error in
// ErrorNumber and ContextText until the next RaiseError overwrites them.
void RaiseError(uint16_t number, const std::string& text) {
  ErrorNumber = number;
  ContextText = text.size() > 255 ? text.substr(0, 255) : text;
  if (ErrorScreenOn) ShowErrorScreen();
}

void ShowErrorScreen() {
  // A hook replaces everything below, including the test for number 0 and the halt, so when it
  // returns, control goes back to the code that raised the error.
  if (ErrorScreenHook != nullptr) {
    ErrorScreenHook();
    return;
  }
  if (ErrorNumber == 0) return;
  const std::string table_text = ErrorText(ErrorNumber);

  pc::WriteLn(std::string(1, '\x07'));

  // Counts the rows that vary: the context text, one more per line feed, and the pause prompt.
  // "a\nb" with PauseOnError gives 3, so the window ends at row 8: seven rows of output, the
  // dashes last, and one spare row beneath them.
  int lines = 1;
  for (char c : ContextText)
    if (c == '\n') ++lines;
  if (PauseOnError) ++lines;

  // A context text with more lines than the screen holds keeps the window on
  // the screen; the text then scrolls inside it.
  const int rows = pc::VideoRows();
  const int bottom = lines + 5 < rows ? lines + 5 : rows;
  pc::Window(1, 1, pc::kScreenCols, bottom);
  pc::TextAttr = 14;  // yellow on black
  pc::ClrScr();

  pc::WriteLn();
  pc::WriteLn("Program halted.");
  pc::WriteLn("Error # " + NumberText3(ErrorNumber) + " (" + table_text + ")");
  pc::WriteLn(ContextText);
  // The text has been shown, so a later TakeErrorText returns an empty string. ErrorNumber must
  // stay, since pc::Halt receives it below.
  ContextText.clear();

  const std::string dashes(pc::kScreenCols, '-');
  if (PauseOnError) {
    pc::WriteLn("Press any key to continue.");
    pc::Write(dashes);
    // Keys typed before the message, and a pending second half, are dropped so that they cannot
    // end the pause unseen. Reading through pc::ReadKey instead of GetKey keeps the idle and help
    // procedures from running here.
    pc::FlushKeys();
    ExtendedKeyPending = false;
    pc::ReadKey();
    pc::FlushKeys();
  } else {
    pc::Write(dashes);
  }

  // The cursor's final row lies below the error window where the screen has room, so the full
  // screen becomes the window again before the cursor moves.
  pc::Window(1, 1, pc::kScreenCols, rows);
  pc::GotoXY(1, lines + 6 < rows ? lines + 6 : rows);
  pc::Halt(ErrorNumber);
}

// The swap empties ContextText, so a second call returns an empty string; ErrorNumber is left
// alone.
std::string TakeErrorText() {
  std::string text;
  text.swap(ContextText);
  return text;
}

// A key is only peeked at, so after true it is still there for GetKey to read. Each poll that
// finds no key runs the idle procedure once.
bool KeyReady() {
  if (ExtendedKeyPending) return true;
  pc::Key k;
  if (!pc::PeekKey(&k)) {
    if (IdleProc != nullptr) {
      // The idle procedure may write to the screen, so cursor and colour are put back afterwards.
      // Nothing else is saved: a procedure that changes the window has to restore it itself.
      const int x = pc::WhereX();
      const int y = pc::WhereY();
      const uint8_t attr = pc::TextAttr;
      IdleProc();
      pc::GotoXY(x, y);
      pc::TextAttr = attr;
    }
    return false;
  }
  LastKeyChar = k.ch;
  LastKeyScan = k.scan;
  // In input contexts 0, 8 and 9, or with HelpOn false, the help keys pass through as ordinary
  // extended keys.
  if (HelpOn && InputContext != 0 && InputContext != 8 && InputContext != 9 && k.ch == 0 &&
      (k.scan == HelpKeys[0] || k.scan == HelpKeys[1] || k.scan == HelpKeys[2])) {
    // The help key was only peeked at; without this flush the next poll would find it again and
    // call the help procedure once more. Anything typed after it is lost too.
    pc::FlushKeys();
    if (HelpProc != nullptr)
      HelpProc(k.scan);
    else
      RaiseError(kErrInvalidParameter, "VANTO Internal Error: NIL Help Proc");
    // The key has been used up, so GetKey keeps waiting for another one.
    return false;
  }
  return true;
}

// An ordinary key takes one call, an extended key two: scan code 187 arrives as 0, then as 187. A
// caller that gets 0 must call again for the scan code.
uint8_t GetKey() {
  if (ExtendedKeyPending) {
    ExtendedKeyPending = false;
    return pending_scan;
  }
  // Between polls the screen is brought up to date and the terminal is given
  // a short while to deliver input, so waiting never spins; KeyReady's poll
  // delivers the ticks that fell due meanwhile.
  while (!KeyReady()) {
    pc::ActiveTerminal().Render();
    pc::ActiveTerminal().Pump(20);
  }
  // KeyReady then answered true without checking the keyboard, so this test has to come before
  // pc::ReadKey, which needs a key of its own.
  if (ExtendedKeyPending) {  // set meanwhile by a GetKey inside the idle or help procedure
    ExtendedKeyPending = false;
    return pending_scan;
  }
  const pc::Key k = pc::ReadKey();
  if (k.ch == 0) {
    ExtendedKeyPending = true;
    pending_scan = k.scan;
  }
  return k.ch;
}

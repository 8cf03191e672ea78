// The error table, RaiseError, the error screen and the key-waiting routines.
//
// Failures are not returned and no exceptions are used: a routine that meets a
// fault calls RaiseError with a number of the one error table and a context
// text ending with the routine's name in square brackets. With the error
// screen on (the default) the error screen ends the program with the number
// as exit code; a caller that switches it off tests ErrorNumber afterwards.
#pragma once
#include <cstdint>
#include <string>

// ---- Error numbers ------------------------------------------------------------------
// The numbers of the error table, named once; RaiseError callers use these
// names. DOS file services (platform/files.h) report the numbers 1-89 as their
// return codes, which callers pass on unchanged.
enum ErrorCode : uint16_t {
  kErrInvalidFunction = 1,            // Invalid DOS function code
  kErrFileNotFound = 2,               // File not found
  kErrPathNotFound = 3,               // Path not found
  kErrTooManyOpenFiles = 4,           // Too many open files
  kErrAccessDenied = 5,               // File access denied
  kErrInvalidHandle = 6,              // Invalid file handle
  kErrDosNoMemory = 8,                // Not enough memory
  kErrBadMemoryBlock = 9,             // Memory block address invalid
  kErrBadEnvironment = 10,            // Environment invalid
  kErrBadFormat = 11,                 // Format invalid
  kErrBadAccessCode = 12,             // Invalid file access code
  kErrDataInvalid = 13,               // Data invalid
  kErrUnknownUnit = 14,               // Unknown unit
  kErrInvalidDrive = 15,              // Invalid drive number
  kErrRemoveCurrentDir = 16,          // Cannot remove current directory
  kErrNotSameDevice = 17,             // Cannot rename across drives
  kErrNoMoreFiles = 18,               // Too many open files
  kErrWriteProtected = 19,            // Disk write-protected
  kErrUnknownUnit20 = 20,             // Unknown unit
  kErrDriveNotReady = 21,             // Drive not ready
  kErrUnknownCommand = 22,            // Unknown command
  kErrCrcError = 23,                  // CRC error in data
  kErrBadRequestLength = 24,          // Bad drive request structure length
  kErrSeekError = 25,                 // Disk seek error
  kErrUnknownMedia = 26,              // Unknown media type
  kErrSectorNotFound = 27,            // Disk sector not found
  kErrPrinterOutOfPaper = 28,         // Printer out of paper
  kErrWriteFault = 29,                // Device write fault
  kErrReadFault = 30,                 // Device read fault
  kErrGeneralFailure = 31,            // General failure
  kErrSharingViolation = 32,          // File sharing violation
  kErrLockViolation = 33,             // File lock violation
  kErrDiskChangeInvalid = 34,         // Disk change invalid
  kErrFcbUnavailable = 35,            // File Control Block unavailable
  kErrSharingBufferOverflow = 36,     // File sharing buffer overflow
  kErrNetUnsupported = 50,            // Unsupported network request
  kErrNetNotListening = 51,           // Remote machine not listening
  kErrNetDuplicateName = 52,          // Duplicate name on network
  kErrNetNameNotFound = 53,           // Network name not found
  kErrNetBusy = 54,                   // Network busy
  kErrNetDeviceGone = 55,             // Device no longer exists on network
  kErrNetBiosLimit = 56,              // Net-Bios command limit exceeded
  kErrNetAdapterError = 57,           // Error in network adapter hardware
  kErrNetBadResponse = 58,            // Incorrect response from network
  kErrNetUnexpected = 59,             // Unexpected network error
  kErrNetIncompatible = 60,           // Remote adapter incompatible
  kErrDiskRead = 100,                 // Disk read error
  kErrDiskWrite = 101,                // Disk write error (probable cause: not enough space on disk).
  kErrFileNotAssigned = 102,          // File not assigned
  kErrFileNotOpen = 103,              // File not open
  kErrNotOpenForInput = 104,          // File not open for input
  kErrNotOpenForOutput = 105,         // File not open for output
  kErrInvalidNumericFormat = 106,     // Invalid numeric format
  kErrCritWriteProtected = 150,       // Disk write-protected
  kErrCritUnknownUnit = 151,          // Unknown unit
  kErrCritDriveNotReady = 152,        // Drive not ready
  kErrCritUnknownCommand = 153,       // Unknown command
  kErrCritCrcError = 154,             // CRC error in data
  kErrCritBadRequestLength = 155,     // Bad drive request structure length
  kErrCritSeekError = 156,            // Disk seek error
  kErrCritUnknownMedia = 157,         // Unknown media type
  kErrCritSectorNotFound = 158,       // Disk sector not found
  kErrCritPrinterOutOfPaper = 159,    // Printer out of paper
  kErrCritWriteFault = 160,           // Device write fault
  kErrCritReadFault = 161,            // Device read fault
  kErrCritGeneralFailure = 162,       // File already open or hardware failure
  kErrDivisionByZero = 200,           // Division by zero error
  kErrRangeCheck = 201,               // Range check error
  kErrStackOverflow = 202,            // Stack overflow error
  kErrHeapOverflow = 203,             // Heap overflow error
  kErrInvalidPointerOperation = 204,  // Invalid pointer operation
  kErrFloatOverflow = 205,            // Floating point overflow
  kErrFloatUnderflow = 206,           // Floating point underflow
  kErrInvalidFloatOperation = 207,    // Invalid floating point operation
  kErrNoOverlayManager = 208,         // Overlay-manager not installed
  kErrOverlayRead = 209,              // Overlay file read error
  kErrNotDbaseFile = 210,             // Not a dBASE data file
  kErrInvalidFieldType = 211,         // Invalid database field type encountered
  kErrBeyondRange = 212,              // Request beyond range
  kErrUnexpectedEof = 213,            // End of file found unexpectedly
  kErrFileInUse = 214,                // File already in use
  kErrNoDatabaseInUse = 215,          // No database in use
  kErrInvalidSize = 216,              // Invalid size
  kErrInsufficientMemory = 217,       // Insufficient memory
  kErrInvalidPointer = 218,           // Invalid pointer specified
  kErrCannotDuplicateHandle = 219,    // Cannot duplicate file handle
  kErrInvalidParameter = 220,         // Invalid parameter
  kErrIndexNotOpen = 221,             // Index file not open
  kErrCorruptedIndex = 222,           // Corrupted index file
  kErrIndexVersionMismatch = 223,     // Index version mismatch
  kErrCyclicalRelation = 224,         // Cyclical relationship detected
  kErrExclusiveRequired = 225,        // Exclusive Use() required
  kErrBrowseNotActive = 226,          // BROWSE not active
  kErrInsufficientDiskSpace = 227,    // Insufficient disk space
  kErrTimeMissingColon = 239,         // Missing colon in time
  kErrTimeNonNumeric = 240,           // Non-numeric character in time
  kErrTimeInvalid = 241,              // Invalid time specified
  kErrTimeNegative = 242,             // Negative time specified
  kErrTimeDiffNegative = 243,         // TimeDiff result negative
  kErrInternalError = 254,            // Vanto internal error
  kErrInvalidMemoAddress = 1003,      // Invalid memo address
  kErrMemoDiskFull = 1004,            // Disk full
  kErrMemoWriteError = 1005,          // Memo file write error
  kErrMemoAlreadyOpen = 1007,         // Memo file is already open
  kErrMemoPackNoSpace = 1012,         // Insufficient disk space to pack memo file
  kErrMemoLockFailed = 1017,          // Cannot lock memo file
  kErrMemoUnlockFailed = 1018,        // Cannot unlock memo file
  kErrInvalidMemoOperation = 1019,    // Invalid memo operation: database not open or no memo field in database
  kErrInvalidListOperation = 1100,    // Not a valid operation on Linked List
  kErrVfileNotLinked = 1101,          // Virtual File Manager Unit not Linked in
  kErrVfileMemoryError = 1102,        // Virtual File Memory Management Error
  kErrVfileInvalidOperation = 1103,   // Invalid Operation
  kErrRecordNotLocked = 1200,         // Record not locked
  kErrFileNotLocked = 1201,           // File not locked
  kErrSemaphoreError = 1202,          // Semaphore file error
  kErrFormatNotSupported = 1300,      // File format not supported
};

// ---- Engine-wide error state ------------------------------------------------
extern uint16_t ErrorNumber;              // last error, 0 = none
extern std::string ContextText;           // up to 255 characters
extern bool ErrorScreenOn;                // default true
extern bool PauseOnError;                 // default false
extern void (*ErrorScreenHook)();         // called instead of the error screen
extern void (*HelpProc)(uint8_t scan);    // called with the scan code of a help key
extern bool HelpOn;                       // default false
extern uint8_t HelpKeys[3];               // default 187, 212, 222
extern void (*IdleProc)();                // called while KeyReady finds no key
extern bool ExtendedKeyPending;           // GetKey returned the 0 of an extended key; its scan code is next
extern uint8_t InputContext;              // set by screen components while waiting
extern uint8_t LastKeyChar, LastKeyScan;  // the key KeyReady last peeked at

// Text of an error number ("Undefined error" for unlisted ones).
std::string ErrorText(uint16_t number);
// ErrorNumber := number, ContextText := text (cut to 255); with the error
// screen on, ShowErrorScreen (which does not return unless a hook is set).
void RaiseError(uint16_t number, const std::string& text);
// With ErrorScreenHook set, calls it and returns; with ErrorNumber 0 returns.
// Otherwise: a bell and a line end at the cursor; a yellow-on-black window
// over rows 1 to lines + 5 (lines = 1 + line feeds of the context text, + 1
// with PauseOnError; kept on the screen) showing an empty line, "Program
// halted.", "Error # nnn (text)", the context text (then emptied), with
// PauseOnError "Press any key to continue." and a wait for a fresh key, and a
// row of 80 '-'; then the full-screen window, the cursor at column 1 of row
// lines + 6, and pc::Halt(ErrorNumber) (exit code: its low 8 bits).
void ShowErrorScreen();
// Returns the context text and empties it.
std::string TakeErrorText();

// True when a key waits (or the second half of an extended key is pending);
// the waiting key is left in the queue and noted in LastKeyChar/LastKeyScan.
// No key: IdleProc (when set) runs, with the cursor and TextAttr put back
// afterwards; false. A help key (HelpOn, InputContext not 0, 8 or 9,
// character 0, scan code in HelpKeys): every waiting key is removed, HelpProc
// runs with the scan code (error 220 "VANTO Internal Error: NIL Help Proc"
// without one); false.
bool KeyReady();
// Waits for a key (through KeyReady, never spinning) and returns its
// character; 0 for the first half of an extended key, whose scan code the
// next GetKey returns (ExtendedKeyPending meanwhile).
uint8_t GetKey();

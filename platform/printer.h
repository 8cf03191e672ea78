// Parallel printer ports LPT1-LPT4 (BIOS INT 17h).
//
// The sink of a port is a setting: PAGINOR_PRINTER names a file to append to,
// or "|command args" for a spooler run without a shell; by default "lp" where
// it exists, else the file paginor-printer.txt in the current directory.
// The status byte can be scripted in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

enum : uint8_t {
  kPrnTimeout = 0x01,
  kPrnIoError = 0x08,
  kPrnSelected = 0x10,
  kPrnPaperOut = 0x20,
  kPrnAck = 0x40,
  kPrnNotBusy = 0x80,
};

// Status byte of port 0-3 (INT 17h function 2); a ready printer gives 90h.
uint8_t PrinterStatus(int port);
// Prints one byte (INT 17h function 0); returns the status afterwards.
uint8_t PrinterOut(int port, uint8_t byte);
// Initialises the port (INT 17h function 1): a job the sink could not take
// is given up; returns the status.
uint8_t PrinterInit(int port);
// Hands what was printed to the sink (end of a print job, program end); true
// when the sink took it (or there was nothing to hand over).
bool PrinterFlush(int port);

// Sets the sink of a port: a file path to append to, or "|command args"
// (words split at blanks, run without a shell, the job on its standard input).
// "" goes back to the setting. On the test platform a port has no sink until
// one is set; what is printed is only kept for PrintedBytes.
void SetPrinterSink(int port, const std::string& sink);
// A sink that fails (file not writable, command missing or ending with a
// non-zero status) keeps the job and makes the port report an I/O error
// (not selected); each status request offers the job again, at most once a
// second, and the port is ready again once the sink has taken it. Bytes
// printed meanwhile are refused, as a printer that is not selected refuses
// them; PrinterInit gives the job up.

// Tests: fixed status for a port (-1 = normal), and the bytes printed so far.
void ScriptPrinterStatus(int port, int status);
const char* PrintedBytes(int port, size_t* len);

}  // namespace pc

// Independent dBASE readers for tests (Debian's python3-dbfread under
// /usr/bin/python3): what another program reads back from our files.
#pragma once
#include <string>

namespace testing_support {

// Runs a shell command; its standard output and standard error, and in
// *status (when given) its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// True when dbfread can be imported.
bool HaveDbfread();
// The records of a table as dbfread reads them, one line each: "L|" for a
// live record, "D|" for a deleted one (live ones first), then the field
// values as Python shows them ('text', 12, None, ...) joined by "|". Memo
// fields come back as their text. On failure, the error output.
std::string DbfreadRecords(const std::string& dbf_file);

}  // namespace testing_support

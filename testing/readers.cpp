/*
 * Runs shell commands and collects what they print; on top of that it asks Python whether dbfread
 * loads and has it dump a table through a temporary script.
 */
#include "testing/readers.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace testing_support {

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  // popen reads standard output only, so error text is folded into it.
  std::string full = command + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // This is a wait status, where exit code 1 shows as 256 on Linux; zero still means success.
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

bool HaveDbfread() {
  int rc = 0;
  RunCommand(std::string(PAGINOR_TEST_PYTHON) + " -c 'import dbfread'", &rc);
  return rc == 0;
}

std::string DbfreadRecords(const std::string& dbf_file) {
  static const char* kScript =
      "import dbfread,sys\n"
      "t=dbfread.DBF(sys.argv[1],encoding='cp437')\n"
      "for r in t.records: print('L|'+'|'.join(repr(v) for v in r.values()))\n"
      "for r in t.deleted: print('D|'+'|'.join(repr(v) for v in r.values()))\n";
  // A script file of this process's own: tests run in parallel processes.
  static std::random_device seed;
  static std::mt19937_64 name(seed());
  std::string script = "/tmp/paginor_dbfread_dump_" + std::to_string(name()) + ".py";
  // The unnamed stream is closed at the end of this statement, so the script is on disk before
  // Python opens it.
  std::ofstream(script, std::ios::trunc) << kScript;
  std::string out = RunCommand(std::string(PAGINOR_TEST_PYTHON) + " " + script + " '" + dbf_file + "'");
  std::remove(script.c_str());
  return out;
}

}  // namespace testing_support

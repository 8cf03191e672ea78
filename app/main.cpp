// Paginor: the command line, then the full screen or one command.
#include "app/cataloger.h"
#include "exchange/exchange.h"

#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
  int rc = 1;
  // A command that runs short of memory says so and ends with 1 (its
  // files as they were); no exception ends the program unreported.
  try {
    rc = RunCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "paginor: not enough memory to run the command\n");
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paginor: %s\n", e.what());
    return 1;
  }
  if (rc != kStartFullScreen) return rc;
  // A data directory that lacks a report form or the help file gets the shipped one.
  CopyShippedFiles();
  RunPaginor();
}

// Paginor: the command line, then the full screen or one command.
#include "app/cataloger.h"
#include "exchange/exchange.h"

int main(int argc, char** argv) {
  int rc = RunCommandLine(argc, argv);
  if (rc != kStartFullScreen) return rc;
  // A data directory that lacks a report form or the help file gets the shipped one.
  CopyShippedFiles();
  RunPaginor();
}

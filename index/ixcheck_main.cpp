// paginor-ixcheck: checks an index file against its table and reports what
// is wrong in plain words. Exit code 0 when the index is sound, 1 when
// problems were found, 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "index/ixcheck.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: paginor-ixcheck TABLE.DBF INDEX.IND\n"
                 "Checks the tree of an index file, its record count and that every record of\n"
                 "the table has exactly one node. Keys are not recomputed: the index file does\n"
                 "not say how they were made.\n");
    return 2;
  }
  IndexCheckResult r = CheckIndexFile(argv[1], argv[2]);
  if (r.ok()) {
    std::printf("%s: ok, %d nodes for %d records, key length %d, tree height %d\n", argv[2], r.nodes, r.table_records,
                r.key_length, r.height);
    return 0;
  }
  std::printf("%s: %zu problem%s found\n", argv[2], r.problems.size(), r.problems.size() == 1 ? "" : "s");
  for (const std::string& p : r.problems) std::printf("  %s\n", p.c_str());
  return 1;
}

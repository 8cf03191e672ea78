// Packs the memo file of table ART in a directory, for the kill test.
//
//   memo_pack_child DIR            packs, prints "packed" and the number of
//                                  file calls the pack made, exits 0
//   memo_pack_child DIR N          the N-th file call of the pack fails, and
//                                  the process ends at once (exit 3) at the
//                                  error it raises, as if it were killed there
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memo/memo.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "table/table.h"

namespace {
void DieNow() {
  std::fflush(stdout);
  std::_Exit(3);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pc::StartTestPlatform();
  if (pc::ChangeDir(argv[1]) != 0) return 2;
  InitTableEngine();
  InitMemo();
  ErrorScreenOn = true;
  ErrorScreenHook = DieNow;
  USE("ART", nullptr, 0);
  if (ErrorNumber != 0) return 4;
  if (argc > 2) pc::FailFileCall(std::atoi(argv[2]), 29);
  int64_t before = pc::FileCallCount();
  PackMemoFile();
  int64_t calls = pc::FileCallCount() - before;
  pc::ResetFileFaults();
  std::printf("packed %lld\n", static_cast<long long>(calls));
  std::fflush(stdout);
  std::_Exit(0);
}

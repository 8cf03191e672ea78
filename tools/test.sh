#!/usr/bin/env bash
# Builds Paginor and runs every test (unit tests, end-to-end tests in tmux,
# checks of the data files with independent dBASE readers), then each fuzz
# target for a short fixed number of inputs (tools/fuzz.sh).
#
#   bash tools/test.sh              # from the repository root or anywhere
#   bash tools/test.sh --sanitize   # the same suite built with ASan and UBSan (build-sanitize/)
#   bash tools/test.sh --tsan       # the threaded index builds' tests and the import tests
#                                   # under ThreadSanitizer (build-tsan/)
#
# Installs what is missing (Debian packages, with sudo when not root),
# configures build/, builds everything and runs ctest in parallel.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

PACKAGES=(cmake g++ make pkg-config libncurses-dev ncurses-base libgtest-dev libgmock-dev googletest
          libbenchmark-dev libsqlite3-dev tmux sqlite3 python3 python3-dbfread python3-dbf libdbd-xbase-perl pgdbf
          libcli11-dev libcsv-dev nlohmann-json3-dev bibutils texlive-latex-base
          texlive-fonts-recommended python3-pybtex python3-bibtexparser clang-14 libclang-rt-14-dev valgrind
          man-db groff-base dpkg-dev bash-completion)

. "$ROOT/tools/install.sh"

install_missing "${PACKAGES[@]}"

JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=build
FLAGS=()
SANITIZE=0
if [ "${1:-}" = "--sanitize" ]; then
  # Every test under AddressSanitizer and UndefinedBehaviorSanitizer: a
  # report ends the test that made it.
  SANITIZE=1
  BUILD=build-sanitize
  SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  FLAGS=(-DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined")
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
if [ "${1:-}" = "--tsan" ]; then
  # The code that runs on threads (the index builds that sort and write on
  # threads of their own, the import's readers, the workers of the table
  # search, the writer of a report to a file) under ThreadSanitizer: only
  # the test programs that drive it are built, and only their tests run. A
  # report fails the test that made it.
  BUILD=build-tsan
  TSAN="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$TSAN" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  known=$(cmake --build "$BUILD" --target help)
  targets=()
  for t in table_tests index_tests app_tests exchange_tests report_tests; do
    if grep -qx "\.\.\. $t" <<<"$known"; then targets+=("$t"); fi
  done
  cmake --build "$BUILD" -j"$JOBS" --target "${targets[@]}"
  ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" \
        -R '^(IndexOnAll|SortMemory|Import|Exchange|SearchTest|ReportTest)[A-Za-z]*\.'
  exit $?
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${FLAGS[@]}"
# Build what can be built (keep going past a broken target), then run every
# test; a build failure still fails the command.
build_ok=0
cmake --build "$BUILD" -j"$JOBS" -- -k || build_ok=$?
tests_ok=0
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" || tests_ok=$?
if [ "$build_ok" -ne 0 ]; then
  echo "tools/test.sh: the build failed (see above)" >&2
  exit "$build_ok"
fi
# The fuzz targets, each for a fixed number of inputs from its seed corpus.
fuzz_ok=0
if [ "$SANITIZE" -eq 0 ]; then
  bash "$ROOT/tools/fuzz.sh" --runs 5000 || fuzz_ok=$?
fi
[ "$tests_ok" -ne 0 ] && exit "$tests_ok"
exit "$fuzz_ok"

#!/usr/bin/env bash
# Builds Paginor and runs every test (unit tests, end-to-end tests in tmux,
# checks of the data files with independent dBASE readers).
#
#   bash tools/test.sh            # from the repository root or anywhere
#
# Installs what is missing (Debian packages, with sudo when not root),
# configures build/, builds everything and runs ctest in parallel.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

PACKAGES=(cmake g++ make pkg-config libncurses-dev ncurses-base libgtest-dev libgmock-dev googletest
          libbenchmark-dev libsqlite3-dev tmux sqlite3 python3 python3-dbfread python3-dbf libdbd-xbase-perl pgdbf
          libcli11-dev libcsv-dev nlohmann-json3-dev bibutils)

. "$ROOT/tools/install.sh"

install_missing "${PACKAGES[@]}"

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Build what can be built (keep going past a broken target), then run every
# test; a build failure still fails the command.
build_ok=0
cmake --build build -j"$JOBS" -- -k || build_ok=$?
tests_ok=0
ctest --test-dir build --output-on-failure -j"$JOBS" || tests_ok=$?
if [ "$build_ok" -ne 0 ]; then
  echo "tools/test.sh: the build failed (see above)" >&2
  exit "$build_ok"
fi
exit "$tests_ok"

#!/usr/bin/env bash
# Times Paginor's engine against SQLite on a generated catalog.
#
#   bash tools/bench.sh [N] [REPEATS]    # N articles (default 100000, at most
#                                        # 999999), each timing REPEATS times
#                                        # (default 5)
#
# Generates N articles (half of them with a summary of 130 to 870 characters)
# in PAGNOR.DBF/.DBT and an SQLite database with the same values, then prints
# a table of medians and ratios (Paginor / SQLite, below 1 means Paginor is
# faster): the four start-up index builds, start-up with the indexes there,
# Search over every summary, QkSearch, Clean with every tenth article deleted
# and 10,000 FINDs. SQLite runs with journal_mode=WAL and synchronous=NORMAL.
# Also prints the peak memory of the whole run, and the time and peak memory
# of the four builds and of the Clean, each in a process of its own (the
# builds' is the memory of a first start). Not part of the test command.
# Needs about N x 1.5 KB of free space in $TMPDIR.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
N=${1:-100000}
REPEATS=${2:-5}

. "$ROOT/tools/install.sh"
install_missing cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev time

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target catalog_bench >/dev/null
DIR=$(mktemp -d "${TMPDIR:-/tmp}/paginor-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
/usr/bin/time -f "peak memory of the whole run: %M KB" build/bench/catalog_bench "$N" "$REPEATS" "$DIR/catalog"

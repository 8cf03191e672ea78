#!/usr/bin/env bash
# Builds Paginor and starts it in a data directory.
#
#   bash tools/run.sh [DATA-DIRECTORY]      # default: run/ in the repository
#
# Installs what the build needs when it is missing, builds the program into
# build/ (the tree tools/test.sh uses, configured the same way), showing one
# progress line (the compiler's output only when the build fails), creates
# the data directory and starts build/paginor there. The program copies the
# shipped report forms and EDITOR.HLP of data/ into a data directory that
# lacks them.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DATA=${1:-$ROOT/run}

PACKAGES=(cmake g++ make pkg-config libncurses-dev ncurses-base libgtest-dev libgmock-dev googletest
          libbenchmark-dev libcli11-dev libcsv-dev nlohmann-json3-dev)

. "$ROOT/tools/install.sh"

install_missing "${PACKAGES[@]}"

JOBS=$(nproc 2>/dev/null || echo 2)
LOG="$ROOT/build/run-build.log"
mkdir -p "$ROOT/build"
if ! cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "tools/run.sh: configuring build/ failed" >&2
  exit 1
fi
# The build's progress lines ("[ 42%] ..." of make, "[12/300] ..." of ninja)
# become one line that is rewritten in place.
set +e
cmake --build "$ROOT/build" --target paginor -j"$JOBS" 2>&1 | tee -a "$LOG" |
  while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      printf '\rBuilding paginor: %3s%%' "${BASH_REMATCH[1]}"
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\rBuilding paginor: %3s%%' $((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
    fi
  done
status=${PIPESTATUS[0]}
set -e
printf '\r\033[K'
if [ "$status" -ne 0 ]; then
  if grep -qE 'error|Error' "$LOG"; then
    grep -E -B2 -A6 'error|Error' "$LOG" | tail -60 >&2
  else
    tail -60 "$LOG" >&2
  fi
  echo "tools/run.sh: the build failed (all of it in $LOG)" >&2
  exit "$status"
fi
echo "Built $ROOT/build/paginor"

mkdir -p "$DATA"
cd "$DATA"
exec "$ROOT/build/paginor"

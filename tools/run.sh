#!/usr/bin/env bash
# Builds Paginor and starts it in a data directory.
#
#   bash tools/run.sh [DATA-DIRECTORY]      # default: run/ in the repository
#
# Installs what the build needs when it is missing, builds into build/,
# creates the data directory, copies every shipped file of data/ that is not
# there yet (report forms, editor help; an existing file of the same name in
# any letter case is kept), and starts build/paginor in that directory.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DATA=${1:-$ROOT/run}

PACKAGES=(cmake g++ make pkg-config libncurses-dev ncurses-base libgtest-dev libgmock-dev googletest
          libbenchmark-dev libcli11-dev libcsv-dev nlohmann-json3-dev)

. "$ROOT/tools/install.sh"

install_missing "${PACKAGES[@]}"

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" --target paginor -j"$JOBS"

mkdir -p "$DATA"
if [ -d "$ROOT/data" ]; then
  for f in "$ROOT"/data/*; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    # Keep what the user has, whatever the letter case of its name.
    if ! find "$DATA" -maxdepth 1 -iname "$name" -print -quit | grep -q .; then
      cp -p "$f" "$DATA/$name"
    fi
  done
fi

cd "$DATA"
exec "$ROOT/build/paginor"

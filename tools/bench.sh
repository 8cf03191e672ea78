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
#
# Then the reports in the full program: paginor in tmux at 80 x 25 on the same
# catalog writes "Detail by Magazine" and "Summary by Article" to a file,
# against the sqlite3 shell writing the same columns of the same rows in the
# same order to a file (WAL, synchronous=NORMAL). Each is timed from the Enter
# that starts it to the closing of its file; the same keys on a catalog of 100
# articles are subtracted (the menus, the progress window).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
N=${1:-100000}
REPEATS=${2:-5}

. "$ROOT/tools/install.sh"
install_missing cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev time \
  sqlite3 tmux

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target catalog_bench paginor >/dev/null
DIR=$(mktemp -d "${TMPDIR:-/tmp}/paginor-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
/usr/bin/time -f "peak memory of the whole run: %M KB" build/bench/catalog_bench "$N" "$REPEATS" "$DIR/catalog"

# ---- Reports in the full program -------------------------------------------
SOCK="paginor-bench-$$"
trap 'tmux -L "$SOCK" kill-server 2>/dev/null; rm -rf "$DIR"' EXIT
screen_has() { tmux -L "$SOCK" capture-pane -p -t app | grep -qF -- "$1"; }
wait_for() {
  local start=$SECONDS
  until screen_has "$1"; do
    sleep 0.05
    [ $((SECONDS - start)) -gt 900 ] && { echo "bench: timed out waiting for: $1" >&2; exit 1; }
  done
}
now() { date +%s.%N; }

# Catalog of $1 articles in $2 with the shipped report forms; the first start
# builds its indexes.
catalog() {
  build/bench/catalog_bench --generate "$1" "$2"
  cp data/*.RPT "$2/"
}

# Runs the report that many Downs from the first entry of the Report Type menu
# to the file $3 in the catalog $2; prints its seconds.
report_seconds() {
  local downs=$1 data=$2 out=$3 pid t0 t1
  rm -f "$data/$out"
  tmux -L "$SOCK" -f /dev/null new-session -d -s app -x 80 -y 25 -c "$data" -e LANG=C.UTF-8 \
    "echo \$\$ > '$data/.pid'; exec env TERM=tmux-256color '$ROOT/build/paginor'"
  tmux -L "$SOCK" set-option -s escape-time 0
  wait_for EXIT
  sleep 0.5
  pid=$(cat "$data/.pid")
  tmux -L "$SOCK" send-keys -t app R; wait_for "COMPRESSED mode"; tmux -L "$SOCK" send-keys -t app Enter
  wait_for "Report Type"
  for _ in $(seq 1 "$downs"); do tmux -L "$SOCK" send-keys -t app Down; done
  tmux -L "$SOCK" send-keys -t app Enter
  wait_for "Output to:"; tmux -L "$SOCK" send-keys -t app Down Down Enter
  wait_for "Filename:"; tmux -L "$SOCK" send-keys -t app -l "$out"; sleep 0.3
  t0=$(now)
  tmux -L "$SOCK" send-keys -t app Enter
  open_now() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "$data/$out"; }
  until [ -e "$data/$out" ]; do sleep 0.002; done
  while open_now; do sleep 0.002; done
  t1=$(now)
  tmux -L "$SOCK" send-keys -t app X; sleep 0.5
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

sqlite_seconds() {
  local db=$1 query=$2 t0 t1
  t0=$(now)
  sqlite3 "$db" ".output $DIR/sqlite.txt" "$query"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

catalog "$N" "$DIR/reports" >/dev/null
catalog 100 "$DIR/small" >/dev/null
sqlite3 "$DIR/reports/twin.db" "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;" >/dev/null
printf '\nReports to a file in the full program, %d articles, medians of %d runs (less the same keys on 100 articles)\n\n' "$N" "$REPEATS"
echo "| Report | Paginor | sqlite3 | ratio |"
echo "|---|---|---|---|"
for row in "Detail by Magazine|4|SELECT magazine, date, art_title, page, author, art_cat, catalog_id FROM articles ORDER BY magazine, date, rowid" \
           "Summary by Article|1|SELECT art_title, magazine, date, art_cat, article FROM articles ORDER BY art_title, rowid"; do
  IFS='|' read -r name downs query <<<"$row"
  ours=$(for _ in $(seq 1 "$REPEATS"); do report_seconds "$downs" "$DIR/reports" OUT.TXT; done | median)
  base=$(for _ in $(seq 1 "$REPEATS"); do report_seconds "$downs" "$DIR/small" OUT.TXT; done | median)
  theirs=$(for _ in $(seq 1 "$REPEATS"); do sqlite_seconds "$DIR/reports/twin.db" "$query"; done | median)
  awk -v n="$name" -v o="$ours" -v b="$base" -v t="$theirs" \
    'BEGIN { d = o - b; printf "| %s | %.2f s | %.2f s | %.2f |\n", n, d, t, d / t }'
done

#!/usr/bin/env bash
# Times Paginor's engine against SQLite on a generated catalog.
#
#   bash tools/bench.sh [--cli] [N] [REPEATS]
#                                        # N articles (default 100000, at most
#                                        # 999999), each timing REPEATS times
#                                        # (default 5); --cli: only the command
#                                        # line beside sqlite3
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
# Needs about N x 4 KB of free space in $TMPDIR.
#
# Then the reports in the full program: paginor in tmux at 80 x 25 on the same
# catalog writes "Detail by Magazine" and "Summary by Article" to a file,
# against the sqlite3 shell writing the same columns of the same rows in the
# same order to a file (WAL, synchronous=NORMAL). Each is timed from the Enter
# that starts it to the closing of its file; the same keys on a catalog of 100
# articles are subtracted (the menus, the progress window).
#
# Then QkSearch in the full program: in tmux on the same catalog, a search
# for a word no article has, from the Enter that starts it to the screen that
# shows its not-found message, less the same keys on 100 articles, as GB/s =
# bytes of PAGNOR.DBF / seconds (the first search of the session, which maps
# the table, and the median of REPEATS more); beside it the engine alone.
#
# Last the command line beside the sqlite3 program on the same catalog (each
# the median of REPEATS runs, with the peak memory of the process from
# /usr/bin/time): export to CSV and to JSON (sqlite3 -csv / -json writing the
# same columns of the same rows in the same order), the import of the
# exported CSV into an empty directory (sqlite3 .import and the four CREATE
# INDEX) and the import of one article into the imported catalog (one INSERT
# into the table with its four indexes).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
CLI_ONLY=0
if [ "${1:-}" = "--cli" ]; then
  CLI_ONLY=1
  shift
fi
N=${1:-100000}
REPEATS=${2:-5}

. "$ROOT/tools/install.sh"
install_missing cmake g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev time \
  sqlite3 tmux python3

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target catalog_bench paginor >/dev/null
DIR=$(mktemp -d "${TMPDIR:-/tmp}/paginor-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
if [ "$CLI_ONLY" = 0 ]; then
/usr/bin/time -f "peak memory of the whole run: %M KB" build/bench/catalog_bench "$N" "$REPEATS" "$DIR/catalog"

# ---- Reports in the full program -------------------------------------------
SOCK="paginor-bench-$$"
trap 'tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -rf "$DIR"' EXIT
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
fi

# ---- QkSearch in the full program ----------------------------------------------
# QkSearch for a word no article has, REPEATS + 1 times in one session of
# paginor on the catalog in $1 (the locate, not collected): prints the seconds
# of the first one (the table file mapped anew) and the median of the others,
# each from the Enter that starts it to the screen with its not-found message.
qksearch_seconds() {
  local data=$1 i t0 t1 first=""
  tmux -L "$SOCK" -f /dev/null new-session -d -s app -x 80 -y 25 -c "$data" -e LANG=C.UTF-8 \
    "exec env TERM=tmux-256color '$ROOT/build/paginor'"
  tmux -L "$SOCK" set-option -s escape-time 0
  wait_for EXIT
  sleep 0.5
  for ((i = 0; i <= REPEATS; i++)); do
    tmux -L "$SOCK" send-keys -t app Q; wait_for 'Collect "search" results?'
    tmux -L "$SOCK" send-keys -t app N; wait_for "Enter string to locate"
    tmux -L "$SOCK" send-keys -t app -l ZQXJ; sleep 0.3
    t0=$(now)
    tmux -L "$SOCK" send-keys -t app Enter
    until screen_has '"ZQXJ" not found....'; do :; done
    t1=$(now)
    tmux -L "$SOCK" send-keys -t app Space
    while screen_has '"ZQXJ" not found....'; do sleep 0.05; done
    if [ -z "$first" ]; then
      first=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    else
      awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }' >>"$data/.qk"
    fi
  done
  tmux -L "$SOCK" send-keys -t app X; sleep 0.5
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  echo "$first $(median <"$data/.qk")"
  rm -f "$data/.qk"
}
if [ "$CLI_ONLY" = 0 ]; then
  read -r big_first big_rest <<<"$(qksearch_seconds "$DIR/reports")"
  read -r small_first small_rest <<<"$(qksearch_seconds "$DIR/small")"
  table_bytes=$(stat -c %s "$DIR/reports/PAGNOR.DBF")
  engine=$(build/bench/catalog_bench --qksearch "$DIR/reports" 20)
  printf '\nQkSearch for an absent word, %d articles (%d bytes of table): in the full program from the Enter to the\n' "$N" "$table_bytes"
  printf 'not-found message, less the same keys on 100 articles; in the engine alone (catalog_bench --qksearch)\n\n'
  echo "| QkSearch | seconds | GB/s |"
  echo "|---|---|---|"
  awk -v f="$big_first" -v r="$big_rest" -v sf="$small_first" -v sr="$small_rest" -v b="$table_bytes" -v n="$REPEATS" 'BEGIN {
    df = f - sf; dr = r - sr
    printf "| full program, first of the session | %.4f s | %s |\n", df, (df > 0 ? sprintf("%.1f", b / df / 1e9) : "-")
    printf "| full program, median of the next %d | %.4f s | %s |\n", n, dr, (dr > 0 ? sprintf("%.1f", b / dr / 1e9) : "-") }'
  awk -v e="$engine" 'BEGIN { split(e, x, " "); printf "| engine alone, median of 20 | %.4f s | %s |\n", x[1] / 1000, x[3] }'
fi

# ---- The command line beside sqlite3 ------------------------------------------------
cd "$ROOT"
P="$ROOT/build/paginor"
C="$DIR/cli"
mkdir -p "$C/cat"
build/bench/catalog_bench --generate "$N" "$C/cat" >/dev/null
build/bench/catalog_bench --build "$C/cat" 1 >/dev/null
COLUMNS="rtrim(substr(catalog_id,1,20)) AS catalog_group, trim(substr(catalog_id,21)) AS catalog_number,
  rtrim(magazine) AS magazine, trim(substr(date,1,2)) AS issue_month, trim(substr(date,4,4)) AS issue_year,
  rtrim(art_title) AS title, trim(page) AS page, rtrim(author) AS author, rtrim(art_cat) AS category,
  rtrim(qkkey1) AS key1, rtrim(qkkey2) AS key2, rtrim(qkkey3) AS key3, rtrim(qkkey4) AS key4, rtrim(qkkey5) AS key5,
  replace(ifnull(article,''), char(13,10), char(10)) AS summary"
QUERY="SELECT $COLUMNS FROM articles ORDER BY magazine, date, rowid"

# median_of REPEATS COMMAND...: runs it REPEATS times; prints "seconds peak_kb"
# (the medians).
# SETUP (when set) runs untimed before each run.
median_of() {
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    [ -n "${SETUP:-}" ] && sh -c "$SETUP"
    /usr/bin/time -f "%e %M" -o "$C/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    cat "$C/time"
  done | sort -n | awk '{ t[NR] = $1; m[NR] = $2 } END { i = int((NR + 1) / 2); print t[i], m[i] }'
}
ROWS=()
row() {  # WORK "paginor seconds kb" "sqlite seconds kb"
  ROWS+=("$(awk -v w="$1" -v a="$2" -v b="$3" 'BEGIN { split(a, x, " "); split(b, y, " ");
    printf "| %s | %.2f s, %.0f MB | %.2f s, %.0f MB | %.2f |", w, x[1], x[2] / 1024, y[1], y[2] / 1024, (y[1] > 0 ? x[1] / y[1] : 0) }')")
}

cd "$C/cat"
row "export CSV" "$(median_of "$REPEATS" "$P" export --format csv -o "$C/out.csv")" \
  "$(median_of "$REPEATS" sh -c "sqlite3 -csv -header twin.db \"$QUERY\" >'$C/sqlite.csv'")"
row "export JSON" "$(median_of "$REPEATS" "$P" export --format json -o "$C/out.json")" \
  "$(median_of "$REPEATS" sh -c "sqlite3 -json twin.db \"$QUERY\" >'$C/sqlite.json'")"
# The import file: the export, with catalog numbers made digits (the
# generated ones are C plus digits; a group keeps its numbers apart); at
# the record limit without its last article, so that one more fits.
KEEP=$N
[ "$N" -ge 999999 ] && KEEP=$((N - 1))
python3 - "$C/out.csv" "$C/in.csv" "$KEEP" <<'PYEOF'
import csv, sys
r = csv.reader(open(sys.argv[1], newline=""))
w = csv.writer(open(sys.argv[2], "w", newline=""))
for i, row in enumerate(r):
    if i > int(sys.argv[3]):
        break
    if i > 0 and row[1]:
        row[1] = str(int(row[0][5:]) * 1000 + int(row[1][1:]))
    w.writerow(row)
PYEOF
cat >"$C/import.sql" <<SQLEOF
.mode csv
.import $C/in.csv articles
CREATE INDEX ix_magazine ON articles(magazine, issue_month, issue_year);
CREATE INDEX ix_title ON articles(title);
CREATE INDEX ix_category ON articles(category, title);
CREATE INDEX ix_catalog ON articles(catalog_group, catalog_number);
SQLEOF
row "import CSV of $KEEP articles (and its 4 indexes)" \
  "$(median_of "$REPEATS" sh -c "rm -rf '$C/imp' && mkdir '$C/imp' && '$P' --data-dir '$C/imp' import --format csv '$C/in.csv'")" \
  "$(median_of "$REPEATS" sh -c "rm -f '$C/imp.db' && sqlite3 '$C/imp.db' <'$C/import.sql'")"
# One article more, into the catalog just imported (its copy each time, on
# the disk before the import: the import syncs what it changes).
printf '%s\n' "$(head -1 "$C/in.csv" | tr -d '\r')" "BENCH,999999,ONE MORE,1,1999,ONE MORE ARTICLE,1,A,B,,,,,,a summary" >"$C/one.csv"
rm -rf "$C/imp" && mkdir "$C/imp" && "$P" --data-dir "$C/imp" import --format csv "$C/in.csv" >/dev/null
rm -f "$C/imp.db" && sqlite3 "$C/imp.db" <"$C/import.sql"
sqlite3 "$C/imp.db" .schema >"$C/empty.sql"
INSERT="INSERT INTO articles VALUES('BENCH','999999','ONE MORE','1','1999','ONE MORE ARTICLE','1','A','B','','','','','','a summary')"
row "import of one article into the catalog" \
  "$(SETUP="rm -rf '$C/one' && cp -r '$C/imp' '$C/one' && sync" median_of "$REPEATS" "$P" --data-dir "$C/one" import --format csv "$C/one.csv")" \
  "$(SETUP="cp '$C/imp.db' '$C/one.db' && sync" median_of "$REPEATS" sqlite3 "$C/one.db" "$INSERT")"
row "the same into an empty catalog" \
  "$(SETUP="rm -rf '$C/one' && mkdir '$C/one' && sync" median_of "$REPEATS" "$P" --data-dir "$C/one" import --format csv "$C/one.csv")" \
  "$(SETUP="rm -f '$C/one.db' && sqlite3 '$C/one.db' <'$C/empty.sql' && sync" median_of "$REPEATS" sqlite3 "$C/one.db" "$INSERT")"
printf '\nThe command line beside sqlite3, %d articles, medians of %d runs\n\n' "$N" "$REPEATS"
printf '| Work | Paginor | sqlite3 | ratio |\n|---|---|---|---|\n'
printf '%s\n' "${ROWS[@]}"

#!/usr/bin/env bash
# Whole-process timing of an import against SQLite: the same CSV of N
# articles (default 100,000, each with a one-line summary) imported by
# `paginor import` into an empty data directory, and by sqlite3's `.import`
# into an empty database followed by the four indexes that match the
# cataloger's orders. Prints both times (best of three runs each) and their
# ratio.
#
#   bash tools/import_bench.sh [N] [BUILD]     # BUILD defaults to build/
#
# SUMMARIES=0 leaves the summary column empty; KEEP=DIR keeps the data
# directory of the last paginor run there (to compare the files that two
# builds write, with cmp).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
N=${1:-100000}
BUILD=${2:-$ROOT/build}
PAGINOR="$BUILD/paginor"
[ -x "$PAGINOR" ] || { echo "build paginor first: $PAGINOR" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing (apt-get install sqlite3)" >&2; exit 1; }
W=$(mktemp -d /tmp/paginor-import-bench.XXXXXX)
trap 'rm -rf "$W"' EXIT

/usr/bin/python3 - "$W/articles.csv" "$N" "${SUMMARIES:-1}" <<'PY'
import csv, random, sys
random.seed(7)
out, n, summaries = sys.argv[1], int(sys.argv[2]), sys.argv[3] != "0"
cols = ("catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,"
        "category,key1,key2,key3,key4,key5,summary").split(",")
mags = ["BYTE", "PC MAGAZINE", "DR DOBBS", "COMPUTE", "INFOWORLD", "PC WORLD", "MACWORLD"]
cats = ["PROGRAMMING", "HARDWARE", "NETWORKS", "GRAPHICS", "DATABASES", "GAMES"]
words = "alpha beta gamma delta disk memory screen printer modem basic pascal unix dos".split()
with open(out, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(cols)
    for i in range(n):
        t = " ".join(random.choice(words) for _ in range(4))
        w.writerow(["GROUP%d" % (i % 50), str(i % 50 + 1), random.choice(mags),
                    str(random.randint(1, 12)), str(random.randint(1980, 1999)), t,
                    str(random.randint(1, 400)), "AUTHOR %d" % (i % 3000), random.choice(cats),
                    random.choice(words), random.choice(words), "", "", "",
                    "Summary of article %d about %s." % (i, t) if summaries else ""])
PY

cat >"$W/sqlite.sql" <<SQL
.mode csv
.import $W/articles.csv articles
CREATE INDEX by_magazine ON articles(magazine, issue_month, issue_year);
CREATE INDEX by_title ON articles(title);
CREATE INDEX by_category ON articles(category, title);
CREATE INDEX by_catalog ON articles(catalog_group, catalog_number);
SQL

# Seconds (three decimals) of the fastest of three runs of a command; the
# command gets a fresh target each time from the setup function named first.
best_of_three() {
  local setup=$1 best="" t; shift
  for _ in 1 2 3; do
    "$setup"
    { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>"$W/time"
    t=$(tail -1 "$W/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}
fresh_db() { rm -f "$W/db.sqlite"; }
fresh_dir() { rm -rf "$W/data"; mkdir "$W/data"; }

SQLITE=$(best_of_three fresh_db sh -c "sqlite3 '$W/db.sqlite' < '$W/sqlite.sql'")
PAG=$(best_of_three fresh_dir "$PAGINOR" --data-dir "$W/data" import --format csv "$W/articles.csv")
if [ -n "${KEEP:-}" ]; then rm -rf "$KEEP"; mkdir -p "$KEEP"; cp -p "$W"/data/* "$KEEP"/; fi
echo "articles: $N"
echo "sqlite3 .import + 4 indexes: ${SQLITE} s"
echo "paginor import:              ${PAG} s"
awk "BEGIN{printf \"ratio: %.2f\n\", $PAG / $SQLITE}"

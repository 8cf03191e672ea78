#!/bin/bash
# The record limit: a catalog of 999,999 articles refuses Add with its
# message and keeps every file byte; one of 1,000,000 (written by another
# program) is refused at start-up without an index written.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

make_pagnor new '[{"MAGAZINE":"BYTE","ART_TITLE":"THE ONLY TITLED ONE"}]'
# More articles as another dBASE writer adds them: blank records, the count
# in the header, the end mark after the last.
grow_to() {
  (cd "$DATA" && $PY - "$1" <<'EOF'
import sys
n = int(sys.argv[1])
with open("PAGNOR.DBF", "r+b") as f:
    head = f.read(12)
    hl, rl = int.from_bytes(head[8:10], "little"), int.from_bytes(head[10:12], "little")
    have = int.from_bytes(head[4:8], "little")
    f.seek(hl + have * rl)
    chunk = b" " * (rl * 10000)
    left = n - have
    while left > 0:
        k = min(left, 10000)
        f.write(chunk[:k * rl])
        left -= k
    f.write(b"\x1a")
    f.truncate()
    f.seek(4)
    f.write(n.to_bytes(4, "little"))
EOF
  )
}
digests() { (cd "$DATA" && md5sum PAGNOR.DBF PAGNOR.DBT PAGNOR*.IND | sort); }

grow_to 999999
app_start
app_wait "EXIT" 120
app_menu
check "the full catalog opens" test "$(app_recpos)" = "2/999999"
[ "$(app_quit)" = 0 ] || die "first run did not end with 0"
before=$(digests)

app_start
app_wait "EXIT" 60
app_menu
app_cmd A
app_wait "The catalog is full"
check "the message in its box on row 7" test "$(app_row 7)" = \
  " ║║ The catalog is full: it holds 999,999 articles, the most it can hold.... ║ ║"
check "no entry form" bash -c '! grep -qF "<MO-YEAR>" <<<"$1"' _ "$(app_screen)"
app_keys Space
app_menu
check "back on the card" test "$(app_recpos)" = "2/999999"
check "exit code 0" test "$(app_quit)" = 0
check "every file byte as before" test "$(digests)" = "$before"

# One record more: refused before anything is built.
grow_to 1000000
rm -f "$DATA"/PAGNOR*.IND
app_start
app_wait "PAGNOR.DBF holds 1000000 articles" 60
app_settle
check "the start-up message" row_has "$(app_screen | grep -n "PAGNOR.DBF holds" | cut -d: -f1)" \
  "PAGNOR.DBF holds 1000000 articles"
check "its second line" bash -c 'grep -qF "Paginor can keep at most 999,999.  Nothing was changed." <<<"$1"' _ "$(app_screen)"
app_keys Space
app_wait "[exit " 20
check "exit code 1" test "$(app_raw | sed -n 's/.*\[exit \([0-9]*\)\].*/\1/p' | head -1)" = 1
check "the text stays on the console" bash -c 'grep -qF "PAGNOR.DBF holds 1000000 articles Paginor can keep" <<<"$1"' _ "$(app_raw | tr -d '\n')"
check "no index file written" bash -c '! ls "$1"/PAGNOR*.IND 2>/dev/null' _ "$DATA"

[ "$FAILS" -eq 0 ] || { app_dump; exit 1; }
echo "all passed"

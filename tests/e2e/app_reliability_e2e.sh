#!/bin/bash
# The cataloger when things go wrong: a second start in a directory in use,
# index files whose nodes link in a loop, a file-size limit reached during
# Clean, and the terminal closing (SIGTERM) during long work.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

# Checksums of the program's files in $DATA (the test's own dot files left out).
sums() { (cd "$DATA" && ls | grep -v '^\.' | sort | xargs -r sha256sum); }
# The row of the screen that holds the text, without trailing blanks.
row_with() { app_raw | grep -F -- "$1" | head -1 | sed 's/ *$//'; }
exit_code() { app_raw | sed -n 's/.*\[exit \([0-9]*\)\].*/\1/p' | head -1; }
exited() { app_raw | grep -qF "[exit "; }
app_shows() { app_screen | grep -qF -- "$1"; }
articles() {  # articles N: a JSON list of N articles, every fourth one deleted
  $PY -c '
import json, sys
n = int(sys.argv[1])
print(json.dumps([{"MAGAZINE": "BYTE", "DATE": "%02d-1987" % (1 + i % 12),
                   "ART_TITLE": "ARTICLE %06d" % ((i * 7919) % 1000003), "ART_CAT": "HARDWARE",
                   "deleted": i % 4 == 3} for i in range(n)]))' "$1"
}

# ---- One program per data directory -------------------------------------------------
make_pagnor new "$(articles 6)"
app_start
app_menu
before=$(sums)
SECOND="$SOCK_BASE-second"
tmux -L "$SECOND" -f /dev/null new-session -d -s two -x 80 -y 25 -c "$DATA" -e LANG=C.UTF-8 \
  "env TERM=tmux-256color '$PAGINOR'; echo \"[exit \$?]\"; sleep 3600"
second_screen() { tmux -L "$SECOND" capture-pane -p -J -t two; }
second_done() { second_screen | grep -qF "[exit "; }
eventually 10 second_done
S=$(second_screen)
tmux -L "$SECOND" kill-server 2>/dev/null
check "second start: one clear line" test "$(grep -c . <<<"$S")" = 2
check "second start: the line" test "$(sed -n 1p <<<"$S" | sed 's/ *$//')" = \
  "paginor: $(cd "$DATA" && pwd -P) is in use by another Paginor run; not started"
check "second start: exit code 3" test "$(sed -n 2p <<<"$S" | sed 's/ *$//')" = "[exit 3]"
check "second start: no file changed" test "$(sums)" = "$before"
# The lock is on the directory itself: the full screen makes no lock file, and
# a lock file left by an earlier version, removed while it runs, frees nothing.
check "the full screen made no lock file" test ! -e "$DATA/PAGINOR.LCK"
: >"$DATA/PAGINOR.LCK"
rm "$DATA/PAGINOR.LCK"
printf 'magazine,title\nBYTE,INTRUDER\n' >"$DATA/.in.csv"
cli() { "$PAGINOR" --data-dir "$DATA" "$@" >"$DATA/.out" 2>"$DATA/.err" </dev/null; echo $? >"$DATA/.rc"; }
cli import --format csv "$DATA/.in.csv"
check "import beside the running full screen: exit 3" test "$(cat "$DATA/.rc")" = 3
check "... one line naming the directory" test "$(cat "$DATA/.err")" = \
  "paginor: $(cd "$DATA" && pwd -P) is in use by another Paginor run; import refused"
cli export --format csv
check "export beside the running full screen: exit 3" test "$(cat "$DATA/.rc")" = 3
check "refused runs: no file changed, no lock file" test "$(sums)" = "$before"
check "first run still at its menu" row_has 25 "Display next record"
check "first run ends normally" test "$(app_quit)" = 0
# The lock goes with the process: a run killed outright leaves none behind.
app_start
app_menu
kill -KILL "$(app_pid)"
app_wait "[exit 137]"
app_start
app_menu
check "start after a killed run" row_has 25 "Display next record"
check "and its end" test "$(app_quit)" = 0

# ---- Index nodes that link in a loop -------------------------------------------------
# Order 1 (PAGNOR.IND, key length 44, 65-byte records) over six articles: the
# last node in key order is a leaf on the right edge. Its greater child is
# pointed at itself, or at the root (a loop two nodes long); Bottom walks
# into the loop. The damage lies off the path the start-up walks.
last_node() {  # the node number holding the header's last record
  $PY - "$DATA/PAGNOR.IND" <<'EOF'
import sys
b = open(sys.argv[1], 'rb').read(); R = b[10] + 21
last = int.from_bytes(b[6:10], 'little')
for n in range(1, len(b) // R):
    if int.from_bytes(b[n * R:n * R + 4], 'little') == last: print(n)
EOF
}
set_greater() {  # set_greater NODE VALUE
  $PY - "$DATA/PAGNOR.IND" "$1" "$2" <<'EOF'
import sys
f, n, v = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
b = bytearray(open(f, 'rb').read()); R = b[10] + 21
b[n * R + 8:n * R + 12] = v.to_bytes(4, 'little')
open(f, 'wb').write(b)
EOF
}
cp "$DATA/PAGNOR.IND" "$DATA/.sound.ind"
last=$(last_node)
for damage in self root; do
  cp "$DATA/.sound.ind" "$DATA/PAGNOR.IND"
  if [ $damage = self ]; then set_greater "$last" "$last"; else set_greater "$last" 1; fi
  app_start
  app_menu
  t0=$(date +%s%N)
  app_keys B
  eventually 5 exited || true
  t1=$(date +%s%N)
  check "loop ($damage): error screen within a second" test $(( (t1 - t0) / 1000000 )) -lt 1000
  check "loop ($damage): error number and text" test "$(row_with "Error #")" = "Error # 222 (Corrupted index file)"
  check "loop ($damage): what was found" test "$(row_with "link in a loop")" = "The nodes of PAGNOR.IND link in a loop"
  check "loop ($damage): exit code 222" test "$(exit_code)" = 222
done
cp "$DATA/.sound.ind" "$DATA/PAGNOR.IND"

# ---- An index node naming a record the table does not have ----------------------------
# The last node in key order names record 2,147,483,647 (its top bits
# flipped). Search over the summaries reads the order in blocks: the damage
# is told with error 222 and the file's name, no crash.
set_record() {  # set_record NODE VALUE
  $PY - "$DATA/PAGNOR.IND" "$1" "$2" <<'EOF'
import sys
f, n, v = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
b = bytearray(open(f, 'rb').read()); R = b[10] + 21
b[n * R:n * R + 4] = v.to_bytes(4, 'little')
open(f, 'wb').write(b)
EOF
}
set_record "$last" 2147483647
app_start
app_menu
app_keys S
app_wait "Collect"
app_keys N
sleep 0.5
app_type "MEMORY"
app_keys Enter
eventually 5 exited || true
check "bad record number: error number and text" test "$(row_with "Error #")" = "Error # 222 (Corrupted index file)"
check "bad record number: the file named" app_shows "PAGNOR.IND names record 2147483647"
check "bad record number: exit code 222, no crash" test "$(exit_code)" = 222
cp "$DATA/.sound.ind" "$DATA/PAGNOR.IND"

# ---- Killed after the catalog maintenance appended a catalog --------------------------
# G, Esc (the proposed catalog is appended), Esc (the pick list), Quit, then
# SIGKILL: the index headers are current, so the next start reaches the
# menu without building anything again, and every index is sound.
app_start
app_menu
app_keys G
app_wait "Add New Catalog"
app_esc
app_wait "Select"
app_esc
app_wait "UpDate CATALOG Database"
app_keys q
app_menu
kill -KILL "$(app_pid)"
app_wait "[exit 137]"
app_start
app_menu
check "after the kill: the menu" row_has 25 "Display next record"
check "after the kill: nothing built again" test -z "$(cd "$DATA" && ls | grep '\.BAD$')"
for pair in CATALOG.DBF:GRPCAT.IND CATALOG.DBF:CATALOG.IND PAGNOR.DBF:PAGNOR.IND PAGNOR.DBF:PAGNOR3.IND; do
  check "after the kill: ${pair#*:} sound" ixcheck "${pair%%:*}" "${pair#*:}"
done
check "after the kill: the catalog kept" test "$(dbf_rows "$DATA/CATALOG.DBF" | wc -l)" -ge 1
check "after the kill: ends normally" test "$(app_quit)" = 0

# ---- A file-size limit reached during Clean ---------------------------------------------
# The packed table would pass 1 KB: the write that crosses the limit fails
# (no SIGXFSZ kill), Clean reports error 101, and the table is as it was.
rm -f "$DATA"/*.IND "$DATA"/*.DBF "$DATA"/*.DBT
make_pagnor new "$(articles 5)"
app_start
app_menu
check "the catalog before Clean" test "$(app_recpos)" = "1/5"
app_quit >/dev/null
before=$(sums)
APP_PRELUDE="ulimit -f 1;" app_start
app_menu
app_keys C
app_wait "Remove all records marked as deleted?"
app_keys Y
eventually 10 exited || true
check "size limit: error number and text" test "$(row_with "Error #")" = \
  "Error # 101 (Disk write error (probable cause: not enough space on disk).)"
check "size limit: exit code 101, not a kill" test "$(exit_code)" = 101
check "size limit: no file changed" test "$(sums)" = "$before"
check "size limit: no work file left" test ! -e "$DATA/PAGNOR.\$\$D"

# ---- A catalog on read-only files in a read-only directory ------------------------------
# Export reads it (a shared lock needs no write access) and leaves the
# directory as it was. As root the permissions bind only another user, so the
# export runs as nobody where that user can reach the binary.
chmod a+r "$DATA"/*; chmod 0444 "$DATA"/*.DBF "$DATA"/*.DBT "$DATA"/*.IND; chmod 0555 "$DATA"
AS=()
if [ "$(id -u)" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$PAGINOR" 2>/dev/null; then
  AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
before=$(sums); listing=$(ls -A "$DATA")
"${AS[@]}" "$PAGINOR" --data-dir "$DATA" export --format csv >"/tmp/$SOCK_BASE.csv" 2>"/tmp/$SOCK_BASE.err" </dev/null
rc=$?
check "read-only catalog: export exits 0" test "$rc" = 0
check "read-only catalog: nothing on stderr" test ! -s "/tmp/$SOCK_BASE.err"
check "read-only catalog: every article exported" test "$(($(grep -c . "/tmp/$SOCK_BASE.csv") - 1))" = "$(dbf_rows "$DATA/PAGNOR.DBF" | grep -vc '^\*')"
check "read-only catalog: no file changed" test "$(sums)" = "$before"
check "read-only catalog: no file made" test "$(ls -A "$DATA")" = "$listing"
rm -f "/tmp/$SOCK_BASE.csv" "/tmp/$SOCK_BASE.err"
chmod 0700 "$DATA"; chmod u+w "$DATA"/*

# ---- The terminal closes during long work ------------------------------------------------
# 30,000 articles and no index files: the start-up builds four indexes. A
# SIGTERM while it works (or, when the build is already done, at the menu)
# ends the program through its exit path: the terminal restored, exit code
# 143, and the next start finds sound files and no work files.
rm -f "$DATA"/*.IND "$DATA"/*.DBF "$DATA"/*.DBT
articles 30000 > "$DATA/.big.json"
make_pagnor new "@$DATA/.big.json"
app_start
eventually 20 app_shows "Indexing database..."
kill -TERM "$(app_pid)"
eventually 20 exited || true
check "SIGTERM: exit code 143" test "$(exit_code)" = 143
check "SIGTERM: the terminal left the full screen" test "$(tmux -L "$SOCK" display -p -t app '#{alternate_on}')" = 0
for left in 'PAGNOR.$$N' 'PAGNOR1.$$N' 'PAGNOR2.$$N' 'PAGNOR3.$$N' '843~~567.$$$'; do
  check "SIGTERM: no $left left" test ! -e "$DATA/$left"
done
app_start
app_menu 
check "after SIGTERM: the catalog" test "$(app_recpos | cut -d/ -f2)" = 30000
check "after SIGTERM: ends normally" test "$(app_quit)" = 0
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do check "after SIGTERM: $i.IND sound" ixcheck PAGNOR.DBF $i.IND; done

finish

# Helpers for the cataloger's end-to-end tests: the real paginor binary in a
# tmux pane of exactly 80 x 25, in a data directory of the test's own.
#
#   source "$(dirname "$0")/app_lib.sh" "$1"   # $1: the build directory
#   app_start                                  # starts paginor in $DATA
#   app_wait "text"                            # screen shows text, and is still
#   app_keys Down Enter; app_type "text"
#   app_screen                                 # 25 lines, clock masked
#   app_quit                                   # X on the menu, then the exit code
#
# The pane keeps the shell's output after paginor ends (closing message and
# exit code "[exit N]"). Bells are counted through tmux's alert-bell hook.
set -u

BUILD=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build}
BUILD=$(cd "$BUILD" && pwd)
PAGINOR="$BUILD/paginor"
PY=/usr/bin/python3
SOCK_BASE="pgnapp$$"
SOCK="$SOCK_BASE-0"
STARTS=0
DATA=$(mktemp -d /tmp/paginor-app-e2e.XXXXXX)
BELLS="$DATA/.bells"
FAILS=0

die() { echo "FAIL: $*" >&2; app_dump >&2; cleanup; exit 1; }
check() {  # check "description" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; FAILS=$((FAILS + 1)); fi
}
# Polls a command until it succeeds or the time limit (seconds) passes.
eventually() {
  local limit=$1 start=$SECONDS; shift
  until "$@"; do
    [ $((SECONDS - start)) -ge "$limit" ] && return 1
    sleep 0.1
  done
}
# A check whose effect may take a moment to reach the screen or the files.
check_soon() {
  local what=$1; shift
  if eventually 10 "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; FAILS=$((FAILS + 1)); fi
}
# Ends the tmux server of the current run and removes its socket.
stop_server() {
  tmux -L "$SOCK" kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCK"
}
cleanup() {
  stop_server
  [ -n "${KEEP:-}" ] || rm -rf "$DATA"
}
trap cleanup EXIT

[ -x "$PAGINOR" ] || { echo "FAIL: $PAGINOR not built" >&2; exit 1; }
command -v tmux >/dev/null || { apt-get install -y tmux >/dev/null 2>&1 || exit 1; }
$PY -c 'import dbfread' 2>/dev/null ||
  apt-get install -y python3-dbfread >/dev/null 2>&1 ||
  { apt-get update >/dev/null 2>&1; apt-get install -y python3-dbfread >/dev/null 2>&1; }
$PY -c 'import dbfread' || { echo "FAIL: python3-dbfread missing" >&2; exit 1; }

IXCHECK=$(find "$BUILD" -type f -name paginor-ixcheck -perm -u+x 2>/dev/null | head -1)

# Starts paginor in $DATA (extra environment as arguments: NAME=value ...).
# APP_PRELUDE, when set, is shell text run first in the pane (e.g. "ulimit -f 1;").
# The pane's shell writes its pid to $DATA/.pid (paginor is its child: app_pid).
app_start() {
  : >"$BELLS"
  stop_server
  # A server of its own for every run: a server still shutting down never
  # takes the new session with it.
  STARTS=$((STARTS + 1))
  SOCK="$SOCK_BASE-$STARTS"
  tmux -L "$SOCK" -f /dev/null new-session -d -s app -x 80 -y 25 -c "$DATA" \
    -e LANG=C.UTF-8 \
    "${APP_PRELUDE:-} echo \$\$ > '$DATA/.pid'; env TERM=tmux-256color $* '$PAGINOR'; echo \"[exit \$?]\"; sleep 3600"
  tmux -L "$SOCK" set-option -s escape-time 0
  tmux -L "$SOCK" set-option -g bell-action any
  tmux -L "$SOCK" set-option -g monitor-bell on
  tmux -L "$SOCK" set-hook -g alert-bell "run-shell 'echo bell >> $BELLS'"
}

# The pid of the running paginor (the child of the pane's shell).
app_pid() { pgrep -P "$(cat "$DATA/.pid")" -x paginor; }

# The screen as 25 lines of 80 characters; the clock (row 1, columns 2-11,
# while the status line is up) is masked.
app_screen() {
  tmux -L "$SOCK" capture-pane -p -N -t app | $PY -c '
import sys
rows = sys.stdin.buffer.read().decode("utf-8", "replace").split("\n")
if rows and "Record #" in rows[0]: rows[0] = rows[0][:1] + "#" * 10 + rows[0][11:]
sys.stdout.write("\n".join(rows))'
}
# Columns a..b (from 1) of row r of a screen text on stdin (characters, not bytes).
cols() {
  $PY -c '
import sys
r, a, b = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rows = sys.stdin.read().split("\n")
print(rows[r - 1][a - 1:b] if len(rows) >= r else "")' "$@"
}
# The screen unmasked (the console lines before the full screen starts).
app_raw() { tmux -L "$SOCK" capture-pane -p -N -t app; }
app_dump() { echo "---- screen ----"; app_screen 2>/dev/null; echo "----------------"; }
# One screen row (1..25).
app_row() { app_screen | sed -n "${1}p"; }

# The screen for stability tests: the scrolling " Press any key... " border
# of a message box is left out.
still_screen() { app_screen | grep -v "Press any key"; }

# Waits until the screen shows the text (fixed string) and two captures a
# moment apart agree. Fails the test after the timeout (default 20 s).
app_wait() {
  local text=$1 limit=${2:-20} start=$SECONDS a b
  while :; do
    a=$(app_screen)
    if grep -qF -- "$text" <<<"$a"; then
      a=$(still_screen); sleep 0.15
      b=$(still_screen)
      [ "$a" = "$b" ] && return 0
    fi
    [ $((SECONDS - start)) -ge "$limit" ] && die "timed out waiting for: $text"
    sleep 0.1
  done
}
# Waits until the text is gone from the screen (and the screen is still).
app_wait_gone() {
  local text=$1 limit=${2:-20} start=$SECONDS a b
  while :; do
    a=$(app_screen)
    if ! grep -qF -- "$text" <<<"$a"; then
      a=$(still_screen); sleep 0.15
      b=$(still_screen)
      [ "$a" = "$b" ] && return 0
    fi
    [ $((SECONDS - start)) -ge "$limit" ] && die "timed out waiting for the end of: $text"
    sleep 0.1
  done
}
# Waits until the screen is still (three captures over 0.6 s agree).
app_settle() {
  local a b
  for _ in $(seq 1 100); do
    a=$(still_screen); sleep 0.3; b=$(still_screen)
    [ "$a" = "$b" ] || continue
    sleep 0.3; c=$(still_screen)
    [ "$a" = "$c" ] && return 0
  done
  die "screen never settled"
}

app_keys() { tmux -L "$SOCK" send-keys -t app "$@"; }
app_type() { tmux -L "$SOCK" send-keys -t app -l "$1"; }
# Esc alone (kept apart from the next key, which would otherwise read as Alt).
app_esc() { tmux -L "$SOCK" send-keys -t app Escape; sleep 0.3; }

bells() { grep -c bell "$BELLS" 2>/dev/null || true; }

# The main menu is up: the card and the menu are drawn and the screen is still.
app_menu() { app_wait "EXIT"; app_settle; }
# The status line's record number and count as "N/M".
app_recpos() { app_row 1 | sed -n 's/.*Record # *\([0-9]*\)\/ *\([0-9]*\).*/\1\/\2/p'; }
# The card's title row (row 4, columns 4-64) without surrounding blanks.
app_title() { app_screen | cols 4 4 64 | sed 's/^ *//; s/ *$//'; }

title_is() { [ "$(app_title)" = "$1" ]; }
# Row r (1..25) of the screen contains the text.
row_has() { app_screen | cols "$1" 1 80 | grep -qF -- "$2"; }
# Columns a..b of row r are exactly the text.
cells_are() { [ "$(app_screen | cols "$1" "$2" "$3")" = "$4" ]; }
more_bells_than() { [ "$(bells)" -gt "$1" ]; }

# Chooses a menu command by its hot letter.
app_cmd() { app_keys "$1"; }

# X from the menu; waits for the shell's "[exit N]" and prints N.
app_quit() {
  app_keys X
  app_wait "[exit " 20
  app_raw | sed -n 's/.*\[exit \([0-9]*\)\].*/\1/p' | head -1
}

# dbfread of a table: one line per record, "*" first for a deleted one,
# fields joined by "|" with trailing blanks removed (line ends inside a memo
# written as \n).
dbf_rows() {
  $PY - "$1" <<'EOF'
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding="cp437", char_decode_errors="strict")
# dbfread gives live and deleted records apart; the raw deletion flags put
# them back in file order.
with open(sys.argv[1], 'rb') as f:
    data = f.read()
hl = int.from_bytes(data[8:10], 'little'); rl = int.from_bytes(data[10:12], 'little')
n = int.from_bytes(data[4:8], 'little')
live = [r for r in t.records]; dead = [r for r in t.deleted]
for i in range(n):
    flag = data[hl + i * rl:hl + i * rl + 1]
    r = (dead.pop(0), '*') if flag == b'*' else (live.pop(0), ' ')
    vals = []
    for k, v in r[0].items():
        vals.append(('' if v is None else str(v)).rstrip().replace("\r\n", "\\n").replace("\n", "\\n"))
    print((r[1] + '|'.join(vals)).rstrip())
EOF
}
# Record length of a table (header bytes 10-11).
dbf_reclen() { $PY -c 'import sys; d=open(sys.argv[1],"rb").read(12); print(int.from_bytes(d[10:12],"little"))' "$1"; }

# Runs the index checker on a table and one of its index files; true when
# it finds nothing wrong. Without the checker in the build, fails.
ixcheck() {
  [ -n "$IXCHECK" ] || { echo "paginor-ixcheck not found in $BUILD" >&2; return 1; }
  (cd "$DATA" && "$IXCHECK" "$1" "$2" >/dev/null)
}

finish() {
  if [ "$FAILS" -ne 0 ]; then echo "$FAILS check(s) failed" >&2; app_dump >&2; exit 1; fi
  echo "all checks passed"
}

# Writes PAGNOR.DBF and PAGNOR.DBT into $DATA from a JSON list of articles
# ({"MAGAZINE": ..., "summary": ..., "deleted": true}, missing fields blank),
# (or "@FILE", a file holding the list) in the current layout ("new",
# 269-byte records) or the earlier one ("old",
# no CATALOG_ID, 243-byte records), byte by byte as dBASE III writes them.
make_pagnor() {
  local layout=$1 json=$2
  (cd "$DATA" && $PY - "$layout" "$json" <<'EOF2'
import json, sys, datetime
layout, arts = sys.argv[1], sys.argv[2]
arts = json.load(open(arts[1:])) if arts.startswith("@") else json.loads(arts)
fields = [("CATALOG_ID", "C", 26)] if layout == "new" else []
fields += [("MAGAZINE", "C", 30), ("DATE", "C", 8), ("ART_TITLE", "C", 40), ("PAGE", "C", 4),
           ("AUTHOR", "C", 30), ("ART_CAT", "C", 20)]
fields += [("QKKEY%d" % i, "C", 20) for i in range(1, 6)] + [("ARTICLE", "M", 10)]
reclen = 1 + sum(f[2] for f in fields)
memo = bytearray(512)
blocks = []
for a in arts:
    s = a.get("summary")
    if not s:
        blocks.append(0); continue
    blocks.append(len(memo) // 512)
    text = s.encode("cp437") + b"\x1a\x1a"
    text += b"\0" * (-len(text) % 512)
    memo += text
memo[0:4] = (len(memo) // 512).to_bytes(4, "little")
d = datetime.date.today()
hl = 32 * (len(fields) + 1) + 1
out = bytearray([0x83, d.year - 1900, d.month, d.day]) + len(arts).to_bytes(4, "little")
out += hl.to_bytes(2, "little") + reclen.to_bytes(2, "little") + bytes(20)
for name, t, w in fields:
    out += name.encode().ljust(11, b"\0") + t.encode() + bytes(4) + bytes([w, 0]) + bytes(14)
out += b"\r"
for a, b in zip(arts, blocks):
    rec = b"*" if a.get("deleted") else b" "
    for name, t, w in fields:
        v = (str(b) if b else "") .rjust(10) if t == "M" else a.get(name, "")
        rec += v.encode("cp437")[:w].ljust(w, b" ")
    out += rec
out += b"\x1a"
open("PAGNOR.DBF", "wb").write(out)
open("PAGNOR.DBT", "wb").write(memo if len(memo) > 512 else memo + b"\x1a")
EOF2
  )
}

# Writes a lookup table FILE (MAGAZINE.DBF, CATEGORY.DBF) of one character
# field NAME WIDTH wide into $DATA with the given values; Paginor builds its
# index at the next start.
make_lookup() {
  local file=$1 name=$2 width=$3; shift 3
  (cd "$DATA" && $PY - "$file" "$name" "$width" "$@" <<'EOF2'
import sys, datetime
file, name, width, values = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
d = datetime.date.today()
out = bytearray([0x03, d.year - 1900, d.month, d.day]) + len(values).to_bytes(4, "little")
out += (65).to_bytes(2, "little") + (width + 1).to_bytes(2, "little") + bytes(20)
out += name.encode().ljust(11, b"\0") + b"C" + bytes(4) + bytes([width, 0]) + bytes(14) + b"\r"
for v in values:
    out += b" " + v.encode("cp437")[:width].ljust(width, b" ")
out += b"\x1a"
open(file, "wb").write(out)
EOF2
  )
}

# Shared helpers for the end-to-end tests: run a program in a private tmux
# server at 80 x 25, type at it, read its screen.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_start [-t TERM] [-l LANG] [-x COLS] [-y ROWS] [-d DIR] [-e NAME=VALUE]... -- program args...
#   e2e_wait_for "text" [seconds]     # until the text shows and two captures agree
#   e2e_keys Up C-e F12 M-x           # tmux key names
#   e2e_type 'literal text'
#   e2e_capture                        # 25 lines x 80 columns, trailing blanks kept
#   e2e_capture_colors ROW             # one row (from 0) with its SGR colour codes
#   e2e_row ROW                        # text of one row (from 0), trailing blanks cut
#   e2e_alternate_on / e2e_cursor_flag / e2e_bell_flag   # 1 or 0
#   e2e_signal TERM                    # signal to the program itself
#   e2e_wait_exit [seconds]            # prints the program's exit code
#   e2e_stop                           # ends the tmux server (also done on exit)
#   e2e_fail "message"                 # shows the screen and ends the test with 1
#
# Every tmux call goes to a server of this test's own (-L), started with no
# user configuration (-f /dev/null). Waiting is by polling with a deadline.

E2E_SOCKET="pgn_$$_${RANDOM}"
E2E_TMP="$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")"
E2E_SESSION=app
E2E_DEFAULT_WAIT=${E2E_DEFAULT_WAIT:-15}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_require_tmux() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "e2e: tmux is not installed" >&2
    exit 1
  fi
}

# Starts the program. Its pid goes to $E2E_TMP/pid, its exit code to
# $E2E_TMP/exit when it ends; the pane stays open afterwards so that what the
# program left in the terminal can be read.
e2e_start() {
  e2e_require_tmux
  local term=tmux-256color lang=C.UTF-8 cols=80 rows=25 dir="$PWD"
  local -a envs=()
  while [ $# -gt 0 ]; do
    case "$1" in
      -t) term=$2; shift 2 ;;
      -l) lang=$2; shift 2 ;;
      -x) cols=$2; shift 2 ;;
      -y) rows=$2; shift 2 ;;
      -d) dir=$2; shift 2 ;;
      -e) envs+=("$2"); shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  rm -f "$E2E_TMP/pid" "$E2E_TMP/exit"
  local cmd="" word
  for word in "$@"; do cmd+=" $(printf '%q' "$word")"; done
  local envq=""
  for word in "${envs[@]}"; do envq+=" $(printf '%q' "$word")"; done
  local inner="echo \$\$ > $E2E_TMP/pid; exec env TERM=$term LANG=$lang LC_ALL=$lang$envq$cmd"
  local outer="cd $(printf '%q' "$dir") && sh -c $(printf '%q' "$inner"); echo \$? > $E2E_TMP/exit.tmp; mv $E2E_TMP/exit.tmp $E2E_TMP/exit; exec sleep 100000"
  e2e_tmux new-session -d -s "$E2E_SESSION" -x "$cols" -y "$rows" "$outer"
  e2e_tmux set-option -s escape-time 0 >/dev/null
  e2e_tmux set-option -g window-size manual >/dev/null 2>&1 || true
  local i
  for i in $(seq 1 200); do
    [ -s "$E2E_TMP/pid" ] && return 0
    sleep 0.05
  done
  e2e_fail "the program did not start"
}

e2e_pid() { cat "$E2E_TMP/pid"; }
e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
e2e_type() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; }
e2e_capture() { e2e_tmux capture-pane -p -N -t "$E2E_SESSION"; }
e2e_capture_colors() { e2e_tmux capture-pane -p -e -N -t "$E2E_SESSION" -S "$1" -E "$1"; }
e2e_row() { e2e_tmux capture-pane -p -t "$E2E_SESSION" -S "$1" -E "$1"; }
e2e_flag() { e2e_tmux display -p -t "$E2E_SESSION" "#{$1}"; }
e2e_alternate_on() { e2e_flag alternate_on; }
e2e_cursor_flag() { e2e_flag cursor_flag; }
e2e_bell_flag() { e2e_flag window_bell_flag; }
e2e_resize() { e2e_tmux resize-window -t "$E2E_SESSION" -x "$1" -y "$2"; }
e2e_signal() { kill -s "$1" "$(e2e_pid)"; }

# Polls until the screen shows the text and two captures in a row agree.
e2e_wait_for() {
  local text=$1 secs=${2:-$E2E_DEFAULT_WAIT}
  local deadline=$(( $(date +%s) + secs )) prev="" cur
  while :; do
    cur=$(e2e_capture)
    if [[ "$cur" == *"$text"* ]] && [ "$cur" = "$prev" ]; then
      return 0
    fi
    prev=$cur
    if [ "$(date +%s)" -ge "$deadline" ]; then
      e2e_fail "waited ${secs}s for: $text"
    fi
    sleep 0.1
  done
}

# Polls until two captures in a row agree.
e2e_wait_stable() {
  local secs=${1:-$E2E_DEFAULT_WAIT}
  local deadline=$(( $(date +%s) + secs )) prev="" cur
  while :; do
    cur=$(e2e_capture)
    [ -n "$prev" ] && [ "$cur" = "$prev" ] && return 0
    prev=$cur
    [ "$(date +%s)" -ge "$deadline" ] && e2e_fail "the screen did not settle in ${secs}s"
    sleep 0.15
  done
}

# Waits for the program to end; prints its exit code.
e2e_wait_exit() {
  local secs=${1:-$E2E_DEFAULT_WAIT}
  local deadline=$(( $(date +%s) + secs ))
  while [ ! -s "$E2E_TMP/exit" ]; do
    [ "$(date +%s)" -ge "$deadline" ] && e2e_fail "the program did not end in ${secs}s"
    sleep 0.1
  done
  cat "$E2E_TMP/exit"
}

e2e_stop() { e2e_tmux kill-server >/dev/null 2>&1 || true; }

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  e2e_capture >&2 2>/dev/null || true
  echo "----------------" >&2
  exit 1
}

# e2e_check CONDITION-TEXT command...: runs the command; fails the test with
# the text when it fails.
e2e_check() {
  local what=$1
  shift
  "$@" || e2e_fail "$what"
}

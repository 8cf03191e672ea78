#!/usr/bin/env bash
# The screen kernel on a real terminal: screen_demo draws a dialog with two
# buttons while the clock runs. Right moves the selection to "No", Enter
# answers; the answer is shown while the clock goes on advancing as the
# program waits for a key, and the exit code is the answer's letter.
set -u
export LC_ALL=C.UTF-8
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
DEMO=$(cd "$BUILD" && pwd)/screen/screen_demo
[ -x "$DEMO" ] || { echo "no demo program at $DEMO" >&2; exit 1; }

clock_text() { e2e_row 0 | cut -c 2-11; }

# Waits until the clock text differs from $1; fails after $2 seconds.
wait_clock_change() {
  local before=$1 secs=$2 deadline now
  deadline=$(( $(date +%s) + secs ))
  while :; do
    now=$(clock_text)
    if [ "$now" != "$before" ] && [[ "$now" =~ [0-9]:[0-9][0-9]:[0-9][0-9] ]]; then
      echo "$now"
      return 0
    fi
    [ "$(date +%s)" -ge "$deadline" ] && e2e_fail "the clock did not advance from '$before' in ${secs}s"
    sleep 0.1
  done
}

e2e_start -- "$DEMO"
e2e_wait_for "Include Article Summary Text?"

# The box: centred, double frame with a shadow, title, the two buttons, "Yes" selected
# (white on black) with its half-block shadow.
screen=$(e2e_capture)
row() { sed -n "$(( $1 + 1 ))p" <<<"$screen"; }
[[ "$(row 8)" == *"╔═══════════ Question ══════════╗"* ]] || e2e_fail "top border: '$(row 8)'"
[[ "$(row 9)" == *"║ Include Article Summary Text? ║"* ]] || e2e_fail "text row: '$(row 9)'"
[[ "$(row 11)" == *"║          Yes ▄  No            ║"* ]] || e2e_fail "button row: '$(row 11)'"
[[ "$(row 12)" == *"║           ▀▀▀▀                ║"* ]] || e2e_fail "shadow row: '$(row 12)'"
colors=$(e2e_capture_colors 11)
[[ "$colors" == *$'\e[97m\e[40m Yes '* || "$colors" == *$'\e[97;40m Yes '* ]] ||
  e2e_fail "Yes is not drawn as the selected button: $(cat -v <<<"$colors")"

# The clock runs while the dialog waits.
c1=$(clock_text)
c2=$(wait_clock_change "$c1" 4)

e2e_keys Right
e2e_wait_for "║          Yes    No ▄          ║"
e2e_keys Enter
e2e_wait_for "Answer: N"
e2e_row 8 | grep -q "Question" && e2e_fail "the dialog was not removed"

# The clock goes on while the program waits for the last key.
c3=$(clock_text)
c4=$(wait_clock_change "$c3" 4)
echo "clock: $c1 -> $c2, then $c3 -> $c4"

e2e_keys x
code=$(e2e_wait_exit)
[ "$code" = "78" ] || e2e_fail "exit code $code, expected 78 (N)"
echo "screen e2e: ok"

#!/usr/bin/env bash
# The platform layer on a real terminal: the demo program in tmux at 80 x 25
# under three terminal types. Keys typed in tmux arrive as PC keys, cells show
# their glyphs and colours, and after a normal end, an error-screen end and
# SIGTERM (and SIGHUP, a crash, an abort, the end of input) the terminal is
# back out of the alternate screen with the cursor visible and the closing text
# readable; the printer ports reach the sinks their settings name (a file, a
# spooler command, the default file when there is no lp).
set -u
export LC_ALL=C.UTF-8
BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
DEMO=$(cd "$BUILD" && pwd)/platform/platform_demo
[ -x "$DEMO" ] || { echo "no demo program at $DEMO" >&2; exit 1; }
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3

# ---- checks -------------------------------------------------------------------

# The 256 glyphs on rows 5-8 from column 8, as the terminal shows them.
check_glyphs() {
  local got want
  got=$(e2e_capture | "$PY" -c 'import sys
lines = sys.stdin.read().split("\n")
for r in range(5, 9): print(lines[r][8:72])')
  want=$("$PY" - <<'PYEOF'
low = [0x20, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
       0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
       0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
chars = []
for i in range(256):
    if i < 32: chars.append(chr(low[i]))
    elif i == 0x7F: chars.append('\u2302')
    elif i == 0xFF: chars.append('\u00a0')
    else: chars.append(bytes([i]).decode('cp437'))
for r in range(4):
    print(''.join(chars[r * 64:(r + 1) * 64]))
PYEOF
)
  # tmux may show the no-break space (FF) as a plain blank.
  got=${got//$'\u00a0'/ }
  want=${want//$'\u00a0'/ }
  if [ "$got" != "$want" ]; then
    echo "glyphs differ:"; diff <(echo "$want") <(echo "$got")
    e2e_fail "CP437 glyphs"
  fi
}

# Colours of row 2-3 (every fg on every bg) and the blinking cell (row 4).
# $1: 16 (bright colours as 90-97) or 8 (bright as bold).
check_colours() {
  local mode=$1 r2 r3 r4
  r2=$(e2e_capture_colors 2); r3=$(e2e_capture_colors 3); r4=$(e2e_capture_colors 4)
  "$PY" - "$mode" "$r2" "$r3" "$r4" <<'PYEOF' || e2e_fail "colours ($mode-colour terminal)"
import re, sys
mode, rows = sys.argv[1], sys.argv[2:]
ansi_to_pc = [0, 4, 2, 6, 1, 5, 3, 7]
def cells(line):
    fg, bg, bold, blink, out = 7, 0, False, False, []
    for tok in re.split(r'(\x1b\[[0-9;]*m)', line):
        if tok.startswith('\x1b['):
            ps = [int(p) if p else 0 for p in tok[2:-1].split(';')]
            i = 0
            while i < len(ps):
                p = ps[i]
                if p == 0: fg, bg, bold, blink = 7, 0, False, False
                elif p == 1: bold = True
                elif p == 22: bold = False
                elif p == 5: blink = True
                elif p == 25: blink = False
                elif 30 <= p <= 37: fg = ansi_to_pc[p - 30]
                elif p == 39: fg = 7
                elif 40 <= p <= 47: bg = ansi_to_pc[p - 40]
                elif p == 49: bg = 0
                elif 90 <= p <= 97: fg = ansi_to_pc[p - 90] + 8
                elif p in (38, 48) and i + 2 < len(ps) and ps[i + 1] == 5:
                    n = ps[i + 2]; i += 2
                    c = ansi_to_pc[n & 7] + (8 if 8 <= n < 16 else 0)
                    if p == 38: fg = c
                    else: bg = c & 7
                i += 1
        else:
            for ch in tok:
                f = fg | (8 if bold and fg < 8 else 0)
                out.append((ch, f, bg, blink))
    return out
bad = 0
for k, line in enumerate(rows[:2]):
    cs = cells(line)
    for bg4 in range(4):
        bg = k * 4 + bg4
        for fg in range(16):
            col = bg4 * 17 + fg
            ch, f, b, bl = cs[col]
            if ch != "0123456789ABCDEF"[fg] or f != fg or b != bg or bl:
                print(f"cell fg={fg} bg={bg}: shown {ch!r} fg={f} bg={b} blink={bl}")
                bad += 1
cs = cells(rows[2])
for col in range(5):
    ch, f, b, bl = cs[col]
    if ch != "BLINK"[col] or f != 14 or b != 0 or not bl:
        print(f"blink cell {col}: {ch!r} fg={f} bg={b} blink={bl}"); bad += 1
sys.exit(1 if bad else 0)
PYEOF
}

# Monochrome (video mode 7): rows 2-3 show no colours, only the looks of a
# monochrome adapter: blank for 00 and 08, underline for blue on black,
# reverse for any background, bold for the bright half.
check_mono() {
  local r2 r3
  r2=$(e2e_capture_colors 2); r3=$(e2e_capture_colors 3)
  "$PY" - "$r2" "$r3" <<'PYEOF' || e2e_fail "monochrome looks"
import re, sys
def cells(line):
    st, out = dict(col=False, bold=False, ul=False, rev=False), []
    for tok in re.split(r'(\x1b\[[0-9;]*m)', line):
        if tok.startswith('\x1b['):
            for p in [int(p) if p else 0 for p in tok[2:-1].split(';')]:
                if p == 0: st = dict(col=False, bold=False, ul=False, rev=False)
                elif p == 1: st['bold'] = True
                elif p == 4: st['ul'] = True
                elif p == 7: st['rev'] = True
                elif 30 <= p <= 37 or 40 <= p <= 47 or 90 <= p <= 97 or p in (38, 48): st['col'] = True
        else:
            out += [(ch, dict(st)) for ch in tok]
    return out
bad = 0
for k, line in enumerate(sys.argv[1:3]):
    cs = cells(line)
    for bg4 in range(4):
        bg = k * 4 + bg4
        for fg in range(16):
            ch, st = cs[bg4 * 17 + fg]
            attr = fg | bg << 4
            want = dict(col=False, bold=fg >= 8, rev=bg != 0,
                        ul=bg == 0 and (fg & 7) == 1)
            want_ch = ' ' if (attr & 0x77) == 0 else "0123456789ABCDEF"[fg]
            if ch != want_ch or any(st[n] != want[n] for n in want):
                print(f"attr {attr:02X}: shown {ch!r} {st}, wanted {want_ch!r} {want}"); bad += 1
sys.exit(1 if bad else 0)
PYEOF
}

N=0
# press KEY... then expect "ch=XX scan=YY" as the newest key.
press() {
  local want=$1; shift
  N=$((N + 1))
  e2e_keys "$@"
  case "$*" in Escape) sleep 0.2 ;; esac
  e2e_wait_for "key $N: ch=$want" 5
}

check_keys() {
  press "61 scan=1E" a
  press "41 scan=1E" A
  press "00 scan=48" Up
  press "00 scan=50" Down
  press "00 scan=4B" Left
  press "00 scan=4D" Right
  press "00 scan=47" Home
  press "00 scan=4F" End
  press "00 scan=49" PageUp
  press "00 scan=51" PageDown
  press "00 scan=52" IC
  press "00 scan=53" DC
  press "00 scan=3B" F1
  press "00 scan=3E" F4
  press "00 scan=3F" F5
  press "00 scan=42" F8
  press "00 scan=85" F11
  press "00 scan=0F" BTab
  press "00 scan=73" C-Left
  press "00 scan=74" C-Right
  press "00 scan=77" C-Home
  press "00 scan=75" C-End
  press "00 scan=84" C-PageUp
  press "00 scan=76" C-PageDown
  press "00 scan=8D" C-Up
  press "00 scan=91" C-Down
  press "00 scan=54" S-F1
  press "00 scan=5E" C-F1
  press "00 scan=68" M-F1
  press "00 scan=2D" M-x
  press "13 scan=1F" C-s
  press "04 scan=20" C-d
  press "05 scan=12" C-e
  press "18 scan=2D" C-x
  press "11 scan=10" C-q
  press "0B scan=25" C-k
  press "03 scan=2E" C-c
  press "1A scan=2C" C-z
  press "0D scan=1C" Enter
  press "1B scan=01" Escape
  press "08 scan=0E" BSpace
  press "09 scan=0F" Tab
  # the numeric keypad: Enter, the grey operators, digits as the keypad's cursor keys
  press "0D scan=1C" KPEnter
  press "2B scan=4E" KP+
  press "2D scan=4A" KP-
  press "2A scan=37" KP*
  press "2F scan=35" KP/
  press "00 scan=4F" KP1
  press "00 scan=48" KP8
  press "82 scan=00" -l "é"
  # The Scroll Lock stand-in (F12) only flips the flag.
  e2e_keys F12
  press "7A scan=2C flags=90 scroll=on" z
  e2e_keys F12
  press "7A scan=2C flags=80 scroll=off" z
}

check_left_terminal() {
  local what=$1
  [ "$(e2e_alternate_on)" = 0 ] || e2e_fail "$what: still in the alternate screen"
  [ "$(e2e_cursor_flag)" = 1 ] || e2e_fail "$what: cursor hidden"
}

# bytes of a file, with CR and LF shown as \r \n
file_text() { [ -f "$1" ] && sed -e 's/\r/\\r/g' "$1" | tr '\n' '#' | sed -e 's/#/\\n/g'; }

# ---- run 1: tmux-256color, normal end -------------------------------------------
e2e_start -t tmux-256color -e "PAGINOR_PRINTER=$E2E_TMP/lpt.txt" -e "PAGINOR_PRINTER2=|tee $E2E_TMP/spool2.txt" \
  -- "$DEMO"
e2e_wait_for "Type keys."
e2e_wait_for "video mode 3"
check_glyphs
check_colours 16
check_keys
# LPT1 to its file, LPT2 through a spooler command, LPT3 and LPT4 like LPT1
press "70 scan=19" p
e2e_wait_for "printed: 90 90 90 90" 5
got=$(file_text "$E2E_TMP/lpt.txt")
[ "$got" = 'LPT1 job\r\nLPT3 job\r\nLPT4 job\r\n' ] || e2e_fail "printer file: $got"
got=$(file_text "$E2E_TMP/spool2.txt")
[ "$got" = 'LPT2 job\r\n' ] || e2e_fail "spooler: $got"
# bell
N=$((N + 1)); e2e_keys b; e2e_wait_for "key $N: ch=62" 5
[ "$(e2e_bell_flag)" = 1 ] || e2e_fail "no bell"
# too small, then big enough again
e2e_resize 70 20
e2e_wait_for "needs 80" 5
e2e_resize 80 25
e2e_wait_for "Type keys." 5
check_glyphs
e2e_keys F10
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "normal end: exit code $code"
e2e_wait_for "Demo ended normally." 5
e2e_wait_for "Demo closed by its exit handler." 5
check_left_terminal "normal end"
e2e_stop
echo "ok: tmux-256color, normal end"

# ---- run 2: xterm-256color, error screen ----------------------------------------
N=0
e2e_start -t xterm-256color -- "$DEMO"
e2e_wait_for "Type keys."
check_colours 16
check_keys
e2e_keys F9
code=$(e2e_wait_exit)
[ "$code" = 215 ] || e2e_fail "error end: exit code $code"
e2e_wait_for "Error 215: Arithmetic overflow" 5
e2e_wait_for "Context: demo error path [Demo]" 5
check_left_terminal "error end"
e2e_stop
echo "ok: xterm-256color, error-screen end"

# ---- run 3: screen (8 colours), a UTF-8 locale that may not be installed, SIGTERM --
N=0
e2e_start -t screen -l en_US.UTF-8 -- "$DEMO"
e2e_wait_for "Type keys."
check_glyphs
check_colours 8
check_keys
e2e_signal TERM
code=$(e2e_wait_exit)
[ "$code" = 143 ] || e2e_fail "SIGTERM: exit code $code"
e2e_wait_for "Type keys. F10 ends" 5
e2e_wait_for "Demo closed by its exit handler." 5
check_left_terminal "SIGTERM"
e2e_stop
echo "ok: screen, en_US.UTF-8, SIGTERM"

# ---- run 4: a locale without UTF-8, crash signal --------------------------------
N=0
# Built with AddressSanitizer (tools/test.sh --sanitize), the crash signal is
# left to the program's own handler, as in the normal build.
asan=()
[ -n "${ASAN_OPTIONS:-}" ] && asan=(-e "ASAN_OPTIONS=$ASAN_OPTIONS:handle_segv=0")
e2e_start -t tmux-256color -l C "${asan[@]}" -- "$DEMO"
e2e_wait_for "Type keys."
row=$(e2e_row 4)
case "$row" in
  "BLINK "*) ;;
  *) e2e_fail "fallback row: $row" ;;
esac
# The double-line box corner and edges go out as the terminal's line-drawing
# set (shift out, then l q q k).
row=$(e2e_capture_colors 4)
case "$row" in
  *$'\016lqqk'*) ;;
  *) e2e_fail "line drawing without UTF-8: $(printf '%q' "$row")" ;;
esac
press "61 scan=1E" a
e2e_signal SEGV
code=$(e2e_wait_exit)
[ "$code" = 139 ] || e2e_fail "SIGSEGV: exit code $code"
check_left_terminal "SIGSEGV"
e2e_stop
echo "ok: C locale, crash"
# ---- run 5: hang-up; printers without lp on the PATH --------------------------------
N=0
mkdir -p "$E2E_TMP/nolp" "$E2E_TMP/data5"
e2e_start -t xterm-256color -d "$E2E_TMP/data5" -e "PATH=$E2E_TMP/nolp" \
  -e "PAGINOR_PRINTER3=$E2E_TMP/lpt3.txt" -e "PAGINOR_PRINTER4=|$E2E_TMP/nolp/spooler" \
  -e PAGINOR_MONO=1 -e PAGINOR_HEAP_KB=300 -e 'PAGINOR_SCROLL_LOCK_KEY=C-]' -- "$DEMO"
e2e_wait_for "Type keys."
e2e_wait_for "video mode 7"
e2e_wait_for "heap 300 KB"
press "00 scan=48" Up
# Ctrl-] is the Scroll Lock stand-in now; F12 is an ordinary key again.
e2e_keys C-]
press "7A scan=2C flags=10 scroll=on" z
press "00 scan=86 flags=10 scroll=on" F12
e2e_keys C-]
press "7A scan=2C flags=00 scroll=off" z
# LPT1 and LPT2 go to the default file in the current directory; LPT4's
# spooler is missing: an I/O error (not selected) in its status.
press "70 scan=19" p
e2e_wait_for "printed: 90 90 90 88" 5
got=$(file_text "$E2E_TMP/data5/paginor-printer.txt")
[ "$got" = 'LPT1 job\r\nLPT2 job\r\n' ] || e2e_fail "default printer file: $got"
got=$(file_text "$E2E_TMP/lpt3.txt")
[ "$got" = 'LPT3 job\r\n' ] || e2e_fail "LPT3 file: $got"
e2e_signal HUP
code=$(e2e_wait_exit)
[ "$code" = 129 ] || e2e_fail "SIGHUP: exit code $code"
e2e_wait_for "Demo closed by its exit handler." 5
check_left_terminal "SIGHUP"
e2e_stop
echo "ok: xterm-256color, PAGINOR_MONO, PAGINOR_HEAP_KB, PAGINOR_SCROLL_LOCK_KEY, SIGHUP, printer sinks"
# ---- run 6: NO_COLOR, abort ---------------------------------------------------------
N=0
e2e_start -t screen -e NO_COLOR=1 -- "$DEMO"
e2e_wait_for "Type keys."
e2e_wait_for "video mode 7"
check_mono
press "00 scan=4D" Right
e2e_signal ABRT
code=$(e2e_wait_exit)
[ "$code" = 134 ] || e2e_fail "SIGABRT: exit code $code"
check_left_terminal "SIGABRT"
e2e_stop
echo "ok: screen, NO_COLOR, SIGABRT"
# ---- run 7: the input ends without a hang-up signal -----------------------------------
# Waiting for keys that can never come would spin: the program ends as on SIGHUP.
N=0
e2e_start -t tmux-256color -- sh -c 'exec "$0" </dev/null' "$DEMO"
code=$(e2e_wait_exit)
[ "$code" = 129 ] || e2e_fail "end of input: exit code $code"
e2e_wait_for "Demo closed by its exit handler." 5
check_left_terminal "end of input"
e2e_stop
echo "ok: tmux-256color, end of input"
echo "platform e2e: 7 passed, 0 failed"

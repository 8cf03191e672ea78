#!/bin/bash
# The summary editor on the real binary: O shows a summary read-only, Ctrl-Home
# in the entry form edits it, the text lands in PAGNOR.DBT, a longer summary
# moves to new blocks, and F1 shows the topics of the shipped EDITOR.HLP.
source "$(dirname "$0")/app_lib.sh" "${1:-}"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

memo_of() {  # the summary of record R as dbfread reads it, line ends as \n
  $PY -c 'import dbfread,sys; r=list(dbfread.DBF(sys.argv[1], encoding="cp437"))[int(sys.argv[2])-1]; print(repr(r["ARTICLE"]))' \
    "$DATA/PAGNOR.DBF" "$1"
}
block_of() {  # the memo block number in record R's ARTICLE field, from the raw bytes
  $PY - "$DATA/PAGNOR.DBF" "$1" <<'PYEOF'
import sys
d = open(sys.argv[1], 'rb').read()
hl = int.from_bytes(d[8:10], 'little'); rl = int.from_bytes(d[10:12], 'little')
rec = d[hl + (int(sys.argv[2]) - 1) * rl: hl + int(sys.argv[2]) * rl]
print(int(rec[-10:].strip() or b'0'))
PYEOF
}
# The memo file is sound: its next free block covers the file, and every
# record's memo starts inside it and ends with 1A.
dbt_sound() {
  $PY - "$DATA/PAGNOR.DBF" "$DATA/PAGNOR.DBT" <<'PYEOF'
import sys
d = open(sys.argv[1], 'rb').read(); m = open(sys.argv[2], 'rb').read()
nxt = int.from_bytes(m[0:4], 'little')
assert nxt == (len(m) + 511) // 512, (nxt, len(m))
hl = int.from_bytes(d[8:10], 'little'); rl = int.from_bytes(d[10:12], 'little'); n = int.from_bytes(d[4:8], 'little')
for i in range(n):
    b = int(d[hl + i * rl + rl - 10: hl + (i + 1) * rl].strip() or b'0')
    if b:
        assert 0 < b < nxt and m.find(b'\x1a', b * 512) > 0, b
PYEOF
}

cp "$ROOT/data/EDITOR.HLP" "$DATA/EDITOR.HLP"
make_pagnor new '[{"MAGAZINE": "BYTE", "DATE": "03-1986", "ART_TITLE": "THE C LANGUAGE", "ART_CAT": "PROGRAMMING", "summary": "First line of the summary\r\nSecond line\r\n"}]'
# The article's magazine and category are known, so leaving those fields
# opens no list.
make_lookup MAGAZINE.DBF MAGAZINE 30 BYTE
make_lookup CATEGORY.DBF CATEGORY 20 PROGRAMMING
app_start
app_menu
check "card shows the summary" row_has 11 "First line of the summary"
card=$(app_screen)
dbt_before=$(md5sum <"$DATA/PAGNOR.DBT")

# O: the summary in the memo editor's window (2,4)-(65,20), read-only, no status line.
app_cmd O
app_wait "Article Summary"
S=$(app_screen)
check "O: frame of the memo editor at row 4" test "$(cols 4 2 65 <<<"$S")" = "┌─────────────────────── Article Summary ──────────────────────┐"
check "O: first line at row 5, no status line" test "$(cols 5 2 65 <<<"$S")" = "│First line of the summary                                     │"
check "O: second line at row 6" test "$(cols 6 2 65 <<<"$S")" = "│Second line                                                   │"
check "O: the frame ends at row 20" test "$(cols 20 2 65 <<<"$S")" = "└──────────────────────────────────────────────────────────────┘"
app_type "xyz"
app_keys Delete C-y
app_settle
check "O: typing changes nothing" test "$(app_screen | cols 5 2 65)" = "│First line of the summary                                     │"

# F1: the topics of the shipped help file.
app_keys F1
app_wait "EDITOR HELP MENU"
H=$(app_screen)
check "F1: first topic listed" grep -qF "│Moving the cursor" <<<"$H"
check "F1: the Scroll Lock topic" grep -qF "│Moving and resizing the window" <<<"$H"
check "F1: the terminal keys topic" grep -qF "│Keys of this terminal" <<<"$H"
app_keys Enter
app_wait "Press any key..."
check "F1: a topic window with its text" bash -c 'grep -qF "│ Left      or Ctrl-S    one character left" <<<"$1"' _ "$(app_screen)"
app_keys x
app_wait "EDITOR HELP MENU"
app_esc
app_wait_gone "EDITOR HELP MENU"
# Shift-F1 asks for the help file, EDITOR.HLP offered.
app_keys S-F1
app_wait "Help File:"
check "Shift-F1: the help file asked for" bash -c 'grep -qF "Help File:EDITOR.HLP" <<<"$1"' _ "$(app_screen)"
app_keys Enter
app_wait "EDITOR HELP MENU"
check "Shift-F1: the topics of the file" grep -qF "│Moving the cursor" <<<"$(app_screen)"
app_esc
app_wait_gone "EDITOR HELP MENU"
app_esc
app_menu
check "Esc returns to the card unchanged (rows 1-24)" test "$(app_screen | head -24)" = "$(head -24 <<<"$card")"
check "O wrote nothing" test "$(md5sum <"$DATA/PAGNOR.DBT")" = "$dbt_before"

# E, to the memo field, Ctrl-Home: the summary in the editor with WRAP.
edit_summary() {
  app_cmd E
  app_wait "CATALOG_ID"
  # Leaving CATALOG_ID always offers a new catalog: Esc there, Esc in the
  # list, Quit in the maintenance menu.
  app_keys Down
  app_wait "Add New Catalog"; app_esc
  app_wait "ESC=Modify"; app_esc
  app_wait "UpDate CATALOG Database"; app_keys q
  app_wait_gone "UpDate CATALOG Database"
  app_keys Down Down Down Down Down Down Down Down Down Down Down
  app_settle
  app_keys C-Home
  app_wait ">> MEMO <<"
}
edit_summary
check "Ctrl-Home: status line of the memo editor" \
  test "$(app_screen | cols 5 2 65)" = "│ >> MEMO <<  Line 1     Col 1   Insert    Wrap ON             │"
app_keys S-F10
app_wait "delete all text"
app_type "Y"
app_wait_gone "delete all text"
app_type "Summary typed in the editor."
app_keys C-k
app_type "d"
app_wait_gone ">> MEMO <<"
app_keys PageDown
app_menu
check "the typed summary is on the card" row_has 11 "Summary typed in the editor."
check "dbfread reads the summary" test "$(memo_of 1)" = "'Summary typed in the editor.\r\n'"
first_block=$(block_of 1)
check "memo file sound after the first edit" dbt_sound

# A second edit makes the summary longer than its block: it moves to the end.
edit_summary
app_keys S-F10
app_wait "delete all text"
app_type "Y"
app_wait_gone "delete all text"
expected=""
for i in 01 02 03 04 05 06 07 08 09 10; do
  line="Line $i of a longer summary that needs more than one block"
  app_type "$line"; app_keys Enter
  expected="$expected$line\\r\\n"
done
app_keys C-k
app_type "d"
app_wait_gone ">> MEMO <<"
app_keys PageDown
app_menu
check "the long summary starts on the card" row_has 11 "Line 01 of a longer summary"
check "dbfread reads the long summary" test "$(memo_of 1)" = "'$expected\\r\\n'"
second_block=$(block_of 1)
check "the longer summary moved to a later block" test "$second_block" -gt "$first_block"
check "memo file sound after the second edit" dbt_sound

# Scroll Lock (F12): the window moves with the arrows and shrinks with Shift.
edit_summary
app_keys F12
app_wait "Move Mode"
app_keys Right
eventually 10 test "$(app_screen | cols 4 3 3)" = "┌"
app_settle
check "F12 Right: the window moved one column" test "$(app_screen | cols 4 3 3)" = "┌"
app_keys S-Left
app_wait "Shrink Mode"
app_settle
check "Shift-Left: the right edge moved in" test "$(app_screen | cols 20 3 65)" = "└─────────────────────────────────────────────────────────────┘"
app_keys F12
app_wait "Reformat text? y/N"
check "F12 again: the editing status is back" row_has 5 ">> MEMO <<"
app_type "n"
app_wait_gone "Reformat text? y/N"
app_esc
app_wait_gone ">> MEMO <<"
app_esc
app_menu

CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
finish

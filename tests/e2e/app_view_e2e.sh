#!/bin/bash
# View: twenty articles in the browser in order 1 and in order 2 - the rows
# in the order's sequence, the columns of the order with the catalog column
# (group and number) read through the relation, PgDn, End and scrolling to
# the right, changes refused, Esc bringing back the record card exactly, and
# the table file left as it was.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

# The articles and the expected rows, both from one Python description.
cat >"$DATA/.view.py" <<'EOF2'
import json, sys
mags = ["BYTE", "DR DOBBS JOURNAL", "AMIGA WORLD", "PC MAGAZINE", "COMPUTE"]
cats = ["     2", "    17", None]
groups = {"     2": "GROUP ONE", "    17": "PROGRAMMING"}
arts = []
for i in range(20):
    c = cats[i % 3]
    arts.append({
        "MAGAZINE": mags[(i * 7) % 5],
        "DATE": "%02d-19%02d" % (i % 12 + 1, 80 + (i * 3) % 17),
        "ART_TITLE": "TITLE %c%02d" % (chr(ord("A") + (i * 11) % 20), i),
        "PAGE": str(10 + i * 13),
        "AUTHOR": "AUTHOR %02d" % (19 - i),
        "ART_CAT": "CATEGORY %d" % (i % 4),
        "CATALOG_ID": (groups[c].ljust(20) + c) if c else "",
    })
def catalog(a):
    cid = a["CATALOG_ID"]
    if not cid:
        return "[]"
    return cid[:20].rstrip() + "[" + cid[20:].rstrip() + "]"
def order(n):
    idx = list(range(len(arts)))
    if n == 1:
        key = lambda i: arts[i]["MAGAZINE"].ljust(30) + arts[i]["DATE"].ljust(8) + "%6d" % (i + 1)
    else:
        key = lambda i: arts[i]["ART_TITLE"].ljust(40) + "%6d" % (i + 1)
    return sorted(idx, key=key)
L = "\u2500"
B = "\u2502"
def head(name, width):
    return name + L * (width - len(name)) + B
LAYOUTS = {
    "o1": [("Catalog", 28, catalog), ("Magazine ", 30, lambda a: a["MAGAZINE"]),
           ("Issue", 8, lambda a: a["DATE"])],
    "o1r": [("Issue", 8, lambda a: a["DATE"]), ("Article Title", 40, lambda a: a["ART_TITLE"]),
            ("Page No", 7, lambda a: a["PAGE"])],
    "o2": [("Article", 40, lambda a: a["ART_TITLE"]), ("Written by", 30, lambda a: a["AUTHOR"])],
    "o2r": [("Written by", 30, lambda a: a["AUTHOR"]), ("Catalog", 28, catalog)],
}
def inner(text):
    return B + text + " " * (72 - len(text)) + B
what = sys.argv[1]
if what == "json":
    print(json.dumps(arts))
elif what == "header":
    print(inner("".join(head(h, w) for h, w, _ in LAYOUTS[sys.argv[2]])))
elif what == "rows":  # layout order first count (14 rows, blank ones after the last)
    lay, seq, first = LAYOUTS[sys.argv[2]], order(int(sys.argv[3])), int(sys.argv[4])
    for r in range(14):
        k = first + r
        if k < len(seq):
            a = arts[seq[k]]
            print(inner("".join(f(a).ljust(w)[:w] + B for _, w, f in lay)))
        else:
            print(inner(""))
EOF2
exp() { $PY "$DATA/.view.py" "$@"; }
make_pagnor new "$(exp json)"

# The two catalogs the articles name.
(cd "$DATA" && $PY - <<'EOF2'
import datetime
d = datetime.date.today()
rows = [("     2", "GROUP ONE", "Second shelf"), ("    17", "PROGRAMMING", "Languages")]
fields = [("CATALOG_ID", 6), ("GROUP", 20), ("CATLG_DESC", 30)]
out = bytearray([3, d.year - 1900, d.month, d.day]) + len(rows).to_bytes(4, "little")
out += (32 * 4 + 1).to_bytes(2, "little") + (57).to_bytes(2, "little") + bytes(20)
for name, w in fields:
    out += name.encode().ljust(11, b"\0") + b"C" + bytes(4) + bytes([w, 0]) + bytes(14)
out += b"\r"
for cid, group, desc in rows:
    out += b" " + cid.encode() + group.encode().ljust(20) + desc.encode().ljust(30)
out += b"\x1a"
open("CATALOG.DBF", "wb").write(out)
EOF2
)

# Rows a..b, columns 4..77 (the browse window) of the screen.
window_rows() { app_screen | $PY -c '
import sys
a, b = int(sys.argv[1]), int(sys.argv[2])
rows = sys.stdin.read().split("\n")
print("\n".join(r[3:77] for r in rows[a - 1:b]))' "$1" "$2"; }
rows_are() {  # rows_are FIRST_ROW expected-text
  local n; n=$(printf '%s\n' "$2" | wc -l)
  [ "$(window_rows "$1" $(($1 + n - 1)))" = "$2" ]
}
md5() { md5sum "$DATA/PAGNOR.DBF" | cut -d' ' -f1; }

TITLE=" Press <ESC> or <Enter> to Exit │ <-/-> Scroll"
TOP="┌$(printf '─%.0s' $(seq 13))$TITLE$(printf '─%.0s' $(seq 13))┐"
BOTTOM="└$(printf '─%.0s' $(seq 72))┘"
MENU="│Enter/Esc=Quit F5=GoTo F6=Find F8=Search                                │"
BLANK="│$(printf ' %.0s' $(seq 72))│"

app_start
app_wait "EXIT" 30
app_menu
# The card and the menu (rows 1-24; row 25 is the help line of whatever
# command the light bar rests on).
card_rows() { app_screen | head -24; }
card=$(card_rows)
sum=$(md5)

# Order 1: magazine and issue.
app_cmd V
app_wait "Press <ESC> or <Enter> to Exit"
app_settle
check "window frame, title and menu" rows_are 3 "$TOP
$MENU"
check "order 1 header: catalog, magazine, issue" rows_are 5 "$(exp header o1)"
check "order 1 rows in magazine and issue order" rows_are 6 "$(exp rows o1 1 0)"
check "prompt line blank, frame closed" rows_are 20 "$BLANK
$BOTTOM"

# Changes are refused (NOmodify): typing is dropped, F3 says so.
app_type "x"
app_keys F3
app_wait "Appending Records not permitted. Press any key..."
check "refusal on the prompt line" rows_are 20 "│Appending Records not permitted. Press any key...                       │"
app_keys Space
app_wait_gone "not permitted"
app_keys C-u
app_wait "Deleting Records not permitted. Press any key..."
app_keys Space
app_wait_gone "not permitted"

app_keys PageDown
app_settle
check_soon "PgDn: a page of 14 rows on" rows_are 6 "$(exp rows o1 1 14)"
app_keys End
app_settle
check_soon "End: the last article on the last row" rows_are 6 "$(exp rows o1 1 6)"
app_keys Right Right Right
app_settle
check_soon "scrolled right to the title: header" rows_are 5 "$(exp header o1r)"
check_soon "scrolled right to the title: rows" rows_are 6 "$(exp rows o1r 1 6)"

# Back on the first article, Esc leaves the view.
app_keys Home
app_settle
app_esc
app_menu
check_soon "Esc brings back the record card exactly" test "$(card_rows)" = "$card"

# Order 2: title, with the catalog column to the right.
app_cmd I
app_menu
app_cmd T
app_menu
card2=$(card_rows)
app_cmd V
app_wait "Press <ESC> or <Enter> to Exit"
app_settle
check "order 2 header: title, author" rows_are 5 "$(exp header o2)"
check "order 2 rows in title order" rows_are 6 "$(exp rows o2 2 0)"
app_keys Right Right
app_settle
check_soon "order 2 catalog column: group and number" rows_are 5 "$(exp header o2r)
$(exp rows o2r 2 0)"
app_keys Enter
app_menu
check_soon "Enter also leaves the view, card restored" test "$(card_rows)" = "$card2"

check "the table file is unchanged" test "$(md5)" = "$sum"
CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
check "the table file is unchanged after exit" test "$(md5)" = "$sum"
finish

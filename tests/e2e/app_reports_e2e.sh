#!/bin/bash
# The Reports command on the real binary: the table of contents to a file,
# the detail listing in the order the user chose, the printer (set to a
# file) getting the condensed-print code first, and a report on the screen
# that gives the record card back on the same article.
source "$(dirname "$0")/app_lib.sh" "${1:-}"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

make_pagnor new '[
 {"MAGAZINE":"BYTE","DATE":"01-1990","ART_TITLE":"ZEBRA SORTING","PAGE":"12","AUTHOR":"SMITH","ART_CAT":"SORT"},
 {"MAGAZINE":"BYTE","DATE":"02-1990","ART_TITLE":"APPLE PIE","PAGE":"30","AUTHOR":"JONES","ART_CAT":"FOOD"},
 {"MAGAZINE":"DR DOBBS","DATE":"02-1990","ART_TITLE":"MIDDLE","PAGE":"7","AUTHOR":"KNUTH","ART_CAT":"ALGO"},
 {"MAGAZINE":"AMIGA WORLD","DATE":"05-1989","ART_TITLE":"QUICK BLITTER","PAGE":"3","AUTHOR":"MINER","ART_CAT":"GRAPHICS"}]'
cp "$ROOT"/data/*.RPT "$DATA/"
make_lookup MAGAZINE.DBF MAGAZINE 30 "PC WORLD" BYTE "DR DOBBS"

# Lines of a report file from the first line starting with $2, trailing
# blanks removed, one per line.
lines_from() {
  $PY - "$1" "$2" <<'EOF2'
import sys
text = open(sys.argv[1], "rb").read().decode("cp437")
lines = [l.rstrip() for l in text.split("\r\n")]
start = next(i for i, l in enumerate(lines) if l.startswith(sys.argv[2]))
print("\n".join(lines[start:]))
EOF2
}
# Runs the Reports command up to the output chooser: the warning, then the
# Report Type entry that many rows down from the first.
reports_to() {
  app_cmd R
  app_wait "COMPRESSED mode"
  app_keys Enter
  app_wait "Report Type"
  for _ in $(seq 1 "$1"); do app_keys Down; done
  app_keys Enter
  app_wait "Output to:"
}

app_start PAGINOR_PRINTER="$DATA/printer.out"
app_wait "EXIT" 30
app_menu
app_keys Right; app_menu
check_soon "second article in order 1" title_is "ZEBRA SORTING"

# ---- The two menus, cell by cell --------------------------------------------------
app_cmd R
app_wait "COMPRESSED mode"
check "warning lines" bash -c 'grep -qF "Reports require 132 columns on the printer." <<<"$1" &&
  grep -qF "If your printer is 80 columns, please set" <<<"$1" && grep -qF "it to print in COMPRESSED mode..." <<<"$1"' _ "$(app_screen)"
app_keys Enter
app_wait "Report Type"
menu=$(app_screen)
box() { for r in $(seq "$1" "$2"); do cols "$r" "$3" "$4" <<<"$menu"; done; }
check "Report Type menu" test "$(box 10 16 30 56)" = "$(cat <<'EOF3'
╔══════ Report Type ══════╗
║ Table of Contents       ║
║ Summary by Article      ║
║ Summary by CATEGORY     ║
║ Summary by MAGAZINE     ║
║ Detail by Magazine      ║
╚═════════════════════════╝
EOF3
)"
app_keys Enter
app_wait "Output to:"
menu=$(app_screen)
check "Output to menu" test "$(box 10 14 50 66)" = "$(cat <<'EOF3'
╔══ Output to: ═╗
║ Screen        ║
║ Printer       ║
║ File          ║
╚═══════════════╝
EOF3
)"
app_esc
app_menu
check_soon "nothing chosen: back on the menu, the card on the first article" title_is "QUICK BLITTER"
app_keys Right; app_menu
check_soon "second article again" title_is "ZEBRA SORTING"

# ---- Table of contents to a file named without a full stop ----------------------
reports_to 0
app_keys F
app_wait "Filename:"
app_type "toc"
app_keys Enter
app_menu
check_soon "TOC.TXT written" test -s "$DATA/TOC.TXT"
detail() { printf '   %-40s  %-4s  %-30s  %s' "$1" "$2" "$3" "$4" | sed 's/ *$//'; }
hyphens=$(printf '%0.s-' $(seq 1 103))
expected=$(cat <<EOF3
1> AMIGA WORLD

 *  Issue: 05-1989
$(detail "QUICK BLITTER" 3 MINER GRAPHICS)
$hyphens
2> BYTE

 *  Issue: 01-1990
$(detail "ZEBRA SORTING" 12 SMITH SORT)

 *  Issue: 02-1990
$(detail "APPLE PIE" 30 JONES FOOD)
$hyphens
3> DR DOBBS
$(detail MIDDLE 7 KNUTH ALGO)
EOF3
)
check "contents numbered by magazine, hyphens before each next one" \
  test "$(lines_from "$DATA/TOC.TXT" "1> " | sed '/^$/{$d}')" = "$expected"
check "no hyphen line before the first magazine" \
  bash -c '! sed -n "1,/^1> /p" "$1" | tr -d "\r" | grep -qx -- "$2"' _ "$DATA/TOC.TXT" "$hyphens"
check "heading of the table of contents" \
  bash -c 'grep -q "^ \{54\}Paginor Table of Contents"$'"'\r'"' "$1"' _ "$DATA/TOC.TXT"
check_soon "order and article kept after the report" title_is "ZEBRA SORTING"

# ---- Detail in order 2 (titles) ---------------------------------------------------
app_cmd I; app_menu
check_soon "order 2 chosen" row_has 21 "Indexed on ARTICLE"
reports_to 4
app_keys F
app_wait "Filename:"
app_type "detail.lst"
app_keys Enter
app_menu
check_soon "DETAIL.LST written" test -s "$DATA/DETAIL.LST"
titles=$($PY - "$DATA/DETAIL.LST" <<'EOF2'
import sys
lines = open(sys.argv[1], "rb").read().decode("cp437").split("\r\n")
under = next(i for i, l in enumerate(lines) if l.startswith("  ----"))
print(",".join(l[35:69].rstrip() for l in lines[under + 1:] if l.strip()))
EOF2
)
check "detail lists the titles in order 2" test "$titles" = "APPLE PIE,MIDDLE,QUICK BLITTER,ZEBRA SORTING"
check_soon "still indexed on ARTICLE" row_has 21 "Indexed on ARTICLE"

# ---- Printer set to a file -----------------------------------------------------------
reports_to 1
app_keys P
app_menu
check_soon "printer file written" test -s "$DATA/printer.out"
check "printer output starts with character 15" \
  test "$(head -c 1 "$DATA/printer.out" | od -An -tx1 | tr -d ' ')" = "0f"
check "summary heading on the printer" grep -q "Paginor Summary by Article" "$DATA/printer.out"

# ---- On the screen ---------------------------------------------------------------
before=$(app_title)
reports_to 4
app_keys S
app_wait "End of Report. Press any key to continue..."
screen=$(app_screen)
row() { sed -n "${1}p" <<<"$screen" | sed 's/ *$//'; }
# Column 1 of row 1 is the disk-activity spinner's cell.
check "row 1: page number" test "$(cols 1 2 80 <<<"$screen" | sed 's/ *$//')" = "age No. 1"
check "row 2: date and time" bash -c '[[ "$1" =~ ^[0-9][0-9]/[0-9][0-9]/[0-9][0-9]\ [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$ ]]' _ "$(row 2)"
check "row 4: the heading centred on 132 columns" test "$(row 4)" = "$(printf '%55sPaginor Detail Listing' '')"
# Report lines are 132 wide: each takes two screen rows.
first80() { printf '  %-24s %-7s %-34s %-4s %-20s' "$@" | cut -c1-80; }
check "row 6: column headings, first 80 columns" test "$(row 6)" = "$(first80 Magazine Issue Title Page Author)"
check "row 7: column headings, the rest" \
  test "$(row 7)" = "$(printf '%-15s %-16s %s' r Category Catalog)"
check "row 8: underlines" test "$(row 8)" = "$(first80 "$(printf '%0.s-' $(seq 1 24))" ------- \
  "$(printf '%0.s-' $(seq 1 34))" ---- "$(printf '%0.s-' $(seq 1 20))")"
check "row 11: first article in order 2" test "$(row 11)" = "$(first80 BYTE 02-1990 'APPLE PIE' 30 JONES)"
check "row 12: the rest of its line" test "$(row 12)" = "$(printf '%16sFOOD' '')"
check "row 25: end of report" test "$(row 25)" = "End of Report. Press any key to continue..."
app_keys Enter
app_menu
check_soon "card back on the same article" title_is "$before"
check_soon "status line back" row_has 1 "Record #"

# ---- The magazine listing from Z: Esc in the list, Print, File -----------------------
app_cmd Z
app_wait "ESC=Modify"
app_esc
app_wait "UpDate MAGAZINE Database"
app_keys p
app_wait "Output to:"
menu=$(app_screen)
check "the lookup output chooser" test "$(box 10 14 50 61)" = "$(cat <<'EOF3'
╔Output to:╗
║ Screen   ║
║ Printer  ║
║ File     ║
╚══════════╝
EOF3
)"
app_keys Down Down Enter
app_wait "Filename:"
app_type "mags"
app_keys Enter
# The maintenance goes on with the list again.
app_wait "ESC=Modify"
check_soon "MAGS.TXT written" test -s "$DATA/MAGS.TXT"
listing=$($PY - "$DATA/MAGS.TXT" <<'EOF2'
import sys
lines = [l.rstrip() for l in open(sys.argv[1], "rb").read().decode("cp437").split("\r\n")]
print("\n".join(l for l in lines if l.strip()))
EOF2
)
check "the listing: page header, heading, names in order" test "$(sed 2d <<<"$listing")" = "$(cat <<'EOF3'
 Page No. 1
                                Paginor Magazines
   Magazine
   ------------------------------
   BYTE
   DR DOBBS
   PC WORLD
EOF3
)"
app_esc
app_wait "UpDate MAGAZINE Database"
app_keys q
app_menu
check_soon "back on the card after the maintenance" title_is "$before"

code=$(app_quit)
check "exit code 0" test "$code" = 0
finish

#!/bin/bash
# Paging with the bell at both ends, Delete twice, Clean answered No and
# Yes, and four Index presses that come back to order 1 on the same record.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

deleted_flags() { dbf_rows "$DATA/PAGNOR.DBF" | cut -c1 | tr ' ' '.' | tr -d '\n'; }
flags_are() { [ "$(deleted_flags)" = "$1" ]; }
filter_empty() { app_screen | cols 22 1 68 | grep -qE "Filter = +║"; }

# Three articles in entry order C, A, B (by magazine); no index files yet.
make_pagnor new '[
 {"MAGAZINE":"CCC WEEKLY","DATE":"01-1990","ART_TITLE":"ZETA TITLE","ART_CAT":"GAMES","CATALOG_ID":"GROUP ONE                2"},
 {"MAGAZINE":"AAA MONTHLY","DATE":"02-1991","ART_TITLE":"MIDDLE TITLE","ART_CAT":"TOOLS"},
 {"MAGAZINE":"BBB DIGEST","DATE":"03-1992","ART_TITLE":"ALPHA TITLE","ART_CAT":"GAMES"}]'

# One catalog, the one the first article names (GROUP + CATALOG_ID).
(cd "$DATA" && $PY - <<'EOF2'
import datetime
d = datetime.date.today()
fields = [("CATALOG_ID", 6), ("GROUP", 20), ("CATLG_DESC", 30)]
out = bytearray([3, d.year - 1900, d.month, d.day]) + (1).to_bytes(4, "little")
out += (32 * 4 + 1).to_bytes(2, "little") + (57).to_bytes(2, "little") + bytes(20)
for name, w in fields:
    out += name.encode().ljust(11, b"\0") + b"C" + bytes(4) + bytes([w, 0]) + bytes(14)
out += b"\r" + b" " + b"     2" + b"GROUP ONE".ljust(20) + b"Second shelf".ljust(30) + b"\x1a"
open("CATALOG.DBF", "wb").write(out)
EOF2
)

app_start
app_wait "EXIT" 30
app_menu
check "indexes built at start" bash -c 'for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do test -f "$1/$i.IND" || exit 1; done' _ "$DATA"
check_soon "order 1 starts on the first magazine" title_is "MIDDLE TITLE"
check "status line shows record 2 of 3" test "$(app_recpos)" = "2/3"

# Left on the first record: the bell, the record stays.
b0=$(bells)
app_keys Left; app_menu; sleep 0.5
check_soon "Left on the first record rings" more_bells_than "$b0"
bl=$(bells)
check_soon "first record stays" title_is "MIDDLE TITLE"
app_keys Right; app_menu
check_soon "Right pages to the next magazine" title_is "ALPHA TITLE"
app_keys Right; app_menu
check_soon "Right pages to the last magazine" title_is "ZETA TITLE"
sleep 0.5
b1=$(bells)
check "no bell while paging inside" test "$b1" = "$bl"
app_keys Right; app_menu; sleep 0.5
check_soon "Right on the last record rings" more_bells_than "$b1"
check_soon "last record stays" title_is "ZETA TITLE"
# T and B.
app_cmd T; app_menu
check_soon "Top" title_is "MIDDLE TITLE"
check_soon "no catalog: only the brackets on row 8" cells_are 8 4 8 "[  ] "
app_cmd B; app_menu
check_soon "Bottom" title_is "ZETA TITLE"
check_soon "the catalog of the article on row 8" cells_are 8 4 34 "GROUP ONE     2[ Second shelf ]"

# Index four times on the last article of order 1 (in order 3 it stands in
# the middle): every order name, then order 1 on the same record.
start_title=$(app_title)
for name in "ARTICLE " CATEGORY CATALOG_ID MAGAZINE; do
  app_cmd I; app_menu
  check_soon "Indexed on $name" row_has 21 "Indexed on $name"
  check_soon "same record after Index ($name)" title_is "$start_title"
  check_soon "filter empty after Index ($name)" filter_empty
done

# D twice: marked, then recalled.
app_cmd D; app_menu
check_soon "DELETED shown in row 1" cells_are 1 13 19 DELETED
check_soon "record 1 marked in the file" flags_are "*.."
app_cmd D; app_menu
check_soon "DELETED blanked again" cells_are 1 13 19 "       "
check_soon "record 1 recalled in the file" flags_are "..."

# Mark one, Clean answered No: nothing removed.
app_cmd D; app_menu
app_cmd C
app_wait "Remove all records marked as deleted?"
app_keys N
app_menu
check "Clean with No keeps the deleted record" test "$(deleted_flags)" = "*.."
# Clean answered Yes: the record is gone, the indexes follow.
app_cmd C
app_wait "Remove all records marked as deleted?"
app_keys Y
app_menu
check_soon "Clean with Yes removes it" flags_are ".."
check "the two others remain" test "$(dbf_rows "$DATA/PAGNOR.DBF" | cut -d'|' -f2 | tr '\n' ,)" = "AAA MONTHLY,BBB DIGEST,"
check_soon "status line shows 2 records" row_has 1 "/  2   File: PAGNOR"

# Order 2 walks by title: ALPHA before MIDDLE.
app_cmd I; app_menu; app_cmd T; app_menu
check_soon "order 2 top is the first title" title_is "ALPHA TITLE"
app_keys Down Down Down Down; app_wait "Specify index filter (ARTICLE field)"
app_keys Up Up Up Up
app_cmd I; app_cmd I; app_cmd I; app_menu

CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do check "index $i.IND consistent" ixcheck PAGNOR.DBF $i.IND; done

# The status line at six-digit record numbers: 100,000 articles. After Bottom
# it is cut at column 80 (row 2 keeps its blank first column); after Top
# nothing of the longer text stays.
rm -f "$DATA"/PAGNOR*
$PY -c 'import json; print(json.dumps([{"MAGAZINE": "BYTE", "DATE": "01-1990", "ART_TITLE": "T%06d" % i} for i in range(100000)]))' \
  >"$DATA/.big.json"
make_pagnor new "@$DATA/.big.json"
app_start
app_wait "EXIT" 90
app_menu
status() { app_screen | cols 1 21 80; }
today=$(date +%m/%d/%y)
app_cmd B; app_menu
check_soon "Bottom: the status line cut at column 80" test "$(status)" = \
  "Record # 100000/100000   File: PAGNOR   Last Update: ${today:0:7}"
check "Bottom: row 2 column 1 untouched" test "$(app_screen | cols 2 1 1)" = " "
app_cmd T; app_menu
check_soon "Top: the status line blanked to the row's end" test "$(status | sed 's/ *$//')" = \
  "Record #   1/100000   File: PAGNOR   Last Update: $today"
CODE=$(app_quit)
check "exit code 0 after 100,000" test "$CODE" = 0
finish

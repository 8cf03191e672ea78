#!/bin/bash
# The three lookup tables in the entry form and from the menu: a new
# magazine kept after Quit, a magazine picked from its list, catalog numbers
# proposed (1 on an empty table, one more than the largest), a duplicate number
# refused, numbers typed in any form stored right-aligned, a category deleted
# from the Y command.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

# Writes a dBASE III table of character fields: lookup_table FILE 'NAME:W,...' ROW...
# (each row the field values joined by "|").
lookup_table() {
  local file=$1 spec=$2; shift 2
  (cd "$DATA" && $PY - "$file" "$spec" "$@" <<'EOF2'
import sys, datetime
file, spec, rows = sys.argv[1], sys.argv[2], sys.argv[3:]
fields = [(n, int(w)) for n, w in (f.split(":") for f in spec.split(","))]
d = datetime.date.today()
hl = 32 * (len(fields) + 1) + 1
rl = 1 + sum(w for _, w in fields)
out = bytearray([0x03, d.year - 1900, d.month, d.day]) + len(rows).to_bytes(4, "little")
out += hl.to_bytes(2, "little") + rl.to_bytes(2, "little") + bytes(20)
for n, w in fields:
    out += n.encode().ljust(11, b"\0") + b"C" + bytes(4) + bytes([w, 0]) + bytes(14)
out += b"\r"
for r in rows:
    out += b" " + b"".join(v.encode("cp437")[:w].ljust(w, b" ") for v, (_, w) in zip(r.split("|"), fields))
out += b"\x1a"
open(file, "wb").write(out)
EOF2
  )
}
# Field F of every live record of a table, one per line (values as dbfread
# gives them, trailing blanks removed), and the number of deleted records.
column() {
  $PY -c 'import dbfread,sys; [print(str(r[sys.argv[2]]).rstrip()) for r in dbfread.DBF(sys.argv[1], encoding="cp437")]' \
    "$DATA/$1" "$2"
}
deleted_count() { $PY -c 'import dbfread,sys; print(len(list(dbfread.DBF(sys.argv[1]).deleted)))' "$DATA/$1"; }
field() {  # field F of article R (from 1), as dbfread reads it
  $PY -c 'import dbfread,sys; r=list(dbfread.DBF(sys.argv[1], encoding="cp437"))[int(sys.argv[2])-1]; print(r[sys.argv[3]])' \
    "$DATA/PAGNOR.DBF" "$1" "$2"
}
# Rows r1..r2 of the pick list's lines (columns 8-42 of the window (7, 8)-(43, 18)).
list_rows() {
  local S r; S=$(app_screen)
  for r in $(seq "$1" "$2"); do cols "$r" 8 42 <<<"$S" | sed 's/ *$//'; done
}
lines() { printf '%s\n' "$@"; }

# ---- An empty data directory: the first catalog is number 1 ---------------------
app_start
app_wait "Database is empty...." 30
app_keys Enter
app_wait "CATALOG_ID"
app_keys Enter
app_wait "Add New Catalog"
check "first proposal is five blanks and 1" cells_are 7 12 30 "CATALOG_ID·[     1]"
check "blank group proposed" cells_are 8 12 44 "GROUP······[                    ]"
check "blank description proposed" cells_are 9 12 54 "CATLG_DESC·[                              ]"
app_type "unix"; app_keys Enter
app_type "shelf one"; app_keys Enter
app_wait "ESC=Modify"
check "the new catalog in the list" test "$(list_rows 9 9)" = "[UNIX]     1-SHELF ONE"
app_keys Enter
app_wait_gone "ESC=Modify"
check "picked catalog in the field" cells_are 4 20 45 "UNIX                     1"
app_esc                                         # the article itself is abandoned
app_menu
check "an empty card shows no catalog" cells_are 8 4 10 "[  ]   "
check "one catalog stored" test "$(column CATALOG.DBF CATALOG_ID)" = "     1"
check "its group and description" test "$(column CATALOG.DBF GROUP)/$(column CATALOG.DBF CATLG_DESC)" = "UNIX/SHELF ONE"
check "no article appended" test "$($PY -c 'import dbfread,sys; print(len(dbfread.DBF(sys.argv[1])))' "$DATA/PAGNOR.DBF")" = 0
CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0

# ---- Filled lookup tables -------------------------------------------------------------
rm -f "$DATA"/*.DBF "$DATA"/*.DBT "$DATA"/*.IND
LONG="THE COMPUTER JOURNAL OF BASIC1"               # 30 characters
make_pagnor new '[{"MAGAZINE": "BYTE", "ART_TITLE": "FIRST"}]'
lookup_table MAGAZINE.DBF MAGAZINE:30 "BYTE" "AMIGA WORLD" "$LONG" "COMPUTE"
lookup_table CATEGORY.DBF CATEGORY:20 "GAMES" "HARDWARE" "PROGRAMMING"
lookup_table CATALOG.DBF CATALOG_ID:6,GROUP:20,CATLG_DESC:30 "    40|BASIC|SHELF A" "    41|UNIX|SHELF B"
app_start
app_menu

# An article with a new magazine: the list opens, Esc, Quit keeps the name.
app_cmd A
app_wait "CATALOG_ID"
app_keys Enter
app_wait "Add New Catalog"
check "proposal one more than the last catalog" cells_are 7 12 30 "CATALOG_ID·[    42]"
check "group of the last catalog proposed" cells_are 8 12 44 "GROUP······[UNIX                ]"
check "description of the last catalog proposed" cells_are 9 12 54 "CATLG_DESC·[SHELF B                       ]"
app_esc                                         # Esc still adds the proposal
app_wait "ESC=Modify"
check "catalog list in group order" test "$(list_rows 9 12)" = "$(lines "[BASIC]    40-SHELF A" "[UNIX]    41-SHELF B" "[UNIX]    42-SHELF B" "")"
app_keys Enter                                  # the bar is on the new catalog
app_wait_gone "ESC=Modify"
app_type "new mag"; app_keys Enter
app_wait "ESC=Modify"
check "magazine list in name order" test "$(list_rows 9 13)" = "$(lines "AMIGA WORLD" "BYTE" "COMPUTE" "$LONG" "")"
app_esc
app_wait "UpDate MAGAZINE Database"
app_keys q
app_wait_gone "UpDate MAGAZINE Database"
check "Quit keeps the typed magazine" cells_are 5 20 49 "NEW MAG                       "
app_keys Enter                                  # issue
app_type "second"; app_keys Enter
app_keys Enter Enter                            # page, author
app_type "x"; app_keys Enter                    # a category not in the table
app_wait "ESC=Modify"
app_keys h                                      # letter search
app_keys Enter
app_wait_gone "ESC=Modify"
check "picked category in the field" cells_are 10 20 39 "HARDWARE            "
app_keys PageDown
app_wait "SECOND"
app_menu
check "article catalog is group and number" test "$(field 2 CATALOG_ID)" = "UNIX                    42"
check "article keeps the new magazine" test "$(field 2 MAGAZINE)" = "NEW MAG"
check "article category picked" test "$(field 2 ART_CAT)" = "HARDWARE"
check "the new magazine is not added to its table" test "$(column MAGAZINE.DBF MAGAZINE | wc -l)" = 4
check "catalog 42 added with the proposed texts" test "$(column CATALOG.DBF CATALOG_ID | tail -1)/$(column CATALOG.DBF GROUP | tail -1)" = "    42/UNIX"

# An article whose magazine is picked from the list gets the full name.
app_cmd A
app_wait "CATALOG_ID"
app_keys Enter
app_wait "Add New Catalog"
app_esc
app_wait "ESC=Modify"; app_esc
app_wait "UpDate CATALOG Database"; app_keys q
app_wait_gone "UpDate CATALOG Database"
app_type "the comp"; app_keys Enter
app_wait "ESC=Modify"
app_keys t Enter
app_wait_gone "ESC=Modify"
check "picked magazine fills the field" cells_are 5 20 49 "$LONG"
app_keys Enter
app_type "third"; app_keys PageDown
app_wait "THIRD"
app_menu
check "full 30-character magazine stored" test "$(field 3 MAGAZINE)" = "$LONG"

# G: a typed catalog number that exists is refused.
app_cmd G
app_wait "Add New Catalog"
check "G proposes the next number" cells_are 7 12 30 "CATALOG_ID·[    44]"
app_esc
app_wait "ESC=Modify"; app_esc
app_wait "UpDate CATALOG Database"; app_keys a
app_wait "Add New Catalog"
app_type "    41"                                   # the full field moves on
app_type "dup"; app_keys Enter Enter
app_wait "This record Already Exists..."
app_keys Enter
app_wait "ESC=Modify"; app_esc
app_wait "UpDate CATALOG Database"; app_keys q
app_menu
check "duplicate catalog refused" test "$(column CATALOG.DBF CATALOG_ID | tr '\n' ,)" = "    40,    41,    42,    43,    44,"

# Y: a category deleted.
app_cmd Y
app_wait "ESC=Modify"
check "category list" test "$(list_rows 9 11)" = "$(lines GAMES HARDWARE PROGRAMMING)"
app_keys Home Down
app_esc
app_wait "UpDate Category Database"; app_keys d
app_wait "Delete HARDWARE? <Y/N>"; app_keys y
app_wait "ESC=Modify"
check "category gone from the list" test "$(list_rows 9 10)" = "$(lines GAMES PROGRAMMING)"
app_esc
app_wait "UpDate Category Database"; app_keys q
app_menu
check "category gone from CATEGORY.DBF" test "$(column CATEGORY.DBF CATEGORY | tr '\n' ,)" = "GAMES,PROGRAMMING,"
check "no deleted record left" test "$(deleted_count CATEGORY.DBF)" = 0

CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
check "CATEGORY.IND sound" ixcheck CATEGORY.DBF CATEGORY.IND
check "MAGAZINE.IND sound" ixcheck MAGAZINE.DBF MAGAZINE.IND
check "GRPCAT.IND sound" ixcheck CATALOG.DBF GRPCAT.IND
check "CATALOG.IND sound" ixcheck CATALOG.DBF CATALOG.IND

# Catalogs added out of number order (as an import or another program adds
# them), one number stored left-aligned: the proposal follows the largest
# number; numbers typed in any form are stored right-aligned and compared as
# numbers.
lookup_table CATALOG.DBF CATALOG_ID:6,GROUP:20,CATLG_DESC:30 "     5|LANG|FIVE" "131   |MISC|LEFT" "     4|HW|FOUR"
rm -f "$DATA/CATALOG.IND" "$DATA/GRPCAT.IND"
app_start
app_menu
app_cmd G
app_wait "Add New Catalog"
check "the proposal follows the largest number" cells_are 7 12 30 "CATALOG_ID·[   132]"
check "... with the last catalog's group" cells_are 8 12 44 "GROUP······[HW                  ]"
app_esc
app_wait "ESC=Modify"; app_esc
app_wait "UpDate CATALOG Database"; app_keys a
app_wait "Add New Catalog"
app_type "5"; app_keys Enter
app_type "again"; app_keys Enter Enter
app_wait "This record Already Exists..."
app_keys Enter
app_wait "ESC=Modify"; app_esc
app_wait "UpDate CATALOG Database"; app_keys a
app_wait "Add New Catalog"
app_type "77"; app_keys Enter
app_type "new"; app_keys Enter Enter
app_wait "ESC=Modify"; app_esc
app_wait "UpDate CATALOG Database"; app_keys q
app_menu
check "5 refused as a duplicate of '     5'; 77 stored right-aligned" test \
  "$($PY -c 'import dbfread,sys; print(",".join(r["CATALOG_ID"] for r in dbfread.DBF(sys.argv[1])))' "$DATA/CATALOG.DBF")" = \
  "     5,131,     4,   132,    77"
CODE=$(app_quit)
check "exit code 0 after the catalogs" test "$CODE" = 0
check "CATALOG.IND sound after the catalogs" ixcheck CATALOG.DBF CATALOG.IND
finish

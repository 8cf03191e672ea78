#!/bin/bash
# First run of the cataloger in an empty directory: the console lines, the
# files created, the empty-table message and the Add form, the main screen,
# and the closing message readable after the program has ended.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

app_start
app_wait "Professional Magazine Article Cataloger"
S=$(app_raw)
check "creating CATEGORY.DBF announced" grep -qF "Creating CATEGORY.DBF..." <<<"$S"
check "creating MAGAZINE.DBF announced" grep -qF "Creating MAGAZINE.DBF..." <<<"$S"
check "creating CATALOG.DBF announced" grep -qF "Creating CATALOG.DBF..." <<<"$S"
check "console lines in start-up order" test "$(head -4 <<<"$S" | sed 's/ *$//' | tr '\n' ,)" = \
  "Creating CATEGORY.DBF...,Creating MAGAZINE.DBF...,Creating CATALOG.DBF...,Professional Magazine Article Cataloger,"

app_wait "Database is empty...."
for f in PAGNOR.DBF PAGNOR.DBT PAGNOR.IND PAGNOR1.IND PAGNOR2.IND PAGNOR3.IND \
         CATEGORY.DBF CATEGORY.IND MAGAZINE.DBF MAGAZINE.IND CATALOG.DBF GRPCAT.IND CATALOG.IND; do
  check "$f created" test -f "$DATA/$f"
done
check "article table has 269-byte records" test "$(dbf_reclen "$DATA/PAGNOR.DBF")" = 269
check "article table fields in order" bash -c '
  /usr/bin/python3 -c "import dbfread,sys; t=dbfread.DBF(sys.argv[1]); print(\" \".join(\"%s:%s%d\" % (f.name, f.type, f.length) for f in t.fields)); print(len(t))" "$1" |
  diff - <(printf "%s\n" "CATALOG_ID:C26 MAGAZINE:C30 DATE:C8 ART_TITLE:C40 PAGE:C4 AUTHOR:C30 ART_CAT:C20 QKKEY1:C20 QKKEY2:C20 QKKEY3:C20 QKKEY4:C20 QKKEY5:C20 ARTICLE:M10" 0)' _ "$DATA/PAGNOR.DBF"
check "memo file is the empty 513-byte one" test "$(stat -c %s "$DATA/PAGNOR.DBT")" = 513
for t in CATEGORY:CATEGORY MAGAZINE:MAGAZINE CATALOG:GRPCAT CATALOG:CATALOG; do
  check "index ${t#*:}.IND consistent" ixcheck "${t%%:*}.DBF" "${t#*:}.IND"
done
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do check "index $i.IND consistent" ixcheck PAGNOR.DBF $i.IND; done

# The empty table: a key, then the Add form.
app_keys Enter
app_wait "CATALOG_ID"
S=$(app_screen)
check "Add form prompts" bash -c 'for p in "CATALOG_ID···" "Magazine·····" "Issue Date···" "Article·Title" "Page#········" "Author·······" "Category·····" "KEY1·········" "KEY5·········" "ARTICLE····<CTRL-HOME>" "<MO-YEAR>" "Quick Keys"; do grep -qF -- "$p" <<<"$1" || { echo "missing $p"; exit 1; }; done' _ "$S"
app_esc
app_menu
S=$(app_screen)
check "menu title and entries" bash -c 'for p in Main Next Previous Top Bottom Search QkSearch Limit Open Add Edit View Reports Clean Delete Index CATALOG CATEGORY MAGAZINE EXIT; do grep -qw -- "$p" <<<"$1" || { echo "missing $p"; exit 1; }; done' _ "$S"
check "order box" grep -qF "Indexed on MAGAZINE" <<<"$S"
check "filter line empty" bash -c 'sed -n 22p <<<"$1" | grep -qE "Filter = +[║│ ]"' _ "$S"
check "status line of the empty table" bash -c 'sed -n 1p <<<"$1" | grep -qE "Record # +0/ +0   File: PAGNOR   Last Update: [0-9]{2}/[0-9]{2}/[0-9]{2}"' _ "$S"
check "banner names Paginor" bash -c 'sed -n 24p <<<"$1" | grep -qF Paginor' _ "$S"
row_sgr() { tmux -L "$SOCK" capture-pane -e -p -t app -S $(($1 - 1)) -E $(($1 - 1)); }
check "banner black on cyan" bash -c 'grep -qF "$(printf "\033[30m\033[46m Paginor")" <<<"$1"' _ "$(row_sgr 24)"
check "help line on light grey" bash -c 'grep -qF "$(printf "\033[47m Display next record")" <<<"$1"' _ "$(row_sgr 25)"
check "DELETED cell blinks black on light grey" bash -c 'grep -qF "$(printf "\033[5m       ")" <<<"$1"' _ "$(row_sgr 1)"
check "help line of Next" bash -c 'sed -n 25p <<<"$1" | grep -qF " Display next record"' _ "$S"
# The help line follows the light bar down the whole menu and round to Next
# again (the blank row 18 is passed over; CATALOG has no help text).
helps=("Display previous record" "Display first record in file" "Display last record in file"
  "Locate string in any field of any record" "Perform QuickSearch of Qkeys"
  "Specify index filter (MAGAZINE field)" "Open Article detail for Browsing"
  "Append new record to file" "Edit currently displayed record" "Browse file in table format"
  "Send report to screen, printer, or file" "Permanently remove records marked for deletion"
  "Mark current record for future deletion" "Change to new index" ""
  "Edit/Modify CATEGORY Database" "Edit/Modify MAGAZINE Database" "Exit to DOS"
  "Display next record")
help_is() { [ "$(app_row 25 | sed 's/ *$//')" = "${1:+ $1}" ]; }
for h in "${helps[@]}"; do
  app_keys Down
  check_soon "help line \"$h\"" help_is "$h"
done

# Top and Bottom on the empty table run as usual; the loop then finds the
# table still empty and offers the Add form again.
for c in T B; do
  app_keys $c
  app_wait "Database is empty...."
  app_keys Enter; app_wait "CATALOG_ID"; app_esc; app_menu
done
check "no record appended by Esc" test "$($PY -c 'import dbfread,sys; print(len(dbfread.DBF(sys.argv[1])))' "$DATA/PAGNOR.DBF")" = 0

CODE=$(app_quit)
check "exit code 0 after EXIT" test "$CODE" = 0
S=$(app_raw)
check "closing message readable after exit" grep -qF "Please remember to backup your data files..." <<<"$S"
check "terminal left the alternate screen" test "$(tmux -L "$SOCK" display -p -t app '#{alternate_on}')" = 0

# Deleting only PAGNOR2.IND rebuilds all four at the next start.
rm "$DATA/PAGNOR2.IND"
before=$(stat -c %Y.%y "$DATA/PAGNOR.IND")
sleep 1.1
app_start
app_wait "Database is empty...." 30
check "PAGNOR2.IND rebuilt" test -f "$DATA/PAGNOR2.IND"
check "PAGNOR.IND rebuilt too" test "$(stat -c %Y.%y "$DATA/PAGNOR.IND")" != "$before"
app_keys Enter; app_wait "CATALOG_ID"; app_esc; app_menu
CODE=$(app_quit)
check "second exit code 0" test "$CODE" = 0

# A monochrome screen keeps the default colours and runs the same screens.
app_start NO_COLOR=1
app_wait "Database is empty...." 30
app_keys Enter; app_wait "CATALOG_ID"; app_esc; app_menu
check "monochrome: card and menu drawn" bash -c 'grep -qF "Indexed on MAGAZINE" <<<"$1" && grep -qw EXIT <<<"$1"' _ "$(app_screen)"
check "monochrome: no colour in the banner" bash -c '! grep -qF "$(printf "\033[46m")" <<<"$1"' _ "$(row_sgr 24)"
CODE=$(app_quit)
check "monochrome exit code 0" test "$CODE" = 0
finish

#!/bin/bash
# Adding articles typed in lower case, and editing one: the record is
# written only when the form changed it.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

field() {  # field N of record R (from 1) as dbfread reads it
  $PY -c 'import dbfread,sys; r=list(dbfread.DBF(sys.argv[1], encoding="cp437"))[int(sys.argv[2])-1]; print(r[sys.argv[3]])' \
    "$DATA/PAGNOR.DBF" "$1" "$2"
}
count() { $PY -c 'import dbfread,sys; print(len(dbfread.DBF(sys.argv[1])))' "$DATA/PAGNOR.DBF"; }
# Leaving CATALOG_ID opens "Add New Catalog" with the next number: Esc there
# (the proposal is still added), Esc in the catalog list, Quit: the text stays.
catalog_quit() {
  app_wait "Add New Catalog"; app_esc
  app_wait "ESC=Modify"; app_esc
  app_wait "UpDate CATALOG Database"; app_keys q
  app_wait_gone "UpDate CATALOG Database"
}
# A name not in the lookup table: Esc in its list, Quit keeps the typed name.
lookup_quit() {
  app_wait "ESC=Modify"; app_esc
  app_wait "$1"; app_keys q
  app_wait_gone "$1"
}
# An empty lookup table: any key for "Database is empty....", the name typed
# into the Add form, and the new entry picked from the list.
lookup_add_first() {
  app_wait "Database is empty...."; app_keys Enter
  app_wait "Add NEW"; app_type "$1"; app_keys Enter
  app_wait "ESC=Modify"; app_keys Enter
  app_wait_gone "ESC=Modify"
}

app_start
app_wait "Database is empty...." 30
app_keys Enter
app_wait "CATALOG_ID"
# Every field in turn; Enter moves on, Enter past the memo field ends the READ.
app_keys Enter; catalog_quit                    # CATALOG_ID stays blank
app_type "byte";            app_keys Enter; lookup_add_first "byte"
app_type "03x1986"                              # x refused; the full field moves on
app_type "the c language";  app_keys Enter
app_type "12a";             app_keys Enter      # the a is refused by "9999"
app_type "kernighan";       app_keys Enter
app_type "programming";     app_keys Enter; lookup_add_first "programming"
app_type "unix";            app_keys Enter
app_type "c";               app_keys Enter
app_keys Enter Enter Enter                      # KEY3..KEY5
app_keys Enter                                  # past the memo field
app_wait "THE C LANGUAGE"
app_menu
S=$(app_screen)
check "card title in upper case" grep -qF "THE C LANGUAGE" <<<"$S"
check "card author" grep -qF "by KERNIGHAN" <<<"$S"
check "card issue and page" bash -c 'sed -n 3p <<<"$1" | grep -qE "Issue: 03-1986 .*Page: 12"' _ "$S"
check "card category" grep -qF "Category: PROGRAMMING" <<<"$S"
check "card box titled with the magazine" bash -c 'sed -n 2p <<<"$1" | grep -qF "╡ BYTE ╞"' _ "$S"
check "status line 1/1" test "$(app_recpos)" = "1/1"
check "one record" test "$(count)" = 1
check "magazine stored upper case" test "$(field 1 MAGAZINE)" = BYTE
check "issue stored with its hyphen" test "$(field 1 DATE)" = 03-1986
check "title stored upper case" test "$(field 1 ART_TITLE)" = "THE C LANGUAGE"
check "page digits only" test "$(field 1 PAGE)" = 12
check "author stored upper case" test "$(field 1 AUTHOR)" = KERNIGHAN
check "category stored upper case" test "$(field 1 ART_CAT)" = PROGRAMMING
check "quick keys upper case" test "$(field 1 QKKEY1)/$(field 1 QKKEY2)/$(field 1 QKKEY3)" = "UNIX/C/"
check "catalog blank" test "$(field 1 CATALOG_ID)" = ""

# A second article, confirmed early with PgDn.
app_cmd A
app_wait "CATALOG_ID"
app_keys Enter; catalog_quit
app_type "dr dobbs"; app_keys Enter; lookup_quit "UpDate MAGAZINE Database"
app_type "111999"
app_type "a tiny basic"; app_keys PageDown
app_wait "A TINY BASIC"
app_menu
check "two records" test "$(count)" = 2
check "second magazine" test "$(field 2 MAGAZINE)" = "DR DOBBS"
check "second issue" test "$(field 2 DATE)" = 11-1999

# Add, then Esc at once: nothing appended, the article shown before is back.
app_cmd A
app_wait "CATALOG_ID"
app_esc
app_wait "A TINY BASIC"
app_menu
check "Esc appends nothing" test "$(count)" = 2

# Edit without changing anything: the file is not written.
before=$(stat -c %y "$DATA/PAGNOR.DBF")
sum_before=$(md5sum <"$DATA/PAGNOR.DBF")
sleep 1.1
app_cmd E
app_wait "CATALOG_ID"
app_keys PageDown; catalog_quit
app_menu
check "unchanged edit writes nothing" test "$(stat -c %y "$DATA/PAGNOR.DBF")" = "$before"
check "unchanged edit keeps the bytes" test "$(md5sum <"$DATA/PAGNOR.DBF")" = "$sum_before"

# Edit the title: written, the index follows (order 1 unchanged, order 2 moves).
app_cmd E
app_wait "CATALOG_ID"
app_keys Down; catalog_quit
app_keys Down; lookup_quit "UpDate MAGAZINE Database"
app_keys Down
app_type "a huge basic"
app_keys PageDown
app_wait "A HUGE BASIC"
app_menu
check "edited title stored" test "$(field 2 ART_TITLE)" = "A HUGE BASIC"
check "other fields kept" test "$(field 2 MAGAZINE)/$(field 2 DATE)" = "DR DOBBS/11-1999"
check "still two records" test "$(count)" = 2
check "the edit was written" test "$(stat -c %y "$DATA/PAGNOR.DBF")" != "$before"

CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do check "index $i.IND consistent" ixcheck PAGNOR.DBF $i.IND; done
finish

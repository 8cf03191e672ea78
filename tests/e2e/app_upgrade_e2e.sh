#!/bin/bash
# A PAGNOR.DBF of the earlier 243-byte layout: Quit changes nothing; Update
# keeps byte-identical backups, converts every article with its summary,
# removes the temporary files and rebuilds the indexes.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

OLD='[
 {"MAGAZINE":"BYTE","DATE":"08-1985","ART_TITLE":"SMALLTALK","PAGE":"36","AUTHOR":"GOLDBERG","ART_CAT":"LANGUAGES","QKKEY1":"OOP","summary":"Objects all the way down.\r\nSecond line of the summary."},
 {"MAGAZINE":"DR DOBBS","DATE":"01-1976","ART_TITLE":"TINY BASIC","PAGE":"5","AUTHOR":"WANG"},
 {"MAGAZINE":"KILOBAUD","DATE":"03-1979","ART_TITLE":"GONE","deleted":true}]'
make_pagnor old "$OLD"
# An index of the old program, which must not survive the upgrade.
printf 'stale' >"$DATA/PAGNOR.IND"
dbf_sum=$(md5sum <"$DATA/PAGNOR.DBF"); dbt_sum=$(md5sum <"$DATA/PAGNOR.DBT")
check "fixture has 243-byte records" test "$(dbf_reclen "$DATA/PAGNOR.DBF")" = 243

question="Paginor has detected and earlier version which must be updated"
# ---- Quit ----
app_start
app_wait "$question" 30
S=$(app_screen)
check "question text" bash -c 'grep -qF "to this newer version.  Select \"UPDATE\" to continue or \"QUIT\" to" <<<"$1" && grep -qF "Backup your data BEFORE you update!" <<<"$1"' _ "$S"
check "Update and Quit buttons" bash -c 'grep -qF Update <<<"$1" && grep -qF Quit <<<"$1"' _ "$S"
app_keys Q
app_wait "[exit " 20
check "Quit ends with exit code 0" bash -c 'grep -qF "[exit 0]" <<<"$1"' _ "$(app_screen)"
check "Quit leaves PAGNOR.DBF as it was" test "$(md5sum <"$DATA/PAGNOR.DBF")" = "$dbf_sum"
check "Quit leaves PAGNOR.DBT as it was" test "$(md5sum <"$DATA/PAGNOR.DBT")" = "$dbt_sum"
check "Quit makes no backups" test ! -e "$DATA/PAGNORBF.BAK" -a ! -e "$DATA/PAGNORBT.BAK"
check "Quit builds no article index" bash -c 'test "$(cat "$1/PAGNOR.IND")" = stale && ! test -e "$1/PAGNOR1.IND"' _ "$DATA"

# ---- Update ----
app_start
app_wait "$question" 30
app_keys U
app_wait "Update complete!" 60
S=$(app_screen)
check "completion message" bash -c 'grep -qF "Your original data files (PAGNOR.DBF & PAGNOR.DBT)" <<<"$1" && grep -qF "have been renamed to PAGNORBF.BAK and PAGNORBT.BAK" <<<"$1"' _ "$S"
app_keys Enter
app_menu
check "table backup byte-identical" test "$(md5sum <"$DATA/PAGNORBF.BAK")" = "$dbf_sum"
check "memo backup byte-identical" test "$(md5sum <"$DATA/PAGNORBT.BAK")" = "$dbt_sum"
check "temporary table removed" test ! -e "$DATA/PAGNORDB.DBF"
check "temporary memo file removed" test ! -e "$DATA/PAGNORDB.DBT"
check "converted table has 269-byte records" test "$(dbf_reclen "$DATA/PAGNOR.DBF")" = 269
rows=$(dbf_rows "$DATA/PAGNOR.DBF")
check "three articles converted, catalogs empty" test "$(cut -d'|' -f1-3 <<<"$rows" | tr '\n' ,)" = " |BYTE|08-1985, |DR DOBBS|01-1976,*|KILOBAUD|03-1979,"
check "every field carried over" bash -c 'sed -n 1p <<<"$1" | grep -qF "|BYTE|08-1985|SMALLTALK|36|GOLDBERG|LANGUAGES|OOP|"' _ "$rows"
check "summary kept" test "$($PY -c 'import dbfread,sys; print(list(dbfread.DBF(sys.argv[1]))[0]["ARTICLE"])' "$DATA/PAGNOR.DBF" | tr -d '\r')" = "Objects all the way down.
Second line of the summary."
check "article without summary has none" test "$($PY -c 'import dbfread,sys; print(repr(list(dbfread.DBF(sys.argv[1]))[1]["ARTICLE"]))' "$DATA/PAGNOR.DBF")" != "'Objects all the way down.'"
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do check "index $i.IND rebuilt and consistent" ixcheck PAGNOR.DBF $i.IND; done
check_soon "card shows the first article" title_is SMALLTALK
S=$(app_screen)
check "summary shown on the card" grep -qF "Objects all the way down." <<<"$S"
CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0

# The next start finds the current layout: no question.
app_start
app_menu
check "no question after the upgrade" bash -c '! grep -qF "earlier version" <<<"$1"' _ "$(app_screen)"
CODE=$(app_quit)
check "exit code 0 again" test "$CODE" = 0
finish

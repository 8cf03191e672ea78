#!/bin/bash
# Limit in order 1: a value that matches (typed in lower case), paging inside
# the matches, a value that matches nothing, and Esc, which shows all again.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

make_pagnor new '[
 {"MAGAZINE":"PC BYTE","ART_TITLE":"FIRST"},
 {"MAGAZINE":"DR DOBBS","ART_TITLE":"SECOND"},
 {"MAGAZINE":"BYTE","ART_TITLE":"THIRD"},
 {"MAGAZINE":"AMIGA WORLD","ART_TITLE":"FOURTH"}]'
filter_line() { app_screen | cols 22 5 66 | sed 's/ *$//'; }

app_start
app_wait "EXIT" 30
app_menu
check "unfiltered top" test "$(app_title)" = FOURTH

app_cmd L
app_wait "Enter MAGAZINE filter value:"
check "prompt on row 25 from column 1" test "$(app_screen | cols 25 1 30)" = " Enter MAGAZINE filter value: "
app_type "byte"
app_keys Enter
app_menu
check "first match in order 1" test "$(app_title)" = THIRD
check "filter value shown in upper case" test "$(filter_line)" = "Filter = BYTE"
app_keys Right; app_menu
check "next match" test "$(app_title)" = FIRST
b=$(bells)
app_keys Right; app_menu; sleep 0.5
check "no further match: bell" test "$(bells)" -gt "$b"
check "stays on the last match" test "$(app_title)" = FIRST
app_cmd T; app_menu
check "Top inside the matches" test "$(app_title)" = THIRD

# The last value is offered again; Enter keeps it.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
check "last value offered" bash -c 'grep -qF BYTE <<<"$1"' _ "$(app_screen | cols 25 31 80)"
app_keys Enter
app_menu
check "same filter again" test "$(app_title)" = THIRD

# No match: the message, then the first record of the whole table, the
# typed value still shown.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_type "zzz"
app_keys Enter
app_wait "No records contain the specified string..."
app_keys Enter
app_menu
check "unfiltered first record after no match" test "$(app_title)" = FOURTH
check "typed value still shown" test "$(filter_line)" = "Filter = ZZZ"
app_keys Right; app_menu
check "no filter left installed" test "$(app_title)" = THIRD
app_keys Right; app_menu
check "paging sees every record" test "$(app_title)" = SECOND

# A match, then Esc in the prompt: the filter is gone, the record stays.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_type "dobbs"
app_keys Enter
app_menu
check "DOBBS found" test "$(app_title)" = SECOND
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_esc
app_menu
check "Esc keeps the record" test "$(app_title)" = SECOND
check "Esc empties the filter value" test "$(filter_line)" = "Filter ="
app_keys Right; app_menu
check "Esc removed the filter" test "$(app_title)" = FIRST
check "prompt row blanked" test "$(app_screen | cols 25 1 30 | grep -c Enter)" = 0

# Limit, then Index: the filter is gone.
app_cmd L; app_wait "Enter MAGAZINE filter value:"; app_type "byte"; app_keys Enter; app_menu
app_cmd I; app_menu
check "Index removes the filter" test "$(filter_line)" = "Filter ="
app_cmd L; app_wait "Enter ARTICLE filter value:"; app_esc; app_menu

CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
finish

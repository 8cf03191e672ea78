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
filter_is() { [ "$(filter_line)" = "$1" ]; }

app_start
app_wait "EXIT" 30
app_menu
check_soon "unfiltered top" title_is FOURTH

app_cmd L
app_wait "Enter MAGAZINE filter value:"
check "prompt on row 25 from column 1" test "$(app_screen | cols 25 1 30)" = " Enter MAGAZINE filter value: "
app_type "byte"
app_keys Enter
app_menu
check_soon "first match in order 1" title_is THIRD
check_soon "filter value shown in upper case" filter_is "Filter = BYTE"
app_keys Right; app_menu
check_soon "next match" title_is FIRST
b=$(bells)
app_keys Right; app_menu; sleep 0.5
check_soon "no further match: bell" more_bells_than "$b"
check_soon "stays on the last match" title_is FIRST
app_cmd T; app_menu
check_soon "Top inside the matches" title_is THIRD

# The last value is offered again; Enter keeps it.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
check "last value offered" bash -c 'grep -qF BYTE <<<"$1"' _ "$(app_screen | cols 25 31 80)"
app_keys Enter
app_menu
check_soon "same filter again" title_is THIRD

# No match: the message, then the first record of the whole table, the
# typed value still shown.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_type "zzz"
app_keys Enter
app_wait "No records contain the specified string..."
app_keys Enter
app_menu
check_soon "unfiltered first record after no match" title_is FOURTH
check_soon "typed value still shown" filter_is "Filter = ZZZ"
app_keys Right; app_menu
check_soon "no filter left installed" title_is THIRD
app_keys Right; app_menu
check_soon "paging sees every record" title_is SECOND

# A match, then Esc in the prompt: the filter is gone, the record stays.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_type "dobbs"
app_keys Enter
app_menu
check_soon "DOBBS found" title_is SECOND
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_esc
app_menu
check_soon "Esc keeps the record" title_is SECOND
check_soon "Esc empties the filter value" filter_is "Filter ="
app_keys Right; app_menu
check_soon "Esc removed the filter" title_is FIRST
check "prompt row blanked" test "$(app_screen | cols 25 1 30 | grep -c Enter)" = 0

# Limit, then Index: the filter is gone.
app_cmd L; app_wait "Enter MAGAZINE filter value:"; app_type "byte"; app_keys Enter; app_menu
app_cmd I; app_menu
check_soon "Index removes the filter" filter_is "Filter ="
app_cmd L; app_wait "Enter ARTICLE filter value:"; app_esc; app_menu

CODE=$(app_quit)
check "exit code 0" test "$CODE" = 0
finish

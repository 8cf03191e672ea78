#!/bin/bash
# Search and QkSearch on the real binary: summaries only for S, fields only
# for Q, the question after each hit, the not-found messages and the record
# they return to, Limit honoured, and a collection in order 3 whose listing
# opens in the editor.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

make_pagnor new '[
 {"MAGAZINE":"BYTE","DATE":"01-1990","ART_TITLE":"ALPHA TITLEWORD","ART_CAT":"ZED","QKKEY1":"UNIX","summary":"About editors."},
 {"MAGAZINE":"BYTE","DATE":"02-1990","ART_TITLE":"BRAVO","ART_CAT":"MID","summary":"Only here: SUMMARYWORD.\r\nSecond line."},
 {"MAGAZINE":"DDJ","DATE":"03-1991","ART_TITLE":"CHARLIE","ART_CAT":"ABC","QKKEY3":"UNIX"},
 {"MAGAZINE":"PCW","DATE":"04-1992","ART_TITLE":"DELTA","ART_CAT":"ABC","QKKEY5":"UNIX","summary":"Unix tools."}]'

prompt_up() { app_wait "Enter string to locate"; }
answer_no_collect() { app_wait "Collect \"search\" results?"; app_keys N; }

app_start
app_wait "EXIT" 30
app_menu
check_soon "starts on the first article of order 1" title_is "ALPHA TITLEWORD"
app_keys Right; app_menu
check_soon "second article" title_is BRAVO

# S for a word only in a title: nothing found, back on the start record.
app_cmd S
answer_no_collect
prompt_up
check "prompt and empty field on row 25" test "$(app_row 25 | sed 's/ *$//')" = " Enter string to locate (all fields will be searched): [$(printf '%20s' '')]"
app_type "titleword"; app_keys Enter
app_wait "\"TITLEWORD\" not found...."
app_keys Enter
app_menu
check_soon "S returned to the start record" title_is BRAVO

# Q for a word only in a summary: nothing found.
app_cmd Q
answer_no_collect
prompt_up
check "the last text is offered again" bash -c 'grep -qF TITLEWORD <<<"$1"' _ "$(app_row 25)"
app_type "summaryword"; app_keys Enter
app_wait "\"SUMMARYWORD\" not found...."
app_keys Enter
app_menu
check_soon "Q returned to the start record" title_is BRAVO

# Q for a quick-key word: each carrier in record order; No at the first
# leaves it on the card.
app_cmd Q
answer_no_collect
prompt_up
app_type "unix"; app_keys Enter
app_wait "Continue searching?"
check "first carrier on the card" title_is "ALPHA TITLEWORD"
app_keys N
app_menu
check_soon "No leaves the hit on the card" title_is "ALPHA TITLEWORD"

# Yes to every hit: records 1, 3, 4, then not found again on the last hit.
app_cmd Q
answer_no_collect
prompt_up
app_type "unix"; app_keys Enter
for t in "ALPHA TITLEWORD" CHARLIE DELTA; do
  app_wait "Continue searching?"
  check "hit $t shown" title_is "$t"
  app_keys Y
done
app_wait "\"UNIX\" not found again...."
app_keys Enter
app_menu
check_soon "the last hit stays current" title_is DELTA

# S honours a Limit: with the filter on PCW only DELTA's summary is read.
app_cmd L
app_wait "Enter MAGAZINE filter value:"
app_type "pcw"; app_keys Enter
app_menu
app_cmd S
answer_no_collect
prompt_up
app_type "unix"; app_keys Enter
app_wait "Continue searching?"
check "the hit inside the limit" title_is DELTA
app_keys Y
app_wait "\"UNIX\" not found again...."
app_keys Enter
app_menu
app_cmd I; app_menu   # order 2, filter removed
app_cmd I; app_menu   # order 3
check_soon "order 3 before the collection" row_has 21 "Indexed on CATEGORY"

# Esc at the collection prompt: screen and order as before (the card, the
# summary, the order box and the banner; the menu bar moves to QkSearch).
card() { app_screen | head -24 | cut -c1-68; }
before=$(card)
app_cmd Q
app_wait "Collect \"search\" results?"; app_keys Y
app_wait "Include Article Summary Text?"; app_keys N
prompt_up
app_esc
app_menu
check_soon "Esc at the prompt restores the screen" test "$(card)" = "$before"

# A collection in order 3: QkSearch finds records 1, 3 and 4 (record order);
# tag the third and the first line.
app_cmd Q
app_wait "Collect \"search\" results?"; app_keys Y
app_wait "Include Article Summary Text?"; app_keys Y
prompt_up
app_type "unix"; app_keys Enter
app_wait "[  4] PCW 04-1992 DELTA"
check "hit lines in record order" bash -c 'grep -qF "[  1] BYTE 01-1990 ALPHA TITLEWORD" <<<"$1"' _ "$(app_screen)"
app_keys End Space Home Space Enter
app_wait "Results of search for  UNIX"
check "the editor shows the listing" bash -c 'grep -qF "**Magazine: PCW" <<<"$1"' _ "$(app_screen)"
check "TEMPTXT.TXT holds the exact lines" $PY - "$DATA/TEMPTXT.TXT" <<'EOF'
import sys
lines = open(sys.argv[1], "rb").read().decode("cp437").split("\r\n")
pad = lambda s, n: s.ljust(n)
want = ["Results of search for  UNIX", "=" * 62,
        "**Magazine: " + pad("PCW", 30) + " Issue Date: " + pad("04-1992", 8),
        "   Article: " + pad("DELTA", 40), "      Page: " + pad("", 4), "  Record #: 4",
        "---------- Article Summary -------------------------------", "Unix tools.", "",
        "**Magazine: " + pad("BYTE", 30) + " Issue Date: " + pad("01-1990", 8),
        "   Article: " + pad("ALPHA TITLEWORD", 40), "      Page: " + pad("", 4), "  Record #: 1",
        "---------- Article Summary -------------------------------", "About editors.", "",
        "=" * 80, "3 total occurances of \"UNIX\" found", "2 total selections made.",
        "---> END of Listing <---", ""]
if lines != want:
    for i, (a, b) in enumerate(zip(lines, want)):
        if a != b: print("line", i + 1, repr(a), "!=", repr(b))
    print(len(lines), len(want))
    sys.exit(1)
EOF
app_esc
app_wait "\"UNIX\" not found again...."
app_keys Enter
app_menu
check_soon "the last listed article is current" title_is "ALPHA TITLEWORD"
check_soon "order 3 again after the editor" row_has 21 "Indexed on CATEGORY"

finish

#!/bin/bash
# The command line: help, version, wrong options, the data directory, no
# terminal; export in every format (read back by Python's csv and json and by
# bibutils), import of CSV and BibTeX (read back by dbfread, indexes checked),
# the round trip, refused input leaving every file as it was, the lock while
# the full screen runs, and an interrupted import.
source "$(dirname "$0")/app_lib.sh" "${1:-}"
command -v bib2xml >/dev/null || apt-get install -y bibutils >/dev/null 2>&1 ||
  { apt-get update >/dev/null 2>&1; apt-get install -y bibutils >/dev/null 2>&1; }

P="$PAGINOR"
export PY; export -f dbf_rows
W=$(mktemp -d /tmp/paginor-cli-e2e.XXXXXX)
trap 'cleanup; rm -rf "$W"' EXIT
# Every file of a directory with its checksum (the lock file left out).
snapshot() { (cd "$1" && find . -type f ! -name PAGINOR.LCK -print0 | sort -z | xargs -0 -r sha256sum); }
# Runs paginor; stdout to $W/out, stderr to $W/err, the exit code to $W/rc.
run() { "$P" "$@" >"$W/out" 2>"$W/err" </dev/null; echo $? >"$W/rc"; }
rc_is() { [ "$(cat "$W/rc")" = "$1" ]; }
err_first() { [ "$(head -1 "$W/err")" = "$1" ]; }

# ---- Command line --------------------------------------------------------------------
mkdir "$W/empty"
(cd "$W/empty" && run --help)
check "--help exits 0" rc_is 0
check "--help starts with the program's line" test "$(head -1 "$W/out")" = "Paginor: a full-screen cataloger of magazine articles."
check "--help names the usage" grep -qx "Usage: paginor \[OPTIONS\] \[SUBCOMMAND\]" "$W/out"
check "--help lists the settings" bash -c 'for s in PAGINOR_MONO PAGINOR_ROWS PAGINOR_SCROLL_LOCK_KEY PAGINOR_HEAP_KB PAGINOR_PRINTER PAGINOR_EMS_KB PAGINOR_XMS_KB; do grep -q "^  $s" "$1" || exit 1; done' _ "$W/out"
check "--help leaves the directory untouched" test -z "$(ls -A "$W/empty")"
run --version
check "--version" bash -c '[ "$(cat "$1/out")" = "paginor 1.0.0" ] && [ "$(cat "$1/rc")" = 0 ]' _ "$W"
(cd "$W/empty" && run --bogus)
check "unknown option exits 2" rc_is 2
check "unknown option: one line, then the usage" bash -c '
  [ "$(sed -n 1p "$1")" = "paginor: The following argument was not expected: --bogus" ] &&
  grep -qx "Usage: paginor \[OPTIONS\] \[SUBCOMMAND\]" "$1"' _ "$W/err"
run export --format xml
check "a format export does not know exits 2" rc_is 2
check "the format named in the message" err_first "paginor: --format: xml not in {csv,bibtex,ris,json,csl-json}"
run --data-dir "$W/missing"
check "--data-dir on a missing directory exits 2" rc_is 2
check "--data-dir on a missing directory says so" err_first "paginor: --data-dir $W/missing: no such directory"
check "the missing directory is not made" test ! -e "$W/missing"
(cd "$W/empty" && run)
check "no terminal: exit 2" rc_is 2
check "no terminal: one line" bash -c '[ "$(wc -l <"$1")" = 1 ] && [ "$(cat "$1")" = "paginor: standard input and output are not a terminal; the full screen needs one (export and import run without)" ]' _ "$W/err"
check "no terminal: nothing written to stdout" test ! -s "$W/out"

(cd "$W/empty" && run export --help)
check "export --help exits 0 and names its options" bash -c '[ "$(cat "$1/rc")" = 0 ] && grep -q -- "--limit" "$1/out" && grep -q -- "--deleted" "$1/out"' _ "$W"
(cd "$W/empty" && run export --format csv)
check "export without a catalog: exit 1 and the message" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(cat "$1/err")" = "paginor: no catalog in $1/empty: PAGNOR.DBF is missing" ]' _ "$W"
check "export without a catalog leaves nothing behind" test -z "$(ls -A "$W/empty")"

# ---- Export of a catalog written by another dBASE writer ------------------------------
make_pagnor new '[
 {"CATALOG_ID": "LANGUAGES               42", "MAGAZINE": "BYTE", "DATE": "03-1987 ", "ART_TITLE": "THE C LANGUAGE", "PAGE": "12", "AUTHOR": "KERNIGHAN", "ART_CAT": "PROGRAMMING", "QKKEY1": "C", "QKKEY2": "UNIX", "summary": "First line, with a comma\r\nCaf\u00e9 \u2500 \"quoted\"\r\n"},
 {"MAGAZINE": "PC BYTE", "DATE": "11-1990 ", "ART_TITLE": "ALPHA DISKS", "PAGE": "7", "AUTHOR": "SMITH", "ART_CAT": "HARDWARE"},
 {"MAGAZINE": "COMPUTE", "ART_TITLE": "GONE", "deleted": true}
]'
BEFORE=$(snapshot "$DATA")
run --data-dir "$DATA" export --format csv
check "csv export exits 0" rc_is 0
check "csv export read back by Python's csv, order 1" $PY - "$W/out" <<'PYEOF'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
want = [["catalog_group", "catalog_number", "magazine", "issue_month", "issue_year", "title", "page", "author", "category", "key1", "key2", "key3", "key4", "key5", "summary"],
        ["LANGUAGES", "42", "BYTE", "03", "1987", "THE C LANGUAGE", "12", "KERNIGHAN", "PROGRAMMING", "C", "UNIX", "", "", "", "First line, with a comma\nCaf\u00e9 \u2500 \"quoted\""],
        ["", "", "PC BYTE", "11", "1990", "ALPHA DISKS", "7", "SMITH", "HARDWARE", "", "", "", "", "", ""]]
sys.exit(0 if rows == want else print(rows) or 1)
PYEOF
run --data-dir "$DATA" export --format json --order 2 --deleted
check "json export read back by Python's json, order 2, deleted ones marked" $PY - "$W/out" <<'PYEOF'
import json, sys
rows = json.load(open(sys.argv[1], encoding="utf-8"))
blank = dict.fromkeys(["catalog_group", "catalog_number", "magazine", "issue_month", "issue_year", "title", "page", "author", "category", "key1", "key2", "key3", "key4", "key5", "summary"], "")
want = [dict(blank, magazine="PC BYTE", issue_month="11", issue_year="1990", title="ALPHA DISKS", page="7", author="SMITH", category="HARDWARE", deleted=False),
        dict(blank, magazine="COMPUTE", title="GONE", deleted=True),
        dict(blank, catalog_group="LANGUAGES", catalog_number="42", magazine="BYTE", issue_month="03", issue_year="1987", title="THE C LANGUAGE", page="12", author="KERNIGHAN", category="PROGRAMMING", key1="C", key2="UNIX", summary="First line, with a comma\nCaf\u00e9 \u2500 \"quoted\"", deleted=False)]
sys.exit(0 if rows == want and list(rows[0]) == list(want[0]) else print(rows) or 1)
PYEOF
run --data-dir "$DATA" export --format csv --limit byte
# The magazine and title columns of a CSV export, one "magazine/title" per article.
csv_titles() { $PY -c 'import csv,sys; print(",".join(r[2] + "/" + r[5] for r in list(csv.reader(open(sys.argv[1], newline="")))[1:]))' "$1"; }
check "--limit as Limit does in order 1: both magazines holding BYTE" test "$(csv_titles "$W/out")" = "BYTE/THE C LANGUAGE,PC BYTE/ALPHA DISKS"
run --data-dir "$DATA" export --format csv --order 3 --limit hard
check "--limit in order 3 tests the category" test "$(csv_titles "$W/out")" = "PC BYTE/ALPHA DISKS"
run --data-dir "$DATA" export --format bibtex -o "$W/cat.bib"
check "bibtex export exits 0" rc_is 0
check "bibtex export read back by bib2xml, every field" $PY - "$W/cat.bib" <<'PYEOF'
import subprocess, sys, xml.etree.ElementTree as ET
x = subprocess.run(["bib2xml", sys.argv[1]], capture_output=True, check=True).stdout
ns = {"m": "http://www.loc.gov/mods/v3"}
mods = ET.fromstring(x).findall("m:mods", ns)
def texts(m, path): return [e.text for e in m.findall(path, ns)]
got = []
for m in mods:
    got.append((m.get("ID"), texts(m, "m:titleInfo/m:title"), texts(m, "m:name/m:namePart"),
                texts(m, "m:relatedItem/m:titleInfo/m:title"), texts(m, ".//m:dateIssued"),
                texts(m, ".//m:detail[@type='page']/m:number"), texts(m, "m:subject/m:topic"), [" ".join(t.split()) for t in texts(m, "m:abstract")]))
want = [("kernighan1987the", ["THE C LANGUAGE"], ["KERNIGHAN"], ["BYTE"], ["1987-03"], ["12"], ["PROGRAMMING", "C", "UNIX"], ["First line, with a comma Caf\u00e9 \u2500 \u201dquoted\u201d"]),
        ("smith1990alpha", ["ALPHA DISKS"], ["SMITH"], ["PC BYTE"], ["1990-11"], ["7"], ["HARDWARE"], [])]
sys.exit(0 if got == want else print(got) or 1)
PYEOF
run --data-dir "$DATA" export --format ris
check "ris export: the tags of the first article" bash -c '
  [ "$(tr -d "\r" <"$1" | sed -n 1,16p | tr "\n" "|")" = "TY  - JOUR|ID  - kernighan1987the|TI  - THE C LANGUAGE|AU  - KERNIGHAN|T2  - BYTE|JO  - BYTE|SP  - 12|PY  - 1987|DA  - 1987/03//|KW  - PROGRAMMING|KW  - C|KW  - UNIX|AB  - First line, with a comma|Café ─ \"quoted\"|CN  - LANGUAGES 42|ER  - |" ]' _ "$W/out"
check "ris export: one record per live article" test "$(grep -c '^TY  - JOUR' "$W/out")" = 2
check "export changes no file" test "$BEFORE" = "$(snapshot "$DATA")"
run --data-dir "$DATA" export --format bibtex --table magazine
check "a lookup table is csv or json only" bash -c '[ "$(cat "$1/rc")" = 2 ] && [ "$(head -1 "$1/err")" = "paginor: --table: a lookup table is written as csv or json" ]' _ "$W"

# ---- Import, round trip ---------------------------------------------------------------
D1="$W/d1"; D2="$W/d2"; mkdir "$D1" "$D2"
cat >"$W/in.csv" <<'CSVEOF'
Catalog_Group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary
Languages,7,Byte,3,1987,The C language,12,Kernighan,Programming,c,unix,,,,"Two lines
with ""quotes"", café"
,,Dr. Dobb's,12,1999,  Small tools  ,0451,Plauger,Tools,,,,,,
Languages,7,Byte,,,Untitled,,,Programming,,,,,,
CSVEOF
run --data-dir "$D1" import --format csv "$W/in.csv"
check "csv import exits 0" rc_is 0
check "csv import reports what it added" test "$(cat "$W/out")" = "$W/in.csv: 3 articles imported into $D1; added 2 magazines, 2 categories and 1 catalog"
check "articles stored as the entry form stores them (dbfread)" bash -c '
  diff <(DATA=$1 dbf_rows "$1/PAGNOR.DBF") - ' _ "$D1" <<'ROWS'
 LANGUAGES                7|BYTE|03-1987|THE C LANGUAGE|12|KERNIGHAN|PROGRAMMING|C|UNIX||||Two lines\nwith "quotes", café
 |DR. DOBB'S|12-1999|SMALL TOOLS|0451|PLAUGER|TOOLS||||||
 LANGUAGES                7|BYTE||UNTITLED|||PROGRAMMING||||||
ROWS
check "lookup tables gained the values (dbfread)" bash -c '
  [ "$(dbf_rows "$1/MAGAZINE.DBF" | tr "\n" ,)" = " BYTE, DR. DOBB'"'"'S," ] &&
  [ "$(dbf_rows "$1/CATEGORY.DBF" | tr "\n" ,)" = " PROGRAMMING, TOOLS," ] &&
  [ "$(dbf_rows "$1/CATALOG.DBF" | tr "\n" ,)" = "      7|LANGUAGES|," ]' _ "$D1"
for t in PAGNOR:PAGNOR PAGNOR:PAGNOR1 PAGNOR:PAGNOR2 PAGNOR:PAGNOR3 MAGAZINE:MAGAZINE CATEGORY:CATEGORY CATALOG:GRPCAT CATALOG:CATALOG; do
  check "index ${t#*:}.IND sound after the import" bash -c 'cd "$1" && "$2" "$3.DBF" "$4.IND" >/dev/null' _ "$D1" "$IXCHECK" "${t%%:*}" "${t#*:}"
done
check "no staging folder or journal left" bash -c '! ls "$1" | grep -q "PAGINOR\.\(IMP\|JNL\|JN\$\)"' _ "$D1"
# Lookup entries of their own: a described catalog, a magazine no article uses.
printf 'catalog_number,catalog_group,description\n7,Languages,All about languages\n12,Tools,Small t\xc3\xb6ols\n' >"$W/cat.csv"
run --data-dir "$D1" import --format csv --table catalog "$W/cat.csv"
check "catalog table import exits 0" rc_is 0
check "catalog table import: what it added" test "$(cat "$W/out")" = "$W/cat.csv: 2 entries read; added 0 magazines, 0 categories and 1 catalog to $D1"
check "catalog 7 kept, catalog 12 added with its description (dbfread)" test "$(dbf_rows "$D1/CATALOG.DBF" | tr '\n' ,)" = "      7|LANGUAGES|,     12|TOOLS|SMALL TÖOLS,"
printf 'magazine\nCompute!\n' >"$W/mag.csv"
run --data-dir "$D1" import --format csv --table magazine "$W/mag.csv"
check "magazine table import adds the unused magazine" test "$(dbf_rows "$D1/MAGAZINE.DBF" | tr '\n' ,)" = " BYTE, DR. DOBB'S, COMPUTE!,"
check "the lookup indexes are sound after a table import" bash -c 'cd "$1" && "$2" CATALOG.DBF GRPCAT.IND >/dev/null && "$2" CATALOG.DBF CATALOG.IND >/dev/null && "$2" MAGAZINE.DBF MAGAZINE.IND >/dev/null' _ "$D1" "$IXCHECK"
"$P" --data-dir "$D1" export --format csv -o "$W/e1.csv"
for t in magazine category catalog; do "$P" --data-dir "$D1" export --format csv --table $t -o "$W/e1.$t"; done
for t in magazine category catalog; do "$P" --data-dir "$D2" import --format csv --table $t "$W/e1.$t" >/dev/null; done
run --data-dir "$D2" import --format csv "$W/e1.csv"
check "round trip: import of the export exits 0" rc_is 0
"$P" --data-dir "$D2" export --format csv -o "$W/e2.csv"
for t in magazine category catalog; do "$P" --data-dir "$D2" export --format csv --table $t -o "$W/e2.$t"; done
check "round trip: same articles and summaries" cmp "$W/e1.csv" "$W/e2.csv"
check "round trip: same lookup entries" bash -c 'for t in magazine category catalog; do cmp "$1/e1.$t" "$1/e2.$t" || exit 1; done' _ "$W"
check "round trip: the same records (dbfread), in the order of the export" bash -c '
  diff <(dbf_rows "$1/PAGNOR.DBF" | sort) <(dbf_rows "$2/PAGNOR.DBF" | sort)' _ "$D1" "$D2"

# BibTeX from another reference manager.
cat >"$W/in.bib" <<'BIBEOF'
@string{ddj = "Dr. Dobb's Journal"}
@comment{exported by another program}
@Article{knuth74,
  author   = {Donald E. Knuth},
  title    = "Structured Programming with {go to} Statements",
  journal  = ddj,
  year     = 1974,
  month    = dec,
  pages    = {261--301},
  keywords = {Programming, goto; style},
  abstract = {Line one of the summary
Line two with M{\"u}ller and {\c c}a}
}
BIBEOF
D3="$W/d3"; mkdir "$D3"
run --data-dir "$D3" import --format bibtex "$W/in.bib"
check "a BibTeX title too long for its field is refused" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(head -1 "$1/err")" = "paginor: $2:5: entry knuth74: title: \"Structured Programming with go to Statements\" is 44 characters long; the field holds 40 (--truncate cuts it)" ]' _ "$W" "$W/in.bib"
run --data-dir "$D3" import --format bibtex --truncate "$W/in.bib"
check "bibtex import with --truncate exits 0" rc_is 0
check "bibtex fields mapped (dbfread)" test "$(dbf_rows "$D3/PAGNOR.DBF")" = " |DR. DOBB'S JOURNAL|12-1974|STRUCTURED PROGRAMMING WITH GO TO STATEM|261|DONALD E. KNUTH|PROGRAMMING|GOTO|STYLE||||Line one of the summary\nLine two with Müller and ça"

# ---- Refused input: message, exit code, every file as it was --------------------------
HEADER="catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary"
printf '%s\n' "catalog_group,magazine,issue_month,issue_year,page,author,category,key1,key2,key3,key4,key5,summary" ",Byte,,,,,,,,,,," >"$W/bad-missing.csv"
printf '%s\n' "$HEADER" ",,Byte,,,A TITLE FAR TOO LONG FOR THE FORTY CHARACTER FIELD,,,,,,,,," >"$W/bad-long.csv"
printf '%s\n' "$HEADER" ",,Byte,,,Price in €,,,,,,,,," >"$W/bad-char.csv"
printf '%s\n' "$HEADER" ",,Byte,13,,T,,,,,,,,," >"$W/bad-month.csv"
printf '%s\n' "$HEADER" ",,Byte,,,\"unclosed,,,,,,,,," >"$W/bad-quote.csv"
printf '@article{a1,\n  title = {Fine}\n}\n@article{a2,\n  title = {Broken,\n  year = 1990\n' >"$W/bad-entry.bib"
: >"$W/bad-empty.csv"
printf 'PK\003\004\000\000binary' >"$W/bad-binary.csv"
BEFORE=$(snapshot "$D1")
while IFS='|' read -r file format want_rc want_err; do
  run --data-dir "$D1" import --format "$format" "$W/$file"
  check "$file: exit code $want_rc" rc_is "$want_rc"
  check "$file: message" err_first "$want_err"
  check "$file: every file of the data directory byte-identical" test "$BEFORE" = "$(snapshot "$D1")"
done <<CASES
bad-missing.csv|csv|1|paginor: $W/bad-missing.csv:1: the column "title" is missing (magazine and title are required)
bad-long.csv|csv|1|paginor: $W/bad-long.csv:2: title: "A TITLE FAR TOO LONG FOR THE FORTY CHARACTER FIELD" is 50 characters long; the field holds 40 (--truncate cuts it)
bad-char.csv|csv|1|paginor: $W/bad-char.csv:2: title: the character "€" has no form in code page 437 (--replace writes ? for it)
bad-month.csv|csv|1|paginor: $W/bad-month.csv:2: issue_month: "13" is not a month (1 to 12)
bad-quote.csv|csv|1|paginor: $W/bad-quote.csv:2: a quoted field is not closed
bad-entry.bib|bibtex|1|paginor: $W/bad-entry.bib:5: entry a2: title: a brace is not closed
bad-empty.csv|csv|1|paginor: $W/bad-empty.csv: the file is empty
bad-binary.csv|csv|1|paginor: $W/bad-binary.csv:1: not a text file (a NUL byte)
CASES
run --data-dir "$D1" import --format csv --dry-run "$W/in.csv"
check "--dry-run of a file imported before counts its duplicates" bash -c '[ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 0 articles checked; 3 duplicates skipped; an import would add them to $3 with 0 magazines, 0 categories and 0 catalogs (nothing was written)" ]' _ "$W" "$W/in.csv" "$D1"
run --data-dir "$D1" import --format csv --dry-run --allow-duplicates "$W/in.csv"
check "--dry-run --allow-duplicates checks and writes nothing" bash -c '[ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 3 articles checked; an import would add them to $3 with 0 magazines, 0 categories and 0 catalogs (nothing was written)" ]' _ "$W" "$W/in.csv" "$D1"
check "--dry-run leaves every file as it was" test "$BEFORE" = "$(snapshot "$D1")"
# Duplicates within the file: the first of each is kept, letter case ignored;
# another page is another article.
printf '%s\n' "$HEADER" ",,Wired,3,1994,Same Title,12,,,,,,,,first" ",,WIRED,3,1994,same title,12,,,,,,,,again" \
  ",,Wired,3,1994,Same Title,13,,,,,,,,other page" ",,Wired,3,1994,Same Title,12,,,,,,,,third" >"$W/twice.csv"
run --data-dir "$D1" import --format csv --dry-run "$W/twice.csv"
check "--dry-run counts the duplicates within the file" bash -c '[ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 2 articles checked; 2 duplicates skipped; an import would add them to $3 with 1 magazine, 0 categories and 0 catalogs (nothing was written)" ]' _ "$W" "$W/twice.csv" "$D1"
# Catalogs by group and number: a number filed under another group, in the
# catalog table or on an earlier row, is refused before anything is written.
printf '%s\n' 'catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary' \
  'Hardware,0007,Byte,1,1990,Disks,1,A,Tools,,,,,,' >"$W/conflict1.csv"
printf '%s\n' 'catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary' \
  'Misc,2,Byte,1,1990,One,1,A,Tools,,,,,,' 'Hardware,02,Byte,1,1990,Two,2,A,Tools,,,,,,' >"$W/conflict2.csv"
run --data-dir "$D1" import --format csv "$W/conflict1.csv"
check "a catalog number of another group in the table is refused" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(head -1 "$1/err")" = "paginor: $2:2: catalog_number: catalog 7 is under \"LANGUAGES\" in the catalog table; this row names \"HARDWARE\"" ]' _ "$W" "$W/conflict1.csv"
run --data-dir "$D1" import --format csv "$W/conflict2.csv"
check "one number under two groups in the file is refused" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(head -1 "$1/err")" = "paginor: $2:3: catalog_number: catalog 2 is under \"MISC\" on line 2 and under \"HARDWARE\" on line 3" ]' _ "$W" "$W/conflict2.csv"
check "the refused catalogs leave every file as it was" test "$BEFORE" = "$(snapshot "$D1")"
run --data-dir "$D1" import --format csv --truncate --replace "$W/bad-long.csv"
check "--truncate cuts the value to its field" bash -c '[ "$(cat "$1/rc")" = 0 ] && dbf_rows "$2/PAGNOR.DBF" | tail -1 | grep -qF "|A TITLE FAR TOO LONG FOR THE FORTY CHARA|"' _ "$W" "$D1"
run --data-dir "$D1" import --format csv --replace "$W/bad-char.csv"
check "--replace writes ? for the character" bash -c '[ "$(cat "$1/rc")" = 0 ] && dbf_rows "$2/PAGNOR.DBF" | tail -1 | grep -qF "|PRICE IN ?|"' _ "$W" "$D1"

# A catalog of the earlier layout is neither exported nor imported into.
OLD="$W/old"; mkdir "$OLD"
(DATA=$OLD make_pagnor old '[{"MAGAZINE": "BYTE", "ART_TITLE": "OLD ONE"}]')
BEFORE=$(snapshot "$OLD")
run --data-dir "$OLD" import --format csv "$W/in.csv"
check "import into the earlier layout: exit 1" rc_is 1
check "import into the earlier layout: the message" err_first "paginor: PAGNOR.DBF is of the earlier layout; start paginor in the data directory once to update it"
run --data-dir "$OLD" export --format csv
check "export of the earlier layout: exit 1 and the message" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(head -1 "$1/err")" = "paginor: PAGNOR.DBF is of the earlier layout; start paginor in $2 once to update it" ]' _ "$W" "$OLD"
check "the earlier layout's files are left as they were" test "$BEFORE" = "$(snapshot "$OLD")"

# ---- An interrupted import -------------------------------------------------------------
BEFORE=$(snapshot "$D1")
mkdir "$D1/PAGINOR.IMP"; echo garbage >"$D1/PAGINOR.IMP/PAGNOR.DBF"
run --data-dir "$D1" export --format csv
check "an import cut off before its journal is undone" bash -c '[ "$(cat "$1/rc")" = 0 ] && [ ! -e "$2/PAGINOR.IMP" ]' _ "$W" "$D1"
check "... and the catalog is as before it" test "$BEFORE" = "$(snapshot "$D1")"
# Cut off after the journal, with the table already switched and the memo
# file and the indexes still in the staging folder.
mkdir "$D1/PAGINOR.IMP"
cp "$D2/PAGNOR.DBF" "$D1/PAGNOR.DBF"
for f in PAGNOR.DBT PAGNOR.IND PAGNOR1.IND PAGNOR2.IND PAGNOR3.IND; do cp "$D2/$f" "$D1/PAGINOR.IMP/$f"; done
printf 'PAGINOR IMPORT JOURNAL 1\n' >"$D1/PAGINOR.JNL"
for f in PAGNOR.DBF PAGNOR.DBT PAGNOR.IND PAGNOR1.IND PAGNOR2.IND PAGNOR3.IND; do printf '%s\t%s\n' $f $f >>"$D1/PAGINOR.JNL"; done
echo END >>"$D1/PAGINOR.JNL"
run --data-dir "$D1" export --format csv
check "an import cut off after its journal is finished" bash -c 'for f in PAGNOR.DBF PAGNOR.DBT PAGNOR.IND PAGNOR3.IND; do cmp "$1/$f" "$2/$f" || exit 1; done; [ ! -e "$1/PAGINOR.JNL" ] && [ ! -e "$1/PAGINOR.IMP" ]' _ "$D1" "$D2"
check "... and the export sees the finished import" cmp "$W/out" "$W/e2.csv"

# A real kill during a large import: the catalog holds all of it or none.
D4="$W/d4"; mkdir "$D4"
"$P" --data-dir "$D4" import --format csv "$W/in.csv" >/dev/null
$PY - "$W/many.csv" <<'PYEOF'
import csv, sys
w = csv.writer(open(sys.argv[1], "w", newline=""))
w.writerow("catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary".split(","))
for i in range(30000):
    w.writerow(["G%d" % (i % 9), str(i % 9 + 101), "MAG %d" % (i % 40), "5", "1995", "TITLE %d" % i, str(i % 900), "A", "C%d" % (i % 7), "", "", "", "", "", "summary %d" % i])
PYEOF
"$P" --data-dir "$D4" import --format csv "$W/many.csv" >/dev/null 2>&1 &
KILLED=$!
sleep 0.4; kill -9 $KILLED 2>/dev/null; wait $KILLED 2>/dev/null
run --data-dir "$D4" export --format csv
check "after a kill the catalog holds every article or none of the import" bash -c 'n=$($PY -c "import csv,sys; print(len(list(csv.reader(open(sys.argv[1], newline=\"\"))))-1)" "$1/out"); [ "$n" = 3 ] || [ "$n" = 30003 ]' _ "$W"
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do
  check "index $i.IND sound after the kill" bash -c 'cd "$1" && "$2" PAGNOR.DBF "$3.IND" >/dev/null' _ "$D4" "$IXCHECK" "$i"
done

# A few articles into a large catalog: the open indexes take the new keys.
D5="$W/d5"; mkdir "$D5"
"$P" --data-dir "$D5" import --format csv "$W/many.csv" >/dev/null
run --data-dir "$D5" import --format csv "$W/in.csv"
check "three articles into 30,000: exit 0" rc_is 0
for i in PAGNOR PAGNOR1 PAGNOR2 PAGNOR3; do
  check "index $i.IND sound after the small import" bash -c 'cd "$1" && "$2" PAGNOR.DBF "$3.IND" >/dev/null' _ "$D5" "$IXCHECK" "$i"
done
"$P" --data-dir "$D5" export --format csv --order 2 --limit "T" -o "$W/o2.csv"
check "order 2 export of the grown catalog is in title order" $PY - "$W/o2.csv" <<'PYEOF'
import csv, sys
t = [r[5] for r in list(csv.reader(open(sys.argv[1], newline="")))[1:]]
sys.exit(0 if len(t) == 30003 and t == sorted(t) and t[-1] == "UNTITLED" else print(len(t), t[-3:]) or 1)
PYEOF

# Out of memory (PAGINOR_HEAP_KB bounds export and import too): one line,
# exit 1, nothing changed.
BEFORE=$(snapshot "$D5")
PAGINOR_HEAP_KB=300 run --data-dir "$D5" import --format csv --allow-duplicates "$W/many.csv"
check "an import short of memory: exit 1 and one line" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(cat "$1/err")" = "paginor: not enough memory to import $2; nothing was imported" ]' _ "$W" "$W/many.csv"
check "... and the catalog is as it was" test "$BEFORE" = "$(snapshot "$D5")"
PAGINOR_HEAP_KB=300 run --data-dir "$D5" export --format json
check "an export short of memory: exit 1, one line, no output" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(wc -l <"$1/err")" = 1 ] && grep -q "^paginor: not enough memory to " "$1/err" && [ ! -s "$1/out" ]' _ "$W"
# A signal ends an import by rolling it back: nothing of it stays.
"$P" --data-dir "$D5" import --format csv --allow-duplicates "$W/many.csv" >"$W/out" 2>"$W/err" &
IMPORTING=$!
sleep 0.2; kill -TERM $IMPORTING 2>/dev/null; wait $IMPORTING; echo $? >"$W/rc"
check "an import ended by SIGTERM is rolled back or was done" bash -c 'rc=$(cat "$1/rc"); [ "$rc" = 143 ] || [ "$rc" = 0 ]' _ "$W"
check "... and leaves no staging folder or journal" bash -c '[ ! -e "$1/PAGINOR.IMP" ] && [ ! -e "$1/PAGINOR.JNL" ]' _ "$D5"
check "... and the catalog as it was, or with the import whole" bash -c '[ "$(cat "$1/rc")" = 0 ] || [ "$2" = "$3" ]' _ "$W" "$BEFORE" "$(snapshot "$D5")"

# ---- The catalog's own files are never an export target; standard input; numbers ------
BEFORE=$(snapshot "$D1")
for target in PAGNOR.DBF pagnor.dbt PAGNOR1.IND grpcat.ind CATALOG.DBF PAGNOR.RPT Editor.Hlp PAGINOR.LCK PAGINOR.JNL \
              PAGINOR.IMP "PAGINOR.IMP/PAGNOR.DBF" "$D1/Magazine.Dbf" "$D1/../$(basename "$D1")/CATEGORY.IND"; do
  (cd "$D1" && run export --format csv -o "$target")
  check "export -o $target is refused: exit 1, one line" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(wc -l <"$1/err")" = 1 ] &&
    grep -q "is a file of the catalog in $2; export writes only to a file of its own$" "$1/err"' _ "$W" "$D1"
done
ln -s "$D1/PAGNOR.DBF" "$W/link.csv"
run --data-dir "$D1" export --format csv -o "$W/link.csv"
check "export -o a link to the table is refused" rc_is 1
check "refused exports change no file" test "$BEFORE" = "$(snapshot "$D1")"
run --data-dir "$D1" export --format csv -o "$D1/out.csv"
check "an export of its own in the data directory is written" bash -c '[ "$(cat "$1/rc")" = 0 ] && [ -s "$2/out.csv" ]' _ "$W" "$D1"
rm -f "$D1/out.csv"
D6="$W/d6"; mkdir "$D6"
HDR=catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary
printf '%s\n,,Byte,,,From a pipe,7,,,,,,,,\n' "$HDR" | "$P" --data-dir "$D6" import --format csv - >"$W/out" 2>"$W/err"
check "import - reads standard input" bash -c '[ "$(dbf_rows "$1/PAGNOR.DBF")" = " |BYTE||FROM A PIPE|7||||||||" ] || { dbf_rows "$1/PAGNOR.DBF"; exit 1; }' _ "$D6"
"$P" --data-dir "$D6" import --format csv /dev/stdin <<<"$HDR"$'\n,,Byte,,,From stdin,,,,,,,,,' >"$W/out" 2>"$W/err"
check "import /dev/stdin reads it too" test "$(dbf_rows "$D6/PAGNOR.DBF" | wc -l)" = 2
mkfifo "$W/fifo"; (printf '%s\n,,Byte,,,From a fifo,,,,,,,,,\n' "$HDR" >"$W/fifo" &)
"$P" --data-dir "$D6" import --format csv "$W/fifo" >"$W/out" 2>"$W/err"
check "import of a named pipe" test "$(dbf_rows "$D6/PAGNOR.DBF" | wc -l)" = 3
BEFORE=$(snapshot "$D6")
printf '%s\n,,Byte,,,Long,12345,,,,,,,,\n' "$HDR" >"$W/num.csv"
run --data-dir "$D6" import --format csv --truncate "$W/num.csv"
check "--truncate does not cut a page number: refused" bash -c '[ "$(cat "$1/rc")" = 1 ] && grep -q "page.*\"12345\" has 5 digits; the field holds 4 (a number is never cut)" "$1/err"' _ "$W"
printf '%s\nMisc,1234567,Byte,,,Long,12,,,,,,,,\n' "$HDR" >"$W/num.csv"
run --data-dir "$D6" import --format csv --truncate "$W/num.csv"
check "--truncate does not cut a catalog number: refused" bash -c '[ "$(cat "$1/rc")" = 1 ] && grep -q "catalog_number.*\"1234567\" has 7 digits; the field holds 6 (a number is never cut)" "$1/err"' _ "$W"
check "refused imports change no file" test "$BEFORE" = "$(snapshot "$D6")"

# ---- The lock while the full screen runs, and --data-dir for the full screen -------------
printf '#!/bin/sh\nexec "%s" --data-dir "%s"\n' "$P" "$D1" >"$W/paginor-d1"; chmod +x "$W/paginor-d1"
PAGINOR="$W/paginor-d1"
app_start
app_menu
check "the full screen opened the catalog of --data-dir" test "$(app_recpos)" = "1/3"
check "... on its first article in order 1" title_is "UNTITLED"
BEFORE=$(snapshot "$D1")
run --data-dir "$D1" export --format csv
check "export refused while the full screen runs: exit 3" rc_is 3
check "export refused: the message" err_first "paginor: $D1 is in use by another Paginor run; export refused"
run --data-dir "$D1" import --format csv "$W/in.csv"
check "import refused while the full screen runs: exit 3" rc_is 3
check "import refused: the message" err_first "paginor: $D1 is in use by another Paginor run; import refused"
tmux -L "$SOCK" new-window -d -t app -n second "'$P' --data-dir '$D1'; echo \"[second \$?]\"; sleep 3600"
check_soon "a second full screen says so and exits 3" bash -c 'tmux -L "$1" capture-pane -p -t app:second | grep -qx "\[second 3\]"' _ "$SOCK"
check "... in one line" bash -c '[ "$(tmux -L "$1" capture-pane -p -J -t app:second | grep -v "^$" | head -1)" = "paginor: $2 is in use by another Paginor run; not started" ]' _ "$SOCK" "$D1"
check "refused runs change no file" test "$BEFORE" = "$(snapshot "$D1")"
check "the full screen ends with 0" test "$(app_quit)" = 0
run --data-dir "$D1" export --format csv
check "export runs once the full screen has ended" rc_is 0
finish

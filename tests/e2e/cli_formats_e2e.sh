#!/bin/bash
# The exchange formats against the programs that read them: a catalog of
# hostile values (braces, backslashes, the LaTeX specials, dashes and quotes,
# accented letters, separators inside quick keys, summary lines that look
# like RIS tags) exported as BibTeX (through bibtex with the plain style,
# pdflatex, pybtex, bibtexparser and bibutils' bib2xml), RIS (bibutils' ris2xml), CSL-JSON and JSON (Python's
# json), CSV (Python's csv); every format imported again gives the same
# catalog. Then files as reference managers and spreadsheets write them:
# BibTeX with LaTeX, RIS, CSL-JSON, CSV with ; and extra columns; and the
# refusals, each leaving every file as it was.
source "$(dirname "$0")/app_lib.sh" "${1:-}"

P="$PAGINOR"
export PY; export -f dbf_rows
W=$(mktemp -d /tmp/paginor-formats-e2e.XXXXXX)
trap 'cleanup; rm -rf "$W"' EXIT
snapshot() { (cd "$1" && find . -type f ! -name PAGINOR.LCK -print0 | sort -z | xargs -0 -r sha256sum); }
run() { "$P" "$@" >"$W/out" 2>"$W/err" </dev/null; echo $? >"$W/rc"; }
rc_is() { [ "$(cat "$W/rc")" = "$1" ]; }
err_first() { [ "$(head -1 "$W/err")" = "$1" ]; }
have() { command -v "$1" >/dev/null 2>&1; }

# ---- A catalog of hostile values ---------------------------------------------------------
$PY - "$W/hostile.csv" <<'PYEOF'
import csv, sys
cols = ["catalog_group", "catalog_number", "magazine", "issue_month", "issue_year", "title", "page", "author",
        "category", "key1", "key2", "key3", "key4", "key5", "summary"]
rows = [
  ["LANGUAGES", "42", "C USERS {JOURNAL}", "3", "1987", "INT MAIN() {", "12", "KERNIGHAN AND RITCHIE",
   "PROGRAMMING", "C", "A,B", "C;D", "", "", "int main() {\n  return 0;\n}\nAT&T 50% $5 #1 a_b ~x^2 back\\slash"],
  ["", "", "BYTE", "11", "1990", "}{ UNBALANCED }}", "7", "O'BRIEN", "HARDWARE", "", "", "", "", "",
   "ER  - not the end\n  TY  - nor a start\n\nA paragraph after an empty line\n \tindented"],
  ["TOOLS & MORE", "7", "DR. DOBB'S #1", "", "1974", "AT&T SAVES 50% ON $5 #1 A_B", "261", "KNUTH, DONALD E.",
   "STYLE", "GOTO", "", "", "", "", "100% {of} \\textbf{it} -- and --- ``this'' `that'"],
  ["", "", "C:\\DOS\\", "12", "", "DASHES -- --- ``Q'' `X' ~ ^", "", "", "", "", "", "", "", "", ""],
  ["ÜBER", "999999", "CAFÉ MÜLLER", "1", "1999", "ÇA VA, ÉTÉ à LA PLAGE", "1", "JOSÉ NUÑEZ", "LÄNDER",
   "STRASSE", "", "", "", "", "Über straße, déjà vu, Æble"],
  ["", "", "PLAIN", "", "", "NOTHING ELSE", "", "", "", "", "", "", "", "", ""],
]
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    w.writerow(cols)
    w.writerows(rows)
PYEOF
D0="$W/d0"; mkdir "$D0"
run --data-dir "$D0" import --format csv "$W/hostile.csv"
check "the hostile catalog imports" rc_is 0
N=6
"$P" --data-dir "$D0" export --format csv -o "$W/e0.csv"

# ---- Round trips: every format, imported again, gives the same articles -------------------
for fmt in bibtex ris json csl-json csv; do
  run --data-dir "$D0" export --format $fmt -o "$W/cat.$fmt"
  check "$fmt: export exits 0" rc_is 0
  mkdir "$W/rt-$fmt"
  run --data-dir "$W/rt-$fmt" import --format $fmt "$W/cat.$fmt"
  check "$fmt: its export imports again" bash -c '[ "$(cat "$1/rc")" = 0 ] && grep -q "^$1/cat.$2: '$N' articles imported" "$1/out"' _ "$W" "$fmt"
  "$P" --data-dir "$W/rt-$fmt" export --format csv -o "$W/rt-$fmt.csv"
  check "$fmt: round trip, every field of every article the same" cmp "$W/e0.csv" "$W/rt-$fmt.csv"
done

# ---- BibTeX through bibtex, pdflatex and pybtex ------------------------------------------------
cp "$W/cat.bibtex" "$W/cat.bib"
if have bibtex && have pdflatex; then
  cat >"$W/cite.tex" <<'TEXEOF'
\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage[utf8]{inputenc}
\begin{document}
\nocite{*}
\bibliographystyle{plain}
\bibliography{cat}
\end{document}
TEXEOF
  (cd "$W" && pdflatex -interaction=nonstopmode -halt-on-error cite >/dev/null 2>&1)
  (cd "$W" && bibtex cite >"$W/bibtex.out" 2>&1; echo $? >"$W/bibtex.rc")
  check "bibtex (plain style) reads the export without an error message" bash -c '
    [ "$(cat "$1/bibtex.rc")" -le 1 ] && ! grep -q "error message" "$1/bibtex.out" && ! grep -qi "expecting" "$1/cite.blg"' _ "$W"
  check "bibtex: one bibliography item per article" test "$(grep -c '^\\bibitem' "$W/cite.bbl")" = $N
  (cd "$W" && pdflatex -interaction=nonstopmode -halt-on-error cite >"$W/latex.out" 2>&1; echo $? >"$W/latex.rc")
  check "pdflatex typesets the bibliography without an error" bash -c '[ "$(cat "$1/latex.rc")" = 0 ] && ! grep -q "^!" "$1/cite.log"' _ "$W"
else
  echo "SKIP: bibtex and pdflatex (texlive-latex-base) are not installed"
fi
check "pybtex reads the whole export; every field of every entry typesets under pdflatex" $PY - "$W/cat.bib" "$W/fields.tex" <<'PYEOF'
import sys, shutil, subprocess, os
from pybtex.database import parse_file
db = parse_file(sys.argv[1], bib_format="bibtex")
assert len(db.entries) == 6, len(db.entries)
assert db.entries["kernighan1987int"].fields["catalognumber"] == "42"
people = db.entries["kernighan1987int"].persons["author"]
assert [str(p) for p in people] == ["KERNIGHAN", "RITCHIE"], people
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("\\documentclass{article}\\usepackage[T1]{fontenc}\\usepackage[utf8]{inputenc}\\begin{document}\n")
    for key, e in db.entries.items():
        for name, value in e.fields.items():
            f.write("\\noindent %s: %s\\par\n" % (name, value))
        for role, ps in e.persons.items():
            f.write("\\noindent %s: %s\\par\n" % (role, " and ".join(str(p) for p in ps)))
    f.write("\\end{document}\n")
if shutil.which("pdflatex"):
    d = os.path.dirname(sys.argv[2])
    r = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "fields"], cwd=d,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert r.returncode == 0, open(os.path.join(d, "fields.log"), errors="replace").read()[-2000:]
PYEOF

check "bibtexparser reads every entry apart, with every field" $PY - "$W/cat.bib" <<'PYEOF'
import sys, bibtexparser
from bibtexparser.bparser import BibTexParser
db = bibtexparser.load(open(sys.argv[1], encoding="utf-8"), parser=BibTexParser(common_strings=True))
assert len(db.entries) == 6, [e["ID"] for e in db.entries]
e = {x["ID"]: x for x in db.entries}["kernighan1987int"]
assert e["catalognumber"] == "42" and e["pages"] == "12" and e["month"] == "March", e
PYEOF
check "bib2xml (bibutils) reads every entry of the BibTeX export" $PY - "$W/cat.bib" <<'PYEOF'
import subprocess, sys, xml.etree.ElementTree as ET
xml = subprocess.run(["bib2xml", sys.argv[1]], capture_output=True, check=True).stdout
mods = ET.fromstring(xml).findall("{http://www.loc.gov/mods/v3}mods")
assert len(mods) == 6, len(mods)
PYEOF

# ---- RIS through bibutils; CSL-JSON and JSON through Python's json ------------------------------
check "ris2xml reads every record, one author an AU line" $PY - "$W/cat.ris" <<'PYEOF'
import subprocess, sys, xml.etree.ElementTree as ET
xml = subprocess.run(["ris2xml", sys.argv[1]], capture_output=True, check=True).stdout
ns = {"m": "http://www.loc.gov/mods/v3"}
mods = ET.fromstring(xml).findall("m:mods", ns)
assert len(mods) == 6, len(mods)
first = [m for m in mods if m.find("m:titleInfo/m:title", ns).text == "INT MAIN() {"][0]
names = [" ".join(p.text for p in n.findall("m:namePart", ns)) for n in first.findall("m:name", ns)]
assert names == ["KERNIGHAN", "RITCHIE"], names
PYEOF
check "ris: the catalog as CN, the summary's lines kept, no C1/C2" bash -c '
  tr -d "\r" <"$1" | grep -qx "CN  - LANGUAGES 42" && ! grep -q "^C[12]  -" "$1" &&
  tr -d "\r" <"$1" | grep -qx "AB  - ER  - not the end" && tr -d "\r" <"$1" | grep -qx "   TY  - nor a start" &&
  tr -d "\r" <"$1" | grep -qx "  return 0;"' _ "$W/cat.ris"
check "csl-json as Zotero and Pandoc read it" $PY - "$W/cat.csl-json" <<'PYEOF'
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))
assert len(items) == 6
by = {i["title"]: i for i in items}
a = by["INT MAIN() {"]
assert a["type"] == "article-magazine" and a["title"] == "INT MAIN() {", a
assert a["container-title"] == "C USERS {JOURNAL}"
assert a["author"] == [{"family": "KERNIGHAN"}, {"family": "RITCHIE"}], a["author"]
assert a["issued"] == {"date-parts": [[1987, 3]]}, a["issued"]
assert a["page"] == "12" and a["call-number"] == "LANGUAGES 42"
assert a["keyword"] == "PROGRAMMING; C; A,B; C;D" or a["keyword"].startswith("PROGRAMMING"), a["keyword"]
assert by["\u00c7A VA, \u00c9T\u00c9 \u00e0 LA PLAGE"]["author"] == [{"family": "NUÑEZ", "given": "JOSÉ"}], items[4]["author"]
assert by["AT&T SAVES 50% ON $5 #1 A_B"]["author"] == [{"literal": "KNUTH, DONALD E."}], items[2]["author"]
PYEOF
check "json: the CSV's columns as keys" $PY -c '
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))
k = [i for i in items if i["title"] == "INT MAIN() {"]
assert len(items) == 6 and k[0]["key2"] == "A,B" and k[0]["key3"] == "C;D"' "$W/cat.json"

# ---- Files as reference managers write them --------------------------------------------------
printf '%s\r\n' "TY  - JOUR" "T1  - Sorting in Linear Time" "A1  - Doe, Jane" "A1  - Roe, R." \
  "JF  - Byte" "JA  - BYTE" "Y1  - 1992/04/01/" "SP  - 33" "EP  - 40" "N2  - First line of the abstract" \
  "second line" "KW  - Algorithms" "KW  - sort" "DO  - 10.1000/x" "VL  - 17" "ER  - " "" \
  "TY  - MGZN" "TI  - Another" "AU  - Poe" "T2  - PC Mag" "PY  - 1993" "DA  - 1993/11/02" "VL  - 3" "ER  - " >"$W/zotero.ris"
D1="$W/d1"; mkdir "$D1"
run --data-dir "$D1" import --format ris "$W/zotero.ris"
check "RIS of a reference manager: imported, the tags it cannot keep named once" bash -c '
  [ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 2 articles imported into $3; added 2 magazines, 1 category and 0 catalogs; ignored: DO in 1 record, VL in 2 records" ]' _ "$W" "$W/zotero.ris" "$D1"
check "RIS fields mapped (dbfread)" test "$(dbf_rows "$D1/PAGNOR.DBF")" = " |BYTE|04-1992|SORTING IN LINEAR TIME|33|DOE, JANE AND ROE, R.|ALGORITHMS|SORT|||||First line of the abstract\\nsecond line
 |PC MAG|11-1993|ANOTHER||POE|||||||"

cat >"$W/zotero.json" <<'JSONEOF'
[
  {"id": "http://zotero.org/1", "type": "article-journal", "title": "Caf\u00e9 \u201cquoted\u201d \u2014 dash",
   "container-title": "Byte", "author": [{"family": "M\u00fcller", "given": "Hans"}, {"family": "Beethoven", "given": "Ludwig", "non-dropping-particle": "van"}],
   "issued": {"date-parts": [["1985", "6", "1"]]}, "page": "12-15", "abstract": "Two\nlines", "keyword": "Music, History",
   "DOI": "10.1/x", "volume": "4"}
]
JSONEOF
D2="$W/d2"; mkdir "$D2"
run --data-dir "$D2" import --format csl-json --truncate "$W/zotero.json"
check "CSL-JSON of Zotero imported; typographic characters as ASCII, counted" bash -c '
  [ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 1 article imported into $3; added 1 magazine, 1 category and 0 catalogs; ignored: DOI in 1 item, volume in 1 item; 3 typographic characters written as ASCII" ]' _ "$W" "$W/zotero.json" "$D2"
check "CSL-JSON fields mapped (dbfread)" test "$(dbf_rows "$D2/PAGNOR.DBF")" = " |BYTE|06-1985|CAFÉ \"QUOTED\" -- DASH|12|HANS MÜLLER AND LUDWIG VAN BEE|MUSIC|HISTORY|||||Two\\nlines"

cat >"$W/latex.bib" <<'BIBEOF'
@article{accents,
  journaltitle = {Na{\"\i}ve \textbf{Bold} {\em Emph}},
  title = {\'Ecole -- ``Quoted'' {\c C}a \"u\ss{} \`a \^{o} \~n},
  author = {Fran\c{c}ois and M{\"u}ller},
  date = {1992-04},
  doi = {10.1/x}, volume = {3},
  keywords = {Caf\'e; {Semi;colon}}
}
@article{second, journal = {X}, title = {Y}, volume = 4}
BIBEOF
D3="$W/d3"; mkdir "$D3"
run --data-dir "$D3" import --format bibtex "$W/latex.bib"
check "BibTeX with LaTeX: imported, the fields it cannot keep named once" bash -c '
  [ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 2 articles imported into $3; added 2 magazines, 1 category and 0 catalogs; ignored: doi in 1 entry, volume in 2 entries; 3 typographic characters written as ASCII" ]' _ "$W" "$W/latex.bib" "$D3"
check "accents, formatting, dashes and TeX quotes read as text (dbfread)" test "$(dbf_rows "$D3/PAGNOR.DBF" | head -1)" = " |NAïVE BOLD EMPH|04-1992|ÉCOLE - \"QUOTED\" ÇA Üß à ô Ñ||FRANÇOIS AND MÜLLER|CAFÉ|SEMI;COLON|||||"

# ---- Spreadsheets ----------------------------------------------------------------------------------
printf '%s\r\n' "MAGAZINE;ART_TITLE;DATE;CATALOG_ID;Notes;page" "Byte;Semi colons;03-1987;LANGUAGES 42;x;12" ";;;;;" \
  $'PC World;Caf\xc3\xa9 u\xcc\x88ber\xc2\xa0all;;;;' ";;;;;" >"$W/excel.csv"
D4="$W/d4"; mkdir "$D4"
run --data-dir "$D4" import --format csv --delimiter ';' "$W/excel.csv"
check "CSV with ;, the table's field names, an extra column and empty rows" bash -c '
  [ "$(cat "$1/rc")" = 0 ] && [ "$(cat "$1/out")" = "$2: 2 articles imported into $3; added 2 magazines, 0 categories and 1 catalog; 2 empty rows skipped; ignored column: Notes; 1 typographic character written as ASCII" ]' _ "$W" "$W/excel.csv" "$D4"
check "decomposed letters composed, the non-breaking space a blank (dbfread)" test "$(dbf_rows "$D4/PAGNOR.DBF")" = " LANGUAGES               42|BYTE|03-1987|SEMI COLONS|12||||||||
 |PC WORLD||CAFÉ ÜBER ALL|||||||||"
BEFORE=$(snapshot "$D4")
run --data-dir "$D4" import --format csv "$W/excel.csv"
check "a header read with the wrong separator: the hint" err_first "paginor: $W/excel.csv:1: the column \"magazine\" is missing (magazine and title are required); the header's cells are separated by ';': try --delimiter ';'"
check "... and every file as it was" test "$BEFORE" = "$(snapshot "$D4")"
run --data-dir "$D4" export --format csv --bom --delimiter tab
check "--bom and --delimiter tab on export" $PY -c '
import csv, sys
t = open(sys.argv[1], "rb").read()
assert t.startswith(b"\xef\xbb\xbf")
rows = list(csv.reader(t.decode("utf-8-sig").splitlines(), delimiter="\t"))
assert rows[0][0] == "catalog_group" and rows[1][5] == "SEMI COLONS", rows' "$W/out"

# ---- Refusals: one form of message, every file as it was -------------------------------------------
printf '@article{k1,\n  title = {Fine},\n  journal = {X \\foo{y}}\n}\n' >"$W/unknown.bib"
printf 'magazine,title\nByte,"A\aBELL IN A TITLE FAR TOO LONG FOR ITS FIELD"\n' >"$W/bell.csv"
printf 'TY  - JOUR\nTI  - T\nSP  - xii\nER  - \n' >"$W/page.ris"
printf '[\n  {"magazine": "X",\n   "title": ["a list"]}\n]\n' >"$W/list.json"
printf '[{"title": "T", "container-title": "M",\n "issued": {"date-parts": [[87]]}}]\n' >"$W/year.csl"
BEFORE=$(snapshot "$D4")
while IFS='|' read -r file format want; do
  run --data-dir "$D4" import --format "$format" "$W/$file"
  check "$file: exit 1" rc_is 1
  check "$file: message" err_first "$want"
  check "$file: every file byte-identical" test "$BEFORE" = "$(snapshot "$D4")"
done <<CASES
unknown.bib|bibtex|paginor: $W/unknown.bib:3: entry k1: journal: the LaTeX command \\foo has no text form
bell.csv|csv|paginor: $W/bell.csv:2: title: the character "\\x07" has no form in code page 437 (--replace writes ? for it)
page.ris|ris|paginor: $W/page.ris:3: SP: "xii" is not a page number (digits only)
list.json|json|paginor: $W/list.json:2: title: not a text
year.csl|csl-json|paginor: $W/year.csl:1: issued: "87" is not a year (four digits)
missing.csv|csv|paginor: $W/missing.csv: cannot be read: File not found
CASES
run --data-dir "$D0" export --format bibtex -o /dev/full
check "a full device: the export says so" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(cat "$1/err")" = "paginor: /dev/full: cannot be written: the device is full (no space left)" ]' _ "$W"
"$P" --data-dir "$D0" export --format ris >/dev/full 2>"$W/err"; echo $? >"$W/rc"
check "a full standard output: the export says so" bash -c '[ "$(cat "$1/rc")" = 1 ] && [ "$(cat "$1/err")" = "paginor: standard output cannot be written: the device is full (no space left)" ]' _ "$W"

finish

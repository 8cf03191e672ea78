#!/bin/bash
# cmake --install into a scratch prefix: the files it puts there, the manual
# pages rendered without a warning (and naming every setting the program
# reads), the version, and the installed program finding its shipped files
# from where it was installed: an import into a new data directory and the
# full screen in one that lacks them copy the report forms and EDITOR.HLP,
# so that Reports finds its forms.
source "$(dirname "$0")/app_lib.sh" "${1:-}"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

PREFIX=$(mktemp -d /tmp/paginor-install-e2e.XXXXXX)
trap 'cleanup; rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >"$PREFIX.log" 2>&1 || { cat "$PREFIX.log"; die "cmake --install failed"; }
rm -f "$PREFIX.log"

# ---- The files ------------------------------------------------------------------------
check "bin/paginor" test -x "$PREFIX/bin/paginor"
check "bin/paginor-ixcheck" test -x "$PREFIX/bin/paginor-ixcheck"
shipped=$(cd "$ROOT/data" && ls)
check "share/paginor holds the files of data/" test "$(cd "$PREFIX/share/paginor" && ls)" = "$shipped"
for f in $shipped; do
  check "share/paginor/$f is data/$f" cmp -s "$ROOT/data/$f" "$PREFIX/share/paginor/$f"
done
for c in paginor paginor-ixcheck; do
  check "bash completion of $c" grep -q "complete -F _paginor.* $c\$" "$PREFIX/share/bash-completion/completions/$c"
done
VERSION=$(sed -n 's/^project(paginor VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")
check "--version prints the project's version" test "$("$PREFIX/bin/paginor" --version)" = "paginor $VERSION"

# ---- The manual pages -----------------------------------------------------------------
for page in paginor paginor-ixcheck; do
  man1="$PREFIX/share/man/man1/$page.1"
  check "$page.1 installed" test -f "$man1"
  check "$page.1: groff -man -ww warns of nothing" test -z "$(groff -man -ww -z "$man1" 2>&1)"
  out=$(MANWIDTH=80 man --warnings -l "$man1" 2>"$PREFIX/man.err")
  check "$page.1: man -l --warnings warns of nothing" test ! -s "$PREFIX/man.err"
  [ -s "$PREFIX/man.err" ] && cat "$PREFIX/man.err" >&2
  check "$page.1: no line wider than 80" test "$(wc -L <<<"$out")" -le 80
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    check "$page.1: section $section" grep -q "^$section\$" <<<"$out"
  done
  check "$page.1: the version in the footer" grep -q "paginor $VERSION" <<<"$out"
done
man_text=$(MANWIDTH=80 man -l "$PREFIX/share/man/man1/paginor.1" 2>/dev/null)
check "paginor.1: the commands" bash -c 'grep -q "^COMMANDS" <<<"$1" && grep -q "^   export" <<<"$1" && grep -q "^   import" <<<"$1"' _ "$man_text"
# Every setting the program reads (the platform's PAGINOR_ settings, and the
# variables it takes from the environment itself) is in ENVIRONMENT.
settings=$(grep -rhoE 'Setting(Number)?\("[A-Z_0-9]+"' "$ROOT"/platform/*.cpp | sed 's/.*("/PAGINOR_/; s/"$//' | sort -u)
check "settings found in the sources" test "$(wc -w <<<"$settings")" -ge 7
environment=$(sed -n '/^ENVIRONMENT/,/^FILES/p' <<<"$man_text")
for v in $settings PAGINOR_PRINTER2 PAGINOR_PRINTER3 PAGINOR_PRINTER4 NO_COLOR COUNTRY ESCDELAY; do
  check "ENVIRONMENT names $v" grep -qw -- "$v" <<<"$environment"
done
for v in $(grep -rhoE 'getenv\("[A-Z_0-9]+"\)' "$ROOT"/{app,exchange,platform,runtime,table,index,memo,vfile,screen,form,picker,browse,editor,report}/*.cpp | sed 's/getenv("//; s/")//' | sort -u); do
  case $v in TERM) continue ;; esac  # read by the terminal library
  check "ENVIRONMENT names $v (read with getenv)" grep -qw -- "$v" <<<"$environment"
done

# ---- Shipped files reach new data directories -------------------------------------------
CSV="$PREFIX/articles.csv"
printf '%s\r\n' \
  "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary" \
  "LANGUAGES,42,BYTE,03,1987,THE C LANGUAGE,12,KERNIGHAN,PROGRAMMING,C,UNIX,,,,A summary" >"$CSV"
# A dry run writes nothing, not even the shipped files.
DRY="$PREFIX/dry"; mkdir "$DRY"
"$PREFIX/bin/paginor" --data-dir "$DRY" import --format csv --dry-run "$CSV" >/dev/null 2>&1
check "dry-run import: exit 0" test $? = 0
check "dry-run import: no shipped file copied" test -z "$(cd "$DRY" && ls | grep -E '\.RPT$|EDITOR\.HLP')"
# The import into a new data directory: the forms and the help file come along.
NEW="$PREFIX/new"; mkdir "$NEW"
"$PREFIX/bin/paginor" --data-dir "$NEW" import --format csv "$CSV" >/dev/null 2>&1
check "import into a new directory: exit 0" test $? = 0
for f in $shipped; do
  check "import copied $f" cmp -s "$ROOT/data/$f" "$NEW/$f"
done
check "no work file left" test ! -e "$NEW/PAGINOR.\$\$C"
# A form of the user's in another letter case is kept.
echo "the user's form" >"$DATA/pagnor.rpt"
"$PREFIX/bin/paginor" --data-dir "$DATA" import --format csv "$CSV" >/dev/null 2>&1
check "the user's pagnor.rpt kept" test "$(cat "$DATA/pagnor.rpt")" = "the user's form"
check "no PAGNOR.RPT beside it" test "$(cd "$DATA" && ls | grep -ci '^pagnor\.rpt$')" = 1
rm -f "$DATA"/*.RPT "$DATA"/*.rpt "$DATA/EDITOR.HLP"

# The installed full screen in a data directory without forms: it copies them,
# and Reports goes on to the report type instead of "Report file missing".
PAGINOR="$PREFIX/bin/paginor"
app_start
app_wait "EXIT" 30
app_menu
for f in $shipped; do
  check "full screen copied $f" cmp -s "$ROOT/data/$f" "$DATA/$f"
done
app_cmd R
app_wait "COMPRESSED mode"
app_keys Enter
app_wait "Report Type"
check "Reports does not answer Report file missing" bash -c '! grep -qF "Report file missing" <<<"$1"' _ "$(app_screen)"
app_esc
app_wait "Output to:"
app_esc
app_menu
check "exit code 0" test "$(app_quit)" = 0

finish

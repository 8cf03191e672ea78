#!/bin/bash
# The bash completion of paginor and paginor-ixcheck, run by bash-completion
# itself: the words offered after each part of a command line.
#
#   bash dist/tests/completion_test.sh [COMPLETION-FILE]
set -u
FILE=${1:-$(dirname "$0")/../paginor.bash-completion}
[ -f /usr/share/bash-completion/bash_completion ] || { echo "FAIL: bash-completion is not installed" >&2; exit 1; }
source /usr/share/bash-completion/bash_completion
source "$FILE"
SCRATCH=$(mktemp -d /tmp/paginor-completion.XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT
mkdir "$SCRATCH/articles" "$SCRATCH/archive"
touch "$SCRATCH/a.csv" "$SCRATCH/b.bib" "$SCRATCH/c.txt" "$SCRATCH/PAGNOR.DBF" "$SCRATCH/PAGNOR.IND"
cd "$SCRATCH"

FAILS=0
# The words offered for a command line whose last word is being typed,
# sorted and joined by blanks.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local spec
  spec=$(complete -p "$1") || return 1
  spec=${spec#*-F }
  spec=${spec%% *}
  "$spec" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort -f | tr '\n' ' ' | sed 's/ $//'
}
expect() {  # expect "words offered" command words...
  local want=$1; shift
  local got; got=$(offered "$@")
  if [ "$got" = "$want" ]; then echo "ok: $* -> $want"; else echo "FAIL: $*: offered \"$got\", expected \"$want\"" >&2; FAILS=$((FAILS + 1)); fi
}

expect "--data-dir --help --version export import" paginor ""
expect "export" paginor ex
expect "--data-dir" paginor --d
expect "archive articles" paginor --data-dir ar
expect "bibtex csl-json csv json ris" paginor export --format ""
expect "bibtex csl-json csv json ris" paginor import --format ""
expect "bibtex csl-json csv json ris" paginor --data-dir articles import --dry-run --format ""
expect "tab" paginor import --delimiter t
expect "1 2 3 4" paginor export --order ""
expect "catalog category magazine" paginor export --table ""
expect "--deleted --delimiter" paginor export --format csv --de
expect "--delimiter --dry-run" paginor import --d
# Files of the formats, and folders to go into.
expect "a.csv archive articles b.bib" paginor import --format csv ""
expect "" paginor export --limit ""
expect "archive articles PAGNOR.DBF" paginor-ixcheck ""
expect "archive articles PAGNOR.IND" paginor-ixcheck PAGNOR.DBF ""

if [ "$FAILS" -ne 0 ]; then echo "$FAILS check(s) failed" >&2; exit 1; fi
echo "all checks passed"

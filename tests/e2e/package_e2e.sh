#!/bin/bash
# cpack -G DEB from the build directory: the package's name, version (the
# project's), control fields and Depends (the packages of the shared
# libraries the program links, as dpkg-shlibdeps found them), its contents
# under /usr, and the program unpacked from it running in a new data
# directory with the shipped files found under its own usr/share/paginor.
set -u
BUILD=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
FAILS=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; FAILS=$((FAILS + 1)); fi
}
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (dpkg-dev)" >&2; exit 1; }
done
SCRATCH=$(mktemp -d /tmp/paginor-package-e2e.XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

start=$SECONDS
if ! cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1; then
  cat "$SCRATCH/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
echo "cpack took $((SECONDS - start)) s"

VERSION=$(sed -n 's/^project(paginor VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")
ARCH=$(dpkg --print-architecture)
DEB="$SCRATCH/out/paginor_${VERSION}_${ARCH}.deb"
check "the package is paginor_${VERSION}_${ARCH}.deb" test -f "$DEB"
[ -f "$DEB" ] || exit 1

field() { dpkg-deb -f "$DEB" "$1"; }
check "Package: paginor" test "$(field Package)" = paginor
check "Version: $VERSION" test "$(field Version)" = "$VERSION"
check "Architecture: $ARCH" test "$(field Architecture)" = "$ARCH"
check "Maintainer: a name and an address" bash -c '[[ $1 =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]]' _ "$(field Maintainer)"
check "Section: utils" test "$(field Section)" = utils
check "Description: the summary line" test "$(field Description | head -1)" = "full-screen cataloger of magazine articles"
check "Description: a long description" test "$(field Description | wc -l)" -ge 3
# Depends: the package of every shared library the program links.
depends=$(field Depends)
echo "Depends: $depends"
# The package names of Depends, one a line (versions and alternatives cut).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
depends_on() { grep -qxF -- "$1" <<<"$depends_names"; }
for lib in $(ldd "$BUILD/paginor" | awk '$3 ~ /^\// { print $3 }'); do
  pkg=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] || pkg=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] || continue
  check "Depends names $pkg (for $(basename "$lib"))" depends_on "$pkg"
done
check "Depends names libncursesw6" depends_on libncursesw6

# Contents: everything under /usr.
contents=$(dpkg-deb -c "$DEB" | awk '{ print $6 }')
check "every file is under ./usr/" test -z "$(grep -v '^\./$' <<<"$contents" | grep -v '^\./usr/')"
for f in usr/bin/paginor usr/bin/paginor-ixcheck usr/share/man/man1/paginor.1 usr/share/man/man1/paginor-ixcheck.1 \
         usr/share/bash-completion/completions/paginor usr/share/bash-completion/completions/paginor-ixcheck; do
  check "contains /$f" grep -qx "\./$f" <<<"$contents"
done
for f in $(cd "$ROOT/data" && ls); do
  check "contains /usr/share/paginor/$f" grep -qx "\./usr/share/paginor/$f" <<<"$contents"
done

# The unpacked program runs, and finds its shipped files beside itself.
dpkg-deb -x "$DEB" "$SCRATCH/root"
check "unpacked: --version" test "$("$SCRATCH/root/usr/bin/paginor" --version)" = "paginor $VERSION"
printf '%s\r\n' \
  "catalog_group,catalog_number,magazine,issue_month,issue_year,title,page,author,category,key1,key2,key3,key4,key5,summary" \
  "LANGUAGES,42,BYTE,03,1987,THE C LANGUAGE,12,KERNIGHAN,PROGRAMMING,C,UNIX,,,,A summary" >"$SCRATCH/a.csv"
mkdir "$SCRATCH/data"
"$SCRATCH/root/usr/bin/paginor" --data-dir "$SCRATCH/data" import --format csv "$SCRATCH/a.csv" >/dev/null 2>&1
check "unpacked: import exit 0" test $? = 0
for f in $(cd "$ROOT/data" && ls); do
  check "unpacked: import copied $f" cmp -s "$ROOT/data/$f" "$SCRATCH/data/$f"
done
check "unpacked: the index is sound" "$SCRATCH/root/usr/bin/paginor-ixcheck" "$SCRATCH/data/PAGNOR.DBF" "$SCRATCH/data/PAGNOR.IND"

if [ "$FAILS" -ne 0 ]; then echo "$FAILS check(s) failed" >&2; exit 1; fi
echo "all checks passed"

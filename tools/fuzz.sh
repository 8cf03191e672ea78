#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz: the table reader with its memo file,
# the index engine with its table, a report form run over a small table)
# with clang, libFuzzer, ASan and UBSan in build-fuzz/, and runs each on its
# seed corpus (tests/fuzz/corpus/<target>).
#
#   bash tools/fuzz.sh                  # each target for 60 seconds
#   bash tools/fuzz.sh --time 600       # each target for 600 seconds
#   bash tools/fuzz.sh --runs 3000      # each target for 3000 inputs, from a fixed random
#                                       # seed, so that a run repeats (tools/test.sh does this)
#   bash tools/fuzz.sh --time 60 index  # only the named targets
#
# New inputs that reach new code go to build-fuzz/corpus/<target> (kept
# between runs; the seeds in the repository stay as they are). An input that
# makes a target fail is written to build-fuzz/artifacts/ and the script
# exits non-zero; reproduce it with build-fuzz/tests/fuzz/<target>_fuzz FILE.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

limit=(-max_total_time=60)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2" -seed=1); shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(table index report)

CLANG=$(command -v clang++-14 || command -v clang++ || true)
CLANG_C=$(command -v clang-14 || command -v clang || true)
if [ -z "$CLANG" ] || [ -z "$CLANG_C" ]; then
  echo "tools/fuzz.sh: clang is missing (Debian packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 4 ] && JOBS=4
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGINOR_FUZZ=ON \
  -DCMAKE_CXX_COMPILER="$CLANG" -DCMAKE_C_COMPILER="$CLANG_C" \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
build=()
for t in "${targets[@]}"; do build+=(--target "${t}_fuzz"); done
cmake --build build-fuzz -j"$JOBS" "${build[@]}"

mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for t in "${targets[@]}"; do
  # Absolute paths: the targets work in a scratch directory of their own.
  work="$ROOT/build-fuzz/corpus/$t"
  mkdir -p "$work"
  echo "== fuzzing $t (${limit[*]})"
  if ! "build-fuzz/tests/fuzz/${t}_fuzz" "${limit[@]}" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$ROOT/build-fuzz/artifacts/$t-" -print_final_stats=1 \
      "$work" "$ROOT/tests/fuzz/corpus/$t" 2>"build-fuzz/$t.log"; then
    echo "tools/fuzz.sh: $t failed; the log is build-fuzz/$t.log" >&2
    tail -40 "build-fuzz/$t.log" >&2
    failed=1
  fi
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "build-fuzz/$t.log" | sed "s/^/  $t: /" || true
done
exit "$failed"

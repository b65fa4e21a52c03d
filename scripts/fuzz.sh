#!/usr/bin/env bash
# Builds one libFuzzer target with clang-14 (ASan and UBSan) and runs it; not
# part of CI.
#   scripts/fuzz.sh [seconds] [target] [libFuzzer options...]
# (default 120 seconds, target config_reader). Targets: config_reader (the
# settings reader), version_document (the version check's document).
# New inputs go to build/fuzz/corpus/<target>; the seed corpus in
# tests/fuzz/corpus/<target> is only read. Crashes are written to
# build/fuzz/ as <target>-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
target=config_reader
if [[ $# -gt 0 && $1 != -* ]]; then
  target=$1
  shift
fi
case "$target" in
  version_document) max_len=16500 ;; # a little over the longest body read
  *) max_len=4096 ;;
esac

build=build/fuzz
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEROVAN_SANITIZE=address \
  -DMEROVAN_BUILD_GUI=OFF -DMEROVAN_FUZZ=ON >/dev/null
cmake --build "$build" --target "${target}_fuzz"

work="$build/corpus/$target"
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
  -dict="tests/fuzz/$target.dict" -artifact_prefix="$build/$target-" -print_final_stats=1 \
  "$@" "$work" "tests/fuzz/corpus/$target"

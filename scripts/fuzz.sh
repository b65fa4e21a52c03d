#!/usr/bin/env bash
# Builds the libFuzzer target of the settings reader with clang-14 (ASan and
# UBSan) and runs it; not part of CI.
#   scripts/fuzz.sh [seconds] [libFuzzer options...]     (default 120 seconds)
# New inputs go to build/fuzz/corpus/config_reader; the seed corpus in
# tests/fuzz/corpus/config_reader is only read. Crashes are written to
# build/fuzz/ as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true

build=build/fuzz
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEROVAN_SANITIZE=address \
  -DMEROVAN_BUILD_GUI=OFF -DMEROVAN_FUZZ=ON >/dev/null
cmake --build "$build" --target config_reader_fuzz

work="$build/corpus/config_reader"
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/fuzz/config_reader_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -dict=tests/fuzz/config_reader.dict -artifact_prefix="$build/" -print_final_stats=1 \
  "$@" "$work" tests/fuzz/corpus/config_reader

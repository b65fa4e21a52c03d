#!/usr/bin/env bash
# Builds one libFuzzer target with clang-14 (ASan and UBSan) and runs it; not
# part of CI.
#   scripts/fuzz.sh [--target NAME] [seconds] [libFuzzer options...]   (default 120 seconds)
# Targets: config_reader (the settings reader, the default), kube_address
# (the server and proxy URL parsers of the Kubernetes client) and
# version_document (the version check's document and the checks before it).
# New inputs go to build/fuzz/corpus/NAME; the seed corpus in
# tests/fuzz/corpus/NAME is only read. Crashes are written to build/fuzz/ as
# NAME-crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
target=config_reader
if [ "${1:-}" = "--target" ]; then
  target=${2:?"--target needs a name"}
  shift 2
fi
case "$target" in
  config_reader) max_len=4096 ;;
  kube_address) max_len=1024 ;;
  version_document) max_len=16500 ;; # a little over the longest body read
  *) echo "unknown fuzz target: $target (config_reader, kube_address or version_document)" >&2; exit 2 ;;
esac
seconds=${1:-120}
shift || true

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

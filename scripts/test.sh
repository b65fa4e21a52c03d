#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# builds the non-GUI code with ThreadSanitizer and runs its tests there too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== clang-format"
scripts/format.sh --check || { echo "Sources are not formatted: run scripts/format.sh" >&2; exit 1; }

jobs=$(nproc)
export GSETTINGS_BACKEND=memory
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"

echo "== build: debug-asan"
scripts/build.sh debug-asan
echo "== test: debug-asan"
ctest --preset debug-asan -j "$jobs"

echo "== build: tsan"
scripts/build.sh tsan
echo "== test: tsan"
ctest --preset tsan -j "$jobs"

#!/usr/bin/env bash
# Installs what is missing, checks the formatting and the includes (the rule
# at the top of scripts/check-includes.sh), builds the Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# builds the non-GUI code with ThreadSanitizer and runs its tests there too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== clang-format"
scripts/format.sh --check || { echo "Sources are not formatted: run scripts/format.sh" >&2; exit 1; }

echo "== includes"
scripts/check-includes.sh

jobs=$(nproc)
# The sanitizer options and suppressions are set by the test presets
# (CMakePresets.json), so `ctest --preset debug-asan -R NAME` by hand behaves
# as here.

echo "== build: debug-asan"
scripts/build.sh debug-asan
echo "== test: debug-asan"
ctest --preset debug-asan -j "$jobs"

echo "== build: tsan"
scripts/build.sh tsan
echo "== test: tsan"
ctest --preset tsan -j "$jobs"

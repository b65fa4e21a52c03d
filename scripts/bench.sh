#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each of them; extra comparisons
# (ripgrep, kubectl) are run by the bench/*.sh scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh bench
# The benchmarks sit in folders as their sources do (bench/views/log/save/...).
shopt -s globstar
for b in build/bench/bench/**/*_bench; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$@"
done
for s in bench/*.sh; do
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s"
done

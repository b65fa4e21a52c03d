#!/usr/bin/env bash
# Formats every C++ source of ours with clang-format; --check only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
if [ "${1:-}" = "--check" ]; then mode=(--dry-run --Werror); fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard \
  -- '*.cpp' '*.h' '*.hpp' | grep -v -E '^(build|third_party)/' || true)
for f in "${files[@]}"; do [ -f "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 -r clang-format "${mode[@]}"

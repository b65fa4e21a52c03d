#!/usr/bin/env bash
# Installs what is missing, builds Release and starts Merovan against the
# kubeconfig in KUBECONFIG (else ~/.kube/config).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
if [ ! -x build/release/merovan ]; then
  echo "run: the merovan executable is not built yet" >&2
  exit 1
fi
exec build/release/merovan "$@"

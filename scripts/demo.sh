#!/usr/bin/env bash
# Tries Merovan without a cluster: installs what is missing, builds Release,
# starts the fake Kubernetes API server of the tests (127.0.0.1, its own CA)
# with the demo scenario of scripts/demo/scenario.json (a few namespaces, pods
# with several containers writing ever-growing logs with warnings and errors, a
# crash-looping pod with previous logs), writes a kubeconfig for it into a
# temporary folder and starts Merovan on it. The server and the folder go away
# when Merovan exits.
#
# The demo keeps its own settings and diagnostic log apart from a real run's:
# in $MEROVAN_DEMO_DATA (default ~/.local/share/merovan-demo). MEROVAN_BIN
# names an executable to start instead of building build/release/merovan.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${MEROVAN_BIN:-}
if [ -z "$bin" ]; then
  scripts/install-deps.sh
  scripts/build.sh release
  bin=build/release/merovan
fi
if [ ! -x "$bin" ]; then
  echo "demo: the merovan executable is not built yet ($bin)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/merovan-demo.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

python3 scripts/demo/demo_files.py scenario scripts/demo/scenario.json "$work/scenario.json"
python3 tests/fake_apiserver/server.py --scenario "$work/scenario.json" \
  --state-dir "$work/server" >"$work/server.log" 2>&1 &
server_pid=$!

for _ in $(seq 300); do
  [ -f "$work/server/ready.json" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo: the fake API server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -f "$work/server/ready.json" ]; then
  echo "demo: the fake API server did not get ready within 30 seconds" >&2
  exit 1
fi

context=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["context"])' \
  scripts/demo/scenario.json)
python3 scripts/demo/demo_files.py kubeconfig "$work/server/ready.json" "$context" \
  "$work/kubeconfig"

data=${MEROVAN_DEMO_DATA:-$HOME/.local/share/merovan-demo}
mkdir -p "$data"
echo "demo: fake cluster at $(python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print("%s://%s:%d" % (r["scheme"], r["host"], r["port"]))' "$work/server/ready.json"), context '$context'"
KUBECONFIG="$work/kubeconfig" XDG_DATA_HOME="$(cd "$data" && pwd)" "$bin"

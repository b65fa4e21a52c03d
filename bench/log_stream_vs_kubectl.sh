#!/usr/bin/env bash
# One large container log from the fake API server, read twice: through our
# stream task into a work queue with a consumer that only counts
# (log_stream_pipe), and with `kubectl logs --timestamps`. Prints the median
# wall time of each over RUNS runs and their ratio (ours / kubectl; at most 1
# means ours is not slower).
#
#   bench/log_stream_vs_kubectl.sh        # LINES=400000 RUNS=3 BUILD=build/bench
set -euo pipefail
cd "$(dirname "$0")/.."
LINES=${LINES:-400000}
RUNS=${RUNS:-3}
BUILD=${BUILD:-build/bench}
PIPE=$BUILD/bench/kube_svc/stream/log_stream_pipe
if [ ! -x "$PIPE" ]; then
  scripts/build.sh bench log_stream_pipe >/dev/null
  BUILD=build/bench
  PIPE=$BUILD/bench/kube_svc/stream/log_stream_pipe
fi
command -v kubectl >/dev/null || { echo "kubectl not found: skipped"; exit 0; }

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The log: LINES timestamped lines of about 150 bytes, served as one body for
# every request of the log path, so both readers get the same bytes.
python3 - "$work/scenario.json" "$LINES" <<'PY'
import json, sys, random
path, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = ["request", "handled", "upstream", "cache", "miss", "user", "session", "timeout",
         "retry", "GET", "/api/v1/orders", "200", "latency_ms=12", "ok"]
lines = []
for i in range(n):
    stamp = "2024-05-01T%02d:%02d:%02d.%09dZ" % (i // 360000 % 24, i // 6000 % 60, i // 100 % 60,
                                                i % 100 * 10000000)
    msg = " ".join(rng.choice(words) for _ in range(14))
    lines.append("%s INFO [worker-%d] %s" % (stamp, i % 16, msg))
body = "\n".join(lines) + "\n"
scenario = {
    "pods": [{"name": "web", "namespace": "default", "containers": ["app"]}],
    "overrides": [{"path": "/api/v1/namespaces/default/pods/web/log", "status": 200,
                   "content_type": "text/plain", "body": body}],
}
json.dump(scenario, open(path, "w"))
print("log body: %d lines, %.1f MB" % (n, len(body) / 1e6))
PY

python3 tests/fake_apiserver/server.py --scenario "$work/scenario.json" --state-dir "$work/server" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 600); do
  [ -f "$work/server/ready.json" ] && break
  sleep 0.1
done
[ -f "$work/server/ready.json" ] || { cat "$work/server.err"; exit 1; }
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$work/server/ready.json")

cat >"$work/kubeconfig" <<YAML
apiVersion: v1
kind: Config
clusters:
- name: fake
  cluster:
    server: https://127.0.0.1:$port
    certificate-authority: $work/server/ca.crt
users:
- name: fake
  user:
    token: test-token
current-context: fake
contexts:
- name: fake
  context: {cluster: fake, user: fake}
YAML
export KUBECONFIG=$work/kubeconfig

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=()
theirs=()
for _ in $(seq 1 "$RUNS"); do
  t0=$(now)
  "$PIPE" fake default web app "$LINES" >"$work/pipe.out"
  t1=$(now)
  kubectl --cache-dir "$work/kcache" logs web -c app -n default --timestamps >"$work/kubectl.out"
  t2=$(now)
  ours+=("$(echo "$t1 - $t0" | bc -l)")
  theirs+=("$(echo "$t2 - $t1" | bc -l)")
  got=$(wc -l <"$work/kubectl.out")
  [ "$got" -eq "$LINES" ] || { echo "kubectl read $got lines, expected $LINES"; exit 1; }
done
cat "$work/pipe.out"
o=$(printf '%s\n' "${ours[@]}" | median)
k=$(printf '%s\n' "${theirs[@]}" | median)
printf 'stream task: %.3f s   kubectl logs --timestamps: %.3f s   ratio ours/kubectl: %.2f\n' \
  "$o" "$k" "$(echo "$o / $k" | bc -l)"

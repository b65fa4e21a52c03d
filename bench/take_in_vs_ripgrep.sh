#!/usr/bin/env bash
# The take-in of a new search over one million stored lines beside `rg -c`
# (ripgrep) on the same messages written to a file, for "(?i)error" and the
# default "Errors" pattern. Prints the median wall time of each over RUNS
# runs, their ratio (take-in / rg; at most 1 means the take-in is not slower)
# and both match counts.
#
#   bench/take_in_vs_ripgrep.sh        # RUNS=5 BUILD=build/bench
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
BUILD=${BUILD:-build/bench}
DIR=$BUILD/bench/kube_svc
if [ ! -x "$DIR/kube_svc_take_in_bench" ] || [ ! -x "$DIR/kube_svc_corpus_tool" ]; then
  scripts/build.sh bench kube_svc_take_in_bench kube_svc_corpus_tool >/dev/null
  DIR=build/bench/bench/kube_svc
fi
if ! command -v rg >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends ripgrep >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$DIR/kube_svc_corpus_tool" "$work/messages.log"
"$DIR/kube_svc_take_in_bench" --benchmark_repetitions="$RUNS" --benchmark_format=json \
  >"$work/take_in.json" 2>/dev/null

python3 - "$work" "$RUNS" <<'PY'
import json, os, statistics, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
corpus = os.path.join(work, "messages.log")
with open(os.path.join(work, "take_in.json")) as f:
    results = json.load(f)["benchmarks"]
patterns = {
    "BM_TakeInCaseInsensitiveError": "(?i)error",
    "BM_TakeInErrorsPattern": r".*\s((?i)error|fatal|failed(?-i))\s.*",
}
lines = sum(1 for _ in open(corpus, "rb"))
size = os.path.getsize(corpus)
print("take-in vs rg -c: %d lines, %.0f MB of messages, median of %d runs" % (lines, size / 1e6, runs))
print("%-45s %10s %10s %7s   %s" % ("pattern", "take-in s", "rg -c s", "ratio", "matches (take-in / rg)"))
for name, pattern in patterns.items():
    runs_of = [r for r in results if r.get("run_name", r["name"]).startswith(name)
               and r.get("run_type") == "iteration"]
    ours = statistics.median(r["real_time"] for r in runs_of) / 1e3  # ms -> s
    matches = int(runs_of[0]["matches"])
    times = []
    count = None
    for _ in range(runs):
        start = time.perf_counter()
        out = subprocess.run(["rg", "--no-config", "-c", pattern, corpus], check=False,
                             capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        count = int(out.stdout.strip() or 0)
    rg = statistics.median(times)
    print("%-45s %10.3f %10.3f %7.2f   %d / %d" % (pattern, ours, rg, ours / rg, matches, count))
PY

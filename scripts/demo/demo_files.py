#!/usr/bin/env python3
"""Files for scripts/demo.sh.

    demo_files.py scenario DEMO.json OUT.json
        Expands the compact demo description into a scenario of the fake API
        server: namespaces, pods with their container states, hours of log
        history and a long stream of live lines per container (mostly info,
        some warnings and errors), a crash-looping pod whose stream ends after
        every start (so it restarts) and has previous logs, a pending pod and a
        completed job.

    demo_files.py kubeconfig READY.json CONTEXT OUT
        Writes a kubeconfig with one context for the running fake server.
"""

import datetime
import json
import os
import random
import sys

WORDS = {
    "cat": ["shoes", "jackets", "bags", "watches", "outdoor", "kids"],
}


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


class Filler:
    """Fills the {placeholders} of a line template with plausible values."""

    def __init__(self, rng):
        self.rng = rng

    def fill(self, template, at):
        r = self.rng
        values = {
            "sku": lambda: "SKU-%05d" % r.randint(1, 99999),
            "ms": lambda: str(r.randint(2, 420)),
            "slow": lambda: str(r.randint(850, 4200)),
            "user": lambda: "u%04d" % r.randint(1, 9999),
            "cat": lambda: r.choice(WORDS["cat"]),
            "hex": lambda: "%08x" % r.getrandbits(32),
            "n": lambda: str(r.randint(1, 9)),
            "bytes": lambda: str(r.randint(200, 48000)),
            "price": lambda: "%d.%02d" % (r.randint(3, 400), r.randint(0, 99)),
            "pct": lambda: str(r.randint(80, 99)),
            "pid": lambda: str(r.randint(40, 32000)),
            "port": lambda: str(r.randint(32768, 60999)),
            "iso": lambda: at.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (at.microsecond // 1000),
            "date": lambda: at.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (at.microsecond // 1000),
        }
        out = []
        i = 0
        while i < len(template):
            if template[i] == "{":
                end = template.index("}", i)
                out.append(values[template[i + 1:end]]())
                i = end + 1
            else:
                out.append(template[i])
                i += 1
        return "".join(out)


def pick_line(rng, kind):
    roll = rng.random()
    for level, limit in (("error", 0.05), ("warn", 0.14)):
        if roll < limit and kind.get(level):
            return rng.choice(kind[level])
    return rng.choice(kind["info"])


def running_statuses(containers, started):
    return [{"name": c, "ready": True, "restartCount": 0, "image": "registry.example/" + c,
             "state": {"running": {"startedAt": started}}} for c in containers]


def expand(demo):
    rng = random.Random(7)
    fill = Filler(rng)
    now = _now()
    stamp = lambda t: t.strftime("%Y-%m-%dT%H:%M:%SZ")
    history_span = demo["history_hours"] * 3600.0
    out = {"namespaces": demo["namespaces"], "pods": []}
    for spec in demo["pods"]:
        names = [c["name"] for c in spec["containers"]]
        pod = {"namespace": spec["namespace"], "name": spec["name"], "containers": names,
               "logs": {}, "previous_logs": {}}
        state = spec.get("state", "running")
        if state == "pending":
            pod["phase"] = "Pending"
            pod["containerStatuses"] = [
                {"name": c, "ready": False, "restartCount": 0, "image": "registry.example/" + c,
                 "state": {"waiting": {"reason": "ContainerCreating"}}} for c in names]
        elif state == "completed":
            pod["phase"] = "Succeeded"
            pod["containerStatuses"] = [
                {"name": c, "ready": False, "restartCount": 0, "image": "registry.example/" + c,
                 "state": {"terminated": {"exitCode": 0, "reason": "Completed",
                                          "startedAt": stamp(now - datetime.timedelta(minutes=21)),
                                          "finishedAt": stamp(now - datetime.timedelta(minutes=20))}}}
                for c in names]
        elif state == "crashloop":
            pod["containerStatuses"] = [
                {"name": c, "ready": False, "restartCount": 14, "image": "registry.example/" + c,
                 "state": {"running": {"startedAt": stamp(now)}},
                 "lastState": {"terminated": {"exitCode": 2, "reason": "Error",
                                              "finishedAt": stamp(now - datetime.timedelta(seconds=40))}}}
                for c in names]
        else:
            pod["containerStatuses"] = running_statuses(names, stamp(now - datetime.timedelta(hours=5)))

        for c in spec["containers"]:
            kind = demo["kinds"][c["kind"]]
            if state == "crashloop":
                cycle = kind["start"] + kind["crash"]
                ago0 = 75.0
                pod["previous_logs"][c["name"]] = {"lines": [
                    {"text": fill.fill(t, now), "ago": ago0 - 2.5 * i} for i, t in enumerate(cycle)]}
                # The live stream ends after the crash; each reopen is a new start.
                pod["logs"][c["name"]] = {"live": {"lines": [fill.fill(t, now) for t in cycle],
                                                   "interval_ms": 1500},
                                          "after": "close"}
            elif state == "completed":
                pod["logs"][c["name"]] = {"lines": [
                    {"text": t, "ago": 1260.0 - 9.0 * i} for i, t in enumerate(kind["lines"])]}
            elif state == "running":
                n = demo["history_lines"]
                history = []
                for i in range(n):
                    ago = history_span * (n - i) / n - rng.random() * history_span / n * 0.9
                    at = now - datetime.timedelta(seconds=ago)
                    history.append({"text": fill.fill(pick_line(rng, kind), at), "ago": round(ago, 3)})
                interval = c.get("interval_ms", 1000)
                live = []
                for i in range(demo["live_lines"]):
                    at = now + datetime.timedelta(milliseconds=interval * (i + 1))
                    live.append(fill.fill(pick_line(rng, kind), at))
                pod["logs"][c["name"]] = {"lines": history,
                                          "live": {"lines": live, "interval_ms": interval}}
        out["pods"].append(pod)
    return out


def kubeconfig(ready, context):
    server = "%s://%s:%d" % (ready["scheme"], ready["host"], ready["port"])
    cluster = {"server": server}
    if "ca" in ready:
        cluster["certificate-authority"] = ready["ca"]
    # JSON is YAML: the kubeconfig reader takes it as it is.
    return {"apiVersion": "v1", "kind": "Config",
            "clusters": [{"name": context, "cluster": cluster}],
            "users": [{"name": "demo-user", "user": {"token": "test-token"}}],
            "contexts": [{"name": context,
                          "context": {"cluster": context, "user": "demo-user"}}],
            "current-context": context}


def write_private(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def main(argv):
    if len(argv) == 4 and argv[1] == "scenario":
        with open(argv[2]) as f:
            demo = json.load(f)
        write_private(argv[3], expand(demo))
        return 0
    if len(argv) == 5 and argv[1] == "kubeconfig":
        with open(argv[2]) as f:
            ready = json.load(f)
        write_private(argv[4], kubeconfig(ready, argv[3]))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

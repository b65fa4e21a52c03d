#!/usr/bin/env python3
"""A fake Kubernetes API server for tests and demos.

Serves namespaces, pods and container logs from a scenario file over TLS (its
own CA, made with the openssl CLI) or plain HTTP on 127.0.0.1 with an ephemeral
port. Standard library only. See README.md in this folder for the scenario
format, the fault knobs and the request journal.

    python3 server.py --scenario scenario.json --state-dir DIR

Once listening it writes DIR/ready.json ({"port", "scheme", "ca", ...}) and
prints one line "READY <port>" on standard output.
"""

import argparse
import base64
import datetime
import json
import os
import select
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, unquote, urlsplit

# ---------------------------------------------------------------------------
# Certificates


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _sign(cwd, name, subject, ext_lines, ca="ca"):
    """Makes NAME.key and NAME.crt signed by CA with the given extensions."""
    with open(os.path.join(cwd, name + ".ext"), "w") as f:
        f.write("\n".join(ext_lines) + "\n")
    _openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj", subject,
             cwd=cwd)
    _openssl("x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
             "-CAcreateserial", "-days", "3", "-sha256", "-out", name + ".crt",
             "-extfile", name + ".ext", cwd=cwd)


def make_certificates(state_dir, san_dns, san_ip, server_issuer="ca"):
    """The CA, the server certificate with the given SANs and a client certificate.

    A second CA ("other-ca") signs a client certificate the server refuses and,
    with server_issuer "other-ca", the server certificate itself."""
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "3", "-sha256",
             "-subj", "/CN=fake-apiserver-ca",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=state_dir)
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", "other-ca.key", "-out", "other-ca.crt", "-days", "3",
             "-subj", "/CN=other-ca", "-addext", "basicConstraints=critical,CA:TRUE",
             cwd=state_dir)
    sans = ["DNS:" + d for d in san_dns] + ["IP:" + i for i in san_ip]
    ext = ["basicConstraints=CA:FALSE", "keyUsage=critical,digitalSignature,keyEncipherment",
           "extendedKeyUsage=serverAuth"]
    if sans:
        ext.append("subjectAltName=" + ",".join(sans))
    _sign(state_dir, "server", "/CN=fake-apiserver", ext, ca=server_issuer)
    _sign(state_dir, "client", "/CN=cert-user/O=testers",
          ["basicConstraints=CA:FALSE", "keyUsage=critical,digitalSignature",
           "extendedKeyUsage=clientAuth"])
    _sign(state_dir, "untrusted-client", "/CN=stranger",
          ["basicConstraints=CA:FALSE", "extendedKeyUsage=clientAuth"], ca="other-ca")


# ---------------------------------------------------------------------------
# Scenario model


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


def rfc3339_nano(t):
    """RFC 3339 in UTC with always nine fraction digits, as the kubelet writes."""
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + "%06d000Z" % t.microsecond


def rfc3339(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def status_body(code, reason, message, details=None):
    body = {"kind": "Status", "apiVersion": "v1", "metadata": {}, "status": "Failure",
            "message": message, "reason": reason, "code": code}
    if details is not None:
        body["details"] = details
    return body


class LogLine:
    def __init__(self, data, at):
        self.data = data  # bytes without the line feed
        self.at = at      # datetime (UTC)


def _line_bytes(item):
    if isinstance(item, str):
        return item.encode("utf-8")
    if "hex" in item:
        return bytes.fromhex(item["hex"])
    return item.get("text", "").encode("utf-8")


def _generated(spec):
    text = spec.get("text", "line {i}")
    return [text.format(i=i) for i in range(spec.get("count", 0))]


class LogSpec:
    """The log of one container instance: its history and what follows it."""

    def __init__(self, spec, started):
        spec = spec or {}
        interval = spec.get("interval_ms", 1000) / 1000.0
        items = list(spec.get("lines", [])) + _generated(spec.get("generate", {}))
        faults = spec.get("faults", {})
        if faults.get("invalid_utf8"):
            items.append({"hex": (b"bad \xff\xfe bytes \xc3(".hex())})
        if faults.get("long_line_bytes"):
            items.append("x" * int(faults["long_line_bytes"]))
        n = len(items)
        self.history = []
        for i, item in enumerate(items):
            if isinstance(item, dict) and "ago" in item:
                at = started - datetime.timedelta(seconds=item["ago"])
            elif isinstance(item, dict) and "time" in item:
                at = datetime.datetime.fromisoformat(item["time"].replace("Z", "+00:00"))
            else:
                at = started - datetime.timedelta(seconds=(n - i) * interval)
            self.history.append(LogLine(_line_bytes(item), at))
        live = spec.get("live", {})
        self.live = list(live.get("lines", [])) + _generated(live.get("generate", {}))
        self.live_interval = live.get("interval_ms", 100) / 1000.0
        self.after = spec.get("after")  # "hold", "close" or None (by container state)
        self.final_newline = spec.get("final_newline", True)
        self.faults = faults


class Scenario:
    def __init__(self, data):
        self.started = _now()
        self.data = data
        auth = data.get("auth", {})
        self.tokens = dict(auth.get("tokens", {"test-token": "token-user"}))
        self.basic = dict(auth.get("basic", {}))
        self.client_certs = auth.get("client_certs", True)
        self.anonymous = auth.get("anonymous", False)
        self.namespaces = []
        for ns in data.get("namespaces", ["default"]):
            self.namespaces.append(ns if isinstance(ns, dict) else {"name": ns})
        self.forbidden = set(data.get("forbidden_namespaces", []))
        self.forbid_namespace_list = data.get("forbid_namespace_list", False)
        self.overrides = data.get("overrides", [])
        self.pods = [self._pod(p, i) for i, p in enumerate(data.get("pods", []))]

    def _pod(self, p, index):
        containers = [c if isinstance(c, str) else c["name"] for c in p.get("containers", [])]
        meta = {"namespace": p.get("namespace", "default"),
                "uid": str(uuid.UUID(int=index + 1)),
                "resourceVersion": str(100 + index),
                "creationTimestamp": rfc3339(self.started - datetime.timedelta(hours=1))}
        if "name" in p:
            meta["name"] = p["name"]
        if "generateName" in p:
            meta["generateName"] = p["generateName"]
        obj = {"apiVersion": "v1", "kind": "Pod", "metadata": meta}
        if not p.get("no_spec"):
            obj["spec"] = {"containers": [{"name": c, "image": "busybox"} for c in containers]}
            if p.get("initContainers"):
                obj["spec"]["initContainers"] = [{"name": c, "image": "busybox"}
                                                 for c in p["initContainers"]]
        if "status" in p:
            if p["status"] is not None:
                obj["status"] = p["status"]
        else:
            statuses = p.get("containerStatuses")
            if statuses is None:
                statuses = [{"name": c, "ready": True, "restartCount": 0, "image": "busybox",
                             "state": {"running": {"startedAt": rfc3339(self.started)}}}
                            for c in containers]
            obj["status"] = {"phase": p.get("phase", "Running"), "containerStatuses": statuses}
        logs = {c: LogSpec(s, self.started) for c, s in p.get("logs", {}).items()}
        previous = {c: LogSpec(s, self.started) for c, s in p.get("previous_logs", {}).items()}
        return {"obj": obj, "containers": containers, "logs": logs, "previous": previous}

    def pods_in(self, namespace):
        return [p for p in self.pods
                if not namespace or p["obj"]["metadata"]["namespace"] == namespace]

    def find_pod(self, namespace, name):
        for p in self.pods:
            meta = p["obj"]["metadata"]
            if meta["namespace"] == namespace and meta.get("name") == name:
                return p
        return None

    def container_state(self, pod, container):
        for s in pod["obj"].get("status", {}).get("containerStatuses", []) or []:
            if s.get("name") == container:
                return s.get("state") or {}
        return {}


# ---------------------------------------------------------------------------
# Journal


class Journal:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def record(self, entry):
        line = json.dumps(entry, sort_keys=True) + "\n"
        with self.lock:
            with open(self.path, "a") as f:
                f.write(line)
                f.flush()


# ---------------------------------------------------------------------------
# Request handling


class ClientGone(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "fake-apiserver"
    sys_version = ""

    def log_message(self, fmt, *args):  # quiet: the journal records requests
        pass

    # -- helpers ------------------------------------------------------------

    def _send_json(self, code, body):
        data = (json.dumps(body) + "\n").encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-cache, private")
        self.end_headers()
        self.wfile.write(data)

    def _send_status(self, code, reason, message, details=None):
        self._send_json(code, status_body(code, reason, message, details))

    def _authenticate(self):
        """(kind, user) or None when the request is not authenticated."""
        sc = self.server.scenario
        header = self.headers.get("Authorization", "")
        if header.startswith("Bearer "):
            user = sc.tokens.get(header[len("Bearer "):])
            return ("bearer", user) if user else None
        if header.startswith("Basic "):
            try:
                name, _, password = base64.b64decode(header[6:]).decode().partition(":")
            except Exception:
                return None
            return ("basic", name) if sc.basic.get(name) == password else None
        cert = self.connection.getpeercert() if isinstance(self.connection, ssl.SSLSocket) \
            else None
        if cert and sc.client_certs:
            cn = [v for rdn in cert.get("subject", ()) for k, v in rdn if k == "commonName"]
            return ("cert", cn[0] if cn else "")
        if sc.anonymous:
            return ("none", "system:anonymous")
        return None

    def _journal(self, path, query, auth):
        entry = {"method": self.command, "path": path, "query": query,
                 "params": parse_qsl(query, keep_blank_values=True),
                 "auth": auth[0] if auth else "rejected",
                 "user": auth[1] if auth else "",
                 "conn": self.server.connection_id(self.connection),
                 "impersonate_user": self.headers.get("Impersonate-User", ""),
                 "impersonate_groups": self.headers.get_all("Impersonate-Group", []),
                 "user_agent": self.headers.get("User-Agent", "")}
        self.server.journal.record(entry)

    # -- dispatch -----------------------------------------------------------

    def do_GET(self):
        target = self.path
        if "://" in target:  # absolute form, as sent through a plain HTTP proxy
            target = urlsplit(target)._replace(scheme="", netloc="").geturl()
        parts = urlsplit(target)
        path, query = parts.path, parts.query
        auth = self._authenticate()
        self._journal(path, query, auth)
        for o in self.server.scenario.overrides:
            if o.get("path") == path and o.get("times", 1) != 0:
                if "times" in o:
                    o["times"] -= 1
                self._override(o)
                return
        if auth is None:
            self._send_status(401, "Unauthorized", "Unauthorized")
            return
        try:
            self._route(path, dict(parse_qsl(query, keep_blank_values=True)))
        except ClientGone:
            self.close_connection = True

    def _override(self, o):
        if o.get("hang"):
            # Takes the request and never answers, until the client goes away.
            try:
                self._hold()
            except ClientGone:
                self.close_connection = True
            return
        if o.get("endless"):
            self._endless(o["endless"])
            return
        body = o.get("body", "")
        data = body.encode() if isinstance(body, str) else (json.dumps(body) + "\n").encode()
        filler = int(o.get("filler_bytes", 0))
        self.send_response(o.get("status", 200))
        self.send_header("Content-Type", o.get("content_type", "application/json"))
        self.send_header("Content-Length", str(filler + len(data)))
        self.end_headers()
        try:
            step = b"x" * (1 << 20)
            while filler > 0:
                n = min(filler, len(step))
                self.wfile.write(step[:n])
                filler -= n
            self.wfile.write(data)
        except OSError:
            self.close_connection = True

    def _endless(self, part):
        """Answers with a header line ("header") or a first chunk-size line
        ("chunk_line", an endless chunk extension) that never ends: writes
        until the client goes away."""
        head = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        if part == "header":
            head += b"X-Filler: "
        else:
            head += b"Transfer-Encoding: chunked\r\n\r\n1;ext="
        filler = b"a" * (1 << 16)
        self.close_connection = True
        try:
            self.wfile.write(head)
            while True:
                self.wfile.write(filler)
        except OSError:
            pass

    def _route(self, path, params):
        sc = self.server.scenario
        segs = path.split("/")[1:]  # keeps empty segments: "/a//b" -> ["a", "", "b"]
        if path == "/api":
            self._send_json(200, {"kind": "APIVersions", "versions": ["v1"],
                                  "serverAddressByClientCIDRs": [
                                      {"clientCIDR": "0.0.0.0/0",
                                       "serverAddress": "127.0.0.1:%d" % self.server.port}]})
        elif path == "/apis":
            self._send_json(200, {"kind": "APIGroupList", "apiVersion": "v1", "groups": []})
        elif path == "/api/v1":
            self._send_json(200, api_resources())
        elif path == "/version":
            self._send_json(200, {"major": "1", "minor": "30", "gitVersion": "v1.30.0-fake"})
        elif path == "/api/v1/namespaces":
            if sc.forbid_namespace_list:
                self._forbidden("list", "namespaces", None)
            else:
                self._send_json(200, namespace_list(sc))
        elif path == "/api/v1/pods":
            self._send_json(200, pod_list(sc, ""))
        elif len(segs) == 5 and segs[:3] == ["api", "v1", "namespaces"] and segs[4] == "pods":
            ns = unquote(segs[3])
            if ns in sc.forbidden:
                self._forbidden("list", "pods", ns)
            else:
                self._send_json(200, pod_list(sc, ns))
        elif len(segs) in (6, 7) and segs[:3] == ["api", "v1", "namespaces"] \
                and segs[4] == "pods" and (len(segs) == 6 or segs[6] == "log"):
            ns, name = unquote(segs[3]), unquote(segs[5])
            if ns in sc.forbidden:
                self._forbidden("get", "pods" if len(segs) == 6 else "pods/log", ns, name)
                return
            pod = sc.find_pod(ns, name)
            if pod is None:
                self._send_status(404, "NotFound", 'pods "%s" not found' % name,
                                  {"name": name, "kind": "pods"})
            elif len(segs) == 6:
                self._send_json(200, pod["obj"])
            else:
                self._log(pod, name, params)
        else:
            self._send_status(404, "NotFound", "the server could not find the requested resource",
                              {})

    def _forbidden(self, verb, resource, ns, name=None):
        auth = self._authenticate()
        user = auth[1] if auth else "system:anonymous"
        group = resource.partition("/")[0]
        subject = '%s "%s"' % (group, name) if name else resource
        msg = '%s is forbidden: User "%s" cannot %s resource "%s" in API group ""' % (
            subject, user, verb, resource)
        msg += ' in the namespace "%s"' % ns if ns is not None else " at the cluster scope"
        details = {"kind": group}
        if name:
            details["name"] = name
        self._send_status(403, "Forbidden", msg, details)

    # -- logs ---------------------------------------------------------------

    def _log(self, pod, name, params):
        sc = self.server.scenario
        containers = pod["containers"]
        container = params.get("container", "")
        if not container:
            if len(containers) == 1:
                container = containers[0]
            else:
                self._send_status(400, "BadRequest",
                                  "a container name must be specified for pod %s, choose one of: "
                                  "[%s]" % (name, " ".join(containers)))
                return
        if container not in containers:
            self._send_status(400, "BadRequest",
                              "container %s is not valid for pod %s" % (container, name))
            return
        state = sc.container_state(pod, container)
        previous = params.get("previous") == "true"
        if previous:
            spec = pod["previous"].get(container)
            if spec is None:
                self._send_status(400, "BadRequest",
                                  'previous terminated container "%s" in pod "%s" not found'
                                  % (container, name))
                return
        else:
            if "waiting" in state:
                reason = state["waiting"].get("reason", "ContainerCreating")
                self._send_status(400, "BadRequest",
                                  'container "%s" in pod "%s" is waiting to start: %s'
                                  % (container, name, reason))
                return
            spec = pod["logs"].get(container) or LogSpec({}, sc.started)
        follow = params.get("follow") == "true"
        stamps = params.get("timestamps") == "true"
        lines = list(spec.history)
        if "sinceSeconds" in params:
            cutoff = _now() - datetime.timedelta(seconds=int(params["sinceSeconds"]))
            lines = [ln for ln in lines if ln.at >= cutoff]
        if "tailLines" in params:
            tail = int(params["tailLines"])
            lines = lines[len(lines) - tail:] if tail < len(lines) else lines
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        out = LogWriter(self, spec, stamps)
        for ln in lines:
            out.line(ln.data, ln.at)
        if follow and not previous:
            for text in spec.live:
                self._wait(spec.live_interval)
                out.line(_line_bytes(text), _now())
            after = spec.after or ("hold" if "running" in state else "close")
            if after == "hold":
                self._hold()
        out.finish()

    def _wait(self, seconds):
        """Sleeps, ending the response when the client has gone away."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if self._client_gone(max(0.0, min(left, 0.05))):
                raise ClientGone()
            if left <= 0:
                return

    def _hold(self):
        while not self._client_gone(0.05):
            pass
        raise ClientGone()

    def _client_gone(self, timeout):
        sock = self.connection
        if isinstance(sock, ssl.SSLSocket) and sock.pending():
            return False
        r, _, _ = select.select([sock], [], [], timeout)
        if not r:
            return False
        try:
            sock.setblocking(False)
            try:
                data = sock.recv(1)
            finally:
                sock.setblocking(True)
        except (ssl.SSLWantReadError, BlockingIOError):
            return False
        except OSError:
            return True
        return data == b""


class LogWriter:
    """Writes log lines as chunks, applying the log's fault knobs."""

    def __init__(self, handler, spec, stamps):
        self.h = handler
        self.spec = spec
        self.stamps = stamps
        self.count = 0
        self.faults = spec.faults
        self.chunk_bytes = int(self.faults.get("chunk_bytes", 0))
        self.pending = []
        self.total_history = len(spec.history)
        self.ended = False

    def _chunk(self, data):
        if not data:
            return
        try:
            self.h.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
        except OSError:
            raise ClientGone()

    def _emit(self, data):
        if self.chunk_bytes > 0:
            for i in range(0, len(data), self.chunk_bytes):
                self._chunk(data[i:i + self.chunk_bytes])
        else:
            self._chunk(data)

    def line(self, data, at):
        if self.ended:
            return
        f = self.faults
        last = not self.spec.live and self.count == self.total_history - 1
        text = (rfc3339_nano(at).encode() + b" " + data) if self.stamps else data
        newline = b"" if last and not self.spec.final_newline else b"\n"
        self._emit(text + newline)
        self.count += 1
        n = self.count
        if f.get("pause_after_lines") == n:
            marker = os.path.join(self.h.server.state_dir, f.get("resume_file", "resume"))
            while not os.path.exists(marker):
                self.h._wait(0.02)
        if f.get("end_after_lines") == n:
            self.finish()
            self.ended = True
            raise ClientGone()
        if f.get("reset_after_lines") == n:
            # A chunk header that promises more than is sent, then a TCP reset.
            try:
                self.h.wfile.write(b"100\r\npartial-")
            except OSError:
                pass
            reset(self.h.connection)
            raise ClientGone()
        if f.get("stall_after_lines") == n:
            self.h._hold()

    def finish(self):
        if self.ended:
            return
        self.ended = True
        try:
            self.h.wfile.write(b"0\r\n\r\n")
        except OSError:
            raise ClientGone()


def reset(sock):
    """Closes the connection with a TCP reset instead of an orderly close."""
    # A reset drops what is still unsent: give the bytes written so far time
    # to leave first.
    time.sleep(0.2)
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    except OSError:
        pass


def api_resources():
    def res(name, kind, namespaced, verbs, short=None):
        r = {"name": name, "singularName": "", "namespaced": namespaced, "kind": kind,
             "verbs": verbs}
        if short:
            r["shortNames"] = short
        return r
    return {"kind": "APIResourceList", "groupVersion": "v1", "resources": [
        res("namespaces", "Namespace", False, ["get", "list"], ["ns"]),
        res("pods", "Pod", True, ["get", "list"], ["po"]),
        res("pods/log", "Pod", True, ["get"]),
    ]}


def namespace_list(sc):
    items = []
    for ns in sc.namespaces:
        meta = {"uid": str(uuid.uuid5(uuid.NAMESPACE_URL, json.dumps(ns, sort_keys=True))),
                "creationTimestamp": rfc3339(sc.started - datetime.timedelta(days=1)),
                "resourceVersion": "10"}
        if ns.get("name") is not None:
            meta["name"] = ns["name"]
        if ns.get("generateName") is not None:
            meta["generateName"] = ns["generateName"]
        items.append({"metadata": meta, "spec": {"finalizers": ["kubernetes"]},
                      "status": {"phase": "Active"}})
    return {"kind": "NamespaceList", "apiVersion": "v1", "metadata": {"resourceVersion": "42"},
            "items": items}


def pod_list(sc, namespace):
    return {"kind": "PodList", "apiVersion": "v1", "metadata": {"resourceVersion": "42"},
            "items": [p["obj"] for p in sc.pods_in(namespace)]}


# ---------------------------------------------------------------------------
# Server


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, scenario, state_dir, tls_context, refuse_tls):
        self.scenario = scenario
        self.state_dir = state_dir
        self.journal = Journal(os.path.join(state_dir, "journal.jsonl"))
        self.tls_context = tls_context
        self.refuse_tls = refuse_tls
        self._ids = {}  # live connections by socket, numbered in accept order
        self._serial = 0
        self._ids_lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), Handler)
        self.port = self.server_address[1]

    def connection_id(self, sock):
        with self._ids_lock:
            return self._ids.get(id(sock), 0)

    def shutdown_request(self, request):
        with self._ids_lock:
            self._ids.pop(id(request), None)
        super().shutdown_request(request)

    def get_request(self):
        sock, addr = self.socket.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)  # stream each write at once
        if self.tls_context is not None:
            sock = self.tls_context.wrap_socket(sock, server_side=True,
                                                do_handshake_on_connect=False)
        return sock, addr

    def process_request_thread(self, request, client_address):
        with self._ids_lock:
            self._serial += 1
            self._ids[id(request)] = self._serial
        if self.refuse_tls:
            # Accept the TCP connection, then drop it without a handshake.
            try:
                request.close()
            except OSError:
                pass
            return
        if isinstance(request, ssl.SSLSocket):
            try:
                request.settimeout(30)
                request.do_handshake()
                request.settimeout(None)
            except (OSError, ssl.SSLError):
                try:
                    request.close()
                except OSError:
                    pass
                return
        super().process_request_thread(request, client_address)

    def handle_error(self, request, client_address):
        pass  # clients that go away are normal here


def load_scenario(path):
    with open(path) as f:
        text = f.read()
    if path.endswith((".yaml", ".yml")):
        import yaml  # optional: only for YAML scenarios
        return yaml.safe_load(text) or {}
    return json.loads(text) if text.strip() else {}


def exit_with_parent():
    """Ends this process when the process that started it is gone (a test
    that crashed never gets to stop it)."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scenario", help="scenario file (JSON, or YAML when PyYAML is there)")
    ap.add_argument("--state-dir", required=True,
                    help="folder for certificates, ready.json and journal.jsonl")
    ap.add_argument("--exit-with-parent", action="store_true",
                    help="end when the process that started this one ends")
    args = ap.parse_args(argv)
    if args.exit_with_parent:
        exit_with_parent()
    state_dir = os.path.abspath(args.state_dir)
    os.makedirs(state_dir, exist_ok=True)
    data = load_scenario(args.scenario) if args.scenario else {}
    scenario = Scenario(data)
    tls = data.get("tls", {})
    plain = data.get("plain_http", False)
    ctx = None
    if not plain:
        make_certificates(state_dir, tls.get("san_dns", ["localhost"]),
                          tls.get("san_ip", ["127.0.0.1"]),
                          "other-ca" if tls.get("issuer") == "other" else "ca")
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        if tls.get("max_version") == "1.2":
            ctx.maximum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(os.path.join(state_dir, "server.crt"),
                            os.path.join(state_dir, "server.key"))
        ctx.load_verify_locations(os.path.join(state_dir, "ca.crt"))
        ctx.verify_mode = ssl.CERT_REQUIRED if tls.get("require_client_cert") \
            else ssl.CERT_OPTIONAL
    server = Server(scenario, state_dir, ctx, tls.get("refuse", False))
    ready = {"port": server.port, "scheme": "http" if plain else "https", "host": "127.0.0.1",
             "pid": os.getpid()}
    if not plain:
        for name in ("ca", "client", "untrusted-client"):
            key = name.replace("-", "_")
            if name == "ca":
                ready["ca"] = os.path.join(state_dir, "ca.crt")
            else:
                ready[key + "_cert"] = os.path.join(state_dir, name + ".crt")
                ready[key + "_key"] = os.path.join(state_dir, name + ".key")
    tmp = os.path.join(state_dir, "ready.json.tmp")
    with open(tmp, "w") as f:
        json.dump(ready, f)
    os.rename(tmp, os.path.join(state_dir, "ready.json"))
    print("READY %d" % server.port, flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())

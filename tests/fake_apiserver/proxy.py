#!/usr/bin/env python3
"""A tiny forwarding proxy for tests: HTTP CONNECT, plain HTTP and SOCKS5.

    python3 proxy.py --state-dir DIR [--kind http|socks5] [--user U:P]
                     [--tls-cert C --tls-key K]

Listens on 127.0.0.1 with an ephemeral port and only ever connects to
127.0.0.1 ("localhost" and names ending in ".test" stand for it), writes DIR/ready.json ({"port"})
and prints "READY <port>". Every tunnel it opens is appended to
DIR/journal.jsonl as {"kind": "connect"|"forward"|"socks5", "target": "host:port",
"user": "..."}. With --user a client must authenticate (Proxy-Authorization
Basic for HTTP, username/password for SOCKS5). With --tls-cert the HTTP proxy
speaks TLS to its clients (an https:// proxy).
"""

import argparse
import base64
import json
import os
import select
import socket
import ssl
import struct
import sys
import threading
import time


class Proxy:
    def __init__(self, args):
        self.kind = args.kind
        self.user = args.user
        self.journal_path = os.path.join(args.state_dir, "journal.jsonl")
        self.lock = threading.Lock()
        self.tls = None
        if args.tls_cert:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(args.tls_cert, args.tls_key)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]

    def record(self, kind, target, user):
        with self.lock:
            with open(self.journal_path, "a") as f:
                f.write(json.dumps({"kind": kind, "target": target, "user": user}) + "\n")

    def serve(self):
        while True:
            conn, _ = self.sock.accept()
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        try:
            if self.tls is not None:
                conn = self.tls.wrap_socket(conn, server_side=True)
            if self.kind == "socks5":
                self.socks5(conn)
            else:
                self.http(conn)
        except (OSError, ValueError, ssl.SSLError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    # -- HTTP ---------------------------------------------------------------

    def http(self, conn):
        head = b""
        while b"\r\n\r\n" not in head:
            data = conn.recv(4096)
            if not data:
                return
            head += data
        header, _, rest = head.partition(b"\r\n\r\n")
        lines = header.decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        fields = {}
        for ln in lines[1:]:
            k, _, v = ln.partition(":")
            fields[k.strip().lower()] = v.strip()
        user = ""
        auth = fields.get("proxy-authorization", "")
        if auth.startswith("Basic "):
            user = base64.b64decode(auth[6:]).decode()
        if self.user and user != self.user:
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
            return
        name = user.partition(":")[0]
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            upstream = self.dial(host, int(port))
            if upstream is None:
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            self.record("connect", target, name)
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.relay(conn, upstream, rest)
            return
        # Absolute form ("GET http://host:port/path HTTP/1.1"): relay as it is;
        # the fake API server accepts the absolute form.
        hostport = target.split("://", 1)[1].split("/", 1)[0]
        host, _, port = hostport.rpartition(":")
        upstream = self.dial(host, int(port or 80))
        if upstream is None:
            conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.record("forward", hostport, name)
        self.relay(conn, upstream, head)

    # -- SOCKS5 -------------------------------------------------------------

    def socks5(self, conn):
        def read(n):
            data = b""
            while len(data) < n:
                more = conn.recv(n - len(data))
                if not more:
                    raise ValueError("short read")
                data += more
            return data

        ver, nmethods = read(2)
        methods = read(nmethods)
        if ver != 5:
            return
        name = ""
        if self.user:
            if 2 not in methods:
                conn.sendall(b"\x05\xff")
                return
            conn.sendall(b"\x05\x02")
            _, ulen = read(2)
            uname = read(ulen).decode()
            (plen,) = read(1)
            password = read(plen).decode()
            if uname + ":" + password != self.user:
                conn.sendall(b"\x01\x01")
                return
            conn.sendall(b"\x01\x00")
            name = uname
        else:
            if 0 not in methods:
                conn.sendall(b"\x05\xff")
                return
            conn.sendall(b"\x05\x00")
        _, cmd, _, atyp = read(4)
        if atyp == 1:
            host = socket.inet_ntoa(read(4))
        elif atyp == 3:
            (n,) = read(1)
            host = read(n).decode()
        elif atyp == 4:
            host = socket.inet_ntop(socket.AF_INET6, read(16))
        else:
            return
        (port,) = struct.unpack("!H", read(2))
        if cmd != 1:
            conn.sendall(b"\x05\x07\x00\x01" + b"\x00" * 6)
            return
        upstream = self.dial(host, port)
        if upstream is None:
            conn.sendall(b"\x05\x05\x00\x01" + b"\x00" * 6)
            return
        self.record("socks5", "%s:%d" % (host, port), name)
        conn.sendall(b"\x05\x00\x00\x01" + b"\x00" * 6)
        self.relay(conn, upstream, b"")

    # -- plumbing -----------------------------------------------------------

    def dial(self, host, port):
        # Only loopback: names under ".test" (reserved, never resolvable) and
        # "localhost" stand for 127.0.0.1, so tests can name a server that the
        # client must not reach without the proxy. Nothing else is dialled.
        if host == "localhost" or host.endswith(".test"):
            host = "127.0.0.1"
        if host != "127.0.0.1":
            return None
        try:
            return socket.create_connection((host, port), timeout=10)
        except OSError:
            return None

    def relay(self, a, b, first):
        b.settimeout(None)
        if first:
            b.sendall(first)
        socks = [a, b]
        try:
            while True:
                if isinstance(a, ssl.SSLSocket) and a.pending():
                    ready = [a]
                else:
                    ready, _, _ = select.select(socks, [], [])
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (b if s is a else a).sendall(data)
        finally:
            b.close()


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
    ap.add_argument("--state-dir", required=True)
    ap.add_argument("--kind", choices=["http", "socks5"], default="http")
    ap.add_argument("--user", default="", help="required credentials as user:password")
    ap.add_argument("--tls-cert", default="")
    ap.add_argument("--tls-key", default="")
    ap.add_argument("--exit-with-parent", action="store_true",
                    help="end when the process that started this one ends")
    args = ap.parse_args(argv)
    if args.exit_with_parent:
        exit_with_parent()
    os.makedirs(args.state_dir, exist_ok=True)
    proxy = Proxy(args)
    tmp = os.path.join(args.state_dir, "ready.json.tmp")
    with open(tmp, "w") as f:
        json.dump({"port": proxy.port, "pid": os.getpid()}, f)
    os.rename(tmp, os.path.join(args.state_dir, "ready.json"))
    print("READY %d" % proxy.port, flush=True)
    try:
        proxy.serve()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())

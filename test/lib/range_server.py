#!/usr/bin/env python3
"""A test HTTP server on 127.0.0.1 serving the files of one directory with
byte ranges, added latency, injected faults and an optional S3 mode that
checks AWS Signature Version 4.  It stops by itself after --max-seconds or
--max-requests, whichever comes first.

Paths: /FILE, or /f/MODES/FILE with MODES a comma list of
  lat=MS      MS milliseconds before each answer
  403 / 500   that status for every request of the module's own client
  500first    500 for the first request of each Range from the module's client
  reset       the connection closed without an answer, first time per Range
  short       half the body asked for, then the connection closed (data
              requests of the module's client)
  norange     the whole file with status 200, for every client
  hang        no answer for 5 s (every client)
  from=N      403, 500 and short only from the module client's N-th request
              for this path on
The module's client sends a User-Agent beginning with "tolvane"; requests of
at most 8 bytes are its probes.  With --s3 ID:SECRET:REGION every request
must be signed for that key, with paths /BUCKET/KEY.

Writes the port to --port-file once it listens.
"""
import argparse, hashlib, hmac, os, re, socket, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, quote

seen = set()
counts = {}
seen_lock = threading.Lock()


def bump(key):
    with seen_lock:
        counts[key] = counts.get(key, 0) + 1
        return counts[key]


def first_time(key):
    with seen_lock:
        if key in seen:
            return False
        seen.add(key)
        return True


def sigv4_ok(h, key_id, secret, region):
    auth = h.headers.get("Authorization", "")
    m = re.match(r"AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/s3/aws4_request,\s*"
                 r"SignedHeaders=([^,]+),\s*Signature=([0-9a-f]{64})$", auth)
    if not m or m.group(1) != key_id or m.group(3) != region:
        return False
    date, signed, sig = m.group(2), m.group(4).split(";"), m.group(5)
    if "host" not in signed or "x-amz-date" not in signed:
        return False
    amz_date = h.headers.get("x-amz-date", "")
    path = h.path.split("?", 1)[0]
    canon_uri = quote(unquote(path), safe="/~-_.")
    headers = "".join("%s:%s\n" % (k, " ".join(h.headers.get(k, "").split()))
                      for k in signed)
    payload = h.headers.get("x-amz-content-sha256",
                            hashlib.sha256(b"").hexdigest())
    creq = "\n".join([h.command, canon_uri, "", headers, ";".join(signed), payload])
    scope = "%s/%s/s3/aws4_request" % (date, region)
    sts = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope,
                     hashlib.sha256(creq.encode()).hexdigest()])
    k = ("AWS4" + secret).encode()
    for part in (date, region, "s3", "aws4_request"):
        k = hmac.new(k, part.encode(), hashlib.sha256).digest()
    want = hmac.new(k, sts.encode(), hashlib.sha256).hexdigest()
    token = getattr(h.server, "token", "")
    if token and h.headers.get("x-amz-security-token", "") != token:
        return False
    return hmac.compare_digest(want, sig)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    def answer(self, head):
        srv = self.server
        srv.count += 1
        if srv.count > srv.max_requests:
            srv.stop_soon()
        path = unquote(self.path.split("?", 1)[0])
        modes = []
        m = re.match(r"/f/([^/]+)(/.*)$", path)
        if m:
            modes, path = m.group(1).split(","), m.group(2)
        if srv.s3:
            key_id, secret, region = srv.s3
            if not sigv4_ok(self, key_id, secret, region):
                return self.status(403, b"<Error><Code>SignatureDoesNotMatch</Code></Error>")
            parts = path.split("/", 2)
            if len(parts) < 3 or parts[1] != srv.bucket:
                return self.status(404)
            path = "/" + parts[2]
        own = self.headers.get("User-Agent", "").startswith("tolvane")
        rng = self.headers.get("Range", "")
        for mode in modes:
            if mode.startswith("lat="):
                time.sleep(int(mode[4:]) / 1000.0)
        if "hang" in modes:
            time.sleep(5)
            self.close_connection = True
            return
        start = [int(m[5:]) for m in modes if m.startswith("from=")]
        if own and start and bump(self.path) < start[0]:
            modes = [m for m in modes if m not in ("403", "500", "short")]
        for code in (403, 500):
            if str(code) in modes and own:
                return self.status(code)
        if "500first" in modes and own and first_time(("500", rng)):
            return self.status(500)
        if "reset" in modes and own and first_time(("reset", rng)):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        full = os.path.join(srv.root, path.lstrip("/"))
        if ".." in path or not os.path.isfile(full):
            return self.status(404)
        size = os.path.getsize(full)
        m = re.match(r"bytes=(\d+)-(\d*)$", rng)
        if not m or "norange" in modes:
            lo, hi, code = 0, size - 1, 200
        else:
            lo = int(m.group(1))
            hi = min(int(m.group(2)) if m.group(2) else size - 1, size - 1)
            if lo >= size:
                return self.status(416)
            code = 206
        with open(full, "rb") as fh:
            fh.seek(lo)
            body = fh.read(hi - lo + 1)
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        if code == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (lo, hi, size))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        if head:
            return
        if "short" in modes and own and len(body) > 8:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(body)

    def status(self, code, body=b""):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass  # clients that hang up are part of the tests

    def stop_soon(self):
        threading.Thread(target=self.shutdown, daemon=True).start()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--max-seconds", type=float, default=300)
    ap.add_argument("--max-requests", type=int, default=100000)
    ap.add_argument("--s3", default="", help="ID:SECRET:REGION[:TOKEN]")
    ap.add_argument("--bucket", default="bucket")
    a = ap.parse_args()
    srv = Server(("127.0.0.1", 0), Handler)
    srv.root, srv.count, srv.max_requests = a.root, 0, a.max_requests
    srv.s3, srv.bucket, srv.token = None, a.bucket, ""
    if a.s3:
        parts = a.s3.split(":")
        srv.s3 = tuple(parts[:3])
        srv.token = parts[3] if len(parts) > 3 else ""
    # Stops even when whoever started it is gone.
    timer = threading.Timer(a.max_seconds, srv.stop_soon)
    timer.daemon = True
    timer.start()
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as fh:
        fh.write(str(srv.server_address[1]))
    os.replace(tmp, a.port_file)
    srv.serve_forever(poll_interval=0.2)
    srv.server_close()


if __name__ == "__main__":
    sys.exit(main())

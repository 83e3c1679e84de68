#!/usr/bin/python3
"""Scripted HTTP peer of the resource loader tests, on 127.0.0.1.

Usage: loader_peer.py PORT LOGFILE

Every request is appended to LOGFILE as one line "GET <path> <JSON of the headers>" (or
"POST ...") before it is answered, so a test that reads the log after its fetch sees every
request. A POST to /r answers like a GET; any other POST echoes its body as text.

Routes (query parameters shape the answer):
  /r?status=S&h=Name:Value&h=...&body=TEXT&len=N   any status, headers and body
                                                   (N bytes of "x" when len is given)
  /etag?tag=T&cc=...&cc304=...                     200 with ETag T, or 304 when
                                                   If-None-Match is T (Cache-Control cc304)
  /echo-cookie                                     the request's Cookie header as body
  /loop/N?stop=M                                   302 to /loop/N+1, 200 at N = M
  /endless                                         a chunked body that never ends
  /slow                                            some bytes, then one byte a second
  /barrier?n=N                                     answers once N requests wait here
"""
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def time_scale():
    """VELMORA_TEST_TIME_SCALE (a positive number, 1 when unset) stretches the tests' waits on a slow machine."""
    try:
        scale = float(os.environ.get("VELMORA_TEST_TIME_SCALE", "1"))
    except ValueError:
        return 1.0
    return scale if scale > 0 else 1.0

PORT = int(sys.argv[1])
LOG = sys.argv[2]
LOG_LOCK = threading.Lock()
BARRIERS = {}
BARRIER_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, headers, body):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 304:
            self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        with LOG_LOCK:
            with open(LOG, "a") as log:
                log.write("POST %s %s\n" % (self.path, json.dumps({k.lower(): v for k, v in self.headers.items()})))
        if self.path.startswith("/r?"):
            return self.do_GET(log_request=False)
        self.send(200, [("Content-Type", "text/plain")], b"posted " + body)

    def do_GET(self, log_request=True):
        if log_request:
            with LOG_LOCK:
                with open(LOG, "a") as log:
                    log.write("GET %s %s\n" % (self.path, json.dumps({k.lower(): v for k, v in self.headers.items()})))
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        if path == "/r":
            headers = [tuple(h.split(":", 1)) for h in query.get("h", [])]
            headers = [(n.strip(), v.strip()) for n, v in headers]
            body = query.get("body", [""])[0].encode()
            if "len" in query:
                body = b"x" * int(query["len"][0])
            self.send(int(query.get("status", ["200"])[0]), headers, body)
        elif path == "/etag":
            tag = query["tag"][0]
            headers = [("ETag", tag), ("Cache-Control", query.get("cc", ["max-age=60"])[0])]
            if self.headers.get("If-None-Match") == tag:
                if "cc304" in query:
                    headers = [("ETag", tag), ("Cache-Control", query["cc304"][0])]
                self.send(304, headers, b"")
            else:
                self.send(200, headers + [("Content-Type", "text/plain; charset=utf-8")], b"etag body " + tag.encode())
        elif path == "/echo-cookie":
            self.send(200, [("Cache-Control", "no-store")], (self.headers.get("Cookie") or "-").encode())
        elif path.startswith("/loop/"):
            n = int(path[6:])
            stop = int(query.get("stop", ["-1"])[0])
            if n == stop:
                self.send(200, [], b"end of loop")
            else:
                self.send(302, [("Location", "/loop/%d?%s" % (n + 1, url.query))], b"")
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            except OSError:
                pass
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                self.wfile.write(b"x" * 1000)
                self.wfile.flush()
                for _ in range(60):
                    time.sleep(0.5)
                    self.wfile.write(b"x")
                    self.wfile.flush()
            except OSError:
                pass
        elif path == "/barrier":
            n = int(query["n"][0])
            with BARRIER_LOCK:
                barrier = BARRIERS.setdefault(n, threading.Barrier(n))
            try:
                barrier.wait(timeout=60 * time_scale())
                self.send(200, [("Cache-Control", "no-store")], b"together")
            except threading.BrokenBarrierError:
                self.send(503, [], b"")
        else:
            self.send(404, [], b"")


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer.request_queue_size = 64
ThreadingHTTPServer(("127.0.0.1", PORT), Handler).serve_forever()

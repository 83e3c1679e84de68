#!/usr/bin/python3
# Loopback image server for the remote image cache's tests: prints its port on the first
# line of stdout, appends every request path to the log file given as the first argument.
import base64
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==")
LIMIT = 12582912
LOG = sys.argv[1]
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, kind="image/png"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with lock:
            with open(LOG, "a") as log:
                log.write(self.path + "\n")
        path = self.path.split("?")[0]
        if path.startswith("/img/"):
            self.send_body(PNG)
        elif path.startswith("/slow/"):
            time.sleep(0.3)
            self.send_body(PNG)
        elif path.startswith("/stall"):
            # Headers, then a body that never comes within the client's time-out.
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(PNG)))
            self.end_headers()
            self.wfile.flush()
            time.sleep(15)
        elif path.startswith("/empty"):
            self.send_body(b"")
        elif path.startswith("/exact"):
            self.send_body(b"x" * LIMIT, kind="application/octet-stream")
        elif path.startswith("/over"):
            self.send_body(b"x" * (LIMIT + 1), kind="application/octet-stream")
        elif path.startswith("/endless"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"y" * 65536
            try:
                while True:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif path.startswith("/noimage"):
            self.send_body(b"kein Bild", kind="text/plain")
        elif path.startswith("/redirect-ftp"):
            self.send_response(302)
            self.send_header("Location", "ftp://127.0.0.1/x.png")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path.startswith("/redirect-ok"):
            self.send_response(302)
            self.send_header("Location", "/img/target.png")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_body(b"not found", status=404, kind="text/plain")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()

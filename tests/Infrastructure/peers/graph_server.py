#!/usr/bin/python3
"""A scripted fake of Microsoft Graph over HTTPS (Python standard library only).

usage: graph_server.py PORT CERT KEY FIXTURE_DIR

Listens on 127.0.0.1:PORT; the tests reach it under public-looking names (graph.test,
outlook.test, ...) through libcurl's connect-to mapping, so certificate and host checks
stay real. Every request outside /_control/ is recorded, then answered by the first
scripted entry that matches it.

Control requests (never recorded):
  POST /_control/reset     forget script, records and upload sessions
  POST /_control/script    append the entries of a JSON array to the script
  GET  /_control/requests  the records as a JSON array of objects:
       {"method", "target" (path and query as sent), "path", "query", "host",
        "headers" (lower-case names), "body" (text, for bodies up to 1 MiB),
        "size" (body bytes), "sha256" (hex of the body)}

Script entry members (all optional except "path"):
  "method"   HTTP method, default "GET"
  "path"     the exact path of the request (without query)
  "query"    a text the raw query must contain
  "times"    how many requests the entry answers, default 1; 0 means every request
  "status"   default 200
  "headers"  object of response headers
  "body"     response text; "json": a JSON value to send; "fixture": a file in FIXTURE_DIR;
             "repeat": [text, count] sends text count times (large bodies)
  "delay"    seconds to wait before answering
  "drop"     true: close the connection without any answer (after the delay)
  "created"  [path, id]: a collection page whose one item is the JSON body of the last
             request recorded for that path with "id" set: the item a POST made whose
             answer was dropped; "others": items the page lists before it (a server
             that passes over the look-up's filter)
  "trickle"  [bytes, seconds]: send the body in pieces of that size with that pause
  "stall"    seconds to wait after the headers and half of the body
  "upload"   an upload session: {"size": total bytes, "chunk": bytes per request,
             "final": JSON value answered (201) when the last range arrives}; it answers
             every chunk of the session. Each PUT must
             carry no Authorization header and a Content-Range "bytes a-b/size" that
             starts where the previous one ended; a wrong one is answered with 416.
             Every other chunk gets 202 with "nextExpectedRanges".
Unmatched requests get 404 with a Graph error body, or with a live mailbox set, its answer.

A live mailbox (graph_live.py) answers what no script entry matches, as Microsoft Graph
answers for the signed-in user's mail: /me/mailFolders and childFolders, folder
create, rename (PATCH displayName), move, copy, DELETE (to the deleted items) and
permanentDelete; messages of a folder, their delta query with @odata.nextLink pages and an
@odata.deltaLink, PATCH isRead / flag / categories, move, copy, DELETE and permanentDelete.
  POST /_control/mailbox   {"folders": [...], "messages": [...]} sets it ("clear": true
                           forgets it); another client's change is a new mailbox text
  GET  /_control/mailbox   the mailbox as it is now
  POST /_control/fault     a fault for a request: {"method", "path" (a text its path holds),
                           "after": requests of that kind let through first, and one of
                           "dropAnswer" (act, then close without an answer), "drop" (close
                           before acting), "status"/"json"/"headers" (answer so without
                           acting), "hold" with "acted" (act or not, then hold the request
                           until /_control/release)}; {"clear": true} forgets all faults
  POST /_control/release   lets held requests go (their connection is closed)
"""
import hashlib, json, os, ssl, sys, threading, time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graph_live
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

port, cert, key, fixtures = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
lock = threading.Lock()
script = []
records = []
uploads = {}  # path -> next expected offset


def graph_error(status, code, message):
    return status, {"Content-Type": "application/json"}, json.dumps({"error": {"code": code, "message": message}}).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, headers, body, entry=None):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if not any(n.lower() == "content-type" for n in headers):
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        entry = entry or {}
        if "stall" in entry:
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            time.sleep(entry["stall"])
            self.wfile.write(body[half:])
        elif "trickle" in entry:
            size, pause = entry["trickle"]
            for start in range(0, len(body), size):
                self.wfile.write(body[start:start + size])
                self.wfile.flush()
                time.sleep(pause)
        else:
            self.wfile.write(body)
        self.close_connection = True

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        chunks, left = [], length
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                break
            chunks.append(chunk)
            left -= len(chunk)
        return b"".join(chunks)

    def handle_any(self):
        url = urlsplit(self.path)
        body = self.read_body()
        if url.path.startswith("/_control/"):
            return self.control(url.path, body)
        record = {
            "method": self.command,
            "target": self.path,
            "path": url.path,
            "query": url.query,
            "host": self.headers.get("Host", ""),
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "size": len(body),
            "sha256": hashlib.sha256(body).hexdigest(),
        }
        if len(body) <= (1 << 20):
            record["body"] = body.decode("utf-8", "replace")
        with lock:
            records.append(record)
            entry = None
            for candidate in script:
                if candidate.get("method", "GET").upper() != self.command:
                    continue
                if candidate["path"] != url.path or candidate.get("query", "") not in url.query:
                    continue
                entry = candidate
                break
            if entry is not None and "upload" not in entry and entry.get("times", 1) != 0:
                entry["times"] = entry.get("times", 1) - 1
                if entry["times"] == 0:
                    script.remove(entry)
        if entry is None and live.active():
            return self.answer_live(url, body, record)
        if entry is None:
            return self.send(*graph_error(404, "ItemNotFound", f"no script entry for {self.command} {url.path}"))
        if "delay" in entry:
            time.sleep(entry["delay"])
        if entry.get("drop"):
            self.close_connection = True
            return
        if "upload" in entry:
            return self.upload(entry, url.path, body)
        if "created" in entry:
            with lock:
                made = [r for r in records if r["path"] == entry["created"][0] and r is not record]
            item = json.loads(made[-1]["body"]) if made else {}
            item["id"] = entry["created"][1]
            data = json.dumps({"value": entry.get("others", []) + [item]}).encode()
        elif "json" in entry:
            data = json.dumps(entry["json"]).encode()
        elif "fixture" in entry:
            with open(os.path.join(fixtures, entry["fixture"]), "rb") as f:
                data = f.read()
        elif "repeat" in entry:
            data = (entry["repeat"][0] * entry["repeat"][1]).encode()
        else:
            data = entry.get("body", "").encode()
        self.send(entry.get("status", 200), entry.get("headers", {}), data, entry)

    def answer_live(self, url, body, record):
        fault = live.take_fault(self.command, url.path)
        if fault is not None:
            with lock:
                record["fault"] = {k: v for k, v in fault.items() if k not in ("after",)}
            if fault.get("drop"):
                self.close_connection = True
                return
            if "status" in fault:
                return self.send(fault["status"], fault.get("headers", {}), json.dumps(fault.get("json", {})).encode())
            if fault.get("hold"):
                if fault.get("acted"):
                    live.answer(self.command, url, body)
                with lock:
                    record["held"] = True
                live.released.wait()
                self.close_connection = True
                return
            if fault.get("dropAnswer"):
                live.answer(self.command, url, body)
                self.close_connection = True
                return
        status, answer = live.answer(self.command, url, body)
        with lock:
            record["status"] = status
            if isinstance(answer, dict) and isinstance(answer.get("value"), list):
                record["listed"] = [v.get("id", "") + ("(removed)" if "@removed" in v else "") for v in answer["value"]]
        self.send(status, {}, json.dumps(answer).encode() if answer is not None else b"")

    def upload(self, entry, path, body):
        spec = entry["upload"]
        total = spec["size"]
        if "authorization" in (k.lower() for k in self.headers.keys()):
            return self.send(*graph_error(401, "InvalidAuthenticationToken", "upload URL got an Authorization header"))
        expected = uploads.get(path, 0)
        want_end = min(expected + spec["chunk"], total) - 1
        content_range = self.headers.get("Content-Range", "")
        if content_range != f"bytes {expected}-{want_end}/{total}" or len(body) != want_end - expected + 1:
            return self.send(*graph_error(416, "InvalidRange", f"expected bytes {expected}-{want_end}/{total}, got {content_range} with {len(body)} bytes"))
        uploads[path] = want_end + 1
        if want_end + 1 >= total:
            return self.send(201, {}, json.dumps(spec.get("final", {})).encode())
        self.send(202, {}, json.dumps({"nextExpectedRanges": [f"{want_end + 1}-"]}).encode())

    def control(self, path, body):
        global script, records
        with lock:
            if path == "/_control/reset":
                script, records = [], []
                live.set_mailbox({"clear": True})
                uploads.clear()
                return self.send(200, {}, b"{}")
            if path == "/_control/script":
                script.extend(json.loads(body.decode()))
                return self.send(200, {}, b"{}")
            if path == "/_control/requests":
                return self.send(200, {}, json.dumps(records).encode())
            if path == "/_control/mailbox" and self.command == "GET":
                return self.send(200, {}, json.dumps(live.mailbox()).encode())
            if path == "/_control/mailbox":
                live.set_mailbox(json.loads(body.decode() or "{}"))
                return self.send(200, {}, b"{}")
            if path == "/_control/fault":
                live.add_fault(json.loads(body.decode() or "{}"))
                return self.send(200, {}, b"{}")
            if path == "/_control/release":
                live.release()
                return self.send(200, {}, b"{}")
        self.send(404, {}, b"{}")

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


live = graph_live.LiveMailbox()
server = Server(("127.0.0.1", port), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"listening https://127.0.0.1:{port}", flush=True)
server.serve_forever()

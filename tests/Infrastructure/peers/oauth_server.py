#!/usr/bin/python3
"""OAuth 2 authorisation server mock for the token-service tests (Python standard library).

usage: oauth_server.py PORT CERT KEY LOGFILE
HTTPS on 127.0.0.1:PORT.
  GET  /<tenant>/oauth2/v2.0/authorize  answers 302 to redirect_uri with code and state;
       client_id "deny" gets error=access_denied&error_description=Zugriff+verweigert.
  POST /<tenant>/oauth2/v2.0/token      grant_type authorization_code (code, redirect_uri
       and the PKCE S256 check of code_verifier) or refresh_token; wrong input gets 400
       with {"error": "invalid_grant"}. The refresh answer has no refresh_token and
       expires_in 30.
Every token request is appended to LOGFILE as one JSON line of its form fields."""
import base64, hashlib, json, ssl, sys, threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit

port, cert, key, logfile = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
codes = {}  # code -> (challenge, redirect_uri, client_id)
lock = threading.Lock()
counter = [0]


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json", location=None):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        if location:
            self.send_header("Location", location)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if not url.path.endswith("/authorize"):
            return self.reply(404, "{}")
        redirect = query.get("redirect_uri", "")
        if query.get("client_id") == "deny":
            target = redirect + "?" + urlencode({"error": "access_denied", "error_description": "Zugriff verweigert", "state": query.get("state", "")})
            return self.reply(302, "", "text/plain", target)
        with lock:
            counter[0] += 1
            code = f"code-{counter[0]}"
            codes[code] = (query.get("code_challenge"), redirect, query.get("client_id"), query.get("code_challenge_method"))
        target = redirect + "?" + urlencode({"code": code, "state": query.get("state", "")})
        self.reply(302, "", "text/plain", target)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = {k: v[0] for k, v in parse_qs(self.rfile.read(length).decode(), keep_blank_values=True).items()}
        with lock, open(logfile, "a") as log:
            log.write(json.dumps({"path": urlsplit(self.path).path, "content_type": self.headers.get("Content-Type"), "form": form}) + "\n")
        if not self.path.endswith("/token"):
            return self.reply(404, "{}")
        grant = form.get("grant_type")
        if grant == "authorization_code":
            with lock:
                entry = codes.pop(form.get("code", ""), None)
            if not entry:
                return self.reply(400, json.dumps({"error": "invalid_grant"}))
            challenge, redirect, client, method = entry
            verifier = form.get("code_verifier", "")
            computed = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")
            if method != "S256" or computed != challenge or redirect != form.get("redirect_uri") or client != form.get("client_id"):
                return self.reply(400, json.dumps({"error": "invalid_grant", "error_description": "PKCE"}))
            return self.reply(200, json.dumps({"access_token": "at-1", "refresh_token": "rt-1", "expires_in": 3600, "token_type": "Bearer"}))
        if grant == "refresh_token":
            if form.get("refresh_token") != "rt-1":
                return self.reply(400, json.dumps({"error": "invalid_grant"}))
            return self.reply(200, json.dumps({"access_token": "at-2", "expires_in": 30, "token_type": "Bearer"}))
        self.reply(400, json.dumps({"error": "unsupported_grant_type"}))


server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"listening https://127.0.0.1:{port}", flush=True)
server.serve_forever()

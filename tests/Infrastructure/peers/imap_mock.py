#!/usr/bin/python3
"""Minimal IMAP4rev1 server for the connection-probe tests (Python standard library).

usage: imap_mock.py PORT MODE CERT KEY [noinbox]
  MODE tls       TLS from the first byte
       starttls  plain greeting, STARTTLS offered, LOGIN only after it
Accepts LOGIN testuser testpass; SELECT INBOX answers OK unless "noinbox" is given.
Knows CAPABILITY, STARTTLS, LOGIN, SELECT, EXAMINE, NOOP and LOGOUT."""
import socketserver, ssl, sys

port, mode, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
inbox = not (len(sys.argv) > 5 and sys.argv[5] == "noinbox")
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


class Handler(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write((line + "\r\n").encode())
        self.wfile.flush()

    def handle(self):
        tls = mode == "tls"
        if tls:
            try:
                self.request = context.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            self.setup_files()
        self.send("* OK IMAP mock ready")
        authenticated = False
        while True:
            line = self.rfile.readline()
            if not line:
                return
            parts = line.decode(errors="replace").strip().split(" ")
            tag, command = parts[0], (parts[1].upper() if len(parts) > 1 else "")
            if command == "CAPABILITY":
                caps = "IMAP4rev1" + ("" if tls else " STARTTLS")
                self.send(f"* CAPABILITY {caps}")
                self.send(f"{tag} OK done")
            elif command == "STARTTLS" and not tls:
                self.send(f"{tag} OK begin TLS")
                try:
                    self.request = context.wrap_socket(self.request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
                self.setup_files()
                tls = True
            elif command == "LOGIN":
                if not tls:
                    self.send(f"{tag} NO [PRIVACYREQUIRED] TLS first")
                elif parts[2:4] in (["testuser", "testpass"], ['"testuser"', '"testpass"']):
                    authenticated = True
                    self.send(f"{tag} OK logged in")
                else:
                    self.send(f"{tag} NO [AUTHENTICATIONFAILED] invalid credentials")
            elif command in ("SELECT", "EXAMINE"):
                if authenticated and inbox:
                    self.send("* 0 EXISTS")
                    self.send("* OK [UIDVALIDITY 1] ok")
                    self.send(f"{tag} OK [READ-WRITE] selected")
                else:
                    self.send(f"{tag} NO no such mailbox")
            elif command == "NOOP":
                self.send(f"{tag} OK noop")
            elif command == "LOGOUT":
                self.send("* BYE bye")
                self.send(f"{tag} OK bye")
                return
            else:
                self.send(f"{tag} BAD unknown")

    def setup_files(self):
        self.connection = self.request
        self.rfile = self.connection.makefile("rb", self.rbufsize)
        self.wfile = self.connection.makefile("wb", 0)


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True
    daemon_threads = True


with Server(("127.0.0.1", port), Handler) as server:
    print(f"listening 127.0.0.1:{port} ({mode})", flush=True)
    server.serve_forever()

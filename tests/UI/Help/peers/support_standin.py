#!/usr/bin/python3
"""A stand-in for the maker's support-ticket service, over HTTPS on loopback.

usage: support_standin.py PORT CERT KEY LOG

Every request body is appended to LOG as one line. The ticket's title picks the answer:
"existing ..." an already known ticket, "refuse ..." a refusal with a message (HTTP 422),
"fail ..." HTTP 500 without a body, "hang ..." no answer at all; anything else a new ticket.
"""
import http.server
import json
import ssl
import sys
import threading
import time

port, cert, key, log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
counter = [41]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode() if body is not None else b''
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        with lock:
            with open(log, 'ab') as out:
                out.write(body + b'\n')
        ticket = json.loads(body)
        title = ticket.get('title', '')
        if title.startswith('existing'):
            self.answer(200, {'submitted': True, 'ticket': 'VEL-7', 'existing': True})
        elif title.startswith('refuse'):
            self.answer(422, {'submitted': False, 'error': '  Der Titel ist zu allgemein.  '})
        elif title.startswith('fail'):
            self.answer(500, None)
        elif title.startswith('hang'):
            time.sleep(60)
        else:
            with lock:
                counter[0] += 1
                number = 'VEL-%d' % counter[0]
            self.answer(201, {'submitted': True, 'ticket': number, 'existing': False})


server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()

#!/usr/bin/python3
"""A DAV server in front of another one that holds every PUT until it is told to let it go.

    dav_hold_proxy.py PORT UPSTREAM_PORT CERT KEY FOLDER

Listens on 127.0.0.1:PORT over TLS and passes each request to https://127.0.0.1:UPSTREAM_PORT
(whose certificate is not checked), answering with the upstream's answer. A PUT is read
whole, then held: the proxy writes FOLDER/held-N (N counts the held PUTs from 1) and passes
the request on only once FOLDER/release exists, as a server that took a request and
carries it out late. A client that went away meanwhile changes nothing: the held request is
carried out all the same, and FOLDER/done-N is written once the upstream answered it.
"""

import http.client
import os
import socket
import ssl
import sys
import threading
import time

PORT, UPSTREAM, CERT, KEY, FOLDER = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "content-length", "host"}
held_count = 0
held_lock = threading.Lock()


def read_request(stream):
    line = stream.readline(65537)
    if not line:
        return None
    method, target, _ = line.decode("latin-1").rstrip("\r\n").split(" ", 2)
    headers = []
    while True:
        header = stream.readline(65537).decode("latin-1").rstrip("\r\n")
        if not header:
            break
        name, _, value = header.partition(":")
        headers.append((name.strip(), value.strip()))
    length = 0
    for name, value in headers:
        if name.lower() == "content-length":
            length = int(value)
    body = stream.read(length) if length else b""
    return method, target, headers, body


def forward(method, target, headers, body):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    upstream = http.client.HTTPSConnection("127.0.0.1", UPSTREAM, context=context, timeout=60)
    sent = {name: value for name, value in headers if name.lower() not in HOP_BY_HOP}
    upstream.request(method, target, body=body, headers=sent)
    answer = upstream.getresponse()
    data = answer.read()
    result = (answer.status, answer.reason, answer.getheaders(), data)
    upstream.close()
    return result


def serve(connection):
    global held_count
    stream = connection.makefile("rb")
    try:
        while True:
            request = read_request(stream)
            if request is None:
                return
            method, target, headers, body = request
            number = 0
            if method == "PUT":
                with held_lock:
                    held_count += 1
                    number = held_count
                open(os.path.join(FOLDER, "held-%d" % number), "w").close()
                while not os.path.exists(os.path.join(FOLDER, "release")):
                    time.sleep(0.02)
            status, reason, answer_headers, data = forward(method, target, headers, body)
            if number:
                open(os.path.join(FOLDER, "done-%d" % number), "w").close()
            out = "HTTP/1.1 %d %s\r\n" % (status, reason)
            for name, value in answer_headers:
                if name.lower() not in HOP_BY_HOP:
                    out += "%s: %s\r\n" % (name, value)
            out += "Content-Length: %d\r\n\r\n" % len(data)
            try:
                connection.sendall(out.encode("latin-1") + data)
            except OSError:
                return
    except (OSError, ValueError):
        return
    finally:
        try:
            connection.close()
        except OSError:
            pass


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", PORT))
    listener.listen(16)
    while True:
        client, _ = listener.accept()
        try:
            secured = context.wrap_socket(client, server_side=True)
        except (OSError, ssl.SSLError):
            client.close()
            continue
        threading.Thread(target=serve, args=(secured,), daemon=True).start()


if __name__ == "__main__":
    main()

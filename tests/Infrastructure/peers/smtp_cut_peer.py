#!/usr/bin/python3
"""Scripted SMTP peer on loopback that cuts connections in the middle of DATA.

usage: smtp_cut_peer.py PORT OUTDIR PLAN[,PLAN...]
Plain SMTP (no TLS) with AUTH PLAIN and LOGIN accepting any credentials. The n-th
message (DATA command) follows the n-th plan of the list (the last one for every later
message); a connection that sends no command (a probe of the port) counts for nothing:
  cut:N      after the 354, reads N bytes of the message data, then resets the connection
             (the server took neither the end of the data nor the final ".")
  after      reads the data through its final "." and closes without a reply
  after-rst  reads the data through its final ".", waits a moment, then resets
  accept     takes the message and answers 250
The receive buffer is kept small, so that a client cannot push far more than the server
has read. Every taken message (after, after-rst, accept) is written to OUTDIR/NNNN.eml as
received, dot-stuffing undone; OUTDIR/log lists "message N PLAN" and what happened.
Stop with SIGTERM."""
import os, signal, socket, struct, sys, threading, time

port, outdir, plans = int(sys.argv[1]), sys.argv[2], sys.argv[3].split(",")
os.makedirs(outdir, exist_ok=True)
lock = threading.Lock()
state = {"transactions": 0, "messages": 0}


def log(text):
    with lock, open(os.path.join(outdir, "log"), "a") as f:
        f.write(text + "\n")


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def store(data):
    lines = data.split(b"\r\n")
    body = b"\r\n".join(l[1:] if l.startswith(b".") else l for l in lines)
    with lock:
        state["messages"] += 1
        base = os.path.join(outdir, "%04d" % state["messages"])
    with open(base + ".eml.tmp", "wb") as f:
        f.write(body)
    os.rename(base + ".eml.tmp", base + ".eml")


def serve(conn):
    buffer = b""

    def read_line():
        nonlocal buffer
        while b"\r\n" not in buffer:
            chunk = conn.recv(65536)
            if not chunk:
                return None
            buffer += chunk
        line, buffer = buffer.split(b"\r\n", 1)
        return line

    def send(text):
        conn.sendall(text.encode() + b"\r\n")

    send("220 cut.test ESMTP")
    while True:
        line = read_line()
        if line is None:
            conn.close()
            return
        verb = line.split(b" ", 1)[0].upper()
        if verb in (b"EHLO", b"HELO"):
            send("250-cut.test")
            send("250-AUTH PLAIN LOGIN")
            send("250 SIZE 104857600")
        elif verb == b"AUTH":
            if line.upper().startswith(b"AUTH LOGIN"):
                send("334 VXNlcm5hbWU6")
                read_line()
                send("334 UGFzc3dvcmQ6")
                read_line()
            elif len(line.split()) < 3:
                send("334 ")
                read_line()
            send("235 2.7.0 Authentication successful")
        elif verb == b"DATA":
            with lock:
                state["transactions"] += 1
                number = state["transactions"]
            plan = plans[min(number, len(plans)) - 1]
            log("message %d %s" % (number, plan))
            send("354 End data with <CR><LF>.<CR><LF>")
            if plan.startswith("cut:"):
                wanted = int(plan[4:])
                got = len(buffer)
                while got < wanted:
                    chunk = conn.recv(min(65536, wanted - got))
                    if not chunk:
                        break
                    got += len(chunk)
                log("cut after %d bytes" % got)
                reset(conn)
                return
            data = buffer
            while not (data.endswith(b"\r\n.\r\n") or data == b".\r\n"):
                chunk = conn.recv(65536)
                if not chunk:
                    conn.close()
                    return
                data += chunk
            buffer = b""
            store(data[:-5] + b"\r\n" if data.endswith(b"\r\n.\r\n") else b"")
            if plan == "after":
                log("closed after the final dot")
                conn.close()
                return
            if plan == "after-rst":
                time.sleep(0.3)
                log("reset after the final dot")
                reset(conn)
                return
            send("250 2.0.0 Message accepted")
        elif verb == b"QUIT":
            send("221 2.0.0 Bye")
            conn.close()
            return
        else:
            send("250 OK")


signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
listener.bind(("127.0.0.1", port))
listener.listen(8)


def accept_loop():
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


threading.Thread(target=accept_loop, daemon=True).start()
print("listening 127.0.0.1:%d" % port, flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})

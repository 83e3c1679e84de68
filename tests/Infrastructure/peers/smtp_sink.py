#!/usr/bin/python3
"""SMTP test peer on loopback for the transport tests (aiosmtpd, Debian's python3-aiosmtpd).

usage: smtp_sink.py PORT MODE OUTDIR CERT KEY
  MODE starttls  plain start, STARTTLS offered, AUTH only after STARTTLS
       implicit  TLS from the first byte, AUTH at once
       plain     no TLS at all, no STARTTLS offered, AUTH in the clear
Accepted credentials: testuser / testpass (PLAIN, LOGIN) and the bearer token
static-test-token-123 for testuser (XOAUTH2). RCPT to *@reject.test is refused.
Every accepted message is written to OUTDIR/NNNN.eml (the DATA content as received,
dot-stuffing undone by the server) with OUTDIR/NNNN.json beside it (envelope, sign-in
user, TLS state). A message to slow@... is held: the server writes OUTDIR/slow-started
and waits 60 s before it answers the DATA (for cancellation tests). A message to
delay@... is taken (written as above), then the server writes OUTDIR/delay-started and
waits 60 s before its 250; to hold@... it is taken, the server writes OUTDIR/hold-started
and answers 250 once OUTDIR/hold-release exists (at most 10 minutes later); to drop@... it is taken and the connection closed without a
reply; at RCPT TO cut@... the connection is closed (the two moments in which the client cannot know whether it went). A message to
busy@... is refused with "451 4.7.1" the first time a message of its Message-ID comes, and taken the next
time. Stop with SIGTERM.
Must run under /usr/bin/python3: the module is not in other interpreters."""
import asyncio, email, itertools, json, logging, os, signal, ssl, sys, threading
from base64 import b64decode

logging.getLogger("mail.log").addFilter(lambda r: "login_data is deprecated" not in r.getMessage())
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, MISSING

port, mode, outdir, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
USERS = {b"testuser": b"testpass"}
TOKENS = {"testuser": "static-test-token-123"}
os.makedirs(outdir, exist_ok=True)
counter, lock = itertools.count(1), threading.Lock()


class Handler:
    def __init__(self):
        self.deferred = set()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@reject.test"):
            return "550 5.1.1 mailbox unavailable"
        if address.startswith("cut@"):
            server.transport.abort()
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.startswith("slow@") for r in envelope.rcpt_tos):
            open(os.path.join(outdir, "slow-started"), "w").close()
            await asyncio.sleep(60)
            return "451 4.3.0 held too long"
        if any(r.startswith("busy@") for r in envelope.rcpt_tos):
            message_id = email.message_from_bytes(envelope.original_content).get("Message-ID", "")
            if message_id not in self.deferred:
                self.deferred.add(message_id)
                return "451 4.7.1 try again later"
        self.store(session, envelope)
        if any(r.startswith("delay@") for r in envelope.rcpt_tos):
            open(os.path.join(outdir, "delay-started"), "w").close()
            await asyncio.sleep(60)
        if any(r.startswith("hold@") for r in envelope.rcpt_tos):
            open(os.path.join(outdir, "hold-started"), "w").close()
            release = os.path.join(outdir, "hold-release")
            for _ in range(12000):
                if os.path.exists(release):
                    break
                await asyncio.sleep(0.05)
        if any(r.startswith("drop@") for r in envelope.rcpt_tos):
            server.transport.abort()
        return "250 2.0.0 Message accepted"

    def store(self, session, envelope):
        with lock:
            base = os.path.join(outdir, f"{next(counter):04d}")
        user = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else ""
        tls = "implicit" if mode == "implicit" else ("starttls" if session.ssl else "none")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.tmp", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "auth": user, "tls": tls}, f)
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")

    async def auth_XOAUTH2(self, server, args):
        try:
            blob = await server.challenge_auth("") if len(args) == 1 else b64decode(args[1], validate=True)
            if blob is MISSING:
                return AuthResult(success=False, handled=False)
            parts = blob.decode().split("\x01")
            user = parts[0][5:] if parts[0].startswith("user=") else ""
            token = next(p[12:] for p in parts if p.startswith("auth=Bearer "))
        except Exception:
            return AuthResult(success=False, handled=False, message="501 5.5.2 malformed bearer response")
        ok = TOKENS.get(user) == token
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b"") if ok else None)


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and USERS.get(auth_data.login) == auth_data.password
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
common = dict(hostname="127.0.0.1", port=port, server_hostname="sink.test", authenticator=authenticator)
if mode == "starttls":
    controller = Controller(Handler(), tls_context=ctx, require_starttls=False, auth_require_tls=True, **common)
elif mode == "implicit":
    controller = Controller(Handler(), ssl_context=ctx, auth_require_tls=False, **common)
else:
    controller = Controller(Handler(), auth_require_tls=False, **common)
controller.start()
print(f"listening 127.0.0.1:{port} ({mode})", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
controller.stop()

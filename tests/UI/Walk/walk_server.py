#!/usr/bin/python3
"""The walk's independent look at the servers (Python's imaplib and email package).

usage: walk_server.py imap PORT USER PASSWORD CAFILE
         every mailbox with its messages: JSON {"folders": {name: [{"uid", "subject",
         "message_id", "flags"}]}, "special": {name: [special-use attributes]}}
       walk_server.py mime FILE
         the message's structure as JSON: {"headers": {lower-case name: [values]},
         "parts": [{"type", "filename", "disposition", "text" (decoded, text parts),
         "size" (decoded bytes)}], "multipart": [the multipart types, outermost first]}
       walk_server.py append PORT USER PASSWORD CAFILE MAILBOX FILE
         appends the message in FILE to MAILBOX (created when missing)
       walk_server.py serve
         the same commands asked one a line on standard input, each a JSON array of the
         command and its arguments; one answer a line on standard output, the command's
         JSON, or "!" and the error (the walk keeps one process for all its looks)
Connects over implicit TLS to localhost, verifying the server's certificate against
CAFILE."""
import email, email.policy, imaplib, json, re, ssl, sys


def connect(port, user, password, cafile):
    context = ssl.create_default_context(cafile=cafile)
    client = imaplib.IMAP4_SSL("localhost", int(port), ssl_context=context)
    client.login(user, password)
    return client


def decode_header(value):
    return str(email.header.make_header(email.header.decode_header(value)))


def mailboxes(client):
    result = {}
    kind, lines = client.list('""', "*")
    for line in lines or []:
        text = line.decode("utf-8", "replace")
        match = re.match(r'\((?P<flags>[^)]*)\) (?:"[^"]*"|NIL) (?P<name>.+)$', text)
        if not match:
            continue
        name = match.group("name")
        if name.startswith('"'):
            name = name[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        result[name] = [f for f in match.group("flags").split() if f not in ("\\HasChildren", "\\HasNoChildren")]
    return result


def imap_state(port, user, password, cafile):
    client = connect(port, user, password, cafile)
    special = mailboxes(client)
    folders = {}
    for name, flags in special.items():
        if "\\Noselect" in flags:
            continue
        client.select('"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"', readonly=True)
        kind, data = client.uid("SEARCH", None, "ALL")
        uids = data[0].split() if data and data[0] else []
        messages = []
        if uids:
            kind, fetched = client.uid("FETCH", b",".join(uids).decode(),
                "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT MESSAGE-ID)])")
            for item in fetched:
                if not isinstance(item, tuple):
                    continue
                meta = item[0].decode("utf-8", "replace")
                headers = email.message_from_bytes(item[1], policy=email.policy.compat32)
                uid = re.search(r"UID (\d+)", meta)
                flags = re.search(r"FLAGS \(([^)]*)\)", meta)
                messages.append({"uid": int(uid.group(1)) if uid else 0,
                    "subject": decode_header(headers.get("Subject", "")),
                    "message_id": (headers.get("Message-ID") or "").strip(),
                    # \Recent tells which session saw a message first (the checker's own,
                    # when the program had not opened the folder yet): no flag a client set.
                    "flags": [f for f in flags.group(1).split() if f != "\\Recent"] if flags else []})
        client.close()
        folders[name] = messages
    client.logout()
    return {"folders": folders, "special": special}


def mime(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    headers = {}
    for name, value in message.items():
        headers.setdefault(name.lower(), []).append(str(value))
    parts, multipart = [], []
    for part in message.walk():
        if part.is_multipart():
            multipart.append(part.get_content_type())
            continue
        payload = part.get_payload(decode=True) or b""
        entry = {"type": part.get_content_type(), "filename": part.get_filename() or "",
            "disposition": part.get_content_disposition() or "", "size": len(payload)}
        if part.get_content_maintype() == "text":
            entry["text"] = part.get_content()
        parts.append(entry)
    return {"headers": headers, "parts": parts, "multipart": multipart}


def append(port, user, password, cafile, mailbox, path):
    client = connect(port, user, password, cafile)
    client.create('"' + mailbox + '"')
    with open(path, "rb") as f:
        data = f.read()
    kind, answer = client.append('"' + mailbox + '"', None, None, data)
    client.logout()
    return {"result": kind}


COMMANDS = {"imap": imap_state, "mime": mime, "append": append}


def serve():
    while True:
        line = sys.stdin.readline()
        if not line:
            return
        try:
            command, *arguments = json.loads(line)
            answer = json.dumps(COMMANDS[command](*arguments), ensure_ascii=False)
        except Exception as error:
            answer = "!" + " ".join(repr(error).split())
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "serve":
        serve()
        sys.exit(0)
    if command not in COMMANDS:
        sys.exit("unknown command " + command)
    json.dump(COMMANDS[command](*arguments), sys.stdout, ensure_ascii=False)

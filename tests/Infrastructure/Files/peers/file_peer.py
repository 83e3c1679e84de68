#!/usr/bin/python3
"""Reads files the program wrote with independent readers and prints what they saw as
JSON, for the file tests to compare: "eml FILE" (Python's email package), "csv FILE"
(the csv module, ";" separated), "ics FILE" (python3-icalendar), "msg FILE"
(python3-olefile: streams and raw property streams as hex)."""

import base64
import csv
import email
import email.policy
import json
import sys


def read_eml(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    plain = message.get_body(preferencelist=("plain",))
    html = message.get_body(preferencelist=("html",))
    attachments = []
    for part in message.walk():
        if part.is_multipart() or part in (plain, html):
            continue
        attachments.append({
            "filename": part.get_filename() or "",
            "content_type": part.get_content_type(),
            "content_id": part.get("Content-ID", ""),
            "base64": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
        })
    return {
        "subject": str(message.get("Subject", "")),
        "from": str(message.get("From", "")),
        "to": str(message.get("To", "")),
        "cc": str(message.get("Cc", "")),
        "bcc": str(message.get("Bcc", "")),
        "message_id": str(message.get("Message-ID", "")),
        "plain": plain.get_content() if plain else "",
        "html": html.get_content() if html else "",
        "attachments": attachments,
        "defects": [type(d).__name__ for d in message.defects],
    }


def read_csv(path):
    with open(path, "r", encoding="utf-8-sig", newline="") as f:
        return {"rows": list(csv.reader(f, delimiter=";"))}


def read_ics(path):
    import icalendar
    with open(path, "rb") as f:
        calendar = icalendar.Calendar.from_ical(f.read())
    events = []
    for event in calendar.walk("VEVENT"):
        start = event.decoded("DTSTART")
        end = event.decoded("DTEND") if "DTEND" in event else None
        events.append({
            "uid": str(event.get("UID", "")),
            "summary": str(event.get("SUMMARY", "")),
            "location": str(event.get("LOCATION", "")),
            "start": start.isoformat(),
            "end": end.isoformat() if end is not None else "",
        })
    return {"method": str(calendar.get("METHOD", "")), "events": events}


def read_msg(path):
    import olefile
    ole = olefile.OleFileIO(path)
    entries = {}
    for parts in ole.listdir(streams=True, storages=True):
        name = "/".join(parts)
        kind = ole.get_type(parts)
        if kind == olefile.STGTY_STREAM:
            entries[name] = {"kind": "stream", "hex": ole.openstream(parts).read().hex()}
        else:
            entries[name] = {"kind": "storage"}
    return {"entries": entries}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    reader = {"eml": read_eml, "csv": read_csv, "ics": read_ics, "msg": read_msg}[kind]
    json.dump(reader(path), sys.stdout)


if __name__ == "__main__":
    main()

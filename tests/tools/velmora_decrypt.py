#!/usr/bin/python3
"""Rebuilds a plain SQLite file from a store file encrypted by the velmora-aes VFS.

Written from the format description alone (the top comment of
src/Infrastructure/Store/EncryptedVfs.cpp), with python3-cryptography, so that a
test can show the format is what that description says:

  page size 4096; the last 32 bytes of a page hold nonce (12), GCM tag (16) and a
  4-byte key check; page 1 carries the file's 16-byte salt in bytes 0..15;
  K = HKDF-SHA256(key text, salt, info "velmora-aes/1 page key", 36 bytes): AES-256
  key, then key check; additional data = salt || page number (big-endian).

Usage: velmora_decrypt.py ENCRYPTED PLAIN   (the key text is read from stdin, so that
it never shows in a process list). The file must be closed (no -wal content left).
Exit status 1 on any authentication failure; nothing is written then.
"""

import os
import struct
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

PAGE = 4096
RESERVE = 32
PAYLOAD_END = PAGE - RESERVE
HEADER = b"SQLite format 3\x00"


def fail(message):
    sys.stderr.write("velmora_decrypt: " + message + "\n")
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        fail("usage: velmora_decrypt.py ENCRYPTED PLAIN (key on stdin)")
    source, target = sys.argv[1], sys.argv[2]
    key_text = sys.stdin.buffer.read()
    if not key_text:
        fail("no key on stdin")
    wal = source + "-wal"
    if os.path.exists(wal) and os.path.getsize(wal) > 0:
        fail("the file has an unfinished write-ahead log; close it first")
    data = open(source, "rb").read()
    if len(data) == 0 or len(data) % PAGE != 0:
        fail("the file size is not a multiple of the page size")
    salt = data[:16]
    okm = HKDF(algorithm=hashes.SHA256(), length=36, salt=salt, info=b"velmora-aes/1 page key").derive(key_text)
    aead = AESGCM(okm[:32])
    check = okm[32:36]
    out = bytearray()
    for index in range(len(data) // PAGE):
        pgno = index + 1
        page = data[index * PAGE:(index + 1) * PAGE]
        nonce = page[PAYLOAD_END:PAYLOAD_END + 12]
        tag = page[PAYLOAD_END + 12:PAYLOAD_END + 28]
        if page[PAYLOAD_END + 28:] != check:
            fail("page %d: key check differs (wrong key?)" % pgno)
        start = 16 if pgno == 1 else 0
        aad = salt + struct.pack(">I", pgno)
        try:
            plain = aead.decrypt(nonce, page[start:PAYLOAD_END] + tag, aad)
        except InvalidTag:
            fail("page %d failed authentication" % pgno)
        if pgno == 1:
            out += HEADER
        out += plain
        out += bytes(RESERVE)
    with open(target, "wb") as handle:
        handle.write(out)


if __name__ == "__main__":
    main()

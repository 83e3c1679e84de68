#!/usr/bin/python3
"""Reads the code-space and CID lines of CMap files on its own and prints, per file, the
ranges and sampled byte strings with the code, length and CID that reading them in file
order gives (the first range that matches wins; unmatched bytes are read at the smallest
width). JSON on standard output: {file: {"ranges": n, "samples": [[hex, code, length, cid]]}}.
Files without code-space lines are skipped (their default range is the reader's own)."""
import json
import random
import re
import sys

HEX = re.compile(r'<([0-9A-Fa-f\s]*)>')


def sections(text, name):
    pattern = re.compile(r'begin%s(.*?)end%s' % (name, name), re.S)
    return [m.group(1) for m in pattern.finditer(text)]


def read(path):
    text = open(path, encoding='latin-1').read()
    text = '\n'.join(line.split('%', 1)[0] for line in text.splitlines())
    spaces, cids = [], []
    for body in sections(text, 'codespacerange'):
        for low, high in re.findall(r'<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>', body):
            spaces.append((int(low, 16), int(high, 16), len(low) // 2))
    for body in sections(text, 'cidrange'):
        for low, high, cid in re.findall(r'<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(\d+)', body):
            cids.append((int(low, 16), int(high, 16), int(cid)))
    for body in sections(text, 'cidchar'):
        for code, cid in re.findall(r'<([0-9A-Fa-f]+)>\s*(\d+)', body):
            cids.append((int(code, 16), int(code, 16), int(cid)))
    return spaces, cids


def read_code(spaces, data):
    value = 0
    for n in range(1, min(4, len(data)) + 1):
        value = (value << 8) | data[n - 1]
        for low, high, width in spaces:
            if width == n and low <= value <= high:
                return value, n
    width = min(w for _, _, w in spaces)
    value = 0
    for i in range(width):
        if i < len(data):
            value = ((value << 8) | data[i]) & 0xFFFFFFFF
    return value, width


def to_cid(cids, code):
    if not cids:
        return code
    for low, high, cid in cids:
        if low <= code <= high:
            return (cid + code - low) & 0xFFFFFFFF
    return 0


def samples(spaces, cids, rnd):
    out = []
    candidates = []
    for low, high, width in spaces:
        for v in (low, high, (low + high) // 2, rnd.randint(low, high)):
            candidates.append(v.to_bytes(width, 'big'))
    for low, high, _ in cids[:50] + rnd.sample(cids, min(50, len(cids))):
        for v in (low, high):
            candidates.append(v.to_bytes(2 if v < 65536 else 4, 'big'))
    for _ in range(50):
        candidates.append(bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 4))))
    for data in candidates:
        code, length = read_code(spaces, data)
        out.append([data.hex(), code, length, to_cid(cids, code)])
    return out


def main():
    rnd = random.Random(7)
    result = {}
    for path in sys.argv[1:]:
        spaces, cids = read(path)
        if not spaces:
            continue
        result[path] = {'ranges': len(spaces), 'cidranges': len(cids), 'samples': samples(spaces, cids, rnd)}
    json.dump(result, sys.stdout)


main()

#!/usr/bin/env python3
"""Runs the PDF/A validator over a folder of test files and judges each one.

A file is named <clause>-<test>-pass....pdf or <clause>-<test>-fail....pdf and lies in a
folder (at any depth) whose name gives the flavour: PDF_A-2b, PDF_A-4f, 3u, 4 and so on.
A failing file must give the finding with that identifier; a passing one no finding at all.
Identifiers whose checks are not built yet are listed as not covered, not judged.

    pdfa_corpus.py --velpdf build/bin/velpdf FOLDER

Exit status: 0 when every judged file meets its expectation, 1 otherwise.
"""

import argparse
import json
import os
import re
import subprocess
import sys

FLAVOUR = re.compile(r'^(?:PDF[_/ -]?A-?)?([1-4])([abuefABUEF]?)$', re.I)
NAME = re.compile(r'^(\d+(?:\.\d+)*)-(\d+)-(pass|fail)', re.I)


def flavour_of(path, root):
    folder = os.path.dirname(os.path.relpath(path, root))
    for part in reversed(folder.split(os.sep)):
        m = FLAVOUR.match(part)
        if m:
            return m.group(1) + m.group(2).lower()
    return None


def covered_ids(velpdf, part):
    out = subprocess.run([velpdf, 'pdfa-rules', '--part', str(part)], capture_output=True, text=True, check=True).stdout
    ids = set()
    for line in out.splitlines():
        cells = line.split('\t')
        if len(cells) >= 3 and cells[2] == 'checked':
            ids.add(cells[0])
    return ids


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--velpdf', required=True)
    ap.add_argument('folder')
    args = ap.parse_args()
    covered = {part: covered_ids(args.velpdf, part) for part in range(1, 5)}
    judged = failed = 0
    uncovered = set()
    for dirpath, _, files in sorted(os.walk(args.folder)):
        for name in sorted(files):
            m = NAME.match(name)
            if not name.lower().endswith('.pdf') or not m:
                continue
            path = os.path.join(dirpath, name)
            flavour = flavour_of(path, args.folder)
            if not flavour:
                print(f'SKIP {path}: no flavour folder')
                continue
            rule = f'{m.group(1)}-{int(m.group(2))}'
            part = int(flavour[0])
            if rule not in covered[part]:
                uncovered.add(f'{flavour} {rule}')
                continue
            r = subprocess.run([args.velpdf, 'pdfa-validate', '--json', '--flavour', flavour, path], capture_output=True, text=True)
            if r.returncode not in (0, 4):
                print(f'FAIL {path}: velpdf exit {r.returncode}: {r.stderr.strip()}')
                failed += 1
                continue
            found = [i['rule'] for i in json.loads(r.stdout)]
            judged += 1
            if m.group(3).lower() == 'fail' and rule not in found:
                print(f'FAIL {path}: {rule} expected, found {found}')
                failed += 1
            elif m.group(3).lower() == 'pass' and found:
                print(f'FAIL {path}: no finding expected, found {found}')
                failed += 1
    for item in sorted(uncovered):
        print(f'not covered: {item}')
    print(f'{judged} judged, {failed} failed, {len(uncovered)} not covered')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

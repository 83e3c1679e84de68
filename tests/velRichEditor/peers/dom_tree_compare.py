#!/usr/bin/python3
"""Compares the element tree a browser builds from a page with the one html5lib builds.

For each file: html5lib parses the file itself; headless Chromium (no network) loads it and
prints its DOM, which html5lib parses again. Both trees become one line per element (tag and
sorted attributes) and per text run (white space collapsed, blank runs left out), indented by
depth. Prints "same FILE" or a unified diff, and exits 1 when any file differs.

usage: dom_tree_compare.py CHROMIUM FILE...
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile

import html5lib


def time_scale():
    """VELMORA_TEST_TIME_SCALE (a positive number, 1 when unset) stretches the tests' waits on a slow machine."""
    try:
        scale = float(os.environ.get("VELMORA_TEST_TIME_SCALE", "1"))
    except ValueError:
        return 1.0
    return scale if scale > 0 else 1.0


def tree_lines(text):
    document = html5lib.parse(text, treebuilder='dom', namespaceHTMLElements=False)
    document.normalize()  # the builder splits text at references
    lines = []

    def walk(node, depth):
        for child in node.childNodes:
            if child.nodeType == child.ELEMENT_NODE:
                attributes = sorted((a.name, a.value) for a in child.attributes.values())
                lines.append('  ' * depth + child.tagName + ''.join(' %s="%s"' % a for a in attributes))
                walk(child, depth + 1)
            elif child.nodeType == child.TEXT_NODE:
                collapsed = re.sub(r'\s+', ' ', child.data).strip()
                if collapsed:
                    lines.append('  ' * depth + '"' + collapsed + '"')

    walk(document, 0)
    return lines


def chromium_dom(chromium, path):
    with tempfile.TemporaryDirectory(prefix='vel-dom-') as profile:
        command = [chromium, '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update', '--disable-sync',
                   '--disable-extensions', '--user-data-dir=' + profile, '--host-resolver-rules=MAP * ~NOTFOUND',
                   '--dump-dom', 'file://' + os.path.abspath(path)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120 * time_scale())
        return result.stdout.decode('utf-8')


def main():
    chromium, files = sys.argv[1], sys.argv[2:]
    failed = False
    for path in files:
        with open(path, encoding='utf-8') as source:
            ours = tree_lines(source.read())
        theirs = tree_lines(chromium_dom(chromium, path))
        if ours == theirs and ours:
            print('same', path)
            continue
        failed = True
        print('differs', path)
        for line in difflib.unified_diff(ours, theirs, 'html5lib', 'chromium', lineterm='', n=1):
            print(line)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

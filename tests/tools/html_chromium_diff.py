#!/usr/bin/python3
"""Differential check of the HTML parser against a real browser.

Runs Debian's headless Chromium (--dump-dom, no network: every host name
resolves to nothing; keep scripts out of the corpus, since --blink-settings=scriptEnabled=false
makes --dump-dom print nothing) on each mail of the fixture corpus, parses the DOM it prints, and
compares the body content with the full-fidelity tree that `velhtml tree` prints.
Both sides are reduced to one line per element (tag and sorted attributes) and per
text run (white space collapsed), indented by depth; html, head and body wrappers,
head content, comments and blank text are left out. Differences are printed as a
unified diff per file.

This is a report, not a gate: where the engine deliberately differs from a browser
(no adoption agency, no implied html/head/body, table repair rules of its own), the
engine's rules hold.

usage: tests/tools/html_chromium_diff.py [--velhtml build/bin/velhtml] [FILE_OR_DIR ...]
       (default: tests/HtmlViewer/corpus)
"""
import argparse
import difflib
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def time_scale():
    """VELMORA_TEST_TIME_SCALE (a positive number, 1 when unset) stretches the tests' waits on a slow machine."""
    try:
        scale = float(os.environ.get("VELMORA_TEST_TIME_SCALE", "1"))
    except ValueError:
        return 1.0
    return scale if scale > 0 else 1.0

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, '..', '..'))
VOID = {'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track',
        'wbr'}
WRAPPERS = {'html', 'body'}


def collapse(text):
    return re.sub(r'\s+', ' ', text).strip()


def element_line(depth, tag, attributes):
    attrs = ' '.join('%s=%s' % (name, json.dumps(value, ensure_ascii=False)) for name, value in sorted(attributes))
    return '  ' * depth + tag + ((' ' + attrs) if attrs else '')


def text_line(depth, text):
    return '  ' * depth + '#text ' + json.dumps(text, ensure_ascii=False)


class ChromiumDom(html.parser.HTMLParser):
    """Chromium's serialised DOM is well formed: a plain tokenizer rebuilds it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []
        self.depth = 0  # depth below body
        self.stack = []
        self.in_body = False

    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.in_body = True
            return
        if tag in WRAPPERS or not self.in_body:
            if tag not in VOID:
                self.stack.append(None)
            return
        self.lines.append(element_line(self.depth, tag, [(n, v or '') for n, v in attrs]))
        if tag not in VOID:
            self.stack.append(tag)
            self.depth += 1

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID and self.stack:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag == 'body':
            self.in_body = False
            return
        if tag in VOID or not self.stack:
            return
        if self.stack.pop() is not None:
            self.depth -= 1

    def handle_data(self, data):
        if self.in_body and collapse(data):
            self.lines.append(text_line(self.depth, collapse(data)))


QUOTED = r'"(?:[^"\\]|\\.)*"'
ATTRIBUTE = re.compile(r' ([^\s=]+)=(' + QUOTED + ')')


def velhtml_lines(velhtml, path):
    """Reads `velhtml tree` output into the same line form."""
    out = subprocess.run([velhtml, 'tree', path], check=True, capture_output=True).stdout.decode('utf-8', 'replace')
    lines = []
    skip_below = None  # depth of a head element whose subtree is left out
    flattened = []  # depths of wrappers that were left out, for re-indenting
    for raw in out.splitlines():
        indent = len(raw) - len(raw.lstrip(' '))
        depth = indent // 2
        parts = raw.strip().split(' ', 3)
        kind = parts[1]
        if skip_below is not None:
            if depth > skip_below:
                continue
            skip_below = None
        while flattened and flattened[-1] >= depth:
            flattened.pop()
        level = depth - 1 - len(flattened)
        if kind == 'element':
            tag = parts[2]
            if tag == 'head':
                skip_below = depth
                continue
            if tag in WRAPPERS:
                flattened.append(depth)
                continue
            rest = raw.strip().split(' ', 3)[3] if len(parts) > 3 else ''
            rest = re.sub(r' (open|close)=' + QUOTED, '', ' ' + rest)
            attributes = [(m.group(1), json.loads(m.group(2))) for m in ATTRIBUTE.finditer(rest)]
            lines.append(element_line(level, tag, attributes))
        elif kind == 'text':
            text = json.loads(re.match(QUOTED, parts[2] + (' ' + parts[3] if len(parts) > 3 else '')).group(0))
            if collapse(text):
                lines.append(text_line(level, collapse(text)))
    # Adjacent text runs (split by a dropped tag or comment) read as one, as in a DOM.
    merged = []
    for line in lines:
        if merged and line.lstrip().startswith('#text ') and merged[-1].lstrip().startswith('#text ') \
                and len(line) - len(line.lstrip()) == len(merged[-1]) - len(merged[-1].lstrip()):
            depth = len(line) - len(line.lstrip())
            joined = json.loads(merged[-1].lstrip()[6:]) + ' ' + json.loads(line.lstrip()[6:])
            merged[-1] = ' ' * depth + '#text ' + json.dumps(joined, ensure_ascii=False)
        else:
            merged.append(line)
    return merged


def chromium_lines(chromium, path):
    with tempfile.TemporaryDirectory(prefix='velhtml-chromium-') as profile:
        command = [chromium, '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update', '--disable-sync',
                   '--disable-extensions', '--user-data-dir=' + profile,
                   '--host-resolver-rules=MAP * ~NOTFOUND',
                   '--dump-dom', 'file://' + os.path.abspath(path)]
        result = subprocess.run(command, capture_output=True, timeout=120 * time_scale())
    parser = ChromiumDom()
    parser.feed(result.stdout.decode('utf-8', 'replace'))
    return parser.lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--velhtml', default=os.path.join(SOURCE, 'build', 'bin', 'velhtml'))
    parser.add_argument('--chromium', default=shutil.which('chromium') or shutil.which('chromium-headless-shell'))
    parser.add_argument('inputs', nargs='*', default=[os.path.join(SOURCE, 'tests', 'HtmlViewer', 'corpus')])
    args = parser.parse_args()
    if not args.chromium:
        print('chromium not found (Debian package "chromium")', file=sys.stderr)
        return 2
    files = []
    for item in args.inputs:
        if os.path.isdir(item):
            files += sorted(os.path.join(item, f) for f in os.listdir(item) if f.endswith('.html'))
        else:
            files.append(item)
    same = 0
    for path in files:
        ours = velhtml_lines(args.velhtml, path)
        theirs = chromium_lines(args.chromium, path)
        if ours == theirs:
            same += 1
            print('same      %s (%d lines)' % (os.path.basename(path), len(ours)))
            continue
        diff = list(difflib.unified_diff(theirs, ours, 'chromium', 'velhtml', lineterm='', n=1))
        changed = sum(1 for line in diff if line[:1] in '+-' and not line.startswith(('+++', '---')))
        print('DIFFERENT %s (%d changed lines)' % (os.path.basename(path), changed))
        for line in diff:
            print('    ' + line)
    print('%d of %d files agree with Chromium' % (same, len(files)))
    return 0


if __name__ == '__main__':
    sys.exit(main())

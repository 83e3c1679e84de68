#!/usr/bin/python3
"""Differential report of the cascade against a real browser, for real mail.

Every start tag of each file gets a data-cmp number in a pre-pass; a script appended
to the page writes getComputedStyle of the properties `velhtml styles` prints into
the page, and Debian's headless Chromium (offline, --dump-dom) runs it at the given
window width. The same numbered file goes through `velhtml styles --width W`. For
every numbered element and property whose values differ, one line is printed, with
a summary per property at the end.

This is a report, not a gate: user-agent defaults differ by design (heading sizes,
link colours, the default family), and widths and heights are used values in the
browser but declared values here. The gated check is the synthetic suite in
tests/HtmlViewer/StyleChromiumTests.cpp.

usage: tests/tools/html_chromium_styles.py [--velhtml build/bin/velhtml] [--width 800]
       [--properties color,background-color,...] [FILE_OR_DIR ...]
       (default: tests/HtmlViewer/corpus)
"""
import argparse
import collections
import html
import json
import os
import re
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
CHROMIUM = '/usr/bin/chromium-headless-shell'
DEFAULT_PROPERTIES = ['display', 'color', 'background-color', 'font-weight', 'font-style', 'text-align',
                      'text-decoration-line', 'white-space', 'visibility', 'vertical-align']
START_TAG = re.compile(r'<([A-Za-z][A-Za-z0-9-]*)(?=[\s/>])')
PROBE = """<script>
(function () {
  var names = %s, out = {};
  document.querySelectorAll('[data-cmp]').forEach(function (e) {
    var s = getComputedStyle(e), v = {};
    names.forEach(function (n) { v[n] = s.getPropertyValue(n); });
    out[e.getAttribute('data-cmp')] = v;
  });
  var pre = document.createElement('pre'); pre.id = 'velmora-out'; pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>"""


def number_tags(text):
    counter = [0]

    def mark(match):
        counter[0] += 1
        return '<%s data-cmp="%d"' % (match.group(1), counter[0])

    return START_TAG.sub(mark, text)


def chromium_styles(page, width, properties, folder):
    probe_page = os.path.join(folder, 'probe.html')
    with open(page, encoding='utf-8', errors='replace') as f:
        text = f.read()
    position = text.lower().rfind('</body>')
    probe = PROBE % json.dumps(properties)
    text = text[:position] + probe + text[position:] if position >= 0 else text + probe
    with open(probe_page, 'w', encoding='utf-8') as f:
        f.write(text)
    result = subprocess.run([CHROMIUM, '--headless', '--no-sandbox', '--disable-gpu', '--no-proxy-server',
                             '--user-data-dir=' + os.path.join(folder, 'profile'),
                             '--window-size=%d,900' % width, '--dump-dom', 'file://' + probe_page],
                            capture_output=True, text=True, timeout=120 * time_scale())
    match = re.search(r'<pre id="velmora-out">(.*?)</pre>', result.stdout, re.S)
    return json.loads(html.unescape(match.group(1))) if match else {}


def our_styles(velhtml, page, width):
    result = subprocess.run([velhtml, 'styles', '--width', str(width), page], capture_output=True, text=True,
                            check=True)
    styles = {}
    for line in result.stdout.splitlines():
        record = json.loads(line)
        if 'cmp' in record:
            styles[record['cmp']] = record
    return styles


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--velhtml', default=os.path.join(SOURCE, 'build', 'bin', 'velhtml'))
    parser.add_argument('--width', type=int, default=800)
    parser.add_argument('--properties', default=','.join(DEFAULT_PROPERTIES))
    parser.add_argument('paths', nargs='*', default=[os.path.join(SOURCE, 'tests', 'HtmlViewer', 'corpus')])
    args = parser.parse_args()
    if not os.path.exists(CHROMIUM):
        sys.exit('chromium-headless-shell is not installed (scripts/install-deps.sh installs it)')
    properties = args.properties.split(',')
    files = []
    for path in args.paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, name) for name in os.listdir(path) if name.endswith('.html'))
        else:
            files.append(path)
    summary = collections.Counter()
    compared = collections.Counter()
    with tempfile.TemporaryDirectory() as folder:
        for path in files:
            numbered = os.path.join(folder, 'numbered.html')
            with open(path, encoding='utf-8', errors='replace') as f:
                text = number_tags(f.read())
            with open(numbered, 'w', encoding='utf-8') as f:
                f.write(text)
            browser = chromium_styles(numbered, args.width, properties, folder)
            ours = our_styles(args.velhtml, numbered, args.width)
            print('== %s: %d elements in the browser, %d here' % (path, len(browser), len(ours)))
            for number, values in sorted(browser.items(), key=lambda item: int(item[0])):
                if number not in ours:
                    continue
                for name in properties:
                    compared[name] += 1
                    if name in ours[number] and ours[number][name] != values.get(name):
                        summary[name] += 1
                        print('  %s <%s> %s: browser %r, velmora %r' % (number, ours[number]['tag'], name,
                                                                      values.get(name), ours[number][name]))
    print('== differences per property:')
    for name in properties:
        print('  %-22s %d of %d' % (name, summary[name], compared[name]))


if __name__ == '__main__':
    main()

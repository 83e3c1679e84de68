#!/usr/bin/python3
"""Writes src/HtmlViewer/Text/UnicodeTables.cpp: the code-point tables of the HTML
engine's text primitives.

From the Unicode Character Database as Debian's unicode-data package installs it
(/usr/share/unicode, or the folder given as the first argument):
- Bidi_Class (UnicodeData.txt field 4) as one sorted range table per class L, R, AL,
  EN, AN, ES, ET, CS, NSM, WS, BN. An unassigned code point takes the class of the
  nearest assigned code point before it, so unassigned gaps merge into the range around
  them (most come out as L). B, S, ON and the explicit embedding, override and isolate
  classes get no table: the classifier answers ON for them, BN for the explicit ones.
- the bracket pairs of BidiBrackets.txt (UAX #9 BD16), numbered 1..n by opening code
  point, as entries sorted by code point;
- White_Space (PropList.txt);
- the letters (general categories Lu, Ll, Lt, Lm, Lo) up to U+FFFF.

The cluster and emoji classes are the engine's own fixed ranges (listed below), not
Unicode properties; they are written here as well so that every code-point table of the
text primitives comes from one place.
"""
import pathlib
import sys

ucd = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode')
out_path = pathlib.Path(__file__).resolve().parent.parent / 'src/HtmlViewer/Text/UnicodeTables.cpp'

CLASSES = ['L', 'R', 'AL', 'EN', 'AN', 'ES', 'ET', 'CS', 'NSM', 'WS', 'BN']

# The engine's own cluster and emoji classes (inclusive ranges).
FIXED = {
    'VariationSelector': [(0xFE00, 0xFE0F), (0xE0100, 0xE01EF)],
    'EmojiSkinToneModifier': [(0x1F3FB, 0x1F3FF)],
    'RegionalIndicator': [(0x1F1E6, 0x1F1FF)],
    'EmojiTagCharacter': [(0xE0020, 0xE007F)],
    'CombiningDiacritic': [(0x0300, 0x036F), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF),
                           (0xFE20, 0xFE2F)],
    'EmojiPresentation': [(0x231A, 0x231B), (0x23E9, 0x23EC), (0x23F0, 0x23F0), (0x23F3, 0x23F3),
                          (0x25FD, 0x25FE), (0x2600, 0x27BF), (0x2B1B, 0x2B1C), (0x2B50, 0x2B50),
                          (0x2B55, 0x2B55), (0x3030, 0x3030), (0x303D, 0x303D), (0x3297, 0x3297),
                          (0x3299, 0x3299), (0x1F000, 0x1FAFF)],
    # Every emoji-presentation code point and these.
    'EmojiCapableExtra': [(0x00A9, 0x00A9), (0x00AE, 0x00AE), (0x203C, 0x203C), (0x2049, 0x2049),
                          (0x2122, 0x2122), (0x2139, 0x2139), (0x2190, 0x21FF), (0x2300, 0x25FF)],
}


def read_unicode_data():
    classes, categories = {}, {}
    first = None
    for line in (ucd / 'UnicodeData.txt').read_text().splitlines():
        fields = line.split(';')
        cp, name, category, bidi = int(fields[0], 16), fields[1], fields[2], fields[4]
        if name.endswith(', First>'):
            first = cp
            continue
        start = first if name.endswith(', Last>') else cp
        for c in range(start, cp + 1):
            classes[c] = bidi
            categories[c] = category
    return classes, categories


def ranges_of(predicate, limit=0x110000):
    out, start = [], None
    for c in range(limit + 1):
        inside = c < limit and predicate(c)
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            out.append((start, c - 1))
            start = None
    return out


def property_ranges(file_name, wanted):
    out = []
    for line in (ucd / file_name).read_text().splitlines():
        line = line.split('#')[0].strip()
        if not line:
            continue
        cps, prop = [part.strip() for part in line.split(';')]
        if prop != wanted:
            continue
        a, _, b = cps.partition('..')
        out.append((int(a, 16), int(b or a, 16)))
    out.sort()
    merged = []
    for a, b in out:
        if merged and a == merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], b)
        else:
            merged.append((a, b))
    return merged


def brackets():
    pairs = []
    for line in (ucd / 'BidiBrackets.txt').read_text().splitlines():
        line = line.split('#')[0].strip()
        if not line:
            continue
        cp, paired, kind = [part.strip() for part in line.split(';')]
        pairs.append((int(cp, 16), int(paired, 16), kind == 'o'))
    openings = sorted(cp for cp, _, opening in pairs if opening)
    number = {cp: i + 1 for i, cp in enumerate(openings)}
    entries = []
    for cp, paired, opening in pairs:
        entries.append((cp, number[cp] if opening else number[paired], opening))
    return sorted(entries)


def emit_ranges(out, name, ranges):
    out.append('const TCodePointRange %s[] = {' % name)
    for a, b in ranges:
        out.append('    { 0x%04X, 0x%04X },' % (a, b))
    out.append('};')
    out.append('const size_t %sCount = %d;' % (name, len(ranges)))
    out.append('')


def main():
    classes, categories = read_unicode_data()
    current = ['L']

    def bidi_class(c):
        if c in classes:
            current[0] = classes[c]
        return current[0]

    assigned = [bidi_class(c) for c in range(0x110000)]
    out = [
        '// Generated by scripts/generate-text-tables.py from the Unicode Character Database',
        '// (%s); do not edit.' % (ucd / 'DerivedAge.txt').read_text().split('\n')[0].lstrip('# ').replace(
            'DerivedAge-', 'version ').replace('.txt', ''),
        '',
        '#include "HtmlViewer/Text/UnicodeTables.h"',
        '',
        'namespace HtmlViewer::UnicodeTables {',
        '',
    ]
    for name in CLASSES:
        emit_ranges(out, 'BidiClass' + name, ranges_of(lambda c, n=name: assigned[c] == n))
    out.append('const TBidiClassTable BidiClassTables[] = {')
    for name in CLASSES:
        out.append('    { BidiClass%s, BidiClass%sCount },' % (name, name))
    out.append('};')
    out.append('')
    entries = brackets()
    out.append('const TBidiBracketEntry BidiBrackets[] = {')
    for cp, number, opening in entries:
        out.append('    { 0x%04X, %d, %s },' % (cp, number, 'true' if opening else 'false'))
    out.append('};')
    out.append('const size_t BidiBracketCount = %d;' % len(entries))
    out.append('')
    emit_ranges(out, 'WhiteSpace', property_ranges('PropList.txt', 'White_Space'))
    emit_ranges(out, 'BmpLetters', ranges_of(lambda c: categories.get(c, '') in ('Lu', 'Ll', 'Lt', 'Lm', 'Lo'),
                                             0x10000))
    for name, ranges in FIXED.items():
        emit_ranges(out, name, ranges)
    out.append('}')
    out_path.write_text('\n'.join(out) + '\n')


main()

#!/usr/bin/python3
"""fontTools as the peer of the font program tests: what fontTools reads from CFF data and
Type 1 fonts, glyph by glyph. Output is JSON on standard output.

  cff FILE        an OpenType face's "CFF " table, or bare CFF data (any other name)
  t1 FILE         a Type 1 font (clear text, then the eexec part, as a FontFile holds it)
  ttx XML OUT     the CFF data of a ttx XML fixture, compiled by fontTools, written to OUT

Per glyph: name, width in charstring units, and the outline as fontTools' recording pen
draws it, accented glyphs decomposed: [["M", x, y], ["L", x, y], ["C", x1, y1, x2, y2,
x3, y3], ["Z"]]. An open subpath that fontTools ends without closing counts as closed.
"""
import io
import json
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

LETTER = {'moveTo': 'M', 'lineTo': 'L', 'curveTo': 'C', 'closePath': 'Z', 'endPath': 'Z'}


def outline(pen_value):
    ops = []
    for op, pts in pen_value:
        if op not in LETTER:
            raise ValueError('unexpected pen operation ' + op)
        item = [LETTER[op]]
        for x, y in pts:
            item += [x, y]
        ops.append(item)
    return ops


def glyph_entry(name, charstring, glyph_set):
    pen = DecomposingRecordingPen(glyph_set)
    charstring.draw(pen)
    return {'name': name, 'width': charstring.width, 'path': outline(pen.value)}


def cff(path):
    if path.endswith('.otf'):
        data = TTFont(path).reader['CFF ']
    else:
        data = open(path, 'rb').read()
    fs = CFFFontSet()
    fs.decompile(io.BytesIO(data), None)
    top = fs[fs.fontNames[0]]
    order = top.getGlyphOrder()
    strings = top.CharStrings
    out = {'fontMatrix': list(getattr(top, 'FontMatrix', [0.001, 0, 0, 0.001, 0, 0])),
           'cidKeyed': hasattr(top, 'ROS'), 'glyphs': []}
    for name in order:
        out['glyphs'].append(glyph_entry(name, strings[name], strings))
    if out['cidKeyed']:
        out['cids'] = [0 if n == '.notdef' else int(n[3:]) for n in order]
        out['fdSelect'] = [top.FDSelect[g] for g in range(len(order))]
    else:
        index = {n: g for g, n in enumerate(order)}
        encoding = getattr(top, 'Encoding', 'StandardEncoding')
        if isinstance(encoding, str):
            from fontTools.encodings.StandardEncoding import StandardEncoding
            encoding = StandardEncoding if encoding == 'StandardEncoding' else ['.notdef'] * 256
        out['encoding'] = [index.get(n, -1) if n != '.notdef' else -1 for n in encoding]
    return out


def t1(path):
    font = T1Font(path)
    font.parse()
    strings = font.font['CharStrings']
    glyph_set = font.getGlyphSet()
    out = {'fontMatrix': list(font.font['FontMatrix']), 'glyphs': []}
    for name in strings.keys():
        out['glyphs'].append(glyph_entry(name, strings[name], glyph_set))
    encoding = font.font['Encoding']
    if isinstance(encoding, str):
        from fontTools.encodings.StandardEncoding import StandardEncoding
        encoding = StandardEncoding
    out['encoding'] = ['' if n == '.notdef' else n for n in encoding]
    return out


def ttx(xml, out_path):
    font = TTFont(sfntVersion='OTTO')
    font.importXML(xml)
    data = font['CFF '].compile(font)
    open(out_path, 'wb').write(data)
    return {'size': len(data)}


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == 'cff':
        result = cff(args[0])
    elif cmd == 't1':
        result = t1(args[0])
    elif cmd == 'ttx':
        result = ttx(args[0], args[1])
    else:
        raise SystemExit('unknown command ' + cmd)
    json.dump(result, sys.stdout)


main()

#!/usr/bin/python3
"""Builds the font files of the font index and writer font tests with fontTools.

  faces LIST.json     LIST is a list of {"out": FILE, "faces": [FACE, ...]}; one face makes a
                      .ttf/.otf, several a collection. FACE holds "names" ([platform,
                      encoding, language, nameID, text] records, in file order), and
                      optionally "weight", "fsSelection", "macStyle", "fsType", "chars"
                      (code points mapped to glyphs, default A-Z a-z), "cff" (CFF outlines)
  ttcfaces FILE       the faces of a collection: tags, checksum sum of each as saved alone
  checksum FILE       the sum of the file's 32-bit words (0xB1B0AFBA for a sound sfnt)
"""
import json
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables._n_a_m_e import NameRecord


def build_face(face):
    chars = face.get('chars') or list(range(0x41, 0x5B)) + list(range(0x61, 0x7B))
    order = ['.notdef'] + ['g%d' % i for i in range(1, len(chars) + 1)]
    cff = face.get('cff', False)
    fb = FontBuilder(face.get('unitsPerEm', 1000), isTTF=not cff)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({c: order[i + 1] for i, c in enumerate(chars)})
    if cff:
        glyphs = {}
        for name in order:
            pen = T2CharStringPen(500, None)
            pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 0)); pen.closePath()
            glyphs[name] = pen.getCharString()
        fb.setupCFF('PeerCFF', {'FullName': 'PeerCFF'}, glyphs, {})
    else:
        glyphs = {}
        for name in order:
            pen = TTGlyphPen(None)
            pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 0)); pen.closePath()
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (face.get('advance', 500), 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Peer', 'styleName': 'Regular'})
    fb.setupOS2(usWeightClass=face.get('weight', 400), fsSelection=face.get('fsSelection', 0x40),
                fsType=face.get('fsType', 0))
    fb.setupPost()
    font = fb.font
    font['head'].macStyle = face.get('macStyle', 0)
    names = font['name']
    names.names = []
    for platform, encoding, language, name_id, text in face.get('names', []):
        r = NameRecord()
        r.platformID, r.platEncID, r.langID, r.nameID = platform, encoding, language, name_id
        r.string = text
        names.names.append(r)
    return font


def save(out, fonts):
    if len(fonts) == 1:
        fonts[0].save(out, reorderTables=True)
    else:
        c = TTCollection()
        c.fonts = fonts
        c.save(out)


def compile_unsorted_names(font):
    """The name table in the records' own order (fontTools would sort them)."""
    records = font['name'].names
    strings = b''
    entries = []
    for r in records:
        data = r.toBytes()
        entries.append((r.platformID, r.platEncID, r.langID, r.nameID, len(data), len(strings)))
        strings += data
    head = struct.pack('>HHH', 0, len(entries), 6 + 12 * len(entries))
    body = b''.join(struct.pack('>HHHHHH', *e) for e in entries)
    return head + body + strings


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == 'faces':
        for item in json.load(open(args[0])):
            fonts = []
            for face in item['faces']:
                font = build_face(face)
                # fontTools sorts name records when it compiles; the tests need them in
                # their own order, so the table's bytes are kept as made here.
                font['name'] = RawName(compile_unsorted_names(font))
                fonts.append(font)
            save(item['out'], fonts)
    elif cmd == 'ttcfaces':
        c = TTCollection(args[0])
        result = []
        for f in c.fonts:
            result.append({'tags': sorted(f.reader.tables.keys()), 'family': f['name'].getDebugName(1)})
        json.dump(result, sys.stdout)
    elif cmd == 'checksum':
        data = open(args[0], 'rb').read()
        data += b'\0' * (-len(data) % 4)
        total = sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF
        font = TTFont(args[0])
        font.ensureDecompiled()
        json.dump({'sum': total, 'tags': sorted(font.reader.tables.keys()), 'glyphs': len(font.getGlyphOrder()),
                   'family': font['name'].getDebugName(1)}, sys.stdout)


from fontTools.ttLib.tables.DefaultTable import DefaultTable


class RawName(DefaultTable):
    def __init__(self, data):
        DefaultTable.__init__(self, 'name')
        self.data = data

    def compile(self, ttFont):
        return self.data


main()

#!/usr/bin/python3
"""fontTools as the peer of the PDF library's font tests: dumps what fontTools reads
from font files and builds the fonts the tests need. Output is JSON on standard output.

  tables                      glyph list, base encodings, cp1252, Mac glyph order, CFF strings
  dump FILE [INDEX]           one face as fontTools reads it
  closure FILE ID...          the glyph ids kept by a subset of ID... (composites closed over)
  readback FILE               a subset font read back: tables, glyph bytes, cmap, advances
  collection OUT FILE...      a TrueType collection of the given faces
  symbol OUT                  a small face whose only cmap is a (3,0) symbol subtable
  glyphs OUT COUNT            COUNT simple glyphs of varied sizes (for the loca format switch)
  cff-glyf OUT                DejaVu Sans with a "CFF " table added
  cmap OUT ID...              the bytes of a (3,1) format 4 cmap table mapping U+0041... to ID...
"""
import hashlib
import json
import struct
import sys

from fontTools import agl
from fontTools.cffLib import cffStandardStrings
from fontTools.encodings.MacRoman import MacRoman
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

RANK = {(3, 10): 5, (0, 4): 4, (0, 6): 4, (3, 1): 3, (3, 0): 1, (1, 0): 0}


def rank(platform, encoding):
    if (platform, encoding) in RANK:
        return RANK[(platform, encoding)]
    return 2 if platform == 0 else -1


def tables():
    cp1252 = []
    for code in range(256):
        try:
            cp1252.append(ord(bytes([code]).decode('cp1252')))
        except UnicodeDecodeError:
            cp1252.append(None)
    return {
        'glyphs': {name: cps for name, cps in agl.LEGACY_AGL2UV.items()},
        'standard': StandardEncoding,
        'macroman': MacRoman,
        'cp1252': cp1252,
        'macGlyphs': standardGlyphOrder,
        'cffStrings': cffStandardStrings,
    }


def raw_glyphs(font):
    """md5 of each glyph's bytes as fontTools' loca cuts them from the raw glyf table."""
    if 'glyf' not in font.reader or 'loca' not in font:
        return None
    raw = font.reader['glyf']
    loca = font['loca']
    out = []
    for g in range(font['maxp'].numGlyphs):
        start, end = loca[g], loca[g + 1]
        out.append(hashlib.md5(raw[start:end]).hexdigest() if end > start else '')
    return out


def names(font):
    fields = {1: '', 2: '', 4: '', 6: ''}
    if 'name' not in font:
        return fields
    for rec in font['name'].names:
        if rec.nameID not in fields:
            continue
        data = rec.string if isinstance(rec.string, bytes) else rec.toBytes()
        if rec.platformID in (0, 3):
            if not (rec.platformID == 3 and rec.langID == 0x409) and fields[rec.nameID]:
                continue
            fields[rec.nameID] = data[:len(data) // 2 * 2].decode('utf-16-be', errors='replace')
        elif rec.platformID == 1 and rec.platEncID == 0 and not fields[rec.nameID]:
            fields[rec.nameID] = data.decode('latin-1')
    return fields


def dump(path, index):
    font = TTFont(path, fontNumber=index, lazy=True)
    order = font.getGlyphOrder()
    head, hhea, maxp = font['head'], font['hhea'], font['maxp']
    out = {
        'unitsPerEm': head.unitsPerEm, 'numGlyphs': maxp.numGlyphs,
        'xMin': head.xMin, 'yMin': head.yMin, 'xMax': head.xMax, 'yMax': head.yMax,
        'macStyle': head.macStyle, 'indexToLocFormat': head.indexToLocFormat,
        'ascent': hhea.ascent, 'descent': hhea.descent, 'lineGap': hhea.lineGap,
        'numberOfHMetrics': hhea.numberOfHMetrics,
        'names': {str(k): v for k, v in names(font).items()},
        'isCFF': 'CFF ' in font,
    }
    if 'OS/2' in font:
        os2 = font['OS/2']
        out['os2'] = {'version': os2.version, 'weight': os2.usWeightClass, 'fsType': os2.fsType,
                      'xHeight': getattr(os2, 'sxHeight', 0) if os2.version >= 2 else 0,
                      'capHeight': getattr(os2, 'sCapHeight', 0) if os2.version >= 2 else 0}
    if 'post' in font:
        post = font['post']
        out['italicAngle'] = post.italicAngle
        out['fixedPitch'] = post.isFixedPitch
        out['postFormat'] = post.formatType
    chosen = None
    if 'cmap' in font:
        best = -1
        for t in font['cmap'].tables:
            r = rank(t.platformID, t.platEncID)
            if r > best:
                best, chosen = r, t
    if chosen is not None:
        out['cmapPlatform'], out['cmapEncoding'] = chosen.platformID, chosen.platEncID
        out['cmapFormat'] = chosen.format
        out['cmap'] = {str(c): font.getGlyphID(n) for c, n in chosen.cmap.items()}
    hmtx = font['hmtx'].metrics if 'hmtx' in font else {}
    out['advances'] = [hmtx[n][0] for n in order] if hmtx else []
    out['glyphs'] = raw_glyphs(font)
    out['glyphNames'] = order if out.get('postFormat') in (1.0, 2.0) else []
    return out


def closure(path, ids):
    font = TTFont(path)
    glyf = font['glyf']
    order = font.getGlyphOrder()
    todo, kept = [0] + [i for i in ids if i < len(order)], set()
    while todo:
        g = todo.pop()
        if g in kept:
            continue
        kept.add(g)
        glyph = glyf[order[g]]
        if glyph.isComposite():
            todo += [font.getGlyphID(c.glyphName) for c in glyph.components]
    return sorted(kept)


def readback(path):
    font = TTFont(path)
    font.ensureDecompiled()
    order = font.getGlyphOrder()
    for name in order:
        font['glyf'][name]  # every glyph, composites with their components, decompiles
    cmaps = []
    if 'cmap' in font:
        for t in font['cmap'].tables:
            cmaps.append({'platform': t.platformID, 'encoding': t.platEncID,
                          'map': {str(c): font.getGlyphID(n) for c, n in t.cmap.items()}})
    return {
        'tags': list(font.reader.tables.keys()),
        'glyphs': raw_glyphs(font),
        'cmaps': cmaps,
        'advances': [font['hmtx'].metrics[n][0] for n in order],
        'numberOfHMetrics': font['hhea'].numberOfHMetrics,
        'indexToLocFormat': font['head'].indexToLocFormat,
        'postFormat': font['post'].formatType,
    }


def build_collection(out, paths):
    c = TTCollection()
    c.fonts = [TTFont(p) for p in paths]
    c.save(out)


def small_font(cmap_records):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    order = ['.notdef', 'A', 'B']
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    glyphs = {}
    for i, name in enumerate(order):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0)); pen.lineTo((0, 100 + i)); pen.lineTo((100, 100)); pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (500 + i, 0) for i, n in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Peer', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    cmap = fb.font['cmap']
    cmap.tables = []
    for platform, encoding, fmt, mapping in cmap_records:
        t = CmapSubtable.newSubtable(fmt)
        t.platformID, t.platEncID, t.language = platform, encoding, 0
        t.cmap = {c: order[g] for c, g in mapping.items()}
        cmap.tables.append(t)
    return fb.font


def build_glyphs(out, count):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    order = ['.notdef'] + ['g%d' % i for i in range(1, count)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    glyphs = {}
    for i, name in enumerate(order):
        pen = TTGlyphPen(None)
        points = 3 + i % 37
        pen.moveTo((0, 0))
        for k in range(1, points):
            pen.lineTo((k * 300 + i % 7, (k * 131 * (i + 1)) % 1000))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (500, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Peer', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    fb.save(out)


def build_cmap(out, ids):
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    font = TTFont()
    font.setGlyphOrder(['glyph%d' % i for i in range(max(ids) + 1)])
    cmap = newTable('cmap')
    cmap.tableVersion = 0
    t = CmapSubtable.newSubtable(4)
    t.platformID, t.platEncID, t.language = 3, 1, 0
    t.cmap = {0x41 + k: 'glyph%d' % g for k, g in enumerate(ids)}
    cmap.tables = [t]
    with open(out, 'wb') as f:
        f.write(cmap.compile(font))


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    result = None
    if cmd == 'tables':
        result = tables()
    elif cmd == 'dump':
        result = dump(args[0], int(args[1]) if len(args) > 1 else -1)
    elif cmd == 'closure':
        result = closure(args[0], [int(a) for a in args[1:]])
    elif cmd == 'readback':
        result = readback(args[0])
    elif cmd == 'collection':
        build_collection(args[0], args[1:])
    elif cmd == 'symbol':
        small_font([(3, 0, 4, {0xF041: 1, 0xF042: 2})]).save(args[0])
    elif cmd == 'glyphs':
        build_glyphs(args[0], int(args[1]))
    elif cmd == 'cff-glyf':
        font = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
        font['CFF '] = TTFont('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf')['CFF ']
        font.save(args[0])
    elif cmd == 'cmap':
        build_cmap(args[0], [int(a) for a in args[1:]])
    if result is not None:
        json.dump(result, sys.stdout)


main()

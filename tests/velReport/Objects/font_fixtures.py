#!/usr/bin/python3
"""Writes font fixtures with fontTools and a manifest of what fontTools reads back.

Usage: font_fixtures.py OUTPUT_FOLDER [REAL_FONT ...]

The manifest (OUTPUT_FOLDER/manifest.tsv) has one line per font file:
    path <TAB> family as UTF-8 in hexadecimal (empty: none) <TAB> fsType
The family follows the rule the report suite documents for its font-header reader: the name
records with name ID 1 or 16, in the file's record order, platform 0 and 3 as UTF-16BE,
platform 1 only with encoding 0 (one character per byte); the first non-empty string, and a
later name-ID-16 string once when the current one did not come from ID 16. fontTools parses
the table directory, the name table and the OS/2 table; only the rule is applied here.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables._n_a_m_e import NameRecord


def build_font(family, fs_type=0, mac=False, windows=True, typographic=None):
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "A"])
    builder.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((500, 700))
    pen.lineTo((900, 0))
    pen.closePath()
    glyph = pen.glyph()
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": glyph})
    builder.setupHorizontalMetrics({".notdef": (500, 0), "A": (1000, 100)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    names = {"familyName": family, "styleName": "Regular"}
    if typographic is not None:
        names["typographicFamily"] = typographic
    builder.setupNameTable(names, windows=windows, mac=mac)
    builder.setupOS2(fsType=fs_type, sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    return builder.font


def family_by_rule(font):
    if "name" not in font:
        return ""
    family = ""
    from_typographic = False
    for record in font["name"].names:
        if record.nameID not in (1, 16):
            continue
        raw = record.string if isinstance(record.string, bytes) else record.toBytes()
        if record.platformID in (0, 3):
            raw = raw[: len(raw) // 2 * 2]
            text = raw.decode("utf-16-be", errors="replace")
        elif record.platformID == 1 and record.platEncID == 0:
            text = raw.decode("latin-1")
        else:
            continue
        if not text:
            continue
        if not family:
            family = text
            from_typographic = record.nameID == 16
        elif record.nameID == 16 and not from_typographic:
            family = text
            from_typographic = True
    return family


def describe(path, font):
    fs_type = font["OS/2"].fsType if "OS/2" in font else 0
    return "%s\t%s\t%d\n" % (path, family_by_rule(font).encode("utf-8").hex(), fs_type)


def main():
    out = sys.argv[1]
    lines = []

    def save(name, font):
        path = os.path.join(out, name)
        font.save(path)
        lines.append(describe(path, TTFont(path)))

    for fs_type in (0x0000, 0x0002, 0x0200, 0x0202, 0x0008, 0x0004):
        save("fstype-%04x.ttf" % fs_type, build_font("Brimvale Test", fs_type))
    save("typographic.ttf", build_font("Brimvale Test Light", typographic="Brimvale Test"))
    save("mac-only.ttf", build_font("Brimvale Mac", mac=True, windows=False))
    save("umlaut.ttf", build_font("Gr\u00fc\u00dfe \u4e2d\u6587"))

    collection = TTCollection()
    collection.fonts = [build_font("Brimvale First", 0x0008), build_font("Brimvale Second", 0x0002)]
    collection_path = os.path.join(out, "pair.ttc")
    collection.save(collection_path)
    lines.append(describe(collection_path, TTCollection(collection_path).fonts[0]))

    for path in sys.argv[2:]:
        lines.append(describe(path, TTFont(path, fontNumber=0)))

    with open(os.path.join(out, "manifest.tsv"), "w", encoding="utf-8") as manifest:
        manifest.writelines(lines)


main()

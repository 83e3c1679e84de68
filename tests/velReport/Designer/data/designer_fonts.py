"""Writes the designer frame's font fixtures into the folder given: two small TrueType
fonts of families no other font has, under the same file name in two folders.

  alpha/Gleich.ttf  "VrFrameAlpha", padded to exactly 2047 bytes (reported as 1 KB)
  beta/Gleich.ttf   "VrFrameBeta"
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def small_font(family):
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "A"])
    builder.setupCharacterMap({ord("A"): "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((500, 700))
    pen.lineTo((900, 0))
    pen.closePath()
    box = pen.glyph()
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": box})
    builder.setupHorizontalMetrics({".notdef": (500, 0), "A": (1000, 100)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(fsType=0)
    builder.setupPost()
    return builder.font


def main():
    out = sys.argv[1]
    for folder, family, size in (("alpha", "VrFrameAlpha", 2047), ("beta", "VrFrameBeta", 0)):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
        path = os.path.join(out, folder, "Gleich.ttf")
        small_font(family).save(path)
        if size:
            length = os.path.getsize(path)
            if length > size:
                sys.exit("the font is larger than %d bytes" % size)
            # Bytes after the last table are outside every table and read by nobody.
            with open(path, "ab") as handle:
                handle.write(b"\0" * (size - length))


main()

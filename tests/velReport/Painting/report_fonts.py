"""Writes the report font fixtures into the folder given: fonts renamed to families no other
font on the machine has, made from fonts-dejavu-core with fontTools.

  collection.ttc   two faces: "VrFaceNull" (face 0) and "VrFaceEins" (face 1)
  Fonts/UPPER.TTF  "VrUpperCase"
  Fonts/sub/deep.ttf  "VrSubFolder"
  Fonts/web.woff   a TrueType file under a WOFF name (not a font file by its name)
  embedded.ttf     "VrEmbedded"
"""
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"


def renamed(path, family):
    font = TTFont(path)
    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = family
        elif record.nameID == 6:
            record.string = family.replace(" ", "")
    return font


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "Fonts", "sub"), exist_ok=True)
    collection = TTCollection()
    collection.fonts = [renamed(SANS, "VrFaceNull"), renamed(SERIF, "VrFaceEins")]
    collection.save(os.path.join(out, "collection.ttc"))
    renamed(SANS, "VrUpperCase").save(os.path.join(out, "Fonts", "UPPER.TTF"))
    renamed(SERIF, "VrSubFolder").save(os.path.join(out, "Fonts", "sub", "deep.ttf"))
    renamed(SANS, "VrWebOnly").save(os.path.join(out, "Fonts", "web.woff"))
    renamed(SERIF, "VrEmbedded").save(os.path.join(out, "embedded.ttf"))
    renamed(SANS, "VrLateComer").save(os.path.join(out, "late.ttf"))


main()

#!/usr/bin/python3
"""Makes the four brand font files "TervaneSans-{Regular,Italic,Bold,BoldItalic}.ttf" from the
DejaVu Sans family (fonts-dejavu-core, fonts-dejavu-extra), renamed to "Tervane Sans".

The DejaVu/Bitstream Vera licence allows modified versions under a new name and asks that
the copyright notices stay: the copyright and licence name records are kept as they are;
only the family, style, full and PostScript names change.

usage: make_brand_fonts.py SOURCE_FOLDER OUTPUT_FOLDER
"""
import os
import sys

from fontTools.ttLib import TTFont

FAMILY = "Tervane Sans"
STYLES = [
    ("DejaVuSans.ttf", "Regular", "TervaneSans-Regular.ttf"),
    ("DejaVuSans-Oblique.ttf", "Italic", "TervaneSans-Italic.ttf"),
    ("DejaVuSans-Bold.ttf", "Bold", "TervaneSans-Bold.ttf"),
    ("DejaVuSans-BoldOblique.ttf", "Bold Italic", "TervaneSans-BoldItalic.ttf"),
]


def rename(font, style):
    postscript = FAMILY.replace(" ", "") + "-" + style.replace(" ", "")
    names = {1: FAMILY, 2: style, 3: f"{FAMILY} {style}; generated from DejaVu Sans", 4: f"{FAMILY} {style}",
             6: postscript, 16: FAMILY, 17: style}
    table = font["name"]
    # Drop the old typographic and WWS names that would name DejaVu, then write ours on every platform.
    table.names = [record for record in table.names if record.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22)]
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    for file, style, target in STYLES:
        font = TTFont(os.path.join(source, file))
        rename(font, style)
        temporary = os.path.join(output, target + ".part")
        font.save(temporary)
        os.replace(temporary, os.path.join(output, target))
    return 0


if __name__ == "__main__":
    sys.exit(main())

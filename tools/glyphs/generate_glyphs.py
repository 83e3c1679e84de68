#!/usr/bin/env python3
"""Builds the packed glyph catalogue src/velRibbon/Glyphs/glyphs.pack. Run by hand, never by the build.

    npm pack @fluentui/svg-icons@1.1.343      (in a scratch folder outside the repository)
    tar xzf fluentui-svg-icons-1.1.343.tgz
    tools/glyphs/generate_glyphs.py <scratch>/package

The plain, flat multi-colour and gradient glyphs are imported from Microsoft's Fluent UI System
Icons (MIT, see FLUENT-ICONS-LICENSE.txt), version pinned below, and rewritten to our artwork
profile: root attributes width, height, viewBox, xmlns in this order; no paint on plain glyphs;
fixed colours as upper-case #RRGGBB (except "#fff"); gradient ids a, b, c ... and the defs last.
The two-tone line drawings and the quick-access glyphs are our own (drawings.py). The white set
is derived from the colour set by the white rules (see white_twin).

Pack format: one line "velRibbonGlyphs 1 <count>", then per glyph one line
"<glyph id> <length in bytes>" followed by exactly that many bytes of SVG text and a line feed,
in registration order (QuickAccessColor, QuickAccessWhite, RibbonIconsColor, RibbonIconsWhite,
each in ascending order of the lower-case name).
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drawings  # noqa: E402

FLUENT_PACKAGE = "@fluentui/svg-icons"
FLUENT_VERSION = "1.1.343"

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
OUTPUT = os.path.join(REPO, "src", "velRibbon", "Glyphs", "glyphs.pack")

GRADIENT = {"arrow_square", "building_store", "chat_more", "checkbox", "fast_forward_circle", "org", "paw",
            "people_home", "wifi"}
QUICK_ACCESS = ["ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT", "Save"]
TWO_TONE_COMMANDS = set(drawings.COMMAND_MOTIFS) | {"send_thin", "text_bold_thin"}
# The one name that the white set spells differently from the colour set.
WHITE_SPELLING = {"MAIL_ADD": "mail_add"}


def kind_of(name):
    if name.endswith("_thin") or name in TWO_TONE_COMMANDS:
        return "two-tone"
    if name in GRADIENT:
        return "gradient"
    if name.startswith("flag_pride") or name == "archive_clock":
        return "flat"
    return "plain"


def source_file(icons, name, kind):
    base = name.lower()
    order = {"gradient": ["24_color", "20_color"], "flat": ["24_filled", "20_filled"],
             "plain": ["24_regular", "20_regular", "24_filled", "20_filled"]}[kind]
    for suffix in order:
        path = os.path.join(icons, "%s_%s.svg" % (base, suffix))
        if os.path.exists(path):
            return path
    raise SystemExit("no source icon for %s" % name)


def upper_colour(match):
    value = match.group(1)
    if value.lower() == "#fff":
        return match.group(0).replace(value, "#fff")
    if len(value) == 4:
        value = "#" + "".join(c * 2 for c in value[1:])
    return match.group(0).replace(match.group(1), value.upper())


def import_icon(text, kind):
    """Rewrites one Fluent icon to the profile."""
    text = text.strip()
    root = re.match(r'<svg\b([^>]*)>', text)
    attrs = dict(re.findall(r'([a-zA-Z:-]+)="([^"]*)"', root.group(1)))
    width, height = attrs["width"], attrs["height"]
    view_box = attrs.get("viewBox", "0 0 %s %s" % (width, height))
    if view_box != "0 0 %s %s" % (width, height):
        raise SystemExit("unexpected canvas %r" % view_box)
    body = text[root.end():text.rindex("</svg>")]
    # Gradient ids: a, b, c ... in order of definition; references follow.
    ids = re.findall(r'<(?:linear|radial)Gradient\b[^>]*\bid="([^"]+)"', body)
    for index, old in enumerate(ids):
        new = chr(ord("a") + index)
        body = body.replace('id="%s"' % old, 'id="%s"' % new).replace("url(#%s)" % old, "url(#%s)" % new)
    # defs after the shapes
    defs = re.findall(r"<defs>.*?</defs>", body, re.S)
    body = re.sub(r"<defs>.*?</defs>", "", body, flags=re.S) + "".join(defs)
    body = re.sub(r'="(#[0-9A-Fa-f]{3,6})"', lambda m: upper_colour(m), body)
    if kind == "plain" and re.search(r"\b(fill|stroke)=", body):
        # A plain glyph takes its whole colour from the renderer: drop any paint it carries.
        body = re.sub(r'\s(fill|stroke)="[^"]*"', "", body)
    return '<svg width="%s" height="%s" viewBox="%s" xmlns="http://www.w3.org/2000/svg">%s</svg>\n' % (
        width, height, view_box, body)


COLOUR_VALUE = re.compile(r'="(#[0-9A-Fa-f]{3,6})"')


def white_twin(name, kind, text):
    """The white-set text of a colour-set glyph.

    Plain, flat and gradient glyphs: stroke and fill "#FFFFFF" first on the root, every colour
    value and every gradient reference in fill white (the gradient definitions stay, with white
    stops). Two-tone glyphs: every base, accent and signal stroke and every filled dot white, the
    root unpainted; the swatch fill of color_swatch keeps the accent.
    """
    if kind != "two-tone":
        text = text.replace("<svg ", '<svg stroke="#FFFFFF" fill="#FFFFFF" ', 1)
        text = COLOUR_VALUE.sub('="#FFFFFF"', text)
        text = re.sub(r'fill="url\(#[a-z]\)"', 'fill="#FFFFFF"', text)
        return text
    for colour in ("#2F3B46", "#D64545", "#D68B00"):
        text = text.replace('"%s"' % colour, '"#FFFFFF"')
    if name == "color_swatch":
        text = text.replace('stroke="currentColor"', 'stroke="#FFFFFF"')
    else:
        text = text.replace('"currentColor"', '"#FFFFFF"')
    return text


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    package = sys.argv[1]
    with open(os.path.join(package, "package.json")) as handle:
        meta = json.load(handle)
    if meta.get("name") != FLUENT_PACKAGE or meta.get("version") != FLUENT_VERSION:
        raise SystemExit("expected %s %s, found %s %s" % (FLUENT_PACKAGE, FLUENT_VERSION, meta.get("name"), meta.get("version")))
    icons = os.path.join(package, "icons")
    with open(os.path.join(HERE, "glyph-names.txt")) as handle:
        names = [line.strip() for line in handle if line.strip() and not line.startswith("#")]
    colour = {}
    generic = []
    for name in names:
        kind = kind_of(name)
        if kind == "two-tone":
            text, drawn = drawings.two_tone(name)
            if not drawn:
                generic.append(name)
        else:
            with open(source_file(icons, name, kind)) as handle:
                text = import_icon(handle.read(), kind)
        colour[name] = (kind, text)

    entries = []
    for name in QUICK_ACCESS:
        entries.append(("QuickAccessColor", name, drawings.quick_access(name, white=False)))
    for name in QUICK_ACCESS:
        entries.append(("QuickAccessWhite", name, drawings.quick_access(name, white=True)))
    ordered = sorted(names, key=str.lower)
    for name in ordered:
        entries.append(("RibbonIconsColor", name, colour[name][1]))
    for name in ordered:
        kind, text = colour[name]
        entries.append(("RibbonIconsWhite", WHITE_SPELLING.get(name, name), white_twin(name, kind, text)))
    # The quick-access sets spell their names as the quick-access forms; the ribbon sets hold
    # the same two arrows in lower case.
    out = bytearray(b"velRibbonGlyphs 1 %d\n" % len(entries))
    for collection, name, text in entries:
        data = text.encode("ascii")
        out += b"VRSVG_%s__%s %d\n" % (collection.encode(), name.encode(), len(data))
        out += data + b"\n"
    with open(OUTPUT, "wb") as handle:
        handle.write(out)
    print("wrote %d glyphs (%d bytes) to %s" % (len(entries), len(out), os.path.relpath(OUTPUT, REPO)))
    print("two-tone drawings on the generic frame (no motif of their own yet): %d" % len(generic))
    for name in generic:
        print("  " + name)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks every text of the packed glyph catalogue against the artwork profile.

    tools/glyphs/validate_glyphs.py src/velRibbon/Glyphs/glyphs.pack

Exits 1 and lists the faults when a rule is broken; prints the descriptive counts (kinds,
canvases, elements, colours, stroke widths, lengths) either way.
"""

import re
import sys
import xml.etree.ElementTree as ET
from collections import Counter

SVG_NS = "http://www.w3.org/2000/svg"
SETS = [("QuickAccessColor", 3), ("QuickAccessWhite", 3), ("RibbonIconsColor", 3074), ("RibbonIconsWhite", 3074)]
ALLOWED = {"path", "g", "circle", "rect", "stop", "linearGradient", "radialGradient", "defs", "ellipse"}
QUICK_ALLOWED = {"path", "g", "rect"}
CANVASES = {(24, 24), (20, 20), (25, 24)}
GRADIENT = {"arrow_square", "building_store", "chat_more", "checkbox", "fast_forward_circle", "org", "paw", "people_home", "wifi"}
TWO_TONE_OTHERS = {"add_square_multiple", "AddIns", "AddressBook", "Archive", "calendar_people", "Categories", "color_swatch",
                   "Delete", "drawer_add", "EmailFilter", "FollowUp", "Forward", "Ignore", "JunkMail", "MAIL_ADD",
                   "MarkReadUnread", "Meeting", "MoreRespond", "Move", "Reply", "ReplyAll", "Rules", "send_thin", "text_bold_thin"}
SIGNAL = {"#D64545", "#D68B00"}
LARGE_FIT = "translate(12 14) scale(1.1) translate(-12 -12)"
LARGE_FIT_SPECIAL = {"folder_search_thin": "translate(12 13.5) scale(1.1) translate(-12 -12)",
                     "save_attachment_thin": "translate(12 13) scale(1.1) translate(-12 -12)"}
ENVELOPE = {"forward_thin": "forward", "reply_thin": "reply", "reply_all_thin": "reply-all"}
FORBIDDEN_TEXT = ["<?xml", "<!DOCTYPE", "<!--", "<title", "<desc", "<metadata", "<style", " style=", " class=", "<pattern",
                  "<mask", "clip-path", "<clipPath", "<filter", " filter=", "<text", "<use", "<symbol", "<image", "xlink", "data-name", "xml:space", "shape-rendering", "text-rendering",
                  "image-rendering"]
FORBIDDEN_ELEMENT = re.compile(r"<(line|polyline|polygon)[\s/>]")
PAINT_ATTRIBUTES = {"fill", "stroke", "stop-color"}
NUMBER = re.compile(r"^-?(\d+\.?\d*|\.\d+)$")
NUMERIC_ATTRIBUTES = {"width", "height", "x", "y", "cx", "cy", "r", "rx", "ry", "x1", "y1", "x2", "y2", "stroke-width",
                      "offset", "fill-opacity", "stop-opacity", "stroke-opacity", "opacity", "fx", "fy"}


def read_pack(path):
    data = open(path, "rb").read()
    header, _, rest = data.partition(b"\n")
    if not header.startswith(b"velRibbonGlyphs 1 "):
        raise SystemExit("not a glyph pack: " + path)
    count = int(header.split()[2])
    entries, pos = [], 0
    for _ in range(count):
        line_end = rest.index(b"\n", pos)
        ident, length = rest[pos:line_end].decode("ascii").split(" ")
        length = int(length)
        entries.append((ident, rest[line_end + 1:line_end + 1 + length]))
        pos = line_end + 1 + length + 1
    return entries


def kind_of(name):
    if name.endswith("_thin") or name in TWO_TONE_OTHERS or name == "mail_add":
        return "two-tone"
    if name in GRADIENT:
        return "gradient"
    if name.startswith("flag_pride") or name == "archive_clock":
        return "flat"
    return "plain"


def local(tag):
    return tag.split("}", 1)[1] if "}" in tag else tag


class Checker:
    def __init__(self):
        self.faults = []
        self.counts = Counter()
        self.elements = Counter()
        self.colours = Counter()
        self.widths = Counter()
        self.lengths = {}

    def fault(self, ident, text):
        self.faults.append("%s: %s" % (ident, text))

    def text_form(self, ident, raw):
        try:
            text = raw.decode("ascii")
        except UnicodeDecodeError:
            self.fault(ident, "not ASCII")
            return None
        if not text.startswith("<svg "):
            self.fault(ident, "does not start with '<svg '")
        body = text[:-1] if text.endswith("\n") else text
        if not body.endswith("</svg>"):
            self.fault(ident, "something follows the closing tag")
        if "\r" in text or "\t" in text:
            self.fault(ident, "carriage return or tab")
        if "\n" in body:
            for line in body.split("\n")[1:]:
                indent = len(line) - len(line.lstrip(" "))
                if indent % 2:
                    self.fault(ident, "indentation not in steps of two spaces")
                    break
            self.counts["multi-line"] += 1
        self.counts["ends with line feed" if text.endswith("\n") else "ends with the closing tag"] += 1
        if re.search(r"=\s*'", text):
            self.fault(ident, "attribute value in single quotes")
        if re.search(r"<(\w+)[^>]*></\1>", text):
            self.fault(ident, "empty element not closed with '/>'")
        if FORBIDDEN_ELEMENT.search(text):
            self.fault(ident, "holds a line or poly element")
        for word in FORBIDDEN_TEXT:
            if word in text:
                self.fault(ident, "holds %r" % word)
        return text

    def check(self, collection, name, raw, colour_twin):
        ident = "VRSVG_%s__%s" % (collection, name)
        text = self.text_form(ident, raw)
        if text is None:
            return
        self.lengths[ident] = len(raw)
        try:
            root = ET.fromstring(text)
        except ET.ParseError as error:
            self.fault(ident, "not well-formed: %s" % error)
            return
        white = collection.endswith("White")
        quick = collection.startswith("QuickAccess")
        kind = "quick-access" if quick else kind_of(name)
        self.counts[(collection, kind)] += 1
        self.root(ident, text, root, white, kind, quick)
        for element in root.iter():
            tag = local(element.tag)
            if element is not root:
                self.elements[(collection, tag)] += 1
                if tag not in (QUICK_ALLOWED if quick else ALLOWED):
                    self.fault(ident, "element <%s> is not allowed" % tag)
            for attribute, value in element.attrib.items():
                self.attribute(ident, name, element, tag, attribute, value, white, kind)
        if kind == "gradient":
            self.gradient(ident, text, root, white)
        if kind == "plain" and not white and re.search(r'\s(fill|stroke)="', text):
            self.fault(ident, "a plain glyph carries paint")
        if kind == "plain" and {local(e.tag) for e in root.iter()} - {"svg", "path"}:
            self.fault(ident, "a plain glyph holds more than paths")
        if kind == "two-tone":
            self.two_tone(ident, name, text, root, white)
        if white and colour_twin is not None and not quick:
            self.white_rules(ident, name, kind, text, colour_twin)

    def root(self, ident, text, root, white, kind, quick):
        opening = re.search(r"<svg ([^>]*)>", text)
        if not opening:
            self.fault(ident, "no svg start tag with attributes")
            return
        opening = opening.group(1)
        names = re.findall(r'([a-zA-Z:-]+)="', opening)
        expected = ["width", "height", "viewBox", "xmlns"]
        if white and kind in ("plain", "flat", "gradient") and not quick:
            expected = ["stroke", "fill"] + expected
            if root.get("stroke") != "#FFFFFF" or root.get("fill") != "#FFFFFF":
                self.fault(ident, "white root paint is not #FFFFFF")
        if names != expected:
            self.fault(ident, "root attributes %s, expected %s" % (names, expected))
        if local(root.tag) != "svg" or not root.tag.startswith("{%s}" % SVG_NS):
            self.fault(ident, "root is not an svg element in the SVG namespace")
        try:
            width, height = int(root.get("width")), int(root.get("height"))
        except (TypeError, ValueError):
            self.fault(ident, "width or height is not a whole number")
            return
        if root.get("viewBox") != "0 0 %d %d" % (width, height):
            self.fault(ident, "viewBox %r does not match %dx%d at origin 0 0" % (root.get("viewBox"), width, height))
        if (width, height) not in CANVASES or (quick and (width, height) != (24, 24)):
            self.fault(ident, "canvas %dx%d" % (width, height))
        self.counts[("canvas", "white" if white else "colour", "%dx%d" % (width, height))] += 1

    def attribute(self, ident, name, element, tag, attribute, value, white, kind):
        if attribute in NUMERIC_ATTRIBUTES and tag != "svg" and not NUMBER.match(value):
            self.fault(ident, "%s=%r is not a plain decimal" % (attribute, value))
        if attribute == "stroke-width":
            self.widths[value] += 1
        if attribute in PAINT_ATTRIBUTES:
            self.colours[value] += 1
            if value.startswith("#") and value not in ("#fff",) and not re.fullmatch(r"#[0-9A-F]{6}", value):
                self.fault(ident, "colour %r is not six upper-case hexadecimal digits" % value)
            if white:
                allowed = {"#FFFFFF", "none"}
                if name == "color_swatch" and attribute == "fill":
                    allowed.add("currentColor")
                if value not in allowed and not (kind == "gradient" and value.startswith("url(")):
                    self.fault(ident, "white glyph paints %s=%r" % (attribute, value))
                if value.startswith("url("):
                    self.fault(ident, "white glyph references a gradient")
        if attribute in ("fill-opacity", "stop-opacity", "fill-rule", "clip-rule") and kind != "gradient":
            # (The imported gradient artwork of building_store carries fill-opacity as well.)
            self.fault(ident, "%s outside the gradient glyphs" % attribute)
        if attribute.startswith("data-velmora-") and attribute not in ("data-velmora-glyph-fit", "data-velmora-envelope-offset"):
            self.fault(ident, "unknown label %s" % attribute)

    def gradient(self, ident, text, root, white):
        shapes_end = text.find("<defs>")
        if shapes_end < 0 or text.count("<defs>") != 1:
            self.fault(ident, "gradient glyph without exactly one defs")
            return
        if re.search(r"<(path|circle|rect|ellipse|g)\b", text[text.index("</defs>"):]):
            self.fault(ident, "shapes after the defs")
        ids = re.findall(r'<(?:linear|radial)Gradient\b[^>]*\bid="([^"]+)"', text)
        if ids != [chr(ord("a") + i) for i in range(len(ids))] or len(ids) > 8:
            self.fault(ident, "gradient ids %s are not a, b, c ..." % ids)
        for gradient in re.findall(r"<(?:linear|radial)Gradient\b[^>]*>", text):
            if 'gradientUnits="userSpaceOnUse"' not in gradient:
                self.fault(ident, "gradient without userSpaceOnUse")
        if not white:
            for reference in re.findall(r'fill="url\(#([^)]+)\)"', text):
                if reference not in ids:
                    self.fault(ident, "reference to a missing gradient %s" % reference)

    def two_tone(self, ident, name, text, root, white):
        if name in ("send_thin", "text_bold_thin"):
            children = list(root)
            if len(children) != 1 or local(children[0].tag) != "path":
                self.fault(ident, "not a single stroked path")
            return
        if not white and "none" not in re.findall(r'fill="([^"]*)"', text):
            self.fault(ident, "two-tone glyph without fill=\"none\"")
        if not white and "#2F3B46" not in text:
            self.fault(ident, "two-tone glyph without the base colour")
        if "linecap" not in text or "linejoin" not in text:
            self.fault(ident, "caps and joins are not set")
        if name.endswith("_thin"):
            children = list(root)
            if len(children) != 1 or local(children[0].tag) != "g":
                self.fault(ident, "the root's only child is not a group")
                return
            group = re.match(r"<svg [^>]*>\s*<g ([^>]*)>", text)
            attrs = re.findall(r'([a-zA-Z:-]+)="([^"]*)"', group.group(1)) if group else []
            expected = LARGE_FIT_SPECIAL.get(name, LARGE_FIT)
            if len(attrs) < 2 or attrs[0] != ("data-velmora-glyph-fit", "large-action") or attrs[1] != ("transform", expected):
                self.fault(ident, "the large-action group is not labelled and placed as the family is")
            if name in ENVELOPE:
                envelope = 'data-velmora-envelope-offset="%s" transform="translate(0 2.1)"' % ENVELOPE[name]
                if envelope not in text:
                    self.fault(ident, "the envelope group is missing")
        for element in root.iter():
            if local(element.tag) in ("path", "rect", "circle", "ellipse") and "stroke" in element.attrib and "stroke-width" not in element.attrib:
                self.fault(ident, "a stroked shape without stroke-width")
                break

    def white_rules(self, ident, name, kind, text, colour):
        colour_shapes = re.findall(r"<(path|g|rect|circle|ellipse|stop|linearGradient|radialGradient|defs)\b", colour)
        white_shapes = re.findall(r"<(path|g|rect|circle|ellipse|stop|linearGradient|radialGradient|defs)\b", text)
        if colour_shapes != white_shapes:
            self.fault(ident, "the white twin does not hold the same shapes in the same order")
        if kind == "two-tone" and re.match(r"<svg [^>]*\b(fill|stroke)=", text):
            self.fault(ident, "a white two-tone glyph paints its root")
        if kind == "two-tone":
            painted = len(re.findall(r'stroke="(#2F3B46|currentColor|#D64545|#D68B00)"', colour))
            whites = len(re.findall(r'stroke="#FFFFFF"', text))
            if whites < painted and name != "color_swatch":
                self.fault(ident, "a stroke of the colour twin is not white")
        geometry = lambda t: re.findall(r'\s(d|cx|cy|r|x|y|width|height|rx|transform)="([^"]*)"', t)
        if geometry(colour) != geometry(text)[2:] and geometry(colour) != geometry(text):
            self.fault(ident, "the white twin's geometry differs from its colour twin")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    entries = read_pack(sys.argv[1])
    checker = Checker()
    ids = [ident for ident, _ in entries]
    if len(set(ids)) != len(ids):
        checker.fault("catalogue", "an identifier occurs twice")
    by_set = {}
    for ident, raw in entries:
        match = re.fullmatch(r"VRSVG_([A-Za-z]+)__([A-Za-z0-9_]{2,48})", ident)
        if not match or len(ident) > 72:
            checker.fault(ident, "malformed identifier")
            continue
        by_set.setdefault(match.group(1), []).append((match.group(2), raw))
    for collection, count in SETS:
        names = [name for name, _ in by_set.get(collection, [])]
        if len(names) != count:
            checker.fault(collection, "holds %d glyphs, expected %d" % (len(names), count))
        if names != sorted(names, key=str.lower):
            checker.fault(collection, "not in ascending order of the lower-case name")
    if [n for n, _ in by_set.get("QuickAccessColor", [])] != ["ARROW_HOOK_UP_LEFT", "ARROW_HOOK_UP_RIGHT", "Save"]:
        checker.fault("QuickAccessColor", "does not hold ARROW_HOOK_UP_LEFT, ARROW_HOOK_UP_RIGHT, Save")
    colour_names = [n for n, _ in by_set.get("RibbonIconsColor", [])]
    white_names = [n for n, _ in by_set.get("RibbonIconsWhite", [])]
    if [("mail_add" if n == "MAIL_ADD" else n) for n in colour_names] != white_names:
        checker.fault("RibbonIconsWhite", "does not hold the colour set's names (with mail_add for MAIL_ADD)")
    for required in ("MAIL_ADD", "arrow_hook_up_left", "arrow_hook_up_right", "Save"):
        if required not in colour_names:
            checker.fault("RibbonIconsColor", "lacks %s" % required)
    colour_text = {n: raw.decode("ascii", "replace") for n, raw in by_set.get("RibbonIconsColor", [])}
    for collection, _ in SETS:
        for name, raw in by_set.get(collection, []):
            twin = None
            if collection == "RibbonIconsWhite":
                twin = colour_text.get("MAIL_ADD" if name == "mail_add" else name)
            checker.check(collection, name, raw, twin)

    print("glyphs: %d" % len(entries))
    for key in sorted(checker.counts, key=str):
        print("  %s: %d" % (key if isinstance(key, str) else " / ".join(key), checker.counts[key]))
    print("elements:")
    for key in sorted(checker.elements):
        print("  %s %s: %d" % (key[0], key[1], checker.elements[key]))
    print("paint values: " + ", ".join("%s %d" % item for item in checker.colours.most_common(12)))
    print("stroke widths: " + ", ".join("%s %d" % item for item in checker.widths.most_common(20)))
    lengths = checker.lengths.values()
    print("text lengths: %d to %d, %d characters in all" % (min(lengths), max(lengths), sum(lengths)))
    if checker.faults:
        print("%d faults:" % len(checker.faults))
        for fault in checker.faults[:200]:
            print("  " + fault)
        return 1
    print("every text follows the profile")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks pasted documents with html5lib, an independent HTML5 parser.

Usage: sanitised_check.py FOLDER. Files ending in ".hostile" must parse into a tree
without event-handler attributes, the attributes a paste drops (the editor's own
among them), script URLs, references other than links that load from outside the
document, removed or animation elements (or their content, marked GONE), namespaced
tags, comments or a style that names a forbidden word however it is written. Files ending in ".allowed" must keep the
class, the relative and mailto links, the PNG data image and the plain colour style.
Prints "ok N" (N files checked) or one line per problem and exits 1.
"""
import os
import sys
import xml.etree.ElementTree as ET

import html5lib

DROPPED_ATTRIBUTES = {"action", "background", "contenteditable", "formaction", "formmethod", "ping", "poster",
                      "srcdoc", "srcset", "data-vel-editor-placeholder", "data-vel-editor-scaffold",
                      "data-vel-editor-list-source-tag"}
REMOVED_ELEMENTS = {"applet", "base", "button", "embed", "frame", "frameset", "iframe", "input", "link",
                    "meta", "noscript", "object", "script", "select", "style", "template", "textarea",
                    "title"}
# SVG elements that set other attributes (a link's target, a handler) while shown.
ANIMATION_ELEMENTS = {"animate", "animatecolor", "animatemotion", "animatetransform", "discard", "handler",
                      "listener", "set"}
# Attributes whose value a browser may follow or load as a URL.
URL_ATTRIBUTES = {"href", "src", "action", "formaction", "data", "to", "from", "by", "values", "poster",
                  "background", "lowsrc", "dynsrc", "codebase"}
STYLE_WORDS = ("expression", "javascript:", "vbscript:", "behavior:", "-moz-binding", "url(", "image-set(")


def style_text(value):
    """What a CSS reader makes of a declaration list, for finding words in it:
    comments go, escapes become their characters, white space goes, lower case."""
    out = []
    i, n = 0, len(value)
    while i < n:
        if value.startswith("/*", i):
            end = value.find("*/", i + 2)
            if end < 0:
                break
            i = end + 2
            continue
        c = value[i]
        if c == "\\":
            j = i + 1
            while j < n and j - i <= 6 and value[j] in "0123456789abcdefABCDEF":
                j += 1
            if j > i + 1:
                code = int(value[i + 1:j], 16)
                if j < n and value[j] in " \t\n\r\f":
                    j += 1
                if 0 < code < 0x110000:
                    out.append(chr(code))
                i = j
                continue
            if i + 1 < n and value[i + 1] not in "\n\r\f":
                out.append(value[i + 1])
            i += 2
            continue
        if not c.isspace():
            out.append(c)
        i += 1
    return "".join(out).lower()


def url_text(value):
    return "".join(c for c in value if ord(c) > 32).lower()


def local(name):
    return name.split("}")[-1].lower()


def hostile_problems(text):
    tree = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    for element in tree.iter():
        if element.tag is ET.Comment or callable(element.tag):
            return "comment"
        name = local(element.tag)
        if name in REMOVED_ELEMENTS:
            return "element %s" % name
        if name in ANIMATION_ELEMENTS:
            return "animation element %s" % name
        if name == "head" and len(element):
            return "element head with content"
        if ":" in name:
            return "namespaced element %s" % name
        if "GONE" in (element.text or "") or "GONE" in (element.tail or ""):
            return "content of a removed element"
        for attribute, value in element.attrib.items():
            full = attribute.lower()
            attribute = local(attribute)
            if attribute.startswith("on"):
                return "attribute %s on %s" % (attribute, name)
            if attribute in DROPPED_ATTRIBUTES or attribute.startswith("data-vel-editor-"):
                return "attribute %s on %s" % (attribute, name)
            if full in ("xlink:href", "{http://www.w3.org/1999/xlink}href"):
                return "xlink:href on %s" % name
            url = url_text(value)
            if attribute in URL_ATTRIBUTES and url.split(":")[0] in ("javascript", "vbscript", "livescript"):
                return "script URL in %s of %s" % (attribute, name)
            if attribute == "href" and name not in ("a", "area") and not (url.startswith("#") or url.startswith("data:image/")):
                return "reference %s loaded by %s" % (value, name)
            if attribute == "src" and url.startswith("data:") and not url.startswith("data:image/"):
                return "data URL in src of %s" % name
            if attribute == "src" and name != "img" and not (url.startswith("data:") or url.startswith("cid:")):
                return "source %s loaded by %s" % (value, name)
            if attribute == "style":
                found = [w for w in STYLE_WORDS if w in style_text(value)]
                if found:
                    return "style of %s names %s" % (name, found[0])
    return None


def allowed_problems(text):
    tree = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    classes, hrefs, sources, styles = set(), set(), set(), set()
    for element in tree.iter():
        if not isinstance(element.tag, str):
            continue
        classes.add(element.get("class"))
        hrefs.add(element.get("href"))
        sources.add(element.get("src"))
        styles.add(element.get("style"))
    if "k" not in classes:
        return "class lost"
    if "rel/page.html" not in hrefs or "mailto:a@b.example" not in hrefs:
        return "link lost"
    if not any(s and s.startswith("data:image/png;base64,") for s in sources):
        return "PNG data image lost"
    if "color:red" not in styles:
        return "colour style lost"
    return None


def main():
    folder = sys.argv[1]
    problems = []
    count = 0
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        with open(path, encoding="utf-8") as handle:
            text = handle.read()
        if entry.endswith(".hostile"):
            problem = hostile_problems(text)
        elif entry.endswith(".allowed"):
            problem = allowed_problems(text)
        else:
            continue
        count += 1
        if problem:
            problems.append("%s: %s" % (entry, problem))
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print("ok %d" % count)


main()

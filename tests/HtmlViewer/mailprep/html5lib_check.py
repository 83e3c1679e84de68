#!/usr/bin/env python3
"""Checks repaired mail markup with html5lib, an independent HTML5 parser.

Usage: html5lib_check.py FOLDER. Files ending in ".balanced" must tokenize into
properly nested start and end tags, but for the end tags of formatting elements with a
block open above them (and a link's start tag in a link with a block open above it),
which the balancer leaves to the parser's adoption agency; files ending in ".email" must parse into a tree
without script or embedding elements, event-handler attributes or script URLs.
Prints "ok N" (N files checked) or one line per problem and exits 1.
"""
import os
import sys

import html5lib
from html5lib._tokenizer import HTMLTokenizer
from html5lib.constants import tokenTypes

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr"}
# The standard's formatting elements (HTML §13.2.4.3) and the other inline elements the
# balancer closes and opens again.
FORMATTING = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}
INLINE = FORMATTING | {"span", "label", "sub", "sup"}
# The table parts that bound the scope of a link's start tag in the balancer's stack.
TABLE_PARTS = {"table", "caption", "colgroup", "tbody", "thead", "tfoot", "tr", "td", "th"}
ACTIVE = {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "base"}
URL_ATTRIBUTES = {"href", "src", "action", "formaction", "background", "poster", "data", "xlink:href"}


def nesting_problems(text):
    stack = []
    for token in HTMLTokenizer(text):
        kind = token["type"]
        if kind == tokenTypes["StartTag"]:
            if token["name"] == "a" and "a" in stack:
                at = len(stack) - 1 - stack[::-1].index("a")
                above = stack[at + 1:]
                if any(element not in INLINE for element in above) and not any(
                        element in TABLE_PARTS for element in above):
                    # A link in a link: the outer one is left to the adoption agency too.
                    del stack[at]
            if token["name"] not in VOID and not token.get("selfClosing"):
                stack.append(token["name"])
        elif kind == tokenTypes["EndTag"]:
            name = token["name"]
            if name in FORMATTING and name in stack and stack[-1] != name:
                at = len(stack) - 1 - stack[::-1].index(name)
                if any(element not in INLINE for element in stack[at + 1:]):
                    # Left to the adoption agency: the element ends, the blocks stay open.
                    del stack[at]
                    continue
            if not stack or stack[-1] != name:
                return "end tag %s closes %s" % (token["name"], stack[-1] if stack else "nothing")
            stack.pop()
    return "left open: %s" % stack if stack else None


def canonical(value):
    return "".join(c for c in value if ord(c) > 32).lower()


def safety_problems(text):
    tree = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    for element in tree.iter():
        if not isinstance(element.tag, str):
            continue
        name = element.tag.split("}")[-1].lower()
        if name in ACTIVE:
            return "element %s" % name
        for attribute, value in element.attrib.items():
            attribute = attribute.split("}")[-1].lower() if isinstance(attribute, str) else str(attribute)
            if attribute.startswith("on"):
                return "attribute %s on %s" % (attribute, name)
            url = canonical(value)
            if attribute in URL_ATTRIBUTES and (url.startswith("javascript:") or url.startswith("vbscript:")
                                                or url.startswith("data:text/html")):
                return "script URL in %s of %s" % (attribute, name)
            if attribute == "style" and ("javascript:" in url or "expression(" in url):
                return "script in the style of %s" % name
    return None


def main():
    folder = sys.argv[1]
    checked = 0
    failed = False
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        if entry.endswith(".balanced"):
            problem = nesting_problems(text)
        elif entry.endswith(".email"):
            problem = safety_problems(text)
        else:
            continue
        checked += 1
        if problem:
            failed = True
            print("%s: %s" % (entry, problem))
    if not failed:
        print("ok %d" % checked)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

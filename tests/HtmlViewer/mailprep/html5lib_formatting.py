#!/usr/bin/env python3
"""Prints the inline formatting of every word of HTML files as html5lib builds their trees.

Usage: html5lib_formatting.py FILE... For each file a line "== FILE", then one line per
word of text, in document order: the word, a blank, and the formatting elements (b, i,
u) around it in alphabetical order, or "-" when there are none.
"""
import sys

import html5lib

FORMATTING = {"b", "i", "u"}


def walk(element, around, out):
    tag = element.tag if isinstance(element.tag, str) else ""
    inner = around | ({tag} & FORMATTING)
    if tag and element.text:
        out.extend((word, inner) for word in element.text.split())
    for child in element:
        walk(child, inner, out)
        if child.tail:
            out.extend((word, inner) for word in child.tail.split())


def main():
    for name in sys.argv[1:]:
        with open(name, "rb") as source:
            tree = html5lib.parse(source.read(), treebuilder="etree", namespaceHTMLElements=False)
        words = []
        walk(tree, set(), words)
        print("==", name)
        for word, around in words:
            print(word, "".join(sorted(around)) or "-")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Compares the parser's element trees with the ones html5lib builds from the same files.

usage: html5lib_tree.py LIST. LIST names, one per line, an HTML file, the tree the
parser built from it and the parser's mode (full or light), separated by tabs. Both trees
become one line per element (tag and sorted attributes) and per text run (white space
collapsed, blank runs left out), indented by depth, in two sections: what stands in the
head and what stands in the body. A light tree has no head, script or style, and no
text in iframe, noembed and noframes: they are left out of html5lib's too. Prints "same FILE MODE" or "diff FILE MODE" with the first
lines that differ, one file a line.
"""
import re
import sys

import html5lib


def text_line(depth, text):
    collapsed = re.sub(r'[ \t\n\r\f]+', ' ', text).strip(' ')
    return ['  ' * depth + '"' + collapsed + '"'] if collapsed else []


LIGHT_SKIPPED = set()
# Light trees keep these elements without their raw text.
RAW_TEXT = {'iframe', 'noembed', 'noframes'}


def element_lines(element, depth):
    name = element.tag.split('}')[-1].lower() if isinstance(element.tag, str) else None
    if name is None or name in LIGHT_SKIPPED:  # a comment or a processing instruction
        return []
    # The parser keeps attribute values trimmed.
    attributes = sorted((str(k).split('}')[-1].lower(), v.strip(' \t\n\r\f')) for k, v in element.attrib.items())
    lines = ['  ' * depth + name + ''.join(' %s="%s"' % a for a in attributes)]
    if not (LIGHT_SKIPPED and name in RAW_TEXT):
        lines += children_lines(element, depth + 1)
    return lines


def children_lines(element, depth):
    # Adjacent text (around comments) counts as one run.
    lines = []
    pending = element.text or ''
    for child in element:
        if not isinstance(child.tag, str):
            pending += child.tail or ''
            continue
        lines += text_line(depth, pending)
        lines += element_lines(child, depth)
        pending = child.tail or ''
    lines += text_line(depth, pending)
    return lines


def html5lib_lines(path, light):
    with open(path, 'rb') as handle:
        text = handle.read().decode('utf-8', 'replace')
    document = html5lib.parse(text, namespaceHTMLElements=False)
    LIGHT_SKIPPED.clear()
    if light:
        LIGHT_SKIPPED.update(('script', 'style'))
    lines = []
    for section in document:
        if not isinstance(section.tag, str):
            continue
        lines.append(section.tag + ':')
        if not (light and section.tag == 'head'):
            lines += children_lines(section, 1)
    return lines


def main():
    with open(sys.argv[1], encoding='utf-8') as listing:
        for entry in listing.read().splitlines():
            html, ours, mode = entry.split('\t')
            theirs = html5lib_lines(html, mode == 'light')
            with open(ours, encoding='utf-8', errors='replace') as handle:
                mine = handle.read().splitlines()
            if mine == theirs:
                print('same', html, mode)
                continue
            at = 0
            while at < min(len(mine), len(theirs)) and mine[at] == theirs[at]:
                at += 1
            print('diff', html, mode, '| line', at + 1, '| ours:', ' / '.join(x.strip() for x in mine[at:at + 3]),
                  '| html5lib:', ' / '.join(x.strip() for x in theirs[at:at + 3]))


main()

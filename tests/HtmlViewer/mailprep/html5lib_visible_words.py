#!/usr/bin/python3
"""Checks that every word a reader sees in html5lib's tree of a mail is drawn, in document
order, by the viewer's scene.

usage: html5lib_visible_words.py LIST. LIST names, one per line, the mail as written and
the file of the texts the scene draws (one text probe a line, in the scene's order),
separated by a tab. The words of the mail are those of its body's text outside script,
style, template, head, title, noframes, noembed, iframe, svg, math, comments and
form controls whose options a reader does not see (select, datalist), and outside
elements the mail hides itself (the hidden attribute, an inline display:none,
visibility:hidden or mso-hide:all). Each word must be found in the drawn texts after the
word before it; words are compared in lower case on their letters and digits, so a line
broken inside a word or a text transform changes nothing. The view decodes character
references in text twice (a mail's text that arrives encoded twice comes out plain), so
the tree's text is decoded once more here. Prints "same MAIL" or
"diff MAIL COUNT missing: ..." with the first missing words and what the scene draws
around the place, one mail a line.
"""
import html
import re
import sys

import html5lib

SKIPPED = {'script', 'style', 'template', 'title', 'noframes', 'noembed', 'head', 'iframe', 'svg',
           'math', 'select', 'datalist', 'frameset'}
HIDING = re.compile(r'(^|;)\s*(display\s*:\s*none|visibility\s*:\s*hidden|mso-hide\s*:\s*all)\s*(!\s*important\s*)?(;|$)',
                    re.IGNORECASE)
WORD = re.compile(r'\w+')


def visible_words(text):
    tree = html5lib.parse(text, treebuilder='etree', namespaceHTMLElements=False)
    words = []

    def add_text(value):
        words.extend(match.group(0).lower() for match in WORD.finditer(html.unescape(value or '')))

    def walk(element):
        if not isinstance(element.tag, str):
            return
        name = element.tag.split('}')[-1].lower()
        if name in SKIPPED or 'hidden' in element.attrib or HIDING.search(element.attrib.get('style', '')):
            return
        if name == 'input' and element.attrib.get('type', '').lower() == 'hidden':
            return
        add_text(element.text)
        for child in element:
            walk(child)
            add_text(child.tail)

    walk(tree)
    return words


def missing_words(words, drawn):
    """The words not found in the drawn texts, each looked for after the one before."""
    stream = ''.join(match.group(0).lower() for match in WORD.finditer(drawn))
    missing = []
    at = 0
    for word in words:
        found = stream.find(word, at)
        if found < 0:
            missing.append(word)
        else:
            at = found + len(word)
    return missing


def main():
    with open(sys.argv[1], encoding='utf-8') as listing:
        for line in listing:
            original, drawn = line.rstrip('\n').split('\t')
            with open(original, encoding='utf-8', errors='replace') as handle:
                words = visible_words(handle.read())
            with open(drawn, encoding='utf-8', errors='replace') as handle:
                missing = missing_words(words, handle.read())
            if not missing:
                print('same %s' % original)
            else:
                print('diff %s %d missing: %s' % (original, len(missing), ' '.join(missing[:12])))
            sys.stdout.flush()


if __name__ == '__main__':
    main()

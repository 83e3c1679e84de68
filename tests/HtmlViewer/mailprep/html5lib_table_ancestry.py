#!/usr/bin/python3
"""Compares the table structure around each word of a mail before and after the repair,
both parsed by html5lib, an independent HTML5 parser.

usage: html5lib_table_ancestry.py [--blocks] LIST. LIST names, one per line, the original mail and
the repaired markup, separated by a tab. Each word of the body's text (outside script,
style, template, title, noframes, noembed, iframe, svg and math; a noscript's content is
markup, as scripting is off here and in the view) gets its ancestry of table, row
and cell elements (and with blocks=True of the blocks named in BLOCKS too), each element named by its kind and by the first word it holds: so
the same table is the same on both sides even where a table, row or cell without words
came or went, or a row group was added; with --blocks the blocks of BLOCKS too. Prints "same ORIGINAL" or "diff ORIGINAL" with
the first word whose ancestry (or which word itself) differs, one file a line.
"""
import re
import sys

import html5lib

SKIPPED = {'script', 'style', 'template', 'title', 'noframes', 'noembed', 'head', 'iframe', 'svg',
           'math'}
KINDS = {'table': 'table', 'tr': 'row', 'td': 'cell', 'th': 'cell'}
# The blocks that words_with_ancestry names too when asked for blocks: the elements that
# hold flow content as a box of their own (row groups, which the parser implies, left out).
BLOCKS = {name: name for name in (
    'address', 'article', 'aside', 'blockquote', 'caption', 'center', 'dd', 'details', 'dialog', 'dir', 'div', 'dl',
    'dt', 'fieldset', 'figcaption', 'figure', 'footer', 'form', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header',
    'hgroup', 'li', 'listing', 'main', 'menu', 'nav', 'ol', 'p', 'pre', 'section', 'summary', 'ul', 'xmp')}
# C0 controls other than white space are no words: nothing draws them.
WORD = re.compile(r'[^\x00-\x20\u00a0\x7f]+')


# The blocks whose start tag closes an open paragraph (HTML §13.2.6.4.7).
CLOSES_P = set(BLOCKS) - {'caption', 'center', 'dd', 'dt', 'li'} | {'center', 'dd', 'dt', 'li', 'hr', 'plaintext'}


def blocks_in_paragraphs(tree):
    """The ids of the paragraphs that hold a block outside any table: what foster parenting
    puts into a paragraph that holds a table (in quirks mode), which markup cannot write, so
    that the prepared document, written out and read again, holds it after the paragraph."""
    found = set()

    def walk(element, paragraphs):
        for child in element:
            if not isinstance(child.tag, str):
                continue
            name = child.tag.split('}')[-1].lower()
            if name in CLOSES_P:
                found.update(id(p) for p in paragraphs)
            if name == 'table':
                walk(child, [])
            else:
                walk(child, paragraphs + [child] if name == 'p' else paragraphs)

    walk(tree, [])
    return found


def words_with_ancestry(text, blocks=False):
    """The words of the text with their tables, rows and cells (with blocks=True, their
    blocks too; a paragraph that holds a block, which markup cannot write, is named "p*")."""
    kinds = dict(KINDS, **BLOCKS) if blocks else KINDS
    tree = html5lib.parse(text, treebuilder='etree', namespaceHTMLElements=False)
    unwritable = blocks_in_paragraphs(tree) if blocks else set()
    words = []
    first_word = {}

    def add_text(value, chain):
        for match in WORD.finditer(value or ''):
            index = len(words)
            for element in chain:
                first_word.setdefault(id(element), index)
            words.append((match.group(0), tuple((kinds[e.tag] + ('*' if id(e) in unwritable else ''), id(e))
                                                for e in chain)))

    def walk(element, chain):
        name = element.tag.split('}')[-1].lower() if isinstance(element.tag, str) else None
        if name is None:
            return
        if name in SKIPPED:
            return
        if name in kinds:
            element.tag = name
            chain = chain + [element]
        add_text(element.text, chain)
        for child in element:
            walk(child, chain)
            add_text(child.tail, chain)

    walk(tree, [])
    return [(word, tuple((kind, first_word[key]) for kind, key in chain)) for word, chain in words]


def describe(ancestry):
    return '/'.join('%s@%d' % step for step in ancestry) or '-'


def first_difference(before, after, label='repaired'):
    """The first word whose ancestry (or which word itself) differs, or None."""
    for i in range(max(len(before), len(after))):
        if i >= len(before) or i >= len(after) or before[i] != after[i]:
            left = before[i] if i < len(before) else ('(end)', ())
            right = after[i] if i < len(after) else ('(end)', ())
            return 'word %d: %r in %s, %s %r in %s' % (i, left[0], describe(left[1]), label, right[0],
                                                      describe(right[1]))
    return None


def main():
    blocks = sys.argv[1] == '--blocks'
    with open(sys.argv[-1], encoding='utf-8') as listing:
        for line in listing:
            original, repaired = line.rstrip('\n').split('\t')
            with open(original, encoding='utf-8', errors='replace') as handle:
                before = words_with_ancestry(handle.read(), blocks)
            with open(repaired, encoding='utf-8', errors='replace') as handle:
                after = words_with_ancestry(handle.read(), blocks)
            difference = first_difference(before, after)
            print(('same %s' % original) if difference is None else ('diff %s %s' % (original, difference)))
            sys.stdout.flush()


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Checks mails of the random mail test on the whole mail road, against html5lib's tree of
each mail as written.

usage: html5lib_mail_road.py LIST. LIST names, one per line, the mail as written, the
document the preparation made of it and the file of the texts the scene draws,
separated by tabs. For each mail: every word has the same table, row, cell and block in
the prepared document as in the mail (html5lib_table_ancestry.py's comparison; a
paragraph that holds a block, which markup cannot write, is left out for the words in it
on both sides), and every word a reader sees is drawn, in order (html5lib_visible_words.py's). Prints "same MAIL",
or "diff MAIL" and the first difference, one mail a line; or "peer MAIL" and the words
html5lib's tree leaves out of the mail's words (w1, w2, ...) and the lists and blocks it
leaves out of those the mail makes: html5lib 1.1 loses what
foster parenting put into an element that the adoption agency then moves, which the
standard keeps, so such a mail is not judged.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import html5lib  # noqa: E402

import html5lib_table_ancestry as ancestry  # noqa: E402
import html5lib_visible_words as visible  # noqa: E402


def read(path):
    with open(path, encoding='utf-8', errors='replace') as handle:
        return handle.read()


def without_unwritable_paragraphs(before, after):
    """Both sides without the paragraphs of the words that html5lib's tree puts in a
    paragraph that holds a block (p*, which markup cannot write: the prepared document,
    written out and read again, has the block after the paragraph)."""
    def strip(chain, kinds):
        return tuple(step for step in chain if step[0] not in kinds)

    left, right = [], []
    for i, (word, chain) in enumerate(before):
        unwritable = any(kind == 'p*' for kind, _ in chain)
        left.append((word, strip(chain, ('p*', 'p')) if unwritable else chain))
        if i < len(after):
            right.append((after[i][0], strip(after[i][1], ('p',)) if unwritable else after[i][1]))
    return left, right + after[len(before):]


# The blocks of the generator's pieces whose start tag makes an element wherever the
# generator writes it.
ALWAYS_MADE = ('ul', 'li', 'div', 'center', 'blockquote', 'h2', 'p')


def lost_blocks(mail):
    """The blocks of ALWAYS_MADE of which html5lib's tree holds fewer than the mail's start
    tags make (a list or paragraph fostered out of a table that the adoption agency then
    moves; a paragraph's end tag without one only adds one)."""
    tree = html5lib.parse(mail, treebuilder='etree', namespaceHTMLElements=False)
    made = {}
    for element in tree.iter():
        if isinstance(element.tag, str):
            name = element.tag.split('}')[-1].lower()
            made[name] = made.get(name, 0) + 1
    return ['<%s>' % name for name in ALWAYS_MADE
            if made.get(name, 0) < len(re.findall(r'<%s[ >]' % name, mail, re.IGNORECASE))]


def main():
    with open(sys.argv[1], encoding='utf-8') as listing:
        for line in listing:
            original, prepared, drawn = line.rstrip('\n').split('\t')
            mail = read(original)
            before = ancestry.words_with_ancestry(mail, blocks=True)
            lost = sorted(set(re.findall(r'\bw[0-9]+\b', mail)) - set(word for word, _ in before))
            lost += lost_blocks(mail)
            if lost:
                print('peer %s html5lib loses %s' % (original, ' '.join(lost)))
                sys.stdout.flush()
                continue
            after = ancestry.words_with_ancestry(read(prepared), blocks=True)
            difference = ancestry.first_difference(*without_unwritable_paragraphs(before, after), 'prepared')
            if difference is None:
                missing = visible.missing_words(visible.visible_words(mail), read(drawn))
                if missing:
                    difference = '%d not drawn: %s' % (len(missing), ' '.join(missing[:12]))
            print(('same %s' % original) if difference is None else ('diff %s %s' % (original, difference)))
            sys.stdout.flush()


if __name__ == '__main__':
    main()

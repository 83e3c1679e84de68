#!/usr/bin/python3
"""Checks mails of the random mail test on the whole mail road, against html5lib's tree of
each mail as written.

usage: html5lib_mail_road.py LIST. LIST names, one per line, the mail as written, the
document the preparation made of it and the file of the texts the scene draws,
separated by tabs. For each mail: every word has the same table, row and cell in the
prepared document as in the mail (html5lib_table_ancestry.py's comparison), and every
word a reader sees is drawn, in order (html5lib_visible_words.py's). Prints "same MAIL",
or "diff MAIL" and the first difference, one mail a line; or "peer MAIL" and the words
html5lib's tree leaves out of the mail's words (w1, w2, ...): html5lib 1.1 loses what
foster parenting put into an element that the adoption agency then moves, which the
standard keeps, so such a mail is not judged.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import html5lib_table_ancestry as ancestry  # noqa: E402
import html5lib_visible_words as visible  # noqa: E402


def read(path):
    with open(path, encoding='utf-8', errors='replace') as handle:
        return handle.read()


def main():
    with open(sys.argv[1], encoding='utf-8') as listing:
        for line in listing:
            original, prepared, drawn = line.rstrip('\n').split('\t')
            mail = read(original)
            before = ancestry.words_with_ancestry(mail)
            lost = set(re.findall(r'\bw[0-9]+\b', mail)) - set(word for word, _ in before)
            if lost:
                print('peer %s html5lib loses %s' % (original, ' '.join(sorted(lost))))
                sys.stdout.flush()
                continue
            after = ancestry.words_with_ancestry(read(prepared))
            difference = ancestry.first_difference(before, after, 'prepared')
            if difference is None:
                missing = visible.missing_words(visible.visible_words(mail), read(drawn))
                if missing:
                    difference = '%d not drawn: %s' % (len(missing), ' '.join(missing[:12]))
            print(('same %s' % original) if difference is None else ('diff %s %s' % (original, difference)))
            sys.stdout.flush()


if __name__ == '__main__':
    main()

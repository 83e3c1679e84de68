#!/usr/bin/env python3
"""Builds the slot grid of the first table of each file by the table model of the HTML
standard ("forming a table", no column elements), on the tree html5lib parses.

Usage: table_model_check.py FILE... Prints one line per file:
  rows columns overlaps empty caret_row caret_column
overlaps counts slots covered by more than one cell, empty the slots of the grid that
no cell covers; the caret cell is the one with data-check-caret (-1 -1 when none).
A document without a doctype is read as "<!DOCTYPE html>" + text, so that rowspan="0"
has its no-quirks meaning.
"""
import sys

import html5lib


def parse_non_negative(value):
    if value is None:
        return None
    i = 0
    while i < len(value) and value[i] in " \t\n\f\r":
        i += 1
    start = i
    while i < len(value) and value[i].isdigit() and value[i] in "0123456789":
        i += 1
    if i == start:
        return None
    return int(value[start:i])


class Table:
    def __init__(self):
        self.slots = {}
        self.overlaps = 0
        self.width = 0
        self.height = 0
        self.current = 0
        self.growing = []
        self.anchors = {}

    def cover(self, x, y, cell):
        key = (x, y)
        if key in self.slots and self.slots[key] is not cell:
            self.overlaps += 1
        self.slots[key] = cell

    def grow_downward(self):
        for cell, x, width in self.growing:
            for i in range(x, x + width):
                self.cover(i, self.current, cell)

    def process_row(self, tr):
        if self.height == self.current:
            self.height += 1
        x = 0
        self.grow_downward()
        for cell in tr:
            if not isinstance(cell.tag, str) or cell.tag not in ("td", "th"):
                continue
            while x < self.width and (x, self.current) in self.slots:
                x += 1
            if x == self.width:
                self.width += 1
            colspan = parse_non_negative(cell.get("colspan"))
            colspan = 1 if colspan in (None, 0) else min(colspan, 1000)
            rowspan = parse_non_negative(cell.get("rowspan"))
            rowspan = 1 if rowspan is None else min(rowspan, 65534)
            downward = False
            if rowspan == 0:
                downward = True
                rowspan = 1
            self.width = max(self.width, x + colspan)
            self.height = max(self.height, self.current + rowspan)
            for j in range(self.current, self.current + rowspan):
                for i in range(x, x + colspan):
                    self.cover(i, j, cell)
            self.anchors[cell] = (self.current, x)
            if downward:
                self.growing.append((cell, x, colspan))
            x += colspan
        self.current += 1

    def end_row_group(self):
        while self.current < self.height:
            self.grow_downward()
            self.current += 1
        self.growing = []

    def process_row_group(self, group):
        for tr in group:
            if isinstance(tr.tag, str) and tr.tag == "tr":
                self.process_row(tr)
        self.end_row_group()


def form_table(element):
    table = Table()
    footers = []
    for child in element:
        if not isinstance(child.tag, str):
            continue
        if child.tag in ("thead", "tbody"):
            table.process_row_group(child)
        elif child.tag == "tfoot":
            footers.append(child)
        elif child.tag == "tr":
            table.process_row(child)
            table.end_row_group()
    for footer in footers:
        table.process_row_group(footer)
    return table


def check(path):
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    if not text.lstrip().lower().startswith("<!doctype"):
        text = "<!DOCTYPE html>" + text
    tree = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    element = tree.find(".//table")
    if element is None:
        return "0 0 0 0 -1 -1"
    table = form_table(element)
    empty = sum(1 for y in range(table.height) for x in range(table.width) if (x, y) not in table.slots)
    caret = (-1, -1)
    for cell, anchor in table.anchors.items():
        if cell.get("data-check-caret") is not None:
            caret = anchor
    return "%d %d %d %d %d %d" % (table.height, table.width, table.overlaps, empty, caret[0], caret[1])


for name in sys.argv[1:]:
    print(check(name))

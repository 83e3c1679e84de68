#!/usr/bin/env python3
"""Reads an XLSX file as a spreadsheet program would and prints what it found.

Line 1: the sheet names; then per column "width <letter> <width>"; then one line per
non-empty cell "<ref> <type> <bold> <value>" (type n for numbers, s for strings); last the
result of zipfile.testzip() ("zip ok" or the first bad member).
"""
import sys
import zipfile

import openpyxl

path = sys.argv[1]
with zipfile.ZipFile(path) as archive:
    bad = archive.testzip()
    members = archive.namelist()
book = openpyxl.load_workbook(path)
print(",".join(book.sheetnames))
sheet = book[book.sheetnames[0]]
for letter, dimension in sorted(sheet.column_dimensions.items()):
    if dimension.width is not None:
        print("width", letter, format(dimension.width, "g"))
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        kind = "n" if isinstance(cell.value, (int, float)) else "s"
        print(cell.coordinate, kind, "bold" if cell.font.b else "plain", repr(cell.value))
print("members", " ".join(members))
print("zip ok" if bad is None else "zip bad " + bad)

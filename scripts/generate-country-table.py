#!/usr/bin/python3
"""Writes src/velEInvoice/Countries.cpp, the ISO 3166-1 country table of the invoice
library, from Debian's iso-codes (/usr/share/iso-codes/json/iso_3166-1.json): alpha-2,
alpha-3 and the English "name", one row per code in ascending order of alpha-2.

Run it again after an iso-codes update and commit the result:
    /usr/bin/python3 scripts/generate-country-table.py
"""
import json
import os
import sys

SOURCE = "/usr/share/iso-codes/json/iso_3166-1.json"
TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "velEInvoice", "Countries.cpp")


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        if byte == 0x22 or byte == 0x5C:
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            # Octal escapes cannot run into a following hex digit.
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main():
    with open(SOURCE, encoding="utf-8") as f:
        rows = json.load(f)["3166-1"]
    rows.sort(key=lambda r: r["alpha_2"])
    if len(rows) != 249:
        sys.exit("expected 249 countries, found %d" % len(rows))
    lines = [
        "// Written by scripts/generate-country-table.py from Debian's iso-codes (ISO 3166-1):",
        "// do not edit by hand.",
        "",
        '#include "velEInvoice/ReaderHelpers.h"',
        "",
        "namespace velEInvoice {",
        "",
        "const char* const EiCountries[EiCountryCount][3] = {",
    ]
    for r in rows:
        lines.append("    {%s, %s, %s}," % (c_string(r["alpha_2"]), c_string(r["alpha_3"]), c_string(r["name"])))
    lines += ["};", "", "}", ""]
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()

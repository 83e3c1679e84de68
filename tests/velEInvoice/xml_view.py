#!/usr/bin/python3
"""The element tree of XML files as python3-lxml reads them, in the form the invoice
library's XML model keeps: per element its namespace URI, local name, attributes
(namespace declarations excluded, in document order) and text, folded as the model folds
it: the text of an element with child elements is all its text runs joined and trimmed
of characters up to code 32; carriage returns become line feeds.

    /usr/bin/python3 xml_view.py FILE...

Prints one JSON array with an entry per file: {"file", "ok", "tree"} ("ok" false and no
tree when lxml refuses the file).
"""
import json
import sys

from lxml import etree

BLANKS = "".join(chr(i) for i in range(33))


def fold(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


def view(element):
    name = etree.QName(element)
    attributes = []
    for key, value in element.attrib.items():
        q = etree.QName(key)
        attributes.append([q.namespace or "", q.localname, value])
    children = [c for c in element if isinstance(c.tag, str)]
    text = (element.text or "") + "".join(c.tail or "" for c in element)
    if children:
        text = text.strip(BLANKS)
    return {
        "ns": name.namespace or "",
        "name": name.localname,
        "attrs": attributes,
        "text": fold(text),
        "children": [view(c) for c in children],
    }


def main():
    parser = etree.XMLParser(resolve_entities=False, huge_tree=True, remove_blank_text=False)
    out = []
    for path in sys.argv[1:]:
        try:
            tree = etree.parse(path, parser)
            out.append({"file": path, "ok": True, "tree": view(tree.getroot())})
        except etree.XMLSyntaxError as error:
            out.append({"file": path, "ok": False, "error": str(error)})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes JP2 variants of an opj_compress file with edited header boxes and prints, as JSON,
what jpylyzer reads from each: components, bit depth byte, colr boxes, APPROX 1 count, the
first colr box's METH and EnumCS, and whether a bpcc box is present."""

import json
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET


def boxes(data, start, end):
    out = []
    while start + 8 <= end:
        length, kind = struct.unpack('>I4s', data[start:start + 8])
        if length == 0:
            length = end - start
        out.append([kind, data[start + 8:start + length]])
        start += length
    return out


def pack(items):
    return b''.join(struct.pack('>I4s', len(body) + 8, kind) + body for kind, body in items)


def variant(data, edit):
    top = boxes(data, 0, len(data))
    for item in top:
        if item[0] == b'jp2h':
            children = boxes(item[1], 0, len(item[1]))
            edit(children)
            item[1] = pack(children)
    return pack(top)


def child(children, kind):
    return next(c for c in children if c[0] == kind)


def set_byte(body, at, value):
    return body[:at] + bytes([value]) + body[at + 1:]


def nc2(ch):
    ihdr = child(ch, b'ihdr')
    ihdr[1] = ihdr[1][:8] + struct.pack('>H', 2) + ihdr[1][10:]


def two_colr(ch):
    colr = child(ch, b'colr')
    ch.insert(ch.index(colr) + 1, [b'colr', colr[1]])


def two_colr_one_approx(ch):
    colr = child(ch, b'colr')
    colr[1] = set_byte(colr[1], 2, 1)
    ch.insert(ch.index(colr) + 1, [b'colr', set_byte(colr[1], 2, 0)])


def meth4(ch):
    colr = child(ch, b'colr')
    colr[1] = set_byte(colr[1], 0, 4)


def enum19(ch):
    colr = child(ch, b'colr')
    colr[1] = colr[1][:3] + struct.pack('>I', 19) + colr[1][7:]


def bpcc(ch):
    ihdr = child(ch, b'ihdr')
    ihdr[1] = set_byte(ihdr[1], 10, 255)
    ch.insert(ch.index(ihdr) + 1, [b'bpcc', bytes([7, 7, 7])])


EDITS = {'plain': lambda ch: None, 'nc2': nc2, 'two-colr': two_colr, 'two-colr-approx': two_colr_one_approx, 'meth4': meth4,
         'enum19': enum19, 'bpcc': bpcc}


def local(tag):
    return tag.rsplit('}', 1)[-1]


def read(path):
    xml = subprocess.run(['jpylyzer', path], capture_output=True, check=True).stdout
    root = ET.fromstring(xml)
    values = {'components': 0, 'bitdepth': -1, 'colr': 0, 'approx1': 0, 'meth': 0, 'enumcs': -1, 'bpcc': False}
    methods = {'Enumerated': 1, 'Restricted ICC': 2, 'Any ICC': 3, 'Vendor Colour': 4}
    spaces = {'sRGB': 16, 'greyscale': 17, 'sYCC': 18, 'CIEJab': 19}
    first = True
    # The properties part only: the tests part names boxes again.
    props = next(el for el in root.iter() if local(el.tag) == 'properties')
    for el in props.iter():
        name = local(el.tag)
        if name == 'imageHeaderBox':
            fields = {local(s.tag): s.text for s in el}
            values['components'] = int(fields['nC'])
            # jpylyzer shows the byte as its sign bit and its low seven bits plus one.
            values['bitdepth'] = (int(fields['bPCDepth']) - 1) | (0x80 if fields.get('bPCSign') == 'signed' else 0)
        elif name == 'bitsPerComponentBox':
            values['bpcc'] = True
        elif name == 'colourSpecificationBox':
            values['colr'] += 1
            fields = {local(s.tag): s.text for s in el}
            if fields.get('approx') == '1':
                values['approx1'] += 1
            if first:
                first = False
                meth = fields.get('meth', '0')
                values['meth'] = methods.get(meth, int(meth) if meth.isdigit() else 0)
                if values['meth'] == 1:
                    cs = fields.get('enumCS', '-1')
                    values['enumcs'] = spaces.get(cs, int(cs) if cs.lstrip('-').isdigit() else -1)
    return values


def main():
    source, folder = sys.argv[1], sys.argv[2]
    data = open(source, 'rb').read()
    out = {}
    for name, edit in EDITS.items():
        path = f'{folder}/{name}.jp2'
        with open(path, 'wb') as f:
            f.write(variant(data, edit))
        out[name] = read(path)
    json.dump(out, sys.stdout)


main()

#!/usr/bin/python3
"""Writes a small Unicode personal folders file (.pst) as the Outlook Personal Folders
File Format [MS-PST] lays it out, for the import tests: "make_pst.py SPEC.json OUT.pst".

SPEC: {"store": "name", "folders": [FOLDER...]} with FOLDER = {"name": ..., "messages":
[MESSAGE...], "folders": [FOLDER...]} and MESSAGE = {"class", "subject", "body", "html"
(text, written as Windows-1252 bytes with PidTagInternetCodepage 1252), "sender_name",
"sender_address", "delivery" (seconds since 1970), "flags", "importance", "recipients":
[{"type", "name", "address"}], "attachments": [{"name", "mime", "data" (text)} or {"name", "message": {...}}, each with "rows": the number of
rows of the attachment table that name it, and "aliases": the number of attachment nodes that share its blocks
(default 1 each; more only for hostile files)],
"named": {"Name": "text value"}, "categories": ["Name"]}. The store's folders lie below its IPM subtree.

Only what a reader needs is written: the header with its CRCs, the node and block
B-trees (one or two levels), data blocks with their trailers, property contexts and table
contexts on single-block heaps, subnode blocks for recipients and attachments, and the
name-to-id map. No allocation maps (fAMapValid is 0), no search folders."""

import json
import struct
import sys

PAGE = 512


def crc32(data):
    # [MS-PST] 5.3: the reflected IEEE polynomial, starting at 0, no final inversion.
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xEDB88320 if crc & 1 else 0)
    return crc


def signature(ib, bid):
    value = (ib ^ bid) & 0xFFFFFFFFFFFFFFFF
    return ((value >> 16) ^ value) & 0xFFFF


def utf16(text):
    return text.encode("utf-16-le")


class Heap:
    """A heap-on-node in one block: allocations addressed by HIDs (index << 5)."""

    def __init__(self, client_signature):
        self.client = client_signature
        self.allocations = []

    def add(self, data):
        self.allocations.append(bytes(data))
        return len(self.allocations) << 5

    def set(self, hid, data):
        self.allocations[(hid >> 5) - 1] = bytes(data)

    def build(self, user_root):
        offsets = []
        body = b""
        for data in self.allocations:
            offsets.append(12 + len(body))
            body += data
        end = 12 + len(body)
        if end % 2:
            body += b"\0"
            end += 1
        page_map = struct.pack("<HH", len(self.allocations), 0)
        page_map += b"".join(struct.pack("<H", o) for o in offsets) + struct.pack("<H", 12 + sum(len(a) for a in self.allocations))
        header = struct.pack("<HBBII", end, 0xEC, self.client, user_root, 0)
        return header + body + page_map


def bth(heap, key_size, entry_size, records):
    """A one-level BTH of (key bytes, data bytes) records; the header's HID."""
    header = heap.add(b"\0" * 8)
    root = heap.add(b"".join(k + d for k, d in sorted(records))) if records else 0
    heap.set(header, struct.pack("<BBBBI", 0xB5, key_size, entry_size, 0, root))
    return header


FIXED = {0x0002: 2, 0x0003: 4, 0x000B: 1, 0x0005: 8, 0x0014: 8, 0x0040: 8}


def value_bytes(ptype, value):
    if ptype == 0x001F:
        return utf16(value)
    if ptype == 0x101F:
        # A multi-valued string: the count, the offset of each value, the values.
        parts = [utf16(v) for v in value]
        offset = 4 + 4 * len(parts)
        head, body = struct.pack("<I", len(parts)), b""
        for part in parts:
            head += struct.pack("<I", offset + len(body))
            body += part
        return head + body
    if ptype == 0x0102:
        return value
    if ptype == 0x000D:
        # An object: the subnode that holds it and its size.
        return struct.pack("<II", *value)
    if ptype == 0x0003:
        return struct.pack("<I", value)
    if ptype == 0x000B:
        return struct.pack("<B", 1 if value else 0)
    if ptype == 0x0040 or ptype == 0x0014:
        return struct.pack("<Q", value)
    raise ValueError(hex(ptype))


def property_context(props):
    """props: [(tag, value)]; the heap bytes of a PC."""
    heap = Heap(0xBC)
    header = heap.add(b"\0" * 8)
    records = []
    for tag, value in props:
        pid, ptype = tag >> 16, tag & 0xFFFF
        data = value_bytes(ptype, value)
        if ptype in (0x0003, 0x000B, 0x0002):
            hnid = struct.unpack("<I", data.ljust(4, b"\0"))[0]
        else:
            hnid = heap.add(data)
        records.append((struct.pack("<H", pid), struct.pack("<HI", ptype, hnid)))
    root = heap.add(b"".join(k + d for k, d in sorted(records)))
    heap.set(header, struct.pack("<BBBBI", 0xB5, 2, 6, 0, root))
    return heap.build(header)


def table_context(columns, rows):
    """columns: [tag] (0x67F20003 and 0x67F30003 are added); rows: [{tag: value}] each
    with 0x67F20003 (the row id). The heap bytes of a TC."""
    heap = Heap(0x7C)
    info = heap.add(b"")
    tags = sorted(set(columns) | {0x67F20003, 0x67F30003})
    size = lambda tag: FIXED.get(tag & 0xFFFF, 4)  # strings and binaries: an HNID
    # Row layout: the row id, its version, the other 8- and 4-byte cells, then 2, then 1.
    order = [0x67F20003, 0x67F30003] + [t for t in tags if t not in (0x67F20003, 0x67F30003) and size(t) >= 4]
    order += [t for t in tags if size(t) == 2] + [t for t in tags if size(t) == 1]
    offsets, at = {}, 0
    ends = []
    for group in (lambda s: s >= 4, lambda s: s == 2, lambda s: s == 1):
        for tag in order:
            if group(size(tag)) and tag not in offsets:
                offsets[tag] = at
                at += size(tag)
        ends.append(at)
    bits = {tag: i for i, tag in enumerate(order)}
    ceb = (len(order) + 7) // 8
    ends.append(at + ceb)
    row_bytes = b""
    index_records = []
    for n, row in enumerate(rows):
        cells = bytearray(ends[3])
        row = dict(row)
        row.setdefault(0x67F30003, 1)
        for tag, value in row.items():
            ptype = tag & 0xFFFF
            data = value_bytes(ptype, value)
            if ptype in (0x001F, 0x0102, 0x0040, 0x0014) and size(tag) == 4:
                data = struct.pack("<I", heap.add(data))
            cells[offsets[tag]:offsets[tag] + len(data)] = data
            cells[ends[2] + bits[tag] // 8] |= 0x80 >> (bits[tag] % 8)
        row_bytes += bytes(cells)
        index_records.append((struct.pack("<I", row[0x67F20003]), struct.pack("<I", n)))
    row_index = bth(heap, 4, 4, index_records)
    rows_hid = heap.add(row_bytes) if rows else 0
    descriptors = b"".join(struct.pack("<IHBB", tag, offsets[tag], size(tag), bits[tag]) for tag in tags)
    heap.set(info, struct.pack("<BB4HIII", 0x7C, len(tags), *ends, row_index, rows_hid, 0) + descriptors)
    return heap.build(info)


class Writer:
    def __init__(self):
        self.blocks = []  # (bid, data)
        self.nodes = []  # (nid, bid data, bid sub, parent)
        self.next_bid = 4
        self.next_page_bid = 0x100000

    def block(self, data, internal=False):
        bid = self.next_bid | (2 if internal else 0)
        self.next_bid += 4
        self.blocks.append((bid, bytes(data)))
        return bid

    def sub_block(self, subnodes):
        """The SL block of (nid, data[, nested subnodes]) entries; 0 without entries. An
        entry whose data (or nested list) is the same object as another's shares its block."""
        if not subnodes:
            return 0
        entries = b""
        for entry in sorted(subnodes, key=lambda e: e[0]):
            snid, sdata = entry[0], entry[1]
            nested = self.shared(entry[2], lambda: self.sub_block(entry[2])) if len(entry) > 2 else 0
            entries += struct.pack("<QQQ", snid, self.shared(sdata, lambda: self.block(sdata)), nested)
        return self.block(struct.pack("<BBHI", 0x02, 0, len(subnodes), 0) + entries, internal=True)

    def shared(self, value, make):
        """The block made for this very object before, else a new one."""
        memo = self.__dict__.setdefault("memo", {})
        if id(value) not in memo:
            memo[id(value)] = (make(), value)
        return memo[id(value)][0]

    def node(self, nid, data, parent=0, subnodes=None):
        self.nodes.append((nid, self.block(data), self.sub_block(subnodes), parent))

    def page(self, kind, entries, entry_size, level, ib):
        bid = self.next_page_bid
        self.next_page_bid += 4
        body = b"".join(entries).ljust(488, b"\0")
        body += struct.pack("<BBBBI", len(entries), 488 // entry_size, entry_size, level, 0)
        trailer = struct.pack("<BBHIQ", kind, kind, signature(ib, bid), crc32(body), bid)
        return bid, body + trailer

    def btree(self, kind, leaf_entries, entry_size, out):
        """Appends the pages to out (at a page boundary); returns (root bid, root ib)."""
        per_page = 488 // entry_size
        chunks = [leaf_entries[i:i + per_page] for i in range(0, len(leaf_entries), per_page)] or [[]]
        refs = []
        for chunk in chunks:
            ib = len(out)
            bid, page = self.page(kind, [e for _, e in chunk], entry_size, 0, ib)
            out += page
            refs.append((chunk[0][0] if chunk else 0, bid, ib))
        if len(refs) == 1:
            return refs[0][1], refs[0][2]
        entries = [struct.pack("<QQQ", key, bid, ib) for key, bid, ib in refs]
        assert len(entries) <= 488 // 24
        ib = len(out)
        bid, page = self.page(kind, entries, 24, 1, ib)
        out += page
        return bid, ib

    def write(self, path):
        out = bytearray(0x4400)
        placed = []
        for bid, data in self.blocks:
            size = (len(data) + 16 + 63) // 64 * 64
            ib = len(out)
            trailer = struct.pack("<HHIQ", len(data), signature(ib, bid), crc32(data), bid)
            out += data + b"\0" * (size - len(data) - 16) + trailer
            placed.append((bid, ib, len(data)))
        out += b"\0" * (-len(out) % PAGE)
        bbt_entries = [(bid, struct.pack("<QQHHI", bid, ib, cb, 2, 0)) for bid, ib, cb in sorted(placed)]
        nbt_entries = [(nid, struct.pack("<QQQII", nid, data, sub, parent, 0)) for nid, data, sub, parent in sorted(self.nodes)]
        nbt_bid, nbt_ib = self.btree(0x81, nbt_entries, 32, out)
        bbt_bid, bbt_ib = self.btree(0x80, bbt_entries, 24, out)
        eof = len(out)

        header = bytearray(564)
        struct.pack_into("<I", header, 0, 0x4E444221)
        struct.pack_into("<HHHBB", header, 8, 0x4D53, 23, 19, 1, 1)
        struct.pack_into("<Q", header, 32, self.next_page_bid)
        struct.pack_into("<I", header, 40, 1)
        struct.pack_into("<IQQQQQQQQBBH", header, 180, 0, eof, 0, 0, 0, nbt_bid, nbt_ib, bbt_bid, bbt_ib, 0, 0, 0)
        header[256:384] = b"\xFF" * 128
        header[384:512] = b"\xFF" * 128
        header[512] = 0x80
        header[513] = 0  # no encryption
        struct.pack_into("<Q", header, 516, self.next_bid)
        struct.pack_into("<I", header, 4, crc32(bytes(header[8:8 + 471])))
        struct.pack_into("<I", header, 524, crc32(bytes(header[8:8 + 516])))
        out[0:564] = header
        with open(path, "wb") as f:
            f.write(out)


PS_PUBLIC_STRINGS = bytes.fromhex("2903020000000000C000000000000046")
HIERARCHY_COLUMNS = [0x3001001F, 0x36020003, 0x36030003, 0x360A000B]
CONTENTS_COLUMNS = [0x001A001F, 0x0037001F, 0x0E060040, 0x0E070003]


def main():
    spec = json.load(open(sys.argv[1], encoding="utf-8"))
    w = Writer()
    names = []
    for folder in spec["folders"]:
        stack = [folder]
        while stack:
            f = stack.pop()
            messages = list(f.get("messages", []))
            while messages:
                m = messages.pop()
                messages.extend(a["message"] for a in m.get("attachments", []) if "message" in a)
                for name in list(m.get("named", {})) + (["Keywords"] if m.get("categories") else []):
                    if name not in names:
                        names.append(name)
            stack.extend(f.get("folders", []))
    # The name-to-id map: string names of the public strings, GUID index 2 (PS_PUBLIC_STRINGS
    # is one of the predefined ones, so the GUID stream is empty).
    strings, entries = b"", b""
    for index, name in enumerate(names):
        entries += struct.pack("<IHH", len(strings), (2 << 1) | 1, index)
        data = utf16(name)
        strings += struct.pack("<I", len(data)) + data
        strings += b"\0" * (-len(strings) % 4)
    w.node(0x61, property_context([(0x00010003, 251), (0x00020102, PS_PUBLIC_STRINGS), (0x00030102, entries or b"\0" * 8),
                                   (0x00040102, strings or b"\0" * 4)]))

    record_key = bytes(range(0x10, 0x20))
    next_folder = [0x400]
    next_message = [0x1000]

    def add_folder(f, parent):
        nid = (next_folder[0] << 5) | 0x02
        next_folder[0] += 1
        children = [add_folder(child, nid) for child in f.get("folders", [])]
        messages = [add_message(m, nid) for m in f.get("messages", [])]
        w.node(nid, property_context([(0x3001001F, f["name"]), (0x36020003, len(messages)), (0x36030003, 0),
                                      (0x360A000B, bool(children)), (0x3613001F, "IPF.Note")]), parent)
        w.node(nid + 11, table_context(HIERARCHY_COLUMNS, [
            {0x67F20003: cnid, 0x3001001F: cname, 0x36020003: 0, 0x36030003: 0, 0x360A000B: False}
            for cnid, cname in children]))
        w.node(nid + 12, table_context(CONTENTS_COLUMNS, [
            {0x67F20003: mnid, 0x001A001F: mclass, 0x0037001F: msubject} for mnid, mclass, msubject in messages]))
        w.node(nid + 13, table_context([], []))
        return nid, f["name"]

    def message_parts(m):
        """The property context and the subnodes of a message."""
        props = [(0x001A001F, m.get("class", "IPM.Note")), (0x0037001F, m["subject"]), (0x0E070003, m.get("flags", 1)),
                 (0x00170003, m.get("importance", 1))]
        if m.get("body"):
            props.append((0x1000001F, m["body"]))
        if m.get("html"):
            props += [(0x10130102, m["html"].encode("cp1252")), (0x3FDE0003, 1252)]
        if m.get("sender_name"):
            props.append((0x0C1A001F, m["sender_name"]))
        if m.get("sender_address"):
            props += [(0x0C1F001F, m["sender_address"]), (0x0C1E001F, "SMTP")]
        if m.get("delivery"):
            props.append((0x0E060040, (m["delivery"] * 1000 + 11644473600000) * 10000))
        for name, value in m.get("named", {}).items():
            props.append((((0x8000 + names.index(name)) << 16) | 0x001F, value))
        if m.get("categories"):
            props.append((((0x8000 + names.index("Keywords")) << 16) | 0x101F, m["categories"]))
        recipients = [{0x67F20003: i, 0x0C150003: r["type"], 0x3001001F: r["name"], 0x3003001F: r["address"],
                       0x3002001F: "SMTP", 0x39FE001F: r["address"]} for i, r in enumerate(m.get("recipients", []))]
        subnodes = [(0x692, table_context([0x0C150003, 0x3001001F, 0x3002001F, 0x3003001F, 0x39FE001F], recipients))]
        attachment_rows = []
        for i, a in enumerate(m.get("attachments", [])):
            anids = [((0x200 + i + 0x40 * k) << 5) | 0x05 for k in range(a.get("aliases", 1))]
            if "message" in a:
                # An embedded message: a message of its own in a subnode of the attachment.
                inner_props, inner_subnodes = message_parts(a["message"])
                inner_nid = ((0x300 + i) << 5) | 0x04
                inner = property_context(inner_props)
                nested = [(inner_nid, inner, inner_subnodes)]
                for anid in anids:
                    subnodes.append((anid, property_context([(0x37050003, 5), (0x3001001F, a["name"]), (0x0E200003, len(inner)),
                                                             (0x3701000D, (inner_nid, len(inner)))]), nested))
                    attachment_rows += [{0x67F20003: anid, 0x37050003: 5, 0x0E200003: len(inner), 0x3704001F: a["name"]}] * a.get("rows", 1)
                continue
            data = a["data"].encode("utf-8")
            pc = property_context([(0x37050003, 1), (0x3704001F, a["name"]), (0x3707001F, a["name"]),
                                   (0x370E001F, a["mime"]), (0x0E200003, len(data)), (0x37010102, data)])
            for anid in anids:
                subnodes.append((anid, pc))
                attachment_rows += [{0x67F20003: anid, 0x37050003: 1, 0x0E200003: len(data), 0x3704001F: a["name"]}] * a.get("rows", 1)
        if attachment_rows:
            subnodes.append((0x671, table_context([0x37050003, 0x0E200003, 0x3704001F], attachment_rows)))
            props.append((0x0E1B000B, True))
        return props, subnodes

    def add_message(m, parent):
        nid = (next_message[0] << 5) | 0x04
        next_message[0] += 1
        props, subnodes = message_parts(m)
        w.node(nid, property_context(props), parent, subnodes)
        return nid, m.get("class", "IPM.Note"), m["subject"]

    # The root folder holds the IPM subtree, below which the store's folders lie.
    ipm_nid = (0x3FF << 5) | 0x02
    top = [add_folder(f, ipm_nid) for f in spec["folders"]]
    w.node(ipm_nid, property_context([(0x3001001F, "Oberste Ebene der Outlook-Datendatei"), (0x36020003, 0),
                                      (0x360A000B, bool(top))]), 0x122)
    w.node(ipm_nid + 11, table_context(HIERARCHY_COLUMNS, [
        {0x67F20003: n, 0x3001001F: name, 0x36020003: 0, 0x36030003: 0, 0x360A000B: False} for n, name in top]))
    w.node(ipm_nid + 12, table_context(CONTENTS_COLUMNS, []))
    w.node(ipm_nid + 13, table_context([], []))
    w.node(0x122, property_context([(0x3001001F, ""), (0x360A000B, True)]), 0x122)
    w.node(0x122 + 11, table_context(HIERARCHY_COLUMNS, [
        {0x67F20003: ipm_nid, 0x3001001F: "Oberste Ebene der Outlook-Datendatei", 0x36020003: 0, 0x36030003: 0,
         0x360A000B: True}]))
    w.node(0x122 + 12, table_context(CONTENTS_COLUMNS, []))
    w.node(0x122 + 13, table_context([], []))
    w.node(0x21, property_context([(0x0FF90102, record_key), (0x3001001F, spec["store"]),
                                   (0x35E00102, b"\0" * 4 + record_key + struct.pack("<I", ipm_nid))]))
    w.write(sys.argv[2])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes src/velPdf/PdfA/CmykTable.inc: the sRGB appearance of a generic four-colour
print on a 9x9x9x9 grid of ink coverages (C slowest, K fastest), 3 bytes per entry.

The model is a Yule-Nielsen modified Neugebauer model in linear light, anchored on the
paper white, the solid inks and their overprints below; combinations with black darken
their colour by the black solid's reflectance. Twelve rows are held exactly, and the
table is made monotone afterwards: more ink never gives a lighter colour (luminance)."""

import itertools
import pathlib

ANCHORS = {
    (0, 0, 0, 0): (255, 255, 255),
    (0, 0, 0, 4): (147, 149, 151),
    (0, 0, 0, 8): (34, 31, 31),
    (8, 0, 0, 0): (0, 173, 239),
    (0, 8, 0, 0): (236, 0, 139),
    (0, 0, 8, 0): (255, 241, 0),
    (8, 8, 0, 0): (46, 48, 146),
    (0, 8, 8, 0): (237, 28, 36),
    (8, 0, 8, 0): (0, 165, 80),
    (8, 8, 8, 0): (54, 54, 57),
    (4, 4, 4, 0): (143, 128, 124),
    (8, 8, 8, 8): (0, 0, 0),
}
N_FACTOR = 2.0


def to_linear(v):
    v /= 255.0
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def to_byte(v):
    v = min(max(v, 0.0), 1.0)
    s = v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
    return int(round(s * 255))


def primary(c, m, y, k):
    base = [to_linear(x) for x in ANCHORS[(8 * c, 8 * m, 8 * y, 0)]]
    if k:
        if c and m and y:
            return [0.0, 0.0, 0.0]
        black = [to_linear(x) for x in ANCHORS[(0, 0, 0, 8)]]
        base = [b * kb for b, kb in zip(base, black)]
    return base


PRIMARIES = {bits: primary(*bits) for bits in itertools.product((0, 1), repeat=4)}


def model_linear(c, m, y, k):
    cov = (c / 8, m / 8, y / 8, k / 8)
    out = []
    for ch in range(3):
        acc = 0.0
        for bits, value in PRIMARIES.items():
            w = 1.0
            for b, t in zip(bits, cov):
                w *= t if b else 1 - t
            acc += w * value[ch] ** (1 / N_FACTOR)
        out.append(acc ** N_FACTOR)
    return out


def luminance(rgb):
    r, g, b = (to_linear(x) for x in rgb)
    return 0.2225045 * r + 0.7168786 * g + 0.0606169 * b


def predecessors(p):
    for i in range(4):
        if p[i] > 0:
            q = list(p)
            q[i] -= 1
            yield tuple(q)


def main():
    grid = list(itertools.product(range(9), repeat=4))
    # The mid-tone anchors pull the model towards them: the ratio of anchor to model, in
    # linear light, fades out linearly towards no ink and full ink of the inks involved.
    def tent(t):
        return 1 - abs(t - 4) / 4

    corrections = []
    for anchor, inks in (((4, 4, 4, 0), (0, 1, 2)), ((0, 0, 0, 4), (3,))):
        want = [to_linear(x) for x in ANCHORS[anchor]]
        have = model_linear(*anchor)
        corrections.append(([w / h for w, h in zip(want, have)], inks))

    def corrected(p):
        lin = model_linear(*p)
        for ratio, inks in corrections:
            weight = 1.0
            for i in inks:
                weight *= tent(p[i])
            lin = [v * r ** weight for v, r in zip(lin, ratio)]
        return lin

    lin = {p: corrected(p) for p in grid}
    for p, v in ANCHORS.items():
        lin[p] = [to_linear(x) for x in v]

    def lum(rgb):
        return 0.2225045 * rgb[0] + 0.7168786 * rgb[1] + 0.0606169 * rgb[2]

    def scaled_to(rgb, target):
        # Scales towards the target luminance; channels stop at full light.
        for _ in range(40):
            now = lum(rgb)
            if now <= 0 or abs(now - target) < 1e-12:
                break
            rgb = [min(1.0, v * target / now) for v in rgb]
        return rgb

    # More ink never gives a lighter colour: every entry's luminance is first held between
    # the anchors with more ink and those with less, then lowered to that of any entry with
    # one step less of some ink. The anchors agree with each other, so they stay.
    anchor_lum = {a: lum(lin[a]) for a in ANCHORS}
    floor = {}
    for p in grid:
        if p in ANCHORS:
            continue
        lo = max((y for a, y in anchor_lum.items() if all(x <= z for x, z in zip(p, a))), default=0.0)
        hi = min((y for a, y in anchor_lum.items() if all(x >= z for x, z in zip(p, a))), default=1.0)
        floor[p] = max((luminance(ANCHORS[a]) for a in ANCHORS if all(x <= z for x, z in zip(p, a))), default=0.0)
        now = lum(lin[p])
        if now < lo or now > hi:
            lin[p] = scaled_to(lin[p], min(max(now, lo), hi))
    table = {}
    for p in sorted(grid, key=sum):
        if p in ANCHORS:
            table[p] = list(ANCHORS[p])
            continue
        limit = min((luminance(table[q]) for q in predecessors(p)), default=1.0)
        if lum(lin[p]) > limit:
            lin[p] = scaled_to(lin[p], limit)
        rgb = [to_byte(v) for v in lin[p]]
        if not floor[p] <= luminance(rgb) <= limit:
            # Rounding left the window between the anchors with more ink and the entries
            # with less: the nearest byte triple inside it.
            near = itertools.product(*(range(max(0, v - 4), min(255, v + 4) + 1) for v in rgb))
            fits = [c for c in near if floor[p] <= luminance(c) <= limit]
            if fits:
                rgb = list(min(fits, key=lambda c: sum((x - y) ** 2 for x, y in zip(c, rgb))))
            else:
                # The window is narrower than a byte step: the darkest entry with less ink.
                rgb = list(min((table[q] for q in predecessors(p)), key=luminance))
        table[p] = rgb
    for p, v in ANCHORS.items():
        assert tuple(table[p]) == v, (p, table[p], v)
    for p in grid:
        for q in predecessors(p):
            assert luminance(table[p]) <= luminance(table[q]), (p, q, table[p], table[q])
    lines = ["// Generated by scripts/generate-pdfa-cmyk-table.py; do not edit."]
    for p in grid:
        lines.append("%d, %d, %d," % tuple(table[p]))
    path = pathlib.Path(__file__).resolve().parent.parent / "src/velPdf/PdfA/CmykTable.inc"
    path.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

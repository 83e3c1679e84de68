#!/usr/bin/python3
"""Differential vectors for TeiDecimal, computed with Python's decimal module.

Generates COUNT cases of one operation (add, sub, mul, div, round, parse, print) from a
fixed seed, many of them near 2^63 and at scale 18, computes what each must give with
decimal arithmetic in an exact context (ROUND_HALF_UP, which rounds half away from
zero), runs them through `velinvoice decimal OP` and compares line by line: value for
value, scale for scale, and the exact German message wherever the exact result does not
fit the 64-bit mantissa or the operation refuses its operands.

    /usr/bin/python3 decimal_vectors.py --tool build/bin/velinvoice --op div [--count N]
        [--seed S] [--keep DIR]

Exit status 0 when every case agrees, 1 with the first differences on standard error.
The model follows the rules of the type: operands without value count as 0 in sums and
products; sums align both mantissas at the larger scale; products first drop trailing
zero fraction digits and, when the scales add up to more than 18, round the operand
with more fraction digits (the right one on a tie) to 18 minus the other's scale;
quotients are the exact quotient rounded to the requested digits.
"""
import argparse
import random
import re
import subprocess
import sys
import tempfile
from decimal import Decimal, Context, ROUND_HALF_UP, ROUND_DOWN, Inexact, Rounded, InvalidOperation

MAX = 2**63 - 1
MIN = -2**63

SCALE = "Dezimalzahl: Stellenzahl außerhalb des Bereichs"
OVER = "Dezimalzahl: Überlauf"
DIVZ = "Dezimalzahl: Division durch null"
DIVO = "Dezimalzahl: Überlauf bei Division"

# Exact: any result that would need rounding raises instead.
EXACT = Context(prec=120, rounding=ROUND_HALF_UP, traps=[Inexact, Rounded, InvalidOperation])
# Quotients: truncated far beyond the digits asked for, so the half-up rounding that
# follows sees the exact quotient's digits.
QUOTIENT = Context(prec=120, rounding=ROUND_DOWN, traps=[InvalidOperation])
ROUNDING = Context(prec=120, rounding=ROUND_HALF_UP, traps=[InvalidOperation])

NONE = None  # an operand without value


class Refused(Exception):
    pass


def value(m, s):
    return EXACT.scaleb(Decimal(m), -s)


def mantissa_at(x, s):
    return int(EXACT.scaleb(x, s))


def fits_product(x):
    # Products (also alignments) may not leave ±(2^63 - 1).
    if abs(x) > MAX:
        raise Refused(OVER)
    return x


def fits_sum(x):
    if x > MAX or x < MIN:
        raise Refused(OVER)
    return x


def or_zero(a):
    return (0, 0) if a is NONE else a


def normalized(a):
    m, s = a
    while s > 0 and m % 10 == 0:
        m //= 10
        s -= 1
    return (m, s)


def round_to(a, d):
    m, s = a
    d = max(d, 0)
    if s <= d:
        return a
    q = ROUNDING.quantize(value(m, s), Decimal(1).scaleb(-d))
    return (mantissa_at(q, d), d)


def op_add(a, b):
    a, b = or_zero(a), or_zero(b)
    c = max(a[1], b[1])
    for m, s in (a, b):
        if s < c:
            fits_product(m * 10 ** (c - s))
    total = EXACT.add(value(*a), value(*b))
    return (fits_sum(mantissa_at(total, c)), c)


def op_sub(a, b):
    b = or_zero(b)
    if b[0] == MIN:
        raise Refused(OVER)
    return op_add(a, (-b[0], b[1]))


def op_mul(a, b):
    a, b = normalized(or_zero(a)), normalized(or_zero(b))
    if a[1] + b[1] > 18:
        if a[1] > b[1]:
            a = round_to(a, 18 - b[1])
        else:
            b = round_to(b, 18 - a[1])
    s = a[1] + b[1]
    product = EXACT.multiply(value(*a), value(*b))
    return (fits_product(mantissa_at(product, s)), s)


def op_div(a, b, d):
    a, b = or_zero(a), or_zero(b)
    if b[0] == 0:
        raise Refused(DIVZ)
    d = max(d, 0)
    if d + 1 > 18:
        raise Refused(SCALE)
    q = QUOTIENT.divide(value(*a), value(*b))
    q = ROUNDING.quantize(q, Decimal(1).scaleb(-d))
    m = mantissa_at(q, d)
    if m > MAX or m < MIN:
        raise Refused(DIVO)
    return (m, d)


def op_round(a, d):
    if a is NONE:
        return NONE
    return round_to(a, d)


def op_print(a, n):
    if a is NONE:
        return ""
    m, s = normalized(a)
    if s < n:
        if n > 18:
            raise Refused(SCALE)
        m = fits_product(m * 10 ** (n - s))
        s = n
    return format(value(m, s), "f")


NUMBER = re.compile(rb"[0-9]*(\.[0-9]*)?")


def op_parse(raw):
    text = raw
    while text and text[0] <= 32:
        text = text[1:]
    while text and text[-1] <= 32:
        text = text[:-1]
    refused = Refused('Keine gültige Dezimalzahl: "' + raw.decode("utf-8", "surrogateescape") + '"')
    if not text:
        raise refused
    negative = False
    if text[:1] in (b"-", b"+"):
        negative = text[:1] == b"-"
        text = text[1:]
    if not NUMBER.fullmatch(text) or not re.search(rb"[0-9]", text):
        raise refused
    whole, _, fraction = text.partition(b".")
    fraction = fraction.rstrip(b"0")
    if len(fraction) > 18:
        raise refused
    x = Decimal((whole or b"0").decode() + "." + (fraction or b"0").decode())
    m = mantissa_at(x, len(fraction))
    if m > MAX:
        raise refused
    return (-m if negative else m, len(fraction))


# Operands ------------------------------------------------------------------------------

def rand_scale(r):
    k = r.random()
    if k < 0.3:
        return 18
    if k < 0.45:
        return 0
    return r.randint(0, 18)


def rand_mantissa(r, digits=None):
    k = r.random()
    sign = -1 if r.random() < 0.5 else 1
    if digits is not None:
        return sign * r.randint(10 ** (digits - 1) if digits > 1 else 0, 10 ** digits - 1)
    if k < 0.25:
        # Next to the ends of the range and to the last digit that multiplies safely.
        base = r.choice([MAX, MIN, MAX // 10, MIN // 10, MAX // 10 ** r.randint(1, 18), 10 ** 18, 9 * 10 ** 17])
        m = base + r.randint(-1000, 1000)
        return max(MIN, min(MAX, m))
    if k < 0.45:
        return sign * r.randint(9 * 10 ** 17, MAX)
    if k < 0.9:
        n = r.randint(1, 18)
        return sign * r.randint(10 ** (n - 1), 10 ** n - 1)
    if k < 0.92:
        return r.choice([MIN, MAX, 0])
    return r.randint(-1000, 1000)


def rand_operand(r, none_rate=0.02):
    if r.random() < none_rate:
        return NONE
    return (rand_mantissa(r), rand_scale(r))


def small_operand(r):
    # Digit counts that often keep products inside the range.
    return (rand_mantissa(r, r.randint(1, 9)), r.randint(0, 9))


def token(a):
    return "none" if a is NONE else "%d:%d" % a


def gen_binary(r, op):
    k = r.random()
    if op == "mul" and k < 0.5:
        a, b = small_operand(r), small_operand(r)
    elif k < 0.3:
        a = rand_operand(r)
        b = (rand_mantissa(r), a[1] if a is not NONE else 0)
    else:
        a, b = rand_operand(r), rand_operand(r)
    return "%s %s" % (token(a), token(b)), (a, b)


def gen_div(r):
    k = r.random()
    if k < 0.4:
        # Dividends above 9·10^17, where dropping divisor digits went wrong.
        a = (r.choice([-1, 1]) * r.randint(9 * 10 ** 17, MAX), rand_scale(r))
    else:
        a = rand_operand(r)
    if r.random() < 0.5:
        b = (rand_mantissa(r, r.randint(1, 19 if r.random() < 0.2 else 12)), r.randint(0, 18))
        b = (max(MIN, min(MAX, b[0])), b[1])
    else:
        b = rand_operand(r, none_rate=0.01)
    d = r.choice([0, 1, 2, 2, 2, 3, 4, 6, 9, 12, 15, 17, r.randint(0, 17), 18, -1])
    return "%s %s %d" % (token(a), token(b), d), (a, b, d)


def gen_round(r):
    a = rand_operand(r)
    d = r.choice([-2, -1, 0, 1, 2, 2, 3, 5, 10, 17, 18, 19, r.randint(0, 18)])
    return "%s %d" % (token(a), d), (a, d)


def gen_print(r):
    a = rand_operand(r)
    if a is not NONE and r.random() < 0.2:
        # Trailing zero fraction digits, which the text drops.
        a = (max(MIN, min(MAX, a[0] // 1000 * 1000)), a[1])
    n = r.choice([-1, 0, 0, 1, 2, 2, 3, 6, 18, 19, r.randint(0, 18)])
    return "%s %d" % (token(a), n), (a, n)


BLANKS = [b" ", b"\t", b"\r", b"\x01", b"\x1f", b"  ", b""]
BAD_INSIDE = [b",", b"e", b"E", b" ", b"\xd9\xa3", b"\xef\xbc\x91", b"_", b"'", b"..", b"+", b"-", b"x"]


def number_text(r, m, s):
    digits = str(abs(m)).rjust(s + 1, "0")
    whole, fraction = digits[: len(digits) - s], digits[len(digits) - s:]
    if r.random() < 0.2:
        whole = "0" * r.randint(1, 5) + whole
    if r.random() < 0.3:
        fraction += "0" * r.randint(1, 6)
    if r.random() < 0.05 and whole == "0":
        whole = ""
    text = whole + ("." + fraction if fraction or r.random() < 0.1 else "")
    sign = "-" if m < 0 else ("+" if r.random() < 0.1 else "")
    return (sign + text).encode()


def gen_parse(r):
    k = r.random()
    if k < 0.45:
        text = number_text(r, rand_mantissa(r), rand_scale(r))
    elif k < 0.55:
        # 18 and 19 significant fraction digits, long runs of zeros.
        n = r.choice([17, 18, 19, 20])
        text = b"0." + b"0" * r.randint(0, 2) + str(r.randint(10 ** (n - 1), 10 ** n - 1)).encode()
        if r.random() < 0.3:
            text = b"0." + b"0" * r.randint(18, 25)
    elif k < 0.65:
        # Mantissas next to 2^63 - 1, with and without a point inside.
        m = MAX + r.randint(-20, 20)
        text = str(m).encode()
        if r.random() < 0.5:
            p = r.randint(1, 18)
            text = text[:-p] + b"." + text[-p:]
        if r.random() < 0.5:
            text = b"-" + text
    elif k < 0.9:
        base = number_text(r, rand_mantissa(r), rand_scale(r))
        i = r.randint(0, len(base))
        text = base[:i] + r.choice(BAD_INSIDE) + base[i:]
    else:
        text = r.choice([b"", b"-", b"+", b".", b"-.", b"+.", b"1,5", b"1e3", b"1 000", b"\xd9\xa1\xd9\xa2",
                         b"5.", b".5", b"-0", b"+7", b"--1", b"1.2.3", b" -0.050 ", b"\x00\x001\x00"])
    if r.random() < 0.3:
        text = r.choice(BLANKS) + text + r.choice(BLANKS)
    return text, text


OPERATIONS = {
    "add": (lambda r: gen_binary(r, "add"), lambda c: op_add(*c)),
    "sub": (lambda r: gen_binary(r, "sub"), lambda c: op_sub(*c)),
    "mul": (lambda r: gen_binary(r, "mul"), lambda c: op_mul(*c)),
    "div": (gen_div, lambda c: op_div(*c)),
    "round": (gen_round, lambda c: op_round(*c)),
    "print": (gen_print, lambda c: op_print(*c)),
    "parse": (gen_parse, op_parse),
}


def expected_line(op, result):
    if op == "print":
        return result.encode()
    if result is NONE:
        return b"none"
    return ("%d:%d" % result).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--op", required=True, choices=sorted(OPERATIONS))
    parser.add_argument("--count", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=31101)
    parser.add_argument("--keep")
    args = parser.parse_args()

    generate, compute = OPERATIONS[args.op]
    r = random.Random("%s-%d" % (args.op, args.seed))
    lines, expected = [], []
    stats = {"refused": 0, "near-limit": 0, "scale-18": 0, "large-dividend": 0}
    for _ in range(args.count):
        line, case = generate(r)
        if isinstance(line, str):
            line = line.encode()
        try:
            result = expected_line(args.op, compute(case))
        except Refused as refusal:
            result = ("error: " + str(refusal)).encode("utf-8", "surrogateescape")
            stats["refused"] += 1
        if re.search(rb"(^|[ -])92233720368547758\d\d", line):
            stats["near-limit"] += 1
        if re.search(rb":18( |$)", line):
            stats["scale-18"] += 1
        if args.op == "div" and not result.startswith(b"error") and abs(int(line.split(b" ")[0].split(b":")[0].replace(b"none", b"0"))) > 9 * 10 ** 17:
            stats["large-dividend"] += 1
        lines.append(line)
        expected.append(result)

    stdin = b"".join(l + b"\n" for l in lines)
    run = subprocess.run([args.tool, "decimal", args.op], input=stdin, capture_output=True)
    if run.returncode != 0:
        sys.stderr.write("velinvoice exited with %d: %s\n" % (run.returncode, run.stderr.decode(errors="replace")))
        return 1
    got = run.stdout.split(b"\n")
    if got and got[-1] == b"":
        got.pop()
    if args.keep:
        with open(args.keep + "/" + args.op + ".in", "wb") as f:
            f.write(stdin)
        with open(args.keep + "/" + args.op + ".expected", "wb") as f:
            f.write(b"".join(e + b"\n" for e in expected))
    differences = 0
    if len(got) != len(expected):
        sys.stderr.write("%d results for %d cases\n" % (len(got), len(expected)))
        differences += 1
    for line, want, have in zip(lines, expected, got):
        if want != have:
            differences += 1
            if differences <= 20:
                sys.stderr.write("%s %r: expected %r, got %r\n" % (args.op, line, want, have))
    print("%s: %d cases, %d refused, %d near 2^63, %d at scale 18, %d dividends above 9e17 with a quotient, %d differences"
          % (args.op, len(lines), stats["refused"], stats["near-limit"], stats["scale-18"], stats["large-dividend"], differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())

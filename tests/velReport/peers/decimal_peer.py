#!/usr/bin/python3
"""The peer of the report decimals: reads "op<TAB>a<TAB>b" lines (a and b with at most
four places, point separator) and prints each result as the report writes a decimal
(comma separator, no trailing zeros). add, sub and mod are exact (mod keeps the sign of
the dividend); mul and div round to four places, an exact half to even; round rounds a to
b places (fewer than 0 counting as 0, more than 4 as 4), an exact half away from zero."""
import sys
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP, getcontext

getcontext().prec = 60
FOUR = Decimal("0.0001")


def text(value):
    value = value.quantize(FOUR, rounding=ROUND_HALF_EVEN)
    if value == 0:
        return "0"
    s = format(value, "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return s.replace(".", ",")


for line in sys.stdin:
    op, a, b = line.rstrip("\n").split("\t")
    x, y = Decimal(a), Decimal(b)
    if op == "add":
        r = x + y
    elif op == "sub":
        r = x - y
    elif op == "mul":
        r = (x * y).quantize(FOUR, rounding=ROUND_HALF_EVEN)
    elif op == "div":
        r = (x / y).quantize(FOUR, rounding=ROUND_HALF_EVEN)
    elif op == "mod":
        r = x % y
    elif op == "round":
        r = x.quantize(Decimal(1).scaleb(-max(0, min(4, int(y)))), rounding=ROUND_HALF_UP)
    else:
        raise SystemExit("unknown operation " + op)
    print(text(r))

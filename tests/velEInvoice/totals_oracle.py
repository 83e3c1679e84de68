#!/usr/bin/python3
"""An independent calculation of invoice totals with Python's decimal module.

Reads a JSON file of invoices that the totals test wrote (each with its inputs and the
results of TeiInvoice::Calculate), computes every total and VAT breakdown group again
from the inputs, rounding to 2 fraction digits half away from zero (ROUND_HALF_UP) in the
same order, and compares values (an empty text is "no value").

    /usr/bin/python3 totals_oracle.py FILE.json

Exit status 0 when all agree, 1 with the differences on standard error.

The order of rounding: a derived line amount is quantity × price, divided by the base
quantity (when there is one and it is not zero) or not, rounded; then the line's own
allowances and charges, unrounded. A derived document allowance or charge is
base × percentage / 100, rounded. Groups by category and numeric rate, in the order first
met; each group's taxable amount is rounded before its tax (taxable × rate / 100, rounded)
is taken; the total tax is the sum of the rounded group taxes. The tax-exclusive amount
is the rounded line sum less the rounded allowance sum plus the rounded charge sum.
"""
import json
import sys
from decimal import Decimal, Context, ROUND_HALF_UP, Inexact, InvalidOperation, getcontext

getcontext().prec = 80

EXACT = Context(prec=80, traps=[Inexact, InvalidOperation])
HUNDREDTH = Decimal("0.01")


def num(text):
    return None if text == "" else Decimal(text)


def zero(x):
    return Decimal(0) if x is None else x


def round2(x):
    return x.quantize(HUNDREDTH, rounding=ROUND_HALF_UP, context=Context(prec=80))


def divide2(a, b):
    # The exact quotient to 2 digits: the remainder decides the last step.
    q = Context(prec=80).divide(a, b)
    return round2(q)


def calculate(inv):
    groups = {}
    order = []

    def group(category, rate):
        key = (category, zero(rate))
        if key not in groups:
            if rate is not None:
                kept = rate
            elif category != "O":
                kept = Decimal(0)
            else:
                kept = None
            groups[key] = {"category": category, "rate": kept, "taxable": Decimal(0), "reason": "", "code": "", "dateCode": ""}
            order.append(key)
        return groups[key]

    line_sum = Decimal(0)
    line_amounts = []
    for line in inv["lines"]:
        amount = num(line["netAmount"])
        quantity, price, base = num(line["quantity"]), num(line["netPrice"]), num(line["baseQuantity"])
        if amount is None and quantity is not None and price is not None:
            product = EXACT.multiply(quantity, price)
            amount = divide2(product, base) if base is not None and base != 0 else round2(product)
            for item in line["charges"]:
                a = zero(num(item["amount"]))
                amount = EXACT.add(amount, a) if item["isCharge"] else EXACT.subtract(amount, a)
        line_amounts.append(amount)
        line_sum += zero(amount)
        g = group(line["category"], num(line["rate"]))
        g["taxable"] += zero(amount)

    allowance_sum = Decimal(0)
    charge_sum = Decimal(0)
    allowance_amounts = []
    for item in inv["allowanceCharges"]:
        amount, base, percentage = num(item["amount"]), num(item["base"]), num(item["percentage"])
        if amount is None and base is not None and percentage is not None:
            amount = divide2(EXACT.multiply(base, percentage), Decimal(100))
        allowance_amounts.append(amount)
        g = group(item["category"], num(item["rate"]))
        if item["isCharge"]:
            charge_sum += zero(amount)
            g["taxable"] += zero(amount)
        else:
            allowance_sum += zero(amount)
            g["taxable"] -= zero(amount)

    for old in inv["oldBreakdown"]:
        for key in order:
            g = groups[key]
            if g["category"] == old["category"] and zero(g["rate"]) == zero(num(old["rate"])):
                g["reason"], g["code"], g["dateCode"] = old["reason"], old["code"], old["dateCode"]

    tax_sum = Decimal(0)
    breakdown = []
    for key in order:
        g = groups[key]
        g["taxable"] = round2(g["taxable"])
        g["tax"] = divide2(EXACT.multiply(g["taxable"], zero(g["rate"])), Decimal(100))
        tax_sum += g["tax"]
        breakdown.append(g)

    result = {"lineAmounts": line_amounts, "allowanceAmounts": allowance_amounts}
    result["lineTotal"] = round2(line_sum)
    if inv["allowanceCharges"]:
        result["allowanceTotal"] = round2(allowance_sum)
        result["chargeTotal"] = round2(charge_sum)
    else:
        result["allowanceTotal"] = num(inv["allowanceTotalBefore"])
        result["chargeTotal"] = num(inv["chargeTotalBefore"])
    result["taxExclusive"] = result["lineTotal"] - round2(allowance_sum) + round2(charge_sum)
    result["taxTotal"] = tax_sum
    result["taxInclusive"] = result["taxExclusive"] + tax_sum
    payable = result["taxInclusive"] - zero(num(inv["prepaid"])) + zero(num(inv["rounding"]))
    for amount in inv["thirdParty"]:
        payable += zero(num(amount))
    result["payable"] = payable
    result["breakdown"] = breakdown
    return result


def same(mine, theirs):
    if mine is None or theirs == "":
        return mine is None and theirs == ""
    return mine == Decimal(theirs)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        invoices = json.load(f)
    differences = []
    for index, inv in enumerate(invoices):
        want = calculate(inv)
        got = inv["result"]

        def check(name, mine, theirs):
            if not same(mine, theirs):
                differences.append("invoice %d %s: expected %s, got %r" % (index, name, mine, theirs))

        for i, (mine, theirs) in enumerate(zip(want["lineAmounts"], got["lineAmounts"])):
            check("line %d" % i, mine, theirs)
        for i, (mine, theirs) in enumerate(zip(want["allowanceAmounts"], got["allowanceAmounts"])):
            check("allowance %d" % i, mine, theirs)
        for name in ("lineTotal", "allowanceTotal", "chargeTotal", "taxExclusive", "taxTotal", "taxInclusive", "payable"):
            check(name, want[name], got[name])
        if len(want["breakdown"]) != len(got["breakdown"]):
            differences.append("invoice %d: %d groups expected, %d got" % (index, len(want["breakdown"]), len(got["breakdown"])))
            continue
        for i, (mine, theirs) in enumerate(zip(want["breakdown"], got["breakdown"])):
            check("group %d taxable" % i, mine["taxable"], theirs["taxable"])
            check("group %d tax" % i, mine["tax"], theirs["tax"])
            check("group %d rate" % i, mine["rate"], theirs["rate"])
            for field in ("category", "reason", "code", "dateCode"):
                if mine[field] != theirs[field]:
                    differences.append("invoice %d group %d %s: expected %r, got %r" % (index, i, field, mine[field], theirs[field]))
    for line in differences[:30]:
        sys.stderr.write(line + "\n")
    print("%d invoices, %d differences" % (len(invoices), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())

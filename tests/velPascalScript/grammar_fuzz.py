#!/usr/bin/python3
"""Writes random script programs from the language's grammar (fixed seed).

Most programs follow the grammar; about a third are then damaged by one token dropped,
doubled or swapped, so that the parser meets errors at every kind of place. Deep nesting
and long operator chains are included on purpose.

    grammar_fuzz.py --seed N --count N --out FOLDER
"""
import argparse
import os
import random

KEYWORDS_BREAKING = ["begin", "end", "if", "then", "else", ";", ":=", "(", ")", "[", "]",
                     "case", "of", "try", "except", "finally", "on", "do", "..", ",", ".",
                     "'", "#", "{", "(*", "$", "record", "array", "var", "const", "type"]


class Generator:
    def __init__(self, rng):
        self.rng = rng
        self.depth = 0

    def name(self):
        return self.rng.choice(["a", "b", "x", "Y", "total", "Größe", "_n1", "s", "arr", "rec"])

    def literal(self):
        r = self.rng.random()
        if r < 0.3:
            return str(self.rng.randint(0, 1000))
        if r < 0.45:
            return "%d.%d" % (self.rng.randint(0, 99), self.rng.randint(0, 99))
        if r < 0.6:
            return "'" + self.rng.choice(["", "abc", "It''s", "ä"]) + "'"
        if r < 0.7:
            return "#%d" % self.rng.randint(0, 0x10FFFF)
        if r < 0.8:
            return "$%X" % self.rng.randint(0, 0xFFFF)
        return self.rng.choice(["nil", "true", "False"])

    def expr(self):
        self.depth += 1
        try:
            r = self.rng.random()
            if self.depth > 6 or r < 0.3:
                return self.rng.choice([self.literal, self.name])()
            if r < 0.55:
                op = self.rng.choice(["+", "-", "*", "/", "div", "mod", "and", "or", "xor", "shl",
                                      "=", "<>", "<", "<=", ">", ">=", "in"])
                return "%s %s %s" % (self.expr(), op, self.expr())
            if r < 0.65:
                return self.rng.choice(["not ", "-", "+"]) + self.expr()
            if r < 0.75:
                return "(" + self.expr() + ")"
            if r < 0.85:
                args = ", ".join(self.expr() for _ in range(self.rng.randint(0, 3)))
                return "%s(%s)" % (self.name(), args)
            if r < 0.92:
                return "%s[%s].%s" % (self.name(), self.expr(), self.name())
            return "[%s, %s..%s]" % (self.expr(), self.expr(), self.expr())
        finally:
            self.depth -= 1

    def stmt(self):
        self.depth += 1
        try:
            r = self.rng.random()
            if self.depth > 5 or r < 0.35:
                return "%s := %s" % (self.name(), self.expr())
            if r < 0.45:
                return "if %s then %s else %s" % (self.expr(), self.stmt(), self.stmt())
            if r < 0.52:
                return "while %s do %s" % (self.expr(), self.stmt())
            if r < 0.58:
                return "repeat %s until %s" % (self.stmts(), self.expr())
            if r < 0.64:
                return "for %s := %s %s %s do %s" % (self.name(), self.expr(),
                                                     self.rng.choice(["to", "downto"]),
                                                     self.expr(), self.stmt())
            if r < 0.70:
                return "case %s of 1: %s; 2, 3..4: %s else %s end" % (
                    self.expr(), self.stmt(), self.stmt(), self.stmts())
            if r < 0.76:
                return "try %s except on E: Exception do %s end" % (self.stmts(), self.stmt())
            if r < 0.80:
                return "try %s finally %s end" % (self.stmts(), self.stmts())
            if r < 0.86:
                return "begin %s end" % self.stmts()
            if r < 0.90:
                return self.rng.choice(["break", "continue", "exit", "exit(1)", "raise"])
            return "%s(%s)" % (self.name(), self.expr())
        finally:
            self.depth -= 1

    def stmts(self):
        return "; ".join(self.stmt() for _ in range(self.rng.randint(1, 4)))

    def typ(self):
        r = self.rng.random()
        if r < 0.5:
            return self.rng.choice(["Integer", "String", "Double", "Boolean", "Currency", "TDateTime",
                                    "Variant", "TObject", "TStringList"])
        if r < 0.7:
            return "array of " + self.typ()
        if r < 0.8:
            return "array[%d..%d] of %s" % (self.rng.randint(0, 3), self.rng.randint(3, 9), self.typ())
        if r < 0.9:
            return "record f1: %s; f2, f3: %s end" % (self.typ(), self.typ())
        return "1..10"

    def program(self, index):
        parts = []
        if self.rng.random() < 0.5:
            parts.append("program t; uses SysUtils, StrUtils, Math, DateUtils;")
        parts.append("const C%d = %s; K%d: Integer = %d;" % (index, self.literal(), index,
                                                             self.rng.randint(0, 9)))
        parts.append("type T%d = %s;" % (index, self.typ()))
        parts.append("var v%d: %s;" % (index, self.typ()))
        for r in range(self.rng.randint(0, 3)):
            kind = self.rng.choice(["function", "procedure"])
            result = ": Integer" if kind == "function" else ""
            parts.append("%s R%d_%d(a: Integer; const b: String = 'x')%s;\nvar t: Integer;\nbegin %s end;"
                         % (kind, index, r, result, self.stmts()))
        if self.rng.random() < 0.9:
            parts.append("begin\n  %s\nend." % self.stmts().replace("; ", ";\n  "))
        if self.rng.random() < 0.1:
            # Deep nesting beyond the parser's limit, or long flat chains within it.
            n = self.rng.choice([300, 5000])
            parts[-1] = "begin x := %s1%s end." % ("(" * n, ")" * n)
        if self.rng.random() < 0.05:
            parts[-1] = "begin x := %s1 end." % ("1 + " * 20000)
        return "\n".join(parts) + "\n"


def damage(rng, text):
    tokens = text.split(" ")
    i = rng.randrange(len(tokens))
    r = rng.random()
    if r < 0.4:
        del tokens[i]
    elif r < 0.7:
        tokens.insert(i, rng.choice(KEYWORDS_BREAKING))
    else:
        j = rng.randrange(len(tokens))
        tokens[i], tokens[j] = tokens[j], tokens[i]
    return " ".join(tokens)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    for index in range(args.count):
        text = Generator(rng).program(index)
        if rng.random() < 0.33:
            text = damage(rng, text)
        with open(os.path.join(args.out, "p%04d.pas" % index), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()

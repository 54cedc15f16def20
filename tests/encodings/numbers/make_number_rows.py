#!/usr/bin/env python3
"""Writes number_rows.txt: decimals on the rounding boundaries of doubles, each with the double it
must decode to and the text the JSON writer makes of that double.

usage: make_number_rows.py MOX_CODEC > number_rows.txt

Each row is TEXT <tab> BITS <tab> WRITTEN: BITS is the IEEE 754 double nearest to TEXT (ties to
even), as 16 hex digits, computed here with Python's correctly rounded conversion, independently
of the code under test. WRITTEN is what MOX_CODEC (a Linux x86-64 build, whose arithmetic is plain
SSE2) writes for that double; this script checks that it reads back to BITS, so the column pins
the writer's form on the other targets (the 32-bit ones compute in x87) to one checked text.

Deterministic: the same rows from the same seed, with the standard library only."""
import json
import math
import random
import struct
import subprocess
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 1200  # enough for every binary fraction a double can hold, exactly


class Sequence:
    """Numbers that depend on the seed alone: the standard generator's random(), whose sequence for
    a given seed Python keeps the same from version to version."""

    def __init__(self, seed):
        self.generator = random.Random(seed)

    def below(self, bound):
        return int(self.generator.random() * bound)

    def bits64(self):
        return self.below(1 << 32) << 32 | self.below(1 << 32)


def from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def to_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def exact(value):
    """The exact decimal of a finite double or of a binary fraction, without exponent notation."""
    fraction = Fraction(value)
    text = format(Decimal(fraction.numerator) / Decimal(fraction.denominator), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text if "." in text else text + ".0"


def midpoint(low_bits):
    """The exact value halfway between the double of low_bits and the next one up (past the largest
    double: the next power of two, 2^1024)."""
    high = Fraction(2) ** 1024 if low_bits == 0x7FEFFFFFFFFFFFFF else Fraction(from_bits(low_bits + 1))
    return (Fraction(from_bits(low_bits)) + high) / 2


def scientific(fraction, digits):
    """FRACTION rounded to DIGITS significant digits (halves up), in exponent notation."""
    return format(Decimal(fraction.numerator) / Decimal(fraction.denominator), ".%de" % (digits - 1))


def rows():
    sequence = Sequence(20261213)
    texts = []

    def boundaries(low_bits, sign=""):
        """The midpoint above low_bits, exact (a tie), a hair below and above it, and its nearest
        17-digit form, which falls on either side."""
        middle = midpoint(low_bits)
        hair = Fraction(1, 10 ** 30)
        texts.append(sign + exact(middle))
        texts.append(sign + scientific(middle * (1 - hair), 40))
        texts.append(sign + scientific(middle * (1 + hair), 40))
        texts.append(sign + scientific(middle, 17))

    # Midpoints in the normal range, over every order of magnitude a statistic may take and beyond.
    for _ in range(40):
        exponent = 1023 + sequence.below(120) - 60
        low_bits = (exponent << 52) | sequence.below((1 << 52) - 1)
        boundaries(low_bits, "-" if sequence.below(2) else "")
    # Midpoints next to the powers of two, where the spacing of doubles changes.
    for exponent in (1023 - 30, 1023 - 1, 1023, 1023 + 1, 1023 + 52, 1023 + 53):
        boundaries((exponent << 52) - 1)
        boundaries(exponent << 52)
    # Subnormals: next to the smallest (whose half is a tie that goes to zero), next to the largest,
    # and across to the smallest normal.
    for low_bits in (0, 1, 2, 0xFFFFFFFFFFFFE, 0xFFFFFFFFFFFFF):
        boundaries(low_bits)
    texts += ["5e-324", "-5e-324", "4.9406564584124654e-324", "2.4703282292062328e-324",
              "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308", "0.0", "-0.0"]
    # The extremes: the largest double, and texts above it that still read as it.
    texts += ["1.7976931348623157e308", "-1.7976931348623157e308", "1.7976931348623158e308",
              scientific(midpoint(0x7FEFFFFFFFFFFFFF) * (1 - Fraction(1, 10 ** 30)), 40)]
    # Shortest forms of random doubles, each the shortest text that reads back to its double.
    for _ in range(60):
        bits = sequence.bits64() & 0x7FFFFFFFFFFFFFFF
        if bits >> 52 == 0x7FF:
            continue
        value = from_bits(bits)
        texts.append(repr(-value if sequence.below(2) else value))
    return [text if ("." in text or "e" in text) else text + ".0" for text in texts]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_number_rows.py MOX_CODEC > number_rows.txt")
    texts = rows()
    values = [float(text) for text in texts]
    for text, value in zip(texts, values):
        if not math.isfinite(value):
            sys.exit("make_number_rows.py: %s is not a finite double" % text)
    payload = "[" + ",".join(texts) + "]"
    run = subprocess.run([sys.argv[1], "decode", "--from", "json", "-"], input=payload.encode(),
                         capture_output=True, check=True)
    written = run.stdout.decode().strip()[1:-1].split(",")
    if len(written) != len(texts):
        sys.exit("make_number_rows.py: the codec wrote %d numbers for %d" % (len(written), len(texts)))
    for text, value, out in zip(texts, values, written):
        if to_bits(float(out)) != to_bits(value):
            sys.exit("make_number_rows.py: the codec wrote %s for %s, which reads back otherwise" % (out, text))
        sys.stdout.write("%s\t%016x\t%s\n" % (text, to_bits(value), out))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the table of engine/exponential.cpp: for k = 0..127, the pair
(tail(k), bits of H(k) minus k << 45), where H(k) is 2^(k/128) rounded to the nearest double and
tail(k) is (2^(k/128) - H(k)) / H(k) rounded to the nearest double. Computed with 80 decimal
digits, so both roundings are exact."""
from decimal import Decimal, getcontext
from fractions import Fraction
import struct

getcontext().prec = 80
LN2 = Decimal(2).ln()


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


words = []
for k in range(128):
    exact = Fraction((LN2 * k / 128).exp())
    high = float(exact)  # float(Fraction) rounds to nearest
    tail = float((exact - Fraction(high)) / Fraction(high))
    words += [bits(tail), (bits(high) - (k << 45)) % (1 << 64)]
for i in range(0, len(words), 4):
    print("    " + ", ".join("0x%016xULL" % w for w in words[i:i + 4]) + ",")

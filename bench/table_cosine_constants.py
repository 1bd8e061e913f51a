#!/usr/bin/env python3
"""Prints the table of converter/fastpath/TableCosineInternal.h: cos and sin of
j/64 for j = 0 .. 96, each as the nearest double and the nearest double to
what is left, from Python's decimal module at 80 digits (Taylor series, whose
terms fall below 10^-80 long before they stop).

With --hard-cases it prints instead arguments, latitudes of 8 decimals in
degrees times 0.017453292519943295, whose cosine lies within 2^-70 of a
midpoint between doubles, with the nearest double to it: the test's rows
(test_table_cosine.cpp) that the table's evaluation must leave to the exact
cosine."""
import math
import struct
import sys
from decimal import Decimal, getcontext

getcontext().prec = 80
LAST_INDEX = 96
EPSILON = Decimal(10) ** -85


def cos_sin(x):
    """cos x and sin x of a Decimal x, |x| < 2."""
    x2 = x * x
    cos_sum, sin_sum = Decimal(0), Decimal(0)
    cos_term, sin_term = Decimal(1), x
    n = 0
    while abs(cos_term) > EPSILON or abs(sin_term) > EPSILON:
        cos_sum += cos_term
        sin_sum += sin_term
        cos_term = -cos_term * x2 / ((n + 1) * (n + 2))
        sin_term = -sin_term * x2 / ((n + 2) * (n + 3))
        n += 2
    return cos_sum, sin_sum


def split(value):
    """value as hi + lo: hi the nearest double to it, lo the nearest to the
    rest (float() of a Decimal rounds correctly)."""
    hi = float(value)
    return hi, float(value - Decimal(hi))


def print_table():
    print("inline constexpr CosineSinePoint TABLE_POINTS[TABLE_LAST_INDEX + 1] = {")
    for j in range(LAST_INDEX + 1):
        c, s = cos_sin(Decimal(j) / 64)
        ch, cl = split(c)
        sh, sl = split(s)
        print(f"    {{{ch.hex()}, {cl.hex()}, {sh.hex()}, {sl.hex()}}}, // {j}/64")
    print("};")


def bits(value):
    return struct.unpack(">Q", struct.pack(">d", value))[0]


def distance_to_midpoint(value):
    """How far a positive Decimal lies from the nearest midpoint between two
    doubles, and the nearest double to it."""
    nearest = float(value)
    _, exponent = math.frexp(nearest)  # nearest in [2^(exponent-1), 2^exponent)
    half_spacing = Decimal(2) ** (exponent - 54)
    if value < Decimal(nearest) and nearest == 2.0 ** (exponent - 1):
        half_spacing /= 2  # below a power of two the doubles lie twice as close
    return half_spacing - abs(value - Decimal(nearest)), nearest


def print_hard_cases():
    deg_to_rad = 0.017453292519943295
    limit = Decimal(2) ** -70
    for start in (0.5, 12.0, 30.0, 45.0, 48.3582, 60.0, 70.0, 78.5, 85.0):
        step = 0
        while True:
            lat = float(f"{start + step * 1e-8:.8f}")
            step += 1
            x = deg_to_rad * lat
            distance, nearest = distance_to_midpoint(cos_sin(Decimal(x))[0])
            if distance < limit:
                log2 = float(distance.ln() / Decimal(2).ln())
                print(f"latitude {lat:.8f}: argument 0x{bits(x):016x}, cosine 0x{bits(nearest):016x}"
                      f" ({distance:.3e} = 2^{log2:.1f} from a midpoint)")
                break


if __name__ == "__main__":
    if "--hard-cases" in sys.argv[1:]:
        print_hard_cases()
    else:
        print_table()

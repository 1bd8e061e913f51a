#!/usr/bin/env python3
"""Prints the constant tables of converter/fastpath/ExactCosine.cpp: the bits of
2/pi and pi/4 and the Taylor coefficients, from mpmath at 1600 bits."""
import mpmath

mpmath.mp.prec = 1600


def words(value, count, pad_words=0):
    """The first 32*count bits after the binary point of value, as 32-bit
    words, pad_words of them zero."""
    out = ["0x00000000"] * pad_words
    frac = value - mpmath.floor(value)
    for _ in range(count - pad_words):
        frac *= 2**32
        word = int(mpmath.floor(frac))
        frac -= word
        out.append(f"0x{word:08x}")
    return out


def split(value, parts):
    """value as a sum of doubles, each the nearest to what is left."""
    out = []
    for _ in range(parts):
        part = float(value)
        out.append(part)
        value -= mpmath.mpf(part)
    return out


def show(name, items, per_line=6):
    print(f"{name} = {{")
    for i in range(0, len(items), per_line):
        print("    " + ", ".join(items[i:i + per_line]) + ",")
    print("};")


show("TWO_OVER_PI_WORDS[48]", words(2 / mpmath.pi, 48, pad_words=3))
show("PI_OVER_4_WORDS[8]", words(mpmath.pi / 4, 8))
print("PIO2 parts:", [p.hex() for p in split(mpmath.pi / 2, 3)])
print("sin coefficients (-1)^k/(2k+1)!:")
for k in range(15):
    print(k, [p.hex() for p in split(mpmath.mpf((-1)**k) / mpmath.factorial(2 * k + 1), 2)])
print("cos coefficients (-1)^k/(2k)!:")
for k in range(15):
    print(k, [p.hex() for p in split(mpmath.mpf((-1)**k) / mpmath.factorial(2 * k), 2)])

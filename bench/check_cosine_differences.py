#!/usr/bin/env python3
# Reads the DIFFERENCES file of check_cosine and tells, for each argument,
# which result is the double nearest to cos(x).
#   bench/check_cosine_differences.py DIFFERENCES [SAMPLE]
# For each "x cos ours" line: which of the two is the double nearest to
# cos(x), from mpmath at 2400 bits (distances compared exactly, no float()).
import sys, random, math, mpmath
mpmath.mp.prec = 2400
lines = [l for l in open(sys.argv[1]).read().split('\n') if l]
random.seed(1)
n = int(sys.argv[2]) if len(sys.argv) > 2 else len(lines)
sample = lines if len(lines) <= n else random.sample(lines, n)
ours_right = sys_right = neither = 0
closest = None
for l in sample:
    x, s, o = (float.fromhex(t) for t in l.split())
    v = mpmath.cos(mpmath.mpf(x))
    def nearest(c):
        d = abs(v - mpmath.mpf(c))
        return d < abs(v - mpmath.mpf(math.nextafter(c, math.inf))) and \
               d < abs(v - mpmath.mpf(math.nextafter(c, -math.inf)))
    if nearest(o): ours_right += 1
    elif nearest(s): sys_right += 1
    else: neither += 1; print('neither', l)
    # distance from the midpoint of the two, in units of their spacing
    mid = (mpmath.mpf(s) + mpmath.mpf(o)) / 2
    rel = abs(v - mid) / abs(mpmath.mpf(s) - mpmath.mpf(o))
    if closest is None or rel < closest[0]: closest = (rel, l)
print(f"{len(sample)} of {len(lines)} checked at {mpmath.mp.prec} bits: ours nearest {ours_right}, "
      f"cos nearest {sys_right}, neither {neither}; closest to the midpoint: "
      f"{mpmath.nstr(closest[0], 5)} of a spacing, at {closest[1]}")

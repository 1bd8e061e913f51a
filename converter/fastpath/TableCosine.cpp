// Cosine of an argument below 193/128 by a table at steps of 1/64, for the
// latitudes of a log (to 86.4 degrees); the rare argument whose rounding the
// test below cannot prove, and every other argument, goes to ComputeCosine.
// The steps, and what bounds each one's error (u = 2^-53):
//
// 1. Domain. |x| < 193/128 and finite, else ComputeCosine. cos is even: the
//    rest works on |x|, written x.
// 2. Reduction, exact. j = 64x rounded to the nearest integer by adding and
//    taking away 1.5 2^52 (exact for 0 <= 64x < 2^51), so j <= 96; a = j/64,
//    r = x - a with |r| <= 2^-7. For j = 0, r = x; for j >= 1, a/2 <= x
//    <= 2a, and x - a is exact (Sterbenz).
// 3. Table. C = Ch + Cl and S = Sh + Sl are cos a and sin a within 2^-104
//    (as the nearest double and the nearest double to what is left, made
//    with Python's decimal module by bench/table_cosine_constants.py, they
//    lie within 2^-107; the test checks 2^-104 and the high parts against an
//    evaluation of its own), so |Cl| <= u Ch, |Sl| <= 2^-54; Ch >= cos 1.5 >
//    2^-3.83.
// 4. Identity. cos x = C - S r - C r^2 Q(r^2) - S r^3 P(r^2), where
//    1 - cos r = r^2 Q and sin r - r = r^3 P; taken are Q(t) = 1/2 - t/24 +
//    t^2/720 and P(t) = -1/6 + t/120 - t^2/5040, the Taylor series cut
//    after three terms: alternating with falling terms, so the rest is below
//    the first term left out, r^6/8! < 2^-57.3 for Q, r^6/9! < 2^-60.4 for P.
// 5. Exact steps (DoubleDouble.h; below, p is p.hi, pLo p.lo, s and e are
//    s.hi and s.lo, h and l the result's hi and lo). Sh r = p + pLo exactly
//    (Dekker's product of two doubles split into halves of 26 bits; for
//    j >= 1 every part of r and of Sh is a multiple of 2^-59, so no partial
//    product underflows; for j = 0, Sh = 0 and every product is 0).
//    Ch - p = s + e exactly (two-sum with |Ch| > 2^-4 > 2^-7 >= |p|). At the
//    end s + low = h + l exactly (two-sum with |s| > 2^-4 > |low|), h the
//    nearest double to h + l.
// 6. Error of h + l against cos x, c = Ch, z = r*r rounded, z <= 2^-14(1+u):
//    a. the table: 2^-104 (1 + 2^-7) in C - S r; Ch and Sh in the small
//       terms instead of C and S: |Cl| r^2 Q + |Sl| |r|^3 |P| <= c 2^-68 +
//       2^-77.5;
//    b. the series cut (step 4): c 2^-71.3 + 2^-81.4; the coefficients as
//       doubles (1/24, 1/720, 1/6, 1/120, 1/5040 within half a unit): Q
//       within 2^-71.9, P within 2^-55, times r^2 c and |r|^3: c 2^-85.9 +
//       2^-76;
//    c. p for Sh r in the sine term: |pLo| r^2 |P| <= 2^-60 2^-14 / 6 <
//       2^-76.5; Sl r rounded: 2^-114;
//    d. z for r^2, |z - r^2| <= u r^2 <= 2^-67: the term t (c Q(t) + p P(t))
//       changes by at most |z - r^2| (c/2 (1 + 2^-15) + 2^-9.5), below
//       c 2^-68 (1 + 2^-15) + 2^-76.5;
//    e. rounding of the term: Q's last step 1/2 - z(..) lies in [1/4, 1/2),
//       so Q within 2^-55 (1 + 2^-15); P's, near -1/6, within 2^-55 (1 +
//       2^-18); c Q within c 2^-54; p P (below 2^-9.5) within 2^-63 and
//       2^-62 from P's error; their sum A within c 2^-54 + 2^-62.5: in all
//       c 2^-52.7 + 2^-60.9, times z: c 2^-66.7 + 2^-74.9; z A rounded:
//       c 2^-68 + 2^-76.5;
//    f. low = ((e + Cl) - (pLo + Sl r)) - z A: the first three sums are
//       below 2^-52.3 and round within 2^-103 together; the last within
//       u (|z A| + 2^-52.3), c 2^-68 + 2^-76.5 + 2^-105.
//    (Where r^2 and the terms after it underflow, for j = 0 and |x| below
//    2^-500, each step adds less than 2^-1070 more.)
//    The terms in c add up to below 6.61 c 2^-68 < c 2^-65.27, the others
//    to below 6.3 2^-76 < c 2^-69.5 (as c > 2^-3.83): in all below
//    c 2^-65.1. The test takes E = c 2^-64, more than twice that.
// 7. Rounding test. h > 2^-4 is the correctly rounded cosine if every value
//    within E of h + l rounds to h (IsNearestWithin says how that is
//    tested). E = c 2^-64 is exact. Fewer than one argument in a thousand
//    fails the test and goes to ComputeCosine (0.06 to 0.08 % of latitudes,
//    bench/check_cosine --table).
//
// The file is built without contraction into fused multiply-adds: every
// step above is one rounding of round-to-nearest doubles.
#include "TableCosine.h"

#include <cstdint>

#include "DoubleBits.h"
#include "DoubleDouble.h"
#include "ExactCosine.h"
#include "TableCosineInternal.h"

namespace m2q
{

using namespace doubledouble;

namespace
{

constexpr uint64_t SIGN_BIT = 0x8000000000000000u;
// TABLE_LIMIT's bits.
constexpr uint64_t LIMIT_BITS = 0x3ff8200000000000u;
constexpr double ROUNDING_SHIFT = 0x1.8p+52;
constexpr double ONE_24TH = 0x1.5555555555555p-5;
constexpr double ONE_720TH = 0x1.6c16c16c16c17p-10;
constexpr double ONE_6TH = 0x1.5555555555555p-3;
constexpr double ONE_120TH = 0x1.1111111111111p-7;
constexpr double ONE_5040TH = 0x1.a01a01a01a01ap-13;
constexpr double ERROR_SCALE = 0x1p-64;

} // namespace

bool TryCosineByTable(double dRadians, double* pdCosine)
{
    // Step 1; NaNs and infinities lie above the limit too.
    uint64_t bitsAbs = BitsOfDouble(dRadians) & ~SIGN_BIT;
    if (bitsAbs >= LIMIT_BITS)
    {
        return false;
    }
    double x = DoubleOfBits(bitsAbs);
    // Step 2.
    double dSteps = (x * TABLE_STEPS_PER_UNIT + ROUNDING_SHIFT) - ROUNDING_SHIFT;
    const CosineSinePoint& point = TABLE_POINTS[int(dSteps)];
    double r = x - dSteps * TABLE_STEP;
    // Step 5: p.hi + p.lo = Sh r.
    DoubleDouble p = MultiplyExact(point.sinHi, r);
    // Steps 4 and 6: the small terms, z (c Q + p P).
    double z = r * r;
    double q = 0.5 - z * (ONE_24TH - z * ONE_720TH);
    double w = z * (ONE_120TH - z * ONE_5040TH) - ONE_6TH;
    double tail = z * (point.cosHi * q + p.hi * w);
    // Ch - p.hi = s.hi + s.lo, |Ch| >= |p.hi|.
    DoubleDouble s = AddFast(point.cosHi, -p.hi);
    double low = ((s.lo + point.cosLo) - (p.lo + point.sinLo * r)) - tail;
    DoubleDouble result = AddFast(s.hi, low);
    // Step 7.
    *pdCosine = result.hi;
    return IsNearestWithin(result.hi, result.lo, point.cosHi * ERROR_SCALE);
}

double ComputeCosineByTable(double dRadians)
{
    double dCosine;
    if (TryCosineByTable(dRadians, &dCosine))
    {
        return dCosine;
    }
    return ComputeCosine(dRadians);
}

} // namespace m2q

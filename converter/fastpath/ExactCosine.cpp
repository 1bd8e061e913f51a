// Correctly rounded cosine. The steps, and what makes each one exact:
//
// 1. Special values. A NaN comes back quiet with its sign and payload; an
//    infinity gives the NaN 0xfff8000000000000; |x| < 2^-27 gives 1, since
//    then 1 - cos x < x^2/2 < 2^-55, less than half the spacing of doubles
//    below 1 (2^-54). cos is even: the rest works on |x|.
// 2. Reduction, x = (4n + q) pi/2 + r with |r| <= pi/4 + 2^-60.
//    - |x| < pi/4: r = x, exact.
//    - pi/4 <= |x| < 3pi/4: r = (x - P1) - P2 - P3, pi/2 split into three
//      doubles (P1 + P2 + P3 is pi/2 within 2^-163). x - P1 is exact
//      (Sterbenz: x lies within [P1/2, 2 P1]); the rest is one exact
//      two-sum and one rounding, so r is a double-double within 2^-104 |r|,
//      as |r| >= 2^-54 (no double lies closer to pi/2).
//    - otherwise, and on the slow road always: x = m 2^e with an integer m
//      of 53 bits is multiplied by the 320 bits of 2/pi that start at the
//      bit of weight 2^(1-e), as integers, keeping the product modulo
//      2^320. Earlier bits only add multiples of 4 (a whole period), later
//      ones less than 2^-263 to x 2/pi. The two top bits are q, the rest
//      the fraction f of a quarter period, taken in [-1/2, 1/2). No double
//      lies closer than 2^-62 quarter periods to a multiple of pi/2 (the
//      closest, 6381956970095103 2^797, is known from searches over all
//      doubles), so f keeps at least 200 correct bits.
// 3. Evaluation on the fast road, in double-double: r^2, then the Taylor
//    series of sin(r)/r or cos(r) to the terms of r^28 (the first omitted
//    one is below 2^-112 of the sum for |r| <= pi/4), its terms from r^18
//    on, below 2^-58 of the sum, in plain doubles, the others by Horner's
//    rule in r^4, the even and the odd powers of r^2 apart. Error: 2^-103
//    from r (sin and cos pass on a relative error of r at most unchanged
//    for |r| <= pi/4), about ten double-double steps of 2^-104 each, with
//    no cancellation (each Horner step adds a term at least 60 times the
//    rest; odd to even, a third at most): below 2^-99 of the result in all.
// 4. Rounding test: the result h + l (h the nearest double to it) is within
//    |h| 2^-94 of cos x, a bound 32 times the error above. If that interval
//    ends short of the midpoints next to h, h is the correctly rounded
//    cosine. Otherwise (about once in 2^39 arguments):
// 5. Slow road: the same reduction, then r, the series of sin or 1 - cos,
//    in fixed point of 256 bits (unsigned, truncating), with an error below
//    2^12 units of 2^-256. The result is rounded at both ends of its error
//    interval; when both give the same double, that is the correct one.
//    That decides every argument whose cosine lies farther than 2^-130
//    units in the last place from a midpoint of doubles, far closer than
//    any known hard case of cos; COSINE_ROAD_UNDECIDED (rounded all the
//    same) is there for the check tool, which has never met it.
//
// Everything is in fixed-size arrays on the stack; no allocation.
#include "ExactCosine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "DoubleBits.h"
#include "DoubleDouble.h"

namespace m2q
{

namespace
{

using namespace doubledouble;

// Bits of 2/pi after the binary point, behind three zero words for the bits
// of weight 2^0 and above that small arguments ask for.
constexpr int TWO_OVER_PI_PAD_BITS = 96;
const uint32_t TWO_OVER_PI_WORDS[48] = {
    0x00000000, 0x00000000, 0x00000000, 0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599,
    0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c,
    0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b,
    0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66,
    0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046,
    0xfc7b6bab, 0xf0cfbc20, 0x9af4361d, 0xa9e39161, 0x5ee61b08, 0x6599855f, 0x14a06840, 0x8dffd880,
};

// pi/4 to 256 bits, most significant word first.
const uint32_t PI_OVER_4_WORDS[8] = {
    0xc90fdaa2, 0x2168c234, 0xc4c6628b, 0x80dc1cd1, 0x29024e08, 0x8a67cc74, 0x020bbea6, 0x3b139b22,
};

// pi/2 = P1 + P2 + P3 within 2^-163.
constexpr double PIO2_1 = 0x1.921fb54442d18p+0;
constexpr double PIO2_2 = 0x1.1a62633145c07p-54;
constexpr double PIO2_3 = -0x1.f1976b7ed8fbcp-110;
// P1 / 2, the nearest double to pi/4, and the nearest double to 3 pi/4.
constexpr double QUARTER_PI = 0x1.921fb54442d18p-1;
constexpr double THREE_QUARTER_PI = 0x1.2d97c7f3321d2p+1;

constexpr uint64_t SIGN_BIT = 0x8000000000000000u;
constexpr uint64_t QUIET_BIT = 0x0008000000000000u;
constexpr uint64_t EXPONENT_BITS = 0x7ff0000000000000u;
constexpr uint64_t MANTISSA_BITS = 0x000fffffffffffffu;
constexpr uint64_t NAN_OF_INFINITY = 0xfff8000000000000u;

// 2^iPower for a power in the normal range.
double GetPowerOfTwo(int iPower)
{
    return DoubleOfBits(uint64_t(iPower + 1023) << 52);
}

DoubleDouble Multiply(DoubleDouble x, DoubleDouble y)
{
    DoubleDouble p = MultiplyExact(x.hi, y.hi);
    return AddFast(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

// c + x y, where |x y| stays below about a third of |c|, with x.hi split
// beforehand: one Horner step.
DoubleDouble MultiplyAdd(DoubleDouble c, SplitDouble xHi, double xLo, DoubleDouble y)
{
    DoubleDouble p = MultiplySplit(xHi, SplitExactly(y.hi));
    DoubleDouble sum = AddExact(c.hi, p.hi);
    return AddFast(sum.hi, sum.lo + (c.lo + (p.lo + (xHi.value * y.lo + xLo * y.hi))));
}

// Taylor coefficients (-1)^k / (2k+1)! and (-1)^k / (2k)!, as double-doubles
// up to k = 8 and as doubles from k = 9 on.
constexpr int SERIES_DOUBLE_DOUBLE_TERMS = 9;
constexpr int SERIES_TERMS = 15;
const DoubleDouble SINE_COEFFICIENTS[SERIES_TERMS] = {
    {0x1p+0, 0.0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, 0.0},
    {0x1.71b8ef6dcf572p-66, 0.0},
    {-0x1.761b41316381ap-75, 0.0},
    {0x1.3f3ccdd165fa9p-84, 0.0},
    {-0x1.d1ab1c2dccea3p-94, 0.0},
    {0x1.259f98b4358adp-103, 0.0},
};
const DoubleDouble COSINE_COEFFICIENTS[SERIES_TERMS] = {
    {0x1p+0, 0.0},
    {-0x1p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, 0.0},
    {0x1.e542ba4020225p-62, 0.0},
    {-0x1.0ce396db7f853p-70, 0.0},
    {0x1.f2cf01972f578p-80, 0.0},
    {-0x1.88e85fc6a4e5ap-89, 0.0},
    {0x1.0a18a2635085dp-98, 0.0},
};

// Sum of aCoefficients[k] s^k: the even and the odd powers as two Horner
// chains in s^2, which the processor runs side by side, then E + s O.
DoubleDouble EvaluateSeries(const DoubleDouble aCoefficients[SERIES_TERMS], DoubleDouble s)
{
    double dTail = aCoefficients[SERIES_TERMS - 1].hi;
    for (int k = SERIES_TERMS - 2; k >= SERIES_DOUBLE_DOUBLE_TERMS; --k)
    {
        dTail = aCoefficients[k].hi + s.hi * dTail;
    }
    DoubleDouble s2 = Multiply(s, s);
    SplitDouble s2Hi = SplitExactly(s2.hi);
    // Terms 0, 2, .., 8 in the even chain; 1, 3, .., 7 and the tail (the
    // terms from s^9 on, s^9 times dTail) in the odd one.
    DoubleDouble even = aCoefficients[SERIES_DOUBLE_DOUBLE_TERMS - 1];
    DoubleDouble odd = {dTail, 0.0};
    for (int k = SERIES_DOUBLE_DOUBLE_TERMS - 2; k >= 0; k -= 2)
    {
        odd = MultiplyAdd(aCoefficients[k], s2Hi, s2.lo, odd);
        even = MultiplyAdd(aCoefficients[k - 1], s2Hi, s2.lo, even);
    }
    return MultiplyAdd(even, SplitExactly(s.hi), s.lo, odd);
}

// ---- Reduction by the bits of 2/pi.

constexpr int REDUCED_WORDS = 10; // 320 bits, least significant word first

// x 2/pi modulo 4 for a finite |x| >= 2^-27, as 2 integer and 318 fraction
// bits (aY[REDUCED_WORDS - 1] holds the top ones).
void MultiplyByTwoOverPi(uint64_t bitsX, uint32_t aY[REDUCED_WORDS])
{
    uint64_t m = (bitsX & MANTISSA_BITS) | (MANTISSA_BITS + 1);
    int e = int(bitsX >> 52) - 1075;
    // The window of 2/pi whose first bit has weight 2^(1-e): bit j of 2/pi
    // (weight 2^-j) is at TWO_OVER_PI_PAD_BITS + j - 1.
    int iFirst = e - 2 + TWO_OVER_PI_PAD_BITS;
    uint32_t aWindow[REDUCED_WORDS];
    for (int i = 0; i < REDUCED_WORDS; ++i)
    {
        int iBit = iFirst + 32 * (REDUCED_WORDS - 1 - i);
        int iWord = iBit >> 5;
        int iShift = iBit & 31;
        uint32_t word = TWO_OVER_PI_WORDS[iWord];
        aWindow[i] =
            iShift == 0 ? word : (word << iShift) | (TWO_OVER_PI_WORDS[iWord + 1] >> (32 - iShift));
        aY[i] = 0;
    }
    const uint32_t aM[2] = {uint32_t(m), uint32_t(m >> 32)};
    for (int j = 0; j < 2; ++j)
    {
        uint64_t carry = 0;
        for (int i = 0; i + j < REDUCED_WORDS; ++i)
        {
            uint64_t acc = uint64_t(aM[j]) * aWindow[i] + aY[i + j] + carry;
            aY[i + j] = uint32_t(acc);
            carry = acc >> 32;
        }
    }
}

// The reduced argument: quadrant, sign of r, and |r| / (pi/2) = A 2^-318
// with A below 2^317.
struct ReducedArgument
{
    int iQuadrant;
    bool bNegative;
    uint32_t aFraction[REDUCED_WORDS];
};

void ReduceArgument(uint64_t bitsX, ReducedArgument* pReduced)
{
    uint32_t* aY = pReduced->aFraction;
    MultiplyByTwoOverPi(bitsX, aY);
    // Adding 1/2 moves the fraction to [-1/2, 1/2) around the nearest
    // whole quadrant.
    aY[REDUCED_WORDS - 1] += 1u << 29;
    pReduced->iQuadrant = int(aY[REDUCED_WORDS - 1] >> 30);
    pReduced->bNegative = ((aY[REDUCED_WORDS - 1] >> 29) & 1) == 0;
    if (pReduced->bNegative)
    {
        // 1/2 - g: the two's complement, taken modulo 2^317 below.
        uint64_t borrow = 0;
        for (int i = 0; i < REDUCED_WORDS; ++i)
        {
            uint64_t diff = 0 - uint64_t(aY[i]) - borrow;
            aY[i] = uint32_t(diff);
            borrow = (diff >> 32) & 1;
        }
    }
    aY[REDUCED_WORDS - 1] &= (1u << 29) - 1;
}

// Bits iTop down to iTop - cBits + 1 of a number of cWords words (cBits at
// most 64; bits below 0 count as 0).
uint64_t ExtractBits(const uint32_t* aWords, int iTop, int cBits)
{
    uint64_t bits = 0;
    for (int i = iTop; i > iTop - cBits; --i)
    {
        uint64_t bit = i >= 0 ? (aWords[i >> 5] >> (i & 31)) & 1 : 0;
        bits = (bits << 1) | bit;
    }
    return bits;
}

int FindTopBit(const uint32_t* aWords, int cWords)
{
    for (int i = cWords - 1; i >= 0; --i)
    {
        if (aWords[i] != 0)
        {
            int iBit = 31;
            while (((aWords[i] >> iBit) & 1) == 0)
            {
                --iBit;
            }
            return 32 * i + iBit;
        }
    }
    return -1;
}

// |r| as a double-double from its 106 leading bits.
DoubleDouble GetReducedArgument(const ReducedArgument* pReduced)
{
    int iTop = FindTopBit(pReduced->aFraction, REDUCED_WORDS);
    if (iTop < 0)
    {
        return {0.0, 0.0};
    }
    uint64_t hiBits = ExtractBits(pReduced->aFraction, iTop, 53);
    uint64_t loBits = ExtractBits(pReduced->aFraction, iTop - 53, 53);
    DoubleDouble fraction = {double(hiBits) * GetPowerOfTwo(iTop - 52 - 318),
                             double(loBits) * GetPowerOfTwo(iTop - 105 - 318)};
    return Multiply(fraction, {PIO2_1, PIO2_2});
}

// ---- The fast road.

// Whether h is the nearest double to every value within |h| 2^-94 of h + l,
// where h is the nearest double to h + l.
bool IsRoundingProven(double h, double l)
{
    uint64_t bitsH = BitsOfDouble(h) & ~SIGN_BIT;
    int iExponent = int(bitsH >> 52) - 1023;
    bool bTowardZero = (l < 0) != (h < 0) || l == 0;
    // Next to a power of two the doubles below lie twice as close.
    double dHalfSpacing = GetPowerOfTwo(iExponent - 53);
    if (bTowardZero && (bitsH & MANTISSA_BITS) == 0)
    {
        dHalfSpacing = GetPowerOfTwo(iExponent - 54);
    }
    // The bound doubled covers the rounding of this sum.
    return fabs(l) + fabs(h) * 0x1p-93 < dHalfSpacing;
}

// cos x in the quadrant's terms: +cos r, -sin r, -cos r, +sin r.
DoubleDouble EvaluateQuadrant(int iQuadrant, bool bNegative, DoubleDouble r)
{
    DoubleDouble s = Multiply(r, r);
    DoubleDouble value;
    bool bMinus;
    if ((iQuadrant & 1) == 0)
    {
        value = EvaluateSeries(COSINE_COEFFICIENTS, s);
        bMinus = iQuadrant == 2;
    }
    else
    {
        value = Multiply(r, EvaluateSeries(SINE_COEFFICIENTS, s));
        bMinus = (iQuadrant == 1) != bNegative;
    }
    if (bMinus)
    {
        value.hi = -value.hi;
        value.lo = -value.lo;
    }
    return value;
}

bool ComputeCosineFast(uint64_t bitsAbs, double* pdCosine)
{
    double x = DoubleOfBits(bitsAbs);
    int iQuadrant = 0;
    bool bNegative = false;
    DoubleDouble r;
    if (x < QUARTER_PI)
    {
        r = {x, 0.0};
    }
    else if (x < THREE_QUARTER_PI)
    {
        DoubleDouble t = AddExact(x - PIO2_1, -PIO2_2);
        r = AddFast(t.hi, t.lo - PIO2_3);
        iQuadrant = 1;
        bNegative = r.hi < 0;
        if (bNegative)
        {
            r.hi = -r.hi;
            r.lo = -r.lo;
        }
    }
    else
    {
        ReducedArgument reduced;
        ReduceArgument(bitsAbs, &reduced);
        iQuadrant = reduced.iQuadrant;
        bNegative = reduced.bNegative;
        r = GetReducedArgument(&reduced);
    }
    DoubleDouble value = EvaluateQuadrant(iQuadrant, bNegative, r);
    *pdCosine = value.hi;
    return IsRoundingProven(value.hi, value.lo);
}

// ---- The slow road: unsigned fixed point of 256 bits below the binary
// point, least significant word first.

constexpr int FIXED_WORDS = 8;
constexpr int FIXED_ERROR_BITS = 12;

struct Fixed
{
    uint32_t aWords[FIXED_WORDS];
};

bool IsZero(const Fixed* pValue)
{
    for (uint32_t word : pValue->aWords)
    {
        if (word != 0)
        {
            return false;
        }
    }
    return true;
}

// The top 256 bits of a * b, truncated.
Fixed MultiplyFixed(const Fixed* pA, const Fixed* pB)
{
    uint32_t aProduct[2 * FIXED_WORDS] = {};
    for (int j = 0; j < FIXED_WORDS; ++j)
    {
        uint64_t carry = 0;
        for (int i = 0; i < FIXED_WORDS; ++i)
        {
            uint64_t acc = uint64_t(pA->aWords[i]) * pB->aWords[j] + aProduct[i + j] + carry;
            aProduct[i + j] = uint32_t(acc);
            carry = acc >> 32;
        }
        aProduct[j + FIXED_WORDS] = uint32_t(carry);
    }
    Fixed result;
    memcpy(result.aWords, aProduct + FIXED_WORDS, sizeof(result.aWords));
    return result;
}

void DivideFixed(Fixed* pValue, uint32_t divisor)
{
    uint64_t remainder = 0;
    for (int i = FIXED_WORDS - 1; i >= 0; --i)
    {
        uint64_t acc = (remainder << 32) | pValue->aWords[i];
        pValue->aWords[i] = uint32_t(acc / divisor);
        remainder = acc % divisor;
    }
}

// a + b (or a - b), modulo 1; returns the carry (or borrow) out.
uint32_t AddFixed(Fixed* pA, const Fixed* pB, bool bSubtract)
{
    uint64_t carry = 0;
    for (int i = 0; i < FIXED_WORDS; ++i)
    {
        uint64_t acc = bSubtract ? uint64_t(pA->aWords[i]) - pB->aWords[i] - carry
                                 : uint64_t(pA->aWords[i]) + pB->aWords[i] + carry;
        pA->aWords[i] = uint32_t(acc);
        carry = (acc >> 32) & 1;
    }
    return uint32_t(carry);
}

// The Taylor series of sin r (bCosine false) or 1 - cos r (bCosine true),
// each term from the one before, until the terms vanish.
Fixed SumSeriesFixed(const Fixed* pR, bool bCosine)
{
    Fixed r2 = MultiplyFixed(pR, pR);
    Fixed term = *pR;
    uint32_t n = 1;
    if (bCosine)
    {
        term = r2;
        DivideFixed(&term, 2);
        n = 2;
    }
    Fixed sum = term;
    for (bool bMinus = true; !IsZero(&term); bMinus = !bMinus)
    {
        term = MultiplyFixed(&term, &r2);
        DivideFixed(&term, (n + 1) * (n + 2));
        n += 2;
        (void)AddFixed(&sum, &term, bMinus);
    }
    return sum;
}

// The nearest double to a fixed-point value (ties to even).
double RoundFixed(const Fixed* pValue)
{
    int iTop = FindTopBit(pValue->aWords, FIXED_WORDS);
    if (iTop < 0)
    {
        return 0.0;
    }
    uint64_t mantissa = ExtractBits(pValue->aWords, iTop, 53);
    uint64_t roundBit = ExtractBits(pValue->aWords, iTop - 53, 1);
    bool bSticky = false;
    for (int i = iTop - 54; i >= 0 && !bSticky; --i)
    {
        bSticky = ExtractBits(pValue->aWords, i, 1) != 0;
    }
    if (roundBit != 0 && (bSticky || (mantissa & 1) != 0))
    {
        ++mantissa; // 2^53 stays exact as a double
    }
    return double(mantissa) * GetPowerOfTwo(iTop - 52 - 256);
}

// Step 1: NaNs, infinities and arguments whose cosine rounds to 1.
bool ComputeSpecialCosine(double dRadians, double* pdCosine)
{
    uint64_t bitsAbs = BitsOfDouble(dRadians) & ~SIGN_BIT;
    if ((bitsAbs & EXPONENT_BITS) == EXPONENT_BITS)
    {
        *pdCosine = DoubleOfBits((bitsAbs & MANTISSA_BITS) != 0 ? BitsOfDouble(dRadians) | QUIET_BIT
                                                                : NAN_OF_INFINITY);
        return true;
    }
    if (bitsAbs < BitsOfDouble(0x1p-27))
    {
        *pdCosine = 1.0;
        return true;
    }
    return false;
}

} // namespace

int ComputeCosineSlowly(double dRadians, double* pdCosine)
{
    uint64_t bitsAbs = BitsOfDouble(dRadians) & ~SIGN_BIT;
    if (ComputeSpecialCosine(dRadians, pdCosine))
    {
        return COSINE_ROAD_SPECIAL;
    }
    ReducedArgument reduced;
    ReduceArgument(bitsAbs, &reduced);
    // 2|f| to 256 bits, times pi/4: |r|.
    Fixed twiceFraction;
    for (int i = 0; i < FIXED_WORDS; ++i)
    {
        twiceFraction.aWords[i] = uint32_t(ExtractBits(reduced.aFraction, 61 + 32 * i + 31, 32));
    }
    Fixed piOver4;
    for (int i = 0; i < FIXED_WORDS; ++i)
    {
        piOver4.aWords[i] = PI_OVER_4_WORDS[FIXED_WORDS - 1 - i];
    }
    Fixed r = MultiplyFixed(&twiceFraction, &piOver4);

    int iQuadrant = reduced.iQuadrant;
    bool bCosine = (iQuadrant & 1) == 0;
    Fixed value = SumSeriesFixed(&r, bCosine);
    if (bCosine)
    {
        Fixed one = {};
        (void)AddFixed(&one, &value, true); // 1 - (1 - cos r), modulo 1
        value = one;
    }
    bool bMinus = bCosine ? iQuadrant == 2 : (iQuadrant == 1) != reduced.bNegative;

    Fixed error = {};
    error.aWords[0] = 1u << FIXED_ERROR_BITS;
    Fixed low = value;
    Fixed high = value;
    bool bDecided = AddFixed(&low, &error, true) == 0 && AddFixed(&high, &error, false) == 0 &&
                    RoundFixed(&low) == RoundFixed(&high);
    double dCosine = RoundFixed(&value);
    *pdCosine = bMinus ? -dCosine : dCosine;
    return bDecided ? COSINE_ROAD_SLOW : COSINE_ROAD_UNDECIDED;
}

int ComputeCosineWithRoad(double dRadians, double* pdCosine)
{
    if (ComputeSpecialCosine(dRadians, pdCosine))
    {
        return COSINE_ROAD_SPECIAL;
    }
    if (ComputeCosineFast(BitsOfDouble(dRadians) & ~SIGN_BIT, pdCosine))
    {
        return COSINE_ROAD_FAST;
    }
    return ComputeCosineSlowly(dRadians, pdCosine);
}

double ComputeCosine(double dRadians)
{
    double dCosine;
    (void)ComputeCosineWithRoad(dRadians, &dCosine);
    return dCosine;
}

} // namespace m2q

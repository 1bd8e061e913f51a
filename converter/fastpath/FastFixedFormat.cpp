// The fast fixed-point text of a value. Each value goes through these steps,
// in order, and leaves at the first that gives its text:
// 1. A plain decimal v the value was read from (WriteTextOfDecimal, in the
//    header): v's own characters and the missing zeros. Exact when v has no
//    more decimals than the column prints and v * 10^d stays below 10^15:
//    the value then lies within 2^-53 |v| of v, so value * 10^d lies less
//    than 1/2 from the integer v * 10^d, which is therefore the rounding
//    printf makes.
// 2. An infinity or a NaN by its name.
// 3. A finite value is exactly m * 2^e, m below 2^53. Its text is
//    round(m * 5^d * 2^(e + d)), rounded half to even, in 64-bit digits:
//    a. with 4 decimals or fewer, 5^d is below 2^10, so m * 5^d is below
//       2^63 and the product and the shift stay in one 64-bit word;
//    b. otherwise the product is taken in 128 bits;
//    c. a value too large for 64-bit digits goes to std::to_chars, exact too.
//    Integer arithmetic all along, so each is exact.
// 4. The digits are then written two at a time.
// Assumptions: IEEE doubles, and for step 1 a scan that rounds to nearest
// (FastLineScan.cpp); printf's text in the C locale, exact digits rounded
// half to even; bytes copied with memcpy, so any byte order.
// What this saves against printf, measured: docs/fast-path.md.
#include "FastFixedFormatInternal.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "DoubleBits.h"

namespace m2q
{

namespace
{

const uint32_t POWERS_OF_FIVE[FIXED_DECIMALS_MAX + 1] = {1,    5,     25,    125,    625,
                                                         3125, 15625, 78125, 390625, 1953125};

constexpr uint64_t POWERS_OF_TEN[20] = {1u,
                                        10u,
                                        100u,
                                        1000u,
                                        10000u,
                                        100000u,
                                        1000000u,
                                        10000000u,
                                        100000000u,
                                        1000000000u,
                                        10000000000u,
                                        100000000000u,
                                        1000000000000u,
                                        10000000000000u,
                                        100000000000000u,
                                        1000000000000000u,
                                        10000000000000000u,
                                        100000000000000000u,
                                        1000000000000000000u,
                                        10000000000000000000u};

const char DIGIT_PAIRS[] = "00010203040506070809"
                           "10111213141516171819"
                           "20212223242526272829"
                           "30313233343536373839"
                           "40414243444546474849"
                           "50515253545556575859"
                           "60616263646566676869"
                           "70717273747576777879"
                           "80818283848586878889"
                           "90919293949596979899";

struct Uint128
{
    uint64_t hi;
    uint64_t lo;
};

// a * b in full; b stays below 2^32, so neither partial product overflows.
Uint128 MultiplyBy32(uint64_t a, uint32_t b)
{
    uint64_t loPart = (a & 0xffffffffu) * b;
    uint64_t hiPart = (a >> 32) * b;
    uint64_t lo = loPart + (hiPart << 32);
    uint64_t carry = lo < loPart ? 1 : 0;
    return Uint128{(hiPart >> 32) + carry, lo};
}

// n / 2^cShift rounded to the nearest integer, ties to the even one, for
// cShift of 1 or more. False when the result does not fit in 64 bits.
bool ShiftRightRounded(Uint128 n, int cShift, uint64_t* pResult)
{
    if (cShift >= 128)
    {
        // n stays below 2^75: far less than half of 2^cShift.
        *pResult = 0;
        return true;
    }
    uint64_t q;
    uint64_t remHi;
    uint64_t remLo;
    uint64_t halfHi;
    uint64_t halfLo;
    if (cShift < 64)
    {
        if ((n.hi >> cShift) != 0)
        {
            return false;
        }
        q = (n.lo >> cShift) | (n.hi << (64 - cShift));
        remHi = 0;
        remLo = n.lo & ((uint64_t(1) << cShift) - 1);
        halfHi = 0;
        halfLo = uint64_t(1) << (cShift - 1);
    }
    else if (cShift == 64)
    {
        q = n.hi;
        remHi = 0;
        remLo = n.lo;
        halfHi = 0;
        halfLo = uint64_t(1) << 63;
    }
    else
    {
        int cHiShift = cShift - 64;
        q = n.hi >> cHiShift;
        remHi = n.hi & ((uint64_t(1) << cHiShift) - 1);
        remLo = n.lo;
        halfHi = uint64_t(1) << (cHiShift - 1);
        halfLo = 0;
    }
    bool bAboveHalf = remHi > halfHi || (remHi == halfHi && remLo > halfLo);
    bool bHalf = remHi == halfHi && remLo == halfLo;
    if (bAboveHalf || (bHalf && (q & 1) != 0))
    {
        if (q == UINT64_MAX)
        {
            return false;
        }
        ++q;
    }
    *pResult = q;
    return true;
}

// round(m * 2^e * 10^cDecimals) exactly, with 10^d taken as 5^d * 2^d so
// that only one multiplication is needed. False when the value is too
// large for 64 bits, which leaves it to the general formatter.
bool ScaleToFixedPoint(uint64_t m, int e, int cDecimals, uint64_t* pScaled)
{
    if (m == 0)
    {
        *pScaled = 0;
        return true;
    }
    int cShift = -(e + cDecimals);
    if (cShift <= 0)
    {
        return false;
    }
    return ShiftRightRounded(MultiplyBy32(m, POWERS_OF_FIVE[cDecimals]), cShift, pScaled);
}

// The same for D of 4 or fewer and a shift of 1 to 63 (step 3a): m * 5^D
// stays below 2^63, so one word holds the product, the quotient and the
// part shifted out. False for any other shift.
template <int D> bool ScaleToFixedPointInOneWord(uint64_t m, int e, uint64_t* pScaled)
{
    static_assert(D <= 4, "m * 5^D must stay below 2^63");
    int cShift = -(e + D);
    if (cShift <= 0 || cShift >= 64)
    {
        return false;
    }
    uint64_t product = m * POWERS_OF_FIVE[D];
    uint64_t q = product >> cShift;
    uint64_t rem = product & ((uint64_t(1) << cShift) - 1);
    uint64_t half = uint64_t(1) << (cShift - 1);
    // q is below 2^63: one more still fits.
    *pScaled = q + ((rem > half || (rem == half && (q & 1) != 0)) ? 1 : 0);
    return true;
}

// Writes the cDigits low decimal digits of n so that they end at pEnd;
// returns where they begin. Digits that fit 32 bits go the cheaper way.
template <typename Unsigned> char* WriteDigitsBackward(char* pEnd, Unsigned n, int cDigits)
{
    for (; cDigits >= 2; cDigits -= 2)
    {
        pEnd -= 2;
        memcpy(pEnd, DIGIT_PAIRS + 2 * (n % 100), 2);
        n /= 100;
    }
    if (cDigits == 1)
    {
        *--pEnd = char('0' + n % 10);
    }
    return pEnd;
}

// Number of decimal digits of n, 10 or more.
int CountDigits(uint64_t n)
{
    int cDigits = 2;
    for (; cDigits < 20 && n >= POWERS_OF_TEN[cDigits]; ++cDigits)
    {
    }
    return cDigits;
}

// Writes the D digits of n, below 10^D, so that they end at pEnd: known
// when compiling, their pairs need no loop.
template <int D> void WriteFixedDigits(char* pEnd, uint32_t n)
{
    if constexpr (D >= 2)
    {
        memcpy(pEnd - 2, DIGIT_PAIRS + 2 * (n % 100), 2);
        WriteFixedDigits<D - 2>(pEnd - 2, n / 100);
    }
    else if constexpr (D == 1)
    {
        pEnd[-1] = char('0' + n);
    }
}

// Writes the digits of n at pOut; returns their end. Most integer parts
// are one digit.
char* WriteIntegerDigits(char* pOut, uint64_t n)
{
    if (n < 10)
    {
        *pOut = char('0' + n);
        return pOut + 1;
    }
    int cDigits = CountDigits(n);
    if (n <= UINT32_MAX)
    {
        WriteDigitsBackward(pOut + cDigits, uint32_t(n), cDigits);
    }
    else
    {
        WriteDigitsBackward(pOut + cDigits, n, cDigits);
    }
    return pOut + cDigits;
}

// Writes scaled / 10^D with D decimals, digit pair by digit pair.
template <int D> char* WriteScaledByPairs(char* pOut, bool bNegative, uint64_t scaled)
{
    constexpr uint64_t ONE = POWERS_OF_TEN[D];
    if (bNegative)
    {
        *pOut++ = '-';
    }
    uint64_t integerPart = scaled / ONE;
    char* pEnd = WriteIntegerDigits(pOut, integerPart);
    if constexpr (D > 0)
    {
        *pEnd = '.';
        pEnd += 1 + D;
        // Fewer than ten decimals always fit 32 bits.
        WriteFixedDigits<D>(pEnd, uint32_t(scaled - integerPart * ONE));
    }
    return pEnd;
}

// The exact digits of a finite value.
template <int D> char* FormatFiniteExactly(char* pOut, double value, uint64_t bits)
{
    bool bNegative = (bits >> 63) != 0;
    // value = m * 2^e exactly; subnormals have no implicit leading bit.
    int iBiasedExponent = int((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    uint64_t m = iBiasedExponent == 0 ? fraction : fraction | (uint64_t(1) << 52);
    int e = (iBiasedExponent == 0 ? 1 : iBiasedExponent) - 1075;
    uint64_t scaled;
    bool bScaled;
    if constexpr (D <= 4)
    {
        bScaled =
            ScaleToFixedPointInOneWord<D>(m, e, &scaled) || ScaleToFixedPoint(m, e, D, &scaled);
    }
    else
    {
        bScaled = ScaleToFixedPoint(m, e, D, &scaled);
    }
    if (!bScaled)
    {
        // Too large for 64-bit digits: the exact general formatter writes
        // the same bytes, only more slowly.
        return std::to_chars(pOut, pOut + FIXED_TEXT_MAX, value, std::chars_format::fixed, D).ptr;
    }
    return WriteScaledByPairs<D>(pOut, bNegative, scaled);
}

char* WriteNonFinite(char* pOut, bool bNegative, bool bNan)
{
    if (bNegative)
    {
        *pOut++ = '-';
    }
    memcpy(pOut, bNan ? "nan" : "inf", 3);
    return pOut + 3;
}

typedef char* (*FixedFormatter)(char* pOut, double value);
const FixedFormatter FIXED_FORMATTERS[FIXED_DECIMALS_MAX + 1] = {
    FormatFixedDecimals<0>, FormatFixedDecimals<1>, FormatFixedDecimals<2>, FormatFixedDecimals<3>,
    FormatFixedDecimals<4>, FormatFixedDecimals<5>, FormatFixedDecimals<6>, FormatFixedDecimals<7>,
    FormatFixedDecimals<8>, FormatFixedDecimals<9>};

} // namespace

template <int D> char* FixedDecimalWriter<D>::Format(char* pOut, double value)
{
    static_assert(D >= 0 && D <= FIXED_DECIMALS_MAX, "0 to FIXED_DECIMALS_MAX decimals");
    uint64_t bits = BitsOfDouble(value);
    if (((bits >> 52) & 0x7ff) == 0x7ff)
    {
        bool bNan = (bits & ((uint64_t(1) << 52) - 1)) != 0;
        return WriteNonFinite(pOut, (bits >> 63) != 0, bNan);
    }
    return FormatFiniteExactly<D>(pOut, value, bits);
}

template <int D> char* FixedDecimalWriter<D>::FormatScaled(char* pOut, uint64_t scaled)
{
    return WriteScaledByPairs<D>(pOut, false, scaled);
}

template struct FixedDecimalWriter<0>;
template struct FixedDecimalWriter<1>;
template struct FixedDecimalWriter<2>;
template struct FixedDecimalWriter<3>;
template struct FixedDecimalWriter<4>;
template struct FixedDecimalWriter<5>;
template struct FixedDecimalWriter<6>;
template struct FixedDecimalWriter<7>;
template struct FixedDecimalWriter<8>;
template struct FixedDecimalWriter<9>;

char* FormatFixed(char* pOut, double value, int cDecimals)
{
    if (cDecimals < 0 || cDecimals > FIXED_DECIMALS_MAX)
    {
        return pOut;
    }
    return FIXED_FORMATTERS[cDecimals](pOut, value);
}

char* FormatFixedRow(char* pOut, const double* adValues, const int* acDecimals, int cValues,
                     char chSeparator, char chLast)
{
    for (int i = 0; i < cValues; ++i)
    {
        pOut = FormatFixed(pOut, adValues[i], acDecimals[i]);
        *pOut++ = i + 1 < cValues ? chSeparator : chLast;
    }
    return pOut;
}

} // namespace m2q

#include "FastFixedFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace
{

const uint32_t POWERS_OF_FIVE[FIXED_DECIMALS_MAX + 1] = {1,    5,     25,    125,    625,
                                                         3125, 15625, 78125, 390625, 1953125};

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

// Writes the cDigits low decimal digits of n so that they end at pEnd;
// returns where they begin.
char* WriteDigitsBackward(char* pEnd, uint64_t n, int cDigits)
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

// Writes all digits of n, at least one, so that they end at pEnd.
char* WriteNumberBackward(char* pEnd, uint64_t n)
{
    while (n >= 100)
    {
        pEnd -= 2;
        memcpy(pEnd, DIGIT_PAIRS + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10)
    {
        pEnd -= 2;
        memcpy(pEnd, DIGIT_PAIRS + 2 * n, 2);
        return pEnd;
    }
    *--pEnd = char('0' + n);
    return pEnd;
}

constexpr uint64_t PowerOfTen(int cDigits)
{
    uint64_t power = 1;
    for (; cDigits > 0; --cDigits)
    {
        power *= 10;
    }
    return power;
}

// Writes scaled / 10^D with D decimals. D is a constant so that the compiler
// turns every division into a multiplication.
template <int D> char* WriteScaled(char* pOut, bool bNegative, uint64_t scaled)
{
    constexpr uint64_t ONE = PowerOfTen(D);
    char acText[32]; // a sign, 20 digits and the point
    char* pEnd = acText + sizeof(acText);
    char* p = pEnd;
    uint64_t integerPart = scaled / ONE;
    if (D > 0)
    {
        p = WriteDigitsBackward(p, scaled - integerPart * ONE, D);
        *--p = '.';
    }
    p = WriteNumberBackward(p, integerPart);
    if (bNegative)
    {
        *--p = '-';
    }
    size_t cbText = size_t(pEnd - p);
    memcpy(pOut, p, cbText);
    return pOut + cbText;
}

typedef char* (*ScaledWriter)(char* pOut, bool bNegative, uint64_t scaled);
const ScaledWriter SCALED_WRITERS[FIXED_DECIMALS_MAX + 1] = {
    WriteScaled<0>, WriteScaled<1>, WriteScaled<2>, WriteScaled<3>, WriteScaled<4>,
    WriteScaled<5>, WriteScaled<6>, WriteScaled<7>, WriteScaled<8>, WriteScaled<9>};

char* WriteNonFinite(char* pOut, bool bNegative, bool bNan)
{
    if (bNegative)
    {
        *pOut++ = '-';
    }
    memcpy(pOut, bNan ? "nan" : "inf", 3);
    return pOut + 3;
}

} // namespace

char* FormatFixed(char* pOut, double value, int cDecimals)
{
    if (cDecimals < 0 || cDecimals > FIXED_DECIMALS_MAX)
    {
        return pOut;
    }
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    bool bNegative = (bits >> 63) != 0;
    int iBiasedExponent = int((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (iBiasedExponent == 0x7ff)
    {
        return WriteNonFinite(pOut, bNegative, fraction != 0);
    }
    // value = m * 2^e exactly; subnormals have no implicit leading bit.
    uint64_t m = iBiasedExponent == 0 ? fraction : fraction | (uint64_t(1) << 52);
    int e = (iBiasedExponent == 0 ? 1 : iBiasedExponent) - 1075;

    uint64_t scaled;
    if (!ScaleToFixedPoint(m, e, cDecimals, &scaled))
    {
        // Too large for 64-bit digits: the exact general formatter writes
        // the same bytes, only more slowly.
        return std::to_chars(pOut, pOut + FIXED_TEXT_MAX, value, std::chars_format::fixed,
                             cDecimals)
            .ptr;
    }
    return SCALED_WRITERS[cDecimals](pOut, bNegative, scaled);
}

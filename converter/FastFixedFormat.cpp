// The fast fixed-point text of a row of values. Each value of a row goes
// through these steps, in order, and leaves at the first that gives its text:
// 1. A known text, made for the value's bits and decimals from the plain
//    decimal v it was read from: v's own characters and the missing zeros.
//    Exact when v has no more decimals than the column prints and v * 10^d
//    stays below 10^15: the value then lies within 2^-53 |v| of v, so
//    value * 10^d lies less than 1/2 from the integer v * 10^d, which is
//    therefore the rounding printf makes.
// 2. The text written last at the same place of a row, when it was made for
//    the same bits and decimals: the same value prints the same.
// 3. Written anew: an infinity or a NaN by its name; a finite value, exactly
//    m * 2^e, as round(m * 5^d * 2^(e + d)) in 64-bit digits, the product in
//    128 bits and the shift rounded half to even: integer arithmetic, exact
//    while the result fits 64 bits; larger values go to std::to_chars, exact
//    too. The digits are then written two at a time.
// Assumptions: IEEE doubles, and for step 1 a scan that rounds to nearest
// (FastLineScan.cpp); printf's text in the C locale, exact digits rounded
// half to even; bytes copied with memcpy, so any byte order.
#include "FastFixedFormatInternal.h"

#include <charconv>
#include <cstdint>
#include <cstring>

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

// Number of decimal digits of n, at least one.
int CountDigits(uint64_t n)
{
    int cDigits = 1;
    for (; cDigits < 20 && n >= POWERS_OF_TEN[cDigits]; ++cDigits)
    {
    }
    return cDigits;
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
    int cIntegerDigits = CountDigits(integerPart);
    char* pEnd = pOut + cIntegerDigits + (D > 0 ? 1 + D : 0);
    char* p = pEnd;
    if (D > 0)
    {
        // Fewer than ten decimals always fit 32 bits.
        p = WriteDigitsBackward(p, uint32_t(scaled - integerPart * ONE), D);
        *--p = '.';
    }
    if (integerPart <= UINT32_MAX)
    {
        WriteDigitsBackward(p, uint32_t(integerPart), cIntegerDigits);
    }
    else
    {
        WriteDigitsBackward(p, integerPart, cIntegerDigits);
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
    if (!ScaleToFixedPoint(m, e, D, &scaled))
    {
        // Too large for 64-bit digits: the exact general formatter writes
        // the same bytes, only more slowly.
        return std::to_chars(pOut, pOut + FIXED_TEXT_MAX, value, std::chars_format::fixed, D).ptr;
    }
    return WriteScaledByPairs<D>(pOut, bNegative, scaled);
}

typedef char* (*FiniteFormatter)(char* pOut, double value, uint64_t bits);
const FiniteFormatter EXACT_FORMATTERS[FIXED_DECIMALS_MAX + 1] = {
    FormatFiniteExactly<0>, FormatFiniteExactly<1>, FormatFiniteExactly<2>, FormatFiniteExactly<3>,
    FormatFiniteExactly<4>, FormatFiniteExactly<5>, FormatFiniteExactly<6>, FormatFiniteExactly<7>,
    FormatFiniteExactly<8>, FormatFiniteExactly<9>};

char* WriteNonFinite(char* pOut, bool bNegative, bool bNan)
{
    if (bNegative)
    {
        *pOut++ = '-';
    }
    memcpy(pOut, bNan ? "nan" : "inf", 3);
    return pOut + 3;
}

// Whether a text made beforehand for these bits and decimals is there.
bool HasKnownText(const FixedKnownText* pKnown, uint64_t bits, int cDecimals)
{
    return pKnown != nullptr && pKnown->cbText != 0 && pKnown->bits == bits &&
           pKnown->cDecimals == cDecimals;
}

// Writes one value of a row: its known text, a text its place remembers, or
// a new one, which the place then remembers instead of its older text.
char* WriteRememberedText(FixedTextMemo* pMemo, double value, int cDecimals,
                          const FixedKnownText* pKnown, char* pOut)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    // Whole memo-sized copies, cut to length by where the pointer moves on:
    // the room of a value's text, FIXED_TEXT_MAX, holds them.
    if (HasKnownText(pKnown, bits, cDecimals))
    {
        memcpy(pOut, pKnown->acText, FIXED_MEMO_TEXT_MAX);
        return pOut + pKnown->cbText;
    }
    int iKey = cDecimals + 1;
    if (pMemo->bits == bits && pMemo->iKey == iKey)
    {
        memcpy(pOut, pMemo->acText, FIXED_MEMO_TEXT_MAX);
        return pOut + pMemo->cbText;
    }
    char* pEnd = FormatFixed(pOut, value, cDecimals);
    int cbText = int(pEnd - pOut);
    if (cbText <= FIXED_MEMO_TEXT_MAX)
    {
        pMemo->bits = bits;
        pMemo->iKey = iKey;
        pMemo->cbText = cbText;
        memcpy(pMemo->acText, pOut, FIXED_MEMO_TEXT_MAX);
    }
    return pEnd;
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
    if (((bits >> 52) & 0x7ff) == 0x7ff)
    {
        bool bNan = (bits & ((uint64_t(1) << 52) - 1)) != 0;
        return WriteNonFinite(pOut, (bits >> 63) != 0, bNan);
    }
    return EXACT_FORMATTERS[cDecimals](pOut, value, bits);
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

bool TakeFixedTextOfDecimal(FixedKnownText* pKnown, double value, const char* pText,
                            int cIntegerDigits, int cFractionDigits, int cDecimals)
{
    // value lies within 2^-53 |v| of the decimal v, and v * 10^cDecimals is
    // below 10^15 < 2^52: so value * 10^cDecimals lies less than 1/2 from the
    // integer v * 10^cDecimals, which is the rounding printf makes. The text
    // is then v's own digits and as many zeros as decimals are missing, and
    // the sign is the value's, negative zero included.
    pKnown->cbText = 0;
    if (cIntegerDigits < 1 || cFractionDigits < 1 || cFractionDigits > cDecimals ||
        cDecimals > FIXED_DECIMALS_MAX || cIntegerDigits + cDecimals > 15)
    {
        return false;
    }
    int cbDecimal = (pText[0] == '-' ? 1 : 0) + cIntegerDigits + 1 + cFractionDigits;
    memcpy(pKnown->acText, pText, size_t(cbDecimal));
    memcpy(pKnown->acText + cbDecimal, "00000000", 8);
    memcpy(&pKnown->bits, &value, sizeof(pKnown->bits));
    pKnown->cDecimals = cDecimals;
    pKnown->cbText = cbDecimal + cDecimals - cFractionDigits;
    return true;
}

char* FormatFixedRowRemembered(FixedRowText* pRowText, char* pOut, const double* adValues,
                               const int* acDecimals, int cValues, char chSeparator, char chLast,
                               const FixedKnownText* aKnown)
{
    if (cValues < 0 || cValues > FIXED_ROW_VALUES_MAX)
    {
        return pOut;
    }
    for (int i = 0; i < cValues; ++i)
    {
        pOut = WriteRememberedText(&pRowText->aMemos[i], adValues[i], acDecimals[i],
                                   aKnown != nullptr ? &aKnown[i] : nullptr, pOut);
        *pOut++ = i + 1 < cValues ? chSeparator : chLast;
    }
    return pOut;
}

// Fast fixed-point text of doubles, byte for byte what printf's "%.Nf" writes
// in the C locale for 0 to 9 decimals: exact digits rounded half to even, a
// '-' on every value with the sign bit set (negative zero too). Infinities
// are "inf" and "-inf"; a NaN is "nan", or "-nan" with the sign bit set, on
// every system (some runtimes drop the NaN's sign).
#ifndef FASTFIXEDFORMAT_H
#define FASTFIXEDFORMAT_H

#include <cstdint>
#include <cstring>

namespace m2q
{

enum
{
    FIXED_DECIMALS_MAX = 9,
    // A sign, the 309 integer digits of the largest double, the point and
    // the decimals; no terminating zero is written.
    FIXED_TEXT_MAX = 1 + 309 + 1 + FIXED_DECIMALS_MAX,
    // How far past the end of its text a writer below may store bytes: it
    // stores whole words and lets the next text overwrite the excess.
    FIXED_TEXT_SLACK = 8
};

// The writers of D decimals (0 to FIXED_DECIMALS_MAX), one instance for each
// D in the library.
template <int D> struct FixedDecimalWriter
{
    static char* Format(char* pOut, double value);
    static char* FormatScaled(char* pOut, uint64_t scaled);
};

// Writes value with D decimals at pOut, which must have room for
// FIXED_TEXT_MAX characters. Returns the end of the text; may store up to
// FIXED_TEXT_SLACK bytes past it, within that room.
template <int D> inline char* FormatFixedDecimals(char* pOut, double value)
{
    return FixedDecimalWriter<D>::Format(pOut, value);
}

// Writes scaled / 10^D with D decimals at pOut, which must have room for 20
// digits, the point, D decimals and FIXED_TEXT_SLACK bytes more. Returns
// the end of the text.
template <int D> inline char* FormatScaledDecimal(char* pOut, uint64_t scaled)
{
    return FixedDecimalWriter<D>::FormatScaled(pOut, scaled);
}

// Copies the cbText characters at pText (1 to 24) to pOut, reading none
// past them: words that overlap in the middle instead of one per byte.
inline void CopyShortText(char* pOut, const char* pText, size_t cbText)
{
    if (cbText >= 8)
    {
        memcpy(pOut, pText, 8);
        if (cbText > 16)
        {
            memcpy(pOut + 8, pText + 8, 8);
        }
        memcpy(pOut + cbText - 8, pText + cbText - 8, 8);
    }
    else if (cbText >= 4)
    {
        memcpy(pOut, pText, 4);
        memcpy(pOut + cbText - 4, pText + cbText - 4, 4);
    }
    else
    {
        pOut[0] = pText[0];
        pOut[cbText / 2] = pText[cbText / 2];
        pOut[cbText - 1] = pText[cbText - 1];
    }
}

// Whether a plain decimal of cIntegerDigits digits, a point and
// cFractionDigits digits prints with cDecimals decimals as its own digits
// and the missing zeros: when it has no more decimals than that and its
// printed value has at most 15 digits. Then the double nearest it lies
// within 2^-53 of it relative, and times 10^cDecimals less than 1/2 from
// the integer its digits make (10^15 < 2^52), which printf's rounding gives.
inline bool IsTextOfDecimalExact(int cIntegerDigits, int cFractionDigits, int cDecimals)
{
    return cIntegerDigits >= 1 && cFractionDigits >= 1 && cFractionDigits <= cDecimals &&
           cDecimals <= FIXED_DECIMALS_MAX && cIntegerDigits + cDecimals <= 15;
}

// Writes the text with cDecimals decimals of the double nearest the plain
// decimal at pText (an optional '-', cIntegerDigits digits, a point and
// cFractionDigits digits) as the decimal's characters and the missing
// zeros, the sign included (negative zero too). Returns the end of the
// text, or nullptr, writing nothing, where those characters are not sure
// to be the text. Stores up to FIXED_TEXT_SLACK bytes past the end.
inline char* WriteTextOfDecimal(char* pOut, const char* pText, int cIntegerDigits,
                                int cFractionDigits, int cDecimals)
{
    if (!IsTextOfDecimalExact(cIntegerDigits, cFractionDigits, cDecimals))
    {
        return nullptr;
    }
    // At most 17 characters: a sign, 15 digits and the point.
    size_t cbDecimal = size_t((pText[0] == '-' ? 1 : 0) + cIntegerDigits + 1 + cFractionDigits);
    CopyShortText(pOut, pText, cbDecimal);
    // cFractionDigits >= 1: at most 8 zeros are missing.
    memcpy(pOut + cbDecimal, "00000000", 8);
    return pOut + cbDecimal + (cDecimals - cFractionDigits);
}

} // namespace m2q

#endif // FASTFIXEDFORMAT_H

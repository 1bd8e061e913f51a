// Step 5 of the fast scan: any decimal the plain ways leave, exact in one
// multiplication or division where it can be and through std::from_chars
// otherwise; and what step 6 shares with it.
#include "FastScanSteps.h"

#include <limits>
#include <system_error>

namespace m2q
{

namespace fastscan
{

// The scan takes characters greedily as long as they can still belong to a
// number and never gives any back: a dangling exponent ("1e", "1e+", "0x1p")
// is taken from the line even though the conversion then ignores it.
const char* CollectNumberChars(const char* p, bool bHex)
{
    const char chExponent = bHex ? 'p' : 'e';
    bool bDigit = false;
    bool bDot = false;
    bool bExponent = false;
    for (;; ++p)
    {
        char ch = *p;
        if (IsDecimalDigit(ch) || (bHex && !bExponent && IsHexDigit(ch)))
        {
            bDigit = true;
        }
        else if (bExponent && ToLowerAscii(p[-1]) == chExponent && (ch == '+' || ch == '-'))
        {
        }
        else if (bDigit && !bExponent && ToLowerAscii(ch) == chExponent)
        {
            bExponent = true;
            bDot = true;
        }
        else if (!bDot && ch == '.')
        {
            bDot = true;
        }
        else
        {
            return p;
        }
    }
}

// Reads the exponent that may stand at p, before pEnd: the marker letter, an
// optional sign and at least one digit. Returns where the number really ends,
// p itself when the exponent has no digits.
const char* ReadExponent(const char* p, const char* pEnd, int* pExponent)
{
    *pExponent = 0;
    if (p == pEnd)
    {
        return p;
    }
    const char* q = p + 1;
    bool bNegative = q < pEnd && *q == '-';
    if (q < pEnd && (*q == '+' || *q == '-'))
    {
        ++q;
    }
    if (q == pEnd || !IsDecimalDigit(*q))
    {
        return p;
    }
    int iExponent = 0;
    for (; q < pEnd && IsDecimalDigit(*q); ++q)
    {
        if (iExponent < EXPONENT_SATURATION)
        {
            iExponent = iExponent * 10 + (*q - '0');
        }
    }
    *pExponent = bNegative ? -iExponent : iExponent;
    return q;
}

// For what the quick path cannot do exactly: [pBegin, pEnd) is the number
// without its sign or "0x", digits with at most one point and an exponent
// with digits, which from_chars reads whole. bLarge tells which way an
// out-of-range value went, to infinity or to zero.
double ConvertExactly(const char* pBegin, const char* pEnd, std::chars_format fmt, bool bLarge)
{
    double value = 0.0;
    std::from_chars_result res = std::from_chars(pBegin, pEnd, value, fmt);
    if (res.ec == std::errc::result_out_of_range)
    {
        return bLarge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

namespace
{

// The significant digits of a decimal number, value = w * 10^e10, as far as
// 19 of them go; bInexact says more non-leading digits followed.
struct DecimalMantissa
{
    uint64_t w;
    int cKept;
    int e10;
    bool bInexact;
};

void AddDecimalDigit(DecimalMantissa* pMant, int iDigit, bool bFraction)
{
    if (pMant->cKept == 0 && iDigit == 0)
    {
        pMant->e10 -= bFraction ? 1 : 0;
        return;
    }
    if (pMant->cKept < FAST_DIGITS_MAX)
    {
        pMant->w = pMant->w * 10 + uint64_t(iDigit);
        pMant->cKept++;
        pMant->e10 -= bFraction ? 1 : 0;
        return;
    }
    pMant->bInexact = true;
    pMant->e10 += bFraction ? 0 : 1;
}

} // namespace

// Converts the unsigned decimal number collected in [pBegin, pEnd).
// False when it holds no digit, which the scan reports as a mismatch.
bool ConvertDecimal(const char* pBegin, const char* pEnd, double* pValue)
{
    DecimalMantissa mant = {0, 0, 0, false};
    bool bAnyDigit = false;
    const char* p = pBegin;
    for (; p < pEnd && IsDecimalDigit(*p); ++p)
    {
        bAnyDigit = true;
        AddDecimalDigit(&mant, *p - '0', false);
    }
    if (p < pEnd && *p == '.')
    {
        for (++p; p < pEnd && IsDecimalDigit(*p); ++p)
        {
            bAnyDigit = true;
            AddDecimalDigit(&mant, *p - '0', true);
        }
    }
    if (!bAnyDigit)
    {
        return false;
    }
    int iExponent;
    const char* pNumberEnd = ReadExponent(p, pEnd, &iExponent);
    if (mant.w == 0)
    {
        *pValue = 0.0;
        return true;
    }
    int e10 = mant.e10 + iExponent;
    if (!mant.bInexact && mant.w <= EXACT_MANTISSA_MAX && e10 >= -EXACT_POWER_MAX &&
        e10 <= EXACT_POWER_MAX)
    {
        double w = double(mant.w);
        *pValue = e10 < 0 ? w / EXACT_POWERS_OF_TEN[-e10] : w * EXACT_POWERS_OF_TEN[e10];
        return true;
    }
    bool bLarge = e10 + mant.cKept - 1 > 0;
    *pValue = ConvertExactly(pBegin, pNumberEnd, std::chars_format::general, bLarge);
    return true;
}

} // namespace fastscan

} // namespace m2q

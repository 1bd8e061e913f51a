// Step 6 of the fast scan: a hexadecimal number, through std::from_chars
// except below the smallest normal double, where glibc rounds twice.
#include "FastScanSteps.h"

#include <cstring>
#include <limits>

#include "DoubleBits.h"

namespace m2q
{

namespace fastscan
{

namespace
{

int HexDigitValue(char ch)
{
    return IsDecimalDigit(ch) ? ch - '0' : ToLowerAscii(ch) - 'a' + 10;
}

// glibc's reading of a hexadecimal number that comes out below the smallest
// normal double, which is the reference here: it rounds in two steps, to 53
// bits with a round bit and a sticky bit first, then to the subnormal's
// precision, and the second step forgets the first round bit. So
// 0x1.00000000000008p-1075 (just above half the smallest subnormal) reads as
// 0, not as the nearer 0x1p-1074. [pBegin, pDigitsEnd) holds the digits and
// the point, iExponent the exponent. False when the value is normal.
bool ConvertHexSubnormal(const char* pBegin, const char* pDigitsEnd, int iExponent, double* pValue)
{
    const char* pPoint = pBegin;
    while (pPoint < pDigitsEnd && *pPoint != '.')
    {
        ++pPoint;
    }
    // The first 16 significant digits, the power of two of the last one's
    // unit, and whether any digit after them is not zero.
    uint64_t digits = 0;
    int cKept = 0;
    int iUnitPower = 0;
    bool bSticky = false;
    for (const char* p = pBegin; p < pDigitsEnd; ++p)
    {
        if (*p == '.' || (cKept == 0 && *p == '0'))
        {
            continue;
        }
        if (cKept == 16)
        {
            bSticky = bSticky || *p != '0';
            continue;
        }
        digits = digits * 16 + uint64_t(HexDigitValue(*p));
        cKept++;
        iUnitPower = p < pPoint ? 4 * int(pPoint - p - 1) : -4 * int(p - pPoint);
    }
    if (digits == 0)
    {
        *pValue = 0.0;
        return true;
    }
    int cBits = 64;
    while ((digits >> (cBits - 1)) == 0)
    {
        --cBits;
    }
    int iLeadingPower = cBits - 1 + iUnitPower + iExponent;
    if (iLeadingPower >= -1022)
    {
        return false;
    }
    uint64_t top = digits << (64 - cBits);
    uint64_t mantissa = top >> 11;
    bool bSticky53 = bSticky || (top & 0x3ff) != 0; // the first round bit is not in it
    int cShift = -1022 - iLeadingPower;
    if (cShift >= 54)
    {
        *pValue = 0.0;
        return true;
    }
    bool bRound = ((mantissa >> (cShift - 1)) & 1) != 0;
    bool bBelow = bSticky53 || (mantissa & ((uint64_t(1) << (cShift - 1)) - 1)) != 0;
    uint64_t units = mantissa >> cShift;
    units += (bRound && (bBelow || (units & 1) != 0)) ? 1 : 0;
    // An exact product: units of the smallest subnormal, at most 2^52.
    *pValue = double(units) * 0x1p-1074;
    return true;
}

} // namespace

// Converts the unsigned hexadecimal number collected after its "0x".
// Without a hexadecimal digit the number is the "0" before the 'x'.
bool ConvertHex(const char* pBegin, const char* pEnd, double* pValue)
{
    bool bAnyDigit = false;
    bool bNonZero = false;
    int iLeadingPower = 0; // power of two of the first non-zero digit, in steps of 4
    const char* p = pBegin;
    for (; p < pEnd && IsHexDigit(*p); ++p)
    {
        bAnyDigit = true;
        bNonZero = bNonZero || *p != '0';
        iLeadingPower += bNonZero ? 4 : 0;
    }
    if (p < pEnd && *p == '.')
    {
        for (++p; p < pEnd && IsHexDigit(*p); ++p)
        {
            bAnyDigit = true;
            iLeadingPower -= bNonZero ? 0 : 4;
            bNonZero = bNonZero || *p != '0';
        }
    }
    if (!bAnyDigit)
    {
        *pValue = 0.0;
        return true;
    }
    int iExponent;
    const char* pNumberEnd = ReadExponent(p, pEnd, &iExponent);
    // From 2^-1018 on the value is normal whatever its digits.
    if (bNonZero && iLeadingPower + iExponent < -1018 &&
        ConvertHexSubnormal(pBegin, p, iExponent, pValue))
    {
        return true;
    }
    bool bLarge = iLeadingPower + iExponent > 0;
    *pValue = ConvertExactly(pBegin, pNumberEnd, std::chars_format::hex, bLarge);
    return true;
}

} // namespace fastscan

} // namespace m2q

// Steps 2 and 3 of the fast scan: the plain decimal a character at a time,
// right where the number starts and then after white space; and the
// dispatch to steps 4 to 6 of what neither takes.
#include "FastScanSteps.h"

#include "DoubleBits.h"

namespace m2q
{

namespace fastscan
{

namespace
{

// Digits, a point, digits, up to 19 digits in all, a character at a time;
// the character after them goes to *pchAfter. False for more digits.
bool ReadShortDecimal(const char* p, uint64_t* pW, int* pcDigits, int* pcFraction,
                      const char** ppEnd, char* pchAfter)
{
    uint64_t w = 0;
    const char* pDigits = p;
    for (; IsDecimalDigit(*p); ++p)
    {
        w = w * 10 + uint64_t(*p - '0');
    }
    int cDigits = int(p - pDigits);
    int cFraction = 0;
    if (*p == '.')
    {
        const char* pFraction = ++p;
        for (; IsDecimalDigit(*p) && cDigits + (p - pFraction) < FAST_DIGITS_MAX; ++p)
        {
            w = w * 10 + uint64_t(*p - '0');
        }
        cFraction = int(p - pFraction);
        cDigits += cFraction;
    }
    if (cDigits > FAST_DIGITS_MAX || IsDecimalDigit(*p))
    {
        return false;
    }
    *pW = w;
    *pcDigits = cDigits;
    *pcFraction = cFraction;
    *ppEnd = p;
    *pchAfter = *p;
    return true;
}

// The common case: an optional sign, digits with or without a point, and no
// exponent or "0x", exact in one division. Returns where the number ends,
// or null and leaves the number to the general path, which reads every
// form. Tells the plain shape in pNumber.
const char* ScanPlainDecimal(const char* p, ScannedNumber* pNumber, double* pValue)
{
    uint64_t signBit = *p == '-' ? uint64_t(1) << 63 : 0;
    bool bPlusSign = *p == '+';
    p += (*p == '-' || *p == '+') ? 1 : 0;
    if (p[0] == '0' && ToLowerAscii(p[1]) == 'x')
    {
        return nullptr;
    }
    uint64_t w;
    int cDigits;
    int cFraction;
    const char* pEnd;
    char chAfter;
    bool bRead = ReadShortDecimal(p, &w, &cDigits, &cFraction, &pEnd, &chAfter);
    if (!bRead || cDigits == 0 || ToLowerAscii(chAfter) == 'e' || w > EXACT_MANTISSA_MAX)
    {
        return nullptr;
    }
    // The sign goes on as a bit, a branch on it would be mispredicted often.
    *pValue = DoubleOfBits(BitsOfDouble(double(w) / EXACT_POWERS_OF_TEN[cFraction]) | signBit);
    pNumber->pEnd = pEnd;
    int cIntegerDigits = cDigits - cFraction;
    bool bPlain =
        !bPlusSign && cFraction > 0 && cIntegerDigits > 0 && (cIntegerDigits == 1 || p[0] != '0');
    pNumber->cIntegerDigits = bPlain ? cIntegerDigits : 0;
    pNumber->cFractionDigits = bPlain ? cFraction : 0;
    return pEnd;
}

// Reads one number as "%lf" does: white space, an optional sign, then a
// decimal or hexadecimal number, an infinity or a NaN. The caller has found
// no plain decimal right at p; one may still follow white space.
TokenResult ScanNumber(const char* p, ScannedNumber* pNumber, double* pValue)
{
    const char* pStart = p;
    while (IsScanSpace(*p))
    {
        ++p;
    }
    if (*p == '\0')
    {
        return TOKEN_END;
    }
    pNumber->pBegin = p;
    if (p != pStart && ScanPlainDecimal(p, pNumber, pValue) != nullptr)
    {
        return TOKEN_NUMBER;
    }
    pNumber->cIntegerDigits = 0;
    pNumber->cFractionDigits = 0;
    const char** ppEnd = &pNumber->pEnd;
    bool bNegative = *p == '-';
    if (*p == '-' || *p == '+')
    {
        ++p;
    }
    double value = 0.0;
    char chFirst = ToLowerAscii(*p);
    if (chFirst == 'n' || chFirst == 'i')
    {
        if (ScanNanOrInfinity(p, ppEnd, &value) != TOKEN_NUMBER)
        {
            return TOKEN_MISMATCH;
        }
    }
    else
    {
        bool bHex = p[0] == '0' && ToLowerAscii(p[1]) == 'x';
        const char* pDigits = bHex ? p + 2 : p;
        const char* pEnd = CollectNumberChars(pDigits, bHex);
        if (pEnd == pDigits)
        {
            return TOKEN_MISMATCH;
        }
        bool bConverted =
            bHex ? ConvertHex(pDigits, pEnd, &value) : ConvertDecimal(pDigits, pEnd, &value);
        if (!bConverted)
        {
            return TOKEN_MISMATCH;
        }
        *ppEnd = pEnd;
    }
    *pValue = bNegative ? -value : value;
    return TOKEN_NUMBER;
}

} // namespace

#if defined(__GNUC__)
__attribute__((noinline))
#elif defined(_MSC_VER)
__declspec(noinline)
#endif
TokenResult
ScanNumberCharByChar(const char* p, ScannedNumber* pNumber, double* pValue)
{
    if (ScanPlainDecimal(p, pNumber, pValue) != nullptr)
    {
        return TOKEN_NUMBER;
    }
    return ScanNumber(p, pNumber, pValue);
}

} // namespace fastscan

} // namespace m2q

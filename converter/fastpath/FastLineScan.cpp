// The fast scan of a log line's numbers. A number goes through these steps,
// in order, and leaves at the first that takes it:
// 1. The plain decimal read in blocks: 16 bytes may be loaded at any place
//    up to the line's terminating zero, as the line either stands in a
//    buffer with slack after it or is copied once into a local one with
//    zeros after it. What follows the zero never counts: the zero is a
//    non-digit, so the mask below ends every number there at the latest,
//    and only the bytes up to the end it finds are looked at. One mask of the bytes that are not
//    digits, over the 16 where the number starts (after an optional '-'),
//    gives the point after i integer digits (its first set bit) and the end
//    after d decimals (its second). Only the plain shape is taken: 1 to 6
//    integer digits without a needless leading zero, the point, 1 to 8
//    decimals and no exponent after them; any other text goes on to step 2
//    as it stands. The decimals move down a byte onto the point, and the
//    digits, zeros after the last, are joined by multiply-adds into an
//    integer D = w * 10^j below 2^53, with w the number's digits as in step
//    2. D and 10^m, m = d + j <= 22, are exact doubles, so the one division
//    D / 10^m is the correctly rounded w / 10^d of step 2, and the end,
//    shape and sign are the same.
// 2. The plain decimal right where the number starts, a character at a
//    time: an optional sign, digits with at most one point, 19 digits at
//    most, no exponent and no "0x". Exact when the digits w stay at most
//    2^53 and a point leaves d decimals (d <= 19): w and 10^d (d <= 22) are
//    then exact doubles, so the one division w / 10^d is rounded correctly,
//    as strtod rounds. The sign is set as a bit, exact too.
// 3. White space first (the C locale's), then step 2 again.
// 4. "nan", "inf" and "infinity" in any case, as glibc's scanf reads them.
// 5. Any other decimal: the characters sscanf takes (it gives none back),
//    then the first 19 significant digits w and a power of ten e. Exact in
//    one multiplication or division when no digit was dropped, w <= 2^53 and
//    |e| <= 22, for the reason of step 2; otherwise std::from_chars, which
//    rounds correctly over the whole range.
// 6. A hexadecimal number: std::from_chars, except for values below the
//    smallest normal double, which are rounded twice as glibc does (see
//    ConvertHexSubnormal).
// Assumptions: doubles round to nearest, ties to even; the C locale ('.' as
// the decimal point, its white space); words are put together from their
// bytes, the first byte lowest, so any byte order. With SSE2 (every x86-64)
// step 1 works on one 16-byte register; elsewhere, or with
// M2Q_FAST_SCAN_PORTABLE defined as one test build does, on 64-bit words.
#include "FastLineScan.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "DoubleBits.h"
#include "LowestSetBit.h"

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(M2Q_FAST_SCAN_PORTABLE)
#define M2Q_FAST_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace
{

enum TokenResult
{
    TOKEN_NUMBER,   // a number was read and stored
    TOKEN_MISMATCH, // the characters there do not form a number
    TOKEN_END       // nothing but white space up to the end of the line
};

// Decimal digits a uint64_t always holds.
constexpr int FAST_DIGITS_MAX = 19;
// Up to 2^53 a mantissa is an exact double, and so is every power of ten up
// to 1e22: one multiplication or division of the two is correctly rounded.
constexpr uint64_t EXACT_MANTISSA_MAX = uint64_t(1) << 53;
constexpr int EXACT_POWER_MAX = 22;
const double EXACT_POWERS_OF_TEN[EXACT_POWER_MAX + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// An exponent this large is out of range whatever the mantissa; saturating
// there keeps the exponent arithmetic inside int.
constexpr int EXPONENT_SATURATION = 100000000;

// The C locale's white space, which is all the scan skips.
bool IsScanSpace(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

bool IsDecimalDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

bool IsHexDigit(char ch)
{
    return IsDecimalDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

char ToLowerAscii(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
}

// Compares character by character and stops at the first difference, so it
// never reads past the terminating zero of the line.
bool StartsWithNoCase(const char* p, const char* szLowerWord)
{
    for (; *szLowerWord != '\0'; ++p, ++szLowerWord)
    {
        if (ToLowerAscii(*p) != *szLowerWord)
        {
            return false;
        }
    }
    return true;
}

// "nan" stops after its three letters (a following "(...)" is not read);
// "inf" may go on to "infinity", but once its fourth letter is an 'i' the
// whole word must follow.
TokenResult ScanNanOrInfinity(const char* p, const char** ppEnd, double* pValue)
{
    if (StartsWithNoCase(p, "nan"))
    {
        *pValue = std::numeric_limits<double>::quiet_NaN();
        *ppEnd = p + 3;
        return TOKEN_NUMBER;
    }
    if (!StartsWithNoCase(p, "inf"))
    {
        return TOKEN_MISMATCH;
    }
    p += 3;
    if (ToLowerAscii(*p) == 'i')
    {
        if (!StartsWithNoCase(p, "inity"))
        {
            return TOKEN_MISMATCH;
        }
        p += 5;
    }
    *pValue = std::numeric_limits<double>::infinity();
    *ppEnd = p;
    return TOKEN_NUMBER;
}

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

// Lines up to this long, their zero included, are read in blocks; a longer
// one, far beyond any log line, is read a character at a time.
constexpr size_t BLOCK_LINE_MAX = 512;
// Bytes after the line's zero that step 1 may load: a number starts at the
// line's zero at the latest, and step 1 loads at most 18 bytes on from
// there (a sign, then 16 bytes of mask and the byte after the second one it
// finds), never before.
constexpr size_t BLOCK_PADDING = 32;
// The plain number step 1 takes: at most 6 integer digits and 8 decimals, so
// that with its point it ends inside one 16-byte mask, and its 14 digits at
// most leave the second eight of them two zeros at the end.
constexpr int BLOCK_INTEGER_DIGITS_MAX = 6;
constexpr int BLOCK_FRACTION_DIGITS_MAX = 8;
#ifdef M2Q_FAST_SCAN_SSE2

// The 16 bytes where a number starts, as digit values (a byte less '0'),
// and which of them are not digits: bit k for byte k, and bits 16 and up all
// set, so that a count of trailing zeros never runs past the 16 bytes.
struct DigitBlock
{
    __m128i digits;
    uint32_t nonDigits;
};

DigitBlock LoadDigitBlock(const char* p)
{
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i digits = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    // Unsigned, a digit's value is at most 9 and every other byte's more.
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits);
    return {digits, ~uint32_t(_mm_movemask_epi8(isDigit))};
}

// 16 bytes of ones, then 16 zeros: 16 bytes loaded from the (16 - k)-th on
// keep the first k bytes of a block.
alignas(16) const unsigned char BLOCK_LOW_BYTES[32] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

__m128i LoadLowBytes(unsigned cBytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(BLOCK_LOW_BYTES + 16 - cBytes));
}

// The first 16 digits of a plain number, cDigits of them with the point
// after cInteger and zeros after the last, as two integers of eight: the
// decimals moved down a byte onto the point and everything after them
// cleared; then neighbouring digits, pairs and fours joined by 16-bit
// multiply-adds (each sum stays below 10^4 * 9999 + 9999 < 2^31).
void ReadDigitHalves(const DigitBlock& block, unsigned cInteger, unsigned cDigits, double* pFirst,
                     double* pSecond)
{
    __m128i integerBytes = LoadLowBytes(cInteger);
    __m128i fractionBytes = _mm_andnot_si128(integerBytes, LoadLowBytes(cDigits));
    __m128i joined = _mm_or_si128(_mm_and_si128(block.digits, integerBytes),
                                  _mm_and_si128(_mm_srli_si128(block.digits, 1), fractionBytes));
    const __m128i TEN_ONE = _mm_set1_epi32(0x0001000a);
    __m128i zero = _mm_setzero_si128();
    __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(joined, zero), TEN_ONE),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(joined, zero), TEN_ONE));
    __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    __m128d halves = _mm_cvtepi32_pd(eights);
    *pFirst = _mm_cvtsd_f64(halves);
    *pSecond = _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
}

#else // no SSE2: the same from 64-bit words

// Eight bytes as one number, the first one lowest, in any byte order.
uint64_t LoadWord(const char* p)
{
    unsigned char ab[8];
    memcpy(ab, p, sizeof(ab));
    return uint64_t(ab[0]) | uint64_t(ab[1]) << 8 | uint64_t(ab[2]) << 16 | uint64_t(ab[3]) << 24 |
           uint64_t(ab[4]) << 32 | uint64_t(ab[5]) << 40 | uint64_t(ab[6]) << 48 |
           uint64_t(ab[7]) << 56;
}

// 0x80 in each byte of word that is not a decimal digit: its high half is
// not 3, or its low half is 10 or more. No step carries from one byte into
// the next.
uint64_t FlagNonDigitBytes(uint64_t word)
{
    const uint64_t ONES = 0x0101010101010101;
    uint64_t highHalves = (word & (0xf0 * ONES)) ^ (0x30 * ONES);
    uint64_t highNotThree =
        (((highHalves & (0x7f * ONES)) + 0x7f * ONES) | highHalves) & (0x80 * ONES);
    uint64_t lowAboveNine = ((word & (0x0f * ONES)) + 0x06 * ONES) & (0x10 * ONES);
    return highNotThree | (lowAboveNine << 3);
}

// Each byte's flag moved to bit k for byte k: the multiplier's terms put
// flag k at bit 56 + k and no two terms meet, so nothing carries.
uint32_t GatherByteFlags(uint64_t flags)
{
    return uint32_t(((flags >> 7) * 0x0102040810204080) >> 56);
}

struct DigitBlock
{
    const char* p;
    uint32_t nonDigits;
};

DigitBlock LoadDigitBlock(const char* p)
{
    return {p, GatherByteFlags(FlagNonDigitBytes(LoadWord(p))) |
                   GatherByteFlags(FlagNonDigitBytes(LoadWord(p + 8))) << 8 | 0xffff0000u};
}

// The first k bytes of a word, k up to 8.
uint64_t LowBytes(unsigned cBytes)
{
    return cBytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * cBytes)) - 1;
}

// The value of eight digit values 0 to 9, one a byte, the first one lowest:
// neighbouring digits, then pairs, then fours are joined by multiply-adds
// that never overflow their fields.
uint32_t JoinEightDigits(uint64_t digits)
{
    digits = digits * 10 + (digits >> 8);
    const uint64_t PAIRS = 0x000000ff000000ff;
    digits = (((digits & PAIRS) * (100 + (uint64_t(1) << 32) * 1000000)) +
              (((digits >> 16) & PAIRS) * (1 + (uint64_t(1) << 32) * 10000))) >>
             32;
    return uint32_t(digits);
}

// As the SSE2 way, from three words: the first eight bytes, the same one
// byte on (the decimals moved down onto the point) and the eight after them.
// The digit values come by xor, which no borrow crosses.
void ReadDigitHalves(const DigitBlock& block, unsigned cInteger, unsigned cDigits, double* pFirst,
                     double* pSecond)
{
    const uint64_t ASCII_ZEROS = 0x3030303030303030;
    uint64_t integerBytes = LowBytes(cInteger);
    uint64_t joined = (LoadWord(block.p) & integerBytes) | (LoadWord(block.p + 1) & ~integerBytes);
    *pFirst = double(JoinEightDigits((joined ^ ASCII_ZEROS) & LowBytes(cDigits)));
    unsigned cSecond = cDigits > 8 ? cDigits - 8 : 0;
    *pSecond = double(JoinEightDigits((LoadWord(block.p + 9) ^ ASCII_ZEROS) & LowBytes(cSecond)));
}

#endif

// The value of a plain number from its first 16 digits, split as above:
// D / 10^m, with D an integer below 2^53 and m <= 22, both exact doubles, so
// the one division is correctly rounded, and D / 10^m is w / 10^d. Up to 8
// digits D is the first half and m = 8 - cInteger. With more (14 at most),
// the second half ends in two zeros at least: D = first * 10^6 + second /
// 100, both steps exact below 10^14, and m = 14 - cInteger.
double ReadPlainValue(const DigitBlock& block, unsigned cInteger, unsigned cDigits)
{
    double first;
    double second;
    ReadDigitHalves(block, cInteger, cDigits, &first, &second);
    if (cDigits <= 8)
    {
        return first / EXACT_POWERS_OF_TEN[8 - cInteger];
    }
    return (first * 1e6 + second / 100) / EXACT_POWERS_OF_TEN[14 - cInteger];
}

// Which layouts step 1 takes, by whether the number starts with '0', its
// integer digits (a mask gives 0 to 16) and its length with the point (to
// 17): 1 to 6 digits before the point, 1 to 8 after it, and no needless
// leading zero.
struct PlainLayouts
{
    bool ab[2][17][18];
};

constexpr PlainLayouts MakePlainLayouts()
{
    PlainLayouts layouts = {};
    for (int iZero = 0; iZero < 2; ++iZero)
    {
        for (int cInteger = 1; cInteger <= BLOCK_INTEGER_DIGITS_MAX; ++cInteger)
        {
            for (int cFraction = 1; cFraction <= BLOCK_FRACTION_DIGITS_MAX; ++cFraction)
            {
                layouts.ab[iZero][cInteger][cInteger + 1 + cFraction] = iZero == 0 || cInteger == 1;
            }
        }
    }
    return layouts;
}

constexpr PlainLayouts PLAIN_LAYOUTS = MakePlainLayouts();

// Step 1 at p, the number's place in the padded copy of the line: the plain
// decimal alone, as step 2 would read it. Returns where it ends in the copy,
// or null for any other text.
inline const char* ScanPlainDecimalInBlock(const char* p, ScannedNumber* pNumber, double* pValue)
{
    unsigned cbSign = *p == '-' ? 1 : 0;
    const char* q = p + cbSign;
    DigitBlock block = LoadDigitBlock(q);
    uint32_t nonDigits = block.nonDigits;
    unsigned cInteger = unsigned(LowestSetBit(nonDigits));
    // The next byte that is not a digit, after the one that ends the integer.
    unsigned cbNumber = unsigned(LowestSetBit(nonDigits & (nonDigits - 1)));
    unsigned cFraction = cbNumber - cInteger - 1;
    // One test of all the conditions, each evaluated without a branch: the
    // layout, the point, and no exponent ('e' or 'E') after the decimals.
    bool bPlain = PLAIN_LAYOUTS.ab[q[0] == '0'][cInteger][cbNumber] & (q[cInteger] == '.') &
                  ((q[cbNumber] | 0x20) != 'e');
    if (!bPlain)
    {
        return nullptr;
    }
    *pValue = DoubleOfBits(BitsOfDouble(ReadPlainValue(block, cInteger, cInteger + cFraction)) |
                           uint64_t(cbSign) << 63);
    pNumber->cIntegerDigits = int(cInteger);
    pNumber->cFractionDigits = int(cFraction);
    return q + cbNumber;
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

// The scan of a line that stands in acBlock with BLOCK_PADDING readable
// bytes after its zero, a copy of szLine or szLine itself: every number is
// tried by step 1 there first; the other steps read the line, out of line.
int ScanLineInBlocks(const char* szLine, const char* acBlock, double* adValues,
                     ScannedNumber* aNumbers, int cNumbers)
{
    size_t iPos = 0;
    for (int i = 0;;)
    {
        ScannedNumber* pNumber = &aNumbers[i];
        pNumber->pBegin = szLine + iPos;
        const char* pEnd = ScanPlainDecimalInBlock(acBlock + iPos, pNumber, &adValues[i]);
        if (pEnd != nullptr)
        {
            iPos = size_t(pEnd - acBlock);
            pNumber->pEnd = szLine + iPos;
        }
        else
        {
            TokenResult result = ScanNumberCharByChar(szLine + iPos, pNumber, &adValues[i]);
            if (result == TOKEN_END)
            {
                return i == 0 ? EOF : i;
            }
            if (result == TOKEN_MISMATCH)
            {
                return i;
            }
            iPos = size_t(pNumber->pEnd - szLine);
        }
        if (++i == cNumbers)
        {
            return cNumbers;
        }
        // The separator must follow the number directly.
        if (acBlock[iPos] != ';')
        {
            return i;
        }
        ++iPos;
    }
}

// The scan of any line a character at a time, steps 2 to 6.
int ScanLineCharByChar(const char* szLine, double* adValues, ScannedNumber* aNumbers, int cNumbers)
{
    const char* p = szLine;
    for (int i = 0; i < cNumbers; ++i)
    {
        if (i > 0)
        {
            if (*p != ';')
            {
                return i;
            }
            ++p;
        }
        ScannedNumber* pNumber = &aNumbers[i];
        pNumber->pBegin = p;
        TokenResult result = ScanNumberCharByChar(p, pNumber, &adValues[i]);
        if (result == TOKEN_END)
        {
            return i == 0 ? EOF : i;
        }
        if (result == TOKEN_MISMATCH)
        {
            return i;
        }
        p = pNumber->pEnd;
    }
    return cNumbers;
}

} // namespace

int ScanSemicolonNumbersWithTexts(const char* szLine, double* adValues, ScannedNumber* aNumbers,
                                  int cNumbers)
{
    if (cNumbers <= 0)
    {
        return cNumbers;
    }
    size_t cbLine = strlen(szLine) + 1;
    if (cbLine > BLOCK_LINE_MAX)
    {
        return ScanLineCharByChar(szLine, adValues, aNumbers, cNumbers);
    }
    // The zeros after the copy stand for nothing the scan takes: the line
    // ends at the first of them.
    char acBlock[BLOCK_LINE_MAX + BLOCK_PADDING];
    memcpy(acBlock, szLine, cbLine);
    memset(acBlock + cbLine, 0, BLOCK_PADDING);
    return ScanLineInBlocks(szLine, acBlock, adValues, aNumbers, cNumbers);
}

int ScanSemicolonNumbersInPlace(const char* szLine, double* adValues, ScannedNumber* aNumbers,
                                int cNumbers)
{
    static_assert(BLOCK_PADDING <= SCAN_LINE_SLACK, "step 1 loads no further than the slack");
    if (cNumbers <= 0)
    {
        return cNumbers;
    }
    // What lies after the zero is never taken for the line: step 1 ends a
    // number at its first non-digit at the latest, and the zero is one.
    return ScanLineInBlocks(szLine, szLine, adValues, aNumbers, cNumbers);
}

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
// M2Q_PORTABLE_KERNELS defined as one test build does, on 64-bit words
// (DigitBlock.h). Step 1 and the loop over a line's numbers are here;
// steps 2 and 3 in FastScanPlainDecimal.cpp, 4 in FastScanNanInfinity.cpp,
// 5 in FastScanDecimal.cpp and 6 in FastScanHex.cpp.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#include "FastLineScan.h"

#include <cstdio>
#include <cstring>

#include "DigitBlock.h"
#include "DoubleBits.h"
#include "FastScanSteps.h"
#include "LowestSetBit.h"

namespace m2q
{

namespace
{

using namespace fastscan;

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
#if defined(M2Q_FAST_NO_DIGIT_BLOCK)
    return ScanLineCharByChar(szLine, adValues, aNumbers, cNumbers);
#endif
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
#if defined(M2Q_FAST_NO_DIGIT_BLOCK)
    return ScanLineCharByChar(szLine, adValues, aNumbers, cNumbers);
#else
    return ScanLineInBlocks(szLine, szLine, adValues, aNumbers, cNumbers);
#endif
}

} // namespace m2q

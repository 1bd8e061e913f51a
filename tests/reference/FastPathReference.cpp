/*
 * Runs the fast scan and conversion beside the C library's sscanf and snprintf, and makes the
 * random input for comparing them. The scan wrappers start from the caller's values and leave
 * fields that were not read as they stood, so leftovers can be compared too. Probes of the running
 * sscanf decide which lines to leave out and how exactly values must agree. The generators draw
 * from the caller's engine and keep no state of their own, so each result depends on the draws
 * made before it.
 */
#include "FastPathReference.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "FastLineScan.h"
#include "PositionConversionInternal.h"

namespace m2q
{

// The plain path's own scan, through a record laid out as the array, so
// that fields past the count keep what the caller put there.
int ScanWithSscanf(const char* szLine, double* a, int cNumbers)
{
    static_assert(sizeof(PositionRecord) == POSITION_FIELDS_FULL * sizeof(double),
                  "the record is eleven doubles in line order");
    PositionRecord record = {};
    // The caller's values go in first, so a field the scan does not reach comes back unchanged.
    // With cNumbers 9, the record's last two fields stay zero and a[9] and a[10] are not touched;
    // more than 11 would overrun the record.
    memcpy(&record, a, size_t(cNumbers) * sizeof(double));
    int cStored = ScanPositionLayout(szLine, cNumbers, &record);
    memcpy(a, &record, size_t(cNumbers) * sizeof(double));
    return cStored;
}

std::string WithSlackAfter(const std::string& strLine)
{
    // c_str() cuts the text at its first zero, and the added string makes the ending zero a
    // counted character. Each round of the loop then adds 6 characters until the slack behind that
    // zero is full: with a slack of 8, "1;2\n" would grow from 5 to 11 to 17, past the 13 needed.
    std::string strRoom = strLine.c_str() + std::string(1, '\0');
    while (strRoom.size() < strlen(strLine.c_str()) + 1 + SCAN_LINE_SLACK)
    {
        strRoom += "7;7.5;";
    }
    return strRoom;
}

int ScanSemicolonNumbers(const char* szLine, double* adValues, int cNumbers)
{
    double adInPlace[POSITION_FIELDS_FULL];
    // Both scans must start from the same old values, as the comparison below also covers fields
    // that neither of them stored.
    memcpy(adInPlace, adValues, size_t(cNumbers) * sizeof(double));
    ScannedNumber aNumbers[POSITION_FIELDS_FULL];
    ScannedNumber aInPlace[POSITION_FIELDS_FULL];
    int cStored = ScanSemicolonNumbersWithTexts(szLine, adValues, aNumbers, cNumbers);
    std::string strRoom = WithSlackAfter(szLine);
    int cInPlace = ScanSemicolonNumbersInPlace(strRoom.c_str(), adInPlace, aInPlace, cNumbers);
    // Comparing bytes lets equal NaNs match and tells 0.0 from -0.0, which == would not.
    if (cInPlace != cStored || memcmp(adInPlace, adValues, size_t(cNumbers) * sizeof(double)) != 0)
    {
        return SCAN_ROADS_DIFFER;
    }
    for (int i = 0; i < cStored; ++i)
    {
        // The two scans point into different buffers, so positions are compared as offsets from
        // the start of each line.
        if (aInPlace[i].pBegin - strRoom.c_str() != aNumbers[i].pBegin - szLine ||
            aInPlace[i].pEnd - strRoom.c_str() != aNumbers[i].pEnd - szLine ||
            aInPlace[i].cIntegerDigits != aNumbers[i].cIntegerDigits ||
            aInPlace[i].cFractionDigits != aNumbers[i].cFractionDigits)
        {
            return SCAN_ROADS_DIFFER;
        }
    }
    return cStored;
}

void ConvertPositionLineFastInPlace(ConversionState* pState, FastConversionState* pFast,
                                    const char* szLine, FILE* pFileOut)
{
    std::string strRoom = WithSlackAfter(szLine);
    char acLine[POSITION_LINE_TEXT_MAX];
    int cchLine = ConvertPositionLineFastTextInPlace(pState, pFast, strRoom.c_str(), acLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return;
    }
    fwrite(acLine, 1, size_t(cchLine), pFileOut);
}

std::string FormatWithPrintf(double value, int cDecimals)
{
    // The largest double has 309 digits before the point; with sign, point and ending zero, 88
    // decimals still fit, and snprintf cuts what goes beyond.
    char acText[400];
    snprintf(acText, sizeof(acText), "%.*f", cDecimals, value);
    std::string strText = acText;
    // A NaN's sign shows in no comparison with zero, hence signbit; the look at the first
    // character avoids a second '-' where the runtime wrote one.
    if (std::isnan(value) && std::signbit(value) && strText[0] != '-')
    {
        strText = "-" + strText;
    }
    return strText;
}

namespace
{

bool ScansHexLikeGlibc()
{
    double value = 0.0;
    bool bNoDigitsRefused = sscanf("0xp1", "%lf", &value) == 0;
    // The 8 is the 14th hexadecimal digit after the point, half a unit of the last place; only the
    // far 1 lifts the value above the tie. A reader that drops it rounds to even and gets 1.0.
    bool bStickyRounded =
        sscanf("0x1.000000000000080000001p0", "%lf", &value) == 1 && value == 0x1.0000000000001p0;
    return bNoDigitsRefused && bStickyRounded;
}

bool RoundsLargeDecimalsOnce()
{
    double value = 0.0;
    // 2^53 + 1 lies halfway between ...992 and ...994, and the tiny decimal part decides for the
    // upper one. Rounding the integer part first would give ...992.
    return sscanf("9007199254740993.0000000000000000000001", "%lf", &value) == 1 &&
           value == 9007199254740994.0;
}

bool HasHexPrefix(const std::string& strLine)
{
    return strLine.find("0x") != std::string::npos || strLine.find("0X") != std::string::npos;
}

// A run of 16 digits or more with a decimal point after it.
bool HasLargeNumberWithDecimals(const std::string& strLine)
{
    size_t cRun = 0;
    for (char ch : strLine)
    {
        // The point is tested before the run is reset by it. 2^53 has 16 digits, so a shorter
        // integer part is below it; leading zeros count as well, which only leaves out a few more
        // lines.
        if (ch == '.' && cRun >= 16)
        {
            return true;
        }
        cRun = (ch >= '0' && ch <= '9') ? cRun + 1 : 0;
    }
    return false;
}

} // namespace

bool ReferenceDiffersFromGlibcOn(const std::string& strLine)
{
    static const bool bHexLikeGlibc = ScansHexLikeGlibc();
    static const bool bLargeLikeGlibc = RoundsLargeDecimalsOnce();
    return (!bHexLikeGlibc && HasHexPrefix(strLine)) ||
           (!bLargeLikeGlibc && HasLargeNumberWithDecimals(strLine));
}

uint64_t BitsOf(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool ReferenceRoundsDecimalsCorrectly()
{
    static const bool bCorrect = []()
    {
        double value = 0.0;
        // The constant's 17 digits single out one double, and the compiler converts it, so the
        // runtime's sscanf is not measured against itself.
        return sscanf("8.35335801", "%lf", &value) == 1 && value == 8.3533580099999991;
    }();
    return bCorrect;
}

bool SameScannedValue(double reference, double fast)
{
    if (BitsOf(reference) == BitsOf(fast))
    {
        return true;
    }
    // nextafter reaches fast only when it is at most one step away. A NaN in fast fails the
    // comparison, and isfinite keeps an infinite reference from matching the largest finite
    // double.
    return !ReferenceRoundsDecimalsCorrectly() && std::isfinite(reference) &&
           (std::nextafter(reference, fast) == fast);
}

namespace
{

// The engine's raw output is the same with every standard library; the
// distributions of <random> are not, so none is used.
uint64_t Below(std::mt19937_64* pRng, uint64_t n)
{
    // Gives 0 to n - 1; n must not be zero.
    return (*pRng)() % n;
}

char Pick(std::mt19937_64* pRng, const char* szChars)
{
    return szChars[Below(pRng, strlen(szChars))];
}

std::string Digits(std::mt19937_64* pRng, int cDigits)
{
    std::string str;
    for (int i = 0; i < cDigits; ++i)
    {
        str += char('0' + Below(pRng, 10));
    }
    return str;
}

std::string HexDigits(std::mt19937_64* pRng, int cDigits)
{
    std::string str;
    for (int i = 0; i < cDigits; ++i)
    {
        str += Pick(pRng, "0123456789abcdefABCDEF");
    }
    return str;
}

std::string Sign(std::mt19937_64* pRng)
{
    switch (Below(pRng, 6))
    {
    case 0:
        return "-";
    case 1:
        return "+";
    default:
        return "";
    }
}

// Digits around a decimal point, or none on one side.
std::string Mantissa(std::mt19937_64* pRng, int cMaxDigits)
{
    std::string strInteger = Digits(pRng, int(Below(pRng, cMaxDigits + 1)));
    std::string strFraction = Digits(pRng, int(Below(pRng, cMaxDigits + 1)));
    switch (Below(pRng, 4))
    {
    case 0:
        return strInteger.empty() ? "0" : strInteger;
    case 1:
        return strInteger + ".";
    default:
        return strInteger + "." + strFraction;
    }
}

// An exponent, perhaps without digits, perhaps far out of range.
std::string Exponent(std::mt19937_64* pRng, char chMarker)
{
    // The shift to upper case works only for a lower case marker, as 'e' to 'E'.
    std::string str(1, Below(pRng, 2) == 0 ? chMarker : char(chMarker - 'a' + 'A'));
    str += Sign(pRng);
    switch (Below(pRng, 5))
    {
    case 0:
        return str;
    case 1:
        return str + Digits(pRng, 3 + int(Below(pRng, 25)));
    default:
        return str + Digits(pRng, 1 + int(Below(pRng, 3)));
    }
}

// Halfway between two doubles: 2^53 + an odd number, and its neighbours.
std::string Midpoint(std::mt19937_64* pRng)
{
    // From 2^53 to 2^54 doubles are 2 apart, so each odd integer is a tie. A draw of 0 gives
    // 9007199254740993; the text with decimals after it must round up to ...994, and
    // ...992.9999999999999999999999 down to ...992.
    uint64_t n = (uint64_t(1) << 53) + (Below(pRng, 1000000) * 2 + 1);
    std::string str = std::to_string(n);
    switch (Below(pRng, 3))
    {
    case 0:
        return str;
    case 1:
        return str + ".0000000000000000000001";
    default:
        return std::to_string(n - 1) + ".9999999999999999999999";
    }
}

std::string Everyday(std::mt19937_64* pRng)
{
    return Sign(pRng) + Digits(pRng, 1 + int(Below(pRng, 3))) + "." +
           Digits(pRng, int(Below(pRng, 10)));
}

std::string Number(std::mt19937_64* pRng)
{
    // Several entries sit in pairs around a limit: 2.4703282292062327e-324 is just under half the
    // smallest double and rounds to zero, the one ending in 8 rounds up to it;
    // 1.7976931348623159e308 is past the largest double.
    static const char* const SPECIALS[] = {"inf",
                                           "INF",
                                           "-Inf",
                                           "infinity",
                                           "Infinity",
                                           "infin",
                                           "infx",
                                           "nan",
                                           "NaN",
                                           "-nan",
                                           "nan(123)",
                                           "na",
                                           "n",
                                           "i",
                                           "4.9e-324",
                                           "2.4703282292062327e-324",
                                           "2.4703282292062328e-324",
                                           "1e-320",
                                           "2.2250738585072011e-308",
                                           "1.7976931348623157e308",
                                           "1.7976931348623159e308",
                                           "0x",
                                           "0x.",
                                           "0xp1",
                                           "0x.p1",
                                           "-0x",
                                           ".",
                                           "-",
                                           "+",
                                           "e5",
                                           "1e",
                                           "1e+",
                                           "0e",
                                           "1.5.3",
                                           "1e5e3"};
    // Draws 7 to 15 fall to the default, so nine numbers in sixteen are ordinary.
    switch (Below(pRng, 16))
    {
    case 0:
        return SPECIALS[Below(pRng, sizeof(SPECIALS) / sizeof(SPECIALS[0]))];
    case 1:
        return Sign(pRng) + Mantissa(pRng, 30);
    case 2:
    case 3:
        return Sign(pRng) + Mantissa(pRng, 4) + Exponent(pRng, 'e');
    case 4:
        return Sign(pRng) + "0" + Pick(pRng, "xX") + HexDigits(pRng, int(Below(pRng, 18))) +
               (Below(pRng, 2) == 0 ? "." + HexDigits(pRng, int(Below(pRng, 18))) : "") +
               (Below(pRng, 2) == 0 ? Exponent(pRng, 'p') : "");
    case 5:
        return Sign(pRng) + Midpoint(pRng);
    case 6:
        // Two digits after "e-3" make exponents from -300 to -399, which spans the smallest normal
        // doubles, the subnormal ones and underflow to zero.
        return Sign(pRng) + "0.000" + Digits(pRng, 1 + int(Below(pRng, 20))) + "e-3" +
               Digits(pRng, 2);
    default:
        return Everyday(pRng);
    }
}

std::string Separator(std::mt19937_64* pRng)
{
    static const char* const ODD_SEPARATORS[] = {" ;", ",", ";;", "; ", ";\t", ":", "", "\n;"};
    if (Below(pRng, 12) != 0)
    {
        return ";";
    }
    return ODD_SEPARATORS[Below(pRng, sizeof(ODD_SEPARATORS) / sizeof(ODD_SEPARATORS[0]))];
}

std::string Garbage(std::mt19937_64* pRng)
{
    std::string str;
    int cChars = 1 + int(Below(pRng, 6));
    for (int i = 0; i < cChars; ++i)
    {
        str += Pick(pRng, " \t\v\f\r\n;,.:eExXpP+-0123456789naifINAF()\x7f\xa0\x85\xff");
    }
    return str;
}

} // namespace

std::string MakeTrickyLine(std::mt19937_64* pRng)
{
    std::string strLine;
    // 1 to 13 tokens give lines with too few numbers for either layout as well as lines with more
    // than 11.
    int cTokens = 1 + int(Below(pRng, 13));
    for (int i = 0; i < cTokens; ++i)
    {
        if (i > 0)
        {
            strLine += Separator(pRng);
        }
        if (Below(pRng, 8) == 0)
        {
            strLine += Pick(pRng, " \t\v\f\r");
        }
        strLine += Below(pRng, 40) == 0 ? Garbage(pRng) : Number(pRng);
    }
    static const char* const ENDINGS[] = {"\n", "\n", "\n", "\r\n", "", ";\n", " text\n", ";x"};
    strLine += ENDINGS[Below(pRng, sizeof(ENDINGS) / sizeof(ENDINGS[0]))];
    return strLine;
}

double MakeTrickyDouble(std::mt19937_64* pRng, int cDecimals)
{
    uint64_t raw = (*pRng)();
    switch (Below(pRng, 6))
    {
    case 0:
    {
        double value;
        // Any bit pattern may come out, so callers must expect NaNs, infinities and subnormal
        // values.
        memcpy(&value, &raw, sizeof(value));
        return value;
    }
    case 1:
    {
        // Exactly halfway at cDecimals: an odd multiple of 2^-(cDecimals+1)
        // and more, as 10^-d = 2^-d * 5^-d.
        double tie = std::ldexp(double((raw >> 20) | 1), -(cDecimals + 1 + int(Below(pRng, 4))));
        // With cDecimals 2, an odd factor of 5 and a draw of 0, tie is 5 / 8 = 0.625, halfway
        // between 0.62 and 0.63. Its neighbours must round to different sides, and the factor's 44
        // bits fit a double exactly.
        switch (Below(pRng, 3))
        {
        case 0:
            return tie;
        case 1:
            return std::nextafter(tie, 0.0);
        default:
            return -std::nextafter(tie, 1e300);
        }
    }
    case 2:
        // Shifting by 11 leaves 53 bits, which a double holds without rounding.
        return std::ldexp(double(raw >> 11), -int(Below(pRng, 120)));
    case 3:
        return double(int64_t(raw % 2000000000) - 1000000000) / 1e4;
    default:
        // The product with 2^-53 lies in 0 to below 1, so the result is centred on zero and
        // reaches up to half of 10^11 in size.
        return (double(raw >> 11) * 0x1p-53 - 0.5) * std::pow(10.0, double(Below(pRng, 12)));
    }
}

} // namespace m2q

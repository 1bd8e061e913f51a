// What the fast scan's steps share, each step in a file of its own (the
// steps are told in FastLineScan.cpp): how a number's read ends, the exact
// powers of ten, the C locale's character classes and the steps that other
// steps call.
#ifndef FASTSCANSTEPS_H
#define FASTSCANSTEPS_H

#include <charconv>
#include <cstdint>

#include "FastLineScan.h"

namespace m2q
{

namespace fastscan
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
inline constexpr double EXACT_POWERS_OF_TEN[EXACT_POWER_MAX + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// An exponent this large is out of range whatever the mantissa; saturating
// there keeps the exponent arithmetic inside int.
constexpr int EXPONENT_SATURATION = 100000000;

// The C locale's white space, which is all the scan skips.
inline bool IsScanSpace(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

inline bool IsDecimalDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

inline bool IsHexDigit(char ch)
{
    return IsDecimalDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

inline char ToLowerAscii(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
}

// Step 2, a character at a time, and steps 3 to 6 after it when it does not
// take the number: what step 1 leaves. Out of line, so that step 1's loop
// stays small.
TokenResult ScanNumberCharByChar(const char* p, ScannedNumber* pNumber, double* pValue);

// Step 4.
// "nan" stops after its three letters (a following "(...)" is not read);
// "inf" may go on to "infinity", but once its fourth letter is an 'i' the
// whole word must follow.
TokenResult ScanNanOrInfinity(const char* p, const char** ppEnd, double* pValue);

// Steps 5 and 6 share the collection of a number's characters, its exponent
// and the exact conversion of what the quick ways cannot take.
// The scan takes characters greedily as long as they can still belong to a
// number and never gives any back: a dangling exponent ("1e", "1e+", "0x1p")
// is taken from the line even though the conversion then ignores it.
const char* CollectNumberChars(const char* p, bool bHex);

// Reads the exponent that may stand at p, before pEnd: the marker letter, an
// optional sign and at least one digit. Returns where the number really ends,
// p itself when the exponent has no digits.
const char* ReadExponent(const char* p, const char* pEnd, int* pExponent);

// For what the quick path cannot do exactly: [pBegin, pEnd) is the number
// without its sign or "0x", digits with at most one point and an exponent
// with digits, which from_chars reads whole. bLarge tells which way an
// out-of-range value went, to infinity or to zero.
double ConvertExactly(const char* pBegin, const char* pEnd, std::chars_format fmt, bool bLarge);

// Step 5.
// Converts the unsigned decimal number collected in [pBegin, pEnd).
// False when it holds no digit, which the scan reports as a mismatch.
bool ConvertDecimal(const char* pBegin, const char* pEnd, double* pValue);

// Step 6.
// Converts the unsigned hexadecimal number collected after its "0x".
// Without a hexadecimal digit the number is the "0" before the 'x'.
bool ConvertHex(const char* pBegin, const char* pEnd, double* pValue);

} // namespace fastscan

} // namespace m2q

#endif // FASTSCANSTEPS_H

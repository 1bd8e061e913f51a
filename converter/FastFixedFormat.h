// Fast fixed-point text of doubles, byte for byte what printf's "%.Nf" writes
// in the C locale for 0 to 9 decimals: exact digits rounded half to even, a
// '-' on every value with the sign bit set (negative zero too). Infinities
// are "inf" and "-inf"; a NaN is "nan", or "-nan" with the sign bit set, on
// every system (some runtimes drop the NaN's sign).
#ifndef FASTFIXEDFORMAT_H
#define FASTFIXEDFORMAT_H

#include <cstdint>

enum
{
    FIXED_DECIMALS_MAX = 9,
    // A sign, the 309 integer digits of the largest double, the point and
    // the decimals; no terminating zero is written.
    FIXED_TEXT_MAX = 1 + 309 + 1 + FIXED_DECIMALS_MAX
};

// The last value written through it, with its text, for a place where
// values repeat from one line to the next. Zero-filled, it holds nothing.
enum
{
    FIXED_MEMO_TEXT_MAX = 24
};
struct FixedTextMemo
{
    uint64_t bits;
    int cDecimals;
    int cbText;
    char acText[FIXED_MEMO_TEXT_MAX];
};

// Writes value with cDecimals decimals (0 to FIXED_DECIMALS_MAX) at pOut,
// which must have room for FIXED_TEXT_MAX characters. Returns the end of the
// text written.
char* FormatFixed(char* pOut, double value, int cDecimals);

// The same, taking the text from pMemo when value and cDecimals are those
// of the last call with it, and keeping the new text in it otherwise.
char* FormatFixedRemembered(char* pOut, double value, int cDecimals, FixedTextMemo* pMemo);

// Writes cValues values, value i with acDecimals[i] decimals through
// aMemos[i] (no memo when aMemos is null), each followed by chSeparator and
// the last by chLast. pOut must have room for cValues * (FIXED_TEXT_MAX + 1)
// characters. Returns the end of the text.
char* FormatFixedRow(char* pOut, const double* adValues, const int* acDecimals, int cValues,
                     FixedTextMemo* aMemos, char chSeparator, char chLast);

#endif // FASTFIXEDFORMAT_H

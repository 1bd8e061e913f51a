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

enum
{
    FIXED_MEMO_TEXT_MAX = 24,
    FIXED_ROW_VALUES_MAX = 32,
    FIXED_ROW_TEXT_MAX = FIXED_ROW_VALUES_MAX * (FIXED_TEXT_MAX + 1)
};

// Where a value of the last row stands in that row's text.
struct FixedTextMemo
{
    uint64_t bits;
    int cDecimals;
    int iText;
    int cbText; // 0: nothing to copy
};

// Rows of values written one after another, as the lines of a file, where a
// value often repeats the one above it: its text is then copied from the
// last row instead of being made again. The rows take turns in two buffers,
// so that a copy never reads text just written, which the processor could
// not hand over from its pending stores. Zero-filled, it remembers nothing.
struct FixedRowText
{
    FixedTextMemo aMemos[FIXED_ROW_VALUES_MAX];
    int iLastRow;
    // Whole memo-sized copies may read past the last text of a row.
    char aacRows[2][FIXED_ROW_TEXT_MAX + FIXED_MEMO_TEXT_MAX];
};

// Writes value with cDecimals decimals (0 to FIXED_DECIMALS_MAX) at pOut,
// which must have room for FIXED_TEXT_MAX characters. Returns the end of the
// text written.
char* FormatFixed(char* pOut, double value, int cDecimals);

// Writes cValues values, value i with acDecimals[i] decimals, each followed
// by chSeparator and the last by chLast. pOut must have room for
// cValues * (FIXED_TEXT_MAX + 1) characters. Returns the end of the text.
char* FormatFixedRow(char* pOut, const double* adValues, const int* acDecimals, int cValues,
                     char chSeparator, char chLast);

// The same for the next row of pRowText, at most FIXED_ROW_VALUES_MAX values
// (none are written otherwise): sets *ppText to the row's text, which stays
// valid through the next call too, and returns its length.
int FormatFixedRowRemembered(FixedRowText* pRowText, const double* adValues, const int* acDecimals,
                             int cValues, char chSeparator, char chLast, const char** ppText);

#endif // FASTFIXEDFORMAT_H

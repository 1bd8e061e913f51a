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
    FIXED_ROW_VALUES_MAX = 32
};

// The text of one value, made beforehand, e.g. from the characters it was
// read from.
enum
{
    FIXED_KNOWN_TEXT_SIZE = 32
};
struct FixedKnownText
{
    uint64_t bits;
    int cDecimals;
    int cbText; // 0: none
    char acText[FIXED_KNOWN_TEXT_SIZE];
};

// The last text written at one place of a row, with the value's bits and
// its decimals plus one (0: empty).
struct FixedTextMemo
{
    uint64_t bits;
    int iKey;
    int cbText;
    char acText[FIXED_MEMO_TEXT_MAX];
};

// Rows of values written one after another, as the lines of a file, where a
// value often repeats the one above it: its text is then copied instead of
// being made again. Zero-filled, it remembers nothing.
struct FixedRowText
{
    FixedTextMemo aMemos[FIXED_ROW_VALUES_MAX];
};

// Makes *pKnown the text of value with cDecimals decimals out of the plain
// decimal it was read from, at pText: an optional '-', cIntegerDigits digits,
// a point and cFractionDigits digits. value must be the double nearest that
// decimal. False, and no text kept, where the decimal's own digits are not
// sure to be the value's text.
bool TakeFixedTextOfDecimal(FixedKnownText* pKnown, double value, const char* pText,
                            int cIntegerDigits, int cFractionDigits, int cDecimals);

// Writes the next row of pRowText: cValues values (at most
// FIXED_ROW_VALUES_MAX, none are written otherwise), value i with
// acDecimals[i] decimals (0 to FIXED_DECIMALS_MAX), each followed by
// chSeparator and the last by chLast. pOut must have room for
// cValues * (FIXED_TEXT_MAX + 1) characters. aKnown, if not null, holds a
// text for each value that is used when made for its bits and decimals.
// Returns the end of the text.
char* FormatFixedRowRemembered(FixedRowText* pRowText, char* pOut, const double* adValues,
                               const int* acDecimals, int cValues, char chSeparator, char chLast,
                               const FixedKnownText* aKnown);

#endif // FASTFIXEDFORMAT_H

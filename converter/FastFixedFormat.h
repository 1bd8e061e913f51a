// Fast fixed-point text of doubles, byte for byte what printf's "%.Nf" writes
// in the C locale for 0 to 9 decimals: exact digits rounded half to even, a
// '-' on every value with the sign bit set (negative zero too). Infinities
// are "inf" and "-inf"; a NaN is "nan", or "-nan" with the sign bit set, on
// every system (some runtimes drop the NaN's sign).
#ifndef FASTFIXEDFORMAT_H
#define FASTFIXEDFORMAT_H

enum
{
    FIXED_DECIMALS_MAX = 9,
    // A sign, the 309 integer digits of the largest double, the point and
    // the decimals; no terminating zero is written.
    FIXED_TEXT_MAX = 1 + 309 + 1 + FIXED_DECIMALS_MAX
};

// Writes value with cDecimals decimals (0 to FIXED_DECIMALS_MAX) at pOut,
// which must have room for FIXED_TEXT_MAX characters. Returns the end of the
// text written.
char* FormatFixed(char* pOut, double value, int cDecimals);

#endif // FASTFIXEDFORMAT_H

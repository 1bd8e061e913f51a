// The fixed-point text with its decimals chosen when running: the line
// conversion makes its constants' texts and a line's text from its columns,
// and the tests, fuzzers and benchmark check it against printf.
#ifndef FASTFIXEDFORMATINTERNAL_H
#define FASTFIXEDFORMATINTERNAL_H

#include "FastFixedFormat.h"

namespace m2q
{

// Writes value with cDecimals decimals (0 to FIXED_DECIMALS_MAX) at pOut,
// which must have room for FIXED_TEXT_MAX characters. Returns the end of the
// text written.
char* FormatFixed(char* pOut, double value, int cDecimals);

// Writes cValues values, value i with acDecimals[i] decimals, each followed
// by chSeparator and the last by chLast.
char* FormatFixedRow(char* pOut, const double* adValues, const int* acDecimals, int cValues,
                     char chSeparator, char chLast);

} // namespace m2q

#endif // FASTFIXEDFORMATINTERNAL_H

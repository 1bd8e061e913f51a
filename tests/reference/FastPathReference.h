// What the fast path is checked against: the standard library's formatted
// input and output, as the plain conversion uses them, and generators of
// tricky log lines and doubles for differential runs.
#ifndef FASTPATHREFERENCE_H
#define FASTPATHREFERENCE_H

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "PositionConversionInternal.h"

namespace m2q
{

// sscanf with "%lf;%lf;..." of 11 or 9 numbers (cNumbers), as the plain path.
int ScanWithSscanf(const char* szLine, double* adValues, int cNumbers);

// The fast scan of as many numbers, where they stood left aside: of the
// line alone, and of the line read in place with its slack full of numbers
// that must not count. SCAN_ROADS_DIFFER when the two differ in anything.
enum
{
    SCAN_ROADS_DIFFER = -100
};
int ScanSemicolonNumbers(const char* szLine, double* adValues, int cNumbers);

// The line as the log reader leaves it: its zero, then the fast scan's
// slack, here full of digits and separators, which must not count.
std::string WithSlackAfter(const std::string& strLine);

// The fast conversion of a line as ConvertPositionLineFast does it, but
// from a buffer with slack after the line, read in place.
void ConvertPositionLineFastInPlace(ConversionState* pState, FastConversionState* pFast,
                                    const char* szLine, FILE* pFileOut);

// snprintf with "%.Nf". A NaN with the sign bit set is given a '-' where the
// runtime drops it: that is the form the fast path writes everywhere.
std::string FormatWithPrintf(double value, int cDecimals);

// Whether this runtime's sscanf is known to read the line differently from
// glibc's, whose results the fast path gives on every system: MinGW's reads
// "0xp1" as 0, drops the sticky bits of long hexadecimal mantissas, and
// rounds numbers of 2^53 and more that have decimals twice. Differential
// runs leave such lines to the table, which states glibc's results.
bool ReferenceDiffersFromGlibcOn(const std::string& strLine);

// MinGW's sscanf does not round every decimal number correctly either:
// "8.35335801" comes out one unit in the last place off. Where this shows,
// differential runs accept that much difference in the values.
bool ReferenceRoundsDecimalsCorrectly();

// The same bits, or where the reference rounds inexactly, neighbours.
bool SameScannedValue(double reference, double fast);

uint64_t BitsOf(double value);

// A line of numbers, separators and text of every shape the scan must
// handle the same way as sscanf.
std::string MakeTrickyLine(std::mt19937_64* pRng);

// A double from every region the formatter treats differently: random bit
// patterns, everyday values, exact ties at cDecimals and their neighbours.
double MakeTrickyDouble(std::mt19937_64* pRng, int cDecimals);

} // namespace m2q

#endif // FASTPATHREFERENCE_H

// Fast scan of the ';'-separated numbers of one log line. It gives what
// sscanf with "%lf;%lf;..." (cNumbers conversions) gives in the C locale: the
// same values stored, as far as the scan got, and the same count.
#ifndef FASTLINESCAN_H
#define FASTLINESCAN_H

namespace m2q
{

// Where a stored number stood in the line, and the shape of a number written
// the plain way: an optional '-', integer digits without a needless leading
// zero, a point and at least one decimal, and nothing more ("-12.345", "0.5";
// not "+1.5", "007.5", ".5", "5", "5." or "1.5e3").
struct ScannedNumber
{
    const char* pBegin; // the number's first character, its sign included
    const char* pEnd;   // where the scan stood after it
    int cIntegerDigits; // of a plain number; 0 for any other
    int cFractionDigits;
};

// Reads up to cNumbers numbers from szLine into adValues, storing each one
// as soon as it is read, and where each stored number stood into aNumbers.
// Returns how many were stored, or -1 (EOF) when the line holds nothing but
// white space. Fields past the count are untouched.
int ScanSemicolonNumbersWithTexts(const char* szLine, double* adValues, ScannedNumber* aNumbers,
                                  int cNumbers);

// Bytes that a line read in place must have after its terminating zero,
// inside its buffer and readable, whatever they hold: the scan then reads
// it where it stands instead of copying it first.
enum
{
    SCAN_LINE_SLACK = 64
};

// The same, for a line followed by SCAN_LINE_SLACK readable bytes, as the
// lines of a log reader's larger buffer are.
int ScanSemicolonNumbersInPlace(const char* szLine, double* adValues, ScannedNumber* aNumbers,
                                int cNumbers);

} // namespace m2q

#endif // FASTLINESCAN_H

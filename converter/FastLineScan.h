// Fast scan of the ';'-separated numbers of one log line. It gives what
// sscanf with "%lf;%lf;..." (cNumbers conversions) gives in the C locale: the
// same values stored, as far as the scan got, and the same count.
#ifndef FASTLINESCAN_H
#define FASTLINESCAN_H

// Reads up to cNumbers numbers from szLine into adValues, storing each one
// as soon as it is read. Returns how many were stored, or -1 (EOF) when the
// line holds nothing but white space. Fields past the count are untouched.
int ScanSemicolonNumbers(const char* szLine, double* adValues, int cNumbers);

// The same, also telling where the scan stood after each number it stored:
// apEnds[i] for number i.
int ScanSemicolonNumbersWithEnds(const char* szLine, double* adValues, const char** apEnds,
                                 int cNumbers);

#endif // FASTLINESCAN_H

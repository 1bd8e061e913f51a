// The whole run of the converter, from the command line to the final prompt.
#ifndef CONVERSIONRUN_H
#define CONVERSIONRUN_H

#include <cstdio>

#include "LogConversion.h"

namespace m2q
{

enum
{
    PATH_BUFFER_SIZE = 256
};

// Converts the log named by the only parameter (or "extract.csv", or standard
// input for "-") into the output named by -o or derived from the log's name,
// each line as pConversion converts it, into an output opened as it asks;
// waits for a line when standard input is a terminal; -h and -V print the
// usage or the version instead. Returns the exit status: 0 after a complete
// conversion or the usage or version, 1 after any failure, 2 after a wrong
// command line. Notes on what was skipped or went wrong, and a summary, go to
// standard error.
int RunConversion(int argc, char* argv[], const LineConversion* pConversion);

} // namespace m2q

#endif // CONVERSIONRUN_H

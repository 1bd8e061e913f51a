// The whole run of the converter, from the command line to the final prompt.
#ifndef CONVERSIONRUN_H
#define CONVERSIONRUN_H

#include <cstdio>

enum
{
    PATH_BUFFER_SIZE = 256
};

// Converts the log named by the only parameter (or "extract.csv") and waits
// for one character on standard input. Returns the exit status: 0 after a
// complete conversion, 1 after any failure. Notes on what was skipped or
// went wrong, and a summary, go to standard error.
int RunConversion(int argc, char* argv[]);

#endif // CONVERSIONRUN_H

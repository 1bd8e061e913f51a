// The whole run of the converter, from the command line to the final prompt.
#ifndef CONVERSIONRUN_H
#define CONVERSIONRUN_H

#include <cstdio>

enum
{
    PATH_BUFFER_SIZE = 256,
    LINE_BUFFER_SIZE = 4096
};

// Closes the output and tells whether everything written reached the file.
// A write that failed earlier leaves the stream in error even when the close
// itself succeeds, so the pending data is flushed and the error flag read too.
bool CloseOutputFile(FILE* pFileOut);

// Converts the log named by the only parameter (or "extract.csv") and waits
// for one character on standard input. Returns the exit status: 0 after a
// complete conversion, 1 after any failure.
int RunConversion(int argc, char* argv[]);

#endif // CONVERSIONRUN_H

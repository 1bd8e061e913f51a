// The conversion of a whole log, line by line, from one stream into another:
// shared by the tool, which converts each line as its build chooses and
// prints what it must, and the library's stream conversion, which prints
// nothing.
#ifndef LOGCONVERSION_H
#define LOGCONVERSION_H

#include <cstddef>
#include <cstdio>

#include "LogLineReader.h"
#include "PositionConversion.h"
#include "QueltConversion.h"

enum
{
    LOG_LINE_BUFFER_SIZE = 4096
};

// Converts one data line into pFileOut and advances the state, or leaves the
// state's count of positions as it was for a line it skips. szLine stands
// in a buffer with SCAN_LINE_SLACK readable bytes after its zero.
typedef void (*LogLineConverter)(void* pContext, ConversionState* pState, const char* szLine,
                                 FILE* pFileOut);

// Where the log is read: a stream, and a block to read it ahead into, or
// none (null, 0) to read it line by line and leave the stream right after
// the end-of-data line.
struct LogInput
{
    FILE* pFile;
    char* pBlock;
    size_t cbBlock;
};

// Reads the log with the whole-line reader, hands every data line to
// pfnConvert and tells pNotes (which may be null) what it skipped and passed
// over, which lines had 10 numbers and from which line on the DVL is taken as
// lost; fills pSummary.
void ConvertLog(const LogInput* pInput, FILE* pOut, LogLineConverter pfnConvert,
                void* pConvertContext, LogNotes* pNotes, QueltStreamSummary* pSummary);

#endif // LOGCONVERSION_H

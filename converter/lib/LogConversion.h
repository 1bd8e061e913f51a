// The conversion of a whole log, line by line, from one stream into another:
// shared by the tool, which converts each line as its program chooses and
// prints what it must, and the library's stream conversion, which prints
// nothing.
#ifndef LOGCONVERSION_H
#define LOGCONVERSION_H

#include <cstddef>
#include <cstdio>

#include "LogLineReader.h"
#include "PositionConversion.h"
#include "QueltConversion.h"

namespace m2q
{

enum
{
    LOG_LINE_BUFFER_SIZE = 4096
};

// What a line conversion made of a data line.
enum LineOutcome
{
    LINE_SKIPPED,  // it holds neither layout: nothing written, the state as it was
    LINE_CONVERTED // its output line is written, or held to be, and the state advanced
};

// How the stream that a line conversion writes into must be opened.
enum LineOutput
{
    // In text mode, buffered: the lines come one at a time, each "\n" ended.
    LINE_OUTPUT_TEXT_STREAM,
    // In binary mode, unbuffered: the lines come in blocks of their own, each
    // line ended as the system's text files end theirs.
    LINE_OUTPUT_BYTE_BLOCKS
};

// One way of converting a log's lines into an output stream: the caller owns
// the context, and with it whatever the calls keep between lines. All lines
// between two calls of pfnFinishLines go to one stream.
struct LineConversion
{
    void* pContext;
    // Converts one data line into pFileOut and advances the state, or skips
    // it. szLine stands in a buffer with SCAN_LINE_SLACK readable bytes
    // after its zero.
    LineOutcome (*pfnConvertLine)(void* pContext, ConversionState* pState, const char* szLine,
                                  FILE* pFileOut);
    // Writes whatever the context still holds of the lines into pFileOut.
    void (*pfnFinishLines)(void* pContext, FILE* pFileOut);
    LineOutput output;
    // May be null. Converts the common lines at pLines where they stand in
    // the read block, as many in a row as it takes: the log's bytes from the
    // next line on, cbHeld of them, with SCAN_LINE_SLACK readable bytes after
    // those. Returns the length of the lines it took, their line ends
    // included, and puts their count in *pcLines; it stops at the first line
    // it leaves to pfnConvertLine, which then gets that line, or at the end
    // of what the block holds. 0 (with *pcLines 0): nothing changed.
    size_t (*pfnConvertBlockLines)(void* pContext, ConversionState* pState, const char* pLines,
                                   size_t cbHeld, FILE* pFileOut, unsigned long* pcLines);
};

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
// pConversion, finishes its lines into pOut at the end and tells pNotes (which may be null) what it
// skipped and passed over, which lines had 10 numbers and from which line on the DVL is taken as
// lost; fills pSummary.
void ConvertLog(const LogInput* pInput, FILE* pOut, const LineConversion* pConversion,
                LogNotes* pNotes, QueltStreamSummary* pSummary);

} // namespace m2q

#endif // LOGCONVERSION_H

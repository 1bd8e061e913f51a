// The conversion of a marine robot's navigation log into the input of the
// quelt data loader, for programs that convert as they record, or that bind
// it to another language: one line into a buffer of the caller's, or a whole
// log from one stream into another. The caller owns every state and buffer;
// nothing is allocated, and nothing is printed.
#ifndef QUELTCONVERSION_H
#define QUELTCONVERSION_H

#include <cstdio>

enum
{
    // Room for the longest output line: 22 numbers of up to 320 characters
    // (a sign, the 309 digits of the largest double, a point and the
    // decimals), each followed by ';' or the line end.
    QUELT_LINE_TEXT_MAX = 22 * 321,
    // Room for the converter's state, with space to spare for later versions.
    QUELT_CONVERTER_SIZE = 16384
};

// What spans lines: the last values read, the count of positions written,
// the last GNSS position, whether the DVL has dropped out, and what the
// conversion remembers to be fast. Only the library reads it.
struct QueltConverter
{
    alignas(8) unsigned char abState[QUELT_CONVERTER_SIZE];
};

// Makes pConverter a converter at the start of a log.
void InitQueltConverter(QueltConverter* pConverter);

// Converts one data line of a log: szLine is the line as read, its line end
// included or not; comment lines ('%', '#', "//") and the end-of-data line
// ('$') are the caller's to pass over. Writes the output line, "\n"
// included and with no terminating zero, at pOut and returns its length.
// Returns 0 for a line that holds neither layout: nothing is written and the
// conversion goes on as if the line had not been there. Returns -1 when cbOut
// is below QUELT_LINE_TEXT_MAX, without reading the line.
int ConvertQueltLine(QueltConverter* pConverter, const char* szLine, char* pOut, int cbOut);

// Where the notes of a stream's conversion go; either function may be null.
struct QueltNotes
{
    void* pContext;
    // A line that holds neither layout: its number in the log (counting
    // from 1, comment lines included), its text and why it was skipped.
    void (*pfnSkippedLine)(void* pContext, unsigned long iLine, const char* szLine,
                           const char* szWhy);
    // Anything else worth telling at line iLine: a line longer than 4095
    // characters, of which the rest was passed over; a byte-order mark passed
    // over; a line of 10 numbers, taken as one of 9 with its 10th as the
    // forward DVL reading; the first line without DVL readings, from which on
    // the DVL is taken as lost; a failed read, with the system's reason.
    void (*pfnNote)(void* pContext, unsigned long iLine, const char* szNote);
};

struct QueltStreamSummary
{
    unsigned long cLinesRead; // comment lines and the end-of-data line included
    unsigned long cPositionsWritten;
    unsigned long cLinesSkipped;
    int bReadFailed;  // reading stopped at a read error, not at the end
    int bWriteFailed; // the output stream is in error
};

// Converts the log in pIn up to its end or its end-of-data line and writes
// the output lines to pOut, as morlek2queltdataloader does: a line is judged
// by its first 4095 characters, a UTF-8 byte-order mark at the start is
// passed over and takes no room of the first line. The streams stay open;
// pNotes may be null. Returns 0 when everything was read and written, 1
// otherwise, with pSummary filled in either way.
int ConvertQueltStream(FILE* pIn, FILE* pOut, const QueltNotes* pNotes,
                       QueltStreamSummary* pSummary);

#endif // QUELTCONVERSION_H

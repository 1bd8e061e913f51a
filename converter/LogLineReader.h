// Reads the data lines of a navigation log one whole line at a time,
// counting lines for the notes on standard error.
#ifndef LOGLINEREADER_H
#define LOGLINEREADER_H

#include <cstdio>

#include "RunDiagnostics.h"

struct LogLineReader
{
    FILE* pFile;
    // For the notes: the log's name as the user gave it.
    const char* szPath;
    // Number of the line read last, counting from 1; comment lines and the
    // end-of-data line included.
    unsigned long iLine;
    // The system's reason when a read failed, empty before.
    char szReadError[ERROR_TEXT_SIZE];
};

void InitLogLineReader(LogLineReader* pReader, FILE* pFile, const char* szPath);

// Reads the next data line into szLine, passing over comment lines ('%',
// '#', "//"), as ReadDataLine does. Unlike it, a line is never split: one
// longer than cbLine - 1 characters is judged by its first cbLine - 1 and the
// rest of it is passed over, so that its continuation can neither end the
// data nor pass for a line of its own. A UTF-8 byte-order mark at the start
// of the log is passed over. Both get a note on standard error. Returns null
// at end of file, on a read error, at an end-of-data line ('$') and when
// cbLine is below 2.
char* ReadLogDataLine(LogLineReader* pReader, char* szLine, int cbLine);

// Whether reading stopped on a read error rather than at the end.
bool LogReadFailed(const LogLineReader* pReader);

#endif // LOGLINEREADER_H

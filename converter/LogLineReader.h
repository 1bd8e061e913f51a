// Reads the data lines of a navigation log one whole line at a time,
// counting lines for the notes that tell the user what was passed over.
#ifndef LOGLINEREADER_H
#define LOGLINEREADER_H

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "QueltConversion.h"
#include "TextFileHelpers.h"

struct LogLineReader
{
    FILE* pFile;
    // Where the notes on long lines, a byte-order mark and a failed read
    // go; null for none.
    const QueltNotes* pNotes;
    // Number of the line read last, counting from 1; comment lines and the
    // end-of-data line included.
    unsigned long iLine;
    // How much of the line buffer the reads since it was last cleared may
    // have written: all of it at first.
    size_t cbWritten;
};

void InitLogLineReader(LogLineReader* pReader, FILE* pFile, const QueltNotes* pNotes);

// Whether reading stopped on a read error rather than at the end.
bool LogReadFailed(const LogLineReader* pReader);

// What a whole line needs beyond the line read, out of the way of the usual
// short line: the rest of a line too long for the buffer (nothing at the end
// of the file), the byte-order mark of the first, and the reason of a failed
// read.
void FinishLongLine(LogLineReader* pReader, int cbLine);
void FinishFirstLine(LogLineReader* pReader, char* szLine);
void KeepReadError(LogLineReader* pReader);

// Reads the next data line into szLine, passing over comment lines ('%',
// '#', "//"), as ReadDataLine does. Unlike it, a line is never split: one
// longer than cbLine - 1 characters is judged by its first cbLine - 1 and the
// rest of it is passed over, so that its continuation can neither end the
// data nor pass for a line of its own. A UTF-8 byte-order mark at the start
// of the log is passed over. Both get a note. Returns null
// at end of file, on a read error (with a note of its reason), at an
// end-of-data line ('$') and when cbLine is below 2.
// Inline, as it runs once a line.
inline char* ReadLogDataLine(LogLineReader* pReader, char* szLine, int cbLine)
{
    if (cbLine < 2)
    {
        return nullptr;
    }
    size_t cbLineBuffer = (size_t)cbLine;
    do
    {
        // No byte of an earlier line may pass for part of this one: what the
        // last read wrote is cleared, up to its line end, not the whole buffer.
        memset(szLine, 0, pReader->cbWritten < cbLineBuffer ? pReader->cbWritten : cbLineBuffer);
        if (fgets(szLine, cbLine, pReader->pFile) == nullptr)
        {
            pReader->cbWritten = cbLineBuffer;
            KeepReadError(pReader);
            return nullptr;
        }
        pReader->iLine++;
        // The read stops after the first line end. Without one the line did
        // not fit, or it is the last and the end of the file follows; either
        // way, zero bytes in it included, it may have written anywhere.
        const char* pchEnd = static_cast<const char*>(memchr(szLine, '\n', cbLineBuffer - 1));
        if (pchEnd != nullptr)
        {
            pReader->cbWritten = size_t(pchEnd - szLine) + 2;
        }
        else
        {
            pReader->cbWritten = cbLineBuffer;
            FinishLongLine(pReader, cbLine);
        }
        if (pReader->iLine == 1)
        {
            FinishFirstLine(pReader, szLine);
        }
    } while (IsCommentLine(szLine));
    return szLine[0] == '$' ? nullptr : szLine;
}

#endif // LOGLINEREADER_H

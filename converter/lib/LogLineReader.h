// Reads the data lines of a navigation log one whole line at a time,
// counting lines for the notes that tell the user what was passed over.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#ifndef LOGLINEREADER_H
#define LOGLINEREADER_H

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ByteSearch.h"
#include "FastLineScan.h"
#include "QueltConversion.h"
#include "TextFileHelpers.h"

namespace m2q
{

// The kinds of note a log's conversion gives, each limited on its own: a
// log in the wrong format has one for every line.
enum LogNoteKind
{
    LOG_NOTE_SKIPPED_LINE,
    LOG_NOTE_LONG_LINE,
    LOG_NOTE_TEN_NUMBERS,
    LOG_NOTE_DVL_LOST,
    LOG_NOTE_BYTE_ORDER_MARK,
    LOG_NOTE_READ_ERROR,
    LOG_NOTE_KINDS
};

// Where a log's notes go. Past cEachMax notes of a kind (0: no limit), the
// next ones of that kind are only counted, and nothing is spent on their
// text.
struct LogNotes
{
    const QueltNotes* pNotes; // null: none given
    unsigned long cEachMax;
    unsigned long acGiven[LOG_NOTE_KINDS];
    unsigned long acLeftOut[LOG_NOTE_KINDS];
};

void InitLogNotes(LogNotes* pNotes, const QueltNotes* pGiven, unsigned long cEachMax);

// Whether a note of that kind goes to pNotes' pfnSkippedLine (skipped
// lines) or pfnNote (the others); counts it as given or left out. pNotes may
// be null.
bool TakeLogNote(LogNotes* pNotes, LogNoteKind kind);

// A note of that kind to pfnNote, if taken.
void GiveLogNote(LogNotes* pNotes, LogNoteKind kind, unsigned long iLine, const char* szNote);

struct LogLineReader
{
    FILE* pFile;
    // Where the notes on long lines, a byte-order mark and a failed read
    // go; null for none.
    LogNotes* pNotes;
    // Number of the line read last, counting from 1; comment lines and the
    // end-of-data line included.
    unsigned long iLine;
    // How much of the line buffer the reads since it was last cleared may
    // have written: all of it at first.
    size_t cbWritten;
    // With a block, the log is read ahead cbBlock bytes at a time into
    // pBlock, of which [iNext, cbFilled) is not taken yet: a line then costs
    // a search and a copy instead of a call per character, which some
    // runtimes' line reads make. Without one, lines are read one at a time
    // with fgets, which leaves the stream right after the last line read.
    char* pBlock;
    size_t cbBlock;
    size_t iNext;
    size_t cbFilled;
    // How much a read fills: the whole block, or all but its last
    // SCAN_LINE_SLACK bytes, which lets a line be read where it stands in
    // the block (PeekBlockLine). Small blocks, which only tests give, are
    // filled whole and their lines always copied.
    size_t cbRead;
};

enum
{
    // The smallest block whose lines may be read where they stand.
    LOG_BLOCK_IN_PLACE_MIN = 4 * SCAN_LINE_SLACK
};

// pBlock may be null (cbBlock 0): the log is then read line by line.
void InitLogLineReader(LogLineReader* pReader, FILE* pFile, LogNotes* pNotes, char* pBlock,
                       size_t cbBlock);

// Whether reading stopped on a read error rather than at the end.
bool LogReadFailed(const LogLineReader* pReader);

// What a whole line needs beyond the line read, out of the way of the usual
// short line: the rest of a line too long for the buffer (nothing at the end
// of the file), and the reason of a failed read.
void FinishLongLine(LogLineReader* pReader, int cbLine);
void KeepReadError(LogLineReader* pReader);

// The block's way of a line that is not whole in what the block holds:
// reads on, block after block. Returns the length copied as
// TakeBlockLine does.
size_t TakeLineAcrossBlocks(LogLineReader* pReader, char* szLine, size_t cbMax);

// Copies the next line, its line end included, or its first cbMax bytes if
// it is longer, from the block into szLine, with a terminating zero. Returns
// the length copied, 0 at the end of the log and on a read error, where, as
// with fgets, a line that the error cut short is not returned.
inline size_t TakeBlockLine(LogLineReader* pReader, char* szLine, size_t cbMax)
{
    const char* pFrom = pReader->pBlock + pReader->iNext;
    size_t cbHeld = pReader->cbFilled - pReader->iNext;
    const char* pchEnd = FindByte(pFrom, cbHeld < cbMax ? cbHeld : cbMax, '\n');
    if (pchEnd == nullptr)
    {
        return TakeLineAcrossBlocks(pReader, szLine, cbMax);
    }
    size_t cbLine = size_t(pchEnd - pFrom) + 1;
    memcpy(szLine, pFrom, cbLine);
    szLine[cbLine] = '\0';
    pReader->iNext += cbLine;
    return cbLine;
}

// The next line where it stands in the block, for a conversion that takes
// it there, without a copy: pLine gets the block from the line on, of which
// *pcbHeld bytes were read, with SCAN_LINE_SLACK readable bytes after them.
// False where the block holds nothing more, for the first line, whose
// byte-order mark only the copy passes over, and for blocks too small.
inline bool PeekBlockLine(const LogLineReader* pReader, const char** ppLine, size_t* pcbHeld)
{
    if (pReader->cbRead == pReader->cbBlock || pReader->iLine == 0 ||
        pReader->iNext >= pReader->cbFilled)
    {
        return false;
    }
    *ppLine = pReader->pBlock + pReader->iNext;
    *pcbHeld = pReader->cbFilled - pReader->iNext;
    return true;
}

// Counts the cLines lines from where PeekBlockLine pointed as read: cbLines
// bytes, their line ends included, which the block holds.
inline void PassBlockLines(LogLineReader* pReader, size_t cbLines, unsigned long cLines)
{
    pReader->iNext += cbLines;
    pReader->iLine += cLines;
}

// Reads one line into szLine (cbLineBuffer bytes, cleared) as far as it
// fits, with a terminating zero. Returns the length read, its line end
// included; *pbLineEnd tells whether it has one. Without one the line did not
// fit, or it is the last and the end of the file follows.
inline size_t ReadLogLineBytes(LogLineReader* pReader, char* szLine, size_t cbLineBuffer,
                               bool* pbLineEnd)
{
    if (pReader->pBlock != nullptr)
    {
        size_t cbRead = TakeBlockLine(pReader, szLine, cbLineBuffer - 1);
        *pbLineEnd = cbRead > 0 && szLine[cbRead - 1] == '\n';
        return cbRead;
    }
    if (fgets(szLine, (int)cbLineBuffer, pReader->pFile) == nullptr)
    {
        *pbLineEnd = false;
        return 0;
    }
    // fgets stops after the first line end; zero bytes in the line hide it
    // from the text, not from a search of the bytes.
    const char* pchEnd = FindByte(szLine, cbLineBuffer - 1, '\n');
    *pbLineEnd = pchEnd != nullptr;
    return pchEnd != nullptr ? size_t(pchEnd - szLine) + 1 : cbLineBuffer - 1;
}

// The first line's way: a UTF-8 byte-order mark before it is passed over
// (with a note, if a line follows it), so that it takes no room of the line.
size_t ReadFirstLogLine(LogLineReader* pReader, char* szLine, size_t cbLineBuffer, bool* pbLineEnd);

// Reads the next data line into szLine, passing over comment lines ('%',
// '#', "//"), as ReadDataLine does. Unlike it, a line is never split: one
// longer than cbLine - 1 characters is judged by its first cbLine - 1 and the
// rest of it is passed over, so that its continuation can neither end the
// data nor pass for a line of its own. A UTF-8 byte-order mark at the start
// of the log is passed over and takes no room of the line; a mark alone is
// no line. Both get a note. Returns null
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
#if defined(M2Q_FAST_NO_PARTIAL_CLEAR)
        memset(szLine, 0, cbLineBuffer);
#else
        memset(szLine, 0, pReader->cbWritten < cbLineBuffer ? pReader->cbWritten : cbLineBuffer);
#endif
        bool bLineEnd;
        size_t cbRead = pReader->iLine == 0
                            ? ReadFirstLogLine(pReader, szLine, cbLineBuffer, &bLineEnd)
                            : ReadLogLineBytes(pReader, szLine, cbLineBuffer, &bLineEnd);
        if (cbRead == 0)
        {
            pReader->cbWritten = cbLineBuffer;
            KeepReadError(pReader);
            return nullptr;
        }
        pReader->iLine++;
        // A line without its end may have had fgets write anywhere.
        pReader->cbWritten = (bLineEnd || pReader->pBlock != nullptr) ? cbRead + 1 : cbLineBuffer;
        if (!bLineEnd)
        {
            FinishLongLine(pReader, cbLine);
        }
    } while (IsCommentLine(szLine));
    return szLine[0] == '$' ? nullptr : szLine;
}

} // namespace m2q

#endif // LOGLINEREADER_H

#include "LogLineReader.h"

#include "ErrorText.h"

#include "platform/Platform.h"

using namespace ossupport::platform;
#include <cstdio>
#include <cstring>

namespace m2q
{

namespace
{

const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const size_t CB_BYTE_ORDER_MARK = sizeof(UTF8_BYTE_ORDER_MARK) - 1;

// Reads the next block once the last is used up; false at the end of the
// log and on a read error.
bool RefillBlock(LogLineReader* pReader)
{
    pReader->iNext = 0;
    // A terminal ends its input with one empty read; asked again, it would
    // wait for more lines, and some runtimes' fread asks.
    if (feof(pReader->pFile) != 0)
    {
        pReader->cbFilled = 0;
        return false;
    }
    pReader->cbFilled =
        g_platformCalls.pfnReadStream(pReader->pBlock, pReader->cbRead, pReader->pFile);
    return pReader->cbFilled > 0;
}

// The next character of the log, EOF at its end or on a read error.
int NextLogChar(LogLineReader* pReader)
{
    if (pReader->pBlock == nullptr)
    {
        return getc(pReader->pFile);
    }
    if (pReader->iNext == pReader->cbFilled && !RefillBlock(pReader))
    {
        return EOF;
    }
    return (unsigned char)pReader->pBlock[pReader->iNext++];
}

// Gives back ch, the character NextLogChar returned last: the block still
// holds it, and a stream takes one character back.
void UngetLogChar(LogLineReader* pReader, int ch)
{
    if (pReader->pBlock == nullptr)
    {
        (void)ungetc(ch, pReader->pFile);
    }
    else
    {
        pReader->iNext--;
    }
}

// Reads as much of a byte-order mark as the log begins with. A whole mark
// is dropped: returns 0 and sets *pbMark. Otherwise the characters of its
// start that were read stay at szLine as the line's first: returns how many.
// *pbEnd tells that the log ended, or could not be read, before a character
// that is not the mark's.
size_t TakeByteOrderMark(LogLineReader* pReader, char* szLine, bool* pbMark, bool* pbEnd)
{
    *pbMark = false;
    *pbEnd = false;
    for (size_t i = 0; i < CB_BYTE_ORDER_MARK; ++i)
    {
        int ch = NextLogChar(pReader);
        if (ch == EOF)
        {
            *pbEnd = true;
            return i;
        }
        if (ch != (unsigned char)UTF8_BYTE_ORDER_MARK[i])
        {
            UngetLogChar(pReader, ch);
            return i;
        }
        szLine[i] = (char)ch;
    }
    memset(szLine, 0, CB_BYTE_ORDER_MARK);
    *pbMark = true;
    return 0;
}

} // namespace

void InitLogNotes(LogNotes* pNotes, const QueltNotes* pGiven, unsigned long cEachMax)
{
    memset(pNotes, 0, sizeof(*pNotes));
    pNotes->pNotes = pGiven;
    pNotes->cEachMax = cEachMax;
}

bool TakeLogNote(LogNotes* pNotes, LogNoteKind kind)
{
    if (pNotes == nullptr || pNotes->pNotes == nullptr)
    {
        return false;
    }
    bool bHasSink = kind == LOG_NOTE_SKIPPED_LINE ? pNotes->pNotes->pfnSkippedLine != nullptr
                                                  : pNotes->pNotes->pfnNote != nullptr;
    if (!bHasSink)
    {
        return false;
    }
    if (pNotes->cEachMax != 0 && pNotes->acGiven[kind] >= pNotes->cEachMax)
    {
        pNotes->acLeftOut[kind]++;
        return false;
    }
    pNotes->acGiven[kind]++;
    return true;
}

void GiveLogNote(LogNotes* pNotes, LogNoteKind kind, unsigned long iLine, const char* szNote)
{
    if (TakeLogNote(pNotes, kind))
    {
        pNotes->pNotes->pfnNote(pNotes->pNotes->pContext, iLine, szNote);
    }
}

void InitLogLineReader(LogLineReader* pReader, FILE* pFile, LogNotes* pNotes, char* pBlock,
                       size_t cbBlock)
{
    memset(pReader, 0, sizeof(*pReader));
    pReader->pFile = pFile;
    pReader->pNotes = pNotes;
    pReader->cbWritten = (size_t)-1;
    pReader->pBlock = cbBlock > 0 ? pBlock : nullptr;
    pReader->cbBlock = pReader->pBlock != nullptr ? cbBlock : 0;
    pReader->cbRead = pReader->cbBlock >= LOG_BLOCK_IN_PLACE_MIN
                          ? pReader->cbBlock - SCAN_LINE_SLACK
                          : pReader->cbBlock;
}

size_t TakeLineAcrossBlocks(LogLineReader* pReader, char* szLine, size_t cbMax)
{
    size_t cbCopied = 0;
    while (cbCopied < cbMax)
    {
        if (pReader->iNext == pReader->cbFilled && !RefillBlock(pReader))
        {
            if (ferror(pReader->pFile) != 0)
            {
                cbCopied = 0;
            }
            break;
        }
        const char* pFrom = pReader->pBlock + pReader->iNext;
        size_t cbHeld = pReader->cbFilled - pReader->iNext;
        size_t cbLook = cbHeld < cbMax - cbCopied ? cbHeld : cbMax - cbCopied;
        const char* pchEnd = FindByte(pFrom, cbLook, '\n');
        size_t cbTaken = pchEnd != nullptr ? size_t(pchEnd - pFrom) + 1 : cbLook;
        memcpy(szLine + cbCopied, pFrom, cbTaken);
        cbCopied += cbTaken;
        pReader->iNext += cbTaken;
        if (pchEnd != nullptr)
        {
            break;
        }
    }
    szLine[cbCopied] = '\0';
    return cbCopied;
}

// Reads up to the line end. Carriage returns alone do not make a line too
// long: a line that just fits the buffer may still have its CR LF behind it.
void FinishLongLine(LogLineReader* pReader, int cbLine)
{
    bool bPassedOver = false;
    int ch;
    while ((ch = NextLogChar(pReader)) != EOF && ch != '\n')
    {
        bPassedOver = bPassedOver || ch != '\r';
    }
    if (bPassedOver && TakeLogNote(pReader->pNotes, LOG_NOTE_LONG_LINE))
    {
        char szNote[96];
        snprintf(szNote, sizeof(szNote),
                 "line longer than %d characters: judged by its first %d, the rest passed over",
                 cbLine - 1, cbLine - 1);
        pReader->pNotes->pNotes->pfnNote(pReader->pNotes->pNotes->pContext, pReader->iLine, szNote);
    }
}

size_t ReadFirstLogLine(LogLineReader* pReader, char* szLine, size_t cbLineBuffer, bool* pbLineEnd)
{
    if (cbLineBuffer <= CB_BYTE_ORDER_MARK)
    {
        return ReadLogLineBytes(pReader, szLine, cbLineBuffer, pbLineEnd);
    }
    bool bMark;
    bool bEnd;
    size_t cbHeld = TakeByteOrderMark(pReader, szLine, &bMark, &bEnd);
    // Not read again after the end or a failed read: a read that fails once
    // may not fail the next time, and the log would go on from elsewhere.
    size_t cbRead = 0;
    *pbLineEnd = false;
    if (!bEnd)
    {
        cbRead = ReadLogLineBytes(pReader, szLine + cbHeld, cbLineBuffer - cbHeld, pbLineEnd);
    }
    if (cbRead == 0 && LogReadFailed(pReader))
    {
        // As with fgets, a line that the error cut short is not returned.
        memset(szLine, 0, cbHeld);
        return 0;
    }
    cbRead += cbHeld;
    if (bMark && cbRead > 0)
    {
        GiveLogNote(pReader->pNotes, LOG_NOTE_BYTE_ORDER_MARK, pReader->iLine + 1,
                    "UTF-8 byte-order mark passed over");
    }
    return cbRead;
}

void KeepReadError(LogLineReader* pReader)
{
    if (ferror(pReader->pFile) == 0)
    {
        return;
    }
    char szError[ERROR_TEXT_SIZE];
    char szNote[ERROR_TEXT_SIZE + 16];
    snprintf(szNote, sizeof(szNote), "cannot read: %s", DescribeLastError(szError));
    // The line that could not be read is the one after the last read.
    GiveLogNote(pReader->pNotes, LOG_NOTE_READ_ERROR, pReader->iLine + 1, szNote);
}

bool LogReadFailed(const LogLineReader* pReader)
{
    return ferror(pReader->pFile) != 0;
}

} // namespace m2q

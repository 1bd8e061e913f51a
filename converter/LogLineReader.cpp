#include "LogLineReader.h"

#include "ErrorText.h"

#include <cstdio>
#include <cstring>

namespace
{

const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const size_t CB_BYTE_ORDER_MARK = sizeof(UTF8_BYTE_ORDER_MARK) - 1;

void Note(const LogLineReader* pReader, unsigned long iLine, const char* szNote)
{
    if (pReader->pNotes != nullptr && pReader->pNotes->pfnNote != nullptr)
    {
        pReader->pNotes->pfnNote(pReader->pNotes->pContext, iLine, szNote);
    }
}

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
    pReader->cbFilled = fread(pReader->pBlock, 1, pReader->cbBlock, pReader->pFile);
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

} // namespace

void InitLogLineReader(LogLineReader* pReader, FILE* pFile, const QueltNotes* pNotes, char* pBlock,
                       size_t cbBlock)
{
    memset(pReader, 0, sizeof(*pReader));
    pReader->pFile = pFile;
    pReader->pNotes = pNotes;
    pReader->cbWritten = (size_t)-1;
    pReader->pBlock = cbBlock > 0 ? pBlock : nullptr;
    pReader->cbBlock = pReader->pBlock != nullptr ? cbBlock : 0;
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
    if (bPassedOver)
    {
        char szNote[96];
        snprintf(szNote, sizeof(szNote),
                 "line longer than %d characters: judged by its first %d, the rest passed over",
                 cbLine - 1, cbLine - 1);
        Note(pReader, pReader->iLine, szNote);
    }
}

void FinishFirstLine(LogLineReader* pReader, char* szLine)
{
    if (strncmp(szLine, UTF8_BYTE_ORDER_MARK, CB_BYTE_ORDER_MARK) != 0)
    {
        return;
    }
    memmove(szLine, szLine + CB_BYTE_ORDER_MARK, strlen(szLine) - CB_BYTE_ORDER_MARK + 1);
    Note(pReader, pReader->iLine, "UTF-8 byte-order mark passed over");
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
    Note(pReader, pReader->iLine + 1, szNote);
}

bool LogReadFailed(const LogLineReader* pReader)
{
    return ferror(pReader->pFile) != 0;
}

#include "LogLineReader.h"

#include <cstring>

#include "TextFileHelpers.h"

namespace
{

const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const size_t CB_BYTE_ORDER_MARK = sizeof(UTF8_BYTE_ORDER_MARK) - 1;

// Reads up to the line end. Carriage returns alone do not make a line too
// long: a line that just fits the buffer may still have its CR LF behind it.
void PassOverRestOfLine(LogLineReader* pReader, int cbLine)
{
    bool bPassedOver = false;
    int ch;
    while ((ch = getc(pReader->pFile)) != EOF && ch != '\n')
    {
        bPassedOver = bPassedOver || ch != '\r';
    }
    if (bPassedOver)
    {
        ReportAtLine(pReader->szPath, pReader->iLine,
                     "line longer than %d characters: judged by its first %d, the rest passed "
                     "over",
                     cbLine - 1, cbLine - 1);
    }
}

void PassOverByteOrderMark(LogLineReader* pReader, char* szLine)
{
    if (strncmp(szLine, UTF8_BYTE_ORDER_MARK, CB_BYTE_ORDER_MARK) != 0)
    {
        return;
    }
    memmove(szLine, szLine + CB_BYTE_ORDER_MARK, strlen(szLine) - CB_BYTE_ORDER_MARK + 1);
    ReportAtLine(pReader->szPath, pReader->iLine, "UTF-8 byte-order mark passed over");
}

// One whole line, or false at the end of the file or on a read error.
bool ReadWholeLine(LogLineReader* pReader, char* szLine, int cbLine)
{
    // The line read fills the buffer's last character only when the line
    // did not fit; a zero there tells the usual short line at no cost.
    char* pchLast = szLine + cbLine - 2;
    *pchLast = '\0';
    if (fgets(szLine, cbLine, pReader->pFile) == nullptr)
    {
        if (ferror(pReader->pFile) != 0)
        {
            (void)DescribeLastError(pReader->szReadError);
        }
        return false;
    }
    pReader->iLine++;
    if (*pchLast != '\0' && *pchLast != '\n')
    {
        PassOverRestOfLine(pReader, cbLine);
    }
    if (pReader->iLine == 1)
    {
        PassOverByteOrderMark(pReader, szLine);
    }
    return true;
}

} // namespace

void InitLogLineReader(LogLineReader* pReader, FILE* pFile, const char* szPath)
{
    memset(pReader, 0, sizeof(*pReader));
    pReader->pFile = pFile;
    pReader->szPath = szPath;
}

char* ReadLogDataLine(LogLineReader* pReader, char* szLine, int cbLine)
{
    if (cbLine < 2)
    {
        return nullptr;
    }
    do
    {
        if (!ReadWholeLine(pReader, szLine, cbLine))
        {
            return nullptr;
        }
    } while (IsCommentLine(szLine));
    return szLine[0] == '$' ? nullptr : szLine;
}

bool LogReadFailed(const LogLineReader* pReader)
{
    return ferror(pReader->pFile) != 0;
}

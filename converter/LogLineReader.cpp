#include "LogLineReader.h"

#include <cstring>

namespace
{

const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const size_t CB_BYTE_ORDER_MARK = sizeof(UTF8_BYTE_ORDER_MARK) - 1;

} // namespace

void InitLogLineReader(LogLineReader* pReader, FILE* pFile, const char* szPath)
{
    memset(pReader, 0, sizeof(*pReader));
    pReader->pFile = pFile;
    pReader->szPath = szPath;
}

// Reads up to the line end. Carriage returns alone do not make a line too
// long: a line that just fits the buffer may still have its CR LF behind it.
void FinishLongLine(LogLineReader* pReader, int cbLine)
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

void FinishFirstLine(LogLineReader* pReader, char* szLine)
{
    if (strncmp(szLine, UTF8_BYTE_ORDER_MARK, CB_BYTE_ORDER_MARK) != 0)
    {
        return;
    }
    memmove(szLine, szLine + CB_BYTE_ORDER_MARK, strlen(szLine) - CB_BYTE_ORDER_MARK + 1);
    ReportAtLine(pReader->szPath, pReader->iLine, "UTF-8 byte-order mark passed over");
}

void KeepReadError(LogLineReader* pReader)
{
    if (ferror(pReader->pFile) != 0)
    {
        (void)DescribeLastError(pReader->szReadError);
    }
}

bool LogReadFailed(const LogLineReader* pReader)
{
    return ferror(pReader->pFile) != 0;
}

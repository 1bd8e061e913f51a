/*
 * Writes error reports to standard error, each led by the program's name and the file concerned,
 * and trims system error text to fit inside one.
 */
#include "RunDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "OSCore.h"

namespace
{

const char PROGRAM_NAME[] = "morlek2queltdataloader";

// iLine 0 stands for no line number, which ReportAtFile relies on.
void VReport(const char* szPath, unsigned long iLine, const char* szFormat, va_list args)
{
    if (iLine != 0)
    {
        fprintf(stderr, "%s: %s:%lu: ", PROGRAM_NAME, szPath, iLine);
    }
    else
    {
        fprintf(stderr, "%s: %s: ", PROGRAM_NAME, szPath);
    }
    vfprintf(stderr, szFormat, args);
    fputc('\n', stderr);
}

} // namespace

void ReportAtLine(const char* szPath, unsigned long iLine, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    VReport(szPath, iLine, szFormat, args);
    va_end(args);
}

void ReportAtFile(const char* szPath, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    VReport(szPath, 0, szFormat, args);
    va_end(args);
}

const char* TrimErrorText(char* szText)
{
    size_t cch = strlen(szText);
    // Testing cch first stops the loop on empty or wholly trimmed text; "Denied.\r\n" becomes
    // "Denied".
    while (cch > 0 && (szText[cch - 1] == ' ' || szText[cch - 1] == '.' ||
                       szText[cch - 1] == '\r' || szText[cch - 1] == '\n'))
    {
        szText[--cch] = '\0';
    }
    return szText;
}

const char* DescribeLastError(char szBuf[ERROR_TEXT_SIZE])
{
    if (GetLastErrorMsg(szBuf, ERROR_TEXT_SIZE) == nullptr)
    {
        // The trim below needs terminated text, so a null result becomes an empty string.
        szBuf[0] = '\0';
    }
    return TrimErrorText(szBuf);
}

/*
 * Both public functions pack their variable arguments into a va_list and hand it to one shared
 * writer, which prints prefix, message and newline.
 */
#include "RunDiagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace m2q
{

const char PROGRAM_NAME[] = "morlek2queltdataloader";

namespace
{

void VReport(const char* szPath, unsigned long iLine, const char* szFormat, va_list args)
{
    // Zero stands for no line number, so ReportAtFile passes 0 to get the shorter prefix.
    if (iLine != 0)
    {
        fprintf(stderr, "%s: %s:%lu: ", PROGRAM_NAME, szPath, iLine);
    }
    else
    {
        fprintf(stderr, "%s: %s: ", PROGRAM_NAME, szPath);
    }
    vfprintf(stderr, szFormat, args);
    // Added here, so a format ending in its own newline would leave a blank line.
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

} // namespace m2q

/* Converts a log through the installed conversion library from C, twice: the
 * whole stream at once, and line by line into a buffer of its own. The
 * calling script compares both files with the tool's output.
 *   quelt_consumer_c LOG STREAM_OUT LINES_OUT */
#include <stdio.h>
#include <string.h>

#include "QueltConversion.h"

static int IsCommentLine(const char* szLine)
{
    /* The tests run left to right, so szLine[1] is read only after a '/' and is at worst the
       ending zero; an empty line is no comment. */
    return szLine[0] == '%' || szLine[0] == '#' || (szLine[0] == '/' && szLine[1] == '/');
}

static int ConvertStream(const char* szLog, const char* szOut)
{
    FILE* pIn = fopen(szLog, "rb");
    FILE* pOut = fopen(szOut, "w");
    QueltStreamSummary summary;
    int iResult;
    if (pIn == NULL || pOut == NULL)
    {
        return 1;
    }
    iResult = ConvertQueltStream(pIn, pOut, NULL, &summary);
    printf("stream: %lu lines read, %lu positions written, %lu skipped, result %d\n",
           summary.cLinesRead, summary.cPositionsWritten, summary.cLinesSkipped, iResult);
    fclose(pIn);
    /* Closing writes out what the stream still buffers, so a full disk may show only here; the
       library's own result counts only when that went well. */
    return fclose(pOut) == 0 ? iResult : 1;
}

static int ConvertLines(const char* szLog, const char* szOut)
{
    /* Static storage starts as zeros, so the call before InitQueltConverter sees a defined state
       rather than leftovers of the stack. */
    static QueltConverter s_converter;
    static char s_acOut[QUELT_LINE_TEXT_MAX];
    static char s_szLine[4096];
    FILE* pIn = fopen(szLog, "rb");
    FILE* pOut = fopen(szOut, "w");
    int cWritten = 0;
    if (pIn == NULL || pOut == NULL)
    {
        return 1;
    }
    /* Refused before it is initialised, accepted after. */
    if (ConvertQueltLine(&s_converter, "1;2;3;4;5;6;7;8;9\n", s_acOut, (int)sizeof(s_acOut)) !=
            QUELT_ERROR_NOT_INITIALISED ||
        InitQueltConverter(&s_converter) != 0)
    {
        printf("lines: the converter's start went wrong\n");
        return 1;
    }
    /* A line that starts with '$' ends the conversion. fgets takes at most 4095 characters, so a
       longer line would arrive in pieces, each handled as a line. */
    while (fgets(s_szLine, (int)sizeof(s_szLine), pIn) != NULL && s_szLine[0] != '$')
    {
        QueltSkipReason why;
        int cchOut;
        if (IsCommentLine(s_szLine))
        {
            continue;
        }
        cchOut = ConvertQueltLineEx(&s_converter, s_szLine, s_acOut, (int)sizeof(s_acOut), &why);
        if (cchOut > 0)
        {
            /* The count returned sets how much is written, so nothing here relies on an ending
               zero. */
            fwrite(s_acOut, 1, (size_t)cchOut, pOut);
            cWritten++;
        }
        else
        {
            printf("skipped: %d of %d numbers, column %ld: %s\n", why.cNumbersRead,
                   why.cNumbersWanted, why.iStopColumn, why.szWhy);
        }
    }
    printf("lines: %d positions written\n", cWritten);
    fclose(pIn);
    return fclose(pOut) == 0 ? 0 : 1;
}

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: quelt_consumer_c LOG STREAM_OUT LINES_OUT\n");
        return 2;
    }
    printf("version: %s (header %d.%d.%d)\n", QueltConversionVersion(),
           QUELT_CONVERSION_VERSION_MAJOR, QUELT_CONVERSION_VERSION_MINOR,
           QUELT_CONVERSION_VERSION_PATCH);
    /* The function answers for the linked library and the macro for the header compiled against,
       so a mixed installation stops before converting. */
    if (strcmp(QueltConversionVersion(), QUELT_CONVERSION_VERSION_STRING) != 0)
    {
        return 1;
    }
    if (ConvertStream(argv[1], argv[2]) != 0 || ConvertLines(argv[1], argv[3]) != 0)
    {
        return 1;
    }
    return 0;
}

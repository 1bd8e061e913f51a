// Converts a log through the installed conversion library twice, as a
// logger that records and converts would: the whole stream at once, and line
// by line into a buffer of its own. The calling script compares both files
// with the tool's output.
//   quelt_consumer LOG STREAM_OUT LINES_OUT
#include <cstdio>

#include "QueltConversion.h"
#include "TextFileHelpers.h"

static void PrintSkipped(void*, unsigned long iLine, const char*, const char* szWhy)
{
    printf("skipped %lu: %s\n", iLine, szWhy);
}

static int ConvertStream(const char* szLog, const char* szOut)
{
    FILE* pIn = fopen(szLog, "rb");
    FILE* pOut = fopen(szOut, "w");
    if (pIn == nullptr || pOut == nullptr)
    {
        return 1;
    }
    QueltNotes notes = {nullptr, PrintSkipped, nullptr};
    QueltStreamSummary summary;
    int iResult = ConvertQueltStream(pIn, pOut, &notes, &summary);
    printf("stream: %lu lines read, %lu positions written, %lu skipped, result %d\n",
           summary.cLinesRead, summary.cPositionsWritten, summary.cLinesSkipped, iResult);
    fclose(pIn);
    return fclose(pOut) == 0 ? iResult : 1;
}

static int ConvertLines(const char* szLog, const char* szOut)
{
    FILE* pIn = fopen(szLog, "rb");
    FILE* pOut = fopen(szOut, "w");
    if (pIn == nullptr || pOut == nullptr)
    {
        return 1;
    }
    static QueltConverter s_converter;
    static char s_acOut[QUELT_LINE_TEXT_MAX];
    InitQueltConverter(&s_converter);
    char szLine[4096];
    int cWritten = 0;
    while (fgets(szLine, sizeof(szLine), pIn) != nullptr && szLine[0] != '$')
    {
        if (IsCommentLine(szLine))
        {
            continue;
        }
        int cchOut = ConvertQueltLine(&s_converter, szLine, s_acOut, (int)sizeof(s_acOut));
        if (cchOut > 0)
        {
            fwrite(s_acOut, 1, (size_t)cchOut, pOut);
            cWritten++;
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
        fprintf(stderr, "usage: quelt_consumer LOG STREAM_OUT LINES_OUT\n");
        return 2;
    }
    if (ConvertStream(argv[1], argv[2]) != 0 || ConvertLines(argv[1], argv[3]) != 0)
    {
        return 1;
    }
    return 0;
}

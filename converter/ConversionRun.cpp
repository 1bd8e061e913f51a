#include "ConversionRun.h"

#include <cstdio>
#include <cstring>

#include "PositionConversion.h"
#include "TextFileHelpers.h"

namespace
{

const char DEFAULT_INPUT_PATH[] = "extract.csv";
const char OUTPUT_SUFFIX[] = "_queltdataloader.csv";

// Stream buffers far larger than the runtime's few kilobytes: with those, a
// long log took tens of thousands of read and write calls, and the kernel's
// share of a run was a third of it. Static, as a run allocates nothing; a
// stream is closed before its run returns, so the next run may reuse them.
enum
{
    STREAM_BUFFER_SIZE = 1 << 20
};
char s_acInputBuffer[STREAM_BUFFER_SIZE];
char s_acOutputBuffer[STREAM_BUFFER_SIZE];

// Every run ends here, whatever happened before; the prompt must be on the
// console before the wait starts.
int PromptAndReturn(int iStatus)
{
    printf("Press ENTER to continue . . . ");
    fflush(stdout);
    (void)getchar();
    return iStatus;
}

void TakeInputPath(int argc, char* argv[], char szFileInPath[PATH_BUFFER_SIZE])
{
    if (argc == 2)
    {
        snprintf(szFileInPath, PATH_BUFFER_SIZE, "%.249s", argv[1]);
        return;
    }
    snprintf(szFileInPath, PATH_BUFFER_SIZE, "%s", DEFAULT_INPUT_PATH);
    printf("Warning : No parameter specified.\n");
    printf("Usage : morlek2queltdataloader file.csv.\n");
    printf("Default : morlek2queltdataloader %.255s.\n", szFileInPath);
}

// The derivation writes unchecked, so measure first: the input less its
// extension, plus the suffix and its terminating zero, must fit a Path buffer.
bool OutputPathFits(const char* szFileInPath, char szScratch[PATH_BUFFER_SIZE])
{
    snprintf(szScratch, PATH_BUFFER_SIZE, "%s", szFileInPath);
    CutFileExtension(szScratch);
    return strlen(szScratch) + strlen(OUTPUT_SUFFIX) < PATH_BUFFER_SIZE;
}

void PrintNumberFormatAdvice(void)
{
    printf("Check and change if needed\n\n");
    printf("Control Panel\\Regional and Language Options\\Customize\\Numbers\n\n");
    printf("if you do not know if you should use a '.' or a ',' in floating points numbers\n\n");
    printf("or a ';' or ',' in list separators.\n\n");
}

// Converts every data line up to the end of the data. Returns false when
// reading the input failed, which must not pass for its end.
bool ConvertAllLines(FILE* pFileIn, FILE* pFileOut, ConversionState* pState)
{
    char line[LINE_BUFFER_SIZE];
    for (;;)
    {
        memset(line, 0, sizeof(line));
        if (ReadDataLine(pFileIn, line, (int)sizeof(line)) == nullptr)
        {
            break;
        }
        ConvertPositionLine(pState, line, pFileOut);
    }
    return ferror(pFileIn) == 0;
}

} // namespace

bool CloseOutputFile(FILE* pFileOut)
{
    bool bWritten = fflush(pFileOut) == 0 && ferror(pFileOut) == 0;
    bool bClosed = fclose(pFileOut) == 0;
    return bWritten && bClosed;
}

int RunConversion(int argc, char* argv[])
{
    char szFileInPath[PATH_BUFFER_SIZE];
    char szFileOutPath[PATH_BUFFER_SIZE];
    char szName[PATH_BUFFER_SIZE];

    TakeInputPath(argc, argv, szFileInPath);
    bool bPathFits = OutputPathFits(szFileInPath, szFileOutPath);
    if (bPathFits)
    {
        DeriveOutputPathAndName(szFileInPath, OUTPUT_SUFFIX, szFileOutPath, szName);
    }
    PrintNumberFormatAdvice();
    if (!bPathFits)
    {
        printf("Input path too long for the output file name.\n");
        return PromptAndReturn(1);
    }

    // Binary mode: in text mode the Windows runtime takes a Ctrl-Z byte for the
    // end of the file and would drop every line behind it. Line ends need no
    // translation, as the scan ignores a carriage return after the numbers.
    FILE* pFileIn = fopen(szFileInPath, "rb");
    if (pFileIn == nullptr)
    {
        printf("Unable to open CSV file.\n");
        return PromptAndReturn(1);
    }
    FILE* pFileOut = fopen(szFileOutPath, "w");
    if (pFileOut == nullptr)
    {
        printf("Unable to create CSV file.\n");
        (void)fclose(pFileIn);
        return PromptAndReturn(1);
    }

    // Failing, a stream just keeps its own buffer.
    (void)setvbuf(pFileIn, s_acInputBuffer, _IOFBF, sizeof(s_acInputBuffer));
    (void)setvbuf(pFileOut, s_acOutputBuffer, _IOFBF, sizeof(s_acOutputBuffer));

    printf("Converting...\n");
    ConversionState state;
    InitConversionState(&state);
    bool bReadOk = ConvertAllLines(pFileIn, pFileOut, &state);
    printf("Found %u positions.\n", (unsigned)state.cPositions);
    if (!bReadOk)
    {
        // What was converted up to the failure stays in the output.
        printf("Error reading CSV file.\n");
    }

    if (!CloseOutputFile(pFileOut))
    {
        printf("Error closing CSV file.\n");
        (void)fclose(pFileIn);
        return PromptAndReturn(1);
    }
    if (fclose(pFileIn) != 0)
    {
        printf("Error closing CSV file.\n");
        return PromptAndReturn(1);
    }
    return PromptAndReturn(bReadOk ? 0 : 1);
}

#include "ConversionRun.h"

#include <cstdio>
#include <cstring>

#include "LogConversion.h"
#include "OSFiles.h"
#include "PositionConversion.h"
#include "RunDiagnostics.h"
#include "TextFileHelpers.h"

namespace
{

const char DEFAULT_INPUT_PATH[] = "extract.csv";
const char OUTPUT_SUFFIX[] = "_queltdataloader.csv";
// Of the parameter, at most this many characters make the input path.
const int INPUT_PATH_MAX = 249;

// Buffers far larger than the runtime's few kilobytes: with those, a long
// log took tens of thousands of read and write calls, and the kernel's share
// of a run was a third of it. The log is read in blocks of the input
// buffer's size; the output buffer serves lines written one at a time.
// Static, as a run allocates nothing; a stream is closed before its run
// returns, so the next run may reuse them.
enum
{
    STREAM_BUFFER_SIZE = 1 << 20
};
char s_acInputBuffer[STREAM_BUFFER_SIZE];
char s_acOutputBuffer[STREAM_BUFFER_SIZE];
// A log in the wrong format has a note for every line: unbuffered, each
// would cost a write call of its own, ten times the conversion's time.
char s_acErrorBuffer[1 << 16];

// Every run ends here, whatever happened before; the prompt must be on the
// console before the wait starts. Unbuffered, the wait takes one character
// and leaves the rest of standard input to whoever reads it next, such as
// the loop of a script that feeds it file names.
int PromptAndReturn(int iStatus)
{
    fflush(stderr);
    printf("Press ENTER to continue . . . ");
    fflush(stdout);
    (void)setvbuf(stdin, nullptr, _IONBF, 0);
    (void)getchar();
    return iStatus;
}

// False when the parameter is longer than an input path may be: cut, it
// would name another file, and its output could land in another folder.
bool TakeInputPath(int argc, char* argv[], char szFileInPath[PATH_BUFFER_SIZE])
{
    if (argc == 2)
    {
        snprintf(szFileInPath, PATH_BUFFER_SIZE, "%.249s", argv[1]);
        return strlen(argv[1]) <= (size_t)INPUT_PATH_MAX;
    }
    snprintf(szFileInPath, PATH_BUFFER_SIZE, "%s", DEFAULT_INPUT_PATH);
    printf("Warning : No parameter specified.\n");
    printf("Usage : morlek2queltdataloader file.csv.\n");
    printf("Default : morlek2queltdataloader %.255s.\n", szFileInPath);
    return true;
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

// The tool converts each line as its build chooses, printing what it must.
void ConvertLineOfTool(void*, ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    ConvertPositionLine(pState, szLine, pFileOut);
}

void NoteSkippedLine(void* pContext, unsigned long iLine, const char*, const char* szWhy)
{
    ReportAtLine(static_cast<const char*>(pContext), iLine, "line skipped: %s", szWhy);
}

void NoteAtLine(void* pContext, unsigned long iLine, const char* szNote)
{
    ReportAtLine(static_cast<const char*>(pContext), iLine, "%s", szNote);
}

// Tells the user why the new output did not take the old one's place.
void ReportReplacementFailure(const FileReplacement* pReplacement, ReplacementOutcome outcome)
{
    char szReason[REPLACEMENT_ERROR_SIZE];
    snprintf(szReason, sizeof(szReason), "%s", pReplacement->szError);
    TrimErrorText(szReason);
    if (outcome == REPLACEMENT_WRITE_FAILED)
    {
        ReportAtFile(pReplacement->szNewPath, "cannot write: %s; removed", szReason);
    }
    else if (outcome == REPLACEMENT_MOVE_FAILED)
    {
        ReportAtFile(pReplacement->szNewPath, "cannot put it in place of %s: %s; removed",
                     pReplacement->szTargetPath, szReason);
    }
}

const char* PluralEnding(unsigned long cItems)
{
    return cItems == 1 ? "" : "s";
}

void ReportSummary(const char* szFileInPath, const QueltStreamSummary* pSummary,
                   const char* szFileOutPath, bool bOutputInPlace)
{
    ReportAtFile(szFileInPath,
                 "%lu line%s read, %lu position%s written, %lu line%s skipped; "
                 "output %s%s",
                 pSummary->cLinesRead, PluralEnding(pSummary->cLinesRead),
                 pSummary->cPositionsWritten, PluralEnding(pSummary->cPositionsWritten),
                 pSummary->cLinesSkipped, PluralEnding(pSummary->cLinesSkipped), szFileOutPath,
                 bOutputInPlace ? "" : " left as it was");
}

// The conversion of one log into its output, from the opened files on.
int ConvertOpenedLog(FILE* pFileIn, const char* szFileInPath, FileReplacement* pReplacement)
{
    // The log is read in whole blocks into a buffer of the conversion's, so
    // the stream needs none of its own, nor does the output of lines that
    // come in blocks; failing, a stream just keeps its buffer.
    (void)setvbuf(pFileIn, nullptr, _IONBF, 0);
    if (PositionLinesEndThemselves())
    {
        (void)setvbuf(pReplacement->pFile, nullptr, _IONBF, 0);
    }
    else
    {
        (void)setvbuf(pReplacement->pFile, s_acOutputBuffer, _IOFBF, sizeof(s_acOutputBuffer));
    }

    printf("Converting...\n");
    QueltNotes notes = {const_cast<char*>(szFileInPath), NoteSkippedLine, NoteAtLine};
    QueltStreamSummary summary;
    LogInput input = {pFileIn, s_acInputBuffer, sizeof(s_acInputBuffer)};
    ConvertLog(&input, pReplacement->pFile, ConvertLineOfTool, nullptr, &notes, &summary);
    // A failed write stays with the stream, where closing it finds it.
    FinishPositionLines(pReplacement->pFile);
    printf("Found %u positions.\n", (unsigned)summary.cPositionsWritten);
    bool bReadOk = !summary.bReadFailed;
    if (!bReadOk)
    {
        // What was converted up to the failure still replaces the output.
        printf("Error reading CSV file.\n");
    }

    // The output is closed before the input, and the input before the
    // output takes the old one's place: on Windows a file still open under
    // another name, such as the input linked under the output's name,
    // cannot be replaced.
    ReplacementOutcome outcome = CloseReplacementFile(pReplacement);
    bool bInputClosed = fclose(pFileIn) == 0;
    if (outcome == REPLACEMENT_DONE)
    {
        outcome = CommitFileReplacement(pReplacement);
    }
    ReportReplacementFailure(pReplacement, outcome);
    ReportSummary(szFileInPath, &summary, pReplacement->szTargetPath, outcome == REPLACEMENT_DONE);
    if (outcome != REPLACEMENT_DONE || !bInputClosed)
    {
        printf("Error closing CSV file.\n");
        return 1;
    }
    return bReadOk ? 0 : 1;
}

// The run up to the prompt; returns the exit status.
int ConvertNamedLog(int argc, char* argv[])
{
    char szFileInPath[PATH_BUFFER_SIZE];
    char szFileOutPath[PATH_BUFFER_SIZE];
    char szName[PATH_BUFFER_SIZE];

    bool bParameterFits = TakeInputPath(argc, argv, szFileInPath);
    bool bPathFits = bParameterFits && OutputPathFits(szFileInPath, szFileOutPath);
    if (bPathFits)
    {
        DeriveOutputPathAndName(szFileInPath, OUTPUT_SUFFIX, szFileOutPath, szName);
    }
    PrintNumberFormatAdvice();
    if (!bParameterFits)
    {
        printf("Input path too long (more than 249 characters).\n");
        ReportAtFile(argv[1], "the input path has %lu characters, at most %d are accepted",
                     (unsigned long)strlen(argv[1]), INPUT_PATH_MAX);
        return 1;
    }
    if (!bPathFits)
    {
        printf("Input path too long for the output file name.\n");
        ReportAtFile(szFileInPath,
                     "the output name would be longer than %d characters: shorten the path "
                     "before its extension",
                     PATH_BUFFER_SIZE - 1);
        return 1;
    }

    // Binary mode: in text mode the Windows runtime takes a Ctrl-Z byte for the
    // end of the file and would drop every line behind it. Line ends need no
    // translation, as the scan ignores a carriage return after the numbers.
    char szOpenError[INPUT_ERROR_SIZE];
    FILE* pFileIn = OpenInputFile(szFileInPath, szOpenError);
    if (pFileIn == nullptr)
    {
        ReportAtFile(szFileInPath, "cannot open: %s", TrimErrorText(szOpenError));
        printf("Unable to open CSV file.\n");
        return 1;
    }
    // The output goes to a new file beside the old one, which stays as it
    // was until the new one is complete: a link or the input itself under
    // the output's name is never written through.
    FileReplacement replacement;
    FileContent content = PositionLinesEndThemselves() ? FILE_CONTENT_BYTES : FILE_CONTENT_TEXT;
    if (BeginFileReplacement(&replacement, szFileOutPath, content) != 0)
    {
        ReportAtFile(szFileOutPath, "cannot create: %s", TrimErrorText(replacement.szError));
        printf("Unable to create CSV file.\n");
        (void)fclose(pFileIn);
        return 1;
    }
    return ConvertOpenedLog(pFileIn, szFileInPath, &replacement);
}

} // namespace

int RunConversion(int argc, char* argv[])
{
    PrepareStandardStreams();
    NoteStopsOnStandardError(PROGRAM_NAME);
    (void)setvbuf(stderr, s_acErrorBuffer, _IOFBF, sizeof(s_acErrorBuffer));
    return PromptAndReturn(ConvertNamedLog(argc, argv));
}

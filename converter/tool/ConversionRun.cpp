#include "ConversionRun.h"

#include <cstdio>
#include <cstring>

#include "LogConversion.h"
#include "OSFiles.h"
#include "OSMisc.h"
#include "RunDiagnostics.h"
#include "TextFileHelpers.h"

#include "platform/Platform.h"

using namespace ossupport::platform;

// The tool's name and version, "morlek2queltdataloader 1.0.0", made by the
// build from the project's; outside the namespace, as the build names it.
extern const char g_szToolVersion[];

namespace m2q
{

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
// console before the wait starts. A user at a terminal answers with a line,
// which is taken whole, so that nothing typed after the first key is left for
// the shell to run. A file or a pipe belongs to whoever feeds the tool, such
// as the loop of a script that reads file names from it: nothing of it is
// read. Unbuffered, the wait takes no byte past the line's end.
int PromptAndReturn(int iStatus)
{
    fflush(stderr);
    printf("Press ENTER to continue . . . ");
    fflush(stdout);
    if (IsStandardInputTerminal())
    {
        (void)setvbuf(stdin, nullptr, _IONBF, 0);
        int c;
        do
        {
            c = getchar();
        } while (c != '\n' && c != '\r' && c != EOF);
    }
    return iStatus;
}

enum CommandAction
{
    COMMAND_CONVERT,
    COMMAND_HELP,
    COMMAND_VERSION,
    COMMAND_USAGE_ERROR
};

struct CommandLine
{
    CommandAction action;
    // The parameter left after the options when exactly one is; null with
    // none or several, as the default input is taken then.
    const char* szInput;
    // The value of -o, null without it.
    const char* szOutput;
    // For a usage error: what is wrong, a format for szFaultArgument.
    const char* szFault;
    const char* szFaultArgument;
};

// Also named in usage errors, which outlive the reading of the command line.
const char OUTPUT_OPTION[] = "--output";
const char STANDARD_INPUT_NAME[] = "-";
// How the notes name the log read from standard input.
const char STANDARD_INPUT_NOTE_NAME[] = "<stdin>";

bool IsStandardInput(const char* szParam)
{
    return strcmp(szParam, STANDARD_INPUT_NAME) == 0;
}

void SetUsageError(CommandLine* pCommand, const char* szFault, const char* szArgument)
{
    pCommand->action = COMMAND_USAGE_ERROR;
    pCommand->szFault = szFault;
    pCommand->szFaultArgument = szArgument;
}

// The output named by -o: false, with the usage error set, for a missing or
// empty name or '-', which a user would take for standard output.
bool TakeOutputOption(const char* szOption, const char* szValue, CommandLine* pCommand)
{
    if (szValue == nullptr || szValue[0] == '\0')
    {
        SetUsageError(pCommand, "option '%s' needs a file name", szOption);
        return false;
    }
    if (IsStandardInput(szValue))
    {
        SetUsageError(pCommand,
                      "option '%s': the output cannot go to standard output, name a file "
                      "(./- for a file named -)",
                      szOption);
        return false;
    }
    pCommand->szOutput = szValue;
    return true;
}

// Options come before, between or after the parameters, up to "--"; "-" is a
// parameter, standard input. --help and --version act at once, a usage error
// stops the reading. What is left is counted as it always was: exactly one
// parameter names the log.
// Takes the option at argv[*pi], and the value after it where it has one;
// false when the command line is answered (help, version) or wrong.
bool TakeOption(int argc, char* argv[], int* pi, CommandLine* pCommand)
{
    const char* szArg = argv[*pi];
    const size_t cchOutputLong = sizeof(OUTPUT_OPTION) - 1;
    if (strcmp(szArg, "-h") == 0 || strcmp(szArg, "--help") == 0)
    {
        pCommand->action = COMMAND_HELP;
        return false;
    }
    if (strcmp(szArg, "-V") == 0 || strcmp(szArg, "--version") == 0)
    {
        pCommand->action = COMMAND_VERSION;
        return false;
    }
    if (strcmp(szArg, "-o") == 0 || strcmp(szArg, OUTPUT_OPTION) == 0)
    {
        const char* szValue = *pi + 1 < argc ? argv[++*pi] : nullptr;
        return TakeOutputOption(szArg, szValue, pCommand);
    }
    if (strncmp(szArg, "-o", 2) == 0)
    {
        return TakeOutputOption("-o", szArg + 2, pCommand);
    }
    if (strncmp(szArg, OUTPUT_OPTION, cchOutputLong) == 0 && szArg[cchOutputLong] == '=')
    {
        return TakeOutputOption(OUTPUT_OPTION, szArg + cchOutputLong + 1, pCommand);
    }
    SetUsageError(pCommand, "unknown option '%s'", szArg);
    return false;
}

void ReadCommandLine(int argc, char* argv[], CommandLine* pCommand)
{
    pCommand->action = COMMAND_CONVERT;
    pCommand->szInput = nullptr;
    pCommand->szOutput = nullptr;
    pCommand->szFault = nullptr;
    pCommand->szFaultArgument = nullptr;
    bool bOptionsEnded = false;
    int cParams = 0;
    for (int i = 1; i < argc; i++)
    {
        const char* szArg = argv[i];
        if (bOptionsEnded || szArg[0] != '-' || IsStandardInput(szArg))
        {
            pCommand->szInput = szArg;
            cParams++;
        }
        else if (strcmp(szArg, "--") == 0)
        {
            bOptionsEnded = true;
        }
        else if (!TakeOption(argc, argv, &i, pCommand))
        {
            return;
        }
    }
    if (cParams != 1)
    {
        pCommand->szInput = nullptr;
    }
    else if (IsStandardInput(pCommand->szInput) && pCommand->szOutput == nullptr)
    {
        SetUsageError(pCommand, "reading the log from standard input ('%s') needs -o FILE",
                      STANDARD_INPUT_NAME);
    }
}

const char USAGE_LINE[] = "Usage: morlek2queltdataloader [-o FILE] [LOG]\n";

void PrintHelp(void)
{
    printf("%s", USAGE_LINE);
    printf("Converts the navigation log LOG into the input of the quelt data loader,\n"
           "written beside it as LOG less its extension followed by _queltdataloader.csv.\n"
           "Without LOG, or with more than one, LOG is extract.csv. At the end the tool\n"
           "waits for ENTER when standard input is a terminal.\n"
           "\n"
           "  -o, --output FILE  write the output to FILE instead\n"
           "  -h, --help         show this help and exit\n"
           "  -V, --version      show the version and exit\n"
           "  --                 end of the options: a LOG starting with '-' follows\n"
           "\n"
           "LOG - reads the log from standard input, with -o FILE. Notes on skipped lines\n"
           "and failures go to standard error. Exit status: 0 after a complete conversion,\n"
           "1 after a failure, 2 after a wrong command line.\n");
}

// On standard error, with no prompt and no wait: a wrong command line comes
// from a shell or a script, never from a double click or a dropped file,
// and a script must not hang on a typing error.
int ReportUsageError(const CommandLine* pCommand)
{
    fprintf(stderr, "morlek2queltdataloader: ");
    fprintf(stderr, pCommand->szFault, pCommand->szFaultArgument);
    fprintf(stderr, "\n%sTry 'morlek2queltdataloader --help' for more.\n", USAGE_LINE);
    return 2;
}

// False when the parameter is longer than an input path may be: cut, it
// would name another file, and its output could land in another folder.
bool TakeInputPath(const char* szParam, char szFileInPath[PATH_BUFFER_SIZE])
{
    if (szParam != nullptr)
    {
        snprintf(szFileInPath, PATH_BUFFER_SIZE, "%.249s", szParam);
        return strlen(szParam) <= (size_t)INPUT_PATH_MAX;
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

// At most this many notes of each kind go to standard error: past them, a
// log in the wrong format would bury every other note, and cost a note's
// text a line.
const unsigned long NOTES_OF_A_KIND_MAX = 100;
// The run's notes, counted for the summary.
LogNotes s_runNotes;

// How the summary names the notes of each kind left out: one, several.
const char* const NOTE_KIND_NAMES[LOG_NOTE_KINDS][2] = {
    {"skipped line", "skipped lines"},
    {"long line", "long lines"},
    {"line of 10 numbers", "lines of 10 numbers"},
    {"DVL loss", "DVL losses"},
    {"byte-order mark", "byte-order marks"},
    {"read error", "read errors"}};

LogNotes* StartRunNotes(const QueltNotes* pNotes)
{
    InitLogNotes(&s_runNotes, pNotes, NOTES_OF_A_KIND_MAX);
    return &s_runNotes;
}

void NoteSkippedLine(void* pContext, unsigned long iLine, const char*, const char* szWhy)
{
    ReportAtLine(static_cast<const char*>(pContext), iLine, "line skipped: %s", szWhy);
}

void NoteAtLine(void* pContext, unsigned long iLine, const char* szNote)
{
    ReportAtLine(static_cast<const char*>(pContext), iLine, "%s", szNote);
}

// Tells the user why the new output did not take the old one's place, or
// where it is instead.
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
    else if (outcome == REPLACEMENT_KEPT_BESIDE)
    {
        ReportAtFile(pReplacement->szNewPath,
                     "what was converted before the read error, kept beside %s, which was not "
                     "replaced",
                     pReplacement->szTargetPath);
    }
}

const char* PluralEnding(unsigned long cItems)
{
    return cItems == 1 ? "" : "s";
}

// Why a run wrote no position, for the line after the summary; null when
// it wrote one.
const char* DescribeNoPosition(const QueltStreamSummary* pSummary)
{
    if (pSummary->cPositionsWritten > 0)
    {
        return nullptr;
    }
    if (pSummary->bReadFailed)
    {
        return "no position written before the read failed";
    }
    return pSummary->cLinesSkipped > 0 ? "no position written: every data line was skipped"
                                       : "no position written: the log holds no data line";
}

// " (notes left out after 100 of a kind: 3 skipped lines, 1 long line)", or
// nothing when every note was given.
void DescribeNotesLeftOut(const LogNotes* pNotes, char* szText, size_t cbText)
{
    szText[0] = '\0';
    size_t cch = 0;
    for (int i = 0; i < LOG_NOTE_KINDS && cch < cbText; ++i)
    {
        unsigned long cLeftOut = pNotes->acLeftOut[i];
        if (cLeftOut == 0)
        {
            continue;
        }
        int cchAdded = cch == 0
                           ? snprintf(szText, cbText,
                                      " (notes left out after %lu of a kind: ", pNotes->cEachMax)
                           : snprintf(szText + cch, cbText - cch, ", ");
        cch += cchAdded > 0 ? (size_t)cchAdded : 0;
        if (cch < cbText)
        {
            cchAdded = snprintf(szText + cch, cbText - cch, "%lu %s", cLeftOut,
                                NOTE_KIND_NAMES[i][cLeftOut == 1 ? 0 : 1]);
            cch += cchAdded > 0 ? (size_t)cchAdded : 0;
        }
    }
    if (cch > 0 && cch < cbText)
    {
        snprintf(szText + cch, cbText - cch, ")");
    }
}

void ReportSummary(const char* szFileInPath, const QueltStreamSummary* pSummary,
                   const char* szFileOutPath, bool bOutputInPlace)
{
    char szLeftOut[256];
    DescribeNotesLeftOut(&s_runNotes, szLeftOut, sizeof(szLeftOut));
    ReportAtFile(szFileInPath,
                 "%lu line%s read, %lu position%s written, %lu line%s skipped%s; "
                 "output %s%s",
                 pSummary->cLinesRead, PluralEnding(pSummary->cLinesRead),
                 pSummary->cPositionsWritten, PluralEnding(pSummary->cPositionsWritten),
                 pSummary->cLinesSkipped, PluralEnding(pSummary->cLinesSkipped), szLeftOut,
                 szFileOutPath, bOutputInPlace ? "" : " left as it was");
    const char* szNoPosition = DescribeNoPosition(pSummary);
    if (szNoPosition != nullptr)
    {
        ReportAtFile(szFileInPath, "%s", szNoPosition);
    }
}

// The conversion of one log into its output, from the opened files on.
int ConvertOpenedLog(FILE* pFileIn, const char* szFileInPath, FileReplacement* pReplacement,
                     const LineConversion* pConversion)
{
    // The log is read in whole blocks into a buffer of the conversion's, so
    // the stream needs none of its own, nor does the output of lines that
    // come in blocks; failing, a stream just keeps its buffer.
#if defined(M2Q_FAST_NO_BLOCK_READER)
    // Built without the block reader, to measure it: fgets from a stream
    // that has the block for its buffer.
    (void)setvbuf(pFileIn, s_acInputBuffer, _IOFBF, sizeof(s_acInputBuffer));
    LogInput input = {pFileIn, nullptr, 0};
#else
    (void)setvbuf(pFileIn, nullptr, _IONBF, 0);
    LogInput input = {pFileIn, s_acInputBuffer, sizeof(s_acInputBuffer)};
#endif
    if (pConversion->output == LINE_OUTPUT_BYTE_BLOCKS)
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
    // A failed write stays with the stream, where closing it finds it.
    ConvertLog(&input, pReplacement->pFile, pConversion, StartRunNotes(&notes), &summary);
    printf("Found %u positions.\n", (unsigned)summary.cPositionsWritten);
    bool bReadOk = !summary.bReadFailed;
    if (!bReadOk)
    {
        printf("Error reading CSV file.\n");
    }

    // The output is closed before the input, and the input before the
    // output takes the old one's place: on Windows a file still open under
    // another name, such as the input linked under the output's name,
    // cannot be replaced.
    ReplacementOutcome outcome = CloseReplacementFile(pReplacement);
    bool bInputClosed = g_platformCalls.pfnCloseStream(pFileIn) == 0;
    if (outcome == REPLACEMENT_DONE)
    {
        // What was converted before a read error replaces no earlier output.
        outcome =
            bReadOk ? CommitFileReplacement(pReplacement) : CommitPartialReplacement(pReplacement);
    }
    ReportReplacementFailure(pReplacement, outcome);
    ReportSummary(szFileInPath, &summary, pReplacement->szTargetPath, outcome == REPLACEMENT_DONE);
    if ((outcome != REPLACEMENT_DONE && outcome != REPLACEMENT_KEPT_BESIDE) || !bInputClosed)
    {
        printf("Error closing CSV file.\n");
        return 1;
    }
    return bReadOk ? 0 : 1;
}

// The input and output paths from the command line, and the advice every
// run prints once it has them; false, the messages given, when a path does
// not fit.
bool TakePaths(const CommandLine* pCommand, char szFileInPath[PATH_BUFFER_SIZE],
               char szFileOutPath[PATH_BUFFER_SIZE])
{
    char szName[PATH_BUFFER_SIZE];
    const char* szGivenOutput = pCommand->szOutput;
    bool bParameterFits = TakeInputPath(pCommand->szInput, szFileInPath);
    bool bPathFits =
        bParameterFits && (szGivenOutput != nullptr || OutputPathFits(szFileInPath, szFileOutPath));
    if (szGivenOutput != nullptr)
    {
        snprintf(szFileOutPath, PATH_BUFFER_SIZE, "%s", szGivenOutput);
    }
    else if (bPathFits)
    {
        DeriveOutputPathAndName(szFileInPath, OUTPUT_SUFFIX, szFileOutPath, szName);
    }
    PrintNumberFormatAdvice();
    if (!bParameterFits)
    {
        printf("Input path too long (more than 249 characters).\n");
        ReportAtFile(pCommand->szInput,
                     "the input path has %lu characters, at most %d are accepted",
                     (unsigned long)strlen(pCommand->szInput), INPUT_PATH_MAX);
        return false;
    }
    if (!bPathFits)
    {
        printf("Input path too long for the output file name.\n");
        ReportAtFile(szFileInPath,
                     "the output name would be longer than %d characters: shorten the path "
                     "before its extension",
                     PATH_BUFFER_SIZE - 1);
        return false;
    }
    // Cut, the name given would be another file's.
    if (szGivenOutput != nullptr && strlen(szGivenOutput) >= PATH_BUFFER_SIZE)
    {
        ReportAtFile(szGivenOutput, "the output path has %lu characters, at most %d are accepted",
                     (unsigned long)strlen(szGivenOutput), PATH_BUFFER_SIZE - 1);
        printf("Unable to create CSV file.\n");
        return false;
    }
    return true;
}

// The log, opened for reading its bytes; null, the messages given, when it
// cannot be.
FILE* OpenLog(bool bStandardInput, const char* szFileInPath, const char* szLogName)
{
    // Binary mode: in text mode the Windows runtime takes a Ctrl-Z byte for the
    // end of the file and would drop every line behind it. Line ends need no
    // translation, as the scan ignores a carriage return after the numbers.
    // Standard input is read through a stream of its own, so that closing
    // the log leaves it to the final wait.
    char szOpenError[INPUT_ERROR_SIZE];
    static_assert(int(INPUT_ERROR_SIZE) >= int(ERROR_TEXT_SIZE),
                  "the reason of a failed open is written there too");
    FILE* pFileIn =
        bStandardInput ? OpenStandardInputCopy() : OpenInputFile(szFileInPath, szOpenError);
    if (pFileIn == nullptr)
    {
        if (bStandardInput)
        {
            (void)DescribeLastError(szOpenError);
        }
        ReportAtFile(szLogName, "cannot open: %s", TrimErrorText(szOpenError));
        printf("Unable to open CSV file.\n");
    }
    return pFileIn;
}

// The run up to the prompt; returns the exit status.
int ConvertNamedLog(const CommandLine* pCommand, const LineConversion* pConversion)
{
    char szFileInPath[PATH_BUFFER_SIZE];
    char szFileOutPath[PATH_BUFFER_SIZE];
    if (!TakePaths(pCommand, szFileInPath, szFileOutPath))
    {
        return 1;
    }
    bool bStandardInput = pCommand->szInput != nullptr && IsStandardInput(pCommand->szInput);
    const char* szLogName = bStandardInput ? STANDARD_INPUT_NOTE_NAME : szFileInPath;
    FILE* pFileIn = OpenLog(bStandardInput, szFileInPath, szLogName);
    if (pFileIn == nullptr)
    {
        return 1;
    }
    // A new file put in place of the log would take its name: "-o" may name
    // it, "-o LOG" or "-o LOG -" fed by it.
    if (TargetIsInputFile(pFileIn, bStandardInput ? nullptr : szFileInPath, szFileOutPath))
    {
        ReportAtFile(szFileOutPath, "cannot create: this is the log being converted, which it "
                                    "would replace: name another output");
        printf("Unable to create CSV file.\n");
        (void)g_platformCalls.pfnCloseStream(pFileIn);
        return 1;
    }
    // The output goes to a new file beside the old one, which stays as it
    // was until the new one is complete: a link or the input itself under
    // the output's name is never written through.
    FileReplacement replacement;
    FileContent content =
        pConversion->output == LINE_OUTPUT_BYTE_BLOCKS ? FILE_CONTENT_BYTES : FILE_CONTENT_TEXT;
    if (BeginFileReplacement(&replacement, szFileOutPath, content) != 0)
    {
        ReportAtFile(replacement.szFailedPath, "cannot create: %s",
                     TrimErrorText(replacement.szError));
        printf("Unable to create CSV file.\n");
        (void)g_platformCalls.pfnCloseStream(pFileIn);
        return 1;
    }
    return ConvertOpenedLog(pFileIn, szLogName, &replacement, pConversion);
}

} // namespace

int RunConversion(int argc, char* argv[], const LineConversion* pConversion)
{
    PrepareStandardStreams();
    NoteStopsOnStandardError(PROGRAM_NAME);
    (void)setvbuf(stderr, s_acErrorBuffer, _IOFBF, sizeof(s_acErrorBuffer));
    UseUtf8ConsoleOutput();
    CommandLine command;
    ReadCommandLine(argc, argv, &command);
    int iStatus;
    switch (command.action)
    {
    case COMMAND_HELP:
        PrintHelp();
        iStatus = 0;
        break;
    case COMMAND_VERSION:
        printf("%s\n", g_szToolVersion);
        iStatus = 0;
        break;
    case COMMAND_USAGE_ERROR:
        iStatus = ReportUsageError(&command);
        break;
    default:
        iStatus = PromptAndReturn(ConvertNamedLog(&command, pConversion));
        break;
    }
    // What is still buffered goes out in the console's setting of the run.
    fflush(stdout);
    fflush(stderr);
    RestoreConsoleOutput();
    return iStatus;
}

} // namespace m2q

// Runs the built tool in a fresh directory with standard input from the null
// device and compares its standard output, exit status and files byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace
{

const std::string WARNING = "Warning : No parameter specified.\n"
                            "Usage : morlek2queltdataloader file.csv.\n"
                            "Default : morlek2queltdataloader extract.csv.\n";
const std::string ADVICE =
    "Check and change if needed\n\n"
    "Control Panel\\Regional and Language Options\\Customize\\Numbers\n\n"
    "if you do not know if you should use a '.' or a ',' in floating points numbers\n\n"
    "or a ';' or ',' in list separators.\n\n";
const std::string CONVERTING = "Converting...\n";
const std::string SKIP = "Skipping an invalid line in the CSV file.\n";
const std::string PROMPT = "Press ENTER to continue . . . ";

std::string Found(unsigned cPositions)
{
    return "Found " + std::to_string(cPositions) + " positions.\n";
}

// Two lines of a log and the two output lines they give.
const std::string LOG = "% header\n"
                        "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n"
                        "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n";
// The same without the comment line, and each data line on its own.
const std::string DATA_1 = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1";
const std::string DATA_2 = "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\n";
const std::string DATA = DATA_1 + "\n" + DATA_2;

// The line with text after its last number, up to the longest line read whole.
std::string PadTo4095(const std::string& strLine)
{
    return strLine + ";" + std::string(4095 - strLine.size() - 1, 'z');
}

const std::string OUT =
    "0.000;0.050;48.10000000;0.00002248;-4.50000000;0.00003367;10.000;2.500;20.000;2.500;1.571;"
    "0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;0.0200;0.1000;0.0200\n"
    "0.050;0.050;60.00000000;360.00000000;1.00000000;720.00000000;10.000;40030173.592;20.000;"
    "40030173.592;1.071;0.200;-1.2500;0.0000;3.5000;0.0000;0.250;0.100;0.3000;40030173.5920;"
    "0.1000;40030173.5920\n";

enum EntryKind
{
    ENTRY_FILE,      // a file with the given bytes
    ENTRY_DIRECTORY, // an empty directory
    ENTRY_LINK,      // a symbolic link to the given target
    ENTRY_HARD_LINK, // another name of the existing file given as content
    ENTRY_FIFO,      // a FIFO (named pipe), nobody reading it (POSIX)
    ENTRY_ABSENT,    // expected only: nothing of that name
    ENTRY_KEPT       // expected only: a file holding exactly the given bytes
};

struct Entry
{
    EntryKind kind;
    std::string strName;
    std::string strContent;
};

struct RunCase
{
    const char* szName;
    std::vector<Entry> aSetup;
    std::vector<std::string> astrArgs;
    std::string strStdout;
    int iExitStatus;
    // Files the tool writes, in the text it writes with "\n" line ends.
    std::vector<Entry> aExpected;
    bool bPosixOnly;
    // Pieces of the notes on standard error, in the order they must come.
    std::vector<std::string> astrStderrHas = {};
    // Standard input: a pipe holding this text, or the null device when empty.
    std::string strStdinText = {};
};

std::ostream& operator<<(std::ostream& os, const RunCase& c)
{
    return os << c.szName;
}

bool MakeEntry(const ScratchDir& dir, const Entry& entry)
{
    std::error_code ec;
    switch (entry.kind)
    {
    case ENTRY_FILE:
        return WriteFileBytes(dir.File(entry.strName), entry.strContent);
    case ENTRY_DIRECTORY:
        return fs::create_directory(ConvertToFsPath(dir.File(entry.strName)), ec);
    case ENTRY_LINK:
        fs::create_symlink(entry.strContent, ConvertToFsPath(dir.File(entry.strName)), ec);
        return !ec;
    case ENTRY_HARD_LINK:
        fs::create_hard_link(dir.File(entry.strContent), dir.File(entry.strName), ec);
        return !ec;
    case ENTRY_FIFO:
#ifdef _WIN32
        return false;
#else
        return mkfifo(dir.File(entry.strName).c_str(), 0666) == 0;
#endif
    case ENTRY_ABSENT:
    case ENTRY_KEPT:
        break;
    }
    return true;
}

// Names of every file and link below the directory, directories left out.
std::set<std::string> ListFiles(const std::string& strDir)
{
    std::set<std::string> setNames;
    fs::path dir = ConvertToFsPath(strDir);
    for (const auto& item : fs::recursive_directory_iterator(dir))
    {
        if (!item.is_directory() || item.is_symlink())
        {
            setNames.insert(item.path().lexically_relative(dir).generic_u8string());
        }
    }
    return setNames;
}

// Each piece must stand in strText, each after the one before.
// Standard error is a text stream too: the pieces are given with "\n".
void ExpectInOrder(const std::string& strText, const std::vector<std::string>& astrPieces)
{
    size_t iFrom = 0;
    for (const std::string& strGiven : astrPieces)
    {
        std::string strPiece = NativeText(strGiven);
        size_t iAt = strText.find(strPiece, iFrom);
        ASSERT_NE(std::string::npos, iAt) << "missing: " << strPiece << "\nin:\n" << strText;
        iFrom = iAt + strPiece.size();
    }
}

class ConversionRunTest : public testing::TestWithParam<RunCase>
{
};

TEST_P(ConversionRunTest, WritesExpectedConsoleAndFiles)
{
    const RunCase& c = GetParam();
#ifdef _WIN32
    if (c.bPosixOnly)
    {
        GTEST_SKIP() << "needs symbolic links, devices or /proc";
    }
#endif
    ScratchDir dir;
    std::set<std::string> setExpectedFiles;
    for (const Entry& entry : c.aSetup)
    {
        ASSERT_TRUE(MakeEntry(dir, entry)) << entry.strName;
        if (entry.kind != ENTRY_DIRECTORY)
        {
            setExpectedFiles.insert(entry.strName);
        }
    }

    ProcessOptions options;
    options.strStdinText = c.strStdinText;
    ProcessResult result = RunProcess(ToolPath(), c.astrArgs, dir.Path(), options);
    ASSERT_TRUE(result.bStarted) << ToolPath();
    EXPECT_EQ(NativeText(c.strStdout), result.strStdout);
    EXPECT_EQ(c.iExitStatus, result.iExitStatus);

    for (const Entry& entry : c.aExpected)
    {
        std::string strBytes;
        if (entry.kind == ENTRY_ABSENT)
        {
            EXPECT_FALSE(FileExists(dir.File(entry.strName))) << entry.strName;
            continue;
        }
        setExpectedFiles.insert(entry.strName);
        if (entry.kind == ENTRY_FIFO)
        {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.File(entry.strName)))) << entry.strName;
            continue;
        }
        // A link still standing could lead the read to a device.
        ASSERT_EQ(entry.kind == ENTRY_LINK, fs::is_symlink(dir.File(entry.strName)))
            << entry.strName;
        ASSERT_TRUE(ReadFileBytes(dir.File(entry.strName), &strBytes)) << entry.strName;
        EXPECT_EQ(entry.kind == ENTRY_KEPT ? entry.strContent : NativeText(entry.strContent),
                  strBytes)
            << entry.strName;
    }
    // Nothing else was created.
    EXPECT_EQ(setExpectedFiles, ListFiles(dir.Path()));
    ExpectInOrder(result.strStderr, c.astrStderrHas);
}

const std::string OLD_OUTPUT = Repeat("an older and much longer output line\n", 500);

INSTANTIATE_TEST_SUITE_P(
    Runs, ConversionRunTest,
    testing::Values(
        RunCase{"NoParameterConvertsExtract",
                {{ENTRY_FILE, "extract.csv", LOG}},
                {},
                WARNING + ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "extract_queltdataloader.csv", OUT}},
                false},
        RunCase{"NoParameterWithoutExtract",
                {},
                {},
                WARNING + ADVICE + "Unable to open CSV file.\n" + PROMPT,
                1,
                {{ENTRY_ABSENT, "extract_queltdataloader.csv", ""}},
                false},
        RunCase{
            "TwoParametersAreIgnored",
            {{ENTRY_FILE, "extract.csv", LOG}, {ENTRY_FILE, "other.csv", "1;2;3;4;5;6;7;8;9\n"}},
            {"other.csv", "more.csv"},
            WARNING + ADVICE + CONVERTING + Found(2) + PROMPT,
            0,
            {{ENTRY_FILE, "extract_queltdataloader.csv", OUT}},
            false},
        RunCase{"ParameterNamesInputAndOutput",
                {{ENTRY_FILE, "run.1.csv", LOG}},
                {"run.1.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "run.1_queltdataloader.csv", OUT}},
                false},
        // The output named on the command line, in each of its spellings,
        // before or after the log; the derived name is not written.
        RunCase{"OutputOptionShort",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"in.csv", "-o", "out.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}, {ENTRY_ABSENT, "in_queltdataloader.csv", ""}},
                false,
                {"in.csv: 3 lines read, 2 positions written, 0 lines skipped; output out.csv\n"}},
        // "-o" naming the log itself, however spelt: the log stays, nothing
        // is converted. Another name of the same file is an output as any.
        RunCase{"OutputOptionNamingTheLogRefused",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"-o", "in.csv", "in.csv"},
                ADVICE + "Unable to create CSV file.\n" + PROMPT,
                1,
                {{ENTRY_KEPT, "in.csv", LOG}},
                false,
                {"in.csv: cannot create: this is the log being converted"}},
        RunCase{"OutputOptionNamingTheLogAnotherWayRefused",
                {{ENTRY_DIRECTORY, "d", ""}, {ENTRY_FILE, "d/in.csv", LOG}},
                {"-o", "./d/../d/in.csv", "d/in.csv"},
                ADVICE + "Unable to create CSV file.\n" + PROMPT,
                1,
                {{ENTRY_KEPT, "d/in.csv", LOG}},
                false,
                {"cannot create: this is the log being converted"}},
        RunCase{"OutputOptionNamingAHardLinkOfTheLog",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_HARD_LINK, "other.csv", "in.csv"}},
                {"-o", "other.csv", "in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_KEPT, "in.csv", LOG}, {ENTRY_FILE, "other.csv", OUT}},
                false},
        RunCase{"OutputOptionLongBeforeLog",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"--output", "out.csv", "in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}},
                false},
        RunCase{"OutputOptionLongWithEquals",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"--output=out.csv", "in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}},
                false},
        RunCase{"OutputOptionValueAttached",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"-oout.csv", "in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}},
                false},
        RunCase{"OutputOptionReplacesEarlierOutput",
                {{ENTRY_FILE, "in.csv", LOG},
                 {ENTRY_DIRECTORY, "sub", ""},
                 {ENTRY_FILE, "sub/out.csv", OLD_OUTPUT}},
                {"in.csv", "-o", "sub/out.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "sub/out.csv", OUT}},
                false},
        RunCase{"OutputOptionWithoutLogTakesExtract",
                {{ENTRY_FILE, "extract.csv", LOG}},
                {"-o", "out.csv"},
                WARNING + ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}, {ENTRY_ABSENT, "extract_queltdataloader.csv", ""}},
                false},
        RunCase{"OutputOptionWithTwoParametersTakesExtract",
                {{ENTRY_FILE, "extract.csv", LOG}, {ENTRY_FILE, "a.csv", LOG}},
                {"a.csv", "-o", "out.csv", "b.csv"},
                WARNING + ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}},
                false},
        RunCase{"OutputOptionCannotBeCreated",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_DIRECTORY, "out.csv", ""}},
                {"in.csv", "-o", "out.csv"},
                ADVICE + "Unable to create CSV file.\n" + PROMPT,
                1,
                {},
                false,
                {"morlek2queltdataloader: out.csv: cannot create: "}},
        RunCase{"OutputOptionLongerThan255Characters",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"in.csv", "-o", std::string(252, 'o') + ".csv"},
                ADVICE + "Unable to create CSV file.\n" + PROMPT,
                1,
                {},
                false,
                {": the output path has 256 characters, at most 255 are accepted\n"}},
        // After "--" every parameter is a name, one starting with '-' too.
        RunCase{"DoubleDashEndsOptions",
                {{ENTRY_FILE, "-x.csv", LOG}},
                {"--", "-x.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "-x_queltdataloader.csv", OUT}},
                false},
        RunCase{"DoubleDashAfterOutputOption",
                {{ENTRY_FILE, "-o", LOG}},
                {"-o", "out.csv", "--", "-o"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}},
                false},
        // "-" is standard input, read whole and as bytes: on Windows a
        // Ctrl-Z byte read as text would end the data.
        RunCase{"StandardInputAsLog",
                {},
                {"-", "-o", "out.csv"},
                ADVICE + CONVERTING + SKIP + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "out.csv", OUT}},
                false,
                {"morlek2queltdataloader: <stdin>:2: line skipped: ",
                 "morlek2queltdataloader: <stdin>: 3 lines read, 2 positions written, 1 line "
                 "skipped; output out.csv\n"},
                DATA_1 + "\n\x1a\n" + DATA_2},
        // Names outside the ANSI code page of Western European Windows
        // systems (é is inside it); one that no ANSI code page holds, with a
        // character beyond UTF-16's first plane; a directory.
        RunCase{"JapaneseName",
                {{ENTRY_FILE, u8"日本.csv", LOG}},
                {u8"日本.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, u8"日本_queltdataloader.csv", OUT}},
                false},
        RunCase{"AccentedName",
                {{ENTRY_FILE, u8"é.csv", LOG}},
                {u8"é.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, u8"é_queltdataloader.csv", OUT}},
                false},
        RunCase{"MixedScriptsName",
                {{ENTRY_FILE, u8"Ωmixé日本ж🌊.log.csv", LOG}},
                {u8"Ωmixé日本ж🌊.log.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, u8"Ωmixé日本ж🌊.log_queltdataloader.csv", OUT}},
                false},
        RunCase{"NonAsciiDirectory",
                {{ENTRY_DIRECTORY, u8"データ", ""}, {ENTRY_FILE, u8"データ/run.csv", LOG}},
                {u8"データ/run.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, u8"データ/run_queltdataloader.csv", OUT}},
                false},
        RunCase{"MissingInput",
                {},
                {"missing.csv"},
                ADVICE + "Unable to open CSV file.\n" + PROMPT,
                1,
                {{ENTRY_ABSENT, "missing_queltdataloader.csv", ""}},
                false,
                {"morlek2queltdataloader: missing.csv: cannot open: "}},
        RunCase{"OutputCannotBeCreated",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_DIRECTORY, "in_queltdataloader.csv", ""}},
                {"in.csv"},
                ADVICE + "Unable to create CSV file.\n" + PROMPT,
                1,
                {},
                false,
                {"morlek2queltdataloader: in_queltdataloader.csv: cannot create: "}},
        RunCase{"OnlyCommentLines",
                {{ENTRY_FILE, "in.csv", "% one\n# two\n// three\n"}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(0) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", ""}},
                false},
        RunCase{"EndOfDataStopsReading",
                {{ENTRY_FILE, "in.csv", LOG + "$ end\nnot a number\n" + LOG}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false},
        RunCase{"EndOfDataFirst",
                {{ENTRY_FILE, "in.csv", "# head\n$\n" + LOG}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(0) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", ""}},
                false},
        RunCase{"ExistingOutputReplaced",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_FILE, "in_queltdataloader.csv", OLD_OUTPUT}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false},
        RunCase{"InvalidLinesReported",
                {{ENTRY_FILE, "in.csv", "lat;lon\n" + LOG + "\n48,1;-4,5\n1;2 ;3\n"}},
                {"in.csv"},
                ADVICE + CONVERTING + SKIP + SKIP + SKIP + SKIP + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"morlek2queltdataloader: in.csv:1: line skipped: 0 of 9 numbers read, stopped at "
                 "column 1 ('l'): a header of names?\n",
                 "morlek2queltdataloader: in.csv:5: line skipped: 0 of 9 numbers read, stopped at "
                 "column 1 (line end): an empty line\n",
                 "morlek2queltdataloader: in.csv:6: line skipped: 1 of 9 numbers read, stopped at "
                 "column 3 (','): a decimal comma?\n",
                 "morlek2queltdataloader: in.csv:7: line skipped: 2 of 9 numbers read, stopped at "
                 "column 4 (' '): a blank between a number and its ';'\n",
                 "morlek2queltdataloader: in.csv: 7 lines read, 2 positions written, 4 lines "
                 "skipped; output in_queltdataloader.csv\n"}},
        // The output is put in place by a rename: the input, under a second
        // name, keeps its bytes, and a planted link is replaced, not written through.
        RunCase{
            "OutputNameHardLinkedToInput",
            {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_HARD_LINK, "in_queltdataloader.csv", "in.csv"}},
            {"in.csv"},
            ADVICE + CONVERTING + Found(2) + PROMPT,
            0,
            {{ENTRY_KEPT, "in.csv", LOG}, {ENTRY_FILE, "in_queltdataloader.csv", OUT}},
            false},
        RunCase{"OutputNameLinkedToInput",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_LINK, "in_queltdataloader.csv", "in.csv"}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_KEPT, "in.csv", LOG}, {ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                true},
        RunCase{
            "PlantedLinkReplacedNotFollowed",
            {{ENTRY_FILE, "in.csv", LOG},
             {ENTRY_FILE, "victim.txt", "precious\n"},
             {ENTRY_LINK, "in_queltdataloader.csv", "victim.txt"}},
            {"in.csv"},
            ADVICE + CONVERTING + Found(2) + PROMPT,
            0,
            {{ENTRY_KEPT, "victim.txt", "precious\n"}, {ENTRY_FILE, "in_queltdataloader.csv", OUT}},
            true},
        RunCase{"LinkToDeviceReplaced",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_LINK, "in_queltdataloader.csv", "/dev/full"}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                true},
        // Some systems open a directory for reading and fail on the first read.
        RunCase{"DirectoryAsInput",
                {{ENTRY_DIRECTORY, "logdir", ""},
                 {ENTRY_FILE, "logdir_queltdataloader.csv", OLD_OUTPUT}},
                {"logdir"},
                ADVICE + "Unable to open CSV file.\n" + PROMPT,
                1,
                {{ENTRY_KEPT, "logdir_queltdataloader.csv", OLD_OUTPUT}},
                false,
                {"morlek2queltdataloader: logdir: cannot open: Is a directory, not a file\n"}},
        RunCase{"ReadErrorKeepsWhatWasConverted",
                {{ENTRY_LINK, "mem.csv", "/proc/self/mem"}},
                {"mem.csv"},
                ADVICE + CONVERTING + Found(0) + "Error reading CSV file.\n" + PROMPT,
                1,
                {{ENTRY_FILE, "mem_queltdataloader.csv", ""}},
                true,
                {"morlek2queltdataloader: mem.csv:1: cannot read: Input/output error\n",
                 "mem.csv: 0 lines read, 0 positions written, 0 lines skipped; output "
                 "mem_queltdataloader.csv\n"}},
        // A read error replaces no earlier output: what was converted is
        // kept beside it, under a name of its own.
        RunCase{"ReadErrorKeepsEarlierOutput",
                {{ENTRY_LINK, "mem.csv", "/proc/self/mem"},
                 {ENTRY_FILE, "mem_queltdataloader.csv", OLD_OUTPUT}},
                {"mem.csv"},
                ADVICE + CONVERTING + Found(0) + "Error reading CSV file.\n" + PROMPT,
                1,
                {{ENTRY_KEPT, "mem_queltdataloader.csv", OLD_OUTPUT},
                 {ENTRY_FILE, "mem_queltdataloader.csv.partial", ""}},
                true,
                {"morlek2queltdataloader: mem.csv:1: cannot read: Input/output error\n",
                 "morlek2queltdataloader: mem_queltdataloader.csv.partial: what was converted "
                 "before the read error, kept beside mem_queltdataloader.csv, which was not "
                 "replaced\n",
                 "output mem_queltdataloader.csv left as it was\n"}},
        RunCase{"ReadErrorKeepsEarlierPartial",
                {{ENTRY_LINK, "mem.csv", "/proc/self/mem"},
                 {ENTRY_FILE, "mem_queltdataloader.csv", OLD_OUTPUT},
                 {ENTRY_FILE, "mem_queltdataloader.csv.partial", "earlier partial\n"}},
                {"mem.csv"},
                ADVICE + CONVERTING + Found(0) + "Error reading CSV file.\n" + PROMPT,
                1,
                {{ENTRY_KEPT, "mem_queltdataloader.csv", OLD_OUTPUT},
                 {ENTRY_KEPT, "mem_queltdataloader.csv.partial", "earlier partial\n"},
                 {ENTRY_FILE, "mem_queltdataloader.csv.1.partial", ""}},
                true,
                {"mem_queltdataloader.csv.1.partial: what was converted before the read error"}},
        // Renamed over, a FIFO would leave its reader waiting for ever.
        RunCase{"FifoUnderOutputNameRefused",
                {{ENTRY_FILE, "in.csv", LOG}, {ENTRY_FIFO, "in_queltdataloader.csv", ""}},
                {"in.csv"},
                ADVICE + "Unable to create CSV file.\n" + PROMPT,
                1,
                {{ENTRY_FIFO, "in_queltdataloader.csv", ""}},
                true,
                {"morlek2queltdataloader: in_queltdataloader.csv: cannot create: a FIFO (named "
                 "pipe) stands under this name; it is left as it is\n"}},
        RunCase{"ByteOrderMarkBeforeData",
                {{ENTRY_FILE, "in.csv", "\xEF\xBB\xBF" + DATA}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"morlek2queltdataloader: in.csv:1: UTF-8 byte-order mark passed over\n"}},
        RunCase{"ByteOrderMarkBeforeComment",
                {{ENTRY_FILE, "in.csv", "\xEF\xBB\xBF" + LOG}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"in.csv:1: UTF-8 byte-order mark passed over\n",
                 "in.csv: 3 lines read, 2 positions written, 0 lines skipped"}},
        // Long lines are judged by their first 4095 characters; what follows
        // is neither a line of its own nor the end of the data.
        RunCase{"LongCommentStaysAComment",
                {{ENTRY_FILE, "in.csv",
                  "% " + std::string(5000, 'x') + ";1;2;3;4;5;6;7;8;9;10;11\n" + LOG}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"morlek2queltdataloader: in.csv:1: line longer than 4095 characters: judged by "
                 "its first 4095, the rest passed over\n"}},
        RunCase{"LongLineDoesNotEndTheData",
                {{ENTRY_FILE, "in.csv", std::string(4095, 'x') + "$ end\n" + DATA}},
                {"in.csv"},
                ADVICE + CONVERTING + SKIP + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"in.csv:1: line longer than 4095 characters", "in.csv:1: line skipped: "}},
        RunCase{"MegabyteLineIsOneLine",
                {{ENTRY_FILE, "in.csv", std::string(1000000, 'x') + "\n" + DATA}},
                {"in.csv"},
                ADVICE + CONVERTING + SKIP + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"in.csv: 3 lines read, 2 positions written, 1 line skipped"}},
        RunCase{"LineOfExactly4095Characters",
                {{ENTRY_FILE, "in.csv", PadTo4095(DATA_1) + "\n" + DATA_2}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"in.csv: 2 lines read, 2 positions written, 0 lines skipped"}},
        RunCase{"LineOfExactly4095CharactersCrLf",
                {{ENTRY_FILE, "in.csv", PadTo4095(DATA_1) + "\r\n" + DATA_2}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"in.csv: 2 lines read, 2 positions written, 0 lines skipped"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.szName); });

#ifndef _WIN32
// The output's folder and its earlier output as other users leave them, and
// the tool run by root or by nobody: the new output takes the earlier one's
// permissions, and a folder that would refuse the replacement is found
// before any line is converted.
const uid_t UID_ROOT = 0;
const uid_t UID_NOBODY = 65534;
const gid_t GID_ROOT = 0;
const gid_t GID_USERS = 100;
const gid_t GID_NOGROUP = 65534;

struct OwnedCase
{
    const char* szName;
    // The folder "d", made by root.
    mode_t folderMode;
    uid_t folderUid;
    gid_t folderGid;
    // The earlier output in it.
    mode_t outputMode;
    uid_t outputUid;
    gid_t outputGid;
    // setpriv's groups option for a run as nobody; null for a run as root.
    const char* szNobodysGroups;
    mode_t umaskValue;
    bool bReplaced;
    // What the output has afterwards, when replaced.
    mode_t expectedMode;
    uid_t expectedUid;
    gid_t expectedGid;
    std::string strStderrHas;
};

std::ostream& operator<<(std::ostream& os, const OwnedCase& c)
{
    return os << c.szName;
}

class ConversionRunOwnedTest : public testing::TestWithParam<OwnedCase>
{
};

const char SETPRIV[] = "/usr/bin/setpriv";

TEST_P(ConversionRunOwnedTest, OutputKeepsItsPermissionsOrIsRefusedFirst)
{
    const OwnedCase& c = GetParam();
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "the files must belong to other users than the tool's: needs root";
    }
    if (c.szNobodysGroups != nullptr && access(SETPRIV, X_OK) != 0)
    {
        GTEST_SKIP() << SETPRIV << " (util-linux) is needed to run the tool as nobody";
    }
    ScratchDir dir;
    std::string strFolder = dir.File("d");
    std::string strOutput = dir.File("d/in_queltdataloader.csv");
    ASSERT_EQ(0, mkdir(strFolder.c_str(), 0700));
    ASSERT_TRUE(WriteFileBytes(dir.File("d/in.csv"), LOG));
    ASSERT_TRUE(WriteFileBytes(strOutput, OLD_OUTPUT));
    ASSERT_EQ(0, chown(strOutput.c_str(), c.outputUid, c.outputGid));
    ASSERT_EQ(0, chmod(strOutput.c_str(), c.outputMode));
    ASSERT_EQ(0, chown(strFolder.c_str(), c.folderUid, c.folderGid));
    ASSERT_EQ(0, chmod(strFolder.c_str(), c.folderMode));

    std::vector<std::string> astrArgs;
    std::string strProgram = ToolPath();
    if (c.szNobodysGroups != nullptr)
    {
        astrArgs = {"--reuid=nobody", "--regid=nogroup", c.szNobodysGroups, ToolPath()};
        strProgram = SETPRIV;
    }
    astrArgs.push_back("d/in.csv");
    mode_t oldUmask = umask(c.umaskValue);
    ProcessResult result = RunProcess(strProgram, astrArgs, dir.Path());
    umask(oldUmask);
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(ADVICE + (c.bReplaced ? CONVERTING + Found(2) : "Unable to create CSV file.\n") +
                  PROMPT,
              result.strStdout);
    EXPECT_EQ(c.bReplaced ? 0 : 1, result.iExitStatus);
    std::string strBytes;
    ASSERT_TRUE(ReadFileBytes(strOutput, &strBytes));
    EXPECT_EQ(c.bReplaced ? OUT : OLD_OUTPUT, strBytes);
    struct stat st;
    ASSERT_EQ(0, stat(strOutput.c_str(), &st));
    EXPECT_EQ(c.bReplaced ? c.expectedMode : c.outputMode, st.st_mode & 07777);
    EXPECT_EQ(c.bReplaced ? c.expectedUid : c.outputUid, st.st_uid);
    EXPECT_EQ(c.bReplaced ? c.expectedGid : c.outputGid, st.st_gid);
    EXPECT_EQ((std::set<std::string>{"d/in.csv", "d/in_queltdataloader.csv"}),
              ListFiles(dir.Path()));
    ExpectInOrder(result.strStderr, {c.strStderrHas});
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ConversionRunOwnedTest,
    testing::Values(
        // Run by root, the output of another user stays that user's and private.
        OwnedCase{"PrivateOutputOfNobody", 0755, UID_ROOT, GID_ROOT, 0600, UID_NOBODY, GID_NOGROUP,
                  nullptr, 022, true, 0600, UID_NOBODY, GID_NOGROUP,
                  "output d/in_queltdataloader.csv\n"},
        // A private umask does not close a shared output to its group.
        OwnedCase{"GroupOutputInSetgidFolderUnderUmask077", 02775, UID_ROOT, GID_USERS, 0664,
                  UID_ROOT, GID_USERS, nullptr, 077, true, 0664, UID_ROOT, GID_USERS, ""},
        // A member of the output's group keeps it in the group; the owner
        // becomes the user who ran the tool.
        OwnedCase{"GroupMemberKeepsTheGroup", 0755, UID_NOBODY, GID_NOGROUP, 0660, UID_ROOT,
                  GID_USERS, "--groups=100", 022, true, 0660, UID_NOBODY, GID_USERS, ""},
        // Another group's members may not have been the earlier group's: they
        // get no more than everyone had.
        OwnedCase{"OtherGroupGetsNoMoreThanEveryone", 0755, UID_NOBODY, GID_NOGROUP, 0662, UID_ROOT,
                  GID_USERS, "--clear-groups", 022, true, 0622, UID_NOBODY, GID_NOGROUP, ""},
        OwnedCase{"WritableOutputInFolderNotWritable", 0755, UID_ROOT, GID_ROOT, 0666, UID_ROOT,
                  GID_ROOT, "--clear-groups", 022, false, 0, 0, 0,
                  "morlek2queltdataloader: d/: cannot create: no file may be created or removed "
                  "in this folder: Permission denied\n"},
        OwnedCase{"StickyFolderOutputOfAnotherUser", 01777, UID_ROOT, GID_ROOT, 0666, UID_ROOT,
                  GID_ROOT, "--clear-groups", 022, false, 0, 0, 0,
                  "morlek2queltdataloader: d/: cannot create: in this shared (sticky) folder "
                  "only the owner of in_queltdataloader.csv, the folder's owner or root may "
                  "replace it\n"},
        OwnedCase{"StickyFolderOwnOutput", 01777, UID_ROOT, GID_ROOT, 0640, UID_NOBODY, GID_NOGROUP,
                  "--clear-groups", 022, true, 0640, UID_NOBODY, GID_NOGROUP, ""}),
    [](const testing::TestParamInfo<OwnedCase>& info) { return std::string(info.param.szName); });
#endif

#ifndef _WIN32
const char STRACE[] = "/usr/bin/strace";

// The issue users meet: a read fails in the middle of a long log. strace
// fails the tool's second read of it; what was converted from the first
// block is kept beside the earlier output, which stays as it was.
TEST(ConversionRunReadError, MidwayKeepsEarlierOutputAndWhatWasConverted)
{
    ScratchDir dirProbe;
    if (access(STRACE, X_OK) != 0 ||
        RunProcess(STRACE, {"-o", "/dev/null", "/bin/true"}, dirProbe.Path()).iExitStatus != 0)
    {
        GTEST_SKIP() << STRACE << " is needed, and allowed to trace, to fail a read midway";
    }
    // Far more than one block of the tool's reads.
    const std::string strLog = Repeat(DATA, 60000);
    ScratchDir dirFull;
    ASSERT_TRUE(WriteFileBytes(dirFull.File("in.csv"), strLog));
    ProcessResult full = RunProcess(ToolPath(), {"in.csv"}, dirFull.Path());
    ASSERT_EQ(0, full.iExitStatus);
    std::string strFullOutput;
    ASSERT_TRUE(ReadFileBytes(dirFull.File("in_queltdataloader.csv"), &strFullOutput));

    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), strLog));
    ASSERT_TRUE(WriteFileBytes(dir.File("in_queltdataloader.csv"), OLD_OUTPUT));
    // Only the reads of the log count, so the loader's reads play no part.
    // The leak checker of a sanitized build cannot work under a tracer; the
    // other checks stay on.
    const char* szAsanOptions = getenv("ASAN_OPTIONS");
    std::string strAsanOptions = std::string("ASAN_OPTIONS=") +
                                 (szAsanOptions != nullptr ? szAsanOptions : "") +
                                 ":detect_leaks=0";
    ProcessResult result =
        RunProcess(STRACE,
                   {"-o", "/dev/null", "-E", strAsanOptions, "-P", "in.csv", "-e", "trace=read",
                    "-e", "inject=read:error=EIO:when=2", ToolPath(), "in.csv"},
                   dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(1, result.iExitStatus);
    unsigned cFound = 0;
    size_t iFound = result.strStdout.find("Found ");
    ASSERT_NE(std::string::npos, iFound) << result.strStdout;
    cFound = (unsigned)std::stoul(result.strStdout.substr(iFound + 6));
    EXPECT_EQ(ADVICE + CONVERTING + Found(cFound) + "Error reading CSV file.\n" + PROMPT,
              result.strStdout);
    ExpectInOrder(result.strStderr, {": cannot read: Input/output error\n",
                                     "in_queltdataloader.csv.partial: what was converted before "
                                     "the read error, kept beside in_queltdataloader.csv"});

    std::string strBytes;
    ASSERT_TRUE(ReadFileBytes(dir.File("in_queltdataloader.csv"), &strBytes));
    EXPECT_EQ(OLD_OUTPUT, strBytes);
    std::string strPartial;
    ASSERT_TRUE(ReadFileBytes(dir.File("in_queltdataloader.csv.partial"), &strPartial));
    size_t cPartialLines = std::count(strPartial.begin(), strPartial.end(), '\n');
    EXPECT_GT(cFound, 0u);
    EXPECT_LT(cFound, 120000u);
    EXPECT_EQ(cFound, cPartialLines);
    EXPECT_EQ(strFullOutput.substr(0, strPartial.size()), strPartial);
    EXPECT_EQ((std::set<std::string>{"in.csv", "in_queltdataloader.csv",
                                     "in_queltdataloader.csv.partial"}),
              ListFiles(dir.Path()));
}
#endif

// Command lines answered without a conversion: no advice, no prompt and no
// wait, and no file touched, although the log and extract.csv are there.
struct AnswerCase
{
    const char* szName;
    std::vector<std::string> astrArgs;
    int iExitStatus;
    // Standard output starts with this text, or is exactly it with bWhole.
    std::string strStdout;
    bool bWhole;
    // Pieces of standard error, in order; nothing at all when empty.
    std::vector<std::string> astrStderrHas;
};

std::ostream& operator<<(std::ostream& os, const AnswerCase& c)
{
    return os << c.szName;
}

class CommandLineAnswerTest : public testing::TestWithParam<AnswerCase>
{
};

TEST_P(CommandLineAnswerTest, AnswersWithoutConverting)
{
    const AnswerCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), LOG));
    ASSERT_TRUE(WriteFileBytes(dir.File("extract.csv"), LOG));
    ProcessResult result = RunProcess(ToolPath(), c.astrArgs, dir.Path());
    ASSERT_TRUE(result.bStarted) << ToolPath();
    EXPECT_EQ(c.iExitStatus, result.iExitStatus);
    std::string strExpected = NativeText(c.strStdout);
    if (c.bWhole)
    {
        EXPECT_EQ(strExpected, result.strStdout);
    }
    else
    {
        EXPECT_EQ(strExpected, result.strStdout.substr(0, strExpected.size()));
    }
    EXPECT_EQ(std::string::npos, result.strStdout.find(PROMPT)) << result.strStdout;
    if (c.astrStderrHas.empty())
    {
        EXPECT_EQ("", result.strStderr);
    }
    ExpectInOrder(result.strStderr, c.astrStderrHas);
    EXPECT_EQ(std::set<std::string>({"extract.csv", "in.csv"}), ListFiles(dir.Path()));
}

const std::string USAGE = "Usage: morlek2queltdataloader [-o FILE] [LOG]\n";
const std::string VERSION = M2Q_PROJECT_NAME " " M2Q_PROJECT_VERSION "\n";
const std::string UNKNOWN = "morlek2queltdataloader: unknown option ";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineAnswerTest,
    testing::Values(
        AnswerCase{"HelpShort", {"-h"}, 0, USAGE, false, {}},
        AnswerCase{"HelpLong", {"--help"}, 0, USAGE, false, {}},
        AnswerCase{"HelpAfterLog", {"in.csv", "--help"}, 0, USAGE, false, {}},
        AnswerCase{"VersionShort", {"-V"}, 0, VERSION, true, {}},
        AnswerCase{"VersionLongBeforeLog", {"--version", "in.csv"}, 0, VERSION, true, {}},
        // A parameter such as "-x.csv" named a file before there were options.
        AnswerCase{"LoneDashNameIsUnknownOption",
                   {"-x.csv"},
                   2,
                   "",
                   true,
                   {UNKNOWN + "'-x.csv'\n", USAGE}},
        AnswerCase{"UnknownLongOption", {"in.csv", "--verbose"}, 2, "", true, {UNKNOWN}},
        AnswerCase{"UnknownOptionBeforeHelp", {"-q", "--help"}, 2, "", true, {UNKNOWN + "'-q'"}},
        AnswerCase{"OutputOptionWithoutValue",
                   {"in.csv", "-o"},
                   2,
                   "",
                   true,
                   {"morlek2queltdataloader: option '-o' needs a file name\n", USAGE}},
        AnswerCase{"OutputLongOptionWithoutValue",
                   {"in.csv", "--output"},
                   2,
                   "",
                   true,
                   {"option '--output' needs a file name\n"}},
        AnswerCase{"OutputOptionEmptyAfterEquals",
                   {"--output=", "in.csv"},
                   2,
                   "",
                   true,
                   {"option '--output' needs a file name\n"}},
        AnswerCase{"OutputOptionDash",
                   {"in.csv", "-o", "-"},
                   2,
                   "",
                   true,
                   {"option '-o': the output cannot go to standard output"}},
        AnswerCase{"StandardInputWithoutOutputOption",
                   {"-"},
                   2,
                   "",
                   true,
                   {"morlek2queltdataloader: reading the log from standard input ('-') needs -o "
                    "FILE\n"}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.szName); });

// A device given as the log is refused before it is opened: a terminal or a
// serial port would make the tool wait for ever, the zero device give it a
// line without end, the null device pass for an empty log. On Windows a
// reserved name is a device whatever its extension and folder.
struct DeviceCase
{
    const char* szName;
    const char* szParam;
    // On POSIX, where the device is reached through a link in the folder.
    const char* szLinkTo;
};

std::ostream& operator<<(std::ostream& os, const DeviceCase& c)
{
    return os << c.szName;
}

class DeviceInputTest : public testing::TestWithParam<DeviceCase>
{
};

TEST_P(DeviceInputTest, RefusedWithTheReason)
{
    const DeviceCase& c = GetParam();
    ScratchDir dir;
    if (c.szLinkTo != nullptr)
    {
        std::error_code ec;
        fs::create_symlink(c.szLinkTo, ConvertToFsPath(dir.File(c.szParam)), ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    std::set<std::string> setBefore = ListFiles(dir.Path());
    ProcessResult result = RunProcess(ToolPath(), {c.szParam}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(NativeText(ADVICE + "Unable to open CSV file.\n" + PROMPT), result.strStdout);
    EXPECT_EQ(1, result.iExitStatus);
    EXPECT_EQ(setBefore, ListFiles(dir.Path()));
    ExpectInOrder(result.strStderr, {std::string("morlek2queltdataloader: ") + c.szParam +
                                     ": cannot open: Is a device, not a file or a pipe\n"});
}

#ifdef _WIN32
const DeviceCase DEVICE_CASES[] = {
    {"AuxWithExtension", "aux.csv", nullptr},
    {"SerialPortWithExtension", "COM1.csv", nullptr},
    {"NullDevice", "NUL", nullptr},
    {"PrinterInAFolder", "logs\\lpt1.csv", nullptr},
};
#else
const DeviceCase DEVICE_CASES[] = {
    {"ZeroDevice", "zero.csv", "/dev/zero"},
    {"Terminal", "tty.csv", "/dev/tty"},
    {"NullDevice", "null.csv", "/dev/null"},
};
#endif

INSTANTIATE_TEST_SUITE_P(Devices, DeviceInputTest, testing::ValuesIn(DEVICE_CASES),
                         [](const testing::TestParamInfo<DeviceCase>& info)
                         { return std::string(info.param.szName); });

// Runs the tool on strLog, written as in.csv into dir.
ProcessResult RunOnLog(const ScratchDir& dir, const std::string& strLog)
{
    if (!WriteFileBytes(dir.File("in.csv"), strLog))
    {
        return ProcessResult{false, -1, "", "", ""};
    }
    return RunProcess(ToolPath(), {"in.csv"}, dir.Path());
}

// Valid lines among binary garbage, NUL bytes, CR LF line ends and a line
// far longer than the line buffer: each valid line converts, nothing else,
// and the long line is skipped once, as one line.
TEST(ConversionRunGarbage, EveryValidLineStillConverts)
{
    std::string strGarbage;
    for (int i = 1; i < 256; i++)
    {
        if (i != '\n' && i != '$')
        {
            strGarbage += (char)i;
        }
    }
    const std::string strNuls("\0\0\0\n", 4);
    const std::string strAfterNul("48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\0\0junk\n", 51);
    // The last line repeats the GNSS position of the one written before it.
    std::string strLog = strGarbage + "\n" + strAfterNul + strNuls + "# comment\r\n" +
                         "60;1;10;20;0.5;0.4;-1.25;3.5;0.25\r\n" + std::string(10000, 'x') + "\n" +
                         "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\r\n";

    ScratchDir dir;
    ProcessResult result = RunOnLog(dir, strLog);
    ASSERT_TRUE(result.bStarted);
    // One skip each for the garbage, the NUL line and the long line.
    EXPECT_EQ(NativeText(ADVICE + CONVERTING + Repeat(SKIP, 3) + Found(3) + PROMPT),
              result.strStdout);
    EXPECT_EQ(0, result.iExitStatus);
    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File("in_queltdataloader.csv"), &strOut));
    EXPECT_EQ(NativeText(OUT +
                         "0.100;0.050;48.10000000;360.00000000;-4.50000000;539.05727873;10.000;"
                         "40030173.592;20.000;40030173.592;1.571;0.100;1.0000;0.0000;2.0000;"
                         "0.0000;1.500;0.100;0.3000;40030173.5920;0.1000;40030173.5920\n"),
              strOut);
}

// Pseudo-random bytes, '$' left out as it would end the data, between valid
// lines: the tool neither crashes nor hangs and converts the valid lines.
TEST(ConversionRunGarbage, RandomBytesBetweenValidLines)
{
    const std::string strValid = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n";
    std::string strLog;
    unsigned uSeed = 12345;
    for (int iBlock = 0; iBlock < 20; iBlock++)
    {
        strLog += "\n";
        for (int i = 0; i < 3000; i++)
        {
            uSeed = uSeed * 1103515245u + 12345u;
            char ch = (char)(uSeed >> 16);
            strLog += ch == '$' ? '?' : ch;
        }
        strLog += "\n" + strValid;
    }
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), strLog));
    ProcessResult result = RunProcess(ToolPath(), {"in.csv"}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(0, result.iExitStatus);

    // Between the opening and the closing lines only skip messages.
    std::string strHead = NativeText(ADVICE + CONVERTING);
    std::string strTail = NativeText(Found(20) + PROMPT);
    const std::string& strStdout = result.strStdout;
    ASSERT_GE(strStdout.size(), strHead.size() + strTail.size());
    EXPECT_EQ(strHead, strStdout.substr(0, strHead.size()));
    EXPECT_EQ(strTail, strStdout.substr(strStdout.size() - strTail.size()));
    std::string strMiddle =
        strStdout.substr(strHead.size(), strStdout.size() - strHead.size() - strTail.size());
    std::string strSkip = NativeText(SKIP);
    EXPECT_EQ(Repeat(strSkip, (int)(strMiddle.size() / strSkip.size())), strMiddle);

    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File("in_queltdataloader.csv"), &strOut));
    std::string strFirst = OUT.substr(0, OUT.find('\n') + 1);
    size_t cLines = 0;
    for (size_t iPos = 0; (iPos = strOut.find(NATIVE_EOL, iPos)) != std::string::npos; iPos++)
    {
        cLines++;
    }
    EXPECT_EQ(20u, cLines);
    EXPECT_EQ(NativeText(strFirst), strOut.substr(0, NativeText(strFirst).size()));
}

// A first line that fills the line buffer once the mark is passed over: its
// last number ends at the buffer's last character.
std::string MarkAndLineOf4095Characters()
{
    std::string strLine = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;";
    strLine += std::string(4095 - strLine.size() - 5, ' ') + "-0.05";
    return "\xEF\xBB\xBF" + strLine + "\n" + DATA_2;
}

// OUT with every strFrom replaced by strTo.
std::string OutWith(const std::string& strFrom, const std::string& strTo)
{
    std::string strOut = OUT;
    for (size_t iAt = strOut.find(strFrom); iAt != std::string::npos;
         iAt = strOut.find(strFrom, iAt + strTo.size()))
    {
        strOut.replace(iAt, strFrom.size(), strTo);
    }
    return strOut;
}

const std::string TEN_NUMBERS = "60;1;10;20;0.5;0.4;-1.25;3.5;0.25;7.5\n";

// What the notes on standard error tell, beside the fixed messages.
INSTANTIATE_TEST_SUITE_P(
    Notes, ConversionRunTest,
    testing::Values(
        RunCase{"ByteOrderMarkAndLineOf4095Characters",
                {{ENTRY_FILE, "in.csv", MarkAndLineOf4095Characters()}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OutWith(";0.1000;", ";-0.0500;")}},
                false,
                {"in.csv:1: UTF-8 byte-order mark passed over\n",
                 "in.csv: 2 lines read, 2 positions written, 0 lines skipped; output "
                 "in_queltdataloader.csv\n"}},
        RunCase{"ByteOrderMarkAlone",
                {{ENTRY_FILE, "in.csv", "\xEF\xBB\xBF"}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(0) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", ""}},
                false,
                {"morlek2queltdataloader: in.csv: 0 lines read, 0 positions written, 0 lines "
                 "skipped; output in_queltdataloader.csv\n"
                 "morlek2queltdataloader: in.csv: no position written: the log holds no data "
                 "line\n"}},
        RunCase{"EveryLineSkipped",
                {{ENTRY_FILE, "in.csv", "lat;lon\n"}},
                {"in.csv"},
                ADVICE + CONVERTING + SKIP + Found(0) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", ""}},
                false,
                {"in.csv: 1 line read, 0 positions written, 1 line skipped; output "
                 "in_queltdataloader.csv\n"
                 "morlek2queltdataloader: in.csv: no position written: every data line was "
                 "skipped\n"}},
        // Its 10th number is read as the forward DVL reading, the starboard
        // one stays the last read.
        RunCase{"TenNumberLine",
                {{ENTRY_FILE, "in.csv", DATA_1 + "\n" + TEN_NUMBERS}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv",
                  OutWith("0.3000;40030173.5920", "7.5000;40030173.5920")}},
                false,
                {"morlek2queltdataloader: in.csv:2: 10 numbers: taken as a line of 9, without "
                 "DVL readings; its 10th number is written as the forward DVL reading\n",
                 "morlek2queltdataloader: in.csv:2: no DVL readings: the DVL is taken as lost "
                 "from this line to the end, its uncertainty (columns 20 and 22) "
                 "40030173.5920\n"}},
        RunCase{"DvlLost",
                {{ENTRY_FILE, "in.csv", LOG}},
                {"in.csv"},
                ADVICE + CONVERTING + Found(2) + PROMPT,
                0,
                {{ENTRY_FILE, "in_queltdataloader.csv", OUT}},
                false,
                {"morlek2queltdataloader: in.csv:3: no DVL readings: the DVL is taken as lost "
                 "from this line to the end"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.szName); });

size_t CountOf(const std::string& strText, const std::string& strPiece)
{
    size_t cFound = 0;
    for (size_t iAt = strText.find(strPiece); iAt != std::string::npos;
         iAt = strText.find(strPiece, iAt + 1))
    {
        cFound++;
    }
    return cFound;
}

// After 100 notes of a kind the next ones are only counted, and the summary
// tells how many were left out; the fixed message of every skipped line stays.
TEST(ConversionRunNotes, EachKindStopsAfterAHundred)
{
    // Lines 1-150 a header, 151-255 too long, 256-375 of 10 numbers.
    std::string strLog = Repeat("lat;lon\n", 150) + Repeat(std::string(5000, 'x') + "\n", 105) +
                         Repeat(TEN_NUMBERS, 120);
    ScratchDir dir;
    ProcessResult result = RunOnLog(dir, strLog);
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(NativeText(ADVICE + CONVERTING + Repeat(SKIP, 255) + Found(120) + PROMPT),
              result.strStdout);
    EXPECT_EQ(0, result.iExitStatus);
    const std::string& strErr = result.strStderr;
    EXPECT_EQ(100u, CountOf(strErr, ": line skipped: "));
    EXPECT_EQ(100u, CountOf(strErr, ": line longer than 4095 characters"));
    EXPECT_EQ(100u, CountOf(strErr, ": 10 numbers: "));
    EXPECT_EQ(1u, CountOf(strErr, ": no DVL readings: "));
    // The 100th of each kind is told, the 101st is not.
    EXPECT_EQ(1u, CountOf(strErr, "in.csv:100: line skipped"));
    EXPECT_EQ(0u, CountOf(strErr, "in.csv:101: line skipped"));
    EXPECT_EQ(1u, CountOf(strErr, "in.csv:250: line longer"));
    EXPECT_EQ(0u, CountOf(strErr, "in.csv:251: line longer"));
    EXPECT_EQ(1u, CountOf(strErr, "in.csv:355: 10 numbers"));
    EXPECT_EQ(0u, CountOf(strErr, "in.csv:356: 10 numbers"));
    ExpectInOrder(strErr, {"in.csv: 375 lines read, 120 positions written, 255 lines skipped "
                           "(notes left out after 100 of a kind: 155 skipped lines, 5 long "
                           "lines, 20 lines of 10 numbers); output in_queltdataloader.csv\n"});
}

// The output name would not fit its buffer: refused before any file opens.
TEST(ConversionRunPaths, InputPathTooLongForOutputName)
{
    ScratchDir dir;
    std::string strSub = std::string(60, 'd') + "/";
    std::string strPath = strSub + strSub + strSub + std::string(56, 'n') + ".csv";
    ASSERT_EQ(243u, strPath.size()); // 239 characters before the extension
#ifndef _WIN32
    // On POSIX the input even exists, so a missing check would convert it.
    fs::create_directories(dir.File(strSub + strSub + strSub));
    ASSERT_TRUE(WriteFileBytes(dir.File(strPath), LOG));
#endif
    std::set<std::string> setBefore = ListFiles(dir.Path());
    ProcessResult result = RunProcess(ToolPath(), {strPath}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(NativeText(ADVICE + "Input path too long for the output file name.\n" + PROMPT),
              result.strStdout);
    EXPECT_EQ(1, result.iExitStatus);
    EXPECT_EQ(setBefore, ListFiles(dir.Path()));
}

// Named with -o, the output needs no name derived from the input's, so an
// input too long to derive one from converts.
TEST(ConversionRunPaths, OutputOptionForInputTooLongToDeriveFrom)
{
    ScratchDir dir;
    std::string strSub = std::string(60, 'd') + "/";
    std::string strPath = strSub + strSub + strSub + std::string(56, 'n') + ".csv";
    std::error_code ec;
    fs::create_directories(ConvertToFsPath(dir.File(strSub + strSub + strSub)), ec);
    if (!WriteFileBytes(dir.File(strPath), LOG))
    {
        GTEST_SKIP() << "this system refuses paths of this length";
    }
    ProcessResult result = RunProcess(ToolPath(), {strPath, "-o", "out.csv"}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(NativeText(ADVICE + CONVERTING + Found(2) + PROMPT), result.strStdout);
    EXPECT_EQ(0, result.iExitStatus);
    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File("out.csv"), &strOut));
    EXPECT_EQ(NativeText(OUT), strOut);
}

// Runs the tool on the parameter and expects LOG converted into strOutName.
void ExpectLogConverted(const ScratchDir& dir, const std::string& strParam,
                        const std::string& strOutName)
{
    ProcessResult result = RunProcess(ToolPath(), {strParam}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(NativeText(ADVICE + CONVERTING + Found(2) + PROMPT), result.strStdout);
    EXPECT_EQ(0, result.iExitStatus);
    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File(strOutName), &strOut)) << strOutName;
    EXPECT_EQ(NativeText(OUT), strOut);
}

TEST(ConversionRunPaths, LongestFittingPathConverts)
{
    // 235 characters before the extension: the output name has 255.
    ScratchDir dir;
    std::string strSub = std::string(60, 'd') + "/";
    std::string strStem = strSub + strSub + strSub + std::string(52, 'n');
    ASSERT_EQ(235u, strStem.size());
    std::error_code ec;
    fs::create_directories(dir.File(strSub + strSub + strSub), ec);
    if (!WriteFileBytes(dir.File(strStem + ".csv"), LOG))
    {
        GTEST_SKIP() << "this system refuses paths of this length";
    }
    ExpectLogConverted(dir, strStem + ".csv", strStem + "_queltdataloader.csv");
}

struct CutCase
{
    const char* szName;
    // Repeated to fill the 200 bytes before the extension.
    const char* szUnit;
};

std::ostream& operator<<(std::ostream& os, const CutCase& c)
{
    return os << c.szName;
}

class ParameterCutTest : public testing::TestWithParam<CutCase>
{
};

// The limit counts bytes, of UTF-8 on Windows too: 200 bytes of 'é' are 100
// characters there.
TEST_P(ParameterCutTest, Of249BytesConverts)
{
    ScratchDir dir;
    std::string strUnit = GetParam().szUnit;
    std::string strStem = Repeat(strUnit, 200 / (int)strUnit.size());
    std::string strInput = strStem + "." + std::string(48, 'c');
    ASSERT_EQ(249u, strInput.size());
    if (!WriteFileBytes(dir.File(strInput), LOG))
    {
        GTEST_SKIP() << "this system refuses names of this length";
    }
    ExpectLogConverted(dir, strInput, strStem + "_queltdataloader.csv");
}

INSTANTIATE_TEST_SUITE_P(ConversionRunPaths, ParameterCutTest,
                         testing::Values(CutCase{"Ascii", "a"}, CutCase{"TwoByteUtf8", u8"é"}),
                         [](const testing::TestParamInfo<CutCase>& info)
                         { return std::string(info.param.szName); });

// Cut to 249 characters, "a.b/zzz..." would name the folder "a.b/" and its
// output "a_queltdataloader.csv" one folder up: refused before anything opens.
TEST(ConversionRunPaths, ParameterLongerThan249CharactersRefused)
{
    ScratchDir dir;
    std::string strParam = "a.b/" + std::string(250, 'z');
    std::error_code ec;
    fs::create_directory(dir.File("a.b"), ec);
    // What the cut parameter would name exists, so a cut would convert it.
    bool bCutNameExists = WriteFileBytes(dir.File(strParam.substr(0, 249)), LOG);
    std::set<std::string> setBefore = ListFiles(dir.Path());
    ProcessResult result = RunProcess(ToolPath(), {strParam}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    EXPECT_EQ(NativeText(ADVICE + "Input path too long (more than 249 characters).\n" + PROMPT),
              result.strStdout);
    EXPECT_EQ(1, result.iExitStatus);
    EXPECT_EQ(setBefore, ListFiles(dir.Path())) << "cut name existed: " << bCutNameExists;
    ExpectInOrder(result.strStderr,
                  {": the input path has 254 characters, at most 249 are accepted\n"});
}

struct ProgramCase
{
    const char* szName;
    const char* szProgram;
};

const ProgramCase PROGRAM_CASES[] = {{"Tool", "morlek2queltdataloader"},
                                     // The same run with the reference line conversion.
                                     {"Reference", "morlek2queltdataloader_reference"}};

void PrintTo(const ProgramCase& c, std::ostream* pOs)
{
    *pOs << c.szName;
}

class ConversionRunSampleTest : public testing::TestWithParam<ProgramCase>
{
};

// The checked-in sample converts to the checked-in output, byte for byte,
// with both line conversions.
TEST_P(ConversionRunSampleTest, MatchesCheckedInOutput)
{
    std::string strExamples = (fs::path(ProgramDir()) / "examples").string();
    std::string strLog;
    std::string strExpected;
    ASSERT_TRUE(ReadFileBytes((fs::path(strExamples) / "navigation_log.csv").string(), &strLog));
    ASSERT_TRUE(ReadFileBytes(
        (fs::path(strExamples) / "navigation_log_queltdataloader.csv").string(), &strExpected));

    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("navigation_log.csv"), strLog));
    ProcessResult result =
        RunProcess(ProgramPath(GetParam().szProgram), {"navigation_log.csv"}, dir.Path());
    ASSERT_TRUE(result.bStarted);
    // The sample's column header is its one invalid line.
    EXPECT_EQ(NativeText(ADVICE + CONVERTING + SKIP + Found(400) + PROMPT), result.strStdout);
    EXPECT_EQ(0, result.iExitStatus);
    ExpectInOrder(result.strStderr,
                  {"morlek2queltdataloader: navigation_log.csv:4: line skipped: 0 of 9 numbers "
                   "read, stopped at column 1 ('l'): a header of names?\n",
                   "morlek2queltdataloader: navigation_log.csv:187: no DVL readings: ",
                   "morlek2queltdataloader: navigation_log.csv: 408 lines read, 400 positions "
                   "written, 1 line skipped; output navigation_log_queltdataloader.csv\n"});
    std::string strOut;
    ASSERT_TRUE(ReadFileBytes(dir.File("navigation_log_queltdataloader.csv"), &strOut));
    EXPECT_EQ(NativeText(strExpected), strOut);
}

INSTANTIATE_TEST_SUITE_P(ConversionRunSample, ConversionRunSampleTest,
                         testing::ValuesIn(PROGRAM_CASES),
                         [](const testing::TestParamInfo<ProgramCase>& info)
                         { return std::string(info.param.szName); });

} // namespace

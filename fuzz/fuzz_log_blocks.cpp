// Converts its input as a whole log twice: with the tool's lines, read from
// a block of a size its first byte chooses (the common lines converted where
// they stand in it, a run at a time), and with the reference's, read one line
// at a time. The output, the counts and the notes with their lines' numbers
// must be the same. The block is filled with line ends
// and digits first, so that stale bytes past the log would show.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ToolLineConversion.h"

using namespace m2q;

namespace
{

FastToolLines s_fastLines;
char s_acBlock[4096];

struct Converted
{
    char* pText;
    size_t cbText;
    // Every note, each as its line's number and its text.
    std::string strNotes;
    QueltStreamSummary summary;
};

void KeepSkippedLine(void* pContext, unsigned long iLine, const char*, const char* szWhy)
{
    *static_cast<std::string*>(pContext) += std::to_string(iLine) + " skipped: " + szWhy + "\n";
}

void KeepNote(void* pContext, unsigned long iLine, const char* szNote)
{
    *static_cast<std::string*>(pContext) += std::to_string(iLine) + ": " + szNote + "\n";
}

Converted ConvertInput(const uint8_t* pData, size_t cbData, size_t cbBlock)
{
    Converted converted;
    converted.pText = nullptr;
    converted.cbText = 0;
    FILE* pIn = fmemopen(const_cast<uint8_t*>(pData), cbData, "rb");
    FILE* pOut = open_memstream(&converted.pText, &converted.cbText);
    if (pIn == nullptr || pOut == nullptr)
    {
        abort();
    }
    LineConversion conversion =
        cbBlock > 0 ? StartFastToolLines(&s_fastLines) : ReferenceToolLines();
    LogInput input = {pIn, cbBlock > 0 ? s_acBlock : nullptr, cbBlock};
    QueltNotes given = {&converted.strNotes, KeepSkippedLine, KeepNote};
    LogNotes notes;
    InitLogNotes(&notes, &given, 0);
    ConvertLog(&input, pOut, &conversion, &notes, &converted.summary);
    fclose(pIn);
    fclose(pOut);
    return converted;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/)
{
    // The skip message of every invalid line would flood the run's log.
    if (freopen("/dev/null", "w", stdout) == nullptr)
    {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 2)
    {
        return 0;
    }
    static const size_t ACB_BLOCKS[] = {256, 257, 300, 333, 512, 4096};
    size_t cbBlock = ACB_BLOCKS[pData[0] % (sizeof(ACB_BLOCKS) / sizeof(ACB_BLOCKS[0]))];
    for (size_t i = 0; i < sizeof(s_acBlock); ++i)
    {
        s_acBlock[i] = i % 5 == 0 ? '\n' : char('0' + i % 10);
    }
    Converted reference = ConvertInput(pData + 1, cbData - 1, 0);
    Converted tool = ConvertInput(pData + 1, cbData - 1, cbBlock);
    if (reference.cbText != tool.cbText ||
        memcmp(reference.pText, tool.pText, reference.cbText) != 0 ||
        reference.summary.cLinesRead != tool.summary.cLinesRead ||
        reference.summary.cPositionsWritten != tool.summary.cPositionsWritten ||
        reference.summary.cLinesSkipped != tool.summary.cLinesSkipped ||
        reference.strNotes != tool.strNotes)
    {
        fprintf(stderr, "the log read in blocks of %zu differs from the reference\n", cbBlock);
        abort();
    }
    free(reference.pText);
    free(tool.pText);
    return 0;
}

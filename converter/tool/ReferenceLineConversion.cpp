// morlek2queltdataloader_reference converts its lines through sscanf and
// fprintf alone, for side-by-side runs against the tool.
#include "ToolLineConversion.h"

namespace m2q
{

namespace
{

LineOutcome ConvertReferenceToolLine(void*, ConversionState* pState, const char* szLine,
                                     FILE* pFileOut)
{
    return ConvertPositionLineReference(pState, szLine, pFileOut) ? LINE_CONVERTED : LINE_SKIPPED;
}

// Each line went to the stream's buffer as it came.
void FinishReferenceToolLines(void*, FILE*) {}

} // namespace

LineConversion ReferenceToolLines(void)
{
    LineConversion conversion = {nullptr, ConvertReferenceToolLine, FinishReferenceToolLines,
                                 LINE_OUTPUT_TEXT_STREAM, nullptr};
    return conversion;
}

} // namespace m2q

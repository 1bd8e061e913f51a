// morlek2queltdataloader_reference converts its lines through sscanf and
// fprintf alone, for side-by-side runs against the tool.
#include "PositionConversionInternal.h"

void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    ConvertPositionLineReference(pState, szLine, pFileOut);
}

void FinishPositionLines(FILE*) {}

bool PositionLinesEndThemselves(void)
{
    return false;
}

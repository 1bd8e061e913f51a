// The tool converts its lines on the fast path, and writes them as bytes:
// Windows' runtime translates a text stream's line ends a character at a
// time, which cost more than the conversion.
#include "PositionConversionInternal.h"

#include <cstring>

#include "OSFiles.h"

namespace
{

// What the fast path remembers keys every entry by what it was made from,
// so it holds for any run's state: one for the program, outside the run.
FastConversionState s_fastConversion;

} // namespace

void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    // Room for the line end's carriage return too.
    char acLine[POSITION_LINE_TEXT_MAX + 1];
    int cchLine = ConvertPositionLineFastText(pState, &s_fastConversion, szLine, acLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return;
    }
    // The text ends with "\n"; a two-character line end puts its first in
    // that place.
    const char* szLineEnd = TextFileLineEnd();
    if (szLineEnd[1] != '\0')
    {
        acLine[cchLine - 1] = szLineEnd[0];
        acLine[cchLine++] = szLineEnd[1];
    }
    fwrite(acLine, 1, size_t(cchLine), pFileOut);
}

bool PositionLinesEndThemselves(void)
{
    return true;
}

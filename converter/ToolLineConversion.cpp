// The tool converts its lines on the fast path.
#include "PositionConversionInternal.h"

namespace
{

// What the fast path remembers keys every entry by what it was made from,
// so it holds for any run's state: one for the program, outside the run.
FastConversionState s_fastConversion;

} // namespace

void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    ConvertPositionLineFast(pState, &s_fastConversion, szLine, pFileOut);
}

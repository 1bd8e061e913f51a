// morlek2queltdataloader: the run with the fast line conversion.
#include "ConversionRun.h"
#include "ToolLineConversion.h"

using namespace m2q;

namespace
{

// The program's, as the run allocates nothing.
FastToolLines s_fastLines;

} // namespace

int main(int argc, char* argv[])
{
    LineConversion conversion = StartFastToolLines(&s_fastLines);
    return RunConversion(argc, argv, &conversion);
}

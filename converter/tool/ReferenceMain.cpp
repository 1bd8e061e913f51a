// morlek2queltdataloader_reference: the same run with the reference line
// conversion.
#include "ConversionRun.h"
#include "ToolLineConversion.h"

using namespace m2q;

int main(int argc, char* argv[])
{
    LineConversion conversion = ReferenceToolLines();
    return RunConversion(argc, argv, &conversion);
}

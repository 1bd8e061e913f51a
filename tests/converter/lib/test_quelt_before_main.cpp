// The conversion called from a global constructor, before main and before
// any other file's own start-up code may have run: it must need none.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QueltConversion.h"

namespace
{

const char LINE[] = "48.1;-4.5;10.0;20.0;0.0;0.2;1;2;1.5;0.3;0.1\n";
const char OUT[] =
    "0.000;0.050;48.10000000;0.00002248;-4.50000000;0.00003367;10.000;2.500;20.000;2.500;1.571;"
    "0.100;1.0000;0.0000;2.0000;0.0000;1.500;0.100;0.3000;0.0200;0.1000;0.0200\n";

// What the constructor got, for the tests to look at once main runs.
struct BeforeMain
{
    std::string strLine;
    std::string strStream;
    int iStreamResult = -100;

    BeforeMain()
    {
        static QueltConverter s_converter;
        static char s_acOut[QUELT_LINE_TEXT_MAX];
        InitQueltConverter(&s_converter);
        int cch = ConvertQueltLine(&s_converter, LINE, s_acOut, (int)sizeof(s_acOut));
        strLine = cch > 0 ? std::string(s_acOut, (size_t)cch) : std::to_string(cch);

        FILE* pIn = tmpfile();
        FILE* pOut = tmpfile();
        if (pIn == nullptr || pOut == nullptr)
        {
            return;
        }
        fputs(LINE, pIn);
        rewind(pIn);
        QueltStreamSummary summary;
        iStreamResult = ConvertQueltStream(pIn, pOut, nullptr, &summary);
        rewind(pOut);
        char acRead[1024];
        size_t cb = fread(acRead, 1, sizeof(acRead), pOut);
        strStream.assign(acRead, cb);
        fclose(pIn);
        fclose(pOut);
    }
};

const BeforeMain BEFORE_MAIN;

TEST(QueltBeforeMain, LineConvertsFromGlobalConstructor)
{
    EXPECT_EQ(OUT, BEFORE_MAIN.strLine);
}

TEST(QueltBeforeMain, StreamConvertsFromGlobalConstructor)
{
    if (BEFORE_MAIN.iStreamResult == -100)
    {
        GTEST_SKIP() << "Skipped: no temporary file before main on this system";
    }
    EXPECT_EQ(0, BEFORE_MAIN.iStreamResult);
    EXPECT_EQ(OUT, BEFORE_MAIN.strStream);
}

} // namespace

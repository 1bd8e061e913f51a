#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ConversionRun.h"
#include "TestSupport.h"

namespace
{

TEST(CloseOutputFile, SucceedsWhenEverythingReachedTheFile)
{
    ScratchDir dir;
    FILE* pFile = fopen(dir.File("out.csv").c_str(), "w");
    ASSERT_NE(nullptr, pFile);
    fputs("1.000;2.000\n", pFile);
    EXPECT_TRUE(CloseOutputFile(pFile));
    std::string strBytes;
    ASSERT_TRUE(ReadFileBytes(dir.File("out.csv"), &strBytes));
    EXPECT_EQ(NativeText("1.000;2.000\n"), strBytes);
}

// A stream left in error by an earlier failed operation must not pass for
// written, although closing it succeeds.
TEST(CloseOutputFile, FailsAfterEarlierStreamErrorThoughCloseSucceeds)
{
#ifdef _WIN32
    GTEST_SKIP() << "this runtime leaves the error flag clear on reading a write-only stream";
#endif
    ScratchDir dir;
    FILE* pFile = fopen(dir.File("out.csv").c_str(), "w");
    ASSERT_NE(nullptr, pFile);
    fputs("1.000;2.000\n", pFile);
    // Reading a stream opened only for writing sets its error flag.
    EXPECT_EQ(EOF, fgetc(pFile));
    ASSERT_NE(0, ferror(pFile));
    EXPECT_FALSE(CloseOutputFile(pFile));
}

#ifndef _WIN32
TEST(CloseOutputFile, FailsOnFullDevice)
{
    FILE* pFile = fopen("/dev/full", "w");
    ASSERT_NE(nullptr, pFile);
    fputs("1.000;2.000\n", pFile);
    EXPECT_FALSE(CloseOutputFile(pFile));
}
#endif

} // namespace

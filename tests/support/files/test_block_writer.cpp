// The block writer: each block reaches the file whole and in its turn,
// written on a thread of its own while the caller fills the next, and by the
// caller itself where no thread can be had.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BlockWriter.h"
#include "OSCore.h"
#include "OSFiles.h"
#include "PlatformCallScope.h"
#include "TestSupport.h"
#include "platform/Platform.h"

using namespace ossupport::detail;
using namespace ossupport::platform;

namespace
{

// The writes the writer made, in their order, each with the thread that made
// it. Written by the writer's thread, read after its stop.
struct WriteSeen
{
    std::thread::id thread;
    std::string strBytes;
};
std::vector<WriteSeen> s_writes;

// Slow enough that a caller who did not wait for it would reuse a block
// before its write has read it.
bool SlowRecordedWrite(FILE* pFile, const void* pv, size_t cb)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s_writes.push_back({std::this_thread::get_id(), std::string(static_cast<const char*>(pv), cb)});
    return PlatformDefaultCalls().pfnWriteBlock(pFile, pv, cb);
}

int s_cStarts = 0;
PlatformWorker* CountedWorker(void (*pfnWork)(void*), void* pv)
{
    s_cStarts++;
    return PlatformDefaultCalls().pfnStartWorker(pfnWork, pv);
}

int s_cStartsRefused = 0;
PlatformWorker* RefuseWorker(void (*)(void*), void*)
{
    s_cStartsRefused++;
    PlatformSetLastError(ERROR_CODE_DISK_FULL);
    return nullptr;
}

bool FailFullDisk(FILE*, const void*, size_t)
{
    PlatformSetLastError(ERROR_CODE_DISK_FULL);
    return false;
}

class BlockWriterTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_writes.clear();
        s_cStarts = 0;
        s_cStartsRefused = 0;
        m_calls.Set(&PlatformCalls::pfnWriteBlock, SlowRecordedWrite);
        m_calls.Set(&PlatformCalls::pfnStartWorker, CountedWorker);
    }

    // A stream of bytes with no buffer of its own, as the tool's new file.
    FILE* OpenOutput()
    {
        FILE* pFile = fopen(m_dir.File("out.csv").c_str(), "wb");
        if (pFile != nullptr)
        {
            (void)setvbuf(pFile, nullptr, _IONBF, 0);
        }
        return pFile;
    }

    std::string Output() const
    {
        std::string strBytes;
        return ReadFileBytes(m_dir.File("out.csv"), &strBytes) ? strBytes : "(unreadable)";
    }

    // Hands cBlocks blocks over from two buffers in turn, as the tool fills
    // them, the last as the last; each buffer is spoilt as soon as the
    // writer has given it back.
    std::string HandBlocks(BlockWriter* pWriter, FILE* pFile, int cBlocks)
    {
        char aacBuffers[2][32];
        std::string strExpected;
        for (int i = 0; i < cBlocks; i++)
        {
            char* pBuffer = aacBuffers[i % 2];
            snprintf(pBuffer, sizeof(aacBuffers[0]), "%d;%d\n", i, i * 10);
            strExpected += pBuffer;
            if (i + 1 == cBlocks)
            {
                HandLastBlockToWriter(pWriter, pFile, pBuffer, strlen(pBuffer));
                break;
            }
            HandBlockToWriter(pWriter, pFile, pBuffer, strlen(pBuffer));
            if (i > 0)
            {
                memset(aacBuffers[(i - 1) % 2], 'X', sizeof(aacBuffers[0]));
            }
        }
        return strExpected;
    }

    ScratchDir m_dir;
    PlatformCallScope m_calls;
};

// Twice in one process: the writer's thread ends with its stop and a new
// one starts for the next file.
TEST_F(BlockWriterTest, BlocksArriveWholeInOrderWrittenOffTheCallersThread)
{
    for (int iRun = 0; iRun < 2; iRun++)
    {
        s_writes.clear();
        FILE* pFile = OpenOutput();
        ASSERT_NE(nullptr, pFile);
        BlockWriter writer;
        StartBlockWriter(&writer);
        std::string strExpected = HandBlocks(&writer, pFile, 5);
        ASSERT_EQ(0, fclose(pFile));

        EXPECT_EQ(strExpected, Output()) << "run " << iRun;
        EXPECT_EQ(iRun + 1, s_cStarts) << "one thread for each file";
        ASSERT_EQ(5u, s_writes.size());
        for (const WriteSeen& write : s_writes)
        {
            EXPECT_NE(std::this_thread::get_id(), write.thread) << write.strBytes;
        }
    }
}

// The thread is asked for once; every block is then written at its
// hand-over, by the caller.
TEST_F(BlockWriterTest, WithoutAThreadTheCallerWritesEachBlockAtOnce)
{
    m_calls.Set(&PlatformCalls::pfnStartWorker, RefuseWorker);
    FILE* pFile = OpenOutput();
    ASSERT_NE(nullptr, pFile);
    BlockWriter writer;
    StartBlockWriter(&writer);
    HandBlockToWriter(&writer, pFile, "1;2\n", 4);
    EXPECT_EQ("1;2\n", Output()) << "not written at its hand-over";
    std::string strExpected = "1;2\n" + HandBlocks(&writer, pFile, 3);
    ASSERT_EQ(0, fclose(pFile));

    EXPECT_EQ(strExpected, Output());
    EXPECT_EQ(1, s_cStartsRefused);
    ASSERT_EQ(4u, s_writes.size());
    for (const WriteSeen& write : s_writes)
    {
        EXPECT_EQ(std::this_thread::get_id(), write.thread) << write.strBytes;
    }
}

// Output that fits one block, or none: no thread is started for it, and an
// empty last block is no write.
TEST_F(BlockWriterTest, ALastBlockAloneIsWrittenByTheCallerWithoutAThread)
{
    FILE* pFile = OpenOutput();
    ASSERT_NE(nullptr, pFile);
    BlockWriter writer;
    StartBlockWriter(&writer);
    HandLastBlockToWriter(&writer, pFile, "1;2\n", 4);
    StartBlockWriter(&writer);
    HandLastBlockToWriter(&writer, pFile, "", 0);
    ASSERT_EQ(0, fclose(pFile));

    EXPECT_EQ("1;2\n", Output());
    EXPECT_EQ(0, s_cStarts);
    ASSERT_EQ(1u, s_writes.size());
    EXPECT_EQ(std::this_thread::get_id(), s_writes[0].thread);
}

// The failure's reason is the writer thread's own last error: the close
// tells it, whatever the caller's thread did meanwhile.
TEST_F(BlockWriterTest, AFailedWriteOnTheWritersThreadIsTheClosesReason)
{
    ASSERT_TRUE(WriteFileBytes(m_dir.File("out.csv"), "earlier\n"));
    FileReplacement replacement;
    ASSERT_EQ(RESULT_SUCCESS, BeginFileReplacement(&replacement, m_dir.File("out.csv").c_str(),
                                                   FILE_CONTENT_BYTES));
    m_calls.Set(&PlatformCalls::pfnWriteBlock, FailFullDisk);
    BlockWriter writer;
    StartBlockWriter(&writer);
    HandBlockToWriter(&writer, replacement.pFile, "1;2\n", 4);
    PlatformSetLastError(0);
    HandLastBlockToWriter(&writer, replacement.pFile, "3;4\n", 4);
    PlatformSetLastError(0);
    EXPECT_EQ(1, s_cStarts);

    EXPECT_EQ(REPLACEMENT_WRITE_FAILED, CloseReplacementFile(&replacement));
    char szText[REPLACEMENT_ERROR_SIZE];
    ASSERT_TRUE(PlatformFormatError(ERROR_CODE_DISK_FULL, szText, sizeof(szText)));
    EXPECT_STREQ(szText, replacement.szError);
    EXPECT_EQ("earlier\n", Output());
}

void DoNothing(void*) {}

// One worker a process: a second is refused until the first has stopped.
TEST(PlatformWorkerTest, OneAtATime)
{
    PlatformWorker* pFirst = g_platformCalls.pfnStartWorker(DoNothing, nullptr);
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(nullptr, g_platformCalls.pfnStartWorker(DoNothing, nullptr));
    g_platformCalls.pfnStopWorker(pFirst);
    PlatformWorker* pSecond = g_platformCalls.pfnStartWorker(DoNothing, nullptr);
    ASSERT_NE(nullptr, pSecond);
    g_platformCalls.pfnStopWorker(pSecond);
}

} // namespace

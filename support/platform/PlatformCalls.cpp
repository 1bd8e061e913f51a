// The table of calls, on every system: the runtime's stream and allocator
// calls are the same everywhere, each system's own come from its folder.
#include "Platform.h"

#include <cstdlib>

namespace ossupport
{
namespace platform
{

namespace
{

size_t ReadStream(void* pv, size_t cb, FILE* pFile)
{
    return fread(pv, 1, cb, pFile);
}

size_t WriteStream(const void* pv, size_t cb, FILE* pFile)
{
    return fwrite(pv, 1, cb, pFile);
}

int FlushStream(FILE* pFile)
{
    return fflush(pFile);
}

int CloseStream(FILE* pFile)
{
    return fclose(pFile);
}

void* AllocBlock(size_t cEntries, size_t cbEntry)
{
    return calloc(cEntries, cbEntry);
}

void FreeBlock(void* pBlock)
{
    free(pBlock);
}

const PlatformStreamCalls DEFAULT_STREAM_CALLS = {ReadStream, WriteStream, FlushStream,
                                                  CloseStream};

const PlatformBlockCalls DEFAULT_BLOCK_CALLS = {AllocBlock, FreeBlock};

// Built when the program starts, before main; the system's groups are
// constants by then, and no code calls through the table before main.
const PlatformCalls DEFAULT_CALLS = {
    ossupport::platform::DEFAULT_FILE_CALLS,    DEFAULT_STREAM_CALLS,
    ossupport::platform::DEFAULT_CONSOLE_CALLS, ossupport::platform::DEFAULT_CLOCK_CALLS,
    ossupport::platform::DEFAULT_MEMORY_CALLS,  DEFAULT_BLOCK_CALLS,
};

} // namespace

PlatformCalls g_platformCalls = DEFAULT_CALLS;

const PlatformCalls& PlatformDefaultCalls(void)
{
    return DEFAULT_CALLS;
}

void PlatformResetCalls(void)
{
    g_platformCalls = DEFAULT_CALLS;
}

} // namespace platform
} // namespace ossupport

// Blocks written to a file by a thread of their own while the caller fills
// the next one: the copy into the system's cache and the system's work on
// it leave the caller's time. Where no thread can be had, each block is
// written by the caller as it is handed over. Not an installed header: the
// tool's own, beside the library.
#ifndef OSSUPPORT_BLOCKWRITER_H
#define OSSUPPORT_BLOCKWRITER_H

#include <cstddef>
#include <cstdio>

namespace ossupport
{
namespace platform
{
struct PlatformWorker;
}
namespace detail
{

struct BlockWriter
{
    // The block handed over last; its memory is the writer's until the next
    // hand-over or the stop returns.
    FILE* pFile;
    const void* pvBlock;
    size_t cbBlock;
    // Null while no thread writes: none started yet, or none to be had.
    platform::PlatformWorker* pWorker;
    bool bThreadRefused;
};

// A writer with nothing handed over; its thread starts with the first block.
void StartBlockWriter(BlockWriter* pWriter);

// Waits until the block handed over before is written, then has cb bytes at
// pv written to pFile as WriteFileBlock writes them, a failure kept for the
// file's close to report. The bytes at pv must stay as they are until the
// next hand-over or the stop returns; the block handed over before is the
// caller's again.
void HandBlockToWriter(BlockWriter* pWriter, FILE* pFile, const void* pv, size_t cb);

// Hands over the last block and stops, as HandBlockToWriter and
// StopBlockWriter would; but where no thread writes yet, the caller writes
// it: a thread started for a single block would cost more than it saves.
// An empty block is not written.
void HandLastBlockToWriter(BlockWriter* pWriter, FILE* pFile, const void* pv, size_t cb);

// Waits for the last block and ends the thread: after it, the file's stream
// may be synced and closed, and the writer started again.
void StopBlockWriter(BlockWriter* pWriter);

} // namespace detail
} // namespace ossupport

#endif // OSSUPPORT_BLOCKWRITER_H

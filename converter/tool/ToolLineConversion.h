// The two ways the tool's programs convert their lines, each given to the run
// as a table: morlek2queltdataloader converts on the fast path into a block
// of its own, morlek2queltdataloader_reference through sscanf and fprintf
// alone, for side-by-side runs against it. Both report an invalid line on
// standard output.
#ifndef TOOLLINECONVERSION_H
#define TOOLLINECONVERSION_H

#include <cstddef>

#include "BlockWriter.h"
#include "LogConversion.h"
#include "PositionConversionInternal.h"

namespace m2q
{

enum
{
    TOOL_LINE_BLOCK_SIZE = 1 << 20
};

// What the fast conversion keeps between lines: its memos, and whole lines
// not yet written, each ended as the system's text files end theirs. Two
// megabytes: the caller gives it static storage.
struct FastToolLines
{
    FastConversionState fast;
    // The system's line end has one character or two; a second goes after
    // the text's "\n", which becomes the first.
    const char* szLineEnd;
    bool bTwoCharacterLineEnd;
    // The lines held, in one of the two blocks; the other may be the
    // writer's, which writes it while the lines fill this one.
    char* pBlock;
    size_t cbHeld;
    ossupport::detail::BlockWriter writer;
    char aacBlocks[2][TOOL_LINE_BLOCK_SIZE];
};

// The fast conversion, keeping its lines in pLines, which it makes empty.
LineConversion StartFastToolLines(FastToolLines* pLines);

// The reference conversion: each line fprintf'd to a buffered text stream.
LineConversion ReferenceToolLines(void);

} // namespace m2q

#endif // TOOLLINECONVERSION_H

/*
 * Forwards to calloc and free, which must stay a matched pair.
 */
#include "OSMiscArrayBlock.h"

#include <cstdlib>

void* AllocArrayBlock(size_t cEntries, size_t cbEntry)
{
    return calloc(cEntries, cbEntry);
}

void FreeArrayBlock(void* pBlock)
{
    free(pBlock);
}

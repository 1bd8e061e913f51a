// The two calls through which the pointer-array functions take and give back
// every block. They live in a translation unit of their own, OSMiscArrayBlock.cpp,
// so that a test program can link its own definitions in their place, on any
// linker, without the rest of the library knowing.
#ifndef OSMISCARRAYBLOCK_H
#define OSMISCARRAYBLOCK_H

#include <cstddef>

// cEntries entries of cbEntry bytes, every byte zero; null on failure.
void* AllocArrayBlock(size_t cEntries, size_t cbEntry);
// Gives back a block of AllocArrayBlock; null does nothing.
void FreeArrayBlock(void* pBlock);

#endif // OSMISCARRAYBLOCK_H

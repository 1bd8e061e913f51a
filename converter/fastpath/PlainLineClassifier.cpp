// The whole-line classification of the common line (PlainLineClassifier.h).
// A line goes through these steps; the first that finds a fault rejects it,
// and the later ones only look at what the earlier ones bounded:
// 1. Blocks of the line are loaded from its start: 16 bytes with SSE2, 32
//    with AVX2 (PlainLineClassifierAvx2.cpp), 8 as a 64-bit word elsewhere.
//    A block is loaded only when it starts before cbLimit = min(cbAvailable,
//    PLAIN_LINE_MAX) and no earlier block held a '\n' or a zero, so the last
//    one loaded starts at the first terminator, at cbAvailable or at
//    PLAIN_LINE_MAX at the latest and ends less than 32 bytes after it:
//    inside the 64 readable bytes the caller keeps there. Blocks never
//    loaded leave their bits clear. Each block's place is a constant of its
//    own copy of the code, so the masks stay in registers.
// 2. Each block gives one bit a byte for ';', '.', '-', '0', the digits and
//    the terminators ('\n' and the zero), put at the block's place in masks
//    of 128 bits (two 64-bit words, PlainLineMasks.h), so that every later
//    step looks at the whole line at once.
// 3. The terminator is the lowest terminator bit below cbLimit: none, and
//    the line is not plain (it is longer than PLAIN_LINE_MAX, or does not
//    end before cbAvailable). Every byte below it was loaded (its block or
//    an earlier one). The body is the bytes before it, without a '\r' right
//    before it; all masks are cut to the body, so nothing from the
//    terminator on, and nothing from cbAvailable on, ever counts.
// 4. Checks over the whole body at once, each a mask that must be empty:
//    field starts are byte 0 and the bytes after each ';'; a number starts
//    at its field's start, or after the '-' there.
//    a. Any byte that is not a digit, ';', '.' or '-': white space, '+',
//       'e', a '\r' anywhere but before the terminator, ...
//    b. A '-' anywhere but at a field's start ("--1.5", "1-2").
//    c. A number that does not start with a digit: an empty field, ".5",
//       "-", "-.5", a ';' at the body's end (the number then starts at the
//       body's end, which has no digit bit).
//    d. A '.' without a digit after it ("5.", "1..5", a '.' ending the
//       body) or before it.
//    e. A '0' starting a number without a '.' after it ("007.5", "00.5"):
//       with c, the integer digits are "0" alone or start with 1 to 9.
//    What is left is fields of digits and points, each with an optional
//    sign first and a digit right after it, so no point stands at a
//    field's start.
// 5. The points and the field ends (the separators and the body's end)
//    are listed apart, each lowest first (a count of trailing zeros, then
//    the bit cleared): exactly eleven of each, or the line has another
//    count of fields ("5", "1.5.2", a twelfth number).
// 6. A field begins a byte after the end of the one before (the first at
//    0), all eleven at once in one register where there is SSE2. Each must
//    hold its own point, the i-th one, with a character before it and a
//    digit after it, and have at most PLAIN_FIELD_MAX characters. As the
//    points are as many as the fields and in order, each field then holds
//    exactly one, with a digit before it (by c, as it is not at the field's
//    start) and one after it (by d): "1.5;;" fails here.
// Steps 3 to 6 are in PlainLineMasks.h, shared by the versions; 1 and 2
// here for SSE2 (or, with no SSE2 or with M2Q_PORTABLE_KERNELS, for 64-bit
// words: Sse2Switch.h) and in PlainLineClassifierAvx2.cpp for AVX2.
#include "PlainLineClassifier.h"

#include <utility>

#include "PlainLineMasks.h"
#include "Sse2Switch.h"

#ifndef M2Q_HAVE_SSE2
#include "DigitBlock.h"
#endif

#ifdef M2Q_HAVE_AVX2_CLASSIFIER
#if defined(_MSC_VER) && !defined(__GNUC__)
#include <intrin.h>
#include <immintrin.h>
#endif
#endif

namespace m2q
{

using namespace plainline;

#ifdef M2Q_HAVE_SSE2

namespace
{

// The block of 16 bytes at I, when it starts before cbLimit; whether the
// next one is to be loaded. I is a constant, so that the masks stay in
// registers and each block's bits go to their place by a fixed shift.
template <size_t I> bool AddBlockSse2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks)
{
    if (I >= cbLimit)
    {
        return false;
    }
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pLine + I));
    // Unsigned, a digit less '0' is at most 9 and every other byte more.
    __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    uint32_t ends = uint32_t(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
    AddBlockBits(&pMasks->semicolons, I,
                 uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')))));
    AddBlockBits(&pMasks->points, I,
                 uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))));
    AddBlockBits(&pMasks->minuses, I,
                 uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')))));
    AddBlockBits(&pMasks->zeros, I,
                 uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0')))));
    AddBlockBits(&pMasks->digits, I, uint32_t(_mm_movemask_epi8(isDigit)));
    AddBlockBits(&pMasks->ends, I, ends);
    return ends == 0;
}

// The blocks at 0, 16, 32, ... in turn, each only while the ones before it
// found no terminator.
template <size_t... K>
void AddBlocksSse2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks,
                   std::index_sequence<K...>)
{
    (void)(AddBlockSse2<K * 16>(pLine, cbLimit, pMasks) && ...);
}

} // namespace

bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    PlainLineMasks masks = {};
    AddBlocksSse2(pLine, cbLimit, &masks, std::make_index_sequence<PLAIN_LINE_MAX / 16>());
    return FinishPlainLine(masks, pLine, cbLimit, pPlain);
}

#else // no SSE2: the same masks from 64-bit words

namespace
{

// 0x80 in each byte of word equal to ch: the byte x of word ^ ch is zero
// exactly when x & 0x7f plus 0x7f leaves bit 7 clear and x has it clear
// too. No step carries from one byte into the next.
uint64_t FlagBytesEqual(uint64_t word, unsigned char ch)
{
    const uint64_t ONES = 0x0101010101010101;
    uint64_t x = word ^ (ONES * ch);
    uint64_t nonZero = (((x & (0x7f * ONES)) + 0x7f * ONES) | x) & (0x80 * ONES);
    return nonZero ^ (0x80 * ONES);
}

// The word of 8 bytes at I, as AddBlockSse2 does with 16.
template <size_t I> bool AddBlockWord(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks)
{
    using namespace fastscan;
    if (I >= cbLimit)
    {
        return false;
    }
    const uint64_t HIGHS = 0x8080808080808080;
    uint64_t word = LoadWord(pLine + I);
    uint32_t ends = GatherByteFlags(FlagBytesEqual(word, '\n') | FlagBytesEqual(word, 0));
    AddBlockBits(&pMasks->semicolons, I, GatherByteFlags(FlagBytesEqual(word, ';')));
    AddBlockBits(&pMasks->points, I, GatherByteFlags(FlagBytesEqual(word, '.')));
    AddBlockBits(&pMasks->minuses, I, GatherByteFlags(FlagBytesEqual(word, '-')));
    AddBlockBits(&pMasks->zeros, I, GatherByteFlags(FlagBytesEqual(word, '0')));
    AddBlockBits(&pMasks->digits, I, GatherByteFlags(FlagNonDigitBytes(word) ^ HIGHS));
    AddBlockBits(&pMasks->ends, I, ends);
    return ends == 0;
}

template <size_t... K>
void AddBlockWords(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks,
                   std::index_sequence<K...>)
{
    (void)(AddBlockWord<K * 8>(pLine, cbLimit, pMasks) && ...);
}

} // namespace

bool ClassifyPlainLine(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    PlainLineMasks masks = {};
    AddBlockWords(pLine, cbLimit, &masks, std::make_index_sequence<PLAIN_LINE_MAX / 8>());
    return FinishPlainLine(masks, pLine, cbLimit, pPlain);
}

#endif

#if defined(M2Q_HAVE_AVX2_CLASSIFIER) && !defined(M2Q_FAST_NO_AVX2)

namespace
{

// Whether this processor runs AVX2 and its system saves the 256-bit
// registers. GCC's and Clang's check initialises its record first, so it
// answers from a global constructor too, before the runtime's own did.
bool ProcessorHasAvx2()
{
#if defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    int aInfo[4];
    __cpuid(aInfo, 0);
    if (aInfo[0] < 7)
    {
        return false;
    }
    __cpuid(aInfo, 1);
    const int OSXSAVE_AND_AVX = (1 << 27) | (1 << 28);
    if ((aInfo[2] & OSXSAVE_AND_AVX) != OSXSAVE_AND_AVX)
    {
        return false;
    }
    // The system saves the XMM and YMM registers on a switch.
    if ((_xgetbv(0) & 6) != 6)
    {
        return false;
    }
    __cpuidex(aInfo, 7, 0);
    return (aInfo[1] & (1 << 5)) != 0;
#endif
}

} // namespace

#endif

PlainLineClassifier ChoosePlainLineClassifier(void)
{
    // Built without the choice, to measure what AVX2 saves: SSE2 always.
#if defined(M2Q_HAVE_AVX2_CLASSIFIER) && !defined(M2Q_FAST_NO_AVX2)
    if (ProcessorHasAvx2())
    {
        return ClassifyPlainLineAvx2;
    }
#endif
    return ClassifyPlainLine;
}

} // namespace m2q

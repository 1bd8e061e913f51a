// Steps 1 and 2 of the whole-line classification (PlainLineClassifier.cpp)
// in 32-byte blocks, the rest shared. Only this function is built for AVX2,
// by its target attribute with GCC and Clang: a file built with -mavx2
// could leave AVX2 code in the shared copy of an inline function that the
// other files call on any processor. MSVC takes AVX2 intrinsics without
// /arch:AVX2.
#include "PlainLineClassifier.h"

#ifdef M2Q_HAVE_AVX2_CLASSIFIER

#include <immintrin.h>

#include <utility>

#include "PlainLineMasks.h"

#if defined(__GNUC__) || defined(__clang__)
#define M2Q_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define M2Q_TARGET_AVX2
#endif

namespace m2q
{

using namespace plainline;

namespace
{

// The block of 32 bytes at I, as AddBlockSse2 does with 16.
template <size_t I>
M2Q_TARGET_AVX2 bool AddBlockAvx2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks)
{
    if (I >= cbLimit)
    {
        return false;
    }
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLine + I));
    __m256i values = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(values, _mm256_set1_epi8(9)), values);
    uint32_t ends = uint32_t(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')),
                                             _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()))));
    AddBlockBits(&pMasks->semicolons, I,
                 uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(';')))));
    AddBlockBits(&pMasks->points, I,
                 uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.')))));
    AddBlockBits(&pMasks->minuses, I,
                 uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-')))));
    AddBlockBits(&pMasks->zeros, I,
                 uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('0')))));
    AddBlockBits(&pMasks->digits, I, uint32_t(_mm256_movemask_epi8(isDigit)));
    AddBlockBits(&pMasks->ends, I, ends);
    return ends == 0;
}

template <size_t... K>
M2Q_TARGET_AVX2 void AddBlocksAvx2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks,
                                   std::index_sequence<K...>)
{
    (void)(AddBlockAvx2<K * 32>(pLine, cbLimit, pMasks) && ...);
}

} // namespace

M2Q_TARGET_AVX2 bool ClassifyPlainLineAvx2(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    PlainLineMasks masks = {};
    AddBlocksAvx2(pLine, cbLimit, &masks, std::make_index_sequence<PLAIN_LINE_MAX / 32>());
    return FinishPlainLine(masks, pLine, cbLimit, pPlain);
}

} // namespace m2q

#endif // M2Q_HAVE_AVX2_CLASSIFIER

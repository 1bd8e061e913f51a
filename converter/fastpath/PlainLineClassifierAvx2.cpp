// Steps 1 and 2 of the whole-line classification (PlainLineClassifier.cpp)
// in 32-byte blocks, the rest shared. Only this function is built for AVX2,
// by its target attribute with GCC and Clang: a file built with -mavx2
// could leave AVX2 code in the shared copy of an inline function that the
// other files call on any processor. MSVC takes AVX2 intrinsics without
// /arch:AVX2.
#include "PlainLineClassifier.h"

#ifdef M2Q_HAVE_AVX2_CLASSIFIER

#include <immintrin.h>

#include "PlainLineMasks.h"

#if defined(__GNUC__) || defined(__clang__)
#define M2Q_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define M2Q_TARGET_AVX2
#endif

namespace m2q
{

using namespace plainline;

M2Q_TARGET_AVX2 bool ClassifyPlainLineAvx2(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    const __m256i SEMICOLONS = _mm256_set1_epi8(';');
    const __m256i POINTS = _mm256_set1_epi8('.');
    const __m256i MINUSES = _mm256_set1_epi8('-');
    const __m256i ZEROS = _mm256_set1_epi8('0');
    const __m256i NINES = _mm256_set1_epi8(9);
    const __m256i NEWLINES = _mm256_set1_epi8('\n');
    const __m256i NULS = _mm256_setzero_si256();
    PlainLineMasks masks = {};
    for (size_t iFirst = 0; iFirst < cbLimit; iFirst += 32)
    {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLine + iFirst));
        __m256i values = _mm256_sub_epi8(bytes, ZEROS);
        __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(values, NINES), values);
        uint32_t ends = uint32_t(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, NEWLINES), _mm256_cmpeq_epi8(bytes, NULS))));
        AddBlockBits(&masks.semicolons, iFirst,
                     uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, SEMICOLONS))));
        AddBlockBits(&masks.points, iFirst,
                     uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, POINTS))));
        AddBlockBits(&masks.minuses, iFirst,
                     uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, MINUSES))));
        AddBlockBits(&masks.zeros, iFirst,
                     uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, ZEROS))));
        AddBlockBits(&masks.digits, iFirst, uint32_t(_mm256_movemask_epi8(isDigit)));
        AddBlockBits(&masks.ends, iFirst, ends);
        if (ends != 0)
        {
            break;
        }
    }
    return FinishPlainLine(masks, pLine, cbLimit, pPlain);
}

} // namespace m2q

#endif // M2Q_HAVE_AVX2_CLASSIFIER

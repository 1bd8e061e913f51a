// Steps 1, 2 and 5 of the whole-line classification (PlainLineClassifier.cpp)
// in 32-byte blocks, with the counts of bits of BMI1 and POPCNT, the rest
// shared. Only this function is built for those, by its target attribute
// with GCC and Clang: a file built with -mavx2 could leave AVX2 code in the
// shared copy of an inline function that the other files call on any
// processor; the shared steps are inlined into it. MSVC takes the
// intrinsics without /arch:AVX2.
#include "PlainLineClassifier.h"

#ifdef M2Q_HAVE_AVX2_CLASSIFIER

#include <immintrin.h>

#include <utility>

#include "PlainLineMasks.h"

#if defined(__GNUC__) || defined(__clang__)
#define M2Q_TARGET_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#else
#define M2Q_TARGET_AVX2
#endif

namespace m2q
{

using namespace plainline;

namespace
{

// ch in every byte, broadcast from memory: GCC builds _mm256_set1_epi8
// through a general register, three instructions a constant.
M2Q_TARGET_AVX2 M2Q_PLAIN_INLINE __m256i SplatAvx2(char ch)
{
    return _mm256_broadcastb_epi8(_mm_cvtsi32_si128(ch));
}

// The block of 32 bytes at I, as AddBlockSse2 does with 16.
template <size_t I>
M2Q_TARGET_AVX2 bool AddBlockAvx2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks)
{
    if (I >= cbLimit)
    {
        return false;
    }
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLine + I));
    __m256i isDigit =
        _mm256_cmpgt_epi8(SplatAvx2(-118), _mm256_add_epi8(bytes, SplatAvx2(char(0x80 - '0'))));
    BlockBits block;
    block.semicolons = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, SplatAvx2(';'))));
    block.points = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, SplatAvx2('.'))));
    block.minuses = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, SplatAvx2('-'))));
    block.zeros = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, SplatAvx2('0'))));
    block.digits = uint32_t(_mm256_movemask_epi8(isDigit));
    // The terminators by one lookup: a byte below 0x80 picks the entry of
    // its low four bits, any other gets 0, and only '\n' and the zero find
    // themselves there (0xff in every other entry).
    const __m256i TERMINATORS =
        _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, -1, -1, -1, 0, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, '\n', -1, -1, -1, -1, -1);
    block.ends = uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(TERMINATORS, bytes), bytes)));
    return AddBlockBits(pMasks, I, block);
}

template <size_t... K>
M2Q_TARGET_AVX2 void AddBlocksAvx2(const char* pLine, size_t cbLimit, PlainLineMasks* pMasks,
                                   std::index_sequence<K...>)
{
    (void)(AddBlockAvx2<K * 32>(pLine, cbLimit, pMasks) && ...);
}

// A word's bits listed four at a time without a test between them: once
// the word is empty, tzcnt gives 64 and the writes land past its last bit,
// where the next word's bits or nothing go. Where the next word's go is
// the count of this one's.
M2Q_TARGET_AVX2 M2Q_PLAIN_INLINE uint8_t* ListWordInFours(uint64_t word, unsigned iBase,
                                                          uint8_t* pOut)
{
    uint8_t* const pEnd = pOut + _mm_popcnt_u64(word);
    while (word != 0)
    {
        pOut[0] = uint8_t(iBase + _tzcnt_u64(word));
        word = _blsr_u64(word);
        pOut[1] = uint8_t(iBase + _tzcnt_u64(word));
        word = _blsr_u64(word);
        pOut[2] = uint8_t(iBase + _tzcnt_u64(word));
        word = _blsr_u64(word);
        pOut[3] = uint8_t(iBase + _tzcnt_u64(word));
        word = _blsr_u64(word);
        pOut += 4;
    }
    return pEnd;
}

// Step 5: counted first, the bits are listed only when they are one a
// field: eleven, c in the low word and 11 - c in the high one. The low
// word's writes end by slot 12, the high word's, from slot c on, by slot
// 14: inside the slots.
M2Q_TARGET_AVX2 M2Q_PLAIN_INLINE bool ListFieldsInFours(LineBits a, uint8_t* aiSlots)
{
    if (_mm_popcnt_u64(a.aWords[0]) + _mm_popcnt_u64(a.aWords[1]) != PLAIN_LINE_FIELDS)
    {
        return false;
    }
    ListWordInFours(a.aWords[1], 64, ListWordInFours(a.aWords[0], 0, aiSlots));
    return true;
}
static_assert(PLAIN_LINE_FIELDS + 3 <= PLAIN_FIELD_SLOTS, "the writes past the last bit fit");

} // namespace

M2Q_TARGET_AVX2 bool ClassifyPlainLineAvx2(const char* pLine, size_t cbAvailable, PlainLine* pPlain)
{
    const size_t cbLimit = LimitPlainLine(cbAvailable);
    PlainLineMasks masks = {};
    masks.iTerminator = PLAIN_LINE_MAX;
    AddBlocksAvx2(pLine, cbLimit, &masks, std::make_index_sequence<PLAIN_LINE_MAX / 32>());
    PlainFieldBits fields;
    return CheckPlainBody(masks, pLine, cbLimit, &fields) &&
           ListFieldsInFours(fields.points, pPlain->aiPoint) &&
           ListFieldsInFours(fields.ends, pPlain->aiEnd) &&
           FinishPlainLine(pLine, fields.iTerminator, pPlain);
}

} // namespace m2q

#endif // M2Q_HAVE_AVX2_CLASSIFIER

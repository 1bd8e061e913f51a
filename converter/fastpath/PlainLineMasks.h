// The part of the whole-line classification that every version shares: the
// line's byte classes as masks of up to 128 bits, one bit a byte, and the
// checks of steps 3 to 6 of PlainLineClassifier.cpp over them. Each version
// (SSE2, AVX2, 64-bit words) only builds the masks, its own way, and may
// bring its own listing of a mask's bits (step 5).
#ifndef PLAINLINEMASKS_H
#define PLAINLINEMASKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LowestSetBit.h"
#include "Sse2Switch.h"
#include "PlainLineClassifier.h"

// The steps are inlined into each version's one function, so that the
// masks stay in registers and take that version's instructions.
#if defined(__GNUC__) || defined(__clang__)
#define M2Q_PLAIN_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define M2Q_PLAIN_INLINE __forceinline
#else
#define M2Q_PLAIN_INLINE inline
#endif

namespace m2q
{

namespace plainline
{

// Bit k for byte k of the line, in two words (no 128-bit integer on every
// compiler): bits 0 to 63 in aWords[0], 64 to 127 in aWords[1].
struct LineBits
{
    uint64_t aWords[2];
};

inline LineBits And(LineBits a, LineBits b)
{
    return {{a.aWords[0] & b.aWords[0], a.aWords[1] & b.aWords[1]}};
}

inline LineBits Or(LineBits a, LineBits b)
{
    return {{a.aWords[0] | b.aWords[0], a.aWords[1] | b.aWords[1]}};
}

// The bits of a that b does not have.
inline LineBits AndNot(LineBits a, LineBits b)
{
    return {{a.aWords[0] & ~b.aWords[0], a.aWords[1] & ~b.aWords[1]}};
}

// Each byte's bit moved onto the byte after it, or before it.
inline LineBits ShiftToNext(LineBits a)
{
    return {{a.aWords[0] << 1, a.aWords[1] << 1 | a.aWords[0] >> 63}};
}

inline LineBits ShiftToPrevious(LineBits a)
{
    return {{a.aWords[0] >> 1 | a.aWords[1] << 63, a.aWords[1] >> 1}};
}

inline bool IsEmpty(LineBits a)
{
    return (a.aWords[0] | a.aWords[1]) == 0;
}

// Byte iByte alone, iByte below 128.
inline LineBits OneByte(unsigned iByte)
{
    uint64_t bit = uint64_t(1) << (iByte % 64);
    return {{iByte < 64 ? bit : 0, iByte < 64 ? 0 : bit}};
}

// The bytes below the one bit of a: a less one, the borrow carried from
// the low word into the high one.
inline LineBits BytesBelow(LineBits a)
{
    return {{a.aWords[0] - 1, a.aWords[1] - (a.aWords[0] == 0)}};
}

// Byte 0 alone, in masks of the kind of the argument (whose value does
// not count).
inline LineBits FirstByte(LineBits)
{
    return {{1, 0}};
}

#ifdef M2Q_HAVE_SSE2

// The same operations on masks in one register, bit k of the line at bit
// k: one instruction for both words, and for a move by a bit four.
M2Q_PLAIN_INLINE __m128i ToRegister(LineBits a)
{
    return _mm_set_epi64x(int64_t(a.aWords[1]), int64_t(a.aWords[0]));
}

inline __m128i And(__m128i a, __m128i b)
{
    return _mm_and_si128(a, b);
}

inline __m128i Or(__m128i a, __m128i b)
{
    return _mm_or_si128(a, b);
}

inline __m128i AndNot(__m128i a, __m128i b)
{
    return _mm_andnot_si128(b, a);
}

inline __m128i ShiftToNext(__m128i a)
{
    return _mm_or_si128(_mm_slli_epi64(a, 1), _mm_srli_epi64(_mm_slli_si128(a, 8), 63));
}

inline __m128i ShiftToPrevious(__m128i a)
{
    return _mm_or_si128(_mm_srli_epi64(a, 1), _mm_slli_epi64(_mm_srli_si128(a, 8), 63));
}

inline bool IsEmpty(__m128i a)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xffff;
}

inline __m128i FirstByte(__m128i)
{
    return _mm_cvtsi32_si128(1);
}

#endif

// Lists the offsets of a's bits, lowest first, into aiOut, which has room
// for all 128: how many there are.
M2Q_PLAIN_INLINE unsigned ListBits(LineBits a, uint8_t* aiOut)
{
    uint8_t* pOut = aiOut;
    for (uint64_t word = a.aWords[0]; word != 0; word &= word - 1)
    {
        *pOut++ = uint8_t(LowestSetBit(word));
    }
    for (uint64_t word = a.aWords[1]; word != 0; word &= word - 1)
    {
        *pOut++ = uint8_t(64 + LowestSetBit(word));
    }
    return unsigned(pOut - aiOut);
}

// Fills in where the fields begin, after the separators that end them,
// and checks that each has its point inside, a character before it and a
// digit after it, and at most PLAIN_FIELD_MAX characters. The slots past
// the fields count for nothing.
M2Q_PLAIN_INLINE bool CheckFieldOffsets(PlainLine* pPlain)
{
#ifdef M2Q_HAVE_SSE2
    const __m128i ONE = _mm_set1_epi8(1);
    __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiEnd));
    __m128i points = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiPoint));
    // Each field begins a byte after the end of the one before; the first
    // at 0.
    __m128i begins = _mm_slli_si128(_mm_add_epi8(ends, ONE), 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(pPlain->aiBegin), begins);
    // Offsets stay below 128: signed comparisons of bytes are right.
    __m128i bad = _mm_or_si128(_mm_cmpgt_epi8(ONE, _mm_sub_epi8(points, begins)),
                               _mm_cmpgt_epi8(ONE, _mm_sub_epi8(ends, points)));
    bad = _mm_or_si128(
        bad, _mm_cmpgt_epi8(_mm_sub_epi8(ends, begins), _mm_set1_epi8(char(PLAIN_FIELD_MAX))));
    return (_mm_movemask_epi8(bad) & ((1 << PLAIN_LINE_FIELDS) - 1)) == 0;
#else
    bool bPlain = true;
    for (int iField = 0; iField < PLAIN_LINE_FIELDS; ++iField)
    {
        unsigned iBegin = iField == 0 ? 0 : unsigned(pPlain->aiEnd[iField - 1]) + 1;
        unsigned iPoint = pPlain->aiPoint[iField];
        unsigned iEnd = pPlain->aiEnd[iField];
        pPlain->aiBegin[iField] = uint8_t(iBegin);
        bPlain &=
            (iBegin < iPoint) & (iPoint < iEnd) & (iEnd - iBegin <= unsigned(PLAIN_FIELD_MAX));
    }
    return bPlain;
#endif
}

// The byte classes of the line's loaded blocks (step 2), and where the
// first terminator stands (PLAIN_LINE_MAX when no loaded block has one).
struct PlainLineMasks
{
    LineBits semicolons;
    LineBits points;
    LineBits minuses;
    LineBits zeros;  // the digit '0', also in digits
    LineBits digits; // '0' to '9'
    unsigned iTerminator;
};

// One block's class bits, for the bytes from its start on.
struct BlockBits
{
    uint32_t semicolons;
    uint32_t points;
    uint32_t minuses;
    uint32_t zeros;
    uint32_t digits;
    uint32_t ends; // '\n' and the zero byte
};

// A block's bits put in place for bytes iFirst on, iFirst a multiple of
// the block's size (8, 16 or 32), so the block's bits fall into one word;
// whether the next block is to be loaded: not after the first terminator.
M2Q_PLAIN_INLINE bool AddBlockBits(PlainLineMasks* pMasks, size_t iFirst, const BlockBits& block)
{
    const size_t iWord = iFirst / 64;
    const unsigned cShift = unsigned(iFirst % 64);
    pMasks->semicolons.aWords[iWord] |= uint64_t(block.semicolons) << cShift;
    pMasks->points.aWords[iWord] |= uint64_t(block.points) << cShift;
    pMasks->minuses.aWords[iWord] |= uint64_t(block.minuses) << cShift;
    pMasks->zeros.aWords[iWord] |= uint64_t(block.zeros) << cShift;
    pMasks->digits.aWords[iWord] |= uint64_t(block.digits) << cShift;
    if (block.ends != 0)
    {
        pMasks->iTerminator = unsigned(iFirst) + unsigned(LowestSetBit(block.ends));
        return false;
    }
    return true;
}

// The bytes of the line that the classification looks at.
inline size_t LimitPlainLine(size_t cbAvailable)
{
    return cbAvailable < size_t(PLAIN_LINE_MAX) ? cbAvailable : size_t(PLAIN_LINE_MAX);
}

// Step 4 on masks of either kind (LineBits, or one SSE2 register): whether
// a byte of the body is of no class or has a fault.
template <typename Bits>
M2Q_PLAIN_INLINE bool HasFaults(Bits semicolons, Bits points, Bits minuses, Bits zeros, Bits digits,
                                Bits body)
{
    const Bits separatorsAndSigns = Or(semicolons, minuses);
    const Bits marks = Or(separatorsAndSigns, points);
    const Bits beforeDigits = ShiftToPrevious(digits);
    const Bits beforeSigns = ShiftToPrevious(minuses);
    const Bits numberStarts = Or(ShiftToNext(separatorsAndSigns), FirstByte(body));
    Bits bad = AndNot(beforeSigns, semicolons);
    bad = Or(bad, AndNot(marks, Or(beforeDigits, beforeSigns)));
    bad = Or(bad, And(And(zeros, numberStarts), beforeDigits));
    return !IsEmpty(AndNot(body, AndNot(Or(marks, digits), bad)));
}

// What steps 3 and 4 leave to list: the body's points and its field ends
// (the separators and the body's end), and the terminator's offset.
struct PlainFieldBits
{
    LineBits points;
    LineBits ends;
    unsigned iTerminator;
};

// Steps 3 and 4 over masks built from the blocks of pLine up to the one
// holding its first terminator, or up to cbLimit (LimitPlainLine): whether
// the body has plain fields, then with what *pFields is to list.
M2Q_PLAIN_INLINE bool CheckPlainBody(const PlainLineMasks& masks, const char* pLine, size_t cbLimit,
                                     PlainFieldBits* pFields)
{
    // Step 3: the terminator, and the body before it and its '\r'.
    const unsigned iTerminator = masks.iTerminator;
    if (iTerminator >= cbLimit)
    {
        return false;
    }
    const unsigned iBodyEnd = iTerminator - (iTerminator > 0 && pLine[iTerminator - 1] == '\r');
    const LineBits bodyEnd = OneByte(iBodyEnd);
    const LineBits body = BytesBelow(bodyEnd);

    // Step 4: the checks over the whole line at once, cut to the body,
    // where there is SSE2 in one register for both words.
#ifdef M2Q_HAVE_SSE2
    const bool bFaults =
        HasFaults(ToRegister(masks.semicolons), ToRegister(masks.points), ToRegister(masks.minuses),
                  ToRegister(masks.zeros), ToRegister(masks.digits), ToRegister(body));
#else
    const bool bFaults =
        HasFaults(masks.semicolons, masks.points, masks.minuses, masks.zeros, masks.digits, body);
#endif
    if (bFaults)
    {
        return false;
    }
    pFields->points = And(masks.points, body);
    pFields->ends = Or(And(masks.semicolons, body), bodyEnd);
    pFields->iTerminator = iTerminator;
    return true;
}

// Step 6 once step 5 has listed the points and the field ends into
// *pPlain (each version its own way, eleven of each).
M2Q_PLAIN_INLINE bool FinishPlainLine(const char* pLine, unsigned iTerminator, PlainLine* pPlain)
{
    pPlain->iTerminator = uint8_t(iTerminator);
    pPlain->chTerminator = pLine[iTerminator];
    return CheckFieldOffsets(pPlain);
}

// Step 5 where there is no count of bits in one instruction: whether a
// has one bit a field, with their offsets, lowest first, in aiSlots
// (PLAIN_FIELD_SLOTS of them) when it has. ListBits goes through room for
// every bit, so that no bit needs a bound test.
M2Q_PLAIN_INLINE bool ListFieldsThroughRoom(LineBits a, uint8_t* aiSlots)
{
    alignas(16) uint8_t aiRoom[PLAIN_LINE_MAX];
    if (ListBits(a, aiRoom) != PLAIN_LINE_FIELDS)
    {
        return false;
    }
    memcpy(aiSlots, aiRoom, PLAIN_FIELD_SLOTS);
    return true;
}

// Steps 3 to 6 with ListFieldsThroughRoom.
M2Q_PLAIN_INLINE bool FinishPlainLineThroughRoom(const PlainLineMasks& masks, const char* pLine,
                                                 size_t cbLimit, PlainLine* pPlain)
{
    PlainFieldBits fields;
    return CheckPlainBody(masks, pLine, cbLimit, &fields) &&
           ListFieldsThroughRoom(fields.points, pPlain->aiPoint) &&
           ListFieldsThroughRoom(fields.ends, pPlain->aiEnd) &&
           FinishPlainLine(pLine, fields.iTerminator, pPlain);
}

} // namespace plainline

} // namespace m2q

#endif // PLAINLINEMASKS_H

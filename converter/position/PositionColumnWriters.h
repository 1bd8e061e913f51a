// The fast conversion's writers of the output columns, one road for each
// kind of source (PositionFast.cpp tells them), chosen when compiling from
// the column table.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#ifndef POSITIONCOLUMNWRITERS_H
#define POSITIONCOLUMNWRITERS_H

#include <cstdint>
#include <cstring>
#include <utility>

#include "DoubleBits.h"
#include "ExactCosine.h"
#include "FastFixedFormatInternal.h"
#include "FastLineScan.h"
#include "PositionColumnTable.h"
#include "PositionConversionInternal.h"
#include "SameBytes.h"
#include "Sse2Switch.h"
#include "TableCosine.h"

namespace m2q
{

// Private to the fast conversion's file.
namespace
{

// The GNSS prefix and the columns made from it (PositionFast.cpp, steps 1
// and 4) can be built out, to measure what they save
// (cmake/FastPathSwitches.cmake); the output stays the same.
#if defined(M2Q_FAST_NO_PREFIX_MEMO)
constexpr bool B_KEEP_PREFIX = false;
#else
constexpr bool B_KEEP_PREFIX = true;
#endif
#if defined(M2Q_FAST_NO_PREFIX_COLUMNS_MEMO)
constexpr bool B_KEEP_PREFIX_COLUMNS = false;
#else
constexpr bool B_KEEP_PREFIX_COLUMNS = true;
#endif

// Step 4: the columns made from the prefix alone.
constexpr bool IsPrefixSource(ColumnSource source)
{
    return int(source) < int(POSITION_PREFIX_FIELDS) || source == SOURCE_ACC_LAT ||
           source == SOURCE_ACC_LON || source == SOURCE_ACC_GNSS;
}

constexpr int FirstPrefixColumn()
{
    int i = 0;
    for (; i < POSITION_COLUMNS && !IsPrefixSource(POSITION_COLUMN_TABLE[i].source); ++i)
    {
    }
    return i;
}

constexpr int PrefixColumnsEnd()
{
    int i = FirstPrefixColumn();
    for (; i < POSITION_COLUMNS && IsPrefixSource(POSITION_COLUMN_TABLE[i].source); ++i)
    {
    }
    return i;
}

constexpr int PREFIX_COLUMNS_FIRST = FirstPrefixColumn();
constexpr int PREFIX_COLUMNS_END = PrefixColumnsEnd();

constexpr bool PrefixColumnsTogether()
{
    for (int i = PREFIX_COLUMNS_END; i < POSITION_COLUMNS; ++i)
    {
        if (IsPrefixSource(POSITION_COLUMN_TABLE[i].source))
        {
            return false;
        }
    }
    return true;
}
static_assert(PrefixColumnsTogether(), "the columns made from the prefix stand together");

// The fast path's cosine is correctly rounded, so that every system writes
// the same column (runtimes' cos differ in the last bit, and some lose
// digits near pi/2). The table's cosine gives the same bits, most often
// without the exact one, which costs several times a runtime's.
inline double LatitudeCosineFast(double lat)
{
#if defined(M2Q_FAST_NO_TABLE_COSINE)
    return ComputeCosine(DEG_TO_RAD * lat);
#else
    return ComputeCosineByTable(DEG_TO_RAD * lat);
#endif
}

// The text of a constant with its decimals, made once.
enum
{
    CONSTANT_TEXT_MAX = 24
};
struct ConstantText
{
    int cbText;
    char acText[CONSTANT_TEXT_MAX];
};

struct ConstantTexts
{
    ConstantText aTexts[2][SOURCE_COUNT]; // [1]: a new GNSS position
};

// Below 10^9, a constant's text has at most 1 + 9 + 1 + 9 characters.
constexpr bool ConstantsFitTheirTexts()
{
    for (int iSource = 0; iSource < SOURCE_COUNT; ++iSource)
    {
        ColumnSource source = ColumnSource(iSource);
        for (bool bNewGnss : {false, true})
        {
            double value = ConstantValueOf(source, bNewGnss);
            if (IsConstantSource(source) &&
                (DecimalsOfSource(source) < 0 || DecimalsOfSource(source) > 8 ||
                 !(value < 1e9 && value > -1e9)))
            {
                return false;
            }
        }
    }
    return true;
}
static_assert(ConstantsFitTheirTexts(), "each constant's text fits CONSTANT_TEXT_MAX");

#if !defined(M2Q_FAST_NO_CONSTANT_TEXTS)
// Unsigned 128-bit arithmetic for the exact text of a constant when
// compiling: a constant below 10^9 is m / 2^k with m below 2^53, and its
// value with 8 decimals at most, m * 10^D, stays below 2^80.
struct Exact128
{
    uint64_t hi;
    uint64_t lo;
};

constexpr Exact128 MultiplyExact(uint64_t m, uint64_t p)
{
    uint64_t mLow = m & 0xFFFFFFFFu;
    uint64_t mHigh = m >> 32;
    uint64_t low = mLow * p;
    uint64_t mid = mHigh * p; // below 2^53 * 2^27 / 2^32
    uint64_t lo = low + (mid << 32);
    uint64_t hi = (mid >> 32) + (lo < low ? 1 : 0);
    return {hi, lo};
}

constexpr Exact128 ShiftRightExact(Exact128 x, int k)
{
    return k == 0    ? x
           : k < 64  ? Exact128{x.hi >> k, (x.lo >> k) | (x.hi << (64 - k))}
           : k < 128 ? Exact128{0, x.hi >> (k - 64)}
                     : Exact128{0, 0};
}

// x - (x >> k << k) compared with 2^(k-1): -1, 0 or 1.
constexpr int CompareRestWithHalf(Exact128 x, int k)
{
    Exact128 rest = x;
    Exact128 half = {0, 0};
    if (k == 0)
    {
        return -1;
    }
    if (k < 64)
    {
        rest = {0, x.lo & ((uint64_t(1) << k) - 1)};
        half = {0, uint64_t(1) << (k - 1)};
    }
    else
    {
        rest = {k < 128 ? x.hi & ((uint64_t(1) << (k - 64)) - 1) : x.hi, x.lo};
        half = k == 64 ? Exact128{0, uint64_t(1) << 63} : Exact128{uint64_t(1) << (k - 65), 0};
    }
    return rest.hi != half.hi   ? (rest.hi < half.hi ? -1 : 1)
           : rest.lo != half.lo ? (rest.lo < half.lo ? -1 : 1)
                                : 0;
}

// The text FormatFixed writes for value with cDecimals decimals, rounded
// half to even from the double's exact value as the runtime's printf does;
// for a finite value below 10^9 in size with 8 decimals at most.
constexpr ConstantText MakeConstantText(double value, int cDecimals)
{
    ConstantText text = {};
    bool bNegative = value < 0;
    double v = bNegative ? -value : value;
    // v = m / 2^k: doubling is exact until v is a whole number.
    int k = 0;
    while (double(uint64_t(v)) != v)
    {
        v *= 2;
        k++;
    }
    uint64_t m = uint64_t(v);
    uint64_t scale = 1;
    for (int i = 0; i < cDecimals; i++)
    {
        scale *= 10;
    }
    Exact128 product = MultiplyExact(m, scale);
    uint64_t q = ShiftRightExact(product, k).lo;
    int iRest = CompareRestWithHalf(product, k);
    if (iRest > 0 || (iRest == 0 && (q & 1) != 0))
    {
        q++;
    }
    char acDigits[32] = {};
    int cDigits = 0;
    do
    {
        acDigits[cDigits++] = char('0' + q % 10);
        q /= 10;
    } while (q != 0 || cDigits <= cDecimals);
    int cb = 0;
    if (bNegative)
    {
        text.acText[cb++] = '-';
    }
    for (int i = cDigits - 1; i >= 0; i--)
    {
        text.acText[cb++] = acDigits[i];
        if (i == cDecimals && cDecimals > 0)
        {
            text.acText[cb++] = '.';
        }
    }
    text.cbText = cb;
    return text;
}

constexpr ConstantTexts MakeConstantTexts()
{
    ConstantTexts texts = {};
    for (int iSource = 0; iSource < SOURCE_COUNT; ++iSource)
    {
        ColumnSource source = ColumnSource(iSource);
        for (int iNew = 0; iNew < 2 && IsConstantSource(source); ++iNew)
        {
            texts.aTexts[iNew][iSource] =
                MakeConstantText(ConstantValueOf(source, iNew != 0), DecimalsOfSource(source));
        }
    }
    return texts;
}

// Made when compiling: a line converted from another file's global
// constructor finds it ready.
constexpr ConstantTexts CONSTANT_TEXTS = MakeConstantTexts();

constexpr bool SameConstantTexts(const ConstantText& a, const ConstantText& b)
{
    for (int i = 0; i < CONSTANT_TEXT_MAX; ++i)
    {
        if (a.acText[i] != b.acText[i])
        {
            return false;
        }
    }
    return a.cbText == b.cbText;
}
#endif

// Road b: a constant's text, for a new GNSS position or a stale one.
template <ColumnSource SOURCE, int D> inline char* WriteConstantText(char* pOut, bool bNewGnss)
{
#if defined(M2Q_FAST_NO_CONSTANT_TEXTS)
    return FormatFixedDecimals<D>(pOut, ConstantValueOf(SOURCE, bNewGnss));
#else
    constexpr const ConstantText& STALE = CONSTANT_TEXTS.aTexts[0][SOURCE];
    if constexpr (SameConstantTexts(STALE, CONSTANT_TEXTS.aTexts[1][SOURCE]))
    {
        // One text whatever the position: its length is known when compiling.
        memcpy(pOut, STALE.acText, CONSTANT_TEXT_MAX);
        return pOut + STALE.cbText;
    }
    else
    {
        const ConstantText* pText = &CONSTANT_TEXTS.aTexts[bNewGnss ? 1 : 0][SOURCE];
        memcpy(pOut, pText->acText, CONSTANT_TEXT_MAX);
        return pOut + pText->cbText;
    }
#endif
}

// What the columns of one line are written from.
struct LineColumns
{
    const ConversionState* pState;
    FastConversionState* pFast;
    const ScannedNumber* aNumbers; // texts of the fields iFirstText to cTexts - 1
    int iFirstText;
    int cTexts;
    bool bNewGnss;
    double cosLat; // set for the columns made from the prefix
};

// A field printed as read (road a). A line that is written has the texts
// of the fields after the prefix up to the ninth: only the prefix's and the
// DVL's need asking.
template <int FIELD, int D>
inline char* WriteFieldText(char* pOut, const LineColumns* pLine, double value)
{
#if !defined(M2Q_FAST_NO_FIELD_TEXTS)
    constexpr bool bAlwaysRead = FIELD >= POSITION_PREFIX_FIELDS && FIELD < POSITION_FIELDS_NO_DVL;
    if (bAlwaysRead || (FIELD >= pLine->iFirstText && FIELD < pLine->cTexts))
    {
        const ScannedNumber* pNumber = &pLine->aNumbers[FIELD];
        char* pEnd = WriteTextOfDecimal(pOut, pNumber->pBegin, pNumber->cIntegerDigits,
                                        pNumber->cFractionDigits, D);
        if (pEnd != nullptr)
        {
            return pEnd;
        }
    }
#else
    (void)pLine;
#endif
    return FormatFixedDecimals<D>(pOut, value);
}

// Road d: the same bits give the same text.
template <int D> char* WriteRememberedText(char* pOut, RememberedText* pMemo, double value)
{
#if defined(M2Q_FAST_NO_DVL_MEMO)
    (void)pMemo;
    return FormatFixedDecimals<D>(pOut, value);
#else
    uint64_t bits = BitsOfDouble(value);
    if (pMemo->cbText > 0 && pMemo->bits == bits)
    {
        memcpy(pOut, pMemo->acText, REMEMBERED_TEXT_MAX);
        return pOut + pMemo->cbText;
    }
    char* pEnd = FormatFixedDecimals<D>(pOut, value);
    int cbText = int(pEnd - pOut);
    pMemo->cbText = cbText <= REMEMBERED_TEXT_MAX ? cbText : 0;
    pMemo->bits = bits;
    memcpy(pMemo->acText, pOut, size_t(pMemo->cbText));
    return pEnd;
#endif
}

// Road d for a column whose value the column before of its source has
// just written with WriteRememberedText: the memory holds that value's
// bits, so only its text's length is asked.
template <int D> char* WriteRememberedTextAgain(char* pOut, RememberedText* pMemo, double value)
{
#if !defined(M2Q_FAST_NO_DVL_MEMO)
    if (pMemo->cbText > 0)
    {
        memcpy(pOut, pMemo->acText, REMEMBERED_TEXT_MAX);
        return pOut + pMemo->cbText;
    }
#else
    (void)pMemo;
#endif
    return FormatFixedDecimals<D>(pOut, value);
}

// The latitude's cosine for the columns made from the prefix. While the
// line begins with the kept prefix, its latitude is the prefix's, and so is
// the cosine, taken once for the new position's text and the stale one's.
inline double PrefixLatitudeCosine(PositionPrefix* pPrefix, double lat, bool bPrefixHolds)
{
    if (!bPrefixHolds)
    {
        return LatitudeCosineFast(lat);
    }
    if (!pPrefix->bCosineKept)
    {
        pPrefix->cosLat = LatitudeCosineFast(lat);
        pPrefix->bCosineKept = true;
    }
    return pPrefix->cosLat;
}

// The columns that both roads write alike: roads b to d, the time aside.
// cosLat is the latitude's, for the columns made from the prefix
// (PrefixLatitudeCosine); the others leave it alone.
template <ColumnSource SOURCE, int D>
inline char* WriteComputedColumn(char* pOut, const ConversionState* pState,
                                 FastConversionState* pFast, bool bNewGnss, double cosLat)
{
    const PositionRecord* pRec = &pState->record;
    if constexpr (IsConstantSource(SOURCE))
    {
        return WriteConstantText<SOURCE, D>(pOut, bNewGnss);
    }
    else if constexpr (SOURCE == SOURCE_HEADING)
    {
        return FormatFixedDecimals<D>(pOut, HeadingOf(pRec));
    }
    else if constexpr (SOURCE == SOURCE_HALF_ACC_HEADING)
    {
        return FormatFixedDecimals<D>(pOut, HalfAccHeadingOf(pRec));
    }
    else if constexpr (SOURCE == SOURCE_ACC_LON)
    {
        return FormatFixedDecimals<D>(pOut, AccLonOf(AccGnssOf(bNewGnss), cosLat));
    }
    else
    {
        static_assert(SOURCE == SOURCE_ACC_DVL && DecimalsOfSource(SOURCE) == D,
                      "every source has a road; one memory serves the DVL's columns");
        return WriteRememberedText<D>(pOut, &pFast->accDvlText, pState->acc_dvl);
    }
}

// The bytes past a prefix's text of cb bytes: PAST_TEXT_RAMP from
// POSITION_PREFIX_TEXT_MAX - cb on.
struct PastTextRamp
{
    uint8_t ab[2 * POSITION_PREFIX_TEXT_MAX];
};

constexpr PastTextRamp MakePastTextRamp()
{
    PastTextRamp ramp = {};
    for (int i = POSITION_PREFIX_TEXT_MAX; i < 2 * POSITION_PREFIX_TEXT_MAX; ++i)
    {
        ramp.ab[i] = 0xFF;
    }
    return ramp;
}

constexpr PastTextRamp PAST_TEXT_RAMP = MakePastTextRamp();

// A line read where it stands (a log reader's, a plain line of the read
// block) has SCAN_LINE_SLACK readable bytes after its end, and so a whole
// prefix's room from its start.
static_assert(int(POSITION_PREFIX_TEXT_MAX) <= int(SCAN_LINE_SLACK),
              "the slack holds a whole prefix");

// Whether a line readable POSITION_PREFIX_TEXT_MAX bytes from its start
// begins with the kept prefix's text (cbText > 0). Where there is SSE2, the
// whole room at once: a byte past the text counts as the same.
inline bool RoomBeginsWithPrefix(const char* pLine, const PositionPrefix* pPrefix)
{
#ifdef M2Q_HAVE_SSE2
    static_assert(POSITION_PREFIX_TEXT_MAX % 16 == 0, "the room is whole registers");
    __m128i allSame = _mm_set1_epi8(-1);
    for (int i = 0; i < POSITION_PREFIX_TEXT_MAX; i += 16)
    {
        __m128i same =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pLine + i)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(pPrefix->acText + i)));
        __m128i past = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pPrefix->acPastText + i));
        allSame = _mm_and_si128(allSame, _mm_or_si128(same, past));
    }
    return _mm_movemask_epi8(allSame) == 0xFFFF;
#else
    return SameBytes(pLine, pPrefix->acText, size_t(pPrefix->cbText));
#endif
}

// Keeps the first cbText characters of pLine as the GNSS prefix (none when
// too long to keep), whose numbers the caller keeps next, and forgets what
// was made from the last one. With bWholeRoom, the line is readable
// POSITION_PREFIX_TEXT_MAX bytes from its start, and those are copied: a
// copy of a length known when compiling is a few moves, one known only
// when running a loop; the bytes past the text mean nothing.
inline void StartPrefix(PositionPrefix* pPrefix, const char* pLine, int cbText, bool bWholeRoom)
{
    pPrefix->cbText = cbText <= POSITION_PREFIX_TEXT_MAX ? cbText : 0;
    if (bWholeRoom)
    {
        memcpy(pPrefix->acText, pLine, POSITION_PREFIX_TEXT_MAX);
    }
    else
    {
        memcpy(pPrefix->acText, pLine, size_t(pPrefix->cbText));
    }
    memcpy(pPrefix->acPastText, PAST_TEXT_RAMP.ab + POSITION_PREFIX_TEXT_MAX - pPrefix->cbText,
           POSITION_PREFIX_TEXT_MAX);
    pPrefix->staleColumns.cbText = 0;
    pPrefix->bLonPending = false;
    pPrefix->bCosineKept = false;
}

// Number i of the prefix: its value, where it begins and its shape.
inline void KeepPrefixNumber(PositionPrefix* pPrefix, int i, double value, int iBegin,
                             int cIntegerDigits, int cFractionDigits)
{
    pPrefix->adValues[i] = value;
    pPrefix->aNumbers[i].iBegin = iBegin;
    pPrefix->aNumbers[i].cIntegerDigits = cIntegerDigits;
    pPrefix->aNumbers[i].cFractionDigits = cFractionDigits;
}

// The columns made from the GNSS prefix, for a stale position where the
// prefix holds and they were kept: copied, returning their end; null
// otherwise.
inline char* CopyKeptPrefixColumns(char* pOut, const PositionPrefix* pPrefix, bool bKeptForLine)
{
    const PositionPrefixColumns* pColumns = &pPrefix->staleColumns;
    if (B_KEEP_PREFIX_COLUMNS && bKeptForLine && pColumns->cbText > 0)
    {
        memcpy(pOut, pColumns->acText, POSITION_PREFIX_COLUMNS_TEXT_MAX);
        return pOut + pColumns->cbText;
    }
    return nullptr;
}

// Keeps the columns just written from pOut to pEnd with the prefix, for a
// stale position. The line's room holds POSITION_PREFIX_COLUMNS_TEXT_MAX
// bytes from pOut (PositionFast.cpp checks it), copied whole as StartPrefix
// copies.
inline void KeepPrefixColumns(PositionPrefix* pPrefix, const char* pOut, const char* pEnd,
                              bool bKeptForLine)
{
    PositionPrefixColumns* pColumns = &pPrefix->staleColumns;
    int cbText = int(pEnd - pOut);
    if (B_KEEP_PREFIX_COLUMNS && bKeptForLine && cbText <= POSITION_PREFIX_COLUMNS_TEXT_MAX)
    {
        pColumns->cbText = cbText;
        memcpy(pColumns->acText, pOut, POSITION_PREFIX_COLUMNS_TEXT_MAX);
    }
}

// Column I, by the road of its source, and the separator after it.
template <int I> char* WriteColumn(char* pOut, const LineColumns* pLine)
{
    constexpr ColumnSource SOURCE = POSITION_COLUMN_TABLE[I].source;
    constexpr int D = POSITION_COLUMN_TABLE[I].cDecimals;
    const PositionRecord* pRec = &pLine->pState->record;
    char* pEnd;
    if constexpr (int(SOURCE) < int(POSITION_FIELDS_FULL))
    {
        pEnd = WriteFieldText<SOURCE, D>(pOut, pLine, pRec->*RECORD_FIELDS[SOURCE]);
    }
    else if constexpr (SOURCE == SOURCE_TIME)
    {
        pEnd = FormatFixedDecimals<D>(pOut, TimeOf(pLine->pState));
    }
    else
    {
        pEnd = WriteComputedColumn<SOURCE, D>(pOut, pLine->pState, pLine->pFast, pLine->bNewGnss,
                                              pLine->cosLat);
    }
    *pEnd = I + 1 < POSITION_COLUMNS ? ';' : '\n';
    return pEnd + 1;
}

template <int FIRST, size_t... I>
char* WriteColumnsFrom(char* pOut, const LineColumns* pLine, std::index_sequence<I...>)
{
    ((pOut = WriteColumn<FIRST + int(I)>(pOut, pLine)), ...);
    return pOut;
}

// Columns FIRST to END - 1.
template <int FIRST, int END> char* WriteColumns(char* pOut, const LineColumns* pLine)
{
    return WriteColumnsFrom<FIRST>(pOut, pLine, std::make_index_sequence<size_t(END - FIRST)>());
}

} // namespace

} // namespace m2q

#endif // POSITIONCOLUMNWRITERS_H

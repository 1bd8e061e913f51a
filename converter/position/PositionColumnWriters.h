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

namespace m2q
{

// Private to the fast conversion's file.
namespace
{

// The fast path's cosine is correctly rounded, so that every system writes
// the same column (runtimes' cos differ in the last bit, and some lose
// digits near pi/2). It costs several times a runtime's, and the latitude
// changes only with a new fix: the same bits give the same cosine.
inline double LatitudeCosineFast(FastConversionState* pFast, double lat)
{
#if defined(M2Q_FAST_NO_COSINE_MEMO)
    (void)pFast;
    return ComputeCosine(DEG_TO_RAD * lat);
#else
    uint64_t latBits = BitsOfDouble(lat);
    if (!pFast->bLatCosine || pFast->latCosineBits != latBits)
    {
        pFast->latCosine = ComputeCosine(DEG_TO_RAD * lat);
        pFast->latCosineBits = latBits;
        pFast->bLatCosine = true;
    }
    return pFast->latCosine;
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
                (DecimalsOfSource(source) < 0 || !(value < 1e9 && value > -1e9)))
            {
                return false;
            }
        }
    }
    return true;
}
static_assert(ConstantsFitTheirTexts(), "each constant's text fits CONSTANT_TEXT_MAX");

#if !defined(M2Q_FAST_NO_CONSTANT_TEXTS)
inline ConstantTexts MakeConstantTexts()
{
    ConstantTexts texts = {};
    for (int iSource = 0; iSource < SOURCE_COUNT; ++iSource)
    {
        ColumnSource source = ColumnSource(iSource);
        for (int iNew = 0; iNew < 2 && IsConstantSource(source); ++iNew)
        {
            ConstantText* pText = &texts.aTexts[iNew][iSource];
            char acText[FIXED_TEXT_MAX];
            char* pEnd =
                FormatFixed(acText, ConstantValueOf(source, iNew != 0), DecimalsOfSource(source));
            pText->cbText = int(pEnd - acText);
            memcpy(pText->acText, acText, size_t(pText->cbText));
        }
    }
    return texts;
}

// Made at the first line converted, not when the program starts: a line may
// be converted from another file's global constructor, before this file's
// own would have run. The first use is thread-safe.
inline const ConstantTexts* ConstantTextsOnce()
{
    static const ConstantTexts s_texts = MakeConstantTexts();
    return &s_texts;
}
#endif

// What the columns of one line are written from.
struct LineColumns
{
    const ConversionState* pState;
    FastConversionState* pFast;
    const ScannedNumber* aNumbers; // texts of the fields iFirstText to cTexts - 1
    int iFirstText;
    int cTexts;
    bool bNewGnss;
#if !defined(M2Q_FAST_NO_CONSTANT_TEXTS)
    const ConstantTexts* pConstants;
#endif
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
    else if constexpr (IsConstantSource(SOURCE))
    {
#if defined(M2Q_FAST_NO_CONSTANT_TEXTS)
        pEnd = FormatFixedDecimals<D>(pOut, ConstantValueOf(SOURCE, pLine->bNewGnss));
#else
        const ConstantText* pText = &pLine->pConstants->aTexts[pLine->bNewGnss ? 1 : 0][SOURCE];
        memcpy(pOut, pText->acText, CONSTANT_TEXT_MAX);
        pEnd = pOut + pText->cbText;
#endif
    }
    else if constexpr (SOURCE == SOURCE_HEADING)
    {
        pEnd = FormatFixedDecimals<D>(pOut, HeadingOf(pRec));
    }
    else if constexpr (SOURCE == SOURCE_HALF_ACC_HEADING)
    {
        pEnd = FormatFixedDecimals<D>(pOut, HalfAccHeadingOf(pRec));
    }
    else if constexpr (SOURCE == SOURCE_ACC_LON)
    {
        double cosLat = LatitudeCosineFast(pLine->pFast, pRec->lat);
        pEnd = FormatFixedDecimals<D>(pOut, AccLonOf(AccGnssOf(pLine->bNewGnss), cosLat));
    }
    else
    {
        static_assert(SOURCE == SOURCE_ACC_DVL && DecimalsOfSource(SOURCE) == D,
                      "every source has a road; one memory serves the DVL's columns");
        pEnd = WriteRememberedText<D>(pOut, &pLine->pFast->accDvlText, pLine->pState->acc_dvl);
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

// The lean road: the common line, eleven plain decimals (PlainLineClassifier.h),
// converted from its characters. It gives the same bytes and, once settled,
// the same state as the other roads. A line on it, in order:
// 1. Every field is checked against what its column needs, from the offsets
//    the classification found, all at once: a field printed as read has no
//    more decimals than its column and at most 15 digits once they are
//    filled (IsTextOfDecimalExact: FastFixedFormat.h says why its
//    characters and the missing zeros are then printf's text of its value);
//    a field only read for a rule has at most 15 digits, as its 16
//    characters allow. A line that fails goes back to the other roads
//    untouched.
// 2. The values the rules read: the GNSS comparison reads x_gnss and
//    y_gnss, the latitude's cosine the latitude, the heading's columns the
//    fifth and sixth fields; the longitude only the first line's. A
//    plain decimal of w digits (w < 10^15 < 2^53) and d decimals is
//    w / 10^d, and w and 10^d are exact doubles, so the one division is
//    correctly rounded: the value the scan reads (strtod's). The sign is
//    set apart, exact too, "-0.0" included. When the line begins with the
//    characters of the last GNSS prefix (the first four numbers and their
//    ';'), those characters gave the values kept with it, and the columns
//    made from them for a stale position are kept too, with the latitude's
//    cosine (PositionFast.cpp, steps 1 and 4, shares that memory).
// 3. The fields that no rule reads, the longitude and the five from u1 on,
//    are printed from their characters and kept as characters: their values
//    reach the record only when something reads it (SettleFastRecord), as a
//    line of 9 or 10 numbers does for the DVL's; the prefix kept with its
//    longitude's characters alone has its value read when the scan's road
//    takes the prefix's values (TakePrefixLongitude).
// 4. The time column, count * 0.05 with 3 decimals: the double product lies
//    within 2^-51 relative of the count's exact twentieths, which have 2
//    decimals, so it rounds to them for any count below 2^32 (its error,
//    below 2^-51 * 2^28, is far from the 0.0005 a third decimal would need).
//    Its text is the whole seconds, kept for each count / 20, and one of
//    twenty endings.
// 5. The other columns as on the fast road (PositionColumnWriters.h): the
//    fields printed as read copied with their missing zeros, constants'
//    texts made once, the DVL's uncertainty kept with its bits, the
//    computed ones formatted from the values computed as the reference
//    computes them.
// What each layer saves, measured, and the switches that build them out:
// docs/fast-path.md.
#include "PositionConversionInternal.h"

#include <cstring>

#include "DigitBlock.h"
#include "FastLineScan.h"
#include "PositionColumnTable.h"
#include "PositionColumnWriters.h"
#include "Sse2Switch.h"

namespace m2q
{

namespace
{

#if defined(M2Q_FAST_NO_TIME_COUNTER)
constexpr bool B_COUNT_TIME = false;
#else
constexpr bool B_COUNT_TIME = true;
#endif

constexpr double POWERS_OF_TEN[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Most digits of a number whose value is taken (step 2).
constexpr int VALUE_DIGITS_MAX = 15;

// One field's offsets (PlainLineClassifier.h).
struct PlainField
{
    int iBegin;
    int iPoint;
    int iEnd;
};

inline PlainField FieldOf(const PlainLine* pPlain, int iField)
{
    return {pPlain->aiBegin[iField], pPlain->aiPoint[iField], pPlain->aiEnd[iField]};
}

// Step 1's bounds, field by field: the most decimals, and the most integer
// digits with a sign counted as one (which keeps the test to the offsets; a
// number that needs its sign's place goes to the other roads). A field read
// only for a rule has no bound beyond its 16 characters, which hold at most
// 15 digits. The slots past the fields take anything.
// With them, the decimals each field's column prints, for the fields
// printed as read (0 for the others, whose column lengths mean nothing).
struct FieldBounds
{
    uint8_t acDecimalsMax[PLAIN_FIELD_SLOTS];
    uint8_t acIntegerMax[PLAIN_FIELD_SLOTS];
    uint8_t acColumnDecimals[PLAIN_FIELD_SLOTS];
};

constexpr FieldBounds MakeFieldBounds()
{
    static_assert(PLAIN_FIELD_MAX - 1 <= VALUE_DIGITS_MAX, "a field's digits make a value");
    FieldBounds bounds = {};
    for (int i = 0; i < PLAIN_FIELD_SLOTS; ++i)
    {
        int cDecimals = i < POSITION_FIELDS_FULL ? DecimalsOfSource(ColumnSource(i)) : -1;
        bounds.acDecimalsMax[i] = uint8_t(cDecimals >= 0 ? cDecimals : 255);
        bounds.acIntegerMax[i] = uint8_t(cDecimals >= 0 ? 15 - cDecimals : 255);
        bounds.acColumnDecimals[i] = uint8_t(cDecimals >= 0 ? cDecimals : 0);
    }
    return bounds;
}

alignas(16) constexpr FieldBounds FIELD_BOUNDS = MakeFieldBounds();

constexpr bool FieldBoundsFitTheText()
{
    for (int i = 0; i < POSITION_FIELDS_FULL; ++i)
    {
        int cDecimals = DecimalsOfSource(ColumnSource(i));
        if (cDecimals >= 0 && (cDecimals < 1 || cDecimals > 8 || cDecimals > FIXED_DECIMALS_MAX))
        {
            return false;
        }
    }
    return true;
}
static_assert(FieldBoundsFitTheText(), "a column prints 1 to 8 decimals, at most 7 zeros added");

// Step 1 for every field at once; fills in *pLengths.
inline bool AllFitLeanRoad(const PlainLine* pPlain, LeanLengths* pLengths)
{
#ifdef M2Q_HAVE_SSE2
    const __m128i ONE = _mm_set1_epi8(1);
    __m128i begins = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiBegin));
    __m128i points = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiPoint));
    __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(pPlain->aiEnd));
    __m128i decimals = _mm_sub_epi8(_mm_sub_epi8(ends, points), ONE);
    __m128i integers = _mm_sub_epi8(points, begins);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pLengths->acbText), _mm_sub_epi8(ends, begins));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(pLengths->acbColumn),
        _mm_add_epi8(_mm_add_epi8(integers, ONE), _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                      FIELD_BOUNDS.acColumnDecimals))));
    // What a count has beyond its bound, saturated at zero.
    __m128i excess = _mm_or_si128(
        _mm_subs_epu8(decimals,
                      _mm_load_si128(reinterpret_cast<const __m128i*>(FIELD_BOUNDS.acDecimalsMax))),
        _mm_subs_epu8(integers,
                      _mm_load_si128(reinterpret_cast<const __m128i*>(FIELD_BOUNDS.acIntegerMax))));
    // The slots past the fields hold whatever the classification left.
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(excess, _mm_setzero_si128())) & 0x7ff) == 0x7ff;
#else
    bool bFit = true;
    for (int i = 0; i < POSITION_FIELDS_FULL; ++i)
    {
        int cIntegers = pPlain->aiPoint[i] - pPlain->aiBegin[i];
        pLengths->acbText[i] = uint8_t(pPlain->aiEnd[i] - pPlain->aiBegin[i]);
        pLengths->acbColumn[i] = uint8_t(cIntegers + 1 + FIELD_BOUNDS.acColumnDecimals[i]);
        bFit &= pPlain->aiEnd[i] - pPlain->aiPoint[i] - 1 <= FIELD_BOUNDS.acDecimalsMax[i] &&
                cIntegers <= FIELD_BOUNDS.acIntegerMax[i];
    }
    return bFit;
#endif
}

constexpr int64_t INTEGER_POWERS_OF_TEN[16] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000};

// The value of the c digits at p (1 to 8): one word, its bytes made digit
// values by xor (no borrow crosses a byte), shifted so that the bytes after
// the digits fall out and zeros lead, then joined.
inline int64_t JoinDigits(const char* p, int c)
{
    uint64_t word = fastscan::LoadWord(p) ^ 0x3030303030303030u;
    return int64_t(fastscan::JoinEightDigits(word << (8 * (8 - c))));
}

// The same for more digits, one at a time.
inline int64_t JoinManyDigits(const char* p, int c)
{
    int64_t w = 0;
    for (int i = 0; i < c; ++i)
    {
        w = w * 10 + (p[i] - '0');
    }
    return w;
}

// A plain decimal of at most 15 digits as the integer w its digits make,
// its point skipped, and its decimals: its value is w / 10^cDecimals.
struct PlainDigits
{
    bool bNegative;
    int cIntegerDigits;
    int cDecimals;
    int64_t w;
};

// The value of a number's digits when they are at most 7, its point
// among them: one word holds them all. The point's byte is taken out, the
// digits after it moved onto it, and the rest is as JoinDigits.
constexpr int ONE_WORD_DIGITS_MAX = 7;

inline int64_t JoinDigitsAroundPoint(const char* pDigits, int cIntegerDigits, int cDecimals)
{
    uint64_t word = fastscan::LoadWord(pDigits) ^ 0x3030303030303030u;
    uint64_t integerBytes = (uint64_t(1) << (8 * cIntegerDigits)) - 1;
    word = (word & integerBytes) | ((word >> 8) & ~integerBytes);
    return int64_t(fastscan::JoinEightDigits(word << (8 * (8 - cIntegerDigits - cDecimals))));
}

inline PlainDigits DigitsOfText(bool bNegative, const char* pDigits, int cIntegerDigits,
                                int cDecimals)
{
    if (cIntegerDigits + cDecimals <= ONE_WORD_DIGITS_MAX)
    {
        return {bNegative, cIntegerDigits, cDecimals,
                JoinDigitsAroundPoint(pDigits, cIntegerDigits, cDecimals)};
    }
    const char* pDecimals = pDigits + cIntegerDigits + 1;
    int64_t integerPart = cIntegerDigits <= 8 ? JoinDigits(pDigits, cIntegerDigits)
                                              : JoinManyDigits(pDigits, cIntegerDigits);
    int64_t fraction =
        cDecimals <= 8 ? JoinDigits(pDecimals, cDecimals) : JoinManyDigits(pDecimals, cDecimals);
    return {bNegative, cIntegerDigits, cDecimals,
            integerPart * INTEGER_POWERS_OF_TEN[cDecimals] + fraction};
}

// A field's sign and shape, without its digits' value (w left 0).
inline PlainDigits ShapeOfField(const char* pLine, const PlainField& field)
{
    bool bNegative = pLine[field.iBegin] == '-';
    int iDigits = field.iBegin + (bNegative ? 1 : 0);
    return {bNegative, field.iPoint - iDigits, field.iEnd - field.iPoint - 1, 0};
}

inline PlainDigits DigitsOfField(const char* pLine, const PlainField& field)
{
    PlainDigits shape = ShapeOfField(pLine, field);
    return DigitsOfText(shape.bNegative, pLine + field.iBegin + (shape.bNegative ? 1 : 0),
                        shape.cIntegerDigits, shape.cDecimals);
}

// Step 2: w and 10^d are exact doubles, so the one division is correctly
// rounded; the sign is set apart.
inline double ValueOfDigits(const PlainDigits& digits)
{
    double value = double(digits.w) / POWERS_OF_TEN[digits.cDecimals];
    return digits.bNegative ? -value : value;
}

inline double ValueOfField(const char* pLine, const PlainField& field)
{
    return ValueOfDigits(DigitsOfField(pLine, field));
}

// A kept field's value: its text is at most PLAIN_FIELD_MAX characters, and
// the first byte after them that is no digit ends it, unless all of them are
// the field's.
double ValueOfPendingText(const char* pText)
{
    bool bNegative = pText[0] == '-';
    int iDigits = bNegative ? 1 : 0;
    int iPoint = iDigits;
    while (pText[iPoint] != '.')
    {
        ++iPoint;
    }
    int iEnd = iPoint + 1;
    while (iEnd < PLAIN_FIELD_MAX && pText[iEnd] >= '0' && pText[iEnd] <= '9')
    {
        ++iEnd;
    }
    return ValueOfDigits(
        DigitsOfText(bNegative, pText + iDigits, iPoint - iDigits, iEnd - iPoint - 1));
}

// Step 2: the values the rules read into the record, the longitude's left
// to step 3. True when the line begins with the kept prefix, or has become
// it: then the line's prefix is kept, its values but the longitude's, and
// its numbers' shapes as their digits were read, as the scan's road keeps
// them. A plain line is readable a whole prefix's room from its start.
bool TakeRuleValues(PositionRecord* pRec, PositionPrefix* pPrefix, const char* pLine,
                    const PlainLine* pPlain)
{
    int cbPrefix = FieldOf(pPlain, POSITION_PREFIX_FIELDS).iBegin;
    bool bPrefixHolds =
        B_KEEP_PREFIX && pPrefix->cbText == cbPrefix && RoomBeginsWithPrefix(pLine, pPrefix);
    if (bPrefixHolds)
    {
        for (int i = 0; i < POSITION_PREFIX_FIELDS; ++i)
        {
            if (i != SOURCE_LON)
            {
                pRec->*RECORD_FIELDS[i] = pPrefix->adValues[i];
            }
        }
    }
    else
    {
        if (B_KEEP_PREFIX)
        {
            StartPrefix(pPrefix, pLine, cbPrefix, true);
            pPrefix->bLonPending = true;
            bPrefixHolds = pPrefix->cbText > 0;
        }
        for (int i = 0; i < POSITION_PREFIX_FIELDS; ++i)
        {
            PlainField field = FieldOf(pPlain, i);
            PlainDigits digits =
                i == SOURCE_LON ? ShapeOfField(pLine, field) : DigitsOfField(pLine, field);
            double value = 0.0;
            if (i != SOURCE_LON)
            {
                value = ValueOfDigits(digits);
                pRec->*RECORD_FIELDS[i] = value;
            }
            if (B_KEEP_PREFIX)
            {
                KeepPrefixNumber(pPrefix, i, value, field.iBegin, digits.cIntegerDigits,
                                 digits.cDecimals);
            }
        }
    }
    pRec->estim_heading = ValueOfField(pLine, FieldOf(pPlain, SOURCE_ESTIM_HEADING));
    pRec->acc_heading = ValueOfField(pLine, FieldOf(pPlain, SOURCE_ACC_HEADING));
    return bPrefixHolds;
}

// Step 3: each of those fields' first PLAIN_FIELD_MAX bytes; the line is
// readable that far past a field's start.
void KeepPendingTexts(PendingTexts* pPending, const char* pLine, const PlainLine* pPlain)
{
    for (int i = 0; i < LEAN_PENDING_FIELDS; ++i)
    {
        memcpy(pPending->aacText[i], pLine + FieldOf(pPlain, LEAN_PENDING_FIRST + i).iBegin,
               PLAIN_FIELD_MAX);
    }
    memcpy(pPending->acLonText, pLine + pPlain->aiBegin[SOURCE_LON], PLAIN_FIELD_MAX);
    pPending->bPending = true;
}

// Step 4: the endings of count * 0.05 with 3 decimals, by count % 20.
const char TWENTIETHS[20][4] = {"000", "050", "100", "150", "200", "250", "300",
                                "350", "400", "450", "500", "550", "600", "650",
                                "700", "750", "800", "850", "900", "950"};

char* WriteTimeText(char* pOut, const ConversionState* pState, TimeText* pTime)
{
    uint32_t cPositions = pState->cPositions;
    uint32_t cTwentieths = cPositions / 20;
    if (!B_COUNT_TIME || pTime->cTwentieths != cTwentieths + 1)
    {
        char* pEnd = FormatFixedDecimals<3>(pOut, TimeOf(pState));
        pTime->cbText = int(pEnd - pOut) - 3;
        memcpy(pTime->acText, pOut, size_t(pTime->cbText));
        pTime->cTwentieths = cTwentieths + 1;
        return pEnd;
    }
    memcpy(pOut, pTime->acText, sizeof(pTime->acText));
    pOut += pTime->cbText;
    memcpy(pOut, TWENTIETHS[cPositions - cTwentieths * 20], 4);
    return pOut + 3;
}

// What the columns of a lean line are written from.
struct LeanLine
{
    const ConversionState* pState;
    FastConversionState* pFast;
    const char* pLine;
    const PlainLine* pPlain;
    const LeanLengths* pLengths;
    bool bNewGnss;
    double cosLat; // set for the columns made from the prefix
};

// A field's characters and the missing zeros: a field has at most
// PLAIN_FIELD_MAX characters and one decimal, and a column at most 8.
template <int FIELD, int D> inline char* CopyFieldText(char* pOut, const LeanLine* pLine)
{
    static_assert(D >= 1 && D <= 8, "at most 7 zeros are missing");
    static_assert(D == FIELD_BOUNDS.acColumnDecimals[FIELD], "the lengths' decimals");
    memcpy(pOut, pLine->pLine + pLine->pPlain->aiBegin[FIELD], PLAIN_FIELD_MAX);
    memcpy(pOut + pLine->pLengths->acbText[FIELD], "00000000", 8);
    return pOut + pLine->pLengths->acbColumn[FIELD];
}

// The first column of a source, POSITION_COLUMNS where it has none.
constexpr int FirstColumnOf(ColumnSource source)
{
    int i = 0;
    for (; i < POSITION_COLUMNS && POSITION_COLUMN_TABLE[i].source != source; ++i)
    {
    }
    return i;
}

template <int I> char* WriteLeanColumn(char* pOut, const LeanLine* pLine)
{
    constexpr ColumnSource SOURCE = POSITION_COLUMN_TABLE[I].source;
    constexpr int D = POSITION_COLUMN_TABLE[I].cDecimals;
    char* pEnd;
    if constexpr (int(SOURCE) < int(POSITION_FIELDS_FULL))
    {
        pEnd = CopyFieldText<SOURCE, D>(pOut, pLine);
    }
    else if constexpr (SOURCE == SOURCE_TIME)
    {
        pEnd = WriteTimeText(pOut, pLine->pState, &pLine->pFast->time);
    }
    else if constexpr (SOURCE == SOURCE_ACC_DVL && I > FirstColumnOf(SOURCE_ACC_DVL))
    {
        // Its first column has just kept this value's text.
        static_assert(POSITION_COLUMN_TABLE[FirstColumnOf(SOURCE_ACC_DVL)].cDecimals == D,
                      "the same decimals");
        pEnd = WriteRememberedTextAgain<D>(pOut, &pLine->pFast->accDvlText, pLine->pState->acc_dvl);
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
char* WriteLeanColumnsFrom(char* pOut, const LeanLine* pLine, std::index_sequence<I...>)
{
    ((pOut = WriteLeanColumn<FIRST + int(I)>(pOut, pLine)), ...);
    return pOut;
}

template <int FIRST, int END> char* WriteLeanColumns(char* pOut, const LeanLine* pLine)
{
    return WriteLeanColumnsFrom<FIRST>(pOut, pLine,
                                       std::make_index_sequence<size_t(END - FIRST)>());
}

// The columns made from the prefix: kept with it, or written and kept.
char* WriteLeanPrefixColumns(char* pOut, LeanLine* pLine, bool bPrefixHolds)
{
    PositionPrefix* pPrefix = &pLine->pFast->gnssPrefix;
    bool bKeptForLine = bPrefixHolds && !pLine->bNewGnss;
    char* pKept = CopyKeptPrefixColumns(pOut, pPrefix, bKeptForLine);
    if (pKept != nullptr)
    {
        return pKept;
    }
    pLine->cosLat = PrefixLatitudeCosine(pPrefix, pLine->pState->record.lat, bPrefixHolds);
    char* pEnd = WriteLeanColumns<PREFIX_COLUMNS_FIRST, PREFIX_COLUMNS_END>(pOut, pLine);
    KeepPrefixColumns(pPrefix, pOut, pEnd, bKeptForLine);
    return pEnd;
}

} // namespace

void TakePendingValues(const FastConversionState* pFast, PositionRecord* pRecord)
{
    const PendingTexts* pPending = &pFast->pending;
    if (!pPending->bPending)
    {
        return;
    }
    for (int i = 0; i < LEAN_PENDING_FIELDS; ++i)
    {
        pRecord->*RECORD_FIELDS[LEAN_PENDING_FIRST + i] = ValueOfPendingText(pPending->aacText[i]);
    }
    pRecord->lon = ValueOfPendingText(pPending->acLonText);
}

void ReadPrefixLongitude(PositionPrefix* pPrefix)
{
    // The text of a plain number, followed by the prefix's ';' and more of
    // its room than the words of its digits reach.
    static_assert(2 * PLAIN_FIELD_MAX + 8 <= POSITION_PREFIX_TEXT_MAX, "the room holds the words");
    pPrefix->adValues[SOURCE_LON] =
        ValueOfPendingText(pPrefix->acText + pPrefix->aNumbers[SOURCE_LON].iBegin);
    pPrefix->bLonPending = false;
}

void SettleFastRecord(ConversionState* pState, FastConversionState* pFast)
{
    if (pFast->pending.bPending)
    {
        TakePendingValues(pFast, &pState->record);
        pFast->pending.bPending = false;
    }
}

int ConvertPlainPositionLine(ConversionState* pState, FastConversionState* pFast, const char* pLine,
                             const PlainLine* pPlain, char acLine[POSITION_LINE_TEXT_MAX])
{
    LeanLengths* pLengths = &pFast->leanLengths;
    if (!AllFitLeanRoad(pPlain, pLengths))
    {
        return 0;
    }
    PositionRecord* pRec = &pState->record;
    bool bPrefixHolds = TakeRuleValues(pRec, &pFast->gnssPrefix, pLine, pPlain);
    KeepPendingTexts(&pFast->pending, pLine, pPlain);
    if (pState->cPositions == 0)
    {
        // The first line's newness reads its longitude.
        pRec->lon = ValueOfField(pLine, FieldOf(pPlain, SOURCE_LON));
    }
    LeanLine line = {pState, pFast, pLine, pPlain, pLengths, IsNewGnssPosition(pState), 0.0};
    char* pEnd = WriteLeanColumns<0, PREFIX_COLUMNS_FIRST>(acLine, &line);
    pEnd = WriteLeanPrefixColumns(pEnd, &line, bPrefixHolds);
    pEnd = WriteLeanColumns<PREFIX_COLUMNS_END, POSITION_COLUMNS>(pEnd, &line);
    AdvanceAfterWrittenLine(pState);
    return int(pEnd - acLine);
}

// A line's conversion, and what it calls in this file, is inlined into the
// loop over a block's lines, so that its frame and saved registers are paid
// once a run of lines rather than once a line. MSVC has no such attribute:
// there the loop calls it once a line, which only costs time.
#if defined(__GNUC__) || defined(__clang__)
#define M2Q_LINES_FLATTEN __attribute__((flatten))
#else
#define M2Q_LINES_FLATTEN
#endif

M2Q_LINES_FLATTEN size_t ConvertPlainPositionLines(ConversionState* pState,
                                                   FastConversionState* pFast, const char* pLines,
                                                   size_t cbHeld, PlainLinesOutput* pOutput,
                                                   unsigned long* pcLines)
{
    *pcLines = 0;
    if (!TakesLeanRoad(pFast))
    {
        return 0;
    }
    // What stays the same from line to line, in registers: no line the lean
    // road takes makes the log's lines come without DVL readings.
    const PlainLineClassifier pfnClassifyLine = pFast->pfnClassifyLine;
    const bool bTwoCharacterLineEnd = pOutput->szLineEnd[1] != '\0';
    const char chLineEnd = pOutput->szLineEnd[0];
    const char chLineEndSecond = pOutput->szLineEnd[1];
    char* const pOutLast = pOutput->pOutLast;
    const char* const pEnd = pLines + cbHeld;
    const char* pLine = pLines;
    char* pOut = pOutput->pOut;
    unsigned long cLines = 0;
    while (pLine < pEnd && pOut <= pOutLast)
    {
        PlainLine plain;
        if (!pfnClassifyLine(pLine, size_t(pEnd - pLine), &plain) || plain.chTerminator != '\n')
        {
            break;
        }
        int cchLine = ConvertPlainPositionLine(pState, pFast, pLine, &plain, pOut);
        if (cchLine == 0)
        {
            break;
        }
        if (bTwoCharacterLineEnd)
        {
            pOut[cchLine - 1] = chLineEnd;
            pOut[cchLine++] = chLineEndSecond;
        }
        pOut += cchLine;
        pLine += size_t(plain.iTerminator) + 1;
        cLines++;
    }
    pOutput->pOut = pOut;
    *pcLines = cLines;
    return size_t(pLine - pLines);
}

} // namespace m2q

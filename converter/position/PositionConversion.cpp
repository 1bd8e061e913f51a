// The conversion of a line, two ways: the reference through sscanf and
// fprintf, and the fast path, which gives the same bytes and the same state.
//
// A line on the fast path, in order:
// 1. The GNSS prefix: when the line begins with the same characters as the
//    last line scanned, up to the ';' after its fourth number, those four
//    numbers are the ones read then. Exact: the same characters give the
//    same numbers, and the ';' after them proves the scan went on.
// 2. The scan (FastLineScan.cpp) reads the other numbers as sscanf's "%lf"
//    would, and tells which ones are written the plain way.
// 3. The columns are written one after another, each by the road its
//    source takes, chosen when compiling from POSITION_COLUMN_TABLE:
//    a. a field printed as read, written the plain way with no more
//       decimals than its column and at most 15 digits once its column's
//       decimals are filled: its own characters, zeros added
//       (FastFixedFormat.h says why that is exact); any other: its value
//       formatted (FastFixedFormat.cpp);
//    b. a constant of the run (dt, acc_sog, the zeros) or of whether the
//       position is new (acc_lat, acc_gnss): its text made once, when the
//       program starts, from the value the reference computes;
//    c. a quantity computed from the record and the state (the heading,
//       half of acc_heading, acc_lon): computed as the reference computes
//       it, in the same order of operations, and formatted; the time,
//       cPositions * dt, as the integer 50 * cPositions with three decimals
//       (WriteTimeText says why that is exact);
//    d. the DVL's uncertainty: the text of the same bits last time, or
//       formatted anew.
// 4. The columns made from the prefix alone, from the latitude to the last
//    GNSS uncertainty, are kept as one text with the prefix, one for a new
//    position and one for a stale one: while the line begins with the
//    prefix, the same numbers and the same newness give the same text.
// Assumptions: those of the scan and the fixed-point text (the C locale,
// round-to-nearest); nothing of the byte order.
#include "PositionConversionInternal.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "DoubleBits.h"
#include "ExactCosine.h"
#include "FastFixedFormatInternal.h"
#include "FastLineScan.h"

namespace
{

constexpr double EARTH_RADIUS = 6371000;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double HALF_PI = 1.5707963267948966;

// Where the value of an output column comes from: a field of the record,
// printed as read, or a quantity computed from the record and the state.
enum ColumnSource
{
    // The record's fields, in the order of the line.
    SOURCE_LAT,
    SOURCE_LON,
    SOURCE_X_GNSS,
    SOURCE_Y_GNSS,
    SOURCE_ESTIM_HEADING,
    SOURCE_ACC_HEADING,
    SOURCE_U1,
    SOURCE_U2,
    SOURCE_SOG,
    SOURCE_DVL_FORWARD,
    SOURCE_DVL_STARBOARD,
    // Computed.
    SOURCE_TIME, // cPositions * dt
    SOURCE_DT,
    SOURCE_ACC_LAT,
    SOURCE_ACC_LON,
    SOURCE_ACC_GNSS, // of x_gnss and y_gnss alike
    SOURCE_HEADING,  // pi/2 - estim_heading
    SOURCE_HALF_ACC_HEADING,
    SOURCE_ZERO, // u1 and u2 are taken as exact
    SOURCE_ACC_SOG,
    SOURCE_ACC_DVL,
    SOURCE_COUNT
};

struct PositionColumn
{
    ColumnSource source;
    int cDecimals;
};

// The output line: each quantity, then its uncertainty.
constexpr PositionColumn POSITION_COLUMN_TABLE[POSITION_COLUMNS] = {
    {SOURCE_TIME, 3},        {SOURCE_DT, 3},       {SOURCE_LAT, 8},
    {SOURCE_ACC_LAT, 8},     {SOURCE_LON, 8},      {SOURCE_ACC_LON, 8},
    {SOURCE_X_GNSS, 3},      {SOURCE_ACC_GNSS, 3}, {SOURCE_Y_GNSS, 3},
    {SOURCE_ACC_GNSS, 3},    {SOURCE_HEADING, 3},  {SOURCE_HALF_ACC_HEADING, 3},
    {SOURCE_U1, 4},          {SOURCE_ZERO, 4},     {SOURCE_U2, 4},
    {SOURCE_ZERO, 4},        {SOURCE_SOG, 3},      {SOURCE_ACC_SOG, 3},
    {SOURCE_DVL_FORWARD, 4}, {SOURCE_ACC_DVL, 4},  {SOURCE_DVL_STARBOARD, 4},
    {SOURCE_ACC_DVL, 4}};

// The record's field of each source up to SOURCE_DVL_STARBOARD.
constexpr double PositionRecord::*RECORD_FIELDS[POSITION_FIELDS_FULL] = {
    &PositionRecord::lat,
    &PositionRecord::lon,
    &PositionRecord::x_gnss,
    &PositionRecord::y_gnss,
    &PositionRecord::estim_heading,
    &PositionRecord::acc_heading,
    &PositionRecord::u1,
    &PositionRecord::u2,
    &PositionRecord::sog,
    &PositionRecord::dvl_forward,
    &PositionRecord::dvl_starboard};

// The reference's format of a line, which must say what the table says.
constexpr char REFERENCE_LINE_FORMAT[] =
    "%.3f;%.3f;%.8f;%.8f;%.8f;%.8f;%.3f;%.3f;%.3f;%.3f;%.3f;%.3f;"
    "%.4f;%.4f;%.4f;%.4f;%.3f;%.3f;%.4f;%.4f;%.4f;%.4f\n";

constexpr bool FormatFollowsColumns(const char* szFormat)
{
    const char* p = szFormat;
    for (int i = 0; i < POSITION_COLUMNS; ++i)
    {
        int cDecimals = POSITION_COLUMN_TABLE[i].cDecimals;
        if (cDecimals < 0 || cDecimals > 9 || p[0] != '%' || p[1] != '.' ||
            p[2] != char('0' + cDecimals) || p[3] != 'f' ||
            p[4] != (i + 1 < POSITION_COLUMNS ? ';' : '\n'))
        {
            return false;
        }
        p += 5;
    }
    return *p == '\0';
}
static_assert(FormatFollowsColumns(REFERENCE_LINE_FORMAT),
              "the reference's format has the columns' decimals");

struct ColumnDecimals
{
    int ac[POSITION_COLUMNS];
};

constexpr ColumnDecimals DecimalsOfColumns()
{
    ColumnDecimals decimals = {};
    for (int i = 0; i < POSITION_COLUMNS; ++i)
    {
        decimals.ac[i] = POSITION_COLUMN_TABLE[i].cDecimals;
    }
    return decimals;
}
constexpr ColumnDecimals POSITION_COLUMN_DECIMALS = DecimalsOfColumns();

// A GNSS position is new when it differs from that of the last written line;
// the very first line counts as new only with a real latitude and longitude.
bool IsNewGnssPosition(const ConversionState* pState)
{
    const PositionRecord* pRec = &pState->record;
    return (pState->cPositions == 0 && pRec->lat != 0.0 && pRec->lon != 0.0) ||
           pState->x_gnss_prev != pRec->x_gnss || pState->y_gnss_prev != pRec->y_gnss;
}

// The metric uncertainty of a GNSS position: small while fresh, that of an
// unknown position once stale.
constexpr double AccGnssOf(bool bNewGnss)
{
    return bNewGnss ? acc_gnss : max_uncertainty;
}

// The metric uncertainties become degrees on the sphere; a degree of
// longitude shrinks with the cosine of the latitude.
constexpr double AccLatOf(double acc_gnss_xy)
{
    return acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG;
}

double AccLonOf(double acc_gnss_xy, double cosLat)
{
    return acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG / cosLat;
}

double TimeOf(const ConversionState* pState)
{
    return (double)pState->cPositions * dt;
}

double HeadingOf(const PositionRecord* pRec)
{
    return HALF_PI - pRec->estim_heading;
}

double HalfAccHeadingOf(const PositionRecord* pRec)
{
    return pRec->acc_heading / 2.0;
}

// The sources whose value follows from nothing but whether the line's GNSS
// position is new.
constexpr bool IsConstantSource(ColumnSource source)
{
    return source == SOURCE_DT || source == SOURCE_ACC_LAT || source == SOURCE_ACC_GNSS ||
           source == SOURCE_ZERO || source == SOURCE_ACC_SOG;
}

constexpr double ConstantValueOf(ColumnSource source, bool bNewGnss)
{
    return source == SOURCE_DT         ? dt
           : source == SOURCE_ACC_LAT  ? AccLatOf(AccGnssOf(bNewGnss))
           : source == SOURCE_ACC_GNSS ? AccGnssOf(bNewGnss)
           : source == SOURCE_ACC_SOG  ? acc_sog
                                       : 0.0;
}

// Column I takes its source's value; with I known when compiling, each is
// one move.
template <size_t... I>
void PickColumnSources(const double adSources[SOURCE_COUNT], double adColumns[POSITION_COLUMNS],
                       std::index_sequence<I...>)
{
    ((adColumns[I] = adSources[POSITION_COLUMN_TABLE[I].source]), ...);
}

void FillColumnsWithCosine(const ConversionState* pState, double cosLat,
                           double adColumns[POSITION_COLUMNS])
{
    const PositionRecord* pRec = &pState->record;
    double adSources[SOURCE_COUNT];
    for (int i = 0; i < POSITION_FIELDS_FULL; ++i)
    {
        adSources[i] = pRec->*RECORD_FIELDS[i];
    }
    bool bNewGnss = IsNewGnssPosition(pState);
    for (int i = POSITION_FIELDS_FULL; i < SOURCE_COUNT; ++i)
    {
        adSources[i] = ConstantValueOf(ColumnSource(i), bNewGnss);
    }
    adSources[SOURCE_TIME] = TimeOf(pState);
    adSources[SOURCE_ACC_LON] = AccLonOf(AccGnssOf(bNewGnss), cosLat);
    adSources[SOURCE_HEADING] = HeadingOf(pRec);
    adSources[SOURCE_HALF_ACC_HEADING] = HalfAccHeadingOf(pRec);
    adSources[SOURCE_ACC_DVL] = pState->acc_dvl;
    PickColumnSources(adSources, adColumns, std::make_index_sequence<POSITION_COLUMNS>());
}

// How many numbers the scans took decides: 11; 10, the layout of 9 with the
// 10th stored in dvl_forward; 9; or 0, for a line to skip: false.
bool TakeLineLayout(ConversionState* pState, int cNumbers)
{
    if (cNumbers == 0)
    {
        return false;
    }
    if (cNumbers != POSITION_FIELDS_FULL)
    {
        // Once the DVL has dropped out, its readings are never trusted again.
        pState->acc_dvl = max_uncertainty;
        pState->cNoDvlLines++;
        pState->cLastNoDvlNumbers = cNumbers;
    }
    return true;
}

void AdvanceAfterWrittenLine(ConversionState* pState)
{
    pState->x_gnss_prev = pState->record.x_gnss;
    pState->y_gnss_prev = pState->record.y_gnss;
    pState->cPositions++;
}

// The numbers of a line as TakeLineLayout takes them; the record keeps
// whatever the scans stored.
int ScanLineReference(PositionRecord* pRecord, const char* szLine)
{
    int cFull = ScanPositionLayout(szLine, POSITION_FIELDS_FULL, pRecord);
    if (cFull == POSITION_FIELDS_FULL)
    {
        return POSITION_FIELDS_FULL;
    }
    if (ScanPositionLayout(szLine, POSITION_FIELDS_NO_DVL, pRecord) < POSITION_FIELDS_NO_DVL)
    {
        return 0;
    }
    return cFull == POSITION_FIELDS_NO_DVL + 1 ? cFull : POSITION_FIELDS_NO_DVL;
}

// How the numbers of a line were found: how many were stored, from which
// one on their texts are in the scan's list, and whether the kept prefix
// holds the line's first numbers.
struct LineScan
{
    int cStored;
    int iFirstText;
    bool bPrefixHolds;
};

// Keeps the beginning of szLine, up to the ';' after its fourth number, as
// the prefix for the next lines; forgets what was made from the last one.
void KeepPrefix(PositionPrefix* pPrefix, const char* szLine, const double* adValues,
                const ScannedNumber* aNumbers)
{
    int cbText = int(aNumbers[POSITION_PREFIX_FIELDS - 1].pEnd + 1 - szLine);
    pPrefix->cbText = cbText <= POSITION_PREFIX_TEXT_MAX ? cbText : 0;
    memcpy(pPrefix->acText, szLine, size_t(pPrefix->cbText));
    memcpy(pPrefix->adValues, adValues, sizeof(pPrefix->adValues));
    for (int i = 0; i < POSITION_PREFIX_FIELDS; ++i)
    {
        pPrefix->aNumbers[i].iBegin = int(aNumbers[i].pBegin - szLine);
        pPrefix->aNumbers[i].cIntegerDigits = aNumbers[i].cIntegerDigits;
        pPrefix->aNumbers[i].cFractionDigits = aNumbers[i].cFractionDigits;
    }
    pPrefix->aColumns[0].cbText = 0;
    pPrefix->aColumns[1].cbText = 0;
}

// Where a line stands: alone, or with SCAN_LINE_SLACK readable bytes after
// its zero, which lets it be read in place, as a log reader's lines are.
enum LineRoom
{
    LINE_ALONE,
    LINE_WITH_SLACK
};

int ScanNumbers(LineRoom room, const char* szLine, double* adValues, ScannedNumber* aNumbers,
                int cNumbers)
{
    return room == LINE_WITH_SLACK
               ? ScanSemicolonNumbersInPlace(szLine, adValues, aNumbers, cNumbers)
               : ScanSemicolonNumbersWithTexts(szLine, adValues, aNumbers, cNumbers);
}

// Whether the line begins with the prefix's text. That text holds no zero,
// so where every byte matches the line is at least as long. With slack, the
// first POSITION_PREFIX_TEXT_MAX bytes of the line are readable whatever its
// length, and are compared eight at a time: some runtimes' strncmp goes a
// byte at a time.
bool BeginsWithPrefix(LineRoom room, const char* szLine, const PositionPrefix* pPrefix)
{
    static_assert(int(POSITION_PREFIX_TEXT_MAX) <= int(SCAN_LINE_SLACK),
                  "the slack holds a whole prefix");
    size_t cbText = size_t(pPrefix->cbText);
    if (room == LINE_ALONE)
    {
        return strncmp(szLine, pPrefix->acText, cbText) == 0;
    }
    size_t i = 0;
    for (; i + 8 <= cbText; i += 8)
    {
        if (memcmp(szLine + i, pPrefix->acText + i, 8) != 0)
        {
            return false;
        }
    }
    for (; i < cbText; ++i)
    {
        if (szLine[i] != pPrefix->acText[i])
        {
            return false;
        }
    }
    return true;
}

// Scans a line into adValues, the first numbers taken from the kept prefix
// when the line begins with its text: the same characters give the same
// numbers. Otherwise the prefix of this line is kept for the next ones.
void ScanWithPrefix(LineRoom room, const char* szLine, PositionPrefix* pPrefix,
                    double adValues[POSITION_FIELDS_FULL],
                    ScannedNumber aNumbers[POSITION_FIELDS_FULL], LineScan* pScan)
{
    if (pPrefix->cbText > 0 && BeginsWithPrefix(room, szLine, pPrefix))
    {
        memcpy(adValues, pPrefix->adValues, sizeof(pPrefix->adValues));
        int cRest = ScanNumbers(room, szLine + pPrefix->cbText, adValues + POSITION_PREFIX_FIELDS,
                                aNumbers + POSITION_PREFIX_FIELDS,
                                POSITION_FIELDS_FULL - POSITION_PREFIX_FIELDS);
        // Nothing but white space after the prefix ends the scan there.
        pScan->cStored = POSITION_PREFIX_FIELDS + (cRest > 0 ? cRest : 0);
        pScan->iFirstText = POSITION_PREFIX_FIELDS;
        pScan->bPrefixHolds = true;
        return;
    }
    pScan->cStored = ScanNumbers(room, szLine, adValues, aNumbers, POSITION_FIELDS_FULL);
    pScan->iFirstText = 0;
    pScan->bPrefixHolds = false;
    // A number stored after the prefix's last one proves the ';' after it.
    if (pScan->cStored > POSITION_PREFIX_FIELDS)
    {
        KeepPrefix(pPrefix, szLine, adValues, aNumbers);
        pScan->bPrefixHolds = pPrefix->cbText > 0;
    }
}

// One scan does for both layouts: the 9-number scan would read the same
// first nine numbers again and store the same values.
int ScanLineFast(LineRoom room, PositionRecord* pRecord, FastConversionState* pFast,
                 const char* szLine, ScannedNumber aNumbers[POSITION_FIELDS_FULL], LineScan* pScan)
{
    double adValues[POSITION_FIELDS_FULL];
    ScanWithPrefix(room, szLine, &pFast->gnssPrefix, adValues, aNumbers, pScan);
    for (int i = 0; i < pScan->cStored; ++i)
    {
        pRecord->*RECORD_FIELDS[i] = adValues[i];
    }
    // At most POSITION_FIELDS_FULL: 11, 10 or 9 numbers, as TakeLineLayout
    // takes them.
    return pScan->cStored >= POSITION_FIELDS_NO_DVL ? pScan->cStored : 0;
}

// The fast path's cosine is correctly rounded, so that every system writes
// the same column (runtimes' cos differ in the last bit, and some lose
// digits near pi/2). It costs several times a runtime's, and the latitude
// changes only with a new fix: the same bits give the same cosine.
double LatitudeCosineFast(FastConversionState* pFast, double lat)
{
    uint64_t latBits = BitsOfDouble(lat);
    if (!pFast->bLatCosine || pFast->latCosineBits != latBits)
    {
        pFast->latCosine = ComputeCosine(DEG_TO_RAD * lat);
        pFast->latCosineBits = latBits;
        pFast->bLatCosine = true;
    }
    return pFast->latCosine;
}

// The decimals of the columns of a source, which must all print it alike.
constexpr int DecimalsOfSource(ColumnSource source)
{
    int cDecimals = -1;
    for (int i = 0; i < POSITION_COLUMNS; ++i)
    {
        if (POSITION_COLUMN_TABLE[i].source == source)
        {
            if (cDecimals >= 0 && cDecimals != POSITION_COLUMN_TABLE[i].cDecimals)
            {
                return -2;
            }
            cDecimals = POSITION_COLUMN_TABLE[i].cDecimals;
        }
    }
    return cDecimals;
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

ConstantTexts MakeConstantTexts()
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

// Made when the program starts; nothing converts a line before.
const ConstantTexts CONSTANT_TEXTS = MakeConstantTexts();

// What the columns of one line are written from.
struct LineColumns
{
    const ConversionState* pState;
    FastConversionState* pFast;
    const ScannedNumber* aNumbers; // texts of the fields iFirstText to cTexts - 1
    int iFirstText;
    int cTexts;
    bool bNewGnss;
};

// A field printed as read (road a). A line that is written has the texts
// of the fields after the prefix up to the ninth: only the prefix's and the
// DVL's need asking.
template <int FIELD, int D>
inline char* WriteFieldText(char* pOut, const LineColumns* pLine, double value)
{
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
    return FormatFixedDecimals<D>(pOut, value);
}

// The time, cPositions * dt, of road c. t = cPositions * dt rounded, with
// dt = 0.05 + delta, |delta| below 3e-18. cPositions below 2^32 keeps t
// below 2^28, so t lies within 2^-25 (the rounding) + 2^32 * 3e-18 of
// cPositions / 20, far less than the 0.0005 that would move its text off
// the integer 50 * cPositions scaled by 10^3: printf's rounding gives that
// integer, with no double to take apart.
constexpr uint64_t TIME_THOUSANDTHS_PER_POSITION = 50;
static_assert(dt == 0.05 && DecimalsOfSource(SOURCE_TIME) == 3,
              "the time's text is thousandths of 0.05 seconds");

char* WriteTimeText(char* pOut, uint32_t cPositions)
{
    return FormatScaledDecimal<3>(pOut, TIME_THOUSANDTHS_PER_POSITION * cPositions);
}

// Road d: the same bits give the same text.
template <int D> char* WriteRememberedText(char* pOut, RememberedText* pMemo, double value)
{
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
        pEnd = WriteTimeText(pOut, pLine->pState->cPositions);
    }
    else if constexpr (IsConstantSource(SOURCE))
    {
        const ConstantText* pText = &CONSTANT_TEXTS.aTexts[pLine->bNewGnss ? 1 : 0][SOURCE];
        memcpy(pOut, pText->acText, CONSTANT_TEXT_MAX);
        pEnd = pOut + pText->cbText;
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

// The longest text of a column, its separator included.
constexpr int LongestColumnText(int iColumn)
{
    return 1 + 309 + 1 + POSITION_COLUMN_TABLE[iColumn].cDecimals + 1;
}

// The kept text is copied whole from where its columns begin; the other
// roads store at most CONSTANT_TEXT_MAX bytes from where a column begins.
constexpr bool LineHasRoomForWholeCopies()
{
    int cbBefore = 0;
    for (int i = 0; i < PREFIX_COLUMNS_FIRST; ++i)
    {
        cbBefore += LongestColumnText(i);
    }
    int cbAll = 0;
    for (int i = 0; i < POSITION_COLUMNS; ++i)
    {
        cbAll += LongestColumnText(i);
    }
    return cbBefore + POSITION_PREFIX_COLUMNS_TEXT_MAX <= POSITION_LINE_TEXT_MAX &&
           cbAll + CONSTANT_TEXT_MAX <= POSITION_LINE_TEXT_MAX &&
           int(CONSTANT_TEXT_MAX) >= int(REMEMBERED_TEXT_MAX) &&
           int(CONSTANT_TEXT_MAX) >= int(FIXED_TEXT_SLACK);
}
static_assert(LineHasRoomForWholeCopies(), "a line's room holds the whole-word copies");

// The prefix's own characters stand for its numbers' texts.
void TakePrefixTexts(const PositionPrefix* pPrefix, ScannedNumber aNumbers[POSITION_FIELDS_FULL])
{
    for (int i = 0; i < POSITION_PREFIX_FIELDS; ++i)
    {
        aNumbers[i].pBegin = pPrefix->acText + pPrefix->aNumbers[i].iBegin;
        aNumbers[i].pEnd = nullptr;
        aNumbers[i].cIntegerDigits = pPrefix->aNumbers[i].cIntegerDigits;
        aNumbers[i].cFractionDigits = pPrefix->aNumbers[i].cFractionDigits;
    }
}

char* WritePrefixColumns(char* pOut, LineColumns* pLine, ScannedNumber* aNumbers, bool bPrefixHolds)
{
    PositionPrefix* pPrefix = &pLine->pFast->gnssPrefix;
    PositionPrefixColumns* pColumns = &pPrefix->aColumns[pLine->bNewGnss ? 1 : 0];
    if (bPrefixHolds && pColumns->cbText > 0)
    {
        memcpy(pOut, pColumns->acText, POSITION_PREFIX_COLUMNS_TEXT_MAX);
        return pOut + pColumns->cbText;
    }
    if (bPrefixHolds && pLine->iFirstText > 0)
    {
        TakePrefixTexts(pPrefix, aNumbers);
        pLine->iFirstText = 0;
    }
    char* pEnd = WriteColumns<PREFIX_COLUMNS_FIRST, PREFIX_COLUMNS_END>(pOut, pLine);
    int cbText = int(pEnd - pOut);
    if (bPrefixHolds && cbText <= POSITION_PREFIX_COLUMNS_TEXT_MAX)
    {
        pColumns->cbText = cbText;
        memcpy(pColumns->acText, pOut, size_t(cbText));
    }
    return pEnd;
}

} // namespace

void ReportInvalidLine(void)
{
    printf("Skipping an invalid line in the CSV file.\n");
}

void InitConversionState(ConversionState* pState)
{
    *pState = ConversionState();
    pState->acc_dvl = 0.02;
}

int ScanPositionLayout(const char* szLine, int cFields, PositionRecord* pRecord)
{
    double* ap[POSITION_FIELDS_FULL];
    for (int i = 0; i < POSITION_FIELDS_FULL; ++i)
    {
        ap[i] = &(pRecord->*RECORD_FIELDS[i]);
    }
    if (cFields == POSITION_FIELDS_FULL)
    {
        return sscanf(szLine, "%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf", ap[0], ap[1], ap[2],
                      ap[3], ap[4], ap[5], ap[6], ap[7], ap[8], ap[9], ap[10]);
    }
    return sscanf(szLine, "%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf", ap[0], ap[1], ap[2], ap[3], ap[4],
                  ap[5], ap[6], ap[7], ap[8]);
}

void FillPositionColumns(const ConversionState* pState, double adColumns[POSITION_COLUMNS])
{
    FillColumnsWithCosine(pState, cos(DEG_TO_RAD * pState->record.lat), adColumns);
}

void WritePositionColumns(FILE* pFileOut, const double adColumns[POSITION_COLUMNS])
{
    const double* adCol = adColumns;
    fprintf(pFileOut, REFERENCE_LINE_FORMAT, adCol[0], adCol[1], adCol[2], adCol[3], adCol[4],
            adCol[5], adCol[6], adCol[7], adCol[8], adCol[9], adCol[10], adCol[11], adCol[12],
            adCol[13], adCol[14], adCol[15], adCol[16], adCol[17], adCol[18], adCol[19], adCol[20],
            adCol[21]);
}

char* FormatPositionColumns(char* pOut, const double adColumns[POSITION_COLUMNS])
{
    return FormatFixedRow(pOut, adColumns, POSITION_COLUMN_DECIMALS.ac, POSITION_COLUMNS, ';',
                          '\n');
}

void ConvertPositionLineReference(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    if (!TakeLineLayout(pState, ScanLineReference(&pState->record, szLine)))
    {
        ReportInvalidLine();
        return;
    }
    double adColumns[POSITION_COLUMNS];
    FillPositionColumns(pState, adColumns);
    WritePositionColumns(pFileOut, adColumns);
    AdvanceAfterWrittenLine(pState);
}

void InitFastConversionState(FastConversionState* pFast)
{
    *pFast = FastConversionState();
}

namespace
{

int ConvertLineText(LineRoom room, ConversionState* pState, FastConversionState* pFast,
                    const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    ScannedNumber aNumbers[POSITION_FIELDS_FULL];
    LineScan scan;
    if (!TakeLineLayout(pState,
                        ScanLineFast(room, &pState->record, pFast, szLine, aNumbers, &scan)))
    {
        return 0;
    }
    LineColumns line = {pState,          pFast,        aNumbers,
                        scan.iFirstText, scan.cStored, IsNewGnssPosition(pState)};
    char* pEnd = WriteColumns<0, PREFIX_COLUMNS_FIRST>(acLine, &line);
    pEnd = WritePrefixColumns(pEnd, &line, aNumbers, scan.bPrefixHolds);
    pEnd = WriteColumns<PREFIX_COLUMNS_END, POSITION_COLUMNS>(pEnd, &line);
    AdvanceAfterWrittenLine(pState);
    return int(pEnd - acLine);
}

} // namespace

int ConvertPositionLineFastText(ConversionState* pState, FastConversionState* pFast,
                                const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    return ConvertLineText(LINE_ALONE, pState, pFast, szLine, acLine);
}

int ConvertPositionLineFastTextInPlace(ConversionState* pState, FastConversionState* pFast,
                                       const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    return ConvertLineText(LINE_WITH_SLACK, pState, pFast, szLine, acLine);
}

void ConvertPositionLineFast(ConversionState* pState, FastConversionState* pFast,
                             const char* szLine, FILE* pFileOut)
{
    char acLine[POSITION_LINE_TEXT_MAX];
    int cchLine = ConvertPositionLineFastText(pState, pFast, szLine, acLine);
    if (cchLine == 0)
    {
        ReportInvalidLine();
        return;
    }
    fwrite(acLine, 1, size_t(cchLine), pFileOut);
}

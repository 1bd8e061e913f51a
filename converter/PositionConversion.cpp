// The conversion of a line, two ways: the reference through sscanf and
// fprintf, and the fast path, which gives the same bytes and the same state.
//
// A number on the fast path, in order:
// 1. The GNSS prefix: when the line begins with the same characters as the
//    last line scanned, up to the ';' after its fourth number, those four
//    numbers are the ones read then. Exact: the same characters give the
//    same numbers, and the ';' after them proves the scan went on.
// 2. The scan (FastLineScan.cpp) reads the other numbers as sscanf's "%lf"
//    would, and tells which ones are written the plain way.
// 3. Known texts: a field printed as read, written the plain way with no
//    more decimals than its column and at most 15 digits once its column's
//    decimals are filled, has the line's own characters, zeros added, as
//    its text (FastFixedFormat.cpp says why that is exact).
// 4. The columns are computed as the reference computes them, in the same
//    order of operations, with the system's cos.
// 5. The text of each column (FastFixedFormat.cpp): the known text when made
//    for the value's bits and decimals, the column's last text when its
//    value has the same bits, otherwise the value formatted anew.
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

// The column that prints each field as read, -1 for none.
struct FieldColumns
{
    int ai[POSITION_FIELDS_FULL];
};

constexpr FieldColumns ColumnsOfFields()
{
    FieldColumns columns = {};
    for (int iField = 0; iField < POSITION_FIELDS_FULL; ++iField)
    {
        columns.ai[iField] = -1;
    }
    for (int i = 0; i < POSITION_COLUMNS; ++i)
    {
        if (int(POSITION_COLUMN_TABLE[i].source) < int(POSITION_FIELDS_FULL))
        {
            columns.ai[POSITION_COLUMN_TABLE[i].source] = i;
        }
    }
    return columns;
}
constexpr FieldColumns POSITION_FIELD_COLUMNS = ColumnsOfFields();

// A GNSS position is new when it differs from that of the last written line;
// the very first line counts as new only with a real latitude and longitude.
bool IsNewGnssPosition(const ConversionState* pState)
{
    const PositionRecord* pRec = &pState->record;
    return (pState->cPositions == 0 && pRec->lat != 0.0 && pRec->lon != 0.0) ||
           pState->x_gnss_prev != pRec->x_gnss || pState->y_gnss_prev != pRec->y_gnss;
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
    double acc_gnss_xy = IsNewGnssPosition(pState) ? acc_gnss : max_uncertainty;
    adSources[SOURCE_TIME] = (double)pState->cPositions * dt;
    adSources[SOURCE_DT] = dt;
    // The metric uncertainties become degrees on the sphere; a degree of
    // longitude shrinks with the cosine of the latitude.
    adSources[SOURCE_ACC_LAT] = acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG;
    adSources[SOURCE_ACC_LON] = acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG / cosLat;
    adSources[SOURCE_ACC_GNSS] = acc_gnss_xy;
    adSources[SOURCE_HEADING] = HALF_PI - pRec->estim_heading;
    adSources[SOURCE_HALF_ACC_HEADING] = pRec->acc_heading / 2.0;
    adSources[SOURCE_ZERO] = 0.0;
    adSources[SOURCE_ACC_SOG] = acc_sog;
    adSources[SOURCE_ACC_DVL] = pState->acc_dvl;
    PickColumnSources(adSources, adColumns, std::make_index_sequence<POSITION_COLUMNS>());
}

// The layout the scans found decides: false for a line to skip.
bool TakeLineLayout(ConversionState* pState, int cLayout)
{
    if (cLayout == 0)
    {
        return false;
    }
    if (cLayout == POSITION_FIELDS_NO_DVL)
    {
        // Once the DVL has dropped out, its readings are never trusted again.
        pState->acc_dvl = max_uncertainty;
    }
    return true;
}

void AdvanceAfterWrittenLine(ConversionState* pState)
{
    pState->x_gnss_prev = pState->record.x_gnss;
    pState->y_gnss_prev = pState->record.y_gnss;
    pState->cPositions++;
}

// The layout of a line, POSITION_FIELDS_FULL, POSITION_FIELDS_NO_DVL or 0 for
// an invalid line; the record keeps whatever the scans stored.
int ScanLineReference(PositionRecord* pRecord, const char* szLine)
{
    if (ScanPositionLayout(szLine, POSITION_FIELDS_FULL, pRecord) == POSITION_FIELDS_FULL)
    {
        return POSITION_FIELDS_FULL;
    }
    if (ScanPositionLayout(szLine, POSITION_FIELDS_NO_DVL, pRecord) < POSITION_FIELDS_NO_DVL)
    {
        return 0;
    }
    return POSITION_FIELDS_NO_DVL;
}

// Scans a line into adValues, the first numbers taken from the kept prefix
// when the line begins with its text: the same characters give the same
// numbers. Otherwise the prefix of this line is kept for the next ones.
// Returns how many numbers were stored; those from *piFirstText on were
// read from the line, with their texts in aNumbers.
int ScanWithPrefix(const char* szLine, PositionPrefix* pPrefix,
                   double adValues[POSITION_FIELDS_FULL],
                   ScannedNumber aNumbers[POSITION_FIELDS_FULL], int* piFirstText)
{
    if (pPrefix->cbText > 0 && strncmp(szLine, pPrefix->acText, size_t(pPrefix->cbText)) == 0)
    {
        memcpy(adValues, pPrefix->adValues, sizeof(pPrefix->adValues));
        *piFirstText = POSITION_PREFIX_FIELDS;
        int cRest = ScanSemicolonNumbersWithTexts(
            szLine + pPrefix->cbText, adValues + POSITION_PREFIX_FIELDS,
            aNumbers + POSITION_PREFIX_FIELDS, POSITION_FIELDS_FULL - POSITION_PREFIX_FIELDS);
        // Nothing but white space after the prefix ends the scan there.
        return POSITION_PREFIX_FIELDS + (cRest > 0 ? cRest : 0);
    }
    *piFirstText = 0;
    int cStored = ScanSemicolonNumbersWithTexts(szLine, adValues, aNumbers, POSITION_FIELDS_FULL);
    // A number stored after the prefix's last one proves the ';' after it.
    if (cStored > POSITION_PREFIX_FIELDS)
    {
        int cbText = int(aNumbers[POSITION_PREFIX_FIELDS - 1].pEnd + 1 - szLine);
        pPrefix->cbText = cbText <= POSITION_PREFIX_TEXT_MAX ? cbText : 0;
        memcpy(pPrefix->acText, szLine, size_t(pPrefix->cbText));
        memcpy(pPrefix->adValues, adValues, sizeof(pPrefix->adValues));
    }
    return cStored;
}

// A value printed as read needs no formatting when it was written as the
// column prints it, but for missing zeros: its text is kept for the column.
void KeepColumnTexts(FastConversionState* pFast, const double* adValues,
                     const ScannedNumber* aNumbers, int iFirst, int cStored)
{
    for (int i = iFirst; i < cStored; ++i)
    {
        int iColumn = POSITION_FIELD_COLUMNS.ai[i];
        if (iColumn >= 0)
        {
            (void)TakeFixedTextOfDecimal(&pFast->aColumnTexts[iColumn], adValues[i],
                                         aNumbers[i].pBegin, aNumbers[i].cIntegerDigits,
                                         aNumbers[i].cFractionDigits,
                                         POSITION_COLUMN_DECIMALS.ac[iColumn]);
        }
    }
}

// One scan does for both layouts: the 9-number scan would read the same
// first nine numbers again and store the same values.
int ScanLineFast(PositionRecord* pRecord, FastConversionState* pFast, const char* szLine)
{
    double adValues[POSITION_FIELDS_FULL];
    ScannedNumber aNumbers[POSITION_FIELDS_FULL];
    int iFirstText;
    int cStored = ScanWithPrefix(szLine, &pFast->gnssPrefix, adValues, aNumbers, &iFirstText);
    for (int i = 0; i < cStored; ++i)
    {
        pRecord->*RECORD_FIELDS[i] = adValues[i];
    }
    KeepColumnTexts(pFast, adValues, aNumbers, iFirstText, cStored);
    if (cStored == POSITION_FIELDS_FULL)
    {
        return POSITION_FIELDS_FULL;
    }
    return cStored >= POSITION_FIELDS_NO_DVL ? POSITION_FIELDS_NO_DVL : 0;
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

int ConvertPositionLineFastText(ConversionState* pState, FastConversionState* pFast,
                                const char* szLine, char acLine[POSITION_LINE_TEXT_MAX])
{
    if (!TakeLineLayout(pState, ScanLineFast(&pState->record, pFast, szLine)))
    {
        return 0;
    }
    double adColumns[POSITION_COLUMNS];
    FillColumnsWithCosine(pState, LatitudeCosineFast(pFast, pState->record.lat), adColumns);
    char* pEnd =
        FormatFixedRowRemembered(&pFast->columnText, acLine, adColumns, POSITION_COLUMN_DECIMALS.ac,
                                 POSITION_COLUMNS, ';', '\n', pFast->aColumnTexts);
    AdvanceAfterWrittenLine(pState);
    return int(pEnd - acLine);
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

// The 22 output columns: where each one's value comes from, its decimals,
// and the rules of the uncertainties. The one place a column is edited: the
// reference conversion (PositionReference.cpp) and the fast one
// (PositionFast.cpp) both follow this table, and checks when compiling tie
// the reference's format and the fast writers to it.
#ifndef POSITIONCOLUMNTABLE_H
#define POSITIONCOLUMNTABLE_H

#include <cstddef>
#include <utility>

#include "PositionConversion.h"

namespace m2q
{

// Private to each file of the conversion that includes it.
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
inline bool IsNewGnssPosition(const ConversionState* pState)
{
    const PositionRecord* pRec = &pState->record;
    return (pState->cPositions == 0 && pRec->lat != 0.0 && pRec->lon != 0.0) ||
           pState->x_gnss_prev != pRec->x_gnss || pState->y_gnss_prev != pRec->y_gnss;
}

// The metric uncertainty of a GNSS position: small while fresh, that of an
// unknown position once stale.
constexpr double AccGnssOf(bool bNewGnss)
{
    return bNewGnss ? ACC_GNSS : MAX_UNCERTAINTY;
}

// The metric uncertainties become degrees on the sphere; a degree of
// longitude shrinks with the cosine of the latitude.
constexpr double AccLatOf(double acc_gnss_xy)
{
    return acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG;
}

inline double AccLonOf(double acc_gnss_xy, double cosLat)
{
    return acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG / cosLat;
}

inline double TimeOf(const ConversionState* pState)
{
    return (double)pState->cPositions * DT;
}

inline double HeadingOf(const PositionRecord* pRec)
{
    return HALF_PI - pRec->estim_heading;
}

inline double HalfAccHeadingOf(const PositionRecord* pRec)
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
    return source == SOURCE_DT         ? DT
           : source == SOURCE_ACC_LAT  ? AccLatOf(AccGnssOf(bNewGnss))
           : source == SOURCE_ACC_GNSS ? AccGnssOf(bNewGnss)
           : source == SOURCE_ACC_SOG  ? ACC_SOG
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

inline void FillColumnsWithCosine(const ConversionState* pState, double cosLat,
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
inline bool TakeLineLayout(ConversionState* pState, int cNumbers)
{
    if (cNumbers == 0)
    {
        return false;
    }
    if (cNumbers != POSITION_FIELDS_FULL)
    {
        // Once the DVL has dropped out, its readings are never trusted again.
        pState->acc_dvl = MAX_UNCERTAINTY;
        pState->cNoDvlLines++;
        pState->cLastNoDvlNumbers = cNumbers;
    }
    return true;
}

inline void AdvanceAfterWrittenLine(ConversionState* pState)
{
    pState->x_gnss_prev = pState->record.x_gnss;
    pState->y_gnss_prev = pState->record.y_gnss;
    pState->cPositions++;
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

} // namespace

} // namespace m2q

#endif // POSITIONCOLUMNTABLE_H

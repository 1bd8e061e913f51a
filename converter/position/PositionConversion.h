// Conversion of one navigation log line into one 22-column line of the quelt
// data loader's input: eleven quantities, each followed by its uncertainty.
#ifndef POSITIONCONVERSION_H
#define POSITIONCONVERSION_H

#include <cstdint>

namespace m2q
{

// The fields of one log line, in the order the log holds them.
struct PositionRecord
{
    double lat;
    double lon;
    double x_gnss;
    double y_gnss;
    double estim_heading;
    double acc_heading;
    double u1;
    double u2;
    double sog;
    double dvl_forward;
    double dvl_starboard;
};

enum
{
    POSITION_FIELDS_FULL = 11,  // every field, DVL readings included
    POSITION_FIELDS_NO_DVL = 9, // the DVL dropped out
    POSITION_COLUMNS = 22
};

// What spans lines for a whole run. The record is never made afresh, so the
// DVL fields keep their last values on lines that do not supply them.
struct ConversionState
{
    PositionRecord record;
    uint32_t cPositions;
    double x_gnss_prev;
    double y_gnss_prev;
    double acc_dvl;
    // Lines taken without DVL readings, and how many numbers the last of
    // them held: 9, or 10 when its 10th was stored as the forward reading.
    // For the notes on them; the conversion itself does not read these.
    uint32_t cNoDvlLines;
    int cLastNoDvlNumbers;
};

// Time step per written line, also the time column's uncertainty.
constexpr double DT = 0.05;
// Uncertainty in metres of a GNSS position that was freshly measured.
constexpr double ACC_GNSS = 2.5;
constexpr double ACC_SOG = 0.1;
// One Earth circumference in metres: the uncertainty of a stale quantity.
constexpr double MAX_UNCERTAINTY = 40030173.59204114;

void InitConversionState(ConversionState* pState);

} // namespace m2q

#endif // POSITIONCONVERSION_H

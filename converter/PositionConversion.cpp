#include "PositionConversion.h"

#include <cmath>

namespace
{

constexpr double EARTH_RADIUS = 6371000;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double HALF_PI = 1.5707963267948966;

// A GNSS position is new when it differs from that of the last written line;
// the very first line counts as new only with a real latitude and longitude.
bool IsNewGnssPosition(const ConversionState* pState)
{
    const PositionRecord* pRec = &pState->record;
    return (pState->cPositions == 0 && pRec->lat != 0.0 && pRec->lon != 0.0) ||
           pState->x_gnss_prev != pRec->x_gnss || pState->y_gnss_prev != pRec->y_gnss;
}

} // namespace

void InitConversionState(ConversionState* pState)
{
    *pState = ConversionState();
    pState->acc_dvl = 0.02;
}

int ScanPositionLayout(const char* szLine, int cFields, PositionRecord* pRecord)
{
    if (cFields == POSITION_FIELDS_FULL)
    {
        return sscanf(szLine, "%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf", &pRecord->lat,
                      &pRecord->lon, &pRecord->x_gnss, &pRecord->y_gnss, &pRecord->estim_heading,
                      &pRecord->acc_heading, &pRecord->u1, &pRecord->u2, &pRecord->sog,
                      &pRecord->dvl_forward, &pRecord->dvl_starboard);
    }
    return sscanf(szLine, "%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf;%lf", &pRecord->lat, &pRecord->lon,
                  &pRecord->x_gnss, &pRecord->y_gnss, &pRecord->estim_heading,
                  &pRecord->acc_heading, &pRecord->u1, &pRecord->u2, &pRecord->sog);
}

void FillPositionColumns(const ConversionState* pState, double adColumns[POSITION_COLUMNS])
{
    const PositionRecord* pRec = &pState->record;
    double acc_gnss_xy = IsNewGnssPosition(pState) ? acc_gnss : max_uncertainty;
    // The metric uncertainties become degrees on the sphere; a degree of
    // longitude shrinks with the cosine of the latitude.
    double acc_lat = acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG;
    double acc_lon = acc_gnss_xy / EARTH_RADIUS * RAD_TO_DEG / cos(DEG_TO_RAD * pRec->lat);

    adColumns[0] = (double)pState->cPositions * dt;
    adColumns[1] = dt;
    adColumns[2] = pRec->lat;
    adColumns[3] = acc_lat;
    adColumns[4] = pRec->lon;
    adColumns[5] = acc_lon;
    adColumns[6] = pRec->x_gnss;
    adColumns[7] = acc_gnss_xy;
    adColumns[8] = pRec->y_gnss;
    adColumns[9] = acc_gnss_xy;
    adColumns[10] = HALF_PI - pRec->estim_heading;
    adColumns[11] = pRec->acc_heading / 2.0;
    adColumns[12] = pRec->u1;
    adColumns[13] = 0.0;
    adColumns[14] = pRec->u2;
    adColumns[15] = 0.0;
    adColumns[16] = pRec->sog;
    adColumns[17] = acc_sog;
    adColumns[18] = pRec->dvl_forward;
    adColumns[19] = pState->acc_dvl;
    adColumns[20] = pRec->dvl_starboard;
    adColumns[21] = pState->acc_dvl;
}

void WritePositionColumns(FILE* pFileOut, const double adColumns[POSITION_COLUMNS])
{
    const double* adCol = adColumns;
    fprintf(pFileOut,
            "%.3f;%.3f;%.8f;%.8f;%.8f;%.8f;%.3f;%.3f;%.3f;%.3f;%.3f;%.3f;"
            "%.4f;%.4f;%.4f;%.4f;%.3f;%.3f;%.4f;%.4f;%.4f;%.4f\n",
            adCol[0], adCol[1], adCol[2], adCol[3], adCol[4], adCol[5], adCol[6], adCol[7],
            adCol[8], adCol[9], adCol[10], adCol[11], adCol[12], adCol[13], adCol[14], adCol[15],
            adCol[16], adCol[17], adCol[18], adCol[19], adCol[20], adCol[21]);
}

void ConvertPositionLine(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    if (ScanPositionLayout(szLine, POSITION_FIELDS_FULL, &pState->record) != POSITION_FIELDS_FULL)
    {
        if (ScanPositionLayout(szLine, POSITION_FIELDS_NO_DVL, &pState->record) <
            POSITION_FIELDS_NO_DVL)
        {
            printf("Skipping an invalid line in the CSV file.\n");
            return;
        }
        // Once the DVL has dropped out, its readings are never trusted again.
        pState->acc_dvl = max_uncertainty;
    }

    double adColumns[POSITION_COLUMNS];
    FillPositionColumns(pState, adColumns);
    WritePositionColumns(pFileOut, adColumns);

    pState->x_gnss_prev = pState->record.x_gnss;
    pState->y_gnss_prev = pState->record.y_gnss;
    pState->cPositions++;
}

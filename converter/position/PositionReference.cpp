// The reference conversion of a line: sscanf and fprintf alone, which the
// fast one is measured and tested against.
#include "PositionConversionInternal.h"

#include <cmath>

#include "FastFixedFormatInternal.h"
#include "PositionColumnTable.h"

namespace m2q
{

namespace
{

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

} // namespace

void ReportInvalidLine(void)
{
    // One write of the whole text: MinGW's printf puts it out a character at a
    // time, which a standard output that is no console may pay a call each.
    fputs("Skipping an invalid line in the CSV file.\n", stdout);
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

bool ConvertPositionLineReference(ConversionState* pState, const char* szLine, FILE* pFileOut)
{
    if (!TakeLineLayout(pState, ScanLineReference(&pState->record, szLine)))
    {
        ReportInvalidLine();
        return false;
    }
    double adColumns[POSITION_COLUMNS];
    FillPositionColumns(pState, adColumns);
    WritePositionColumns(pFileOut, adColumns);
    AdvanceAfterWrittenLine(pState);
    return true;
}

} // namespace m2q

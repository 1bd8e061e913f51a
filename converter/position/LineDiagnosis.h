// Why a data line holds neither layout of the log: for the note that goes
// with a skipped line. Off the conversion's road, so plainly written.
#ifndef LINEDIAGNOSIS_H
#define LINEDIAGNOSIS_H

#include <cstddef>

namespace m2q
{

// Writes into szWhy (cbWhy bytes) how many numbers of the shorter layout
// the line holds, where reading them stopped, and what is most likely wrong
// there, e.g. "3 of 9 numbers read, stopped at column 12 (','): a decimal
// comma?".
void DescribeInvalidLine(const char* szLine, char* szWhy, size_t cbWhy);

// The facts that description is made of: how many numbers were read, how
// many the shorter layout has, and the column (from 1) where reading stopped.
struct InvalidLineFacts
{
    int cNumbersRead;
    int cNumbersWanted;
    long iStopColumn;
};
void DiagnoseInvalidLine(const char* szLine, InvalidLineFacts* pFacts);

} // namespace m2q

#endif // LINEDIAGNOSIS_H

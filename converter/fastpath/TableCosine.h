// The cosine of a latitude's radians from a table of cos and sin at steps
// of 1/64, with a rounding test that proves its result; whatever the test
// cannot prove goes to ComputeCosine, so the bits are the same as
// ComputeCosine's for every double.
#ifndef TABLECOSINE_H
#define TABLECOSINE_H

namespace m2q
{

// cos(dRadians) rounded to nearest: bit for bit ComputeCosine(dRadians).
double ComputeCosineByTable(double dRadians);

// The table's evaluation alone: true with the correctly rounded cosine in
// *pdCosine when its rounding test proves it; false, with *pdCosine left
// alone or holding a value that must not be used, when |dRadians| is at or
// beyond 193/128 (86.4 degrees), not finite, or too close to a tie.
bool TryCosineByTable(double dRadians, double* pdCosine);

} // namespace m2q

#endif // TABLECOSINE_H

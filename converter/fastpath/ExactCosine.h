// The cosine of a double in radians, correctly rounded to the nearest
// double: the same bits on every system and with every compiler, unlike the
// runtime's cos, whose results differ between C libraries.
#ifndef EXACTCOSINE_H
#define EXACTCOSINE_H

namespace m2q
{

// Which road a cosine took (ComputeCosineWithRoad).
enum
{
    COSINE_ROAD_SPECIAL = 0,  // NaN, infinity, or so small that it is 1
    COSINE_ROAD_FAST = 1,     // double-double, rounding proven
    COSINE_ROAD_SLOW = 2,     // fixed-point of 256 bits, rounding proven
    COSINE_ROAD_UNDECIDED = 3 // fixed-point, too close to a tie to prove
};

// cos(dRadians) rounded to nearest. For a NaN it returns the same NaN, made
// quiet; for an infinity the NaN with the sign bit set (0xfff8000000000000),
// as glibc's cos does.
double ComputeCosine(double dRadians);

// The same, telling through the result which road gave *pdCosine.
int ComputeCosineWithRoad(double dRadians, double* pdCosine);

// The slow road alone (it also serves finite arguments that the fast road
// would take): for checking the two against each other.
int ComputeCosineSlowly(double dRadians, double* pdCosine);

} // namespace m2q

#endif // EXACTCOSINE_H

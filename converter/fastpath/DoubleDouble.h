// Double-double arithmetic: exact transformations of doubles rounded to
// nearest, for the cosines' steps that must keep the bits a rounding drops.
// Only for files built without contraction into fused multiply-adds (see
// CMakeLists.txt), whose products and sums are each rounded on their own.
#ifndef DOUBLEDOUBLE_H
#define DOUBLEDOUBLE_H

namespace m2q
{

namespace doubledouble
{

// hi + lo, lo below half a unit of hi's last place.
struct DoubleDouble
{
    double hi;
    double lo;
};

// a + b exactly, for |a| >= |b| or a == 0.
inline DoubleDouble AddFast(double a, double b)
{
    double s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly, whatever their sizes.
inline DoubleDouble AddExact(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// A double split into two halves of 26 bits whose products are exact.
struct SplitDouble
{
    double value;
    double hi;
    double lo;
};

inline SplitDouble SplitExactly(double a)
{
    const double SPLITTER = 134217729.0; // 2^27 + 1
    double c = SPLITTER * a;
    double hi = c - (c - a);
    return {a, hi, a - hi};
}

// a b exactly (Dekker's product), from the halves of both.
inline DoubleDouble MultiplySplit(SplitDouble a, SplitDouble b)
{
    double p = a.value * b.value;
    return {p, ((a.hi * b.hi - p) + a.hi * b.lo + a.lo * b.hi) + a.lo * b.lo};
}

inline DoubleDouble MultiplyExact(double a, double b)
{
    return MultiplySplit(SplitExactly(a), SplitExactly(b));
}

} // namespace doubledouble

} // namespace m2q

#endif // DOUBLEDOUBLE_H

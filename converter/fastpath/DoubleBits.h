// A double's bits and back, for code that compares or builds doubles exactly:
// memcpy is the one well-defined way, and compilers make it a register move.
#ifndef DOUBLEBITS_H
#define DOUBLEBITS_H

#include <cstdint>
#include <cstring>

namespace m2q
{

inline uint64_t BitsOfDouble(double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof(bits));
    return bits;
}

inline double DoubleOfBits(uint64_t bits)
{
    double d;
    memcpy(&d, &bits, sizeof(d));
    return d;
}

} // namespace m2q

#endif // DOUBLEBITS_H

// Sizes worked out in 64 bits, saturating: a size too large for them is too
// large for any system as well. For the library's own files; not installed.
#ifndef SATURATINGMATH_H
#define SATURATINGMATH_H

#include <cstdint>

namespace ossupport
{
namespace detail
{

inline uint64_t MultiplySaturating(uint64_t ullA, uint64_t ullB)
{
    return (ullA != 0 && ullB > UINT64_MAX / ullA) ? UINT64_MAX : ullA * ullB;
}

inline uint64_t AddSaturating(uint64_t ullA, uint64_t ullB)
{
    return ullB > UINT64_MAX - ullA ? UINT64_MAX : ullA + ullB;
}

} // namespace detail
} // namespace ossupport

#endif // SATURATINGMATH_H

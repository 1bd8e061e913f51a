// The one switch between the fast path's SSE2 kernels and their portable
// versions, which have the same names: SSE2 wherever the compiler targets it
// (every x86-64), unless M2Q_PORTABLE_KERNELS asks for the portable ones, as
// the tests of those do.
#ifndef SSE2SWITCH_H
#define SSE2SWITCH_H

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(M2Q_PORTABLE_KERNELS)
#define M2Q_HAVE_SSE2 1
#include <emmintrin.h>
#endif

#endif // SSE2SWITCH_H

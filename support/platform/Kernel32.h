// The operating-system calls the library is written against. On Windows they
// are kernel32's own; elsewhere our own layer provides the same names with
// the behaviour the library relies on.
#ifndef PLATFORM_KERNEL32_H
#define PLATFORM_KERNEL32_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "posix/Kernel32Posix.h"
#endif

#endif // PLATFORM_KERNEL32_H

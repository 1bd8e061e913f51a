// POSIX stand-ins for the kernel32 calls the library uses.
#ifndef PLATFORM_POSIX_KERNEL32POSIX_H
#define PLATFORM_POSIX_KERNEL32POSIX_H

#include "Kernel32PosixTypes.h"
#include "Kernel32PosixCore.h"
#include "Kernel32PosixConsole.h"

#endif // PLATFORM_POSIX_KERNEL32POSIX_H

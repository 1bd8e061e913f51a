// Test-only control over the POSIX counter calls, so that tests can see how
// the library reports a failed counter read. Programs never call these.
#ifndef PLATFORM_POSIX_KERNEL32POSIXTESTING_H
#define PLATFORM_POSIX_KERNEL32POSIXTESTING_H

// From now on QueryPerformanceFrequency fails with errno set to nErrno; 0
// makes it work again.
void Kernel32PosixFailFrequency(int nErrno);
// The same for QueryPerformanceCounter.
void Kernel32PosixFailCounter(int nErrno);

#endif // PLATFORM_POSIX_KERNEL32POSIXTESTING_H

// Calls that a caught signal may interrupt before they did anything, as the
// stop requests' handler may at any moment, are simply made again.
#ifndef PLATFORM_POSIX_RETRYONSIGNAL_H
#define PLATFORM_POSIX_RETRYONSIGNAL_H

#include <cerrno>

// Runs call until it returns anything but -1 with errno EINTR.
template <typename Call> auto RetryOnSignal(Call call) -> decltype(call())
{
    decltype(call()) result;
    do
    {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

#endif // PLATFORM_POSIX_RETRYONSIGNAL_H

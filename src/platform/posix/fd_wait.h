// Waiting on one descriptor with a deadline, for sockets and serial ports.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/net.h"

namespace qzr::platform::posix {

using Clock = std::chrono::steady_clock;

inline int Remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// 1 ready, 0 timeout, -1 failure; retries an interrupted wait. With
// `errorFails`, a descriptor in error counts as a failure rather than as
// ready (a port that is gone; a socket reports its error on the next call).
inline int WaitFor(int fd, short events, int timeoutMs, bool errorFails = false) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, Remaining(deadline));
        if (r > 0) return errorFails && (p.revents & (POLLERR | POLLNVAL)) ? -1 : 1;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// Writes all `size` bytes within `timeoutMs`. `once` writes what it can and
// sets errno as write() does; a wait that fails gives `waitFailed`, and any
// other error what `failure` makes of errno.
template <class Once, class Failure>
IoResult WriteAll(int fd, const uint8_t* data, size_t size, int timeoutMs, bool errorFails, IoResult waitFailed,
                  Once once, Failure failure) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        ssize_t n = once(data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int w = WaitFor(fd, POLLOUT, Remaining(deadline), errorFails);
            if (w == 0) return IoResult::Timeout;
            if (w < 0) return waitFailed;
            continue;
        }
        return failure(errno);
    }
    return IoResult::Ok;
}

}  // namespace qzr::platform::posix

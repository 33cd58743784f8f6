// Waiting on one descriptor with a deadline, for sockets and serial ports.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>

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

}  // namespace qzr::platform::posix

// Sockets over the BSD API; every wait is a poll() with a deadline.
#include "platform/net.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/posix/fd_wait.h"

namespace qzr::platform {
namespace {
using posix::Clock;
using posix::Remaining;
using posix::WaitFor;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The caller frees the list with freeaddrinfo; null means the lookup failed. A passive lookup
// takes numeric addresses only, so listening never waits on a name server.
addrinfo* Resolve(const char* host, uint16_t port, bool passive) {
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE | AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    return getaddrinfo(host, service, &hints, &list) == 0 ? list : nullptr;
}
}  // namespace

SocketHandle TcpConnect(const char* host, uint16_t port, int32_t timeoutMs) {
    if (!host || !*host) return kNoSocket;
    addrinfo* list = Resolve(host, port, false);
    if (!list) return kNoSocket;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    int found = -1;
    // The addresses share one deadline, so a slow first one leaves less time for the next. The
    // loop stops at the first that connects.
    for (addrinfo* a = list; a && found < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        SetNonBlocking(fd);
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect reports EINPROGRESS, and the socket turns writable when the
        // attempt ends, well or badly; SO_ERROR tells which. On a timeout `r` stays -1 and the
        // socket is closed below.
        if (r != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, Remaining(deadline)) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            r = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? 0 : -1;
        }
        if (r == 0) {
            NoDelay(fd);
            found = fd;
        } else {
            close(fd);
        }
    }
    freeaddrinfo(list);
    // Still -1, the value of kNoSocket, when no address connected.
    return found;
}

SocketHandle TcpListen(const char* host, uint16_t port, uint16_t* boundPort) {
    // Without a host it listens on loopback only, out of reach of other machines.
    addrinfo* list = Resolve(host && *host ? host : "127.0.0.1", port, true);
    if (!list) return kNoSocket;
    int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    if (fd >= 0) {
        int one = 1;
        // Lets a restarted listener bind its port while old connections on it linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, list->ai_addr, list->ai_addrlen) != 0 || listen(fd, 16) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    if (fd < 0) return kNoSocket;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    // With port 0 the system picks the port during bind, so the number has to be read back from
    // the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    if (boundPort) {
        *boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                 : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    // A pending connection can vanish between the poll and the accept; a blocking listener would
    // then hang past the deadline.
    SetNonBlocking(fd);
    return fd;
}

SocketHandle TcpAccept(SocketHandle listener, int32_t timeoutMs, IoResult* result) {
    int w = WaitFor(static_cast<int>(listener), POLLIN, timeoutMs);
    if (w <= 0) {
        if (result) *result = w == 0 ? IoResult::Timeout : IoResult::Failed;
        return kNoSocket;
    }
    int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // The connection that woke the poll is gone again, which counts as a timeout and not as a
        // failure.
        if (result) *result = errno == EAGAIN || errno == EWOULDBLOCK ? IoResult::Timeout : IoResult::Failed;
        return kNoSocket;
    }
    NoDelay(fd);
    if (result) *result = IoResult::Ok;
    return fd;
}

// A Timeout or failure may come after part of the data has gone out, and the caller is not told
// how much. MSG_NOSIGNAL turns a send to a closed peer into EPIPE, where SIGPIPE would by default
// end the process.
IoResult SocketSendAll(SocketHandle socket, const uint8_t* data, size_t size, int32_t timeoutMs) {
    int fd = static_cast<int>(socket);
    return posix::WriteAll(
        fd, data, size, timeoutMs, false, IoResult::Failed,
        [fd](const uint8_t* at, size_t n) { return send(fd, at, n, MSG_NOSIGNAL); },
        [](int error) { return error == EPIPE || error == ECONNRESET ? IoResult::Closed : IoResult::Failed; });
}

IoResult SocketReceive(SocketHandle socket, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    int fd = static_cast<int>(socket);
    *received = 0;
    // The clock comes before every read: once the time is up nothing more is
    // taken, however much is waiting.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        if (Clock::now() >= deadline) return IoResult::Timeout;
        // Reads first and polls only when nothing is waiting. `capacity` must be above 0, since a
        // zero-length recv also returns 0 and would pass for a closed connection.
        ssize_t n = recv(fd, data, capacity, 0);
        if (n > 0) {
            *received = static_cast<size_t>(n);
            return IoResult::Ok;
        }
        if (n == 0) return IoResult::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == ECONNRESET || errno == EPIPE ? IoResult::Closed : IoResult::Failed;
        int w = WaitFor(fd, POLLIN, Remaining(deadline));
        if (w == 0) return IoResult::Timeout;
        if (w < 0) return IoResult::Failed;
    }
}

void SocketShutdown(SocketHandle socket) {
    // The descriptor stays open, so SocketClose is still needed afterwards.
    if (socket != kNoSocket) shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void SocketClose(SocketHandle socket) {
    if (socket != kNoSocket) close(static_cast<int>(socket));
}

// A request for 600 bytes is drawn as 256, 256 and 88. After false the buffer may be partly filled
// and must not be used.
bool FillRandom(uint8_t* out, size_t size) {
    // At most 256 bytes a call.
    while (size > 0) {
        size_t n = size < 256 ? size : 256;
        if (getentropy(out, n) != 0) return false;
        out += n;
        size -= n;
    }
    return true;
}

}  // namespace qzr::platform

// Sockets over Winsock; every wait is a select() with a deadline.
#include "platform/net.h"

// Winsock's headers go before the rest of the system's.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

// After windows.h, which it needs.
#include <ntsecapi.h>

#include <chrono>
#include <cstdio>

namespace qzr::platform {
namespace {
using Clock = std::chrono::steady_clock;

// Winsock is started once, on the first use, and left running: the library
// has no point at which it could know that the host is done with sockets.
bool Started() {
    // A local static is initialised once even when several threads arrive together; the others
    // wait for the result. A failed start is remembered too and is not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Whole milliseconds left, never negative: a deadline that has passed gives 0, which makes WaitFor
// a mere look.
int Remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// 1 ready, 0 timeout, -1 failure.
int WaitFor(SOCKET s, bool write, int timeoutMs) {
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(s, &set);
    // Winsock reports a failed connect in the error set, not in the write set; without it such a
    // wait would run to its full timeout.
    FD_SET(s, &errors);
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument, which elsewhere is the highest descriptor plus one.
    int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
    if (r == SOCKET_ERROR) return -1;
    if (r == 0) return 0;
    // Something woke the wait; if it was not the set asked for, it was the error set.
    return FD_ISSET(s, &set) ? 1 : -1;
}

// The deadlines depend on this: a call that cannot go on returns WSAEWOULDBLOCK at once, and the
// waiting is left to WaitFor.
void SetNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

// Turns off the gathering of small writes, so a short message goes out without waiting for earlier
// data to be acknowledged.
void NoDelay(SOCKET s) {
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// The caller frees the list with freeaddrinfo; null means the lookup failed.
addrinfo* Resolve(const char* host, uint16_t port, bool passive) {
    // Room for the longest port, "65535", and its terminator.
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A listener's host must be a numeric address, so no name lookup is made for it; a host to
    // connect to may be a name.
    hints.ai_flags = passive ? AI_PASSIVE | AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    return getaddrinfo(host, service, &hints, &list) == 0 ? list : nullptr;
}

// Errors that mean the connection is gone, which callers report as Closed; other errors become
// Failed.
bool Lost(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN; }
}  // namespace

SocketHandle TcpConnect(const char* host, uint16_t port, int32_t timeoutMs) {
    if (!host || !*host || !Started()) return kNoSocket;
    addrinfo* list = Resolve(host, port, false);
    if (!list) return kNoSocket;
    // One deadline serves all the addresses together, and it starts after the name lookup, whose
    // time is not counted. If the first address uses it up, the later ones are still tried but get
    // no waiting time.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    SOCKET found = INVALID_SOCKET;
    for (addrinfo* a = list; a && found == INVALID_SOCKET; a = a->ai_next) {
        SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        SetNonBlocking(s);
        int r = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
        // A non-blocking connect normally reports WSAEWOULDBLOCK and finishes later, when the
        // socket becomes writable. On a timeout or failure r stays nonzero and the socket is
        // closed below.
        if (r != 0 && WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, true, Remaining(deadline)) == 1) {
            int error = 0;
            int size = sizeof error;
            // Being writable does not yet prove success; SO_ERROR holds how the connect ended,
            // with 0 for connected.
            r = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0 ? 0 : -1;
        }
        if (r == 0) {
            NoDelay(s);
            found = s;
        } else {
            closesocket(s);
        }
    }
    freeaddrinfo(list);
    return found == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(found);
}

SocketHandle TcpListen(const char* host, uint16_t port, uint16_t* boundPort) {
    if (!Started()) return kNoSocket;
    // Without a host, only this machine can reach the listener.
    addrinfo* list = Resolve(host && *host ? host : "127.0.0.1", port, true);
    if (!list) return kNoSocket;
    // Only the first resolved address is used.
    SOCKET s = socket(list->ai_family, list->ai_socktype, list->ai_protocol);
    if (s != INVALID_SOCKET &&
        (bind(s, list->ai_addr, static_cast<int>(list->ai_addrlen)) != 0 || listen(s, 16) != 0)) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    freeaddrinfo(list);
    if (s == INVALID_SOCKET) return kNoSocket;
    sockaddr_storage bound{};
    int size = sizeof bound;
    // With port 0 the system picks a free port, and this is how the caller learns which.
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size);
    if (boundPort) {
        *boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                 : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    // A client can leave between the wait and the accept; a blocking accept would then hang past
    // the timeout.
    SetNonBlocking(s);
    return static_cast<SocketHandle>(s);
}

SocketHandle TcpAccept(SocketHandle listener, int32_t timeoutMs, IoResult* result) {
    SOCKET l = static_cast<SOCKET>(listener);
    int w = WaitFor(l, false, timeoutMs);
    if (w <= 0) {
        if (result) *result = w == 0 ? IoResult::Timeout : IoResult::Failed;
        return kNoSocket;
    }
    SOCKET s = accept(l, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        // The waiting connection vanished before it could be taken, which is reported as if none
        // had come.
        if (result) *result = WSAGetLastError() == WSAEWOULDBLOCK ? IoResult::Timeout : IoResult::Failed;
        return kNoSocket;
    }
    SetNonBlocking(s);
    NoDelay(s);
    if (result) *result = IoResult::Ok;
    return static_cast<SocketHandle>(s);
}

// One deadline covers the whole buffer, but it is looked at only when the socket takes no more, so
// data that fits at once is sent even with a timeout of 0. After any result but Ok, part of the
// data may have gone out, and how much is not told.
IoResult SocketSendAll(SocketHandle socket, const uint8_t* data, size_t size, int32_t timeoutMs) {
    SOCKET s = static_cast<SOCKET>(socket);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        // send takes an int length, so larger buffers go out in pieces of at most 1 GiB.
        int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
        int n = send(s, reinterpret_cast<const char*>(data), chunk, 0);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        // Read straight after send, before another call can overwrite it.
        int error = WSAGetLastError();
        if (n == SOCKET_ERROR && error == WSAEWOULDBLOCK) {
            int w = WaitFor(s, true, Remaining(deadline));
            if (w == 0) return IoResult::Timeout;
            if (w < 0) return IoResult::Closed;
            continue;
        }
        return Lost(error) ? IoResult::Closed : IoResult::Failed;
    }
    return IoResult::Ok;
}

IoResult SocketReceive(SocketHandle socket, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    SOCKET s = static_cast<SOCKET>(socket);
    *received = 0;
    // capacity must be at least 1: a receive into no space returns 0, which below is taken for the
    // peer's close.
    int chunk = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
    // The clock comes before every read: once the time is up nothing more is
    // taken, however much is waiting.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        if (Clock::now() >= deadline) return IoResult::Timeout;
        int n = recv(s, reinterpret_cast<char*>(data), chunk, 0);
        if (n > 0) {
            *received = static_cast<size_t>(n);
            return IoResult::Ok;
        }
        // Zero bytes is the peer's orderly close, not an error, so there is no error code to ask
        // for.
        if (n == 0) return IoResult::Closed;
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return Lost(error) ? IoResult::Closed : IoResult::Failed;
        // After a successful wait the loop goes round and checks the clock again, so data that
        // arrives right at the deadline may stay unread for the next call.
        int w = WaitFor(s, false, Remaining(deadline));
        if (w == 0) return IoResult::Timeout;
        if (w < 0) return IoResult::Closed;
    }
}

void SocketShutdown(SocketHandle socket) {
    // Ends both directions but keeps the handle valid; SocketClose must still release it.
    if (socket != kNoSocket) shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void SocketClose(SocketHandle socket) {
    if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

// RtlGenRandom rather than a CryptoAPI context: acquiring one loads its
// provider DLL, under the loader lock, which a call must not need while
// another thread unloads the library and waits for the call to end.
bool FillRandom(uint8_t* out, size_t size) { return RtlGenRandom(out, static_cast<ULONG>(size)) != FALSE; }

}  // namespace qzr::platform

// TCP sockets and random bytes, as the links and the terminal simulator use
// them. Every call that waits takes a deadline in milliseconds; none blocks
// longer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzr::platform {

enum class IoResult {
    Ok,
    Timeout,  // nothing within the deadline
    Closed,   // the peer closed or reset the connection
    Failed,   // any other failure of the system call
};

using SocketHandle = intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Connects to `host` (an IPv4 or IPv6 address or a name) at `port`, trying
// each address the name has, within `timeoutMs` in all. Small frames go out
// at once (no coalescing). kNoSocket when no address answers.
SocketHandle TcpConnect(const char* host, uint16_t port, int32_t timeoutMs);
// A listening socket on `host` (an address) and `port`; port 0 takes a free
// one, which `boundPort` receives.
SocketHandle TcpListen(const char* host, uint16_t port, uint16_t* boundPort);
// The next connection, waiting up to `timeoutMs`; kNoSocket on timeout (and
// `result` says which).
SocketHandle TcpAccept(SocketHandle listener, int32_t timeoutMs, IoResult* result);
// Sends every byte, waiting up to `timeoutMs` for room.
IoResult SocketSendAll(SocketHandle socket, const uint8_t* data, size_t size, int32_t timeoutMs);
// Receives what has arrived, at least one byte, waiting up to `timeoutMs`.
// With no time left (0 or less) it reads nothing and gives Timeout.
IoResult SocketReceive(SocketHandle socket, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received);
// Ends both directions, so that a thread waiting on the socket wakes up.
void SocketShutdown(SocketHandle socket);
void SocketClose(SocketHandle socket);

// Bytes from the system's cryptographic random source.
bool FillRandom(uint8_t* out, size_t size);

}  // namespace qzr::platform

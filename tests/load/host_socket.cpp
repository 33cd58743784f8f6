/*
 * Gives a test host blocking IPv4 stream sockets on the loopback address, over Winsock or POSIX
 * calls chosen at compile time. Small helpers hide the platform differences, so the Socket methods
 * are written once, with -1 as the closed handle. ConnectToControl yields a socket for Ask's
 * line-by-line exchange; Listen yields one for port and Accept. Failures come back as a closed
 * Socket, an empty string or port 0. On Windows, SocketsStart must run first.
 */
#include "load/host_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "support/announce.h"

namespace qzr::test {
namespace {
#ifdef _WIN32
using Raw = SOCKET;
const Raw kNone = INVALID_SOCKET;
void CloseRaw(Raw s) { closesocket(s); }
bool Readable(Raw s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}
#else
using Raw = int;
const Raw kNone = -1;
void CloseRaw(Raw s) { close(s); }
bool Readable(Raw s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    // A hang-up or socket error also counts as readable, so the recv that follows reports it
    // without waiting out the time.
    return poll(&p, 1, timeoutMs) == 1;
}
#endif

Raw RawOf(intptr_t handle) { return static_cast<Raw>(handle); }
intptr_t HandleOf(Raw s) { return s == kNone ? -1 : static_cast<intptr_t>(s); }

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
}  // namespace

void SocketsStart() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

Socket::~Socket() {
    if (open()) CloseRaw(RawOf(handle_));
}

std::string Socket::Ask(const std::string& line) {
    std::string out = line + "\n";
    if (send(RawOf(handle_), out.data(), static_cast<int>(out.size()), 0) != static_cast<int>(out.size())) return "";
    size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
        char buf[4096];
        // The ten seconds apply to each wait for more bytes, not to the whole answer.
        if (!Readable(RawOf(handle_), 10000)) return "";
        int n = static_cast<int>(recv(RawOf(handle_), buf, sizeof buf, 0));
        if (n <= 0) return "";
        pending_.append(buf, static_cast<size_t>(n));
    }
    std::string answer = pending_.substr(0, end);
    // Bytes after the newline stay in pending_ for the next Ask.
    pending_.erase(0, end + 1);
    // "ok 4370" gives "4370"; a bare "ok" gives the same empty string as an error.
    if (answer.rfind("ok ", 0) != 0) return "";
    return answer.substr(3);
}

int Socket::port() const {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getsockname(RawOf(handle_), reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
    return ntohs(a.sin_port);
}

Socket Socket::Accept(int timeoutMs) {
    if (!Readable(RawOf(handle_), timeoutMs)) return Socket();
    return Socket(HandleOf(accept(RawOf(handle_), nullptr, nullptr)));
}

Socket ConnectToControl(const std::string& announceFile) {
    const int port = AnnouncedControlPort(announceFile).port;
    if (port <= 0) return Socket();
    Raw s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == kNone) return Socket();
    sockaddr_in a = Loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        CloseRaw(s);
        return Socket();
    }
    return Socket(HandleOf(s));
}

Socket Listen() {
    Raw s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == kNone) return Socket();
    // Port 0 lets the system pick a free one, which port() then reads back.
    sockaddr_in a = Loopback(0);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
        CloseRaw(s);
        return Socket();
    }
    return Socket(HandleOf(s));
}

}  // namespace qzr::test

/*
 * Looks for the reason behind a failed connect by trying again with direct system calls. ProbeNet
 * resolves the host, tries its addresses in turn under a time limit, sends one hello frame and
 * sorts what comes back, or does not, into a NetFinding. ResolveError and SerialDeviceError settle
 * narrower questions with a text that is empty on success. The wrappers at the top give Windows
 * and POSIX sockets one shape, so the probing code is nearly the same on both.
 */
#include "diagnose.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "checksum.h"

namespace qzr::cli {
namespace {

#ifdef _WIN32
using SocketFd = SOCKET;
constexpr SocketFd kNoSocket = INVALID_SOCKET;
void CloseSocket(SocketFd s) { closesocket(s); }
int LastSocketError() { return WSAGetLastError(); }
constexpr int kRefused = WSAECONNREFUSED, kTimedOut = WSAETIMEDOUT;
constexpr int kNoSignal = 0;
int Poll(pollfd* p, int timeoutMs) { return WSAPoll(p, 1, timeoutMs); }
std::string SocketErrorText(int error) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                   text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break, which are cut so that the text
    // fits inside a sentence. A code without a message leaves the zeroed buffer, and so the
    // result, empty.
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.')) t.pop_back();
    return t;
}
// The library starts Windows sockets for itself; this process's own look
// needs them started too.
void StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
#else
using SocketFd = int;
constexpr SocketFd kNoSocket = -1;
void CloseSocket(SocketFd s) { close(s); }
int LastSocketError() { return errno; }
constexpr int kRefused = ECONNREFUSED, kTimedOut = ETIMEDOUT;
// With this flag a send to a peer that has closed returns an error; without it, SIGPIPE would be
// raised, which ends the process by default.
constexpr int kNoSignal = MSG_NOSIGNAL;
int Poll(pollfd* p, int timeoutMs) { return poll(p, 1, timeoutMs); }
std::string SocketErrorText(int error) { return std::strerror(error); }
void StartSockets() {}
#endif

// Owns one descriptor and closes it at the end of its scope, so the early returns of ProbeNet and
// SerialDeviceError need no close. Keep it uncopied: two copies would close the same descriptor.
struct Fd {
    SocketFd fd = kNoSocket;
    ~Fd() {
        if (fd != kNoSocket) CloseSocket(fd);
    }
};

// Stores the low byte first on any host and drops the bits above 16: 0x1234 becomes 34 12. Put32
// relies on that dropping for its lower half.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    Put16(at, v);
    Put16(at + 2, v >> 16);
}
uint32_t Get16(const uint8_t* at) { return at[0] | static_cast<uint32_t>(at[1]) << 8; }
uint32_t Get32(const uint8_t* at) { return Get16(at) | Get16(at + 2) << 16; }

constexpr size_t kHeader = 36;
constexpr uint8_t kHello = 1, kWelcome = 2;
constexpr uint32_t kBusyStatus = 4;

// A hello frame: header, the 16-byte nonce, its check.
std::vector<uint8_t> Hello() {
    std::vector<uint8_t> frame(kHeader + 16 + 4, 0);
    std::random_device random;
    frame[0] = 0x51;
    frame[1] = 0xA5;
    frame[2] = 1;
    frame[3] = kHello;
    Put32(&frame[8], random());
    Put32(&frame[28], 16);
    // A check is computed after the bytes it covers are filled in. This one covers bytes 0 to 31
    // and sits at 32 to 35, where ProbeNet also looks for it in the answer.
    Put32(&frame[32], Crc32c(frame.data(), 32));
    for (size_t i = 0; i < 16; i += 4) Put32(&frame[kHeader + i], random());
    Put32(&frame[kHeader + 16], Crc32c(&frame[kHeader], 16));
    return frame;
}

// Connects with a limit; kNoSocket and the error when it cannot.
SocketFd ConnectWithin(const addrinfo* a, int32_t waitMs, int& error) {
    const SocketFd fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd == kNoSocket) {
        error = LastSocketError();
        return kNoSocket;
    }
#ifdef _WIN32
    u_long nonBlocking = 1;
    ioctlsocket(fd, FIONBIO, &nonBlocking);
    if (connect(fd, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) return fd;
    const bool pending = WSAGetLastError() == WSAEWOULDBLOCK;
#else
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Non-blocking mode makes connect return at once, so that the poll below can limit the wait.
    // The caller gets the socket still in this mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    const bool pending = errno == EINPROGRESS;
#endif
    if (!pending) {
        // The error is read before the close, which could overwrite it.
        error = LastSocketError();
        CloseSocket(fd);
        return kNoSocket;
    }
    pollfd p{};
    p.fd = fd;
    p.events = POLLOUT;
    if (Poll(&p, waitMs) != 1) {
        CloseSocket(fd);
        error = kTimedOut;
        return kNoSocket;
    }
    int soError = 0;
    socklen_t size = sizeof soError;
    // Writable means only that the connect has ended; SO_ERROR tells whether it succeeded and, if
    // not, why, such as a refusal.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &size);
    if (soError != 0) {
        CloseSocket(fd);
        error = soError;
        return kNoSocket;
    }
    return fd;
}

}  // namespace

std::string ResolveError(const std::string& host) {
    StartSockets();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int result = getaddrinfo(host.c_str(), "5005", &hints, &list);
    if (list) freeaddrinfo(list);
    if (result == 0) return {};
#ifdef _WIN32
    return SocketErrorText(result);
#else
    return result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result);
#endif
}

NetFinding ProbeNet(const std::string& host, int32_t port, int32_t waitMs) {
    StartSockets();
    NetFinding finding;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return finding;
    Fd socket;
    int error = 0;
    // Each address gets the full waitMs, so two dead addresses at 3000 ms can take about 6
    // seconds. The last failure stays in error and decides between Refused and Unreachable.
    for (const addrinfo* a = list; a && socket.fd == kNoSocket; a = a->ai_next)
        socket.fd = ConnectWithin(a, waitMs, error);
    freeaddrinfo(list);
    if (socket.fd == kNoSocket) {
        finding.cause = error == kRefused ? NetCause::Refused : NetCause::Unreachable;
        finding.detail = SocketErrorText(error);
        return finding;
    }
    const std::vector<uint8_t> hello = Hello();
    if (send(socket.fd, reinterpret_cast<const char*>(hello.data()), static_cast<int>(hello.size()), kNoSignal) !=
        static_cast<int>(hello.size())) {
        finding.cause = NetCause::NotATerminal;
        finding.detail = "it closed the connection";
        return finding;
    }
    std::vector<uint8_t> got;
    // One deadline covers the whole answer, so a peer that sends a byte at a time cannot stretch
    // it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < kHeader) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{};
        p.fd = socket.fd;
        p.events = POLLIN;
        // The test of left comes first because a negative timeout would make poll wait without
        // limit.
        if (left <= 0 || Poll(&p, static_cast<int>(left)) != 1) {
            finding.cause = got.empty() ? NetCause::Silent : NetCause::NotATerminal;
            finding.detail = got.empty() ? "" : "it sent a few bytes that are no frame";
            return finding;
        }
        uint8_t buffer[256];
        const int n = static_cast<int>(recv(socket.fd, reinterpret_cast<char*>(buffer), sizeof buffer, 0));
#ifndef _WIN32
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) {
            finding.cause = NetCause::NotATerminal;
            finding.detail =
                got.empty() ? "it closed the connection without a word" : "it sent bytes that are no frame";
            return finding;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    // The loop has gathered at least 36 bytes, so these fixed offsets exist. The status at offset
    // 22 is looked at only after this header check has passed.
    const bool frame = got[0] == 0x51 && got[1] == 0xA5 && got[2] == 1 && Get32(&got[32]) == Crc32c(got.data(), 32);
    if (!frame || got[3] != kWelcome) {
        finding.cause = NetCause::NotATerminal;
        finding.detail = "its answer is no terminal's welcome";
        return finding;
    }
    finding.cause = Get16(&got[22]) == kBusyStatus ? NetCause::Busy : NetCause::Terminal;
    return finding;
}

namespace {
constexpr int32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
}  // namespace

bool SupportedBaud(int32_t baud) {
    for (int32_t b : kBauds)
        if (b == baud) return true;
    return false;
}

std::string SupportedBauds() {
    std::string text;
    for (int32_t b : kBauds) text += (text.empty() ? "" : ", ") + std::to_string(b);
    return text;
}

std::string SerialDeviceError(const std::string& path) {
#ifdef _WIN32
    // Windows names its ports COMn, which the library opens itself.
    (void)path;
    return {};
#else
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fmt::format("there is no device {}", path);
        return fmt::format("cannot look at {}: {}", path, std::strerror(errno));
    }
    if (!S_ISCHR(info.st_mode)) return fmt::format("{} is not a serial device", path);
    Fd fd;
    // O_NOCTTY keeps the port from becoming this process's controlling terminal. Fd closes the
    // device again on return, so this trial does not keep it open.
    fd.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd.fd >= 0) return {};
    if (errno == EACCES || errno == EPERM)
        return fmt::format("permission denied on {} (is this user in the device's group, often dialout?)", path);
    if (errno == EBUSY) return fmt::format("{} is busy: another program holds it", path);
    return fmt::format("cannot open {}: {}", path, std::strerror(errno));
#endif
}

}  // namespace qzr::cli

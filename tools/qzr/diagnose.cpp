#include "diagnose.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "checksum.h"

namespace qzr::cli {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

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
    Put32(&frame[32], Crc32c(frame.data(), 32));
    for (size_t i = 0; i < 16; i += 4) Put32(&frame[kHeader + i], random());
    Put32(&frame[kHeader + 16], Crc32c(&frame[kHeader], 16));
    return frame;
}

// Connects with a limit; -1 and errno when it cannot.
int ConnectWithin(const addrinfo* a, int32_t waitMs) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) return -1;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, waitMs) != 1) {
        close(fd);
        errno = ETIMEDOUT;
        return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

std::string ResolveError(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int result = getaddrinfo(host.c_str(), "5005", &hints, &list);
    if (list) freeaddrinfo(list);
    if (result == 0) return {};
    return result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result);
}

NetFinding ProbeNet(const std::string& host, int32_t port, int32_t waitMs) {
    NetFinding finding;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return finding;
    Fd socket;
    int error = 0;
    for (const addrinfo* a = list; a && socket.fd < 0; a = a->ai_next) {
        socket.fd = ConnectWithin(a, waitMs);
        if (socket.fd < 0) error = errno;
    }
    freeaddrinfo(list);
    if (socket.fd < 0) {
        finding.cause = error == ECONNREFUSED ? NetCause::Refused : NetCause::Unreachable;
        finding.detail = std::strerror(error);
        return finding;
    }
    const std::vector<uint8_t> hello = Hello();
    if (send(socket.fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) {
        finding.cause = NetCause::NotATerminal;
        finding.detail = "it closed the connection";
        return finding;
    }
    std::vector<uint8_t> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < kHeader) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{socket.fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) {
            finding.cause = got.empty() ? NetCause::Silent : NetCause::NotATerminal;
            finding.detail = got.empty() ? "" : "it sent a few bytes that are no frame";
            return finding;
        }
        uint8_t buffer[256];
        const ssize_t n = recv(socket.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            finding.cause = NetCause::NotATerminal;
            finding.detail =
                got.empty() ? "it closed the connection without a word" : "it sent bytes that are no frame";
            return finding;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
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
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fmt::format("there is no device {}", path);
        return fmt::format("cannot look at {}: {}", path, std::strerror(errno));
    }
    if (!S_ISCHR(info.st_mode)) return fmt::format("{} is not a serial device", path);
    Fd fd;
    fd.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd.fd >= 0) return {};
    if (errno == EACCES || errno == EPERM)
        return fmt::format("permission denied on {} (is this user in the device's group, often dialout?)", path);
    if (errno == EBUSY) return fmt::format("{} is busy: another program holds it", path);
    return fmt::format("cannot open {}: {}", path, std::strerror(errno));
}

}  // namespace qzr::cli

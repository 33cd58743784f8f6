// Serial ports through termios, USB serial devices by their /dev entries,
// pseudo-terminals for the simulator.
#include "platform/serial.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/fd_wait.h"

namespace qzr::platform {
namespace {
using posix::Clock;
using posix::Remaining;

struct Speed {
    int32_t baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                             {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                             {230400, B230400}, {460800, B460800}, {921600, B921600}};

bool SpeedCode(int32_t baud, speed_t& code) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

bool MakeRaw(int fd, speed_t speed) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With at least one byte asked for, a read with nothing there says
    // "try again", and only a hang-up reads as an end of file.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// A port that is gone fails the wait.
int WaitFor(int fd, short events, int timeoutMs) { return posix::WaitFor(fd, events, timeoutMs, true); }

// ttyACM10 sorts after ttyACM9.
bool DeviceOrder(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}
}  // namespace

std::string SerialPortName(int32_t portNumber) {
    if (portNumber < 1) return {};
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

SerialHandle SerialOpen(const char* name, int32_t baud) {
    speed_t speed;
    if (!name || !*name || !SpeedCode(baud, speed)) return kNoSerial;
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoSerial;
    // Only a terminal device will do: a path to a plain file must never be
    // written to. The lock keeps a second link off a port in use.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || !MakeRaw(fd, speed)) {
        close(fd);
        return kNoSerial;
    }
    ioctl(fd, TIOCEXCL);
    tcflush(fd, TCIOFLUSH);
    return fd;
}

IoResult SerialWrite(SerialHandle port, const uint8_t* data, size_t size, int32_t timeoutMs) {
    int fd = static_cast<int>(port);
    // A port that is gone (a USB terminal unplugged) fails its wait.
    return posix::WriteAll(
        fd, data, size, timeoutMs, true, IoResult::Closed,
        [fd](const uint8_t* at, size_t n) { return write(fd, at, n); },
        [](int error) {
            return error == EIO || error == ENXIO || error == ENODEV ? IoResult::Closed : IoResult::Failed;
        });
}

IoResult SerialRead(SerialHandle port, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    int fd = static_cast<int>(port);
    *received = 0;
    // As with sockets: once the time is up nothing more is read.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        if (Clock::now() >= deadline) return IoResult::Timeout;
        ssize_t n = read(fd, data, capacity);
        if (n > 0) {
            *received = static_cast<size_t>(n);
            return IoResult::Ok;
        }
        if (n < 0 && errno == EINTR) continue;
        // A device that went away (a USB terminal unplugged) reads as an
        // error or as an end of file.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return IoResult::Closed;
        int w = WaitFor(fd, POLLIN, Remaining(deadline));
        if (w == 0) return IoResult::Timeout;
        if (w < 0) return IoResult::Closed;
    }
}

void SerialClose(SerialHandle port) {
    if (port != kNoSerial) close(static_cast<int>(port));
}

std::vector<UsbSerialDevice> ListUsbSerialDevices(const char* directory) {
    std::string dir = directory && *directory ? directory : "/dev";
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "ttyACM", 6) == 0) names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end(), DeviceOrder);
    std::vector<UsbSerialDevice> devices;
    for (const std::string& n : names) devices.push_back({dir + "/" + n, dir + "/" + n});
    return devices;
}

bool OpenPseudoTerminal(PseudoTerminal& out) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[PATH_MAX];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The line is raw from the start: no echo of the host's bytes.
    if (slave < 0 || !MakeRaw(slave, B115200)) {
        if (slave >= 0) close(slave);
        close(master);
        return false;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    out.master = master;
    out.keepOpen = slave;
    out.path = name;
    return true;
}

void ClosePseudoTerminal(PseudoTerminal& pty) {
    SerialClose(pty.keepOpen);
    SerialClose(pty.master);
    pty = PseudoTerminal{};
}

bool LinkDeviceName(const std::string& device, const std::string& alias) {
    unlink(alias.c_str());
    return symlink(device.c_str(), alias.c_str()) == 0;
}

bool RemoveDeviceName(const std::string& alias) { return unlink(alias.c_str()) == 0; }

}  // namespace qzr::platform

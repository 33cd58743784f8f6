/*
 * Turns the command's target into one open library slot and gives it back at the end. The
 * constructor starts the simulator if asked for, then Connect picks the kind of link, names the
 * terminal and stores the slot; a failed connect becomes an error worded for that kind of link.
 * Reconnect runs the same Connect again, so the slot can change while the target and the simulator
 * stay the same. Finish disconnects before it saves the simulator, and the destructor runs it
 * again for a command that ended early. DisabledTerminal borrows the session and must be gone
 * before it.
 */
#include "session.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "diagnose.h"
#include "errors.h"
#include "qzrattend.h"
#include "sim_host.h"

namespace qzr::cli {
namespace {

bool ParsePort(const std::string& text, int32_t& port) {
    // Five digits at most keep atoi within range; the check below then drops 0 and 65536 to 99999.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

// "COM3" names port 3, which the transport maps to the system's own device.
bool ParseComPort(const std::string& text, int32_t& port) {
    // Four characters are the prefix and at least one digit. Only all-capital or all-small
    // prefixes count, so "Com3" is taken as a device path.
    if (text.size() < 4 || (text.compare(0, 3, "COM") != 0 && text.compare(0, 3, "com") != 0)) return false;
    const std::string digits = text.substr(3);
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(digits.c_str());
    // A false result leaves a port the caller set to 0 at 0, for "COM0" as well as for a device
    // path.
    return port >= 1;
}

// `refused` says what the transport's refusal means for the kind of link.
[[noreturn]] void ConnectFailed(int32_t code, const std::string& name, const std::string& refused,
                                const std::string& refusedHint) {
    if (code == QZR_NOT_CONNECTED)
        Fail(code, fmt::format("no connection to {}", name), "the library ran out of memory");
    // Only this code gets the wording for the link; other codes get the general message below.
    if (code == QZR_E_NO_CONNECTION) Fail(code, refused, refusedHint);
    Fail(code, fmt::format("connecting to {} failed", name));
}

// A network terminal that refuses the password answers command 128 with a
// refusal, which the connect passes on.
[[noreturn]] void NetConnectFailed(int32_t code, const std::string& name, const std::string& refused,
                                   const std::string& refusedHint) {
    if (code == QZR_E_WRITE_REFUSED)
        Fail(code, fmt::format("{} refused the password", name), "check --password or QZR_PASSWORD");
    ConnectFailed(code, name, refused, refusedHint);
}

constexpr int32_t kUsbBaud = 115200;

// The ttyACM entries of a folder, in the order the system numbers them.
std::vector<std::string> UsbDevicesIn(const std::string& folder) {
    std::vector<std::pair<int, std::string>> found;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // Something must follow the six-letter prefix, and it must be all digits.
            if (name.compare(0, 6, "ttyACM") == 0 && name.size() > 6 &&
                name.find_first_not_of("0123456789", 6) == std::string::npos)
                found.emplace_back(std::atoi(name.c_str() + 6), folder + "/" + name);
        }
        closedir(d);
    }
    // Sorting on the number puts ttyACM2 before ttyACM10, which sorting on the name would reverse.
    // An unreadable folder gives an empty list, like one with no matching entry.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

std::string Waited(std::chrono::steady_clock::time_point began) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    // Tenths are shown below ten seconds only: 2340 ms is "2.3 s" and 12400 ms is "12 s".
    return ms >= 10000 ? fmt::format("{:.0f} s", ms / 1000.0) : fmt::format("{:.1f} s", ms / 1000.0);
}

// The library's connect failed with the one code it has for every cause;
// look again and say which it was. Returns when it cannot tell.
[[noreturn]] void NetConnectExplained(const NetAddress& address, int32_t timeoutMs,
                                      std::chrono::steady_clock::time_point began) {
    // The port has been split off already, so a colon in the host means IPv6, and the brackets
    // keep its colons apart from the port's.
    const bool v6 = address.host.find(':') != std::string::npos;
    const std::string name = fmt::format(v6 ? "[{}]:{}" : "{}:{}", address.host, address.port);
    const std::string waited = Waited(began);
    // The look waits as long as the connect did, and no more than 3 s.
    const int32_t wait = std::min(timeoutMs > 0 ? timeoutMs : 10000, 3000);
    // A timeout of 0 stands for 10000 ms in the line above, so the probe then gets 3000 ms; a
    // timeout of 1500 stays 1500.
    const NetFinding f = ProbeNet(address.host, address.port, wait);
    // Every cause is reported under the same code; only the message and the hint differ.
    const int32_t code = QZR_E_NO_CONNECTION;
    switch (f.cause) {
        case NetCause::Refused: Fail(code, "connection refused by " + name, "is the terminal on and the port right?");
        case NetCause::Silent:
            Fail(code, fmt::format("{} took the connection but never answered (waited {})", name, waited),
                 "is it a terminal, and is it on? a longer --timeout waits longer");
        case NetCause::NotATerminal:
            Fail(code, fmt::format("{} is not a terminal: {}", name, f.detail),
                 "is the port the terminal's (5005 by default)?");
        case NetCause::Busy:
            Fail(code, fmt::format("{} is busy with another host", name),
                 "a network terminal serves one host at a time: try again once the other is done");
        case NetCause::Unreachable:
            Fail(code, fmt::format("cannot reach {}: {} (waited {})", name, f.detail, waited),
                 "is the address right, and is there a route to it?");
        // The probe got through where the connect did not, so this leaves the switch for the
        // general message below.
        case NetCause::Terminal: break;
    }
    Fail(code, fmt::format("{} answers as a terminal, but the connect failed after {}", name, waited),
         "check --password (or QZR_PASSWORD), and try again");
}

}  // namespace

bool ParseNetAddress(const std::string& text, NetAddress& out) {
    // The whole text and the default port are the answer for a plain host name or a bare IPv6
    // address, so those cases return without touching it again.
    out = NetAddress{text, kDefaultPort};
    if (text.empty()) return false;
    if (text[0] == '[') {
        const size_t close = text.find(']');
        // A bracket that is never closed and an empty "[]" are both refused.
        if (close == std::string::npos || close == 1) return false;
        out.host = text.substr(1, close - 1);
        if (close + 1 == text.size()) return true;
        // In "[::1]:4370" the closing bracket is at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6. Anything but a colon after the bracket is
        // refused.
        return text[close + 1] == ':' && ParsePort(text.substr(close + 2), out.port);
    }
    const size_t colon = text.find(':');
    // More than one colon and no brackets: a bare IPv6 address.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return true;
    out.host = text.substr(0, colon);
    // "host:" fails here because ParsePort refuses empty text, and ":5005" because the host is
    // empty.
    return !out.host.empty() && ParsePort(text.substr(colon + 1), out.port);
}

Session::Session(const Target& target) : target_(target) {
    // The simulator has to be serving before Connect asks for its port. If Connect throws, the
    // session's destructor does not run, but this member is still destroyed, which stops the
    // simulator without saving.
    if (target.sim) sim_ = SimHost::Start(target.simState);
    Connect();
}

void Session::Reconnect() {
    if (slot_ > 0) TQ_DisConnect(slot_);
    // Cleared before connecting, so that if Connect throws, Finish does not disconnect the old
    // slot a second time.
    slot_ = 0;
    Connect();
}

void Session::Connect() {
    const Target& target = target_;
    // This value stands when the USB folder lists no device and the loop below never runs.
    int32_t result = QZR_E_ARGUMENT;
    // When several kinds of terminal are given, the first match wins: simulator, network, serial,
    // USB in a folder, then USB.
    if (target.sim) {
        name_ = "the simulated terminal";
        source_ = target.simState.empty() ? "sim" : "sim:" + target.simState;
        // The simulator's own password unless the command gives one.
        const int32_t password = target.password ? target.password : sim_->Password();
        result = TQ_ConnectNet(sim_->Host().c_str(), sim_->Port(), target.timeoutMs, password, 0);
        if (result < 1)
            NetConnectFailed(result, name_, "the simulated terminal refused the connection",
                             "the simulator did not take the connection");
    } else if (!target.net.empty()) {
        NetAddress address;
        if (!ParseNetAddress(target.net, address))
            throw UsageError(fmt::format("bad --net address {}: give HOST, HOST:PORT or [IPv6]:PORT", target.net));
        const bool v6 = address.host.find(':') != std::string::npos;
        name_ = fmt::format(v6 ? "[{}]:{}" : "{}:{}", address.host, address.port);
        source_ = "net:" + name_;
        // A name that does not resolve fails the same as a terminal that
        // is off; it is told apart first.
        const std::string unresolved = ResolveError(address.host);
        if (!unresolved.empty())
            Fail(QZR_E_NO_CONNECTION, fmt::format("cannot find {}: {}", address.host, unresolved),
                 "is the name right, and is the name service reachable?");
        // Taken after the name lookup, so the wait reported is the connect's alone.
        const auto began = std::chrono::steady_clock::now();
        result = TQ_ConnectNet(address.host.c_str(), address.port, target.timeoutMs, target.password, 0);
        // This call does not return, so the check below sees only the other codes, such as a
        // refused password.
        if (result == QZR_E_NO_CONNECTION) NetConnectExplained(address, target.timeoutMs, began);
        if (result < 1)
            NetConnectFailed(result, name_, "connection refused by " + name_, "is the terminal on and the port right?");
    } else if (!target.serial.empty()) {
        int32_t port = 0;
        const bool com = ParseComPort(target.serial, port);
        name_ = fmt::format("{} (machine {})", target.serial, target.machine);
        source_ = fmt::format("serial:{}#{}", target.serial, target.machine);
        // Checked before the device is touched, so a bad speed is reported as a usage error and
        // not as a silent terminal.
        if (!SupportedBaud(target.baud))
            throw UsageError(fmt::format("--baud {} is not a speed the library sets: give one of {}", target.baud,
                                         SupportedBauds()));
        // A COM name is not a path on this system, so only a device path can be looked at
        // beforehand.
        if (!com) {
            const std::string why = SerialDeviceError(target.serial);
            if (!why.empty())
                Fail(QZR_E_NO_CONNECTION, fmt::format("no connection to {}: {}", name_, why),
                     "check --serial: the device must be there, a serial line, and open to this user");
        }
        const auto began = std::chrono::steady_clock::now();
        // The terminal is named by port number with an empty path for COMn, or by path with port 0
        // otherwise.
        result =
            TQ_ConnectComm(target.machine, port, target.baud, com ? "" : target.serial.c_str(), target.timeoutMs, 0);
        if (result < 1)
            ConnectFailed(result, name_,
                          fmt::format("no answer from machine {} on {} at {} baud (waited {})", target.machine,
                                      target.serial, target.baud, Waited(began)),
                          "are the machine number and the baud rate the terminal's own, and is it on?");
    } else if (target.usbSet && !target.usbDir.empty()) {
        // A USB terminal is a serial device to the system; each in the
        // folder is asked for the machine number in turn.
        name_ = fmt::format("USB terminal {} in {}", target.usb, target.usbDir);
        source_ = fmt::format("usb:{}", target.usb);
        for (const std::string& device : UsbDevicesIn(target.usbDir)) {
            // A device that fails, whatever the code, only moves the search on. If none connects,
            // the code of the last one tried decides the message.
            result = TQ_ConnectComm(target.usb, 0, kUsbBaud, device.c_str(), target.timeoutMs, 0);
            if (result > 0) break;
        }
        if (result < 1)
            ConnectFailed(result, name_,
                          fmt::format("no USB terminal with machine number {} in {}", target.usb, target.usbDir),
                          "is the folder the one qzr-terminal --usb-dir serves, and the machine number right?");
    } else if (target.usbSet) {
        name_ = fmt::format("USB terminal {}", target.usb);
        source_ = fmt::format("usb:{}", target.usb);
        result = TQ_ConnectUSB(target.usb, 0);
        if (result < 1)
            ConnectFailed(result, name_, fmt::format("no USB terminal with machine number {}", target.usb),
                          "is it plugged in, and is the machine number right?");
    } else {
        throw UsageError("no terminal given: add --net HOST, --serial DEVICE, --usb N or --sim");
    }
    // Each branch has thrown or left a result of at least 1 by now, so a slot above 0 means an
    // open connection throughout this class.
    slot_ = result;
}

void Session::CheckDeadline(const std::string& before, const std::string& after) const {
    // An interruption is looked for first, so it wins over a deadline that has passed as well.
    ThrowIfInterrupted(before + (after.empty() ? "" : ": " + after));
    // The limit runs from the start time kept in the target, so reconnecting does not extend it.
    // With a limit of 5000 ms, a call at exactly 5000 ms already stops.
    if (target_.deadlineMs <= 0 ||
        std::chrono::steady_clock::now() < target_.started + std::chrono::milliseconds(target_.deadlineMs))
        return;
    throw Failure(fmt::format("stopped at the deadline of {} ms (--deadline) before {}{}", target_.deadlineMs, before,
                              after.empty() ? "" : ": " + after));
}

void Session::Finish() {
    // The host leaves first, so that the saved state includes everything it did.
    if (slot_ > 0) TQ_DisConnect(slot_);
    slot_ = 0;
    // Moving the simulator out makes a second Finish do nothing, even after a failed save, and the
    // local pointer destroys it on every way out.
    std::unique_ptr<SimHost> sim = std::move(sim_);
    if (sim) sim->Save();
}

Session::~Session() {
    // An exception leaving a destructor would end the process, so a failed save is dropped here.
    // Commands that need to know about it call Finish themselves.
    try {
        Finish();
    } catch (const std::exception&) {
        // The failure that brought us here is the one worth reporting.
    }
}

}  // namespace qzr::cli

namespace qzr::cli {

std::shared_ptr<void> Session::Disable(const std::string& why) {
    // The untyped pointer still remembers how to destroy a DisabledTerminal, so dropping the last
    // copy enables the terminal again.
    return std::make_shared<DisabledTerminal>(*this, why);
}

DisabledTerminal::DisabledTerminal(Session& session, const std::string& why) : session_(session) {
    // If this throws, the object was never built and its destructor does not run, so a failed
    // disabling is not followed by an enabling.
    Check(TQ_EnableDevice(session_.Slot(), 0), fmt::format("disabling {} {}", session_.Name(), why));
}

DisabledTerminal::~DisabledTerminal() {
    // Enabling right after a timeout or a refused connection sends
    // nothing; a command that succeeds first makes it go out.
    if (TQ_GetDeviceStatus(session_.Slot(), 0, nullptr) == QZR_OK && TQ_EnableDevice(session_.Slot(), 1) == QZR_OK)
        return;
    try {
        // Reconnecting may give another slot, so the next line asks the session for it afresh.
        session_.Reconnect();
        TQ_EnableDevice(session_.Slot(), 1);
    } catch (const Failure&) {
        // The failure that ended the command is the one to report.
    }
}

}  // namespace qzr::cli

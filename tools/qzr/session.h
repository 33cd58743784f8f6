// Which terminal to talk to, and one connection to it for the life of a
// command: connect on construction, TQ_DisConnect on destruction.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "collect_engine.h"
#include "interrupt.h"

namespace qzr::cli {

class SimHost;

struct Target {
    std::string net;  // HOST[:PORT]
    int32_t password = 0;
    int32_t timeoutMs = 0;  // 0: the transport's default
    // The whole command's limit (0: none), from when the command started.
    int32_t deadlineMs = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::string serial;  // a device path, or COMn
    int32_t baud = 115200;
    int32_t machine = 1;
    int32_t usb = 0;  // the machine number of a USB terminal
    bool usbSet = false;
    std::string usbDir;  // where to look for USB terminals; empty: the system's devices
    bool sim = false;
    std::string simState;  // empty: the simulator's own default state
    bool utc = false;      // print times in UTC

    bool Any() const { return !net.empty() || !serial.empty() || usbSet || sim; }
};

struct NetAddress {
    std::string host;
    int32_t port = 0;
};
constexpr int32_t kDefaultPort = 5005;
// "10.0.0.5", "10.0.0.5:5005", "[::1]:5005" or "::1"; nothing for a bad port.
bool ParseNetAddress(const std::string& text, NetAddress& out);

class Session : public Link {
public:
    // Connects or throws a Failure that names the terminal.
    explicit Session(const Target& target);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects again to the same terminal, after a lost link; throws when
    // it cannot.
    void Reconnect() override;
    // Disconnects and, for the simulator, saves its state; throws when the
    // save fails. The destructor does the same quietly after a failure.
    void Finish();

    // Throws a Failure once the command's deadline has passed, or an
    // Interrupted once Ctrl-C or SIGTERM came; `before` says what is left
    // undone, `after` what that means. Long commands call it between
    // library calls.
    void CheckDeadline(const std::string& before, const std::string& after = {}) const override;
    // A DisabledTerminal (below) for the collect engine.
    std::shared_ptr<void> Disable(const std::string& why) override;

    int32_t Slot() const override { return slot_; }
    // "10.0.0.5:5005", "/dev/ttyUSB0 (machine 1)", "USB terminal 1", "the simulated terminal".
    const std::string& Name() const override { return name_; }
    // What identifies this terminal in a collect store.
    const std::string& Source() const { return source_; }

private:
    void Connect();

    Target target_;
    std::unique_ptr<SimHost> sim_;
    int32_t slot_ = 0;
    std::string name_;
    std::string source_;
};

// Keeps the terminal disabled (no punches, no keypad) for as long as it
// lives, and enables it again on every way out, over a new connection when
// the old one was lost. While it lives, Ctrl-C and SIGTERM wait for it: the
// command stops at its next ThrowIfInterrupted and this puts the terminal
// back before the process exits.
class DisabledTerminal {
public:
    // `why` ends the failure's first words: "disabling X <why>".
    DisabledTerminal(Session& session, const std::string& why);
    ~DisabledTerminal();
    DisabledTerminal(const DisabledTerminal&) = delete;
    DisabledTerminal& operator=(const DisabledTerminal&) = delete;

private:
    InterruptionGuard interruptible_;
    Session& session_;
};

// The slot that no connection uses, so that the USB-file exports run on the
// library's offline device and leave every connected slot's downloads alone.
constexpr int32_t kOfflineSlot = 0;

}  // namespace qzr::cli

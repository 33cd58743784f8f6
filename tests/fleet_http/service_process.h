// qzr serve with its HTTP side on, as a process of its own, for tests that
// talk to it over the network as a user would (fleet_support.h brings the
// simulated terminals).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fleet_support.h"

namespace qzr::fleet::test {

// The sample terminal's state (six records).
std::string SampleState();

// A punch, retried while the terminal is disabled for a collect.
void PunchNow(Terminals& terminals, int index, int32_t enroll, const std::string& time);

class ServiceProcess {
public:
    static constexpr const char* kToken = "test-token-0123456789abcdef";
    // `fleet` is the fleet file without its [http] table; `http` adds keys
    // to that table, which listens on a free loopback port.
    ServiceProcess(const Folder& folder, const std::string& fleet, const std::string& http = "");
    int Port() const { return port_; }
    std::string Log() const { return ReadText(logFile_); }
    // The exit status after SIGTERM (-1: it did not end in time).
    int Stop();

private:
    std::string logFile_;
    std::unique_ptr<Process> process_;
    int port_ = 0;
};

}  // namespace qzr::fleet::test

// qzr-terminal and qzr serve as processes of their own, for tests that talk
// to them over the network as a user would.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace qzr::fleet::test {

// Starts a program with its standard output and error going to files; the
// process id.
int Spawn(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile);
// SIGTERM, then the exit status (128 + signal when it died of one).
int StopProcess(int pid);

// A file's whole text, once `wanted` shows in it; throws after `limit`.
std::string WaitForText(const std::string& file, const std::string& wanted,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

// One qzr-terminal process serving `terminals` sample terminals on free
// ports, with its control port.
class SimulatorProcess {
public:
    SimulatorProcess(const cli::test::TempDir& dir, const std::string& name, int terminals = 1);
    ~SimulatorProcess();
    int Port(size_t terminal) const { return ports_.at(terminal); }
    int Id(size_t terminal) const { return ids_.at(terminal); }
    // One control line and its answer ("ok ...").
    std::string Control(const std::string& line);
    // A punch on the terminal's attendance log, at `time` ("2026-12-24 07:50:00").
    void Punch(size_t terminal, int enroll, const std::string& time);
    void Stop();

private:
    int pid_ = -1;
    int control_ = 0;
    std::vector<int> ports_, ids_;
};

// qzr serve on a fleet file written by the test, with its HTTP side on a
// free loopback port and its log in JSON.
class ServiceProcess {
public:
    static constexpr const char* kToken = "test-token-0123456789abcdef";
    // `fleet` is the fleet file without its [http] table; `http` adds keys
    // to that table.
    ServiceProcess(const cli::test::TempDir& dir, const std::string& fleet, const std::string& http = "");
    ~ServiceProcess();
    int Port() const { return port_; }
    std::string Log() const;
    // The exit status after SIGTERM.
    int Stop();

private:
    std::string logFile_;
    int pid_ = -1;
    int port_ = 0;
};

}  // namespace qzr::fleet::test

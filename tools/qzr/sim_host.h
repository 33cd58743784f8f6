// A simulated terminal inside this process, served on the loopback network,
// so that --sim goes through the same public connect as a real terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qzr::cli {

class SimHost {
public:
    // Loads `statePath` (empty: the simulator's default state) and starts
    // serving; throws a Failure when it cannot.
    static std::unique_ptr<SimHost> Start(const std::string& statePath);
    virtual ~SimHost() = default;

    virtual std::string Host() const = 0;
    virtual int32_t Port() const = 0;
    virtual int32_t Password() const = 0;
    // Writes the terminal's state back to its file, so that what a command
    // changed (logs marked read, users restored) is there next time.
    virtual void Save() = 0;
};

}  // namespace qzr::cli

// Many simulated terminals in one process, each served over TCP, on a
// serial line (a pseudo-terminal) or as a USB serial device.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/delay_line.h"
#include "sim/terminal_line.h"

namespace qzr::sim {

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Everything the terminals send from now on takes this long to arrive.
    void SetLatency(Latency latency) { latency_ = latency; }

    int Add(TerminalState state);
    std::shared_ptr<Terminal> Find(int id) const;

    // Each throws std::runtime_error when the system will not serve it.
    // Port 0 takes a free one; the port in use is returned.
    uint16_t ServeTcp(int id, const std::string& host = "127.0.0.1", uint16_t port = 0);
    // One line shared by the terminals; the device path a host opens.
    std::string ServeSerial(const std::vector<int>& ids);
    // The terminal as directory/ttyACM<n>; the path of that entry.
    std::string ServeUsb(int id, const std::string& directory);

    // Stops serving the terminal and forgets it.
    void Remove(int id);
    void Stop();

private:
    struct Endpoint;
    void RunTcp(Endpoint& e);
    void ServeSessions(Endpoint& e);
    void RunLine(Endpoint& e, LineKind kind);
    // Serves one stream through the delay of the terminals' link.
    template <class Serve>
    void Delayed(transport::ByteStream stream, Serve serve);

    mutable std::mutex lock_;
    std::map<int, std::shared_ptr<Terminal>> terminals_;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    int nextId_ = 0;
    Latency latency_;
};

}  // namespace qzr::sim

// The simulator's control lines, one command per line and one answer per
// line, for tests and demos: in-process, or over the control port of the
// qzr-terminal program (which listens on 127.0.0.1 only).
//
//   new [<state json>]            -> ok <id>
//   tcp <id> [127.0.0.1 | ::1]    -> ok <port>   (a free port on loopback)
//   get <id> <json pointer>       -> ok <json>
//   set <id> <json pointer> <json> -> ok
//   fault <id> <fault json>       -> ok
//   punch <id> <log record json>  -> ok, or error disabled ("log": "management"
//                                    for the management log)
//   remove <id>                   -> ok
// Anything else, or a command that fails: error <reason>.
#pragma once

#include <memory>
#include <string>

#include "sim/simulator.h"

namespace qzr::sim {

std::string ExecuteControl(Simulator& simulator, const std::string& line);

// Serves control lines on 127.0.0.1, each client on its own thread, until
// stopped.
class ControlServer {
public:
    explicit ControlServer(Simulator& simulator);
    ~ControlServer();
    // Throws std::runtime_error when it cannot listen.
    uint16_t Start(uint16_t port);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qzr::sim

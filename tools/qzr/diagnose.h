// Why a connect failed. The library answers every failed connect with one
// code; the tool looks again itself, after the failure, so that a person
// learns which of the usual causes it was.
#pragma once

#include <cstdint>
#include <string>

namespace qzr::cli {

enum class NetCause {
    Refused,       // nothing listens there
    Silent,        // it took the connection and never answered
    NotATerminal,  // it answered, but not as a terminal does
    Busy,          // a terminal that serves another host
    Terminal,      // a terminal that answers: the failure came later
    Unreachable,   // no route, or the connect timed out
};

struct NetFinding {
    NetCause cause = NetCause::Unreachable;
    std::string detail;  // the system's words, when it gave some
};

// Resolves HOST the way the library will; an empty string when it does,
// else the resolver's reason.
std::string ResolveError(const std::string& host);

// Connects to HOST:PORT and says hello as the library does, waiting at
// most `waitMs` for the answer.
NetFinding ProbeNet(const std::string& host, int32_t port, int32_t waitMs);

// The baud rates the library's serial links take.
bool SupportedBaud(int32_t baud);
std::string SupportedBauds();

// Opens a serial device path for reading and writing without waiting for
// a carrier; empty when that works, else why not, for a person.
std::string SerialDeviceError(const std::string& path);

}  // namespace qzr::cli

// What the HTTP side (http_server.h) sees of a running service: the events
// it is told of, and the little it may ask of the scheduler.
#pragma once

#include <cstdint>
#include <string>

#include "store.h"

namespace qzr::fleet {

// Called by the service's workers, any thread, after the status is stored.
class CollectorEvents {
public:
    virtual ~CollectorEvents() = default;
    virtual void Collected(const std::string& terminal, const TerminalStatus& status, int64_t added,
                           int64_t elapsedMs) = 0;
    virtual void Failed(const std::string& terminal, const TerminalStatus& status, const std::string& code,
                        int64_t elapsedMs) = 0;
};

class CollectorControl {
public:
    virtual ~CollectorControl() = default;
    // Collect this terminal as soon as a worker is free (after the running
    // collect, when one is running); false when the fleet has no such
    // terminal.
    virtual bool CollectNow(const std::string& terminal) = 0;
    virtual int BusyWorkers() const = 0;
    virtual int Workers() const = 0;
};

}  // namespace qzr::fleet

// qzr serve: every terminal of the fleet collected on its schedule into the
// store, by a bounded pool of workers, until SIGTERM or SIGINT.
#pragma once

#include "config.h"
#include "event_log.h"

namespace qzr::fleet {

struct ServeOptions {
    bool once = false;  // one round of every terminal, then exit
};

// The exit status: 0 after a clean stop (or, with once, when every terminal
// was collected), 1 otherwise.
int Serve(const FleetConfig& config, const ServeOptions& options, EventLog& log);

// qzr watch: the records the service stores, as JSON lines, from the end of
// the store on (or after `after`), until stopped or `limit` were printed.
int Watch(const FleetConfig& config, int64_t after, int64_t limit, std::ostream& out, EventLog& log);

}  // namespace qzr::fleet

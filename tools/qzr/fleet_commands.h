// serve and watch: the fleet service's commands.
#pragma once

#include <cstdint>
#include <string>

#include "cli.h"

namespace CLI {
class App;
}

namespace qzr::cli {

struct FleetArgs {
    std::string config;
    std::string logFormat = "text";
    bool once = false;
    int64_t after = -1;  // watch: from this record id on; -1 the end of the store
    int64_t limit = 0;   // watch: stop after this many; 0 never
};

void AddServeOptions(CLI::App* command, FleetArgs& args);
void AddWatchOptions(CLI::App* command, FleetArgs& args);
// Both return the exit status; a bad fleet file throws.
int RunServe(Console& console, const FleetArgs& args);
int RunWatch(Console& console, const FleetArgs& args);

}  // namespace qzr::cli

/*
 * Sets up the options of the serve and watch commands and runs them on a fleet file. The Add
 * functions tie each option to a field of FleetArgs, so the arguments must have been parsed before
 * RunServe or RunWatch reads them. Both then load the configuration, send events to the error
 * stream and return the status of the fleet call that does the work.
 */
#include <curl/curl.h>
#include <CLI/CLI.hpp>

#include "config.h"
#include "event_log.h"
#include "fleet_commands.h"
#include "service.h"

namespace qzr::cli {
namespace {

// Any value but "json" gives text, so a format left unset needs no case of its own.
fleet::EventLog::Format LogFormat(const FleetArgs& args) {
    return args.logFormat == "json" ? fleet::EventLog::Format::Json : fleet::EventLog::Format::Text;
}

}  // namespace

void AddServeOptions(CLI::App* command, FleetArgs& args) {
    command->add_option("--config", args.config, "the fleet file (TOML; see docs/collector.md)")->required();
    command->add_option("--log-format", args.logFormat, "text (the default) or json, one line per event")
        ->check(CLI::IsMember({"text", "json"}));
    command->add_flag("--once", args.once, "collect every terminal once, then exit (1 if any failed)");
}

void AddWatchOptions(CLI::App* command, FleetArgs& args) {
    command->add_option("--config", args.config, "the fleet file whose store to watch")->required();
    command->add_option("--after", args.after, "start after this record id (0: every record)")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--limit", args.limit, "exit after this many records")->check(CLI::NonNegativeNumber);
    command->add_option("--log-format", args.logFormat, "text (the default) or json, for errors")
        ->check(CLI::IsMember({"text", "json"}));
}

int RunServe(Console& console, const FleetArgs& args) {
    const fleet::FleetConfig config = fleet::LoadConfig(args.config);
    // Once, before any thread starts.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    fleet::EventLog log(console.err, LogFormat(args));
    fleet::ServeOptions options;
    options.once = args.once;
    // The status is kept in a variable so that curl can be cleaned up after Serve has returned and
    // before this function does.
    const int status = fleet::Serve(config, options, log);
    curl_global_cleanup();
    return status;
}

// Records go to the output stream and events to the error stream, so the records can be piped on
// without log lines among them.
int RunWatch(Console& console, const FleetArgs& args) {
    const fleet::FleetConfig config = fleet::LoadConfig(args.config);
    fleet::EventLog log(console.err, LogFormat(args));
    return fleet::Watch(config, args.after, args.limit, console.out, log);
}

}  // namespace qzr::cli

// The store's answers to the HTTP API: written once for SQLite and
// PostgreSQL, every value bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "store.h"

namespace qzr::fleet {

constexpr int kHoursInSparkline = 24;

struct TerminalCounts {
    int64_t stored = 0;
    int64_t today = 0;                                                       // records of the terminal's own local date
    std::vector<int64_t> perHour = std::vector<int64_t>(kHoursInSparkline);  // punches, oldest hour first
};

// For each configured terminal; `now` decides "today" and the last 24 hours.
std::map<std::string, TerminalCounts> CountRecords(FleetStore& store, const std::vector<TerminalConfig>& terminals,
                                                   std::chrono::system_clock::time_point now);

// Every terminal's status row in one query.
std::map<std::string, TerminalStatus> AllStatus(FleetStore& store);

struct RecordFilter {
    std::optional<std::string> terminal;
    std::optional<std::string> log;                 // attendance or management
    std::optional<std::string> sinceUtc, untilUtc;  // "…Z" text; since inclusive, until not
    int64_t afterId = 0;
    int limit = 100;
};

// In the order the records were stored (by id); `more` tells whether more
// matched past the limit.
std::vector<StoredRecord> FindRecords(FleetStore& store, const RecordFilter& filter, bool& more);

}  // namespace qzr::fleet

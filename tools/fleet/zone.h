// Terminal clocks keep local time with no zone; the service knows each
// terminal's IANA zone and turns its times into instants.
#pragma once

#include <cstdint>
#include <string>

namespace qzr::fleet {

struct Instant {
    std::string local;          // as the terminal reported it: "2024-05-07T08:00:00"
    int32_t offsetSeconds = 0;  // east of UTC, at that time in that zone
    std::string utc;            // "2024-05-07T06:00:00Z"
    bool valid = false;         // false: the time is no date (local holds "invalid")
};

// A local time that a change of clocks made twice is taken the first time;
// one that it skipped, with the offset from before the change.
Instant TerminalInstant(double oleLocal, const std::string& zone);
// "2024-05-07T08:00:00+02:00"
std::string WithOffset(const std::string& local, int32_t offsetSeconds);
// Now as an OLE date in the zone's local time, to the second.
double ZoneNow(const std::string& zone);
// Now in UTC: "2026-12-24T07:00:00.123Z" with milliseconds when asked.
std::string UtcNow(bool millis = false);
// Milliseconds since 1970 (the host's clock).
int64_t EpochMillis();
std::string UtcFromEpochMillis(int64_t ms);

}  // namespace qzr::fleet

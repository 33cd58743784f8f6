/*
 * Converts between a terminal's OLE local time, a named zone and UTC text. TerminalInstant turns
 * the OLE date into calendar fields, looks up the zone's offset at that local time and subtracts
 * it; ZoneNow goes the other way from the host's clock. The UTC texts share UtcText, which works
 * in whole seconds.
 */
#include "zone.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include "ole_date.h"

namespace qzr::fleet {
namespace {

using std::chrono::seconds;

date::local_seconds LocalSeconds(const cli::DateTime& t) {
    return date::local_days{date::year{t.year} / t.month / t.day} + std::chrono::hours(t.hour) +
           std::chrono::minutes(t.minute) + seconds(t.second);
}

std::string UtcText(date::sys_seconds t) { return date::format("%Y-%m-%dT%H:%M:%SZ", t); }

}  // namespace

Instant TerminalInstant(double oleLocal, const std::string& zone) {
    Instant out;
    const std::optional<cli::DateTime> fields = cli::FromOleDate(oleLocal);
    if (!fields) {
        out.local = "invalid";
        return out;
    }
    out.local = cli::IsoText(*fields);
    const date::local_seconds local = LocalSeconds(*fields);
    const date::time_zone* tz = date::locate_zone(zone);
    // A time the clocks skipped is read with the offset before the change,
    // as the terminal's clock, not yet moved on, meant it.
    const date::local_info info = tz->get_info(local);
    // For a local time that exists once, first holds the one offset in force. For one that occurs
    // twice or was skipped, it holds the offset before the change. 08:00 at +02:00 gives 06:00Z
    // and 7200.
    const date::sys_seconds utc{local.time_since_epoch() - info.first.offset};
    out.offsetSeconds = static_cast<int32_t>((local.time_since_epoch() - utc.time_since_epoch()).count());
    out.utc = UtcText(utc);
    out.valid = true;
    return out;
}

std::string WithOffset(const std::string& local, int32_t offsetSeconds) {
    const int32_t magnitude = std::abs(offsetSeconds);
    // Old local mean times can have offsets with seconds: 1172 gives +00:19:32, while 19800 gives
    // +05:30. The sign comes from the whole offset, since the hours alone would lose it for -1800,
    // which is -00:30.
    if (offsetSeconds % 60 != 0)
        return fmt::format("{}{}{:02}:{:02}:{:02}", local, offsetSeconds < 0 ? '-' : '+', magnitude / 3600,
                           magnitude / 60 % 60, magnitude % 60);
    return fmt::format("{}{}{:02}:{:02}", local, offsetSeconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
}

double ZoneNow(const std::string& zone) {
    const auto now = date::floor<seconds>(std::chrono::system_clock::now());
    const date::local_seconds local = date::locate_zone(zone)->to_local(now);
    const date::local_days day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<seconds> time{local - day};
    cli::DateTime t{int(ymd.year()),           int(unsigned(ymd.month())),  int(unsigned(ymd.day())),
                    int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count())};
    return cli::ToOleDate(t).value_or(0.0);
}

int64_t EpochMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string UtcFromEpochMillis(int64_t ms) { return UtcText(date::sys_seconds{seconds(ms / 1000)}); }

std::string UtcNow(bool millis) {
    const int64_t ms = EpochMillis();
    if (!millis) return UtcFromEpochMillis(ms);
    const std::string whole = UtcFromEpochMillis(ms);
    // Both parts come from one clock reading, so they agree. The final Z is cut off and put back
    // after the fraction: 1500 ms gives 1970-01-01T00:00:01.500Z.
    return fmt::format("{}.{:03}Z", whole.substr(0, whole.size() - 1), ms % 1000);
}

}  // namespace qzr::fleet

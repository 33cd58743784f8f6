/*
 * Builds the SQL reads behind the HTTP answers and shapes their rows into structs, keyed by
 * terminal name where there is one per terminal. Counting takes one query over all records and one
 * over a recent window, whose groups are sorted into days and hours in memory. Paging walks the
 * record ids upward, so a caller passes the last id it saw to get the next page. Nothing is
 * cached, and exceptions from the store pass through.
 */
#include "http_queries.h"

#include <date/tz.h>
#include <fmt/format.h>

namespace qzr::fleet {
namespace {

// The UTC hour as "2024-05-07T06", the same 13 characters that the query cuts from utc_time, so
// the two can be compared as text.
std::string HourKey(std::chrono::system_clock::time_point t) {
    return date::format("%Y-%m-%dT%H", std::chrono::time_point_cast<std::chrono::seconds>(t));
}

std::string LocalDate(const std::string& zone, std::chrono::system_clock::time_point now) {
    try {
        const auto local = date::make_zoned(zone, std::chrono::time_point_cast<std::chrono::seconds>(now));
        return date::format("%Y-%m-%d", local.get_local_time());
    } catch (const std::exception&) {
        // A zone that cannot be resolved falls back to the UTC date instead of failing the whole
        // count.
        return date::format("%Y-%m-%d", std::chrono::time_point_cast<std::chrono::seconds>(now));
    }
}

}  // namespace

std::map<std::string, TerminalCounts> CountRecords(FleetStore& store, const std::vector<TerminalConfig>& terminals,
                                                   std::chrono::system_clock::time_point now) {
    std::map<std::string, TerminalCounts> out;
    std::map<std::string, std::string> today;
    for (const TerminalConfig& t : terminals) {
        // Creates a zeroed entry, so each configured terminal is in the result even without
        // records; callers rely on this when they use at().
        out[t.name];
        today[t.name] = LocalDate(t.zone, now);
    }
    for (const SqlRow& row : store.Query("SELECT terminal, COUNT(*) FROM records GROUP BY terminal").rows) {
        auto it = out.find(row[0].value_or(""));
        if (it != out.end()) it->second.stored = std::stoll(row[1].value_or("0"));
    }
    // Any zone's today began within the last 38 hours (UTC-12 to UTC+14).
    const std::string from = HourKey(now - std::chrono::hours(38)) + ":00:00Z";
    // Index 23 is the current, still unfinished hour and index 0 the one 23 hours earlier: at
    // 12:30 UTC they are 12:00 today and 13:00 yesterday.
    std::map<std::string, int> hourIndex;
    for (int h = 0; h < kHoursInSparkline; ++h)
        hourIndex[HourKey(now - std::chrono::hours(kHoursInSparkline - 1 - h))] = h;
    // Terminal by terminal, as the index by instant runs.
    const SqlResult r = store.Query(
        "SELECT terminal, substr(local_time, 1, 10), substr(utc_time, 1, 13), log, COUNT(*) FROM records "
        "WHERE terminal IN (SELECT name FROM terminals) AND utc_time >= $1 AND utc_time <> 'invalid' "
        "GROUP BY 1, 2, 3, 4",
        {from});
    for (size_t i = 0; i < r.rows.size(); ++i) {
        auto it = out.find(r.rows[i][0].value_or(""));
        if (it == out.end()) continue;
        const int64_t n = r.Int(i, 4);
        // A group can count towards both figures, or neither: "today" takes both logs by local
        // date, the hourly row takes attendance alone by UTC hour.
        if (r.rows[i][1].value_or("") == today[it->first]) it->second.today += n;
        auto hour = hourIndex.find(r.rows[i][2].value_or(""));
        if (hour != hourIndex.end() && r.rows[i][3].value_or("") == "attendance") it->second.perHour[hour->second] += n;
    }
    return out;
}

std::map<std::string, TerminalStatus> AllStatus(FleetStore& store) {
    const SqlResult r = store.Query(
        "SELECT name, last_success, last_error, last_error_code, consecutive_failures, next_attempt_ms, "
        "drift_seconds, records_on_terminal FROM terminals");
    std::map<std::string, TerminalStatus> out;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const SqlRow& row = r.rows[i];
        TerminalStatus& s = out[row[0].value_or("")];
        s.lastSuccess = row[1];
        s.lastError = row[2];
        s.lastErrorCode = row[3];
        s.consecutiveFailures = r.Int(i, 4);
        s.nextAttemptMs = r.Int(i, 5);
        // NULL leaves the optional unset, which keeps "unknown" apart from a real zero.
        if (row[6]) s.driftSeconds = r.Int(i, 6);
        if (row[7]) s.recordsOnTerminal = r.Int(i, 7);
    }
    return out;
}

std::vector<StoredRecord> FindRecords(FleetStore& store, const RecordFilter& f, bool& more) {
    std::string sql = std::string("SELECT ") + kRecordColumns + " FROM records WHERE id > $1";
    std::vector<SqlValue> params{f.afterId};
    auto where = [&](const char* clause, const std::string& value) {
        // The value goes in first, so params.size() is already its placeholder number. With a
        // terminal and a start time the clauses use $2 and $3, and the limit $4.
        params.emplace_back(value);
        sql += fmt::format(" AND {} ${}", clause, params.size());
    };
    if (f.terminal) where("terminal =", *f.terminal);
    if (f.log) where("log =", *f.log);
    // As text, "invalid" sorts after any digit and would pass the >= test. Without a time filter
    // such records are returned.
    if (f.sinceUtc || f.untilUtc) sql += " AND utc_time <> 'invalid'";
    if (f.sinceUtc) where("utc_time >=", *f.sinceUtc);
    if (f.untilUtc) where("utc_time <", *f.untilUtc);
    // One row more than asked for, 101 for a limit of 100: the extra row is not returned, it only
    // sets `more`. Widening first keeps the addition from overflowing an int.
    params.emplace_back(int64_t{f.limit} + 1);
    sql += fmt::format(" ORDER BY id LIMIT ${}", params.size());
    const SqlResult r = store.Query(sql, params);
    std::vector<StoredRecord> out;
    for (size_t i = 0; i < r.rows.size() && out.size() < static_cast<size_t>(f.limit); ++i)
        out.push_back(RecordFromRow(r, i));
    more = r.rows.size() > static_cast<size_t>(f.limit);
    return out;
}

}  // namespace qzr::fleet

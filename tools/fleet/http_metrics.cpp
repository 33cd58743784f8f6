/*
 * Gathers counts and durations as events come in and renders them, with the state the caller
 * passes, as Prometheus text. Collected, Failed, StoreLatency and Request update the counters and
 * histograms under one mutex, and Render takes the same mutex before it reads them. Gauges come
 * from Render's arguments and are not kept here. The counters live in memory, so they start again
 * from zero with the process.
 */
#include "http_metrics.h"

#include <algorithm>
#include <cstdio>

#include <date/date.h>
#include <fmt/format.h>

namespace qzr::fleet {
namespace {

// Prometheus wants +Inf, and shortest round-trip text for the rest.
std::string Number(double v) { return fmt::format("{}", v); }

// Called once per metric name, ahead of its samples; the two lines appear even when no sample
// follows.
void Head(std::string& out, const char* name, const char* type, const char* help) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

std::string TerminalLabel(const std::string& name) { return "terminal=\"" + LabelValue(name) + "\""; }

// "2024-05-07T06:00:00Z" as seconds since 1970; nothing for other text.
bool EpochSeconds(const std::string& utc, double& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char z = 0;
    // Seven conversions must succeed, the last being the character after the seconds, so text that
    // stops early or has an offset in place of Z is refused.
    if (std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &z) != 7 || z != 'Z')
        return false;
    const date::year_month_day day{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                   date::day{static_cast<unsigned>(d)}};
    // Refuses days the calendar does not have, such as 2023-02-30, before they are turned into a
    // day count.
    if (!day.ok()) return false;
    // sys_days counts whole days since 1970: "1970-01-02T01:00:00Z" is 1 * 86400 + 3600 = 90000.
    out = static_cast<double>(date::sys_days{day}.time_since_epoch().count()) * 86400.0 + h * 3600 + mi * 60 + sec;
    return true;
}

}  // namespace

void Histogram::Observe(double value) {
    // Finds the first bound that is not less than the value, so a value equal to a bound belongs
    // to that bucket, as `le` means. With bounds 1, 5 and 10, the value 5 gives index 1 and 12
    // gives index 3, past the last bound. The bounds must be in ascending order.
    const size_t at = static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin());
    if (at < counts_.size()) ++counts_[at];
    ++count_;
    sum_ += value;
}

// Observe counts a value in one bucket, but Prometheus buckets are cumulative, so the sum is built
// here. Counts of 2, 3 and 1 with a total of 7 print as 2, 5, 6 and then 7 for +Inf, which takes
// in values above the last bound.
void Histogram::Write(std::string& out, const std::string& name, const std::string& labels) const {
    const std::string sep = labels.empty() ? "" : ",";
    uint64_t running = 0;
    for (size_t i = 0; i < bounds_.size(); ++i) {
        running += counts_[i];
        out += fmt::format("{}_bucket{{{}{}le=\"{}\"}} {}\n", name, labels, sep, Number(bounds_[i]), running);
    }
    out += fmt::format("{}_bucket{{{}{}le=\"+Inf\"}} {}\n", name, labels, sep, count_);
    // Without labels the sum and count lines carry no braces at all, while bucket lines always
    // have them for `le`.
    const std::string braces = labels.empty() ? "" : "{" + labels + "}";
    out += fmt::format("{}_sum{} {}\n{}_count{} {}\n", name, braces, Number(sum_), name, braces, count_);
}

// A raw quote or newline would end the label value early and spoil the text for the scraper. A
// backslash is doubled so that it is not read as the start of an escape.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void FleetMetrics::Collected(const std::string& terminal, int64_t added, int64_t elapsedMs) {
    std::lock_guard<std::mutex> guard(lock_);
    PerTerminal& t = terminals_[terminal];
    // A negative count is taken as 0; cast to unsigned it would become a huge number, and a
    // counter must not go down.
    t.stored += static_cast<uint64_t>(std::max<int64_t>(added, 0));
    t.duration.Observe(elapsedMs / 1000.0);
}

void FleetMetrics::Failed(const std::string& terminal, const std::string& code, int64_t elapsedMs) {
    std::lock_guard<std::mutex> guard(lock_);
    // The entry is created at the first event of either kind, so a terminal that has only failed
    // also has one, with nothing stored.
    PerTerminal& t = terminals_[terminal];
    ++t.errors[code];
    t.duration.Observe(elapsedMs / 1000.0);
}

void FleetMetrics::StoreLatency(double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    storeLatency_.Observe(seconds);
}

void FleetMetrics::Request(int status) {
    std::lock_guard<std::mutex> guard(lock_);
    ++requests_[status];
}

std::string FleetMetrics::Render(const std::vector<Terminal>& terminals, int busyWorkers, int workers,
                                 size_t queuedWrites, int eventStreams) const {
    std::string out;
    // A terminal never collected reads 0, and so does one whose last success was followed by a
    // failure.
    Head(out, "qzr_terminal_up", "gauge", "1 when the terminal's last collect succeeded, else 0.");
    for (const Terminal& t : terminals)
        out += fmt::format("qzr_terminal_up{{{}}} {}\n", TerminalLabel(t.name),
                           t.status.lastSuccess && t.status.consecutiveFailures == 0 ? 1 : 0);
    Head(out, "qzr_terminal_last_success_timestamp_seconds", "gauge",
         "When the terminal was last collected, in seconds since 1970 (absent before the first).");
    for (const Terminal& t : terminals) {
        double at = 0;
        // A missing or unreadable time leaves the sample out, since a 0 would read as 1970.
        if (t.status.lastSuccess && EpochSeconds(*t.status.lastSuccess, at))
            out += fmt::format("qzr_terminal_last_success_timestamp_seconds{{{}}} {}\n", TerminalLabel(t.name),
                               Number(at));
    }
    Head(out, "qzr_terminal_consecutive_failures_count", "gauge", "Collects that failed in a row.");
    for (const Terminal& t : terminals)
        out += fmt::format("qzr_terminal_consecutive_failures_count{{{}}} {}\n", TerminalLabel(t.name),
                           t.status.consecutiveFailures);
    Head(out, "qzr_terminal_clock_drift_seconds", "gauge",
         "The terminal's clock minus the true local time of its zone, at the last collect.");
    for (const Terminal& t : terminals)
        if (t.status.driftSeconds)
            out += fmt::format("qzr_terminal_clock_drift_seconds{{{}}} {}\n", TerminalLabel(t.name),
                               *t.status.driftSeconds);

    // Taken after the gauges, which need the arguments alone, and held to the end, so the counters
    // and histograms below belong to one moment.
    std::lock_guard<std::mutex> guard(lock_);
    Head(out, "qzr_records_stored_total", "counter", "New records this collector stored, since it started.");
    for (const Terminal& t : terminals) {
        // Looked up with find, as operator[] would add an entry and cannot be used in a const
        // method. A terminal without events still prints 0 here, so its series exists before the
        // first record.
        auto it = terminals_.find(t.name);
        out += fmt::format("qzr_records_stored_total{{{}}} {}\n", TerminalLabel(t.name),
                           it == terminals_.end() ? 0 : it->second.stored);
    }
    Head(out, "qzr_collect_errors_total", "counter", "Failed collects by the name of their error code.");
    for (const Terminal& t : terminals) {
        auto it = terminals_.find(t.name);
        // Error series appear with the first failure of each code; until then there is no code to
        // label them with.
        if (it == terminals_.end()) continue;
        for (const auto& [code, n] : it->second.errors)
            out += fmt::format("qzr_collect_errors_total{{{},code=\"{}\"}} {}\n", TerminalLabel(t.name),
                               LabelValue(code), n);
    }
    Head(out, "qzr_collect_duration_seconds", "histogram", "How long each collect took, failed ones included.");
    for (const Terminal& t : terminals) {
        auto it = terminals_.find(t.name);
        if (it != terminals_.end())
            it->second.duration.Write(out, "qzr_collect_duration_seconds", TerminalLabel(t.name));
    }
    Head(out, "qzr_pool_busy_workers", "gauge", "Workers collecting or reading a terminal now.");
    out += fmt::format("qzr_pool_busy_workers {}\n", busyWorkers);
    Head(out, "qzr_pool_size_workers", "gauge", "Workers in the pool.");
    out += fmt::format("qzr_pool_size_workers {}\n", workers);
    Head(out, "qzr_store_latency_seconds", "histogram", "How long each use of the store took, waiting included.");
    storeLatency_.Write(out, "qzr_store_latency_seconds", "");
    Head(out, "qzr_store_queued_writes", "gauge", "Writes waiting for the store's writer.");
    out += fmt::format("qzr_store_queued_writes {}\n", queuedWrites);
    Head(out, "qzr_http_event_streams_count", "gauge", "Open /api/events streams.");
    out += fmt::format("qzr_http_event_streams_count {}\n", eventStreams);
    Head(out, "qzr_http_requests_total", "counter", "HTTP requests answered, by status.");
    // Lists just the statuses counted so far, so a status never answered has no line.
    for (const auto& [status, n] : requests_)
        out += fmt::format("qzr_http_requests_total{{status=\"{}\"}} {}\n", status, n);
    return out;
}

}  // namespace qzr::fleet

#include "ole_date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

#include "platform/civil_days.h"

namespace qzr::cli {
namespace {

constexpr long kSecondsPerDay = 86400;

using civil::CivilFromDays;
using civil::DaysFromCivil;
using civil::DaysInMonth;
}  // namespace

std::optional<DateTime> FromOleDate(double date) {
    if (!(date > -657435.0 && date < 2958466.0)) return std::nullopt;  // also refuses NaN
    // Before the epoch the whole part counts days back while the fraction
    // still runs forward through the day.
    const double whole = std::trunc(date);
    long days = static_cast<long>(whole);
    long seconds = std::lround(std::fabs(date - whole) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        days += date < 0.0 ? -1 : 1;
    }
    DateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    if (t.year < 100 || t.year > 9999) return std::nullopt;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    return t;
}

std::optional<double> ToOleDate(const DateTime& t) {
    if (t.year < 100 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59)
        return std::nullopt;
    const double days = static_cast<double>(DaysFromCivil(t.year, t.month, t.day));
    const double time = (t.hour * 3600 + t.minute * 60 + t.second) / static_cast<double>(kSecondsPerDay);
    return days < 0.0 ? days - time : days + time;
}

std::string IsoText(const DateTime& t) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string IsoText(double date) {
    const std::optional<DateTime> t = FromOleDate(date);
    return t ? IsoText(*t) : "invalid";
}

std::optional<DateTime> ParseIso(const std::string& text) {
    DateTime t;
    char sep = 0;
    int used = 0;
    // Seconds may be left out.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &sep, &t.hour, &t.minute,
                    &t.second, &used) != 7 &&
        (t.second = 0, std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &t.year, &t.month, &t.day, &sep, &t.hour,
                                   &t.minute, &used) != 6))
        return std::nullopt;
    if (static_cast<size_t>(used) != text.size() || (sep != 'T' && sep != ' ')) return std::nullopt;
    if (!ToOleDate(t)) return std::nullopt;
    return t;
}

DateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second reads as the one before it.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
}

}  // namespace qzr::cli

/*
 * Converts between the library's day counts, calendar fields and ISO text. DateTime is the form in
 * the middle: FromOleDate and ParseIso produce it, IsoText and ShownTime print it, and ToOleDate
 * both converts it and serves as the check that its fields form a real date. ShownTime also reads
 * printUtc, a flag shared by the whole process, so PrintTimesInUtc has to run before the first
 * such text is made.
 */
#include "ole_date.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include <fmt/format.h>

#include "platform/civil_days.h"
#include "portable.h"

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
    // For -1.25 the whole part is -1 and the fraction 0.25, which gives 21600 seconds: 06:00 on
    // the day before the epoch, not 18:00 two days before it.
    long seconds = std::lround(std::fabs(date - whole) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        days += date < 0.0 ? -1 : 1;
    }
    DateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    // Rounding can carry a time past the last day: 2958465.999999 becomes midnight in the year
    // 10000 and is refused here.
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
    // The mirror of FromOleDate: 06:00 on day -1 is -1 - 0.25 = -1.25, where adding would give
    // -0.75, which reads back as 18:00 on day 0.
    return days < 0.0 ? days - time : days + time;
}

std::string IsoText(const DateTime& t) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string IsoText(double date) {
    const std::optional<DateTime> t = FromOleDate(date);
    return t ? IsoText(*t) : "invalid";
}

namespace {
std::tm Fields(const DateTime& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return fields;
}

// A leap second reads as the one before it.
DateTime FromFields(const std::tm& f) {
    return DateTime{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec > 59 ? 59 : f.tm_sec};
}

// "Z", "+02:00", "-0530" or "+02" at the end: the offset in seconds, and
// the text before it.
bool SplitOffset(const std::string& text, std::string& local, std::optional<long>& offset) {
    local = text;
    offset.reset();
    if (text.size() > 19 && (text.back() == 'Z' || text.back() == 'z')) {
        local = text.substr(0, text.size() - 1);
        offset = 0;
        return true;
    }
    const size_t sign = text.find_last_of("+-");
    // A date and time down to the minute takes 16 characters, so a sign before index 16 is one of
    // the date's hyphens and the text has no offset.
    if (sign == std::string::npos || sign < 16) return true;
    std::string digits = text.substr(sign + 1);
    if (digits.size() == 5 && digits[2] == ':') digits.erase(2, 1);
    if ((digits.size() != 2 && digits.size() != 4) || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long hours = std::stol(digits.substr(0, 2));
    const long minutes = digits.size() == 4 ? std::stol(digits.substr(2)) : 0;
    if (hours > 23 || minutes > 59) return false;
    // For "-0530" this is -(5 * 3600 + 30 * 60) = -19800.
    offset = (text[sign] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    local = text.substr(0, sign);
    return true;
}
}  // namespace

std::optional<DateTime> ParseIso(const std::string& whole) {
    std::string text;
    std::optional<long> offset;
    if (!SplitOffset(whole, text, offset)) return std::nullopt;
    DateTime t;
    char sep = 0;
    int used = 0;
    // Seconds may be left out.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &sep, &t.hour, &t.minute,
                    &t.second, &used) != 7 &&
        (t.second = 0, std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &t.year, &t.month, &t.day, &sep, &t.hour,
                                   &t.minute, &used) != 6))
        return std::nullopt;
    // %n left in `used` how far the match went, so trailing text fails here.
    if (static_cast<size_t>(used) != text.size() || (sep != 'T' && sep != ' ')) return std::nullopt;
    if (!ToOleDate(t)) return std::nullopt;
    if (!offset) return t;
    // A moment with an offset becomes the host's local time, which is what
    // the terminal keeps.
    std::tm fields = Fields(t);
    // An offset says how far local time is ahead of UTC, so it is subtracted: 07:08:09+02:00 minus
    // 7200 seconds is 05:08:09 UTC.
    const std::time_t at = FromUtcFields(fields) - *offset;
    std::tm local{};
    if (!LocalFields(at, local)) return std::nullopt;
    const DateTime moved = FromFields(local);
    // The shift can move the time out of the supported years, so it is checked again.
    if (!ToOleDate(moved)) return std::nullopt;
    return moved;
}

DateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    LocalFields(now, local);
    return FromFields(local);
}

namespace {
bool printUtc = false;
}  // namespace

void PrintTimesInUtc(bool utc) { printUtc = utc; }

std::string ShownTime(const DateTime& t) {
    std::tm fields = Fields(t);
    // -1 lets mktime find out whether summer time applies; the 0 that Fields leaves would state
    // that it does not.
    fields.tm_isdst = -1;
    const std::time_t at = std::mktime(&fields);
    if (at == static_cast<std::time_t>(-1)) return IsoText(t);
    std::tm utc{};
    if (!UtcFields(at, utc)) return IsoText(t);
    if (printUtc) return IsoText(FromFields(utc)) + "Z";
    // The offset of the local fields that mktime settled on (a time in a
    // gap moves on by the gap).
    const DateTime shown = FromFields(fields);
    // Local fields read as if they were UTC lie ahead of the true moment by the offset: 07:08:09
    // against 05:08:09 is 7200 seconds, printed as +02:00.
    const long offset = static_cast<long>(FromUtcFields(fields) - at);
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    return fmt::format("{}{}{:02}:{:02}", IsoText(shown), offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string ShownTime(double date) {
    const std::optional<DateTime> t = FromOleDate(date);
    return t ? ShownTime(*t) : "invalid";
}

}  // namespace qzr::cli

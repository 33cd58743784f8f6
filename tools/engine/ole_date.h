// OLE Automation dates, the form in which the library hands out times, to and
// from ISO 8601 text. The terminal's clock has no time zone, so neither has
// the text: "2024-05-06T07:08:09".
#pragma once

#include <optional>
#include <string>

namespace qzr::cli {

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Rounded to the nearest second; nothing outside the years 100 to 9999.
std::optional<DateTime> FromOleDate(double date);
// Nothing when the fields form no date and time.
std::optional<double> ToOleDate(const DateTime& fields);

std::string IsoText(const DateTime& fields);
// An OLE date as ISO text; "invalid" for a value that is no date.
std::string IsoText(double date);
// "YYYY-MM-DDTHH:MM[:SS]", a space allowed for the T, and an offset ("Z",
// "+02:00") after it, which turns the moment into the host's local time.
std::optional<DateTime> ParseIso(const std::string& text);

// The host's local time, to the second.
DateTime LocalNow();

// A terminal's time for a person or a program: the terminal keeps local
// time without a zone, which is taken as the host's, so the text carries
// the host's offset at that moment ("2024-05-06T07:08:09+02:00"), or, with
// printing in UTC on, the same moment in UTC ("2024-05-06T05:08:09Z").
std::string ShownTime(double date);
std::string ShownTime(const DateTime& local);
// Process-wide, set once from --utc before a command runs.
void PrintTimesInUtc(bool utc);

}  // namespace qzr::cli

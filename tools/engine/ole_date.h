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
// "YYYY-MM-DDTHH:MM[:SS]", a space allowed for the T.
std::optional<DateTime> ParseIso(const std::string& text);

// The host's local time, to the second.
DateTime LocalNow();

}  // namespace qzr::cli

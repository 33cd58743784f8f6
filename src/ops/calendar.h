// CalendarValue: an OLE Automation date with a validity flag, the form in
// which dates cross the exported boundary.
#pragma once

#include <cstdint>

namespace qzr {

struct CalendarValue {
    double value = 0.0;
    int32_t invalid = 0;  // 1 when the last conversion into it failed

    // Both return the new `invalid` status. The fields are taken as the
    // 16-bit words that the conversion uses.
    int32_t SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    int32_t SetDate(int32_t year, int32_t month, int32_t day);
    // -1 when the value is invalid or does not turn back into a date.
    int32_t Year() const;
    int32_t Month() const;
    int32_t Day() const;
};

}  // namespace qzr

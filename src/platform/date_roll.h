// The rolls of the OLE Automation conversion from calendar fields, written
// once: years 0-49 and 50-99 mean 2000-2049 and 1950-1999, and fields that
// overflow or fall below their range roll into the next unit (31 November is
// 1 December; hour 24 is the next day's midnight), and what lands outside
// the years 100 to 9999 is no date. Both builds take the
// fields through these steps, so that they agree whatever the system's own
// conversion would make of such a roll.
#pragma once

#include <cstdint>

#include "platform/civil_days.h"
#include "platform/platform.h"

namespace qzr::platform {

// Fields that need no roll, each in its range; false when the fields form no
// date at all.
inline bool RollDateFields(const DateFields& in, DateFields& out) {
    using civil::DaysInMonth;
    // The fields travel as 16-bit words; the conversion reads them signed.
    long year = static_cast<int16_t>(static_cast<uint16_t>(in.year));
    long month = static_cast<int16_t>(static_cast<uint16_t>(in.month));
    long day = static_cast<int16_t>(static_cast<uint16_t>(in.day));
    long hour = static_cast<int16_t>(static_cast<uint16_t>(in.hour));
    long minute = static_cast<int16_t>(static_cast<uint16_t>(in.minute));
    long second = static_cast<int16_t>(static_cast<uint16_t>(in.second));
    if (month > 12 || day > 31 || year < 0) return false;
    if (year > 9999) return false;
    if (year < 50)
        year += 2000;
    else if (year < 100)
        year += 1900;

    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    year += month / 12;
    month %= 12;
    if (month <= 0) {
        month += 12;
        --year;
    }
    while (day > DaysInMonth(year, static_cast<int>(month))) {
        day -= DaysInMonth(year, static_cast<int>(month));
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    if (second < 0) {
        second += 60;
        --minute;
    }
    if (minute < 0) {
        minute += 60;
        --hour;
    }
    if (hour < 0) {
        hour += 24;
        --day;
    }
    while (day <= 0) {
        if (--month <= 0) {
            month = 12;
            --year;
        }
        day += DaysInMonth(year, static_cast<int>(month));
    }
    // A roll past either end of the years 100 to 9999 forms no date.
    if (year < 100 || year > 9999) return false;
    out.year = static_cast<int>(year);
    out.month = static_cast<int>(month);
    out.day = static_cast<int>(day);
    out.hour = static_cast<int>(hour);
    out.minute = static_cast<int>(minute);
    out.second = static_cast<int>(second);
    return true;
}

}  // namespace qzr::platform

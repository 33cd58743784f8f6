/*
 * Converts between calendar fields and a stored date through the platform's conversion routines.
 * Setting a date records success or failure in the flag, and each getter checks that flag and then
 * unpacks the stored value afresh.
 */
#include "ops/calendar.h"

#include "platform/platform.h"

namespace qzr {
namespace {
// The member pointer picks the field, so the three getters share one failure path.
int32_t Field(const CalendarValue& c, int platform::DateFields::*field) {
    platform::DateFields f;
    if (c.invalid || !platform::DateToFields(c.value, f)) return -1;
    return f.*field;
}

// Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
int Word(int32_t v) { return static_cast<uint16_t>(v); }
}  // namespace

int32_t CalendarValue::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second) {
    platform::DateFields f;
    f.year = Word(year);
    f.month = Word(month);
    f.day = Word(day);
    f.hour = Word(hour);
    f.minute = Word(minute);
    f.second = Word(second);
    double v = 0.0;
    if (platform::FieldsToDate(f, v)) {
        value = v;
        invalid = 0;
    } else {
        // The earlier value stays in place, so only the flag tells that it is stale.
        invalid = 1;
    }
    return invalid;
}

int32_t CalendarValue::SetDate(int32_t year, int32_t month, int32_t day) {
    return SetDateTime(year, month, day, 0, 0, 0);
}

int32_t CalendarValue::Year() const { return Field(*this, &platform::DateFields::year); }
int32_t CalendarValue::Month() const { return Field(*this, &platform::DateFields::month); }
int32_t CalendarValue::Day() const { return Field(*this, &platform::DateFields::day); }

}  // namespace qzr

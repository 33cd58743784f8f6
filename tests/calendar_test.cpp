// The OLE Automation date rules, one table that must pass on every build: the
// POSIX conversion is our own, the Windows builds use the system's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ops/calendar.h"
#include "platform/platform.h"

namespace qzr {
namespace {

struct FieldsCase {
    int year, month, day, hour, minute, second;
    bool valid;
    double date;
};

const FieldsCase kFieldsToDate[] = {
    {1899, 12, 30, 0, 0, 0, true, 0.0},
    {1899, 12, 29, 0, 0, 0, true, -1.0},
    {1899, 12, 29, 6, 0, 0, true, -1.25},  // the time moves away from zero
    {1800, 1, 1, 18, 0, 0, true, -36522.75},
    {1900, 1, 1, 0, 0, 0, true, 2.0},
    {2024, 1, 1, 12, 0, 0, true, 45292.5},
    {2024, 2, 29, 0, 0, 0, true, 45351.0},
    {100, 1, 1, 0, 0, 0, true, -657434.0},
    {9999, 12, 31, 23, 59, 59, true, 2958465.0 + 86399.0 / 86400.0},
    {99, 1, 1, 0, 0, 0, true, 36161.0},  // two-digit years: 50-99 are 1950-1999
    {50, 1, 1, 0, 0, 0, true, 18264.0},
    {49, 1, 1, 0, 0, 0, true, 54424.0},  // and 0-49 are 2000-2049
    {0, 1, 1, 0, 0, 0, true, 36526.0},
    // Fields past their range roll into the next unit, backwards too.
    {2023, 2, 29, 0, 0, 0, true, 44986.0},
    {2024, 0, 1, 0, 0, 0, true, 45261.0},
    {2024, 1, 0, 0, 0, 0, true, 45291.0},
    {2024, 1, 1, 24, 0, 0, true, 45293.0},
    {2024, 1, 1, 0xFFFF, 0, 0, true, 45292.0 - 1.0 / 24.0},
    // A roll past either end of the years 100 to 9999 is no date: the
    // value would not turn back into fields.
    {9999, 12, 31, 24, 0, 0, false, 0.0},
    {100, 1, 0, 0, 0, 0, false, 0.0},
    {100, 0, 1, 0, 0, 0, false, 0.0},
    {100, 1, 1, 0xFFFF, 0, 0, false, 0.0},
    // 31 November is 1 December, whatever the system's conversion thinks.
    {2024, 11, 31, 0, 0, 0, true, 45627.0},
    {2024, 11, 30, 24, 0, 0, true, 45627.0},
    {2024, 13, 1, 0, 0, 0, false, 0.0},
    {2024, 1, 32, 0, 0, 0, false, 0.0},
    {10000, 1, 1, 0, 0, 0, false, 0.0},
    {0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, false, 0.0},
};

TEST(OleDate, FieldsToDate) {
    for (const FieldsCase& c : kFieldsToDate) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":"
                                          << c.minute << ":" << c.second);
        platform::DateFields f{c.year, c.month, c.day, c.hour, c.minute, c.second, 0};
        double date = 12345.0;
        ASSERT_EQ(platform::FieldsToDate(f, date), c.valid);
        if (c.valid) {
            EXPECT_NEAR(date, c.date, 1e-9);
        }
    }
}

struct DateCase {
    double date;
    bool valid;
    int year, month, day, hour, minute, second, dayOfWeek;
};

const DateCase kDateToFields[] = {
    {0.0, true, 1899, 12, 30, 0, 0, 0, 6},
    {-1.25, true, 1899, 12, 29, 6, 0, 0, 5},
    {-0.5, true, 1899, 12, 30, 12, 0, 0, 6},
    {-36522.75, true, 1800, 1, 1, 18, 0, 0, 3},
    {45292.5, true, 2024, 1, 1, 12, 0, 0, 1},
    {45292.5 + 0.4 / 86400.0, true, 2024, 1, 1, 12, 0, 0, 1},  // fractions of a second round
    {45292.5 + 0.6 / 86400.0, true, 2024, 1, 1, 12, 0, 1, 1},
    {45292.0 + 86399.6 / 86400.0, true, 2024, 1, 2, 0, 0, 0, 1},  // the weekday is the unrounded one
    {45292.0 + 1.0 / 3.0, true, 2024, 1, 1, 8, 0, 0, 1},
    {-657434.0, true, 100, 1, 1, 0, 0, 0, 5},
    {2958465.0 + 86399.0 / 86400.0, true, 9999, 12, 31, 23, 59, 59, 5},
    {2958466.0, false, 0, 0, 0, 0, 0, 0, 0},
    {-657435.0, false, 0, 0, 0, 0, 0, 0, 0},
    {std::numeric_limits<double>::quiet_NaN(), false, 0, 0, 0, 0, 0, 0, 0},
    {std::numeric_limits<double>::infinity(), false, 0, 0, 0, 0, 0, 0, 0},
};

TEST(OleDate, DateToFields) {
    for (const DateCase& c : kDateToFields) {
        SCOPED_TRACE(::testing::Message() << "date " << c.date);
        platform::DateFields f;
        ASSERT_EQ(platform::DateToFields(c.date, f), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(f.year, c.year);
        EXPECT_EQ(f.month, c.month);
        EXPECT_EQ(f.day, c.day);
        EXPECT_EQ(f.hour, c.hour);
        EXPECT_EQ(f.minute, c.minute);
        EXPECT_EQ(f.second, c.second);
        EXPECT_EQ(f.dayOfWeek, c.dayOfWeek);
    }
}

TEST(CalendarValueTest, KeepsItsValueAndReportsInvalidFields) {
    CalendarValue c;
    EXPECT_EQ(c.SetDateTime(2024, 5, 6, 7, 8, 9), 0);
    EXPECT_EQ(c.Year(), 2024);
    EXPECT_EQ(c.Month(), 5);
    EXPECT_EQ(c.Day(), 6);
    double before = c.value;
    EXPECT_EQ(c.SetDate(2024, 13, 1), 1);
    EXPECT_EQ(c.invalid, 1);
    EXPECT_EQ(c.value, before);
    EXPECT_EQ(c.Year(), -1);
    EXPECT_EQ(c.Month(), -1);
    EXPECT_EQ(c.Day(), -1);
    EXPECT_EQ(c.SetDate(2024, 2, 29), 0);
    EXPECT_EQ(c.value, 45351.0);
}

}  // namespace
}  // namespace qzr

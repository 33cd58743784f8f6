// OLE Automation date conversion, written to the rules of the system's own:
// day 0 is 30 December 1899, the fraction is the time of day and moves away
// from zero on negative dates, years 0-49 and 50-99 mean 2000-2049 and
// 1950-1999, fields that overflow roll into the next unit (platform/
// date_roll.h), and a value turns back into fields rounded to the nearest
// second.
#include <cmath>

#include "platform/civil_days.h"
#include "platform/date_roll.h"
#include "platform/platform.h"

namespace qzr::platform {
namespace {
constexpr double kFirstDay = -657434.0;  // 1 January 100
constexpr double kLastDay = 2958465.0;   // 31 December 9999

using civil::CivilFromDays;
using civil::DaysFromCivil;
}  // namespace

bool FieldsToDate(const DateFields& in, double& date) {
    DateFields f;
    if (!RollDateFields(in, f)) return false;
    double value = static_cast<double>(DaysFromCivil(f.year, f.month, f.day));
    const double sign = value < 0.0 ? -1.0 : 1.0;
    value += f.hour / 24.0 * sign;
    value += f.minute / 1440.0 * sign;
    value += f.second / 86400.0 * sign;
    date = value;
    return true;
}

bool DateToFields(double date, DateFields& out) {
    if (!(date > kFirstDay - 1.0 && date < kLastDay + 1.0)) return false;  // also refuses NaN
    double whole = date < 0.0 ? std::ceil(date) : std::floor(date);
    // A hair of slack against fractions that fall just short of a second.
    double time = std::fabs(date - whole) + 0.00000000001;
    if (time >= 1.0) time -= 0.00000000001;

    long days = static_cast<long>(whole);
    // The day of the week is that of the value before it rounds, as the
    // system's conversion gives it.
    long dow = (days + 6) % 7;  // 30 December 1899 was a Saturday
    if (dow < 0) dow += 7;
    int y, m, d;
    CivilFromDays(days, y, m, d);

    time *= 24.0;
    int hour = static_cast<int>(time);
    time = (time - hour) * 60.0;
    int minute = static_cast<int>(time);
    time = (time - minute) * 60.0;
    int second = static_cast<int>(time);
    time -= second;
    if (time > 0.5) {
        if (++second == 60) {
            second = 0;
            if (++minute == 60) {
                minute = 0;
                if (++hour == 24) {
                    hour = 0;
                    ++days;
                    CivilFromDays(days, y, m, d);
                }
            }
        }
    }
    out.year = y;
    out.month = m;
    out.day = d;
    out.hour = hour;
    out.minute = minute;
    out.second = second;
    out.dayOfWeek = static_cast<int>(dow);
    return true;
}

}  // namespace qzr::platform

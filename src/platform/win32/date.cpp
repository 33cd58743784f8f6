// OLE Automation date conversion through the system's own.
#include <windows.h>

#include <oleauto.h>

#include <cmath>

#include "platform/date_roll.h"
#include "platform/platform.h"
#include "platform/win32/system_time.h"

namespace qzr::platform {

bool FieldsToDate(const DateFields& in, double& date) {
    // The system's own rolls differ between versions (wine's turns 31
    // November into 1 January of the next year), so the system gets fields
    // that need none.
    DateFields rolled;
    if (!RollDateFields(in, rolled)) return false;
    SYSTEMTIME st = ToSystemTime(rolled);
    double v = 0.0;
    if (!SystemTimeToVariantTime(&st, &v)) return false;
    date = v;
    return true;
}

bool DateToFields(double date, DateFields& out) {
    // The system's conversion takes NaN for a date and makes fields up.
    if (std::isnan(date)) return false;
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) return false;
    out = FromSystemTime(st);
    return true;
}

}  // namespace qzr::platform

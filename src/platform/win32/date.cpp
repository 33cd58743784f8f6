// OLE Automation date conversion through the system's own.
#include <windows.h>

#include <oleauto.h>

#include <cmath>

#include "platform/platform.h"

namespace qzr::platform {

bool FieldsToDate(const DateFields& in, double& date) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(in.year);
    st.wMonth = static_cast<WORD>(in.month);
    st.wDay = static_cast<WORD>(in.day);
    st.wHour = static_cast<WORD>(in.hour);
    st.wMinute = static_cast<WORD>(in.minute);
    st.wSecond = static_cast<WORD>(in.second);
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
    out.year = st.wYear;
    out.month = st.wMonth;
    out.day = st.wDay;
    out.hour = st.wHour;
    out.minute = st.wMinute;
    out.second = st.wSecond;
    out.dayOfWeek = st.wDayOfWeek;
    return true;
}

}  // namespace qzr::platform

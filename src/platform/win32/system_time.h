// SYSTEMTIME and our calendar fields, both ways.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace qzr::platform {

// The milliseconds are dropped. The day of the week counts from 0 for Sunday, as Windows gives it.
inline DateFields FromSystemTime(const SYSTEMTIME& st) {
    DateFields f;
    f.year = st.wYear;
    f.month = st.wMonth;
    f.day = st.wDay;
    f.hour = st.wHour;
    f.minute = st.wMinute;
    f.second = st.wSecond;
    f.dayOfWeek = st.wDayOfWeek;
    return f;
}

// Milliseconds and day of the week stay 0, so a dayOfWeek from FromSystemTime is lost on the way
// back.
inline SYSTEMTIME ToSystemTime(const DateFields& f) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(f.year);
    st.wMonth = static_cast<WORD>(f.month);
    st.wDay = static_cast<WORD>(f.day);
    st.wHour = static_cast<WORD>(f.hour);
    st.wMinute = static_cast<WORD>(f.minute);
    st.wSecond = static_cast<WORD>(f.second);
    return st;
}

}  // namespace qzr::platform

#include <windows.h>

#include "platform/platform.h"

namespace qzr::platform {

DateFields SystemLocalNow() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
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

void SystemSleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace qzr::platform

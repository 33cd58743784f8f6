/*
 * Gives the local time and the sleep from Win32, with SYSTEMTIME turned into the library's
 * DateFields.
 */
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/system_time.h"

namespace qzr::platform {

DateFields SystemLocalNow() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return FromSystemTime(st);
}

void SystemSleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace qzr::platform

// Local time and pause from the C library.
#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace qzr::platform {

DateFields SystemLocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateFields f;
    // The C library counts years from 1900 and months from 0, so a tm_year of 124 and a tm_mon of
    // 0 become 2024 and 1.
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hour = local.tm_hour;
    f.minute = local.tm_min;
    f.second = local.tm_sec;
    f.dayOfWeek = local.tm_wday;
    return f;
}

void SystemSleepMs(uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the unslept rest back into `left`, so the next turn waits
    // only for that.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

}  // namespace qzr::platform

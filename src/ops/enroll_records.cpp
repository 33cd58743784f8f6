/*
 * Turns backup values into decimal text and back, reading null as 0.
 */
#include "ops/enroll_records.h"

#include <limits>

namespace qzr::enroll {

int32_t ParseDecimalText(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Counted in 64 bits and stopped at the limit, so no digit run overflows.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > kLimit) magnitude = kLimit;
    }
    // The limit is 2147483648, one above the largest int32_t, so "-2147483648" is kept exactly,
    // while the same digits without a sign give 2147483647.
    if (negative) return static_cast<int32_t>(-magnitude);
    return static_cast<int32_t>(magnitude < kLimit ? magnitude : kLimit - 1);
}

std::string DecimalText(int32_t value) { return std::to_string(value); }

}  // namespace qzr::enroll

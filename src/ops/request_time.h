// The request date-time word: the minute that a recorded-file or log-photo
// request asks for, sent to the terminal in the second reply word.
#pragma once

#include <cstdint>

namespace qzr::ops {

// Year in bits 0-11 (the whole year), month 12-15, day 16-20, hour 21-25,
// minute 26-31; each field keeps only its low bits.
inline uint32_t RequestDateTimeWord(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
    return (static_cast<uint32_t>(year) & 0xFFFu) | ((static_cast<uint32_t>(month) & 0xFu) << 12) |
           ((static_cast<uint32_t>(day) & 0x1Fu) << 16) | ((static_cast<uint32_t>(hour) & 0x1Fu) << 21) |
           ((static_cast<uint32_t>(minute) & 0x3Fu) << 26);
}

}  // namespace qzr::ops

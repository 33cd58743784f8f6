// Log records laid out byte by byte, as a terminal sends them, and what the
// walk hands out for them.
#pragma once

#include <cstdint>
#include <vector>

namespace qzr::test {

struct When {
    int year, month, day, hour, minute, second;
};

inline uint32_t TimeWord(const When& t) {
    return (static_cast<uint32_t>(t.year - 1900) << 2) | (static_cast<uint32_t>(t.month) << 12) |
           (static_cast<uint32_t>(t.day) << 16) | (static_cast<uint32_t>(t.hour) << 21) |
           (static_cast<uint32_t>(t.minute) << 26);
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 12 bytes: enrollNumber, reserved, attendCode, verifyCode, second, time word.
inline std::vector<uint8_t> GeneralRecord(int32_t enroll, uint8_t attend, uint8_t verify, const When& t) {
    std::vector<uint8_t> r;
    PutLe32(r, static_cast<uint32_t>(enroll));
    r.push_back(0);
    r.push_back(attend);
    r.push_back(verify);
    r.push_back(static_cast<uint8_t>(t.second));
    PutLe32(r, TimeWord(t));
    return r;
}

// 16 bytes: managerNumber, enrollNumber, reserved, operationCode, verifyCode,
// second, time word.
inline std::vector<uint8_t> SuperRecord(int32_t manager, int32_t enroll, uint8_t operation, uint8_t verify,
                                        const When& t) {
    std::vector<uint8_t> r;
    PutLe32(r, static_cast<uint32_t>(manager));
    PutLe32(r, static_cast<uint32_t>(enroll));
    r.push_back(0);
    r.push_back(operation);
    r.push_back(verify);
    r.push_back(static_cast<uint8_t>(t.second));
    PutLe32(r, TimeWord(t));
    return r;
}

inline std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> out;
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct GeneralOut {
    int32_t enroll = -99, verify = -99, attend = -99;
    double date = -99.0;
};

struct SuperOut {
    int32_t manager = -99, enroll = -99, operation = -99, verify = -99;
    double date = -99.0;
};

}  // namespace qzr::test

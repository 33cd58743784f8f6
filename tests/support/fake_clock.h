// A clock that tests set and a sleep that only records what was asked.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace qzr::test {

class FakeClock {
public:
    FakeClock();
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    std::vector<uint32_t> Sleeps() const;

private:
    static platform::DateFields Now(void* self);
    static void Sleep(void* self, uint32_t ms);

    mutable std::mutex lock_;
    platform::DateFields now_;
    std::vector<uint32_t> sleeps_;
    platform::ClockSeam seam_;
};

}  // namespace qzr::test

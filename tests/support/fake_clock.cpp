/*
 * Stands in for the platform clock from construction to destruction. The seam's callbacks get the
 * object back through the context pointer, read the time that Set stored, and log sleeps without
 * waiting. One mutex guards both, so the code under test may call in from its own threads.
 */
#include "support/fake_clock.h"

namespace qzr::test {

FakeClock::FakeClock() {
    Set(2024, 5, 6, 7, 8, 9);
    seam_.now = &FakeClock::Now;
    seam_.sleep = &FakeClock::Sleep;
    seam_.context = this;
    platform::SetClockSeam(&seam_);
}

FakeClock::~FakeClock() { platform::SetClockSeam(nullptr); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
    std::lock_guard<std::mutex> g(lock_);
    now_ = platform::DateFields{year, month, day, hour, minute, second, 0};
}

std::vector<uint32_t> FakeClock::Sleeps() const {
    std::lock_guard<std::mutex> g(lock_);
    return sleeps_;
}

platform::DateFields FakeClock::Now(void* self) {
    auto* c = static_cast<FakeClock*>(self);
    std::lock_guard<std::mutex> g(c->lock_);
    return c->now_;
}

void FakeClock::Sleep(void* self, uint32_t ms) {
    auto* c = static_cast<FakeClock*>(self);
    std::lock_guard<std::mutex> g(c->lock_);
    c->sleeps_.push_back(ms);
}

}  // namespace qzr::test

/*
 * Makes one chosen allocation fail, by putting the global operator new and the platform's
 * allocation seam on a single countdown. The allocation that takes the count from 1 to 0 is
 * refused, and a flag remembers it. A test arms the countdown, runs the code in question, then
 * disarms it and learns from the flag whether the failure was reached.
 */
#include "alloc/fail_countdown.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace qzr::test {
namespace {
std::atomic<long> g_left{0};
std::atomic<bool> g_fired{false};

bool FailThisOne() {
    if (g_left.load(std::memory_order_relaxed) <= 0) return false;
    // With 3 stored, the calls see 3, 2 and 1, and the third fails. Threads that pass the check
    // above together can push the count below 0, but just one of them sees the 1.
    if (g_left.fetch_sub(1) != 1) return false;
    g_fired.store(true);
    return true;
}

bool Refuse(void*, size_t) { return FailThisOne(); }
const platform::AllocSeam kSeam{Refuse, nullptr, Refuse};
}  // namespace

void FailAllocation(long nth) {
    g_fired.store(false);
    platform::SetAllocSeam(&kSeam);
    g_left.store(nth);
}

bool StopFailing() {
    g_left.store(0);
    platform::SetAllocSeam(nullptr);
    return g_fired.exchange(false);
}

}  // namespace qzr::test

// Every allocation of the program passes the countdown.
void* operator new(std::size_t size) {
    if (qzr::test::FailThisOne()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return qzr::test::FailThisOne() ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// A lock for the library's statics. It has no destructor, so it still works
// in the module's unload step, which may run after the C++ runtime has
// destroyed static objects (std::mutex has a destructor on some targets).
// For short, rare holds: connects, disconnects, the library's start and stop.
#pragma once

#include <atomic>
#include <thread>
#include <type_traits>

namespace qzr::api {

class StaticLock {
public:
    void lock() noexcept {
        while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};
static_assert(std::is_trivially_destructible_v<StaticLock>);

}  // namespace qzr::api

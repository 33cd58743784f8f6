// A link with a round-trip time: what a simulated terminal sends reaches the
// host only that long after it was sent (plus a random jitter), in the order
// it was sent, and the terminal never waits for it. Everything it sends is
// delayed alike: welcomes, password answers, Acks and data.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "transport/byte_stream.h"

namespace qzr::sim {

struct Latency {
    int32_t rttMs = 0;
    int32_t jitterMs = 0;  // each frame up to this much later, order kept
    bool Any() const { return rttMs > 0 || jitterMs > 0; }
};

class DelayLine {
public:
    DelayLine(transport::ByteStream inner, Latency latency);
    // Sends what is still on its way, each at its time.
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Sends through the delay; receives straight from the inner stream.
    transport::ByteStream Stream() { return transport::ByteStream{this, Send, Receive}; }

private:
    using Clock = std::chrono::steady_clock;
    static platform::IoResult Send(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs);
    static platform::IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received);
    void Run();

    transport::ByteStream inner_;
    Latency latency_;
    std::mt19937 random_;
    std::mutex lock_;
    std::condition_variable changed_;
    struct Pending {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    std::deque<Pending> queue_;
    Clock::time_point lastDue_;
    bool stop_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace qzr::sim

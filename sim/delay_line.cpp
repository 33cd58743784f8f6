/*
 * Sends are stamped with a due time and queued, and one background thread writes them to the inner
 * stream when that time comes. The caller therefore gets Ok before anything is written, and a
 * failed write shows only in a later Send, as Closed. Receiving bypasses the queue.
 */
#include "sim/delay_line.h"

namespace qzr::sim {
using platform::IoResult;

namespace {
constexpr int32_t kSendTimeoutMs = 10000;
}

DelayLine::DelayLine(transport::ByteStream inner, Latency latency)
    : inner_(inner), latency_(latency), random_(std::random_device{}()), thread_([this] { Run(); }) {}

// Run drains the queue before it returns, so the join can last as long as the remaining delay, and
// the inner stream must stay usable until then.
DelayLine::~DelayLine() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

IoResult DelayLine::Send(void* ctx, const uint8_t* data, size_t size, int32_t) {
    auto* d = static_cast<DelayLine*>(ctx);
    std::lock_guard<std::mutex> guard(d->lock_);
    if (d->failed_) return IoResult::Closed;
    int32_t jitter = 0;
    if (d->latency_.jitterMs > 0) jitter = std::uniform_int_distribution<int32_t>(0, d->latency_.jitterMs)(d->random_);
    // With rttMs 100, a frame sent at 0 with jitter 50 is due at 150; one sent at 10 with jitter 0
    // would be due at 110 and is held to 150.
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(d->latency_.rttMs + jitter);
    // Frames overtake none before them.
    if (due < d->lastDue_) due = d->lastDue_;
    d->lastDue_ = due;
    d->queue_.push_back(Pending{due, std::vector<uint8_t>(data, data + size)});
    d->changed_.notify_all();
    return IoResult::Ok;
}

IoResult DelayLine::Receive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    auto* d = static_cast<DelayLine*>(ctx);
    return d->inner_.receive(d->inner_.ctx, data, capacity, timeoutMs, received);
}

void DelayLine::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Clock::time_point due = queue_.front().due;
        if (Clock::now() < due) {
            changed_.wait_until(guard, due);
            continue;
        }
        // Everything due goes out in one write.
        std::vector<uint8_t> out = std::move(queue_.front().bytes);
        queue_.pop_front();
        while (!queue_.empty() && queue_.front().due <= Clock::now()) {
            out.insert(out.end(), queue_.front().bytes.begin(), queue_.front().bytes.end());
            queue_.pop_front();
        }
        // After a failure frames are dropped unsent, so the queue still empties and the destructor
        // can finish.
        if (failed_) continue;
        guard.unlock();
        IoResult r = inner_.send(inner_.ctx, out.data(), out.size(), kSendTimeoutMs);
        guard.lock();
        if (r != IoResult::Ok) failed_ = true;
    }
}

}  // namespace qzr::sim

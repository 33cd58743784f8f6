// The clock and debug-output seams; portable, over the per-OS services.
#include <atomic>

#include "platform/platform.h"

namespace qzr::platform {
namespace {
// The seams are held by pointer and not owned, so one that is set must outlive its use. Null, here
// or in a seam's single function, means the system's own service.
std::atomic<const ClockSeam*> g_clock{nullptr};
std::atomic<const AllocSeam*> g_alloc{nullptr};
std::atomic<DebugSink> g_debugSink{nullptr};
std::atomic<void*> g_debugContext{nullptr};
}  // namespace

void SetClockSeam(const ClockSeam* seam) { g_clock.store(seam); }

void SetAllocSeam(const AllocSeam* seam) { g_alloc.store(seam); }

bool AllocZeroedBlock(size_t size, MemBlock& out) {
    // Loaded once, so the tests and the call work on the same seam even if another thread sets a
    // new one in between.
    const AllocSeam* seam = g_alloc.load();
    if (seam && seam->refuse && seam->refuse(seam->context, size)) {
        out = MemBlock{};
        return false;
    }
    return SystemAllocZeroedBlock(size, out);
}

// Only asks whether a text of this length would be refused; nothing is allocated.
bool TextMayBeHad(size_t length) {
    const AllocSeam* seam = g_alloc.load();
    return !(seam && seam->refuseText && seam->refuseText(seam->context, length));
}

WideHandle AllocWide(const char16_t* text, size_t length) {
    if (!TextMayBeHad(length)) return nullptr;
    return SystemAllocWide(text, length);
}

DateFields LocalNow() {
    const ClockSeam* seam = g_clock.load();
    if (seam && seam->now) return seam->now(seam->context);
    return SystemLocalNow();
}

void SleepMs(uint32_t milliseconds) {
    const ClockSeam* seam = g_clock.load();
    if (seam && seam->sleep) {
        seam->sleep(seam->context, milliseconds);
        return;
    }
    SystemSleepMs(milliseconds);
}

void SetDebugSink(DebugSink sink, void* context) {
    // The context goes in first, so a thread that loads this sink finds its context already
    // stored.
    g_debugContext.store(context);
    g_debugSink.store(sink);
}

void DebugOutput(const char* text) {
    if (!text) return;
    DebugSink sink = g_debugSink.load();
    if (sink) {
        sink(g_debugContext.load(), text);
        return;
    }
    SystemDebugOutput(text);
}

}  // namespace qzr::platform

// Frames out of a byte stream: buffers what arrives, hands out each checked
// frame, and tells of damaged ones. Memory stays bounded by two frames.
#pragma once

#include <chrono>
#include <vector>

#include "transport/byte_stream.h"
#include "transport/frame.h"

namespace qzr::transport {

class FrameReader {
public:
    using Clock = std::chrono::steady_clock;
    enum class Event { Frame, Corrupt, Timeout, Lost };
    struct Incoming {
        Event event = Event::Timeout;
        bool headerKnown = false;  // a Corrupt frame whose header was sound
        FrameHeader header;
        const uint8_t* payload = nullptr;  // valid until the next call
    };

    explicit FrameReader(ByteStream stream);
    Incoming Next(Clock::time_point deadline);
    bool lost() const { return lost_; }
    void MarkLost() { lost_ = true; }

private:
    ByteStream stream_;
    std::vector<uint8_t> in_;
    size_t begin_ = 0, end_ = 0;
    size_t quiet_ = 0;
    bool lost_ = false;
};

}  // namespace qzr::transport

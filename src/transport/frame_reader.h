// Frames out of a byte stream: buffers what arrives, hands out each checked
// frame, and tells of damaged ones. Memory stays bounded by two frames. A
// data chunk the caller awaits goes straight into the caller's memory and is
// checked there.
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
    // Where the payload of one awaited data chunk goes: the chunk of request
    // `id` (from `address`, or any when 0) at offset `offset`, of at most
    // `room` bytes. Such a chunk comes back with `payload` == `data`.
    struct Destination {
        uint32_t id = 0;
        uint16_t address = 0;
        uint32_t offset = 0;
        uint8_t* data = nullptr;
        size_t room = 0;
    };

    explicit FrameReader(ByteStream stream);
    Incoming Next(Clock::time_point deadline, const Destination* into = nullptr);
    bool lost() const { return lost_; }
    void MarkLost() { lost_ = true; }

private:
    bool Takes(const FrameHeader& h, const Destination* into) const;
    // The payload of the chunk whose header `h` starts at `begin_`, into
    // `into`, then its check.
    Incoming ReceiveInto(const FrameHeader& h, const Destination& into, Clock::time_point deadline);
    platform::IoResult Receive(uint8_t* data, size_t capacity, Clock::time_point deadline, size_t* got);

    ByteStream stream_;
    std::vector<uint8_t> in_;
    size_t begin_ = 0, end_ = 0;
    size_t quiet_ = 0;
    bool lost_ = false;
    // Bytes still to come of a chunk whose call ended at its deadline while
    // its payload went to the caller's memory; they are dropped.
    size_t discard_ = 0;
};

}  // namespace qzr::transport

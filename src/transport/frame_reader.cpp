#include "transport/frame_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "device/wire.h"
#include "transport/crc32c.h"

namespace qzr::transport {

namespace {
// A session of short exchanges needs little; a transfer grows the buffer
// to two of the largest frames, and no further.
constexpr size_t kFirstBuffer = 16384;
constexpr size_t kLargestBuffer = 2 * kMaxFrame;
// While a chunk may go straight to the caller, the buffer takes no more
// than the rest of a chunk's check and the next header at a time, so that
// payload bytes do not pass through it.
constexpr size_t kDirectRead = kTrailerSize + kHeaderSize;
}  // namespace

FrameReader::FrameReader(ByteStream stream) : stream_(stream), in_(kFirstBuffer) {}

bool FrameReader::Takes(const FrameHeader& h, const Destination* into) const {
    return into && h.type == FrameType::Data && h.id == into->id &&
           (into->address == 0 || h.address == into->address) && h.value == into->offset && h.payloadLength > 0 &&
           h.payloadLength <= into->room;
}

// Every receive is preceded by a look at the clock: a peer that keeps
// sending noise must not keep the call past its deadline.
platform::IoResult FrameReader::Receive(uint8_t* data, size_t capacity, Clock::time_point deadline, size_t* got) {
    *got = 0;
    Clock::time_point now = Clock::now();
    if (now >= deadline) return platform::IoResult::Timeout;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return stream_.receive(stream_.ctx, data, capacity, left < INT32_MAX ? static_cast<int32_t>(left) : INT32_MAX, got);
}

FrameReader::Incoming FrameReader::ReceiveInto(const FrameHeader& h, const Destination& into,
                                               Clock::time_point deadline) {
    Incoming in;
    in.headerKnown = true;
    in.header = h;
    const size_t size = h.payloadLength;
    begin_ += kHeaderSize;
    size_t have = std::min(size, end_ - begin_);
    if (have) std::memcpy(into.data, in_.data() + begin_, have);
    begin_ += have;
    uint32_t crc = Crc32c(into.data, have);
    while (have < size) {
        size_t got = 0;
        platform::IoResult r = Receive(into.data + have, size - have, deadline, &got);
        if (r != platform::IoResult::Ok) {
            if (r == platform::IoResult::Timeout) {
                discard_ = size - have + kTrailerSize;
                in.event = Event::Timeout;
            } else {
                lost_ = true;
                in.event = Event::Lost;
            }
            return in;
        }
        crc = Crc32c(into.data + have, got, crc);
        have += got;
    }
    // The check follows the payload.
    while (end_ - begin_ < kTrailerSize) {
        if (begin_ == end_) begin_ = end_ = 0;
        if (in_.size() - end_ < kDirectRead) {
            std::memmove(in_.data(), in_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        size_t got = 0;
        platform::IoResult r = Receive(in_.data() + end_, kDirectRead, deadline, &got);
        if (r != platform::IoResult::Ok) {
            if (r == platform::IoResult::Timeout) {
                discard_ = kTrailerSize - (end_ - begin_);
                begin_ = end_;
                in.event = Event::Timeout;
            } else {
                lost_ = true;
                in.event = Event::Lost;
            }
            return in;
        }
        end_ += got;
    }
    const bool sound = WireReader(in_.data() + begin_, kTrailerSize).U32(0) == crc;
    begin_ += kTrailerSize;
    quiet_ = 0;
    in.event = sound ? Event::Frame : Event::Corrupt;
    in.payload = sound ? into.data : nullptr;
    return in;
}

FrameReader::Incoming FrameReader::Next(Clock::time_point deadline, const Destination* into) {
    Incoming in;
    for (;;) {
        if (lost_) {
            in.event = Event::Lost;
            return in;
        }
        if (discard_ > 0) {
            size_t drop = std::min(discard_, end_ - begin_);
            begin_ += drop;
            discard_ -= drop;
        }
        Decoded d = discard_ > 0 ? Decoded{} : DecodeFrame(in_.data() + begin_, end_ - begin_);
        switch (d.status) {
            case DecodeStatus::Skip:
                begin_ += d.consumed;
                quiet_ = quiet_ > d.consumed ? quiet_ - d.consumed : 0;
                continue;
            case DecodeStatus::BadHeader: {
                begin_ += d.consumed;
                // Marker-like bytes inside the rest of a damaged header are
                // the same damage, not another.
                bool again = quiet_ > 0;
                quiet_ = again ? quiet_ - 1 : kHeaderSize - 1;
                if (again) continue;
                in.event = Event::Corrupt;
                return in;
            }
            case DecodeStatus::BadPayload:
                begin_ += d.consumed;
                quiet_ = 0;
                in.event = Event::Corrupt;
                in.headerKnown = true;
                in.header = d.header;
                return in;
            case DecodeStatus::Frame:
                begin_ += d.consumed;
                quiet_ = 0;
                in.event = Event::Frame;
                in.headerKnown = true;
                in.header = d.header;
                in.payload = d.payload;
                return in;
            case DecodeStatus::NeedMore: break;
        }
        // A sound header of the chunk the caller awaits: its payload goes
        // where the caller wants it.
        if (d.frameSize > 0 && Takes(d.header, into)) return ReceiveInto(d.header, *into, deadline);
        if (begin_ == end_) begin_ = end_ = 0;
        size_t held = end_ - begin_;
        // Room for the frame under way, or for at least another header.
        size_t need = d.frameSize > held ? d.frameSize : held + kHeaderSize;
        if (in_.size() - begin_ < need || in_.size() - end_ < kHeaderSize) {
            std::memmove(in_.data(), in_.data() + begin_, held);
            begin_ = 0;
            end_ = held;
            if (in_.size() < need) in_.resize(std::min(kLargestBuffer, std::max(need, 2 * in_.size())));
        }
        size_t capacity = in_.size() - end_;
        if (into) capacity = std::min(capacity, d.frameSize > held ? d.frameSize - held : kDirectRead);
        if (discard_ > 0) capacity = std::min(capacity, discard_);
        size_t got = 0;
        platform::IoResult r = Receive(in_.data() + end_, capacity, deadline, &got);
        if (r == platform::IoResult::Ok) {
            end_ += got;
        } else if (r == platform::IoResult::Timeout) {
            in.event = Event::Timeout;
            return in;
        } else {
            lost_ = true;
        }
    }
}

}  // namespace qzr::transport

#include "transport/frame_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qzr::transport {

namespace {
// A session of short exchanges needs little; a transfer grows the buffer
// to two of the largest frames, and no further.
constexpr size_t kFirstBuffer = 16384;
constexpr size_t kLargestBuffer = 2 * kMaxFrame;
}  // namespace

FrameReader::FrameReader(ByteStream stream) : stream_(stream), in_(kFirstBuffer) {}

FrameReader::Incoming FrameReader::Next(Clock::time_point deadline) {
    Incoming in;
    for (;;) {
        if (lost_) {
            in.event = Event::Lost;
            return in;
        }
        Decoded d = DecodeFrame(in_.data() + begin_, end_ - begin_);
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
        // Every receive is preceded by a look at the clock: a peer that keeps
        // sending noise must not keep the call past its deadline.
        Clock::time_point now = Clock::now();
        if (now >= deadline) {
            in.event = Event::Timeout;
            return in;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        size_t got = 0;
        platform::IoResult r = stream_.receive(stream_.ctx, in_.data() + end_, in_.size() - end_,
                                               left < INT32_MAX ? static_cast<int32_t>(left) : INT32_MAX, &got);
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

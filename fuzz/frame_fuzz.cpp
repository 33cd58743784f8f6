// The frame decoder walked over arbitrary bytes the way a reader walks a
// stream: decode, drop what it consumed, again, until it asks for more.
// Besides reading nothing past the input it must always make progress,
// skip only bytes that start no marker, and hand out only frames whose
// bytes are exactly what the encoder makes of them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/frame.h"

namespace {
using namespace qzr::transport;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckOne(const uint8_t* data, size_t size, const Decoded& d) {
    Check(d.consumed <= size);
    switch (d.status) {
        case DecodeStatus::NeedMore:
            Check(d.consumed == 0);
            Check(d.frameSize == 0 || (d.frameSize > size && d.frameSize <= kMaxFrame));
            break;
        case DecodeStatus::Skip:
            Check(d.consumed > 0);
            for (size_t i = 0; i < d.consumed; ++i)
                Check(!(data[i] == kMarker0 && i + 1 < size && data[i + 1] == kMarker1));
            Check(d.consumed == size || data[d.consumed] == kMarker0);
            break;
        case DecodeStatus::BadHeader:
            Check(d.consumed == 1 && size >= kHeaderSize && data[0] == kMarker0 && data[1] == kMarker1);
            break;
        case DecodeStatus::BadPayload: {
            Check(d.header.payloadLength > 0 && d.header.payloadLength <= kMaxPayload);
            Check(d.consumed == kHeaderSize + d.header.payloadLength + kTrailerSize);
            // The header was sound: it encodes back to its own bytes.
            uint8_t header[kHeaderSize];
            EncodeHeader(d.header, header);
            Check(std::memcmp(header, data, kHeaderSize) == 0);
            break;
        }
        case DecodeStatus::Frame: {
            const size_t length = d.header.payloadLength;
            Check(length <= kMaxPayload);
            Check(d.payload == (length ? data + kHeaderSize : nullptr));
            std::vector<uint8_t> again;
            Check(EncodeFrame(d.header, d.payload, length, again));
            Check(again.size() == d.consumed);
            Check(std::memcmp(again.data(), data, d.consumed) == 0);
            // The same frame cut short by its last byte is not there yet.
            Decoded cut = DecodeFrame(data, d.consumed - 1);
            Check(cut.status == DecodeStatus::NeedMore);
            if (d.consumed > kHeaderSize) Check(cut.frameSize == d.consumed);
            break;
        }
        default: Check(false);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is seen.
    const std::vector<uint8_t> input(data, data + size);
    size_t at = 0;
    while (at < input.size()) {
        const size_t left = input.size() - at;
        Decoded d = DecodeFrame(input.data() + at, left);
        CheckOne(input.data() + at, left, d);
        if (d.status == DecodeStatus::NeedMore) break;
        // CheckOne saw progress; a zero here would loop forever.
        Check(d.consumed > 0);
        at += d.consumed;
    }
    return 0;
}

/*
 * Turns frame headers and payloads into bytes and back. Encoding lays out the header, seals it
 * with a CRC, then adds the payload and its CRC. Decoding goes the other way in stages: it finds
 * the marker, checks the header, and only then uses the length in it to find the payload and check
 * that. The caller drops `consumed` bytes and calls again with what is left.
 */
#include "transport/frame.h"

#include <cstring>

#include "device/wire.h"
#include "transport/crc32c.h"

namespace qzr::transport {
namespace {
constexpr size_t kHeaderCrcOffset = 32;

bool KnownType(uint8_t t) {
    return t >= static_cast<uint8_t>(FrameType::Hello) && t <= static_cast<uint8_t>(FrameType::Bye);
}

// Where the next marker could begin; the last byte may be half of one.
size_t NoiseBeforeMarker(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 1 < size; ++i)
        if (data[i] == kMarker0 && data[i + 1] == kMarker1) return i;
    // For the bytes 00 51 this gives 1: the 51 stays until the next byte shows whether it begins a
    // marker.
    return size > 0 && data[size - 1] == kMarker0 ? size - 1 : size;
}
}  // namespace

void EncodeHeader(const FrameHeader& h, uint8_t* out) {
    WireWriter w(out, kHeaderSize);
    w.U8(0, kMarker0);
    w.U8(1, kMarker1);
    w.U8(2, kVersion);
    w.U8(3, static_cast<uint8_t>(h.type));
    w.U16(4, h.address);
    w.U16(6, h.command);
    w.U32(8, h.id);
    w.U32(12, h.param);
    w.U32(16, h.reply2);
    w.U16(20, h.reply1);
    w.U16(22, h.status);
    w.U32(24, h.value);
    w.U32(28, h.payloadLength);
    // Written last, since it covers the 32 bytes before it.
    w.U32(kHeaderCrcOffset, Crc32c(out, kHeaderCrcOffset));
}

bool EncodeFrame(const FrameHeader& header, const uint8_t* payload, size_t size, std::vector<uint8_t>& out) {
    if (size > kMaxPayload) return false;
    FrameHeader h = header;
    h.payloadLength = static_cast<uint32_t>(size);
    size_t start = out.size();
    // An empty payload has no trailer: size 0 adds 36 bytes, size 10 adds 50. Growing may move the
    // storage, so `payload` must not point into `out`.
    out.resize(start + kHeaderSize + (size ? size + kTrailerSize : 0));
    EncodeHeader(h, out.data() + start);
    if (size) {
        std::memcpy(out.data() + start + kHeaderSize, payload, size);
        WireWriter w(out.data() + start + kHeaderSize + size, kTrailerSize);
        w.U32(0, Crc32c(payload, size));
    }
    return true;
}

Decoded DecodeFrame(const uint8_t* data, size_t size) {
    Decoded d;
    size_t noise = NoiseBeforeMarker(data, size);
    if (noise > 0) {
        d.status = DecodeStatus::Skip;
        d.consumed = noise;
        return d;
    }
    if (size < kHeaderSize) return d;
    WireReader r(data, kHeaderSize);
    uint32_t payloadLength = r.U32(28);
    if (r.U32(kHeaderCrcOffset) != Crc32c(data, kHeaderCrcOffset) || r.U8(2) != kVersion || !KnownType(r.U8(3)) ||
        payloadLength > kMaxPayload) {
        d.status = DecodeStatus::BadHeader;
        // The marker may be chance bytes within other data, and a real frame may start inside
        // these 36 bytes, so only one byte goes.
        d.consumed = 1;
        return d;
    }
    FrameHeader& h = d.header;
    h.type = static_cast<FrameType>(r.U8(3));
    h.address = r.U16(4);
    h.command = r.U16(6);
    h.id = r.U32(8);
    h.param = r.U32(12);
    h.reply2 = r.U32(16);
    h.reply1 = r.U16(20);
    h.status = r.U16(22);
    h.value = r.U32(24);
    h.payloadLength = payloadLength;
    size_t total = kHeaderSize + (payloadLength ? payloadLength + kTrailerSize : 0);
    if (size < total) {
        // `consumed` stays 0 and the header is filled in, which lets FrameReader direct the
        // payload before it has arrived.
        d.frameSize = total;
        return d;
    }
    // Set before the payload check, so that a damaged payload is dropped as a whole frame.
    d.consumed = total;
    if (payloadLength) {
        const uint8_t* payload = data + kHeaderSize;
        WireReader t(payload + payloadLength, kTrailerSize);
        if (t.U32(0) != Crc32c(payload, payloadLength)) {
            d.status = DecodeStatus::BadPayload;
            return d;
        }
        d.payload = payload;
    }
    d.status = DecodeStatus::Frame;
    return d;
}

}  // namespace qzr::transport

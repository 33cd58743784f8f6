// The frame of the terminal protocol (docs/protocol.md): a 36-byte header
// with its own CRC, then an optional payload with a CRC of its own. The
// encoder and the decoder are pure functions over byte buffers, so a fuzzer
// or a test can drive them without a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzr::transport {

constexpr uint8_t kMarker0 = 0x51;
constexpr uint8_t kMarker1 = 0xA5;
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 36;
constexpr size_t kTrailerSize = 4;
constexpr uint32_t kMaxPayload = 65536;
constexpr size_t kMaxFrame = kHeaderSize + kMaxPayload + kTrailerSize;

enum class FrameType : uint8_t {
    Hello = 1,    // host: open a session
    Welcome = 2,  // terminal: session open (or busy), with its nonce
    Request = 3,  // host: a command, a read or a write
    Answer = 4,   // terminal: the result of a request
    Go = 5,       // terminal: ready for the data of a write
    Data = 6,     // either side: a chunk of a transfer
    Ack = 7,      // either side: everything before `value` arrived
    Nak = 8,      // either side: send again from `value`
    PowerOn = 9,  // host: broadcast, no answer
    Bye = 10,     // host: the session ends; no answer
};

// What a request asks for; carried in the status field of a request.
enum class Operation : uint16_t { Command = 0, Read = 1, Write = 2 };

// The status of an answer or a welcome.
enum class AnswerStatus : uint16_t {
    Ok = 0,
    Refused = 1,         // reply2 holds the terminal's error number
    UnknownCommand = 2,  // the terminal has no such command
    BadRequest = 3,      // wrong operation or length for the command
    Busy = 4,            // welcome only: another host holds the session
    OtherVersion = 5,    // welcome only: the terminal speaks no version the host does
};

constexpr uint16_t kBroadcastAddress = 0xFFFF;

struct FrameHeader {
    FrameType type = FrameType::Request;
    uint16_t address = 0;
    uint16_t command = 0;
    uint32_t id = 0;
    uint32_t param = 0;
    uint32_t reply2 = 0;
    uint16_t reply1 = 0;
    uint16_t status = 0;
    uint32_t value = 0;          // length of a transfer, or an offset
    uint32_t payloadLength = 0;  // bytes of payload that follow the header
};

// Appends one whole frame to `out`; `payloadLength` is taken from `size`.
// False, with `out` unchanged, for a payload above kMaxPayload.
bool EncodeFrame(const FrameHeader& header, const uint8_t* payload, size_t size, std::vector<uint8_t>& out);

// Writes the header of a frame with `payloadLength` bytes into `out`
// (kHeaderSize bytes), for senders that put the payload in place themselves.
void EncodeHeader(const FrameHeader& header, uint8_t* out);

enum class DecodeStatus {
    NeedMore,    // no whole frame yet; `consumed` bytes may be dropped
    Skip,        // `consumed` bytes before the next possible marker are noise
    BadHeader,   // a marker whose header failed its check; drop `consumed` (1)
    BadPayload,  // a sound header whose payload failed its check
    Frame,       // a whole, checked frame
};

struct Decoded {
    DecodeStatus status = DecodeStatus::NeedMore;
    size_t consumed = 0;
    // For NeedMore after a sound header: the size the whole frame will have.
    size_t frameSize = 0;
    FrameHeader header;                // Frame and BadPayload
    const uint8_t* payload = nullptr;  // Frame: points into the input
};

// Looks at the start of `data` and says what is there. Never reads past
// `size`, never trusts a length beyond kMaxPayload, keeps no state.
Decoded DecodeFrame(const uint8_t* data, size_t size);

}  // namespace qzr::transport

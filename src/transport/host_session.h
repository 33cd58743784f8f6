// The host's end of the terminal protocol over any byte stream: opening a
// session, commands, chunked reads and writes with retries, the password
// proof. The TCP, serial and USB links each give it their stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "transport/byte_stream.h"
#include "transport/frame.h"
#include "transport/frame_reader.h"
#include "transport/link.h"
#include "transport/protocol.h"

namespace qzr::transport {

struct SessionOptions {
    int32_t answerTimeoutMs = kDefaultAnswerTimeoutMs;  // for calls that pass 0
    uint32_t chunkSize = kNetChunk;                     // of data either way
    uint32_t window = kNetWindow;                       // bytes in flight asked for
    // Whether the device-information read goes out with the password.
    bool readAheadAfterPassword = false;
};

// How a network link runs its session.
SessionOptions NetSessionOptions(int32_t answerTimeoutMs);

class HostSession {
public:
    HostSession(ByteStream stream, SessionOptions options);

    // Says hello to the terminal at `address` (0: whoever is at the other
    // end) and waits up to `timeoutMs` for its welcome. 1 when it opened a
    // session with us.
    int32_t Open(uint16_t address, int32_t timeoutMs);
    uint16_t terminalAddress() const { return terminalAddress_; }
    // What the welcome settled: the protocol version and the bytes either
    // side may have in flight.
    uint16_t version() const { return version_; }
    uint32_t window() const { return window_; }

    int32_t Command(const Request& req, uint16_t& reply1, uint32_t& reply2);
    int32_t Read(const Request& req, uint8_t* buffer, uint16_t& reply1, uint32_t& reply2);
    int32_t Write(const Request& req, const uint8_t* buffer, uint16_t& reply1, uint32_t& reply2);
    void PowerOnAll();
    // Tells the terminal that the session ends; no answer is awaited. A
    // courtesy: it never fails or throws, so the link is always closed
    // after it.
    void Close() noexcept;

private:
    using Clock = FrameReader::Clock;
    using Event = FrameReader::Event;
    using Incoming = FrameReader::Incoming;

    // Past the deadline nothing more is read: frames that are not the one
    // awaited (another id, strays, noise) must not keep a call going.
    Incoming NextFrame(Clock::time_point deadline, const FrameReader::Destination* into = nullptr) {
        if (Clock::now() < deadline) return reader_.Next(deadline, into);
        Incoming late;
        late.event = Event::Timeout;
        return late;
    }
    // Sends one frame, and `then` (a frame without payload) behind it in
    // the same write when given; a pending last Ack goes first.
    int32_t SendFrame(const FrameHeader& header, const uint8_t* payload, size_t size,
                      const FrameHeader* then = nullptr);
    FrameHeader RequestHeader(const Request& req, Operation op, uint16_t reply1, uint32_t reply2);
    bool Ours(const FrameHeader& h, uint32_t id, uint16_t address) const;
    // The next frame that concerns `request`, passing over those of other
    // requests: Frame (a sound one of its own, in `in`), Damaged (one that
    // may be its own), or Ended with the code that ends the wait in `ended`.
    enum class Awaited { Frame, Damaged, Ended };
    Awaited Await(const FrameHeader& request, Clock::time_point deadline, Incoming& in, int32_t& ended,
                  const FrameReader::Destination* into = nullptr);
    Clock::time_point Deadline(int32_t timeoutMs) const;
    int32_t Authenticate(const Request& req, uint16_t& reply1, uint32_t& reply2);
    int32_t Exchange(const FrameHeader& request, const uint8_t* payload, size_t size, int32_t timeoutMs,
                     uint16_t& reply1, uint32_t& reply2, std::vector<uint8_t>* answerPayload,
                     const FrameHeader* then = nullptr);
    // Settles the version and window of a welcome: 1, or why it cannot
    // be served.
    int32_t Settle(const FrameHeader& welcome);
    // The chunks that the window holds.
    uint32_t WindowChunks() const;

    ByteStream stream_;
    SessionOptions options_;
    FrameReader reader_;
    uint32_t nextId_ = 1;
    uint16_t terminalAddress_ = 0;
    uint8_t hostNonce_[kNonceSize] = {};
    uint8_t terminalNonce_[kNonceSize] = {};
    bool welcomed_ = false;
    uint16_t version_ = 1;
    uint32_t window_ = 0;
    // A read that went out before the call that wants it; taken by the
    // next read that asks the same.
    std::optional<FrameHeader> readAhead_;
    // The Ack that ended the last read, sent in front of the next frame.
    std::optional<FrameHeader> lastAck_;
    std::vector<uint8_t> out_;
};

}  // namespace qzr::transport

// The terminal's end of the protocol: one stream and the simulated terminals
// that listen on it. A network connection reaches one terminal; a serial line
// may be shared by several, each answering to its machine number.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/commands.h"
#include "sim/state.h"
#include "transport/byte_stream.h"
#include "transport/frame_reader.h"
#include "transport/protocol.h"

namespace qzr::sim {

struct Terminal {
    explicit Terminal(TerminalState s) : state(std::move(s)) {}
    std::mutex lock;  // guards `state`
    TerminalState state;

    // A network terminal serves one host at a time. A host that reconnects
    // at once may find its last session still winding down; it waits up to
    // `handoverMs` for it before it is told that the terminal is busy.
    bool TakeNetworkSession(int32_t handoverMs);
    void ReleaseNetworkSession();

private:
    std::mutex sessionLock_;
    std::condition_variable sessionFree_;
    bool networkSession_ = false;
};

enum class LineKind {
    Network,  // one terminal; the password must be proven first
    Serial,   // one or more terminals by machine number
};

class TerminalLine {
public:
    TerminalLine(transport::ByteStream stream, std::vector<std::shared_ptr<Terminal>> terminals, LineKind kind);
    // Serves until the stream is lost, the terminal drops the link, or
    // `stop` is set.
    void Serve(const std::atomic<bool>& stop);
    // For a network terminal already in session: answers a hello with busy.
    void RefuseBusy(int32_t timeoutMs);

private:
    using Clock = transport::FrameReader::Clock;
    using Incoming = transport::FrameReader::Incoming;
    using FrameHeader = transport::FrameHeader;

    struct Peer {
        std::shared_ptr<Terminal> terminal;
        bool welcomed = false;
        bool proven = false;
        uint32_t chunk = transport::kNetChunk;
        // What the welcome granted: the protocol version and the bytes in
        // flight either way.
        uint16_t version = 1;
        uint32_t window = transport::kWindowChunks * transport::kNetChunk;
        uint8_t hostNonce[transport::kNonceSize] = {};
        uint8_t terminalNonce[transport::kNonceSize] = {};
        // The last answer, sent again for a repeated request.
        bool cached = false;
        FrameHeader cachedAnswer;
        std::vector<uint8_t> cachedPayload;
        // The length of the write that answer ends, if it ends one: a host
        // that missed the last Ack sends a chunk again and hears both again.
        std::optional<uint32_t> cachedWrite;
    };
    // Misbehaviour for the exchange under way.
    struct Cue {
        bool byteByByte = false;
        std::optional<Fault> dropAfter;
    };

    Peer* FindPeer(uint16_t address);
    // A frame of `type` from the peer's terminal, answering request `id`.
    static FrameHeader From(Peer& peer, transport::FrameType type, uint32_t id);
    bool Send(const FrameHeader& h, const uint8_t* payload, size_t size, bool corrupt = false);
    // Whether a corrupt fault takes this frame: the answer (chunk -1) or
    // data chunk `chunk` of `command`.
    bool Damage(Peer& peer, uint16_t command, int chunk, const char* kind = "corrupt");
    void Answer(Peer& peer, const FrameHeader& request, transport::AnswerStatus status, uint16_t reply1,
                uint32_t reply2, const uint8_t* payload = nullptr, size_t size = 0, bool cache = true,
                uint32_t value = 0);
    // A chunk of a write already stored and answered.
    void ConfirmAgain(Peer& peer, const FrameHeader& chunk);
    void Dispatch(const Incoming& in);
    void OnHello(const FrameHeader& h, const uint8_t* payload);
    void OnRequest(Peer& peer, const FrameHeader& h, const uint8_t* payload);
    void OnPassword(Peer& peer, const FrameHeader& h, const uint8_t* payload);
    void SendRead(Peer& peer, const FrameHeader& request, const Reply& reply);
    bool ReceiveWrite(Peer& peer, const FrameHeader& request, std::vector<uint8_t>& data);
    // The next frame of a transfer, by `deadline` or until stopped.
    Incoming NextWithin(Clock::time_point deadline);
    // A frame that ends a transfer under way is kept for the main loop.
    void Defer(const Incoming& in);
    bool Stopping() const { return closing_ || (stop_ && stop_->load()); }

    transport::ByteStream stream_;
    transport::FrameReader reader_;
    LineKind kind_;
    std::vector<Peer> peers_;
    Cue cue_;
    bool closing_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    bool deferred_ = false;
    FrameHeader deferredHeader_;
    std::vector<uint8_t> deferredPayload_;
    std::vector<uint8_t> out_;
};

}  // namespace qzr::sim

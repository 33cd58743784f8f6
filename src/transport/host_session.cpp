#include "transport/host_session.h"

#include <algorithm>
#include <cstring>

#include "device/wire.h"
#include "qzrattend_result.h"
#include "transport/password.h"

namespace qzr::transport {
namespace {
using platform::IoResult;

int32_t MapStatus(uint16_t status) {
    switch (static_cast<AnswerStatus>(status)) {
        case AnswerStatus::Ok: return QZR_OK;
        case AnswerStatus::Refused: return QZR_E_WRITE_REFUSED;
        case AnswerStatus::UnknownCommand: return QZR_E_UNKNOWN_CMD;
        default: return QZR_E_PROTOCOL;
    }
}

bool SameRead(const FrameHeader& h, const Request& req, uint16_t reply1, uint32_t reply2) {
    return h.address == static_cast<uint16_t>(req.machineNumber) && h.command == static_cast<uint16_t>(req.command) &&
           h.param == req.param && h.value == static_cast<uint32_t>(req.length) && h.reply1 == reply1 &&
           h.reply2 == reply2;
}

}  // namespace

SessionOptions NetSessionOptions(int32_t answerTimeoutMs) {
    SessionOptions options;
    options.answerTimeoutMs = answerTimeoutMs;
    options.chunkSize = kNetChunk;
    options.window = kNetWindow;
    options.readAheadAfterPassword = true;
    return options;
}

HostSession::HostSession(ByteStream stream, SessionOptions options)
    : stream_(stream), options_(options), reader_(stream) {
    // Identifiers start somewhere new in every session, so that an answer
    // left over from an earlier one can never match.
    uint8_t seed[4] = {};
    platform::FillRandom(seed, sizeof seed);
    nextId_ = WireReader(seed, sizeof seed).U32(0);
    if (options_.answerTimeoutMs <= 0) options_.answerTimeoutMs = kDefaultAnswerTimeoutMs;
    if (options_.chunkSize == 0 || options_.chunkSize > kMaxPayload) options_.chunkSize = kMaxPayload;
    options_.window = std::max(options_.window, options_.chunkSize);
    window_ = kWindowChunks * options_.chunkSize;
}

HostSession::Clock::time_point HostSession::Deadline(int32_t timeoutMs) const {
    return Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : options_.answerTimeoutMs);
}

int32_t HostSession::SendFrame(const FrameHeader& header, const uint8_t* payload, size_t size,
                               const FrameHeader* then) {
    if (reader_.lost()) return QZR_E_LINK_LOST;
    out_.clear();
    if (lastAck_) {
        EncodeFrame(*lastAck_, nullptr, 0, out_);
        lastAck_.reset();
    }
    EncodeFrame(header, payload, size, out_);
    if (then) EncodeFrame(*then, nullptr, 0, out_);
    IoResult r = stream_.send(stream_.ctx, out_.data(), out_.size(), options_.answerTimeoutMs);
    if (r == IoResult::Ok) return QZR_OK;
    if (r == IoResult::Timeout) return QZR_E_TIMEOUT;
    reader_.MarkLost();
    return QZR_E_LINK_LOST;
}

bool HostSession::Ours(const FrameHeader& h, uint32_t id, uint16_t address) const {
    return h.id == id && (address == 0 || h.address == address);
}

uint32_t HostSession::WindowChunks() const {
    return std::max<uint32_t>(1, (window_ + options_.chunkSize - 1) / options_.chunkSize);
}

HostSession::Awaited HostSession::Await(const FrameHeader& request, Clock::time_point deadline, Incoming& in,
                                        int32_t& ended, const FrameReader::Destination* into) {
    for (;;) {
        in = NextFrame(deadline, into);
        if (in.event == Event::Timeout || in.event == Event::Lost) {
            ended = in.event == Event::Timeout ? QZR_E_TIMEOUT : QZR_E_LINK_LOST;
            return Awaited::Ended;
        }
        const bool ours = Ours(in.header, request.id, request.address);
        if (in.event == Event::Corrupt && (!in.headerKnown || ours)) return Awaited::Damaged;
        if (in.event == Event::Frame && ours) return Awaited::Frame;
        // A frame of the read sent ahead, passed over here, is lost to it.
        if (readAhead_ && in.headerKnown && in.header.id == readAhead_->id) readAhead_.reset();
    }
}

FrameHeader HostSession::RequestHeader(const Request& req, Operation op, uint16_t reply1, uint32_t reply2) {
    FrameHeader h;
    h.type = FrameType::Request;
    h.address = static_cast<uint16_t>(req.machineNumber);
    h.command = static_cast<uint16_t>(req.command);
    h.id = nextId_++;
    h.param = req.param;
    h.reply1 = reply1;
    h.reply2 = reply2;
    h.status = static_cast<uint16_t>(op);
    h.value = static_cast<uint32_t>(req.length);
    return h;
}

int32_t HostSession::Settle(const FrameHeader& w) {
    // A terminal of version 1 says nothing of versions or windows.
    const uint16_t version = w.reply1 == 0 ? 1 : w.reply1;
    if (version > kProtocolVersion) return QZR_E_PROTOCOL;
    if (version == 1) {
        window_ = kWindowChunks * options_.chunkSize;
    } else {
        // A grant is at least a chunk and never more than was asked for.
        if (w.value < options_.chunkSize || w.value > options_.window) return QZR_E_PROTOCOL;
        window_ = w.value;
    }
    version_ = version;
    return QZR_OK;
}

int32_t HostSession::Open(uint16_t address, int32_t timeoutMs) {
    welcomed_ = false;
    readAhead_.reset();
    if (!platform::FillRandom(hostNonce_, sizeof hostNonce_)) return QZR_E_NO_CONNECTION;
    FrameHeader hello;
    hello.type = FrameType::Hello;
    hello.address = address;
    hello.id = nextId_++;
    hello.param = options_.chunkSize;
    hello.reply1 = kProtocolVersion;
    hello.value = options_.window;
    int32_t s = SendFrame(hello, hostNonce_, sizeof hostNonce_);
    if (s != QZR_OK) return s;
    Clock::time_point deadline = Deadline(timeoutMs);
    int retries = 0;
    for (;;) {
        Incoming in = NextFrame(deadline);
        if (in.event == Event::Timeout) return QZR_E_TIMEOUT;
        if (in.event == Event::Lost) return QZR_E_LINK_LOST;
        if (in.event == Event::Corrupt) {
            if (++retries > kMaxRetries) return QZR_E_CHECKSUM;
            if ((s = SendFrame(hello, hostNonce_, sizeof hostNonce_)) != QZR_OK) return s;
            deadline = Deadline(timeoutMs);
            continue;
        }
        const FrameHeader& h = in.header;
        if (h.type != FrameType::Welcome || !Ours(h, hello.id, address)) continue;
        if (h.status == static_cast<uint16_t>(AnswerStatus::Busy)) return QZR_E_NO_CONNECTION;
        if (h.status != static_cast<uint16_t>(AnswerStatus::Ok) || h.payloadLength != kNonceSize) return QZR_E_PROTOCOL;
        if ((s = Settle(h)) != QZR_OK) return s;
        std::memcpy(terminalNonce_, in.payload, kNonceSize);
        terminalAddress_ = h.address;
        welcomed_ = true;
        return QZR_OK;
    }
}

int32_t HostSession::Exchange(const FrameHeader& request, const uint8_t* payload, size_t size, int32_t timeoutMs,
                              uint16_t& reply1, uint32_t& reply2, std::vector<uint8_t>* answerPayload,
                              const FrameHeader* then) {
    int32_t s = SendFrame(request, payload, size, then);
    if (s != QZR_OK) return s;
    Clock::time_point deadline = Deadline(timeoutMs);
    int retries = 0;
    for (;;) {
        Incoming in;
        const Awaited awaited = Await(request, deadline, in, s);
        if (awaited == Awaited::Ended) return s;
        if (awaited == Awaited::Damaged) {
            // The terminal answers a repeated request from its memory of
            // the first, so a command never runs twice. Asked again, it
            // ends whatever was sent behind the request.
            readAhead_.reset();
            if (++retries > kMaxRetries) return QZR_E_CHECKSUM;
            if ((s = SendFrame(request, payload, size)) != QZR_OK) return s;
            deadline = Deadline(timeoutMs);
            continue;
        }
        const FrameHeader& h = in.header;
        if (h.type != FrameType::Answer) continue;
        reply1 = h.reply1;
        reply2 = h.reply2;
        if (answerPayload) answerPayload->assign(in.payload, in.payload + h.payloadLength);
        return MapStatus(h.status);
    }
}

int32_t HostSession::Command(const Request& req, uint16_t& reply1, uint32_t& reply2) {
    readAhead_.reset();
    if (req.command == kPasswordCommand) return Authenticate(req, reply1, reply2);
    FrameHeader h = RequestHeader(req, Operation::Command, reply1, reply2);
    return Exchange(h, nullptr, 0, req.timeoutMs, reply1, reply2, nullptr);
}

// The password never goes out: the host proves that it knows it by a MAC
// over both nonces, and the terminal proves the same back.
int32_t HostSession::Authenticate(const Request& req, uint16_t& reply1, uint32_t& reply2) {
    if (!welcomed_) return QZR_E_PROTOCOL;
    Digest proof = PasswordProof(req.param, kHostProofLabel, terminalNonce_, hostNonce_);
    FrameHeader h = RequestHeader(req, Operation::Command, reply1, reply2);
    h.param = 0;
    // The device information read does not depend on the answer: it goes
    // out behind the password, with the reply words that a terminal which
    // echoes them hands back. A terminal that refuses the password refuses
    // it too, and the connect ends anyway.
    std::optional<FrameHeader> ahead;
    if (options_.readAheadAfterPassword) {
        Request info{req.machineNumber, kDeviceInfoCommand, 0, static_cast<int32_t>(kDeviceInfoSize), 0};
        ahead = RequestHeader(info, Operation::Read, reply1, reply2);
        readAhead_ = ahead;
    }
    std::vector<uint8_t> answer;
    int32_t r =
        Exchange(h, proof.data(), proof.size(), req.timeoutMs, reply1, reply2, &answer, ahead ? &*ahead : nullptr);
    if (r != QZR_OK) {
        readAhead_.reset();
        return r;
    }
    Digest expected = PasswordProof(req.param, kTerminalProofLabel, hostNonce_, terminalNonce_);
    if (answer.size() != kProofSize || !SameDigest(answer.data(), expected.data(), kProofSize)) {
        readAhead_.reset();
        return QZR_E_PROTOCOL;
    }
    return QZR_OK;
}

int32_t HostSession::Read(const Request& req, uint8_t* buffer, uint16_t& reply1, uint32_t& reply2) {
    const uint32_t total = static_cast<uint32_t>(req.length);
    FrameHeader request;
    int32_t s = QZR_OK;
    if (readAhead_ && SameRead(*readAhead_, req, reply1, reply2)) {
        request = *readAhead_;
    } else {
        request = RequestHeader(req, Operation::Read, reply1, reply2);
        s = SendFrame(request, nullptr, 0);
    }
    readAhead_.reset();
    if (s != QZR_OK) return s;
    FrameHeader ack;
    ack.address = request.address;
    ack.command = request.command;
    ack.id = request.id;
    auto sendAck = [&](FrameType type, uint32_t offset) {
        ack.type = type;
        ack.value = offset;
        return SendFrame(ack, nullptr, 0);
    };
    // Each chunk the host awaits lands in the caller's buffer.
    FrameReader::Destination into;
    into.id = request.id;
    into.address = request.address;
    Clock::time_point deadline = Deadline(req.timeoutMs);
    bool answered = false, nakPending = false;
    uint32_t got = 0, strays = 0;
    int retries = 0;
    for (;;) {
        into.offset = got;
        into.data = buffer + got;
        into.room = total - got;
        Incoming in;
        const Awaited awaited = Await(request, deadline, in, s, answered ? &into : nullptr);
        if (awaited == Awaited::Ended) return s;
        if (awaited == Awaited::Damaged) {
            // Only damaged frames count against the call.
            if (++retries > kMaxRetries) return QZR_E_CHECKSUM;
            s = answered ? sendAck(FrameType::Nak, got) : SendFrame(request, nullptr, 0);
            if (s != QZR_OK) return s;
            nakPending = answered;
            strays = 0;
            deadline = Deadline(req.timeoutMs);
            continue;
        }
        const FrameHeader& h = in.header;
        if (h.type == FrameType::Answer) {
            if (answered) continue;
            reply1 = h.reply1;
            reply2 = h.reply2;
            if (h.status != static_cast<uint16_t>(AnswerStatus::Ok)) return MapStatus(h.status);
            // The host never takes more (or less) than it asked for.
            if (h.value != total) return QZR_E_PROTOCOL;
            if (total == 0) return QZR_OK;
            answered = true;
            deadline = Deadline(req.timeoutMs);
        } else if (h.type == FrameType::Data && answered) {
            uint32_t offset = h.value, size = h.payloadLength;
            if (offset == got) {
                if (size == 0 || size > total - got) return QZR_E_PROTOCOL;
                if (in.payload != buffer + got) std::memcpy(buffer + got, in.payload, size);
                got += size;
                retries = 0;
                strays = 0;
                nakPending = false;
                if (got == total) {
                    // The last Ack costs no write of its own: it goes out
                    // with the next frame, which ends the read on the
                    // terminal in any case.
                    ack.type = FrameType::Ack;
                    ack.value = got;
                    lastAck_ = ack;
                    return QZR_OK;
                }
                if ((s = sendAck(FrameType::Ack, got)) != QZR_OK) return s;
                deadline = Deadline(req.timeoutMs);
            } else if (offset < got) {
                // Our acknowledgement went astray: repeat it.
                if ((s = sendAck(FrameType::Ack, got)) != QZR_OK) return s;
            } else if (!nakPending || ++strays >= WindowChunks()) {
                // A chunk went missing; everything after it is dropped until
                // it comes again. What was in flight behind it comes first,
                // so the host asks again only once a window of strays has
                // passed; the deadline, not the count, bounds a terminal
                // that never sends it.
                if ((s = sendAck(FrameType::Nak, got)) != QZR_OK) return s;
                nakPending = true;
                strays = 0;
            }
        }
    }
}

int32_t HostSession::Write(const Request& req, const uint8_t* buffer, uint16_t& reply1, uint32_t& reply2) {
    readAhead_.reset();
    const uint32_t total = static_cast<uint32_t>(req.length);
    const uint32_t window = window_;
    FrameHeader request = RequestHeader(req, Operation::Write, reply1, reply2);
    int32_t s = SendFrame(request, nullptr, 0);
    if (s != QZR_OK) return s;
    enum class Phase { AwaitGo, Sending, AwaitAnswer } phase = Phase::AwaitGo;
    // `reached`: how far the data ever went out; a terminal cannot have
    // stored what the host never sent.
    uint32_t acked = 0, sent = 0, reached = 0;
    FrameHeader data;
    data.type = FrameType::Data;
    data.address = request.address;
    data.command = request.command;
    data.id = request.id;
    auto pump = [&]() -> int32_t {
        while (sent < total && sent - acked < window) {
            uint32_t size = std::min(options_.chunkSize, total - sent);
            data.value = sent;
            int32_t r = SendFrame(data, buffer + sent, size);
            if (r != QZR_OK) return r;
            sent += size;
            reached = std::max(reached, sent);
        }
        return QZR_OK;
    };
    Clock::time_point deadline = Deadline(req.timeoutMs);
    int retries = 0;
    for (;;) {
        Incoming in;
        const Awaited awaited = Await(request, deadline, in, s);
        if (awaited == Awaited::Ended) return s;
        if (awaited == Awaited::Damaged) {
            if (++retries > kMaxRetries) return QZR_E_CHECKSUM;
            if (phase == Phase::Sending) {
                // Perhaps an acknowledgement: the oldest chunk not yet
                // acknowledged brings it again. A terminal that already
                // has everything answers it with its last Ack and Answer.
                sent = acked;
                s = pump();
            } else {
                // Asked again, the terminal answers from its memory.
                s = SendFrame(request, nullptr, 0);
            }
            if (s != QZR_OK) return s;
            deadline = Deadline(req.timeoutMs);
            continue;
        }
        const FrameHeader& h = in.header;
        switch (h.type) {
            case FrameType::Answer:
                reply1 = h.reply1;
                reply2 = h.reply2;
                // A terminal may refuse at any time, but takes the data only
                // once it has all of it: it has acknowledged the last byte,
                // or (version 2) its answer says it stored all of them, for
                // a host that missed that acknowledgement.
                if (h.status == static_cast<uint16_t>(AnswerStatus::Ok) && phase != Phase::AwaitAnswer &&
                    !(version_ >= 2 && phase == Phase::Sending && reached == total && h.value == total))
                    return QZR_E_PROTOCOL;
                return MapStatus(h.status);
            case FrameType::Go:
                if (phase != Phase::AwaitGo) break;
                if (h.value != total) return QZR_E_PROTOCOL;
                phase = total == 0 ? Phase::AwaitAnswer : Phase::Sending;
                if ((s = pump()) != QZR_OK) return s;
                deadline = Deadline(req.timeoutMs);
                break;
            case FrameType::Ack:
                if (phase != Phase::Sending) break;
                if (h.value > sent) return QZR_E_PROTOCOL;
                if (h.value > acked) {
                    acked = h.value;
                    retries = 0;
                    deadline = Deadline(req.timeoutMs);
                }
                if (acked == total) {
                    phase = Phase::AwaitAnswer;
                } else if ((s = pump()) != QZR_OK) {
                    return s;
                }
                break;
            case FrameType::Nak:
                // The terminal saw a damaged chunk, or a gap behind one.
                if (phase != Phase::Sending || h.value < acked || h.value > sent) break;
                if (++retries > kMaxRetries) return QZR_E_CHECKSUM;
                sent = h.value;
                if ((s = pump()) != QZR_OK) return s;
                break;
            default: break;
        }
    }
}

void HostSession::Close() noexcept {
    // Without a welcome there is no session to end.
    if (reader_.lost() || !welcomed_) return;
    FrameHeader h;
    h.type = FrameType::Bye;
    h.address = terminalAddress_;
    h.id = nextId_++;
    try {
        SendFrame(h, nullptr, 0);
    } catch (...) {
        // Memory ran short for the goodbye; the terminal will time out.
    }
}

void HostSession::PowerOnAll() {
    FrameHeader h;
    h.type = FrameType::PowerOn;
    h.address = kBroadcastAddress;
    h.id = nextId_++;
    SendFrame(h, nullptr, 0);
}

}  // namespace qzr::transport

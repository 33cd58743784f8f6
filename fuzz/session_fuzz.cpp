// The host session and its frame reader against a hostile terminal that the
// input scripts. The first bytes choose the call (open, command, password,
// read or write), its length and the chunk size; the rest is a list of
// moves the terminal makes whenever the host waits for bytes: frames of any
// type for the request under way or for none, sound or damaged, noise,
// bytes cut anywhere, a timeout or a dropped link, and (for a call with a
// short deadline) noise without end. The terminal never lies
// in a sound frame about its own data (the host cannot tell), but may lie
// about everything else. Besides surviving, the host must give only the
// transport's result codes; a read that succeeds holds exactly the
// terminal's bytes; a write that succeeds sent all its bytes, each as
// given, and the terminal acknowledged them to the end; an open or a
// password check succeeds only on the terminal's sound welcome or proof;
// no call outlives its deadline however much noise keeps coming.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qzrattend_result.h"
#include "transport/frame.h"
#include "transport/host_session.h"
#include "transport/password.h"
#include "transport/protocol.h"

namespace {
using namespace qzr::transport;
using qzr::platform::IoResult;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr uint32_t kPassword = 0x2468ACE1;
// A call may run with a short deadline; only then may the terminal flood the
// line with noise, which must not keep the call past its deadline (by more
// than a loaded machine's slack). A flood ends by itself after a while, so
// that a host that keeps reading fails instead of hanging.
using SteadyClock = std::chrono::steady_clock;
constexpr int32_t kShortDeadlineMs = 20;
constexpr auto kSlack = std::chrono::milliseconds(1000);
constexpr auto kFloodEnds = std::chrono::milliseconds(3000);
// Room for several chunks of any size the input picks, and small enough
// that a run stays cheap.
constexpr uint32_t kMostLength = 640;

enum class Call : uint8_t { Open, Command, Password, Read, Write, Count };

// The input, read from the front; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    bool empty() const { return at >= size; }
    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16() | (static_cast<uint32_t>(U16()) << 16)); }
};

struct Terminal {
    explicit Terminal(Input input) : in(input) {}
    Input in;
    uint32_t total = 0;
    uint8_t contentSeed = 0;
    // What the host sent last: its hello and its request.
    FrameHeader hello, request;
    bool helloSeen = false, requestSeen = false;
    uint8_t hostNonce[kNonceSize] = {};
    uint8_t nonce[kNonceSize] = {};
    // A write's bytes as they arrived, and the host's own view of a read.
    std::vector<uint8_t> written;
    std::vector<bool> arrived;
    const uint8_t* source = nullptr;
    uint32_t hostSent = 0, hostAcked = 0;
    // What the terminal said that a success may rest on.
    bool soundWelcome = false, soundProof = false, ackedToEnd = false, answeredOk = false;
    std::vector<uint8_t> out;
    size_t outAt = 0;
    bool lost = false;
    bool shortDeadline = false, flooding = false;
    SteadyClock::time_point floodStart;
};

uint8_t ContentByte(const Terminal& t, uint32_t i) { return static_cast<uint8_t>(i * 7 + t.contentSeed + (i >> 8)); }

IoResult Send(void* ctx, const uint8_t* data, size_t size, int32_t) {
    Terminal& t = *static_cast<Terminal*>(ctx);
    if (t.lost) return IoResult::Closed;
    // The host sends one whole, sound frame per call.
    Check(size >= kHeaderSize && size <= kMaxFrame);
    Decoded d = DecodeFrame(data, size);
    Check(d.status == DecodeStatus::Frame && d.consumed == size);
    const FrameHeader& h = d.header;
    switch (h.type) {
        case FrameType::Hello:
            Check(h.payloadLength == kNonceSize);
            t.hello = h;
            t.helloSeen = true;
            std::memcpy(t.hostNonce, d.payload, kNonceSize);
            break;
        case FrameType::Request:
            t.request = h;
            t.requestSeen = true;
            break;
        case FrameType::Data:
            Check(t.requestSeen && h.id == t.request.id && t.source);
            Check(h.payloadLength > 0 && h.value <= t.total && h.payloadLength <= t.total - h.value);
            // Every chunk carries the caller's bytes at its offset.
            Check(std::memcmp(d.payload, t.source + h.value, h.payloadLength) == 0);
            std::memcpy(t.written.data() + h.value, d.payload, h.payloadLength);
            for (uint32_t i = 0; i < h.payloadLength; ++i) t.arrived[h.value + i] = true;
            t.hostSent = std::max(t.hostSent, h.value + h.payloadLength);
            break;
        case FrameType::Ack:
        case FrameType::Nak:
            Check(t.requestSeen && h.id == t.request.id && h.value <= t.total);
            if (h.type == FrameType::Ack) t.hostAcked = std::max(t.hostAcked, h.value);
            break;
        case FrameType::Bye:
        case FrameType::PowerOn: break;
        default: Check(false);
    }
    return IoResult::Ok;
}

// A value for a length or an offset word: the one the host expects, one
// near it, or anything.
uint32_t PickValue(Terminal& t, uint32_t expected) {
    const uint8_t how = t.in.U8();
    switch (how % 4) {
        case 0:
        case 1: return expected;
        case 2: return expected + static_cast<uint32_t>(static_cast<int8_t>(t.in.U8()));
        default: return t.in.U32();
    }
}

void Emit(Terminal& t, const FrameHeader& h, const uint8_t* payload, size_t size, bool damage) {
    const size_t start = t.out.size();
    EncodeFrame(h, payload, size, t.out);
    if (damage && t.out.size() > start) {
        const size_t at = start + t.in.U16() % (t.out.size() - start);
        t.out[at] ^= static_cast<uint8_t>(t.in.U8() | 1);
    }
}

// The terminal's next move, into t.out; false when it ends the exchange
// with a timeout or a lost link.
bool Move(Terminal& t) {
    if (t.in.empty()) return false;
    const uint8_t op = t.in.U8();
    const bool damage = (op & 0x80) != 0;
    const bool stray = (op & 0x40) != 0;
    FrameHeader h;
    const FrameHeader& to = t.requestSeen ? t.request : t.hello;
    h.address = stray ? t.in.U16() : to.address;
    h.command = to.command;
    h.id = stray ? t.in.U32() : to.id;
    std::vector<uint8_t> payload;
    // Whether the host may take the frame as the answer to its request.
    auto ours = [&] {
        return !damage && t.requestSeen && h.id == t.request.id &&
               (t.request.address == 0 || h.address == t.request.address);
    };
    switch (op & 0x3F) {
        case 0: {  // welcome
            h.type = FrameType::Welcome;
            h.id = stray ? h.id : t.hello.id;
            h.address = stray ? h.address : t.hello.address;
            if (h.address == 0) h.address = 1;
            h.status = t.in.U8() % 8 == 7 ? t.in.U8() : 0;
            const size_t size = t.in.U8() % 8 == 7 ? t.in.U8() % 40 : kNonceSize;
            for (size_t i = 0; i < size; ++i) payload.push_back(t.in.U8());
            // The host keeps the nonce of the first sound welcome.
            if (!damage && !t.soundWelcome && t.helloSeen && h.id == t.hello.id &&
                (t.hello.address == 0 || h.address == t.hello.address) && h.status == 0 && size == kNonceSize) {
                t.soundWelcome = true;
                std::memcpy(t.nonce, payload.data(), kNonceSize);
            }
            break;
        }
        case 1: {  // answer
            h.type = FrameType::Answer;
            h.status = t.in.U8() % 4 == 3 ? t.in.U8() % 6 : 0;
            h.value = PickValue(t, t.total);
            h.reply1 = t.in.U16();
            h.reply2 = t.in.U32();
            const uint8_t proof = t.in.U8();
            if (proof % 4 == 1 && t.helloSeen) {
                Digest d = PasswordProof(kPassword, kTerminalProofLabel, t.hostNonce, t.nonce);
                payload.assign(d.begin(), d.end());
                if (proof & 0x80) payload[proof % payload.size()] ^= 1;
            } else if (proof % 4 == 2) {
                for (size_t i = t.in.U8() % 40; i > 0; --i) payload.push_back(t.in.U8());
            }
            if (ours() && h.status == 0) {
                t.answeredOk = true;
                if (payload.size() == kProofSize) {
                    Digest d = PasswordProof(kPassword, kTerminalProofLabel, t.hostNonce, t.nonce);
                    if (std::memcmp(payload.data(), d.data(), d.size()) == 0) t.soundProof = true;
                }
            }
            break;
        }
        case 2:  // ready for a write
            h.type = FrameType::Go;
            h.value = PickValue(t, t.total);
            break;
        case 3: {  // a chunk of a read: always the terminal's own bytes
            h.type = FrameType::Data;
            h.value = PickValue(t, t.hostAcked);
            const uint32_t size = t.in.U8() % 200 + 1;
            for (uint32_t i = 0; i < size; ++i) payload.push_back(ContentByte(t, h.value + i));
            break;
        }
        case 4:  // acknowledgement of a write
        case 5: {
            h.type = (op & 0x3F) == 4 ? FrameType::Ack : FrameType::Nak;
            const uint8_t which = t.in.U8();
            h.value = which % 3 == 0 ? t.total : which % 3 == 1 ? t.hostSent : PickValue(t, t.hostSent);
            if (ours() && h.type == FrameType::Ack && h.value == t.total && h.value <= t.hostSent) t.ackedToEnd = true;
            break;
        }
        case 6:  // noise
            for (size_t i = t.in.U8(); i > 0; --i) t.out.push_back(t.in.U8());
            return true;
        case 7: {  // a frame of a type that a terminal never sends, or of none
            static const uint8_t kTypes[] = {0, 1, 3, 9, 10, 11, 0x7F, 0xFF};
            h.type = static_cast<FrameType>(kTypes[t.in.U8() % sizeof kTypes]);
            h.status = t.in.U16();
            h.value = t.in.U32();
            for (size_t i = t.in.U8() % 32; i > 0; --i) payload.push_back(t.in.U8());
            break;
        }
        case 8: return false;  // quiet until the deadline
        case 9: t.lost = true; return false;
        case 10:  // noise without end, as fast as the host reads
            if (!t.shortDeadline || t.flooding) return true;
            t.flooding = true;
            t.floodStart = SteadyClock::now();
            return true;
        default:  // bytes of the last frame again, or a marker alone
            t.out.push_back(kMarker0);
            if (op & 1) t.out.push_back(kMarker1);
            return true;
    }
    Emit(t, h, payload.empty() ? nullptr : payload.data(), payload.size(), damage);
    return true;
}

IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t, size_t* received) {
    Terminal& t = *static_cast<Terminal*>(ctx);
    *received = 0;
    if (t.lost) return IoResult::Closed;
    while (t.outAt == t.out.size()) {
        if (t.flooding) {
            if (SteadyClock::now() - t.floodStart > kFloodEnds) return IoResult::Timeout;
            const size_t n = std::min<size_t>(capacity, 4096);
            std::memset(data, 0, n);
            *received = n;
            return IoResult::Ok;
        }
        t.out.clear();
        t.outAt = 0;
        if (!Move(t)) return t.lost ? IoResult::Closed : IoResult::Timeout;
    }
    // Cut anywhere: up to what the input says, at least one byte.
    size_t n = std::min(t.out.size() - t.outAt, capacity);
    const uint8_t cut = t.in.U8();
    if (cut & 1) n = std::min<size_t>(n, cut / 2 + 1);
    std::memcpy(data, t.out.data() + t.outAt, n);
    t.outAt += n;
    *received = n;
    return IoResult::Ok;
}

bool TransportCode(int32_t r) {
    switch (r) {
        case QZR_OK:
        case QZR_E_NO_CONNECTION:
        case QZR_E_TIMEOUT:
        case QZR_E_WRITE_REFUSED:
        case QZR_E_LINK_LOST:
        case QZR_E_CHECKSUM:
        case QZR_E_UNKNOWN_CMD:
        case QZR_E_PROTOCOL: return true;
        default: return false;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Terminal t(Input{data, size});
    const Call call = static_cast<Call>(t.in.U8() % static_cast<uint8_t>(Call::Count));
    t.total = t.in.U16() % (kMostLength + 1);
    if (call == Call::Open || call == Call::Command || call == Call::Password) t.total = 0;
    t.contentSeed = t.in.U8();
    SessionOptions options;
    options.chunkSize = t.in.U8() % 300;  // 0: the largest
    const uint16_t address = t.in.U8() % 3;
    const uint8_t command = t.in.U8();
    t.shortDeadline = (t.in.U8() & 1) != 0;
    options.answerTimeoutMs = t.shortDeadline ? kShortDeadlineMs : 60000;
    ByteStream stream{&t, Send, Receive};
    HostSession session(stream, options);

    Request req;
    req.machineNumber = address;
    req.command = call == Call::Password ? kPasswordCommand : 100 + command % 100;
    req.param = kPassword;
    req.length = static_cast<int32_t>(t.total);
    std::vector<uint8_t> buffer(t.total);
    std::vector<uint8_t> source(t.total);
    for (uint32_t i = 0; i < t.total; ++i) source[i] = static_cast<uint8_t>(i ^ 0x5A);
    t.written.assign(t.total, 0);
    t.arrived.assign(t.total, false);
    uint16_t reply1 = 0;
    uint32_t reply2 = 0;

    // Past its deadline a call reads no more, however much noise arrives.
    auto ended = [&t] {
        if (t.flooding)
            Check(SteadyClock::now() - t.floodStart <= std::chrono::milliseconds(kShortDeadlineMs) + kSlack);
        t.flooding = false;
    };
    int32_t r = QZR_OK;
    if (call == Call::Open || call == Call::Password) {
        r = session.Open(address, 0);
        ended();
        Check(TransportCode(r));
        if (r == QZR_OK) Check(t.soundWelcome);
    }
    if (r == QZR_OK) {
        switch (call) {
            case Call::Open: break;
            case Call::Command:
            case Call::Password: {
                t.answeredOk = false;
                r = session.Command(req, reply1, reply2);
                ended();
                Check(TransportCode(r) && r != QZR_E_NO_CONNECTION);
                if (r == QZR_OK) Check(call == Call::Password ? t.soundProof : t.answeredOk);
                break;
            }
            case Call::Read:
                r = session.Read(req, buffer.data(), reply1, reply2);
                ended();
                Check(TransportCode(r) && r != QZR_E_NO_CONNECTION);
                if (r == QZR_OK) {
                    std::vector<uint8_t> content(t.total);
                    for (uint32_t i = 0; i < t.total; ++i) content[i] = ContentByte(t, i);
                    Check(buffer == content);
                }
                break;
            case Call::Write:
                t.source = source.data();
                r = session.Write(req, source.data(), reply1, reply2);
                ended();
                Check(TransportCode(r) && r != QZR_E_NO_CONNECTION);
                if (r == QZR_OK) {
                    Check(t.total == 0 || t.ackedToEnd);
                    Check(std::all_of(t.arrived.begin(), t.arrived.end(), [](bool b) { return b; }));
                    Check(t.written == source);
                }
                break;
            default: Check(false);
        }
    }
    // The goodbye reads what is left and ends.
    session.Close();
    return 0;
}

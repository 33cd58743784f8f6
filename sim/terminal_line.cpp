/*
 * Plays the terminal's side of a framed request and answer protocol on one byte stream. Serve
 * reads frames and Dispatch finds the peer each is for; a hello starts a session with fresh
 * nonces, chunk and window, and a request passes the session, password and admission checks before
 * it runs and is answered. Faults held in the terminal's state make the line misbehave on purpose.
 * Once closing_ is set, Serve and any transfer under way wind up, and a frame that interrupts a
 * transfer is deferred back to Serve. Terminal state is reached under the terminal's lock, which
 * is not held while sending.
 */
#include "sim/terminal_line.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/net.h"
#include "transport/password.h"

namespace qzr::sim {
namespace {
using transport::AnswerStatus;
using transport::FrameType;
using transport::Operation;

constexpr int32_t kPollMs = 100;               // how often the line looks at its stop flag
// Counted from the last progress, not from the start: an advancing Ack or a stored chunk restarts
// it, so a long transfer may take far more than ten seconds.
constexpr int32_t kTransferTimeoutMs = 10000;  // a host that stopped acknowledging
// Given to each send call, so in byte-by-byte mode it limits a single byte and not the whole
// frame.
constexpr int32_t kSendTimeoutMs = 10000;

// These types mean that the host has moved on. A transfer that meets one under another id stops
// and defers it; other foreign frames are leftovers and are skipped.
bool EndsTransfer(FrameType t) {
    return t == FrameType::Request || t == FrameType::Hello || t == FrameType::PowerOn || t == FrameType::Bye;
}
}  // namespace

// The condition is tested before any waiting, so a free session is taken at once and a handoverMs
// of 0 is a plain try. After true the caller owes one ReleaseNetworkSession; after false it holds
// nothing.
bool Terminal::TakeNetworkSession(int32_t handoverMs) {
    std::unique_lock<std::mutex> guard(sessionLock_);
    if (!sessionFree_.wait_for(guard, std::chrono::milliseconds(handoverMs), [this] { return !networkSession_; }))
        return false;
    // Still under the lock that the wait took back, so of several waiters woken together only one
    // finds the session free.
    networkSession_ = true;
    return true;
}

// For the holder only: the flag does not know who took it, so an extra call would end another
// host's session.
void Terminal::ReleaseNetworkSession() {
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        networkSession_ = false;
    }
    // Notified after the lock is let go, so that a woken waiter need not block on it again at
    // once.
    sessionFree_.notify_all();
}

TerminalLine::TerminalLine(transport::ByteStream stream, std::vector<std::shared_ptr<Terminal>> terminals,
                           LineKind kind)
    : stream_(stream), reader_(stream), kind_(kind) {
    // peers_ is filled here and does not grow later, so the Peer pointers and references passed
    // around stay valid as long as the line.
    for (auto& t : terminals) {
        Peer p;
        p.terminal = std::move(t);
        peers_.push_back(std::move(p));
    }
}

// Null means that nobody here has the number, and Dispatch then stays silent. Should two terminals
// share a number, the first in the list answers.
TerminalLine::Peer* TerminalLine::FindPeer(uint16_t address) {
    if (peers_.empty()) return nullptr;
    // A network link reaches one terminal, whatever number the host uses;
    // on a line, number 0 is for whoever is alone there.
    if (kind_ == LineKind::Network || address == 0) return &peers_[0];
    for (Peer& p : peers_) {
        std::lock_guard<std::mutex> guard(p.terminal->lock);
        if (p.terminal->state.machineNumber == address) return &p;
    }
    return nullptr;
}

// False means the link is finished. A corrupt frame still counts as sent, so a caller that must
// stop after one has to remember that it asked for it. The damage is done in out_ alone; the
// caller's payload is untouched.
bool TerminalLine::Send(const FrameHeader& h, const uint8_t* payload, size_t size, bool corrupt) {
    if (closing_) return false;
    out_.clear();
    transport::EncodeFrame(h, payload, size, out_);
    // The last byte is a check: of the payload if there is one, else of
    // the header.
    if (corrupt) out_.back() ^= 0x5A;
    platform::IoResult r = platform::IoResult::Ok;
    if (cue_.byteByByte) {
        // The host gets the same bytes in the smallest pieces, and the first failed byte ends the
        // frame.
        for (size_t i = 0; i < out_.size() && r == platform::IoResult::Ok; ++i)
            r = stream_.send(stream_.ctx, out_.data() + i, 1, kSendTimeoutMs);
    } else {
        r = stream_.send(stream_.ctx, out_.data(), out_.size(), kSendTimeoutMs);
    }
    // Part of the frame may already be out, so the stream is given up; later calls return at the
    // top.
    if (r != platform::IoResult::Ok) closing_ = true;
    return r == platform::IoResult::Ok;
}

// A hit uses up one turn of the fault, so call this once for each frame that is really about to go
// out.
bool TerminalLine::Damage(Peer& peer, uint16_t command, int chunk, const char* kind) {
    std::lock_guard<std::mutex> guard(peer.terminal->lock);
    std::vector<Fault>& faults = peer.terminal->state.faults;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        // A fault with command 0 fits any command, but the chunk must match exactly: -1 hits
        // answers and leaves data chunks alone.
        if (it->kind != kind || (it->command != 0 && it->command != command) || it->chunk != chunk) continue;
        // With times 2, two frames are hit and the fault is erased at the second. A fault that
        // starts at 0 or below is not counted and stays. The erase ends the use of `it`, hence the
        // return right after.
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return true;
    }
    return false;
}

// The address is the terminal's own number, not the one the host used, so a host that called 0
// learns who answered.
TerminalLine::FrameHeader TerminalLine::From(Peer& peer, FrameType type, uint32_t id) {
    FrameHeader h;
    h.type = type;
    {
        std::lock_guard<std::mutex> guard(peer.terminal->lock);
        h.address = static_cast<uint16_t>(peer.terminal->state.machineNumber);
    }
    h.id = id;
    return h;
}

// Echoes the request's id and command so that the host can pair the two. Damage is evaluated
// before the send and takes the lock itself, so the caller must not hold it.
void TerminalLine::Answer(Peer& peer, const FrameHeader& request, AnswerStatus status, uint16_t reply1, uint32_t reply2,
                          const uint8_t* payload, size_t size, bool cache, uint32_t value) {
    FrameHeader a = From(peer, FrameType::Answer, request.id);
    a.command = request.command;
    a.reply1 = reply1;
    a.reply2 = reply2;
    a.status = static_cast<uint16_t>(status);
    a.value = value;
    Send(a, payload, size, Damage(peer, request.command, -1));
    // Kept even when the send failed or went out damaged: the copy is whole, and a repeat of the
    // request is served from it.
    if (cache) {
        peer.cached = true;
        peer.cachedAnswer = a;
        peer.cachedPayload.assign(payload, payload + size);
        peer.cachedWrite.reset();
    }
}

// The caller must have checked cachedWrite, which is read here unconditionally. The Ack carries
// the full length of the write, so it covers all the chunks at once, and the final answer follows
// it.
void TerminalLine::ConfirmAgain(Peer& peer, const FrameHeader& chunk) {
    FrameHeader ack = From(peer, FrameType::Ack, chunk.id);
    ack.command = chunk.command;
    ack.value = *peer.cachedWrite;
    if (!Send(ack, nullptr, 0)) return;
    Send(peer.cachedAnswer, peer.cachedPayload.data(), peer.cachedPayload.size(), Damage(peer, chunk.command, -1));
}

TerminalLine::Incoming TerminalLine::NextWithin(Clock::time_point deadline) {
    // A transfer may wait long for the host (its last Ack comes with its
    // next frame); the stop flag is looked at meanwhile.
    for (;;) {
        // With 250 ms left the slices are about 100, 100 and 50. Only the last equals the
        // deadline, and its timeout is a real one; an earlier timeout is returned only when
        // stopping, and the transfers end on it just the same.
        Clock::time_point slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(kPollMs));
        Incoming in = reader_.Next(slice);
        if (in.event != transport::FrameReader::Event::Timeout || slice == deadline || Stopping()) return in;
    }
}

// There is one slot, so the transfer must return right after. The payload is copied because `in`
// holds only a pointer to it, and the frame is handled after the transfer has unwound.
void TerminalLine::Defer(const Incoming& in) {
    deferred_ = true;
    deferredHeader_ = in.header;
    deferredPayload_.assign(in.payload, in.payload + in.header.payloadLength);
}

void TerminalLine::Serve(const std::atomic<bool>& stop) {
    // Kept by address, so the flag must live at least as long as this line may look at it.
    stop_ = &stop;
    std::vector<uint8_t> held;
    while (!Stopping()) {
        Incoming in;
        if (deferred_) {
            // Cleared before Dispatch, because the request handled there may defer a frame of its
            // own.
            deferred_ = false;
            // Moved out of the member so that a Defer during Dispatch cannot overwrite the payload
            // being read.
            held = std::move(deferredPayload_);
            in.event = transport::FrameReader::Event::Frame;
            in.header = deferredHeader_;
            in.payload = held.data();
        } else {
            in = reader_.Next(Clock::now() + std::chrono::milliseconds(kPollMs));
        }
        if (in.event == transport::FrameReader::Event::Lost) return;
        // Timeouts and corrupt frames get no reply here; outside a transfer it is up to the host
        // to repeat itself.
        if (in.event == transport::FrameReader::Event::Frame) Dispatch(in);
    }
}

// The deadline is fixed once, so other traffic does not extend the wait. No peer is touched, and
// the address and id are echoed from the hello itself.
void TerminalLine::RefuseBusy(int32_t timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Incoming in = reader_.Next(deadline);
        if (in.event == transport::FrameReader::Event::Timeout || in.event == transport::FrameReader::Event::Lost)
            return;
        if (in.event != transport::FrameReader::Event::Frame || in.header.type != FrameType::Hello) continue;
        FrameHeader w;
        w.type = FrameType::Welcome;
        w.address = in.header.address;
        w.id = in.header.id;
        w.status = static_cast<uint16_t>(AnswerStatus::Busy);
        Send(w, nullptr, 0);
        return;
    }
}

void TerminalLine::Dispatch(const Incoming& in) {
    const FrameHeader& h = in.header;
    // Comes before the address lookup and the power check, since a terminal that is off could not
    // be woken otherwise. It reaches all the peers and is not answered.
    if (h.type == FrameType::PowerOn) {
        for (Peer& p : peers_) {
            std::lock_guard<std::mutex> guard(p.terminal->lock);
            p.terminal->state.powered = true;
        }
        return;
    }
    if (h.type != FrameType::Hello && h.type != FrameType::Request && h.type != FrameType::Bye &&
        h.type != FrameType::Data)
        return;  // strays of a finished transfer
    Peer* peer = FindPeer(h.address);
    if (!peer) return;
    if (h.type == FrameType::Data) {
        // The host missed the end of a write it sent: it hears again that
        // everything came and was stored. Other chunks are strays.
        if (peer->cached && peer->cachedWrite && peer->cachedAnswer.id == h.id) ConfirmAgain(*peer, h);
        return;
    }
    if (h.type == FrameType::Bye) {
        // A network terminal closes first, so the host keeps no closing state.
        peer->welcomed = false;
        peer->proven = false;
        // Data frames are not tested for a welcome, so this is what stops a late chunk from being
        // confirmed after the goodbye.
        peer->cached = false;
        // A serial line stays open, as other terminals may share it.
        if (kind_ == LineKind::Network) closing_ = true;
        return;
    }
    {
        // A terminal that is off hears nothing but the power-on broadcast.
        std::lock_guard<std::mutex> guard(peer->terminal->lock);
        // The lock ends with this block: the handlers below take it again, and std::mutex is not
        // recursive.
        if (!peer->terminal->state.powered) return;
    }
    if (h.type == FrameType::Hello)
        OnHello(h, in.payload);
    else
        OnRequest(*peer, h, in.payload);
}

// A hello in mid-session starts afresh: the proof and the cached answer go and both nonces are
// replaced. One with a nonce of the wrong length is ignored without an answer.
void TerminalLine::OnHello(const FrameHeader& h, const uint8_t* payload) {
    Peer* peer = FindPeer(h.address);
    if (!peer || h.payloadLength != transport::kNonceSize) return;
    peer->welcomed = true;
    peer->proven = false;
    peer->cached = false;
    // The result is at least 1, which matters because the transfers divide by it.
    peer->chunk = h.param == 0 || h.param > transport::kMaxPayload ? transport::kMaxPayload : h.param;
    // A host of version 1 says no version and gets the window of version 1;
    // a later one gets this terminal's version and the window it asked
    // for, within this terminal's limit.
    peer->version = h.reply1 == 0 ? 1 : std::min(h.reply1, transport::kProtocolVersion);
    // Needs the chunk settled above. The lower bound of one chunk lets a transfer move even if the
    // host asked for a window of 0.
    peer->window = peer->version == 1 ? transport::kWindowChunks * peer->chunk
                                      : std::clamp(h.value, peer->chunk, transport::kTerminalWindow);
    std::memcpy(peer->hostNonce, payload, transport::kNonceSize);
    platform::FillRandom(peer->terminalNonce, transport::kNonceSize);
    FrameHeader w = From(*peer, FrameType::Welcome, h.id);
    w.param = kind_ == LineKind::Network ? transport::kWelcomeNeedsPassword : 0;
    if (peer->version > 1) {
        w.reply1 = peer->version;
        w.value = peer->window;
    }
    Send(w, peer->terminalNonce, transport::kNonceSize);
}

// Succeeds when the host's digest matches one made here from the password and both nonces; the
// terminal then returns its own digest, so that each side has shown it knows the password.
void TerminalLine::OnPassword(Peer& peer, const FrameHeader& h, const uint8_t* payload) {
    uint32_t password;
    {
        std::lock_guard<std::mutex> guard(peer.terminal->lock);
        password = peer.terminal->state.password;
    }
    transport::Digest expected =
        transport::PasswordProof(password, transport::kHostProofLabel, peer.terminalNonce, peer.hostNonce);
    // The length goes first, so that the comparison does not read past a short payload.
    if (h.payloadLength != transport::kProofSize ||
        !transport::SameDigest(payload, expected.data(), transport::kProofSize)) {
        // A failed try also takes away an earlier proof.
        peer.proven = false;
        Answer(peer, h, AnswerStatus::Refused, h.reply1, kErrPassword);
        return;
    }
    peer.proven = true;
    // Another label and the nonces in the opposite order, so one side's proof does not serve as
    // the other's.
    transport::Digest proof =
        transport::PasswordProof(password, transport::kTerminalProofLabel, peer.hostNonce, peer.terminalNonce);
    Answer(peer, h, AnswerStatus::Ok, h.reply1, h.reply2, proof.data(), proof.size());
}

void TerminalLine::OnRequest(Peer& peer, const FrameHeader& h, const uint8_t* payload) {
    // In a request the header's status field carries the operation, and value carries the length
    // of the data.
    Operation op = static_cast<Operation>(h.status);
    if (!peer.welcomed) {
        Answer(peer, h, AnswerStatus::BadRequest, h.reply1, h.reply2, nullptr, 0, false);
        return;
    }
    // A repeated request gets the first answer again: nothing runs twice.
    if (peer.cached && peer.cachedAnswer.id == h.id) {
        // Damage is asked again for each repeat, so a corrupt fault with times 2 spoils the first
        // answer and the first repeat.
        Send(peer.cachedAnswer, peer.cachedPayload.data(), peer.cachedPayload.size(), Damage(peer, h.command, -1));
        return;
    }
    // Ahead of the proof check below, or a network host could not prove itself at all.
    if (h.command == transport::kPasswordCommand && op == Operation::Command) {
        OnPassword(peer, h, payload);
        return;
    }
    if (kind_ == LineKind::Network && !peer.proven) {
        Answer(peer, h, AnswerStatus::Refused, h.reply1, kErrNoSession);
        return;
    }
    Call call;
    call.op = op;
    call.command = h.command;
    call.param = h.param;
    call.reply1 = h.reply1;
    call.reply2 = h.reply2;
    call.length = h.value;
    AnswerStatus admitted = Admit(call);
    if (admitted != AnswerStatus::Ok) {
        Answer(peer, h, admitted, h.reply1, h.reply2);
        return;
    }
    Terminal& t = *peer.terminal;
    std::optional<Fault> refuse, unknown, delay, lose;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        // The cue set here is for this exchange only, and every way out below resets it.
        refuse = t.state.TakeFault("refuse", h.command);
        unknown = t.state.TakeFault("unknown", h.command);
        delay = t.state.TakeFault("delay", h.command);
        cue_.byteByByte = t.state.TakeFault("byteByByte", h.command).has_value();
        cue_.dropAfter = t.state.TakeFault("dropAfter", h.command);
        lose = t.state.TakeFault("loseAnswer", h.command);
    }
    if (delay) {
        // Slept in short steps to notice a stop, and without the lock, so other lines can use the
        // terminal meanwhile.
        auto until = Clock::now() + std::chrono::milliseconds(delay->ms);
        while (Clock::now() < until && !Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (unknown) {
        // A write is turned down before its Go, so none of its data is collected.
        Answer(peer, h, AnswerStatus::UnknownCommand, h.reply1, h.reply2);
    } else {
        std::vector<uint8_t> data;
        // The whole write is gathered before anything runs. A transfer that breaks off changes
        // nothing in the terminal and gets no answer.
        if (op == Operation::Write && !ReceiveWrite(peer, h, data)) {
            cue_ = Cue{};
            return;
        }
        call.data = &data;
        // Tested after the data has come, so a refused write is refused only at its end.
        if (refuse) {
            Answer(peer, h, AnswerStatus::Refused, h.reply1, refuse->error);
        } else {
            Reply reply;
            {
                std::lock_guard<std::mutex> guard(t.lock);
                reply = Execute(t.state, call);
                // Off before it says so, so that whoever hears the answer
                // finds the terminal off.
                if (reply.powerOff) t.state.powered = false;
            }
            if (lose) {
                // It ran; its answer goes with the link (a serial terminal
                // falls silent), as when a network drops it.
                if (kind_ == LineKind::Network) closing_ = true;
            } else if (op == Operation::Read && reply.status == AnswerStatus::Ok) {
                SendRead(peer, h, reply);
            } else {
                // From version 2 the answer that ends a write says how much
                // was stored, so that it confirms the write by itself.
                const bool stored = op == Operation::Write && reply.status == AnswerStatus::Ok;
                Answer(peer, h, reply.status, reply.reply1, reply.reply2, nullptr, 0, op != Operation::Read,
                       stored && peer.version > 1 ? h.value : 0);
                // After Answer, which clears cachedWrite whenever it caches.
                if (stored) peer.cachedWrite = h.value;
            }
            // Off, a network terminal's connection goes with it.
            if (reply.powerOff && kind_ == LineKind::Network) closing_ = true;
        }
    }
    cue_ = Cue{};
}

// Sends up to a window ahead of the last Ack and steps back to an earlier offset on trouble. It
// reports no failure: on giving up it just returns.
void TerminalLine::SendRead(Peer& peer, const FrameHeader& request, const Reply& reply) {
    const uint32_t total = request.value;
    FrameHeader a = From(peer, FrameType::Answer, request.id);
    a.command = request.command;
    a.reply1 = reply.reply1;
    a.reply2 = reply.reply2;
    a.value = total;
    bool corruptAnswer = Damage(peer, request.command, -1);
    // Once its answer is damaged, the host asks again; nothing more goes out.
    if (!Send(a, nullptr, 0, corruptAnswer) || corruptAnswer || total == 0) return;

    const uint32_t chunk = peer.chunk;
    const uint32_t window = peer.window;
    const uint8_t* source = reply.bytes ? reply.bytes->data() + reply.offset : nullptr;
    const size_t available = reply.bytes ? reply.size : 0;
    std::vector<uint8_t> buffer(chunk);
    FrameHeader d = a;
    d.type = FrameType::Data;
    d.reply1 = d.reply2 = 0;
    uint32_t acked = 0, sent = 0;
    uint64_t dataSent = 0;
    int retries = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
    while (acked < total) {
        if (Stopping()) return;
        // Tested before a chunk is added, so the last may overshoot: with window 2500 and chunk
        // 1000, 3000 bytes go out.
        while (sent < total && sent - acked < window) {
            uint32_t size = std::min(chunk, total - sent);
            // The host gets the full length it asked for, zeros past the end of the source: with
            // 1800 bytes available and chunks of 1000, the second has 800 bytes and 200 zeros.
            size_t fromSource = sent < available ? std::min<size_t>(size, available - sent) : 0;
            if (fromSource) std::memcpy(buffer.data(), source + sent, fromSource);
            std::memset(buffer.data() + fromSource, 0, size - fromSource);
            // dataSent includes resends. With a limit of 1500 and chunks of 1000, the first goes
            // whole and the second is cut.
            if (cue_.dropAfter && dataSent + size > cue_.dropAfter->bytes) {
                // The link goes in the middle of a frame.
                if (kind_ == LineKind::Network) {
                    out_.clear();
                    d.value = sent;
                    transport::EncodeFrame(d, buffer.data(), size, out_);
                    stream_.send(stream_.ctx, out_.data(), out_.size() / 2, kSendTimeoutMs);
                    closing_ = true;
                }
                return;
            }
            bool corrupt = Damage(peer, request.command, static_cast<int>(sent / chunk));
            d.value = sent;
            if (!Send(d, buffer.data(), size, corrupt)) return;
            sent += size;
            dataSent += size;
        }
        Incoming in = NextWithin(deadline);
        if (in.event == transport::FrameReader::Event::Lost) {
            closing_ = true;
            return;
        }
        if (in.event == transport::FrameReader::Event::Timeout) return;
        if (in.event == transport::FrameReader::Event::Corrupt) {
            // Perhaps an acknowledgement: send the oldest chunk again.
            if (++retries > transport::kMaxRetries) return;
            // The loop above then repeats everything from here on, not one chunk alone.
            sent = acked;
            continue;
        }
        const FrameHeader& h = in.header;
        // A repeat of this same request counts too: it is deferred, and the read starts over from
        // its answer.
        if (h.id != request.id || h.type == FrameType::Request) {
            if (EndsTransfer(h.type)) {
                Defer(in);
                return;
            }
            continue;
        }
        // An Ack covers all bytes before its value. With acked 1000 and sent 3000, 2000 moves on,
        // while 1000 and 4000 are ignored.
        if (h.type == FrameType::Ack && h.value > acked && h.value <= sent) {
            acked = h.value;
            retries = 0;
            deadline = Clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
        } else if (h.type == FrameType::Nak && h.value >= acked && h.value <= sent) {
            if (++retries > transport::kMaxRetries) return;
            // Only the send position goes back; acked and the deadline stay.
            sent = h.value;
        }
    }
}

// True only when all the bytes are in `data`. A write of length 0 gets its Go and succeeds at
// once.
bool TerminalLine::ReceiveWrite(Peer& peer, const FrameHeader& request, std::vector<uint8_t>& data) {
    const uint32_t total = request.value;
    FrameHeader go = From(peer, FrameType::Go, request.id);
    go.command = request.command;
    go.value = total;
    if (!Send(go, nullptr, 0)) return false;
    data.assign(total, 0);
    FrameHeader ack = go;
    auto reply = [&](FrameType type, uint32_t offset, bool corrupt = false) {
        ack.type = type;
        ack.value = offset;
        return Send(ack, nullptr, 0, corrupt);
    };
    const uint32_t windowChunks = std::max<uint32_t>(1, peer.window / peer.chunk);
    uint32_t expected = 0, strays = 0;
    bool nakPending = false;
    int retries = 0;
    // A damaged chunk gets a Nak; the fourth in a row without progress
    // ends the transfer, after its Nak, so that the host hears of it.
    auto damaged = [&] {
        nakPending = true;
        strays = 0;
        return reply(FrameType::Nak, expected) && ++retries <= transport::kMaxRetries;
    };
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
    while (expected < total) {
        if (Stopping()) return false;
        Incoming in = NextWithin(deadline);
        if (in.event == transport::FrameReader::Event::Lost) {
            closing_ = true;
            return false;
        }
        if (in.event == transport::FrameReader::Event::Timeout) return false;
        if (in.event == transport::FrameReader::Event::Corrupt) {
            // A readable header with another id is not this transfer's trouble and costs no retry;
            // an unreadable one is taken as ours.
            if (in.headerKnown && in.header.id != request.id) continue;
            if (!damaged()) return false;
            continue;
        }
        const FrameHeader& h = in.header;
        if (h.id != request.id) {
            if (EndsTransfer(h.type)) {
                Defer(in);
                return false;
            }
            continue;
        }
        // Only the Go is repeated; the chunks already stored stay.
        if (h.type == FrameType::Request) {
            // The host missed our go-ahead.
            if (!Send(go, nullptr, 0)) return false;
            continue;
        }
        if (h.type != FrameType::Data) continue;
        uint32_t offset = h.value, size = h.payloadLength;
        // Subtracting avoids an overflow: with total 2500 and expected 2000, 500 bytes fit and 501
        // do not. An empty or oversized chunk falls through to the Nak branch.
        if (offset == expected && size > 0 && size <= total - expected) {
            const int chunk = static_cast<int>(offset / peer.chunk);
            // As if the chunk had come damaged.
            if (Damage(peer, request.command, chunk)) {
                if (!damaged()) return false;
                continue;
            }
            std::memcpy(data.data() + expected, in.payload, size);
            expected += size;
            retries = 0;
            strays = 0;
            nakPending = false;
            deadline = Clock::now() + std::chrono::milliseconds(kTransferTimeoutMs);
            // Tested after storing and before the Ack: with a limit of 1500 and chunks of 1000,
            // the second chunk is stored but not acknowledged.
            if (cue_.dropAfter && expected >= cue_.dropAfter->bytes) {
                if (kind_ == LineKind::Network) closing_ = true;
                return false;
            }
            if (!reply(FrameType::Ack, expected, Damage(peer, request.command, chunk, "corruptAck"))) return false;
        } else if (offset < expected) {
            // A duplicate means that the host may have missed an Ack, so it is told again how far
            // things stand. The deadline is not extended.
            if (!reply(FrameType::Ack, expected)) return false;
        } else if (!nakPending || ++strays >= windowChunks) {
            // A chunk went missing: ask for it once, and again only when a
            // window of chunks has passed without it.
            nakPending = true;
            // With a window of 4 chunks, the first gap gets a Nak, three more strays pass in
            // silence, and the fourth asks again.
            strays = 0;
            if (!reply(FrameType::Nak, expected)) return false;
        }
    }
    return true;
}

}  // namespace qzr::sim

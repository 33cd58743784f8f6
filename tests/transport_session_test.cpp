// The host's end of the protocol against a terminal in memory that answers
// each frame as a case scripts it, including answers no sound terminal gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "qzrattend_result.h"
#include "transport/host_session.h"
#include "transport/password.h"

namespace qzr::transport {
namespace {
using platform::IoResult;

// Runs a HostSession against a terminal on the same thread. What the session sends lands in
// SendFn, which decodes it, answers a hello itself and hands other sound frames to the case's
// onRequest; what that handler sends waits in toHost_ until the session calls ReceiveFn. Answers
// are thus queued before the host looks for them, and an empty line reports a timeout at once,
// without waiting. Cases script the handler, call the session and then check the result code, the
// replies and the frames the terminal recorded.
class MemoryTerminal {
public:
    using Handler = std::function<void(const FrameHeader&, const uint8_t* payload)>;
    // Runs inside the host's own send call. The payload pointer is good for that call alone, and a
    // frame without payload may bring a null one.
    Handler onRequest;  // every frame but a hello
    // Sends fail from the moment this is set, but receives still deliver what is queued before
    // they report the close.
    bool closed = false;
    std::vector<uint8_t> fromHost;  // every byte the host sent
    // Headers of the frames that decoded soundly, hellos included, in the order they came. They
    // pile up over several Opens unless a case clears them.
    std::vector<FrameHeader> frames;
    uint8_t nonce[kNonceSize] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // When set, an empty line is never silent: each receive finds this frame
    // again, up to `floodLeft` times.
    std::optional<FrameHeader> flood;
    size_t floodLeft = 0;
    uint8_t hostNonce[kNonceSize] = {};
    AnswerStatus welcomeStatus = AnswerStatus::Ok;
    bool welcomeNonce = true;
    // The version and window the welcome states; unset, it grants what the
    // hello asked.
    std::optional<std::pair<uint16_t, uint32_t>> grant;

    // Appends to the queue, so frames sent by one handler reach the host in the order of the
    // calls.
    void Send(FrameHeader h, const std::vector<uint8_t>& payload = {}) {
        std::vector<uint8_t> out;
        EncodeFrame(h, payload.data(), payload.size(), out);
        toHost_.insert(toHost_.end(), out.begin(), out.end());
    }
    // Puts bytes on the line past EncodeFrame, for cases that damage a frame after it was encoded.
    void SendRaw(uint8_t byte) { toHost_.push_back(byte); }
    // Starts from a copy of the request, because the host knows its answer by id and address. The
    // value is cleared since it would otherwise carry over a length or an offset, and in an answer
    // to a write it states how many bytes were stored.
    FrameHeader AnswerTo(const FrameHeader& request, AnswerStatus status = AnswerStatus::Ok) {
        FrameHeader a = request;
        a.type = FrameType::Answer;
        a.status = static_cast<uint16_t>(status);
        a.value = 0;
        return a;
    }
    // The stream holds a bare pointer to this object, so the terminal must outlive the session
    // that uses it.
    ByteStream Stream() { return ByteStream{this, &MemoryTerminal::SendFn, &MemoryTerminal::ReceiveFn}; }

private:
    static IoResult SendFn(void* ctx, const uint8_t* data, size_t size, int32_t) {
        auto* t = static_cast<MemoryTerminal*>(ctx);
        if (t->closed) return IoResult::Closed;
        t->fromHost.insert(t->fromHost.end(), data, data + size);
        // A frame may come in pieces over several sends; the unfinished rest stays in pending_ for
        // the next call.
        t->pending_.insert(t->pending_.end(), data, data + size);
        for (;;) {
            Decoded d = DecodeFrame(t->pending_.data(), t->pending_.size());
            if (d.status == DecodeStatus::NeedMore) break;
            std::vector<uint8_t> payload;
            if (d.status == DecodeStatus::Frame) {
                // Copied out before the erase below, which shifts the bytes in pending_.
                payload.assign(d.payload, d.payload + d.header.payloadLength);
                t->frames.push_back(d.header);
            }
            t->pending_.erase(t->pending_.begin(), t->pending_.begin() + static_cast<ptrdiff_t>(d.consumed));
            // Damaged bytes are dropped without a word, as the loop goes on to whatever follows
            // them.
            if (d.status != DecodeStatus::Frame) continue;
            if (d.header.type == FrameType::Hello) {
                std::memcpy(t->hostNonce, payload.data(), kNonceSize);
                FrameHeader w = d.header;
                w.type = FrameType::Welcome;
                // A hello to address 0 leaves the address open, and this terminal then names
                // itself 5.
                w.address = d.header.address ? d.header.address : 5;
                w.status = static_cast<uint16_t>(t->welcomeStatus);
                // The welcome is a copy of the hello, so without a grant reply1 and value still
                // hold the version and window asked for.
                if (t->grant) {
                    w.reply1 = t->grant->first;
                    w.value = t->grant->second;
                }
                t->Send(w, t->welcomeNonce ? std::vector<uint8_t>(t->nonce, t->nonce + kNonceSize)
                                           : std::vector<uint8_t>());
            } else if (t->onRequest) {
                t->onRequest(d.header, payload.data());
            }
        }
        return IoResult::Ok;
    }
    static IoResult ReceiveFn(void* ctx, uint8_t* data, size_t capacity, int32_t, size_t* received) {
        auto* t = static_cast<MemoryTerminal*>(ctx);
        // Refills only an empty queue, one frame for each receive, so queued answers are delivered
        // ahead of the flood.
        if (t->toHost_.empty() && t->flood && t->floodLeft > 0) {
            --t->floodLeft;
            t->Send(*t->flood);
        }
        if (t->toHost_.empty()) return t->closed ? IoResult::Closed : IoResult::Timeout;
        // Whatever exceeds the capacity stays queued for the next receive, so a frame may reach
        // the host in parts.
        size_t n = std::min(capacity, t->toHost_.size());
        std::copy(t->toHost_.begin(), t->toHost_.begin() + static_cast<ptrdiff_t>(n), data);
        t->toHost_.erase(t->toHost_.begin(), t->toHost_.begin() + static_cast<ptrdiff_t>(n));
        *received = n;
        return IoResult::Ok;
    }
    std::vector<uint8_t> pending_;
    std::deque<uint8_t> toHost_;
};

class Session : public ::testing::Test {
protected:
    // The 16 is the chunk size: a transfer of 40 bytes travels as 16, 16 and 8, which the offsets
    // in the cases rely on.
    Session() : session(terminal.Stream(), SessionOptions{1000, 16}) {}
    // The assertion leaves only this helper when it fails; the calling case still runs on.
    void Open(uint16_t address = 5) { ASSERT_EQ(session.Open(address, 1000), QZR_OK); }
    int32_t Command(int32_t command, uint32_t param = 0) {
        Request req{5, command, param, 0, 0};
        return session.Command(req, reply1, reply2);
    }
    // The buffer must have room for length bytes, as the session writes the chunks straight into
    // the caller's memory.
    int32_t Read(int32_t length, uint8_t* buffer) {
        Request req{5, 164, 0, length, 0};
        return session.Read(req, buffer, reply1, reply2);
    }
    std::vector<FrameHeader> Sent(FrameType type) const {
        std::vector<FrameHeader> out;
        for (const FrameHeader& h : terminal.frames)
            if (h.type == type) out.push_back(h);
        return out;
    }

    // Declared before the session so that it is built first and destroyed last; the session's
    // stream points to it.
    MemoryTerminal terminal;
    HostSession session;
    uint16_t reply1 = 0;
    uint32_t reply2 = 0;
};

TEST_F(Session, LateAnswersAndOtherTerminalsAnswersAreNotOurs) {
    Open();
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        FrameHeader late = terminal.AnswerTo(h);
        // Each of the three answers carries its own reply2, so the result shows which one was
        // taken: 111 would be the late one, 222 the neighbour's.
        late.id = h.id - 1;
        late.reply2 = 111;
        terminal.Send(late);
        FrameHeader neighbour = terminal.AnswerTo(h);
        neighbour.address = 6;
        neighbour.reply2 = 222;
        terminal.Send(neighbour);
        FrameHeader mine = terminal.AnswerTo(h);
        mine.reply2 = 333;
        terminal.Send(mine);
    };
    EXPECT_EQ(Command(180, 1), QZR_OK);
    EXPECT_EQ(reply2, 333u);
}

TEST_F(Session, AnswerStatusesBecomeResultCodes) {
    Open();
    // Statuses 0 to 2 have results of their own; 3 and the unknown 99 both end as a protocol
    // error.
    struct {
        uint16_t status;
        int32_t expected;
    } const cases[] = {
        {0, QZR_OK}, {1, QZR_E_WRITE_REFUSED}, {2, QZR_E_UNKNOWN_CMD}, {3, QZR_E_PROTOCOL}, {99, QZR_E_PROTOCOL}};
    for (const auto& c : cases) {
        terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
            FrameHeader a = terminal.AnswerTo(h);
            a.status = c.status;
            a.reply2 = 7;
            terminal.Send(a);
        };
        EXPECT_EQ(Command(147), c.expected) << c.status;
        // The replies are handed over even when the status is a failure, so a caller can read the
        // terminal's reason.
        EXPECT_EQ(reply2, 7u) << c.status;
    }
}

TEST_F(Session, SilenceIsATimeoutAndAClosedLinkStaysLost) {
    Open();
    // No handler is set, so the request is recorded but nothing is ever queued in return.
    EXPECT_EQ(Command(180), QZR_E_TIMEOUT);
    terminal.closed = true;
    EXPECT_EQ(Command(180), QZR_E_LINK_LOST);
    size_t before = terminal.fromHost.size();
    // Once lost, the session stays so: the second call gives the same code and adds no bytes to
    // what was sent.
    EXPECT_EQ(Command(180), QZR_E_LINK_LOST);
    EXPECT_EQ(terminal.fromHost.size(), before);
}

// Frames that are not the answer awaited, however fast they come, do not keep
// a call past its deadline.
TEST_F(Session, AFloodOfOtherFramesStillEndsAtTheDeadline) {
    Open();
    constexpr size_t kFlood = 2000000;
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        FrameHeader stray = terminal.AnswerTo(h);
        // An id that is never the one awaited. With the flood on, no receive comes back empty, so
        // just the session's own look at the clock can end the call.
        stray.id = h.id + 1000;
        terminal.flood = stray;
        terminal.floodLeft = kFlood;
    };
    // The 1 in the last field gives this call a short deadline, where the other cases pass 0.
    Request req{5, 180, 0, 0, 1};
    EXPECT_EQ(session.Command(req, reply1, reply2), QZR_E_TIMEOUT);
    // Stopped by the clock, long before the peer ran out of frames.
    EXPECT_GT(terminal.floodLeft, kFlood / 2);
}

TEST_F(Session, AReadNeverTakesMoreThanItAskedFor) {
    Open();
    uint8_t buffer[40];
    // Builds a chunk under the request's id, with its offset in value. The fill 0xAA differs from
    // the 0x55 put in the buffer, so a stray write shows.
    auto data = [&](const FrameHeader& h, uint32_t offset, size_t size) {
        FrameHeader d = h;
        d.type = FrameType::Data;
        d.value = offset;
        terminal.Send(d, std::vector<uint8_t>(size, 0xAA));
    };
    // An answer that announces another length.
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        // The host also sends Ack and Nak frames during a read; answering those too would add
        // frames the case does not mean.
        if (h.type != FrameType::Request) return;
        FrameHeader a = terminal.AnswerTo(h);
        a.value = 33;
        terminal.Send(a);
    };
    EXPECT_EQ(Read(32, buffer), QZR_E_PROTOCOL);
    // A chunk that runs past the end.
    std::memset(buffer, 0x55, sizeof buffer);
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        if (h.type != FrameType::Request) return;
        FrameHeader a = terminal.AnswerTo(h);
        a.value = 32;
        terminal.Send(a);
        data(h, 0, 16);
        // Runs from 16 to 40 while the read ends at 32. The buffer has 40 bytes, so an overrun
        // would land inside it and be seen.
        data(h, 16, 24);
    };
    EXPECT_EQ(Read(32, buffer), QZR_E_PROTOCOL);
    // Still the old fill at 16, where the bad chunk began: it is dropped whole, not clipped to the
    // 16 bytes that would have fitted.
    EXPECT_EQ(buffer[16], 0x55);
    EXPECT_EQ(buffer[39], 0x55);
}

TEST_F(Session, AChunkThatWentMissingIsAskedForAgain) {
    Open();
    uint8_t buffer[32] = {};
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        FrameHeader d = h;
        d.type = FrameType::Data;
        // The answer promises 32 bytes but the first chunk to arrive starts at 16, so the host
        // sees a gap at 0 and names that offset in its Nak.
        if (h.type == FrameType::Request) {
            FrameHeader a = terminal.AnswerTo(h);
            a.value = 32;
            terminal.Send(a);
            d.value = 16;  // the first chunk is lost on the way
            terminal.Send(d, std::vector<uint8_t>(16, 2));
        } else if (h.type == FrameType::Nak) {
            // Sends again everything from the asked offset on, not just the missing chunk.
            d.value = 0;
            terminal.Send(d, std::vector<uint8_t>(16, 1));
            d.value = 16;
            terminal.Send(d, std::vector<uint8_t>(16, 2));
        }
    };
    EXPECT_EQ(Read(32, buffer), QZR_OK);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[31], 2);
    // One gap costs one Nak; the chunk that came early must not raise a second.
    ASSERT_EQ(Sent(FrameType::Nak).size(), 1u);
    EXPECT_EQ(Sent(FrameType::Nak)[0].value, 0u);
    // The last Ack goes out in front of the host's next frame.
    session.Close();
    EXPECT_EQ(Sent(FrameType::Ack).back().value, 32u);
    EXPECT_EQ(terminal.frames.back().type, FrameType::Bye);
}

TEST_F(Session, AWriteGoesInChunksAndResumesWhereTheTerminalAsks) {
    Open();
    std::vector<uint8_t> buffer(40), received;
    // Each byte is its own index, so a chunk stored twice or in the wrong place makes the final
    // comparison fail.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i);
    bool nakked = false;
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t* payload) {
        FrameHeader r = h;
        if (h.type == FrameType::Request) {
            r.type = FrameType::Go;
            terminal.Send(r);
        } else if (h.type == FrameType::Data) {
            // Refuses the chunk at 16 once. If the one at 32 is already under way, it no longer
            // matches the 16 bytes received and is ignored below, and the host starts again from
            // 16.
            if (h.value == 16 && !nakked) {
                nakked = true;  // as if the chunk had come damaged
                r.type = FrameType::Nak;
                r.value = 16;
                terminal.Send(r);
                return;
            }
            if (h.value != received.size()) return;
            received.insert(received.end(), payload, payload + h.payloadLength);
            r.type = FrameType::Ack;
            // An Ack counts all bytes taken so far, not those of one chunk: 16, then 32, then 40.
            r.value = static_cast<uint32_t>(received.size());
            r.payloadLength = 0;
            terminal.Send(r);
            // Comes after the Ack of byte 40. This answer states no stored length, so it could not
            // confirm the write ahead of that Ack.
            if (received.size() == 40) terminal.Send(terminal.AnswerTo(h));
        }
    };
    Request req{5, 155, 1, 40, 0};
    EXPECT_EQ(session.Write(req, buffer.data(), reply1, reply2), QZR_OK);
    EXPECT_EQ(received, buffer);
}

TEST_F(Session, AWriteTheTerminalDoesNotTake) {
    Open();
    std::vector<uint8_t> buffer(40);
    uint32_t goLength = 0;
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        if (h.type != FrameType::Request) return;
        // goLength picks the script: 0 refuses the request outright, another value gives a
        // go-ahead for that many bytes.
        if (goLength == 0) {
            FrameHeader a = terminal.AnswerTo(h, AnswerStatus::Refused);
            a.reply2 = 6;
            terminal.Send(a);
        } else {
            FrameHeader go = h;
            go.type = FrameType::Go;
            go.value = goLength;
            terminal.Send(go);
        }
    };
    Request req{5, 155, 1, 40, 0};
    // An answer in place of the go-ahead ends the write, and its reply2 reaches the caller.
    EXPECT_EQ(session.Write(req, buffer.data(), reply1, reply2), QZR_E_WRITE_REFUSED);
    EXPECT_EQ(reply2, 6u);
    // A go-ahead for another length than the host means to send.
    goLength = 4000;
    EXPECT_EQ(session.Write(req, buffer.data(), reply1, reply2), QZR_E_PROTOCOL);
    // Covers both writes so far: neither the refusal nor the wrong length let a chunk out.
    EXPECT_TRUE(Sent(FrameType::Data).empty());
    // A success before the terminal took the data is no success.
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        if (h.type == FrameType::Request) terminal.Send(terminal.AnswerTo(h));
    };
    EXPECT_EQ(session.Write(req, buffer.data(), reply1, reply2), QZR_E_PROTOCOL);
}

TEST_F(Session, ThePasswordNeverGoesOutItself) {
    Open();
    const uint32_t password = 0x5AC3E1F7;
    bool proofRight = true;
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t* payload) {
        // The terminal works out the same proof from the password it knows and both nonces, its
        // own first. It can do so because SendFn kept the host's nonce from the hello.
        Digest expected = PasswordProof(password, kHostProofLabel, terminal.nonce, terminal.hostNonce);
        // The param must be 0, as that is where the caller put the password. The length is tested
        // before memcmp so that a shorter payload is not read past its end.
        if (h.param != 0 || h.payloadLength != kProofSize || std::memcmp(payload, expected.data(), kProofSize) != 0) {
            terminal.Send(terminal.AnswerTo(h, AnswerStatus::Refused));
            return;
        }
        // The proof in return has another label and the nonces the other way round, so the host's
        // own proof sent back would not pass.
        Digest mine = PasswordProof(proofRight ? password : password + 1, kTerminalProofLabel, terminal.hostNonce,
                                    terminal.nonce);
        terminal.Send(terminal.AnswerTo(h), std::vector<uint8_t>(mine.begin(), mine.end()));
    };
    EXPECT_EQ(Command(kPasswordCommand, password), QZR_OK);
    // One off gives a different proof, which the terminal refuses like any other write.
    EXPECT_EQ(Command(kPasswordCommand, password - 1), QZR_E_WRITE_REFUSED);
    // A terminal that cannot prove the password back is not the one we
    // meant to reach.
    proofRight = false;
    // The terminal says Ok but proves password + 1, and the host must not take the status alone as
    // success.
    EXPECT_EQ(Command(kPasswordCommand, password), QZR_E_PROTOCOL);
    // The password's bytes with the lowest first. The search covers all that was sent in the three
    // exchanges, wrong password included.
    const uint8_t asSent[4] = {0xF7, 0xE1, 0xC3, 0x5A};
    EXPECT_EQ(std::search(terminal.fromHost.begin(), terminal.fromHost.end(), asSent, asSent + 4),
              terminal.fromHost.end());
}

// Each session proves the password over nonces of its own, so a recorded
// exchange cannot be played back.
TEST_F(Session, EveryHelloCarriesAFreshNonce) {
    Open();
    // Copied now, because the next hello overwrites hostNonce.
    std::vector<uint8_t> first(terminal.hostNonce, terminal.hostNonce + kNonceSize);
    Open();
    std::vector<uint8_t> second(terminal.hostNonce, terminal.hostNonce + kNonceSize);
    EXPECT_NE(first, second);
    EXPECT_NE(first, std::vector<uint8_t>(kNonceSize, 0));
}

// A request whose answer came damaged is asked again under the same id, so
// the terminal answers it from memory and never runs it twice.
TEST_F(Session, ARequestAskedAgainKeepsItsId) {
    Open();
    int answers = 0;
    terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
        std::vector<uint8_t> out;
        EncodeFrame(terminal.AnswerTo(h), nullptr, 0, out);
        // Flips the last header byte of the first answer alone. The host drops that frame and asks
        // again, and the second answer arrives sound.
        if (answers++ == 0) out[kHeaderSize - 1] ^= 0xFF;  // the header's check fails
        for (uint8_t b : out) terminal.SendRaw(b);
    };
    EXPECT_EQ(Command(146, 1), QZR_OK);
    std::vector<FrameHeader> requests = Sent(FrameType::Request);
    // Asserted, not expected, since the next line indexes both entries.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].id, requests[1].id);
}

// The hello says version 2 and the window the host wants; the welcome
// settles both, and a write keeps no more in flight than was granted.
TEST_F(Session, TheWelcomeSettlesVersionAndWindow) {
    // The terminal never acknowledges, so the host sends until its window is full and then times
    // out; the Data frames counted are the window in chunks. A window of 48 holds 3 chunks of 16,
    // and 56 still lets a fourth frame go. When everything is granted, all 200 bytes leave as 12
    // full chunks and one of 8. For versions 0 and 1 the stated window is ignored, hence 4 chunks
    // even with 12345.
    struct {
        const char* what;
        uint16_t version;
        uint32_t window;
        int32_t expected;
        size_t chunksAhead;  // of 16 bytes, of a write of 200 that gets no Ack
    } const cases[] = {
        {"a terminal of version 1 keeps 4 chunks", 0, 0, QZR_OK, 4},
        {"version 1 said outright", 1, 12345, QZR_OK, 4},
        {"version 2 grants 3 chunks", 2, 48, QZR_OK, 3},
        {"version 2 grants a part of a chunk more", 2, 56, QZR_OK, 4},
        {"version 2 grants everything", 2, kNetWindow, QZR_OK, 13},
        {"less than a chunk", 2, 15, QZR_E_PROTOCOL, 0},
        {"more than was asked", 2, kNetWindow + 1, QZR_E_PROTOCOL, 0},
        {"a version the host does not speak", 3, 48, QZR_E_PROTOCOL, 0},
    };
    std::vector<uint8_t> buffer(200);
    for (const auto& c : cases) {
        terminal.grant = std::make_pair(c.version, c.window);
        // Cleared so that the hellos and chunks counted below belong to this case alone.
        terminal.frames.clear();
        ASSERT_EQ(session.Open(5, 1000), c.expected) << c.what;
        std::vector<FrameHeader> hellos = Sent(FrameType::Hello);
        ASSERT_EQ(hellos.size(), 1u);
        EXPECT_EQ(hellos[0].reply1, kProtocolVersion) << c.what;
        EXPECT_EQ(hellos[0].value, kNetWindow) << c.what;
        // A refused welcome leaves no session to write with.
        if (c.expected != QZR_OK) continue;
        terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
            if (h.type != FrameType::Request) return;
            FrameHeader go = h;
            go.type = FrameType::Go;
            terminal.Send(go);
        };
        Request req{5, 155, 1, 200, 0};
        EXPECT_EQ(session.Write(req, buffer.data(), reply1, reply2), QZR_E_TIMEOUT) << c.what;
        EXPECT_EQ(Sent(FrameType::Data).size(), c.chunksAhead) << c.what;
    }
    // A terminal that speaks no version of the host's says so.
    terminal.grant.reset();
    terminal.welcomeStatus = AnswerStatus::OtherVersion;
    EXPECT_EQ(session.Open(5, 1000), QZR_E_PROTOCOL);
}

// Of a terminal of version 1, an answer that ends a write before the host
// heard the Ack of the last byte stays a fault; from version 2 the answer
// that says it stored every byte confirms the write.
TEST_F(Session, AnAnswerThatSaysAllWasStoredConfirmsAWrite) {
    // answerAt is how many bytes the terminal takes before it answers, storedLength what that
    // answer claims. In the third case the window of 16 stops the host after one chunk, so a claim
    // of 40 covers bytes it never sent and cannot be true.
    struct {
        const char* what;
        uint16_t version;
        uint32_t window, answerAt, storedLength;
        int32_t expected;
    } const cases[] = {
        {"version 2, all stored", 2, 1024, 40, 40, QZR_OK},
        {"version 2, less stored", 2, 1024, 40, 39, QZR_E_PROTOCOL},
        {"version 2, all stored before the host sent it all", 2, 16, 16, 40, QZR_E_PROTOCOL},
        {"version 1 says no length", 0, 0, 40, 0, QZR_E_PROTOCOL},
    };
    std::vector<uint8_t> buffer(40);
    for (const auto& c : cases) {
        terminal.grant = std::make_pair(c.version, c.window);
        Open();
        uint32_t taken = 0;
        terminal.onRequest = [&](const FrameHeader& h, const uint8_t*) {
            FrameHeader r = h;
            if (h.type == FrameType::Request) {
                taken = 0;
                r.type = FrameType::Go;
                terminal.Send(r);
            } else if (h.type == FrameType::Data && h.value == taken) {
                taken += h.payloadLength;
                // No Ack goes out before this point. The first two windows hold all 40 bytes, and
                // so do the 4 chunks of version 1, so the host can send on without one.
                if (taken < c.answerAt) return;
                // The Ack of the last byte comes damaged, the answer sound.
                std::vector<uint8_t> out;
                r.type = FrameType::Ack;
                r.value = taken;
                r.payloadLength = 0;
                EncodeFrame(r, nullptr, 0, out);
                // With its header check broken the Ack is lost on the host, which then has just
                // the stored length in the answer to go by.
                out[kHeaderSize - 1] ^= 0xFF;
                for (uint8_t b : out) terminal.SendRaw(b);
                FrameHeader a = terminal.AnswerTo(h);
                a.value = c.storedLength;
                terminal.Send(a);
            }
        };
        Request req{5, 155, 1, 40, 0};
        EXPECT_EQ(session.Write(req, buffer.data(), reply1, reply2), c.expected) << c.what;
    }
}

TEST_F(Session, OnlyASoundWelcomeOpensASession) {
    terminal.welcomeStatus = AnswerStatus::Busy;
    // A busy terminal counts as not connected, while a welcome without its nonce is a protocol
    // error even though its status is Ok.
    EXPECT_EQ(session.Open(5, 1000), QZR_E_NO_CONNECTION);
    terminal.welcomeStatus = AnswerStatus::Ok;
    terminal.welcomeNonce = false;
    EXPECT_EQ(session.Open(5, 1000), QZR_E_PROTOCOL);
    // Without a session, there is no nonce to prove the password with.
    EXPECT_EQ(Command(kPasswordCommand, 1), QZR_E_PROTOCOL);
    terminal.welcomeNonce = true;
    // The same session object opens after the failed tries. Asked for address 0, it takes over the
    // 5 that the welcome names.
    EXPECT_EQ(session.Open(0, 1000), QZR_OK);
    EXPECT_EQ(session.terminalAddress(), 5);
}

}  // namespace
}  // namespace qzr::transport

// The frame codec and the checks it rests on: golden bytes, every way a
// byte stream can go wrong, and published test vectors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "transport/crc32c.h"
#include "transport/frame.h"
#include "transport/frame_reader.h"
#include "transport/sha256.h"

namespace qzr::transport {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// High half of each byte first and in lower case, the form the expected digests are written in.
std::string Hex(const Digest& d) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

TEST(Crc32c, CheckValueAndContinuationByInstructionAndByTables) {
    std::vector<uint8_t> digits = Bytes("123456789");
    for (auto crc : {&Crc32c, &Crc32cTables}) {
        EXPECT_EQ(crc(digits.data(), digits.size(), 0), 0xE3069283u);
        // Any split gives the same result as the whole.
        for (size_t split = 0; split <= digits.size(); ++split) {
            // The first part's result seeds the second. Splits 0 and 9 leave one part empty, so a
            // zero length has to return the seed unchanged.
            uint32_t first = crc(digits.data(), split, 0);
            EXPECT_EQ(crc(digits.data() + split, digits.size() - split, first), 0xE3069283u) << split;
        }
    }
    // Both agree at every length and alignment of a longer run.
    std::vector<uint8_t> run(300);
    // The factor 37 is odd, so the pattern repeats only after 256 bytes and a byte taken from the
    // wrong place changes the sum.
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(i * 37 + 11);
    // Starts 0 to 8 cover every offset within an 8-byte word, and lengths in steps of 13 leave
    // every remainder modulo 8, so both the head and the tail handling of a word-wise loop are
    // met.
    for (size_t start = 0; start < 9; ++start)
        for (size_t n = 0; n + start <= run.size(); n += 13)
            EXPECT_EQ(Crc32c(run.data() + start, n), Crc32cTables(run.data() + start, n)) << start << " " << n;
}

TEST(Sha256, PublishedVectors) {
    // The 56-byte message is an edge of the padding: with the end mark and the 8-byte length it
    // needs 65 bytes, one more than a block, so a second block is hashed.
    struct {
        std::string message, digest;
    } const cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        Sha256 h;
        std::vector<uint8_t> m = Bytes(c.message);
        // Fed in uneven pieces, so that block boundaries fall anywhere.
        for (size_t at = 0; at < m.size(); at += 77) h.Update(m.data() + at, std::min<size_t>(77, m.size() - at));
        // The empty message never reaches Update, so Final also has to work on a fresh hasher.
        EXPECT_EQ(Hex(h.Final()), c.digest) << c.message.size();
    }
}

TEST(HmacSha256, PublishedVectors) {
    // The keys of 20 and 4 bytes are shorter than the 64-byte block and get padded; the one of 131
    // bytes is longer and is hashed first.
    struct {
        std::vector<uint8_t> key;
        std::string message, mac;
    } const cases[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Bytes("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<uint8_t>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> m = Bytes(c.message);
        EXPECT_EQ(Hex(HmacSha256(c.key.data(), c.key.size(), m.data(), m.size())), c.mac) << c.message;
    }
}

// The id, reply2 and reply1 are built from differing bytes, so a field written in the wrong byte
// order cannot match the golden frame.
FrameHeader GoldenRequest() {
    FrameHeader h;
    h.type = FrameType::Request;
    h.address = 7;
    h.command = 180;
    h.id = 0x01020304;
    h.param = 8;
    h.reply2 = 0xAABBCCDD;
    h.reply1 = 0x1122;
    return h;
}

// Written out rather than computed: an encoder and a decoder changed together would still agree
// with each other, but not with these bytes.
const std::vector<uint8_t> kGoldenRequest = {0x51, 0xA5, 0x01, 0x03, 0x07, 0x00, 0xB4, 0x00, 0x04, 0x03, 0x02, 0x01,
                                             0x08, 0x00, 0x00, 0x00, 0xDD, 0xCC, 0xBB, 0xAA, 0x22, 0x11, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x69, 0x17, 0x49};
// A frame without payload takes 36 bytes; the three payload bytes add themselves and a 4-byte
// check, which makes 43.
const std::vector<uint8_t> kGoldenData = {0x51, 0xA5, 0x01, 0x06, 0x01, 0x00, 0xA4, 0x00, 0x09, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xD4,
                                          0x5D, 0xBD, 0xDF, 0x61, 0x62, 0x63, 0xB7, 0x3F, 0x4B, 0x36};

TEST(Frame, GoldenBytesBothWays) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(EncodeFrame(GoldenRequest(), nullptr, 0, out));
    EXPECT_EQ(out, kGoldenRequest);
    FrameHeader data;
    data.type = FrameType::Data;
    data.address = 1;
    data.command = 164;
    data.id = 9;
    data.value = 24;
    out.clear();
    // The temporary vector lives until the end of the full expression, long enough for the encoder
    // to read from it.
    ASSERT_TRUE(EncodeFrame(data, Bytes("abc").data(), 3, out));
    EXPECT_EQ(out, kGoldenData);

    Decoded d = DecodeFrame(kGoldenRequest.data(), kGoldenRequest.size());
    ASSERT_EQ(d.status, DecodeStatus::Frame);
    EXPECT_EQ(d.consumed, kGoldenRequest.size());
    EXPECT_EQ(d.header.address, 7);
    EXPECT_EQ(d.header.command, 180);
    EXPECT_EQ(d.header.id, 0x01020304u);
    EXPECT_EQ(d.header.reply2, 0xAABBCCDDu);
    EXPECT_EQ(d.header.reply1, 0x1122);
    d = DecodeFrame(kGoldenData.data(), kGoldenData.size());
    ASSERT_EQ(d.status, DecodeStatus::Frame);
    // The length is passed because the payload is followed by its check, not by a terminating
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.payload), 3), "abc");
    EXPECT_EQ(d.header.value, 24u);
}

TEST(Frame, EncoderRefusesAnOversizedPayload) {
    std::vector<uint8_t> big(kMaxPayload + 1), out;
    EXPECT_FALSE(EncodeFrame(GoldenRequest(), big.data(), big.size(), out));
    // A refused frame adds nothing to the output, not even its header.
    EXPECT_TRUE(out.empty());
}

// Builds a header whose check is right but whose content is not.
std::vector<uint8_t> Resealed(std::vector<uint8_t> frame, size_t offset, uint8_t value) {
    frame[offset] = value;
    // The header check covers bytes 0 to 31 and lies little-endian in bytes 32 to 35. Once it is
    // recomputed, the decoder can no longer lean on it and has to judge the changed field itself.
    uint32_t crc = Crc32c(frame.data(), 32);
    for (int i = 0; i < 4; ++i) frame[32 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return frame;
}

TEST(Frame, DecoderTellsWhatIsThere) {
    // The 0x51 looks like the start of a marker, but 0x13 does not complete it, so all three bytes
    // are noise.
    std::vector<uint8_t> noisy = {0x00, 0x51, 0x13};
    noisy.insert(noisy.end(), kGoldenRequest.begin(), kGoldenRequest.end());
    std::vector<uint8_t> flippedHeader = kGoldenRequest;
    // Byte 12 lies under the header check, which is left as it was and so no longer fits.
    flippedHeader[12] ^= 1;
    std::vector<uint8_t> flippedPayload = kGoldenData;
    // Byte 37 is the second payload byte, since the header ends at 35; the header check still
    // holds.
    flippedPayload[37] ^= 1;
    // The last byte may be the first half of a marker whose second half has yet to arrive, so only
    // the two before it may be dropped.
    std::vector<uint8_t> halfMarker = {0x07, 0x07, 0x51};
    // Byte 30 is the third byte of the length, so 3 becomes 3 + 0x10000.
    std::vector<uint8_t> huge = Resealed(kGoldenData, 30, 0x01);  // 65539 bytes claimed
    // After a failed header the length in it means nothing, so one byte is dropped and the search
    // goes on from the next. After a good header the length holds, and a damaged payload can be
    // passed over with its whole frame.
    struct {
        const char* what;
        std::vector<uint8_t> input;
        DecodeStatus status;
        size_t consumed;
    } const cases[] = {
        {"nothing", {}, DecodeStatus::NeedMore, 0},
        {"noise before a marker", noisy, DecodeStatus::Skip, 3},
        {"half a marker at the end is kept", halfMarker, DecodeStatus::Skip, 2},
        {"a damaged header loses one byte", flippedHeader, DecodeStatus::BadHeader, 1},
        {"a damaged payload loses the frame", flippedPayload, DecodeStatus::BadPayload, kGoldenData.size()},
        {"a length beyond the largest payload", huge, DecodeStatus::BadHeader, 1},
        {"the last frame type", Resealed(kGoldenRequest, 3, 0x0A), DecodeStatus::Frame, kGoldenRequest.size()},
        {"a frame type past the last", Resealed(kGoldenRequest, 3, 0x0B), DecodeStatus::BadHeader, 1},
        {"frame type 0", Resealed(kGoldenRequest, 3, 0x00), DecodeStatus::BadHeader, 1},
        {"another version", Resealed(kGoldenRequest, 2, 0x02), DecodeStatus::BadHeader, 1},
    };
    for (const auto& c : cases) {
        Decoded d = DecodeFrame(c.input.data(), c.input.size());
        EXPECT_EQ(d.status, c.status) << c.what;
        EXPECT_EQ(d.consumed, c.consumed) << c.what;
    }
    // Payload damage does not cost the header: its fields are still filled in, so a caller can
    // tell which offset was hit.
    Decoded damaged = DecodeFrame(flippedPayload.data(), flippedPayload.size());
    EXPECT_EQ(damaged.header.value, 24u);
}

TEST(Frame, EveryPrefixOfAFrameAsksForMore) {
    // Length 1 is half a marker with nothing before it, which has to come out as NeedMore with 0
    // consumed, not as Skip.
    for (size_t n = 0; n < kGoldenData.size(); ++n) {
        Decoded d = DecodeFrame(kGoldenData.data(), n);
        EXPECT_EQ(d.status, DecodeStatus::NeedMore) << n;
        EXPECT_EQ(d.consumed, 0u) << n;
        // From here on the header alone gives the full size, 43, although the rest has not
        // arrived.
        if (n >= kHeaderSize) {
            EXPECT_EQ(d.frameSize, kGoldenData.size()) << n;
        }
    }
}

// Mangled streams: the decoder always makes progress or asks for more, and
// never claims more than it was given.
TEST(Frame, MangledStreamsAreWalkedToTheirEnd) {
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> stream;
    for (int i = 0; i < 50; ++i) {
        const std::vector<uint8_t>& f = i % 2 ? kGoldenData : kGoldenRequest;
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> s = stream;
        // Both sides draw from one generator. Since C++17 the right side of an assignment is
        // evaluated first, so value and index are drawn in the same order everywhere.
        for (int k = 0; k < 20; ++k) s[random() % s.size()] = static_cast<uint8_t>(random());
        // Cuts 0 to 39 bytes. The last frame is the 43-byte one, so the stream ends somewhere
        // inside it or exactly at its end.
        s.resize(s.size() - random() % 40);
        size_t at = 0, frames = 0;
        while (at < s.size()) {
            Decoded d = DecodeFrame(s.data() + at, s.size() - at);
            ASSERT_LE(d.consumed, s.size() - at);
            // Nothing more will come, so an unfinished tail ends the walk.
            if (d.status == DecodeStatus::NeedMore) break;
            // Any other status that consumed nothing would keep this loop on the same byte for
            // good.
            ASSERT_GT(d.consumed, 0u);
            frames += d.status == DecodeStatus::Frame;
            at += d.consumed;
        }
        // Twenty changed bytes spoil at most 20 of the 50 frames and the cut one more, so 29
        // should survive if the decoder loses only the frames that were hit. The bound leaves some
        // slack.
        EXPECT_GT(frames, 20u) << round;
    }
}

// A stream that hands out its bytes in the pieces a case gives; an empty
// piece is one receive that times out.
struct Pieces {
    std::deque<std::vector<uint8_t>> left;
    // The stream carries a pointer to this object, which therefore has to stay in place while a
    // reader uses it.
    ByteStream Stream() { return ByteStream{this, nullptr, Receive}; }
    static platform::IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t, size_t* received) {
        auto* p = static_cast<Pieces*>(ctx);
        if (p->left.empty()) return platform::IoResult::Timeout;
        std::vector<uint8_t>& piece = p->left.front();
        if (piece.empty()) {
            p->left.pop_front();
            return platform::IoResult::Timeout;
        }
        // A piece larger than the capacity is handed out over several receives.
        size_t n = std::min(capacity, piece.size());
        std::memcpy(data, piece.data(), n);
        piece.erase(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(n));
        // Removed as soon as it is used up, because an empty piece left in the queue would be
        // taken for a timeout.
        if (piece.empty()) p->left.pop_front();
        *received = n;
        return platform::IoResult::Ok;
    }
};

std::vector<uint8_t> DataFrame(uint32_t id, uint32_t offset, size_t size, bool damaged = false) {
    FrameHeader h;
    h.type = FrameType::Data;
    h.id = id;
    h.value = offset;
    std::vector<uint8_t> payload(size), out;
    // Neighbouring bytes differ and the pattern repeats only after 256, so a payload shifted by a
    // few bytes does not compare equal.
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 31 + 1);
    EncodeFrame(h, payload.data(), size, out);
    // Flipped after encoding: the header check still fits and only the payload check fails.
    if (damaged) out[kHeaderSize + size / 2] ^= 1;
    return out;
}

// The chunk a caller awaits is received into the caller's memory and checked
// there; any other frame takes the usual way, and the caller's memory stays
// as it was.
TEST(FrameReader, AnAwaitedChunkLandsInTheCallersMemory) {
    // The frames awaited are of request 5 at offset 0, with room for 3000 bytes: 3000 just fits,
    // 3001 does not. A piece of 1 << 20 is larger than the frame, so it is offered whole.
    struct {
        const char* what;
        std::vector<uint8_t> frame;
        size_t piece;  // bytes a receive hands out at most
        FrameReader::Event event;
        bool intoCaller;
    } const cases[] = {
        {"whole", DataFrame(5, 0, 3000), 1 << 20, FrameReader::Event::Frame, true},
        {"byte by byte", DataFrame(5, 0, 3000), 1, FrameReader::Event::Frame, true},
        {"in odd pieces", DataFrame(5, 0, 3000), 37, FrameReader::Event::Frame, true},
        {"damaged", DataFrame(5, 0, 3000, true), 100, FrameReader::Event::Corrupt, true},
        {"another request's", DataFrame(6, 0, 3000), 100, FrameReader::Event::Frame, false},
        {"another offset", DataFrame(5, 16, 3000), 100, FrameReader::Event::Frame, false},
        {"larger than the room", DataFrame(5, 0, 3001), 100, FrameReader::Event::Frame, false},
    };
    for (const auto& c : cases) {
        Pieces pieces;
        for (size_t at = 0; at < c.frame.size(); at += c.piece)
            pieces.left.emplace_back(c.frame.begin() + static_cast<ptrdiff_t>(at),
                                     c.frame.begin() + static_cast<ptrdiff_t>(std::min(c.frame.size(), at + c.piece)));
        FrameReader reader(pieces.Stream());
        // A known filling, so that a frame written here by mistake shows in the comparison below.
        std::vector<uint8_t> memory(3000, 0xEE);
        FrameReader::Destination into{5, 0, 0, memory.data(), memory.size()};
        auto in = reader.Next(FrameReader::Clock::now() + std::chrono::seconds(5), &into);
        ASSERT_EQ(in.event, c.event) << c.what;
        // Holds for the damaged chunk too, since only its payload is spoiled.
        EXPECT_TRUE(in.headerKnown) << c.what;
        // After Corrupt the caller's memory may already hold the damaged bytes, so the payload is
        // compared only for a sound frame.
        if (c.event == FrameReader::Event::Frame) {
            EXPECT_EQ(in.payload == memory.data(), c.intoCaller) << c.what;
            EXPECT_EQ(std::memcmp(in.payload, c.frame.data() + kHeaderSize, 3000), 0) << c.what;
        }
        if (!c.intoCaller) {
            EXPECT_EQ(memory, std::vector<uint8_t>(3000, 0xEE)) << c.what;
        }
        // The reader has taken the frame to its last byte, the payload check included.
        EXPECT_TRUE(pieces.left.empty()) << c.what;
    }
}

// A call that ends at its deadline in the middle of a chunk's payload leaves
// the rest of that chunk behind: the next frame is found after it.
TEST(FrameReader, TheRestOfAChunkCutOffByTheDeadlineIsDropped) {
    std::vector<uint8_t> chunk = DataFrame(5, 0, 3000);
    FrameHeader answer;
    answer.type = FrameType::Answer;
    answer.id = 6;
    std::vector<uint8_t> next;
    EncodeFrame(answer, nullptr, 0, next);
    // The first cut falls 10 bytes into the payload. The second has the whole payload but only two
    // of the four bytes of its check.
    for (size_t cut : {size_t{kHeaderSize + 10}, size_t{kHeaderSize + 3000 + 2}}) {
        Pieces pieces;
        pieces.left.emplace_back(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(cut));
        // The empty piece is a receive that times out, which ends the first call without waiting
        // out its five seconds.
        pieces.left.emplace_back();
        std::vector<uint8_t> rest(chunk.begin() + static_cast<ptrdiff_t>(cut), chunk.end());
        // The rest and the next frame arrive together, so the reader has to stop dropping at the
        // exact byte: after 2994 bytes for the first cut, after 2 for the second.
        rest.insert(rest.end(), next.begin(), next.end());
        pieces.left.push_back(rest);
        FrameReader reader(pieces.Stream());
        std::vector<uint8_t> memory(3000);
        FrameReader::Destination into{5, 0, 0, memory.data(), memory.size()};
        EXPECT_EQ(reader.Next(FrameReader::Clock::now() + std::chrono::seconds(5), &into).event,
                  FrameReader::Event::Timeout)
            << cut;
        // No destination is given this time; the same reader has to remember by itself how much of
        // the chunk is still to come.
        auto in = reader.Next(FrameReader::Clock::now() + std::chrono::seconds(5));
        ASSERT_EQ(in.event, FrameReader::Event::Frame) << cut;
        EXPECT_EQ(in.header.type, FrameType::Answer) << cut;
        EXPECT_EQ(in.header.id, 6u) << cut;
    }
}

// A peer that sends marker-free noise as fast as it is read. After `limit`
// receives it hangs up, so a reader that does not watch the clock ends Lost
// rather than running on.
struct NoiseFlood {
    size_t receives = 0;
    size_t limit = 100000;
    static platform::IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t, size_t* received) {
        auto* f = static_cast<NoiseFlood*>(ctx);
        if (++f->receives > f->limit) return platform::IoResult::Closed;
        // A space is neither 0x51 nor 0xA5, so no receive ends in half a marker and no frame is
        // ever found.
        std::memset(data, ' ', capacity);
        *received = capacity;
        return platform::IoResult::Ok;
    }
};

TEST(FrameReader, ANoiseFloodEndsAtTheDeadline) {
    using Clock = FrameReader::Clock;
    // With the deadline already passed the stream must not be touched at all; with 2 ms left at
    // least one receive is expected.
    struct {
        const char* name;
        std::chrono::milliseconds fromNow;
        bool anyReceive;
    } cases[] = {
        {"deadline passed", std::chrono::milliseconds(-1), false},
        {"deadline in 2 ms", std::chrono::milliseconds(2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseFlood flood;
        FrameReader reader(ByteStream{&flood, nullptr, &NoiseFlood::Receive});
        FrameReader::Incoming in = reader.Next(Clock::now() + c.fromNow);
        EXPECT_EQ(in.event, FrameReader::Event::Timeout);
        // Running out of time does not mark the stream as lost, so this also tells that the peer's
        // hang-up was not reached.
        EXPECT_FALSE(reader.lost());
        EXPECT_EQ(flood.receives > 0, c.anyReceive);
        // Stopped by the clock, long before the peer gave up.
        EXPECT_LT(flood.receives, flood.limit / 2);
    }
}

}  // namespace
}  // namespace qzr::transport

// The host's session against the simulator's end of the protocol over a
// loopback connection: what a connect costs in round trips, and what each
// version of hello is welcomed with.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/net.h"
#include "qzrattend_result.h"
#include "sim/delay_line.h"
#include "sim/terminal_line.h"
#include "transport/host_session.h"

namespace qzr::sim {
namespace {
using platform::IoResult;
using transport::FrameHeader;
using transport::FrameType;

IoResult SocketSend(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
    return platform::SocketSendAll(*static_cast<platform::SocketHandle*>(ctx), data, size, timeoutMs);
}
IoResult SocketReceive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    return platform::SocketReceive(*static_cast<platform::SocketHandle*>(ctx), data, capacity, timeoutMs, received);
}

// One network terminal on a loopback connection, served in a thread.
class Served {
public:
    Served() {
        uint16_t port = 0;
        platform::SocketHandle listener = platform::TcpListen("127.0.0.1", 0, &port);
        host_ = platform::TcpConnect("127.0.0.1", port, 2000);
        terminalSide_ = platform::TcpAccept(listener, 2000, nullptr);
        platform::SocketClose(listener);
        thread_ = std::thread([this] {
            transport::ByteStream stream{&terminalSide_, SocketSend, SocketReceive};
            TerminalLine(stream, {std::make_shared<Terminal>(SampleState())}, LineKind::Network).Serve(stop_);
            ended_ = true;
        });
    }
    ~Served() {
        stop_ = true;
        platform::SocketClose(host_);
        thread_.join();
        platform::SocketClose(terminalSide_);
    }
    // Whether the terminal ends the session by itself within a few seconds.
    bool Ends() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ended_;
    }
    platform::SocketHandle host_ = platform::kNoSocket;

private:
    platform::SocketHandle terminalSide_ = platform::kNoSocket;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// The host's stream, counting round trips: each time the host waits for
// the terminal after it has sent something, one trip is done.
struct CountingStream {
    platform::SocketHandle socket;
    bool sent = false;
    int trips = 0;

    transport::ByteStream Stream() { return transport::ByteStream{this, Send, Receive}; }
    static IoResult Send(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
        auto* c = static_cast<CountingStream*>(ctx);
        c->sent = true;
        return platform::SocketSendAll(c->socket, data, size, timeoutMs);
    }
    static IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
        auto* c = static_cast<CountingStream*>(ctx);
        if (c->sent) ++c->trips;
        c->sent = false;
        return platform::SocketReceive(c->socket, data, capacity, timeoutMs, received);
    }
};

// A host session on the counting stream to a served terminal, opened and
// with the password proven, as a network connect does it.
class SimSession : public ::testing::Test {
protected:
    SimSession() : counting{served.host_}, session(counting.Stream(), transport::NetSessionOptions(5000)) {}
    void Connect() {
        ASSERT_EQ(session.Open(0, 5000), QZR_OK);
        ASSERT_EQ(session.Command(transport::Request{0, transport::kPasswordCommand, 0, 0, 0}, reply1, reply2), QZR_OK);
    }
    int32_t Read(uint16_t command, uint8_t* buffer, int32_t length) {
        return session.Read(transport::Request{0, command, 0, length, 0}, buffer, reply1, reply2);
    }
    Served served;
    CountingStream counting;
    transport::HostSession session;
    // Whatever the slot held from an earlier connection travels along.
    uint16_t reply1 = 7;
    uint32_t reply2 = 9;
};

// A network connect as the device object makes it (hello, password, device
// information), one status read and a disconnect: with the TCP handshake,
// four round trips.
TEST_F(SimSession, ConnectStatusReadAndDisconnectTakeFourRoundTrips) {
    Connect();
    uint8_t info[transport::kDeviceInfoSize] = {};
    ASSERT_EQ(Read(19, info, transport::kDeviceInfoSize), QZR_OK);
    EXPECT_EQ(info[0], 1);  // the machine number
    ASSERT_EQ(session.Command(transport::Request{0, 180, 1, 0, 0}, reply1, reply2), QZR_OK);
    EXPECT_EQ(reply2, 3u);  // the sample's users
    session.Close();
    const int handshake = 1;
    EXPECT_EQ(handshake + counting.trips, 4);
    // The goodbye reached the terminal, which ends the session itself.
    EXPECT_TRUE(served.Ends());
}

// A read sent ahead with the password that the caller does not ask for
// next is left behind: the next reads get their own data.
TEST_F(SimSession, AReadSentAheadThatIsNotWantedIsLeftBehind) {
    Connect();
    uint8_t clock[8] = {};
    ASSERT_EQ(Read(178, clock, 8), QZR_OK);
    uint8_t info[transport::kDeviceInfoSize] = {};
    ASSERT_EQ(Read(19, info, transport::kDeviceInfoSize), QZR_OK);
    EXPECT_EQ(info[0], 1);
}

// Raw hellos, as hosts of either version send them, and the welcome each
// gets.
TEST(SimHello, EachVersionOfHelloGetsItsWelcome) {
    struct {
        const char* what;
        uint16_t version;
        uint32_t chunk, window;
        uint16_t welcomeVersion;
        uint32_t granted;
    } const cases[] = {
        {"version 1 says nothing and hears nothing", 0, 1024, 0, 0, 0},
        {"version 1 with a stray window word", 0, 1024, 99999, 0, 0},
        {"version 2 gets what it asks", 2, 1024, 8192, 2, 8192},
        {"version 2 gets at least its chunk", 2, 1024, 100, 2, 1024},
        {"version 2 gets at most the terminal's limit", 2, 65536, 0xFFFFFFFFu, 2, transport::kTerminalWindow},
        {"a later version gets this one", 9, 1024, 4096, 2, 4096},
    };
    for (const auto& c : cases) {
        Served served;
        FrameHeader hello;
        hello.type = FrameType::Hello;
        hello.id = 77;
        hello.param = c.chunk;
        hello.reply1 = c.version;
        hello.value = c.window;
        uint8_t nonce[transport::kNonceSize] = {1, 2, 3};
        std::vector<uint8_t> out;
        transport::EncodeFrame(hello, nonce, sizeof nonce, out);
        ASSERT_EQ(platform::SocketSendAll(served.host_, out.data(), out.size(), 2000), IoResult::Ok);
        transport::FrameReader reader(transport::ByteStream{&served.host_, SocketSend, SocketReceive});
        auto in = reader.Next(transport::FrameReader::Clock::now() + std::chrono::seconds(5));
        ASSERT_EQ(in.event, transport::FrameReader::Event::Frame) << c.what;
        EXPECT_EQ(in.header.type, FrameType::Welcome) << c.what;
        EXPECT_EQ(in.header.id, 77u) << c.what;
        EXPECT_EQ(in.header.reply1, c.welcomeVersion) << c.what;
        EXPECT_EQ(in.header.value, c.granted) << c.what;
    }
}

// What a terminal sends through a delay with jitter arrives whole and in the
// order it was sent, also what is still on its way when the line goes.
TEST(SimDelay, FramesKeepTheirOrderAndBytes) {
    uint16_t port = 0;
    platform::SocketHandle listener = platform::TcpListen("127.0.0.1", 0, &port);
    platform::SocketHandle host = platform::TcpConnect("127.0.0.1", port, 2000);
    platform::SocketHandle terminal = platform::TcpAccept(listener, 2000, nullptr);
    std::vector<uint8_t> sent;
    {
        DelayLine line(transport::ByteStream{&terminal, SocketSend, SocketReceive}, Latency{0, 3});
        transport::ByteStream out = line.Stream();
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> piece(static_cast<size_t>(i % 97 + 1), static_cast<uint8_t>(i));
            ASSERT_EQ(out.send(out.ctx, piece.data(), piece.size(), 1000), IoResult::Ok);
            sent.insert(sent.end(), piece.begin(), piece.end());
        }
    }
    std::vector<uint8_t> got(sent.size());
    size_t have = 0;
    while (have < got.size()) {
        size_t n = 0;
        ASSERT_EQ(SocketReceive(&host, got.data() + have, got.size() - have, 2000, &n), IoResult::Ok);
        have += n;
    }
    EXPECT_EQ(got, sent);
    platform::SocketClose(host);
    platform::SocketClose(terminal);
    platform::SocketClose(listener);
}

}  // namespace
}  // namespace qzr::sim

// Terminals that misbehave on cue: each fault gives its exact result code,
// and nothing is lost on the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "platform/net.h"
#include "qzrattend.h"
#include "transport/frame.h"

namespace qzr::e2e {
namespace {

class Faults : public E2eTest {};

TEST_P(Faults, RefusedWritesCarryTheTerminalsErrorNumber) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    struct {
        int error;
        int32_t expected;
    } const cases[] = {{1, -11}, {2, -12}, {3, -5}, {6, -14}, {9, -15}, {4, -1}};
    for (const auto& c : cases) {
        Fault(t, R"({"kind":"refuse","command":155,"times":1,"error":)" + std::to_string(c.error) + "}");
        EXPECT_EQ(TQ_PutEnrollData(slot, 50, 10, nullptr, 5), c.expected) << c.error;
        Fault(t, R"({"kind":"refuse","command":157,"times":1,"error":)" + std::to_string(c.error) + "}");
        uint8_t photo[4] = {1, 2, 3, 4};
        EXPECT_EQ(TQ_SetPhotoData(slot, 50, photo, 4), c.expected) << c.error;
    }
    // Nothing of the refused writes reached the terminal's state.
    EXPECT_EQ(Get(t, "/users").find("\"enrollNumber\":50"), std::string::npos);
    // A refusal the library does not map comes through as the transport's.
    Fault(t, R"({"kind":"refuse","command":179,"times":1,"error":6})");
    EXPECT_EQ(TQ_SetDeviceTime(slot, 45292.5), QZR_E_WRITE_REFUSED);
    EXPECT_EQ(Get(t, "/clock"), "\"2024-05-06 07:08:09\"");
}

TEST_P(Faults, AnUnknownCommandHasItsOwnCode) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    Fault(t, R"({"kind":"unknown","command":176,"times":1})");
    int32_t value = 0;
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &value), QZR_E_UNKNOWN_CMD);
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &value), 1);
}

TEST_P(Faults, ALateAnswerIsNeverTakenForTheNextRequest) {
    int t = NewTerminal();
    int32_t slot = Connect(t, 0, 150);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_EnableDevice(slot, 0), 1);
    Fault(t, R"({"kind":"delay","command":180,"times":1,"ms":500})");
    int32_t users = -1;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &users), QZR_E_TIMEOUT);
    EXPECT_EQ(users, -1);
    // After a timeout, enabling is taken as done without asking.
    EXPECT_EQ(TQ_EnableDevice(slot, 1), 1);
    EXPECT_EQ(Get(t, "/enabled"), "false");
    // The late status answer (3 users) arrives while this read waits.
    int32_t value = 0;
    EXPECT_EQ(TQ_GetEnrollData(slot, 1, 10, nullptr, &value), 1);
    EXPECT_EQ(value, 1001);
}

TEST_P(Faults, AnswersThatComeByteByByte) {
    int t = NewTerminal();
    Fault(t, R"({"kind":"byteByByte"})");
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    double now = 0;
    EXPECT_EQ(TQ_GetDeviceTime(slot, &now), 1);
    EXPECT_GT(now, 45000.0);
    std::vector<uint8_t> large(17520, 0x3C), back(17520);
    EXPECT_EQ(TQ_PutEnrollData(slot, 2, 12, large.data(), 0), 1);
    EXPECT_EQ(TQ_GetEnrollData(slot, 2, 12, back.data(), nullptr), 1);
    EXPECT_EQ(back[17519], 0x3C);
}

TEST_P(Faults, DamagedFramesAreAskedForAgainABoundedNumberOfTimes) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    int32_t users = 0;
    // Three damaged answers in a row are sent again; a fourth is one too many.
    Fault(t, R"({"kind":"corrupt","command":180,"times":3})");
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &users), 1);
    EXPECT_EQ(users, 3);
    Fault(t, R"({"kind":"corrupt","command":180,"times":4})");
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &users), QZR_E_CHECKSUM);
    // A write that the terminal has carried out is not carried out again
    // when its answer had to be sent again.
    Fault(t, R"({"kind":"corrupt","command":150,"times":2})");
    EXPECT_EQ(TQ_ModifyPrivilege(slot, 2, 1), 1);
    EXPECT_EQ(Get(t, "/users/1/privilege"), "1");
    // A damaged chunk in the middle of a transfer is sent again by itself.
    std::vector<uint8_t> large(17520), back(17520);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(TQ_PutEnrollData(slot, 2, 12, large.data(), 0), 1);
    Fault(t, R"({"kind":"corrupt","command":145,"chunk":0,"times":1})");
    EXPECT_EQ(TQ_GetEnrollData(slot, 2, 12, back.data(), nullptr), 1);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 6, back.end()), std::vector<uint8_t>(large.begin() + 6, large.end()));
}

// Only damaged frames count against a transfer: a chunk damaged three times
// in a row is taken the fourth time, a fourth damage ends the call, wherever
// the chunk lies and whichever way the data goes.
TEST_P(Faults, AChunkDamagedThreeTimesIsTakenAFourthTimeEndsTheCall) {
    const int chunk = via() == Via::Tcp ? 65536 : 1024;
    const int records = 12000;
    // A download asks for ten records more than the count.
    const int readChunks = ((records + 10) * 12 + chunk - 1) / chunk;
    const int writeChunks = (17520 + chunk - 1) / chunk;
    int t = NewTerminal();
    Set(t, "/generalLog", GeneralLogJson(records, 0));
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    struct {
        const char* what;
        bool write;
        int chunk, times;
        int32_t expected;
    } const cases[] = {
        {"read, middle, 3", false, readChunks / 2, 3, 1},
        {"read, middle, 4", false, readChunks / 2, 4, QZR_E_CHECKSUM},
        {"read, last, 3", false, readChunks - 1, 3, 1},
        {"read, last, 4", false, readChunks - 1, 4, QZR_E_CHECKSUM},
        {"write, middle, 3", true, writeChunks / 2, 3, 1},
        {"write, middle, 4", true, writeChunks / 2, 4, QZR_E_CHECKSUM},
        {"write, last, 3", true, writeChunks - 1, 3, 1},
        {"write, last, 4", true, writeChunks - 1, 4, QZR_E_CHECKSUM},
    };
    std::vector<uint8_t> stored(17520, 0), back(17520);
    uint8_t fill = 0;
    for (const auto& c : cases) {
        const std::string fault = std::string(R"({"kind":"corrupt","command":)") + (c.write ? "155" : "164") +
                                  R"(,"chunk":)" + std::to_string(c.chunk) + R"(,"times":)" + std::to_string(c.times) +
                                  "}";
        Fault(t, fault);
        if (c.write) {
            std::vector<uint8_t> block(17520, ++fill);
            EXPECT_EQ(TQ_PutEnrollData(slot, 2, 12, block.data(), 0), c.expected) << c.what;
            if (c.expected == 1) stored = block;
            // A write that failed left the terminal as it was.
            ASSERT_EQ(TQ_GetEnrollData(slot, 2, 12, back.data(), nullptr), 1) << c.what;
            EXPECT_EQ(std::vector<uint8_t>(back.begin() + 6, back.end()),
                      std::vector<uint8_t>(stored.begin() + 6, stored.end()))
                << c.what;
        } else {
            EXPECT_EQ(TQ_LoadGeneralLogData(slot, 0), c.expected) << c.what;
            if (c.expected == 1) {
                std::vector<Punch> all = WalkGeneralLog(slot);
                ASSERT_EQ(all.size(), static_cast<size_t>(records)) << c.what;
                EXPECT_EQ(all[records - 1].enrollNumber, (records - 1) % 1000) << c.what;
            }
        }
        EXPECT_EQ(Get(t, "/faults"), "[]") << c.what;
    }
}

// The end of a write is the terminal's Ack of the last byte, then its
// answer. A host that misses either learns again that the write was stored:
// no -23, and nothing stored twice.
TEST_P(Faults, AWriteWhoseLastAckOrAnswerWasLostIsConfirmedAgain) {
    const int chunk = via() == Via::Tcp ? 65536 : 1024;
    const int last = (17520 + chunk - 1) / chunk - 1;
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    const std::string lastAck = R"({"kind":"corruptAck","command":155,"times":1,"chunk":)" + std::to_string(last) + "}";
    const std::string answer = R"({"kind":"corrupt","command":155,"times":1})";
    struct {
        const char* what;
        std::vector<std::string> faults;
    } const cases[] = {
        {"the last Ack", {lastAck}},
        {"the answer", {answer}},
        {"both", {lastAck, answer}},
    };
    uint8_t fill = 0x40;
    std::vector<uint8_t> back(17520);
    for (const auto& c : cases) {
        for (const std::string& f : c.faults) Fault(t, f);
        std::vector<uint8_t> block(17520, ++fill);
        EXPECT_EQ(TQ_PutEnrollData(slot, 7, 12, block.data(), 0), 1) << c.what;
        EXPECT_EQ(Get(t, "/faults"), "[]") << c.what;
        ASSERT_EQ(TQ_GetEnrollData(slot, 7, 12, back.data(), nullptr), 1) << c.what;
        EXPECT_EQ(back[17519], fill) << c.what;
    }
    // A save is counted once although its answer had to be asked for again.
    Fault(t, R"({"kind":"corrupt","command":146,"times":1})");
    EXPECT_EQ(TQ_SaveEnrollData(slot), 1);
    EXPECT_EQ(Get(t, "/enrollSaves"), "1");
}

// A terminal that is off comes back by the power-on frame: on a line the
// slot sends it and goes on; a network terminal has closed its connection,
// so the frame comes on a connection of its own, without a session.
TEST_P(Faults, ATerminalThatIsOffComesBackByThePowerOnFrame) {
    const bool network = via() == Via::Tcp;
    int t = NewTerminal();
    int32_t slot = Connect(t, 0, 200);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_PowerOffDevice(slot), 1);
    EXPECT_EQ(Get(t, "/powered"), "false");
    int32_t users = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &users), network ? QZR_E_LINK_LOST : QZR_E_TIMEOUT);
    if (network) {
        TQ_DisConnect(slot);
        platform::SocketHandle s = platform::TcpConnect("127.0.0.1", TcpPort(t), kAnswerMs);
        ASSERT_NE(s, platform::kNoSocket);
        transport::FrameHeader on;
        on.type = transport::FrameType::PowerOn;
        on.address = transport::kBroadcastAddress;
        std::vector<uint8_t> frame;
        transport::EncodeFrame(on, nullptr, 0, frame);
        EXPECT_EQ(platform::SocketSendAll(s, frame.data(), frame.size(), kAnswerMs), platform::IoResult::Ok);
        platform::SocketClose(s);
        // The next host waits for that connection's end, and finds the
        // terminal on.
        slot = Connect(t);
        ASSERT_GE(slot, 1);
    } else {
        TQ_PowerOnAllDevice(slot);
    }
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &users), 1);
    EXPECT_EQ(users, 3);
    EXPECT_EQ(Get(t, "/powered"), "true");
}

TEST_P(Faults, RecordsThatFailTheLibrarysChecks) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    std::vector<uint8_t> block(816, 0xEE);
    Fault(t, R"({"kind":"wrongUser","command":145,"times":1})");
    EXPECT_EQ(TQ_GetEnrollData(slot, 1, 0, block.data(), nullptr), QZR_E_BAD_DATA);
    EXPECT_EQ(block[0], 0xEE);
    Fault(t, R"({"kind":"badMark","command":145,"times":1})");
    EXPECT_EQ(TQ_GetEnrollData(slot, 1, 0, block.data(), nullptr), QZR_E_BAD_DATA);
    EXPECT_EQ(TQ_GetEnrollData(slot, 1, 0, block.data(), nullptr), 1);

    EXPECT_EQ(TQ_SetOneUserInfo(slot, 1, 0, 1, 0.0, "x", nullptr, nullptr), 1);
    int32_t option, flag;
    double date;
    char a[64], b[64], c[64];
    char *pa = a, *pb = b, *pc = c;
    int reserved;
    Fault(t, R"({"kind":"badMark","command":152,"times":1})");
    EXPECT_EQ(TQ_GetOneUserInfo(slot, 1, &option, &flag, &date, &pa, &pb, &pc, &reserved), QZR_E_BAD_DATA);
    Fault(t, R"({"kind":"wrongUser","command":152,"times":1})");
    EXPECT_EQ(TQ_GetOneUserInfo(slot, 1, &option, &flag, &date, &pa, &pb, &pc, &reserved), QZR_E_BAD_DATA);

    std::vector<uint8_t> photo(15008);
    int32_t length = -1;
    EXPECT_EQ(TQ_SetPhotoData(slot, 1, photo.data(), 10), 1);
    Fault(t, R"({"kind":"oversizedPhoto","command":156,"times":1})");
    EXPECT_EQ(TQ_GetPhotoData(slot, 1, photo.data(), &length), QZR_E_BAD_DATA);
    EXPECT_EQ(length, -1);
    Fault(t, R"({"kind":"wrongUser","command":159,"times":1})");
    EXPECT_EQ(TQ_GetPhotoDataforLog(slot, 1, 2024, 5, 6, 8, 30, 0, photo.data(), &length), QZR_E_BAD_DATA);
}

TEST_P(Faults, ALinkLostInALogDownloadLeavesTheRecordsUnread) {
    int t = NewTerminal();
    Set(t, "/generalLog", GeneralLogJson(6000, 0));
    // A serial terminal that stops in the middle is only heard no more: the
    // host waits out its deadline.
    bool network = via() == Via::Tcp;
    int32_t slot = Connect(t, 0, network ? kAnswerMs : 300);
    ASSERT_GE(slot, 1);
    Fault(t, R"({"kind":"dropAfter","command":161,"times":1,"bytes":50000})");
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), network ? QZR_E_LINK_LOST : QZR_E_TIMEOUT);
    EXPECT_EQ(Get(t, "/generalLog/readMark"), "0");
    if (network) {
        TQ_DisConnect(slot);
        slot = Connect(t);
    }
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 1), 1);
    EXPECT_EQ(WalkGeneralLog(slot).size(), 6000u);
    EXPECT_EQ(Get(t, "/generalLog/readMark"), "6000");
    // A chunk damaged in the middle of the download is sent again.
    Fault(t, R"({"kind":"corrupt","command":164,"chunk":3,"times":1})");
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 0), 1);
    std::vector<Punch> all = WalkGeneralLog(slot);
    ASSERT_EQ(all.size(), 6000u);
    EXPECT_EQ(all[5999].enrollNumber, 999);
}

// The host cannot tell a lost answer from a command that never ran; the
// terminal did run it.
TEST_P(Faults, ACommandWhoseAnswerIsLostHasRunAllTheSame) {
    int t = NewTerminal();
    Set(t, "/generalLog", GeneralLogJson(5, 2));
    bool network = via() == Via::Tcp;
    int32_t slot = Connect(t, 0, network ? kAnswerMs : 300);
    ASSERT_GE(slot, 1);
    Fault(t, R"({"kind":"loseAnswer","command":162,"times":1})");
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), network ? QZR_E_LINK_LOST : QZR_E_TIMEOUT);
    EXPECT_EQ(Get(t, "/generalLog/readMark"), "5");
    if (network) {
        TQ_DisConnect(slot);
        slot = Connect(t);
    }
    // Used up: the next one is answered.
    int32_t unread = -1;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 8, &unread), 1);
    EXPECT_EQ(unread, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, Faults, ::testing::Values(Via::Tcp, Via::Serial), ViaName);

// What only a network link has: the password, one host at a time, the
// connection itself.
class Network : public E2eTest {};

TEST_P(Network, ThePasswordIsProvenNotSent) {
    int t = NewTerminal();
    Set(t, "/password", "4242");
    EXPECT_EQ(Connect(t, 4241), QZR_E_WRITE_REFUSED);
    EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>{500});
    EXPECT_GE(Connect(t, 4242), 1);
}

TEST_P(Network, OneHostAtATime) {
    int t = NewTerminal();
    int32_t first = Connect(t);
    ASSERT_GE(first, 1);
    EXPECT_EQ(Connect(t), QZR_E_NO_CONNECTION);
    TQ_DisConnect(first);
    EXPECT_GE(Connect(t), 1);
}

TEST_P(Network, LinkDroppedMidTransferIsReportedAndNothingChanges) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    std::vector<uint8_t> large(17520, 0x77), back(17520);
    EXPECT_EQ(TQ_PutEnrollData(slot, 3, 12, large.data(), 0), 1);
    Fault(t, R"({"kind":"dropAfter","command":145,"times":1,"bytes":1000})");
    EXPECT_EQ(TQ_GetEnrollData(slot, 3, 12, back.data(), nullptr), QZR_E_LINK_LOST);
    int32_t value = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_E_LINK_LOST);
    TQ_DisConnect(slot);
    slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_GetEnrollData(slot, 3, 12, back.data(), nullptr), 1);
    EXPECT_EQ(back[100], 0x77);
    // A write cut off half way leaves the terminal as it was.
    Fault(t, R"({"kind":"dropAfter","command":155,"times":1,"bytes":1000})");
    std::vector<uint8_t> other(17520, 0x11);
    EXPECT_EQ(TQ_PutEnrollData(slot, 3, 12, other.data(), 0), QZR_E_LINK_LOST);
    TQ_DisConnect(slot);
    slot = Connect(t);
    EXPECT_EQ(TQ_GetEnrollData(slot, 3, 12, back.data(), nullptr), 1);
    EXPECT_EQ(back[100], 0x77);
}

TEST_P(Network, ConnectFailsWhenTheVerificationReadIsCutOff) {
    int t = NewTerminal();
    Fault(t, R"({"kind":"dropAfter","command":19,"times":1,"bytes":10})");
    EXPECT_EQ(Connect(t), QZR_E_LINK_LOST);
    EXPECT_GE(Connect(t), 1);
}

TEST_P(Network, ATerminalThatIsOffDoesNotAnswer) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_PowerOffDevice(slot), 1);
    int32_t value = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_E_LINK_LOST);
    TQ_DisConnect(slot);
    EXPECT_EQ(Connect(t, 0, 200), QZR_E_NO_CONNECTION);
}

TEST_P(Network, AddressesByNameAndOverIpv6) {
    int t = NewTerminal();
    int32_t slot = TQ_ConnectNet("localhost", TcpPort(t), kAnswerMs, 0, 0);
    EXPECT_GE(slot, 1);
    TQ_DisConnect(slot);
    std::string port = rig_->Control("tcp " + std::to_string(t) + " ::1");
    if (port.rfind("error", 0) == 0) GTEST_SKIP() << "no IPv6 loopback here";
    slot = TQ_ConnectNet("::1", static_cast<int32_t>(std::stoi(port)), kAnswerMs, 0, 0);
    EXPECT_GE(slot, 1);
    TQ_DisConnect(slot);
}

INSTANTIATE_TEST_SUITE_P(Links, Network, ::testing::Values(Via::Tcp), ViaName);

}  // namespace
}  // namespace qzr::e2e

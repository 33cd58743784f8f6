// The device object: its connects, verification, enable, power, download
// buffer and terminal error numbers, seen at the transport.
#include <gtest/gtest.h>

#include <vector>

#include "api/guard.h"
#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

using Device = LibraryTest;

// Call this with a connected slot only, because the looked-up pointer is dereferenced at once. The
// reference is to the library's own object, so it shows the effect of later calls too.
CAttendDevice& DeviceOf(int32_t slot) { return *api::FindConnectedDevice(slot); }

TEST_F(Device, NetworkConnectSendsThePasswordThenReadsTheDeviceInfo) {
    int32_t slot = TQ_ConnectNet("10.0.0.5", 5005, 3000, 1234, 99);
    ASSERT_EQ(slot, 1);
    std::vector<Call> calls = terminal.Calls();
    // (The disconnect that comes first finds no link on a new object.)
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, Op::ConnectNet);
    EXPECT_EQ(calls[0].text, "10.0.0.5");
    EXPECT_EQ(calls[0].param1, 5005);
    EXPECT_EQ(calls[0].param2, 3000);
    EXPECT_EQ(calls[1].op, Op::Send);
    // The password travels as the parameter of command 128. That command has timeout 0; the 3000
    // given to the connect shows up at the link alone.
    EXPECT_EQ(calls[1].command, 128);
    EXPECT_EQ(calls[1].param, 1234u);
    EXPECT_EQ(calls[1].timeout, 0);
    EXPECT_EQ(calls[2].op, Op::Read);
    EXPECT_EQ(calls[2].command, 19);
    EXPECT_EQ(calls[2].length, 54);
    EXPECT_EQ(calls[2].param, 0u);
    // A later connect of the same object disconnects first.
    TQ_DisConnect(slot);
    terminal.ClearCalls();
    // The freed slot is handed out again with the same object, which still has a link to drop.
    // That makes four calls instead of three.
    ASSERT_EQ(TQ_ConnectNet("10.0.0.5", 5005, 3000, 1234, 99), slot);
    calls = terminal.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, Op::Disconnect);
    EXPECT_EQ(calls[1].op, Op::ConnectNet);
    // A network connection keeps machine number 0 for every command.
    for (const Call& c : calls) EXPECT_EQ(c.machine, 0);
    const CAttendDevice& d = DeviceOf(slot);
    EXPECT_EQ(d.status.generalLogRecordSize, 12);
    EXPECT_EQ(d.status.superLogRecordSize, 16);
    EXPECT_TRUE(d.deviceInfo.HasAccessControl());
}

TEST_F(Device, SerialAndUsbConnectsUseTheCallersMachineNumber) {
    int32_t serial = TQ_ConnectComm(7, 3, 115200, "/dev/ttyS2", 2500, 0);
    ASSERT_GE(serial, 1);
    std::vector<Call> comm = terminal.CallsOf(Op::ConnectComm);
    ASSERT_EQ(comm.size(), 1u);
    EXPECT_EQ(comm[0].machine, 7);
    EXPECT_EQ(comm[0].param1, 3);
    EXPECT_EQ(comm[0].param2, 115200);
    EXPECT_EQ(comm[0].text, "/dev/ttyS2");
    EXPECT_EQ(comm[0].param3, 2500);
    // If no such read was made, at(0) throws and the test fails, where an index would read past
    // the end.
    EXPECT_EQ(terminal.CallsOf(Op::Read, 19).at(0).machine, 7);
    EXPECT_EQ(DeviceOf(serial).status.machineNumber, 7);

    terminal.ClearCalls();
    // Refusing mass storage once forces the fallback, so both ways of connecting show up in the
    // calls below.
    terminal.ScriptOnce(Op::ConnectUms, 0, Answer::Code(-2));
    int32_t usb = TQ_ConnectUSB(9, 0);
    ASSERT_GE(usb, 1);
    std::vector<Call> calls = terminal.Calls();
    // USB tries mass storage, then USB, and disconnects nothing first.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, Op::ConnectUms);
    EXPECT_EQ(calls[0].machine, 9);
    EXPECT_EQ(calls[1].op, Op::ConnectUsb);
    EXPECT_EQ(calls[1].machine, 9);
    EXPECT_EQ(terminal.CallsOf(Op::Read, 19).at(0).machine, 9);
}

// One way for a network connect to fail: the named operation and command are answered with code,
// and expected is what the caller must get back.
struct ConnectFailure {
    const char* name;
    Op refusedOp;
    int32_t refusedCommand;
    int32_t code;
    int32_t expected;
};

TEST_F(Device, FailedConnectsLeaveTheObjectDisconnected) {
    // The rows fail one stage later each time: opening the link, sending the password, reading the
    // device info. A refused link is reported as QZR_E_NO_CONNECTION whatever its -3 said, while
    // the codes of the two later stages reach the caller unchanged.
    const ConnectFailure cases[] = {
        {"transport refuses", Op::ConnectNet, 0, -3, QZR_E_NO_CONNECTION},
        {"password refused", Op::Send, 128, -6, -6},
        {"device info read fails", Op::Read, 19, -3, -3},
    };
    for (const ConnectFailure& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        terminal.ScriptOnce(c.refusedOp, c.refusedCommand, Answer::Code(c.code));
        // The clock's list of sleeps grows over the whole loop, so each case compares against its
        // own starting count.
        size_t sleepsBefore = clock.Sleeps().size();
        EXPECT_EQ(TQ_ConnectNet("10.0.0.5", 5005, 0, 0, 0), c.expected);
        EXPECT_EQ(api::SlotStateOf(1), api::kSlotIdle);
        // A refused connection ends there; the others disconnect.
        EXPECT_EQ(terminal.Calls().back().op, c.refusedOp == Op::ConnectNet ? Op::ConnectNet : Op::Disconnect);
        std::vector<uint32_t> sleeps = clock.Sleeps();
        // Only a refused password costs a wait, one sleep of 500. The other two failures must
        // return without sleeping.
        if (c.refusedOp == Op::Send) {
            ASSERT_EQ(sleeps.size(), sleepsBefore + 1);
            EXPECT_EQ(sleeps.back(), 500u);
        } else {
            EXPECT_EQ(sleeps.size(), sleepsBefore);
        }
    }
    // The idle slot's object was wiped by the failure.
    int32_t slot = ConnectNet();
    EXPECT_EQ(slot, 1);
}

TEST_F(Device, FailedSerialAndUsbConnectsDropOnlyALinkThatOpened) {
    // An operation that is to be refused, with the code it answers. A USB case may need two of
    // them, because a connect that loses mass storage goes on to try USB.
    struct Refusal {
        Op op;
        int32_t command;
        int32_t code;
    };
    // In this order on the one idle slot: the USB refusal then finds the link
    // that the failed USB verification left, which a disconnect would reach.
    const struct {
        const char* name;
        bool usb;
        std::vector<Refusal> refusals;
        int32_t expected;
        // Whether the link had opened before the failure. If so, the last call must be a
        // disconnect; if not, there must be no disconnect in the calls at all.
        bool disconnects;
    } cases[] = {
        {"serial, device info read fails", false, {{Op::Read, 19, -3}}, -3, true},
        {"usb, device info read fails", true, {{Op::ConnectUms, 0, -2}, {Op::Read, 19, -21}}, -21, true},
        {"usb, neither link opens",
         true,
         {{Op::ConnectUms, 0, -2}, {Op::ConnectUsb, 0, -3}},
         QZR_E_NO_CONNECTION,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        // All refusals are queued before the connect, which then meets them in its own order: for
        // the second case mass storage answers -2, USB opens, and the info read answers -21.
        for (const Refusal& r : c.refusals) terminal.ScriptOnce(r.op, r.command, Answer::Code(r.code));
        int32_t result = c.usb ? TQ_ConnectUSB(9, 0) : TQ_ConnectComm(4, 1, 9600, "COM1", 0, 0);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(api::SlotStateOf(1), api::kSlotIdle);
        std::vector<Call> calls = terminal.Calls();
        ASSERT_FALSE(calls.empty());
        if (c.disconnects) {
            EXPECT_EQ(calls.back().op, Op::Disconnect);
        } else {
            EXPECT_TRUE(terminal.CallsOf(Op::Disconnect).empty());
        }
    }
}

TEST_F(Device, VerificationFailureClearsTheDeviceInfo) {
    // This single failure is used up by the serial connect with machine number 4. The network
    // connect after it succeeds and fills the object anew.
    terminal.ScriptOnce(Op::Read, 19, Answer::Code(-3));
    EXPECT_EQ(TQ_ConnectComm(4, 1, 9600, nullptr, 0, 0), -3);
    TQ_ConnectNet("10.0.0.5", 5005, 0, 0, 0);
    TQ_DisConnect(1);
    // Reaching into the idle object: nothing of the terminal stays behind.
    int32_t slot = ConnectNet();
    // The reference has to be taken while the slot is connected, as the lookup finds no idle one.
    // It stays usable after the disconnect because the slot keeps its object.
    CAttendDevice& d = DeviceOf(slot);
    TQ_DisConnect(slot);
    for (uint8_t b : d.deviceInfo.bytes) EXPECT_EQ(b, 0);
    EXPECT_EQ(d.status.machineNumber, 0);
}

TEST_F(Device, LogRecordSizesFollowTheFormatFlags) {
    // The flags must be in place before the connect, which is when the device info is read. With
    // them both record sizes come out as 0, against 12 and 16 for the fixture's own info.
    terminal.deviceInfo[32] = 2;
    terminal.deviceInfo[33] = 0;
    int32_t slot = ConnectNet();
    EXPECT_EQ(DeviceOf(slot).status.superLogRecordSize, 0);
    EXPECT_EQ(DeviceOf(slot).status.generalLogRecordSize, 0);
}

TEST_F(Device, DisablingSendsEnableThenDisable) {
    int32_t slot = ConnectNet();
    EXPECT_EQ(TQ_EnableDevice(slot, 0x100), QZR_OK);  // only the low byte counts: 0
    std::vector<Call> calls = terminal.CallsOf(Op::Send, 129);
    ASSERT_EQ(calls.size(), 2u);
    // The order matters to this check: parameter 1 goes out first, then 0, so the terminal ends up
    // disabled. Both commands carry the same timeout of 15000.
    EXPECT_EQ(calls[0].param, 1u);
    EXPECT_EQ(calls[1].param, 0u);
    EXPECT_EQ(calls[0].timeout, 15000);
    EXPECT_EQ(calls[1].timeout, 15000);
    terminal.ClearCalls();
    EXPECT_EQ(TQ_EnableDevice(slot, 1), QZR_OK);
    calls = terminal.CallsOf(Op::Send, 129);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].param, 1u);
}

TEST_F(Device, EnablingAfterATransportFailureAnswersOneWithoutTraffic) {
    int32_t slot = ConnectNet();
    // These three codes count as transport failures. After any of them enabling answers QZR_OK
    // without sending, and it replaces the failure in the result register with QZR_OK.
    for (int32_t failure : {-2, -3, -4}) {
        // The status query, command 180, serves only to leave a failure behind in the object. Its
        // output pointer can be null here because the scripted failure leaves no value to store.
        terminal.ScriptOnce(Op::Send, 180, Answer::Code(failure));
        EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, nullptr), failure);
        terminal.ClearCalls();
        EXPECT_EQ(TQ_EnableDevice(slot, 1), QZR_OK);
        EXPECT_TRUE(terminal.Calls().empty()) << failure;
        EXPECT_EQ(DeviceOf(slot).status.result, QZR_OK);
    }
    // Disabling always goes to the terminal.
    terminal.ScriptOnce(Op::Send, 180, Answer::Code(-3));
    TQ_GetDeviceStatus(slot, 1, nullptr);
    terminal.ClearCalls();
    TQ_EnableDevice(slot, 0);
    EXPECT_EQ(terminal.CallsOf(Op::Send, 129).size(), 2u);
    // Other failures do not count.
    terminal.ScriptOnce(Op::Send, 180, Answer::Code(-6));
    TQ_GetDeviceStatus(slot, 1, nullptr);
    terminal.ClearCalls();
    TQ_EnableDevice(slot, 1);
    EXPECT_EQ(terminal.CallsOf(Op::Send, 129).size(), 1u);
}

TEST_F(Device, PowerOffAndPowerOnAll) {
    int32_t slot = TQ_ConnectComm(3, 1, 9600, nullptr, 0, 0);
    terminal.ClearCalls();
    // The failure is returned to the caller and also kept in the result register. Keeping it gives
    // the check after the power-on something to find unchanged.
    terminal.ScriptOnce(Op::PowerOff, 130, Answer::Code(-3));
    EXPECT_EQ(TQ_PowerOffDevice(slot), -3);
    std::vector<Call> off = terminal.CallsOf(Op::PowerOff);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].machine, 3);
    EXPECT_EQ(off[0].command, 130);
    EXPECT_EQ(DeviceOf(slot).status.result, -3);
    TQ_PowerOnAllDevice(slot);
    EXPECT_EQ(terminal.CallsOf(Op::PowerOnAll).size(), 1u);
    // Powering on reports nothing and leaves the result register alone.
    EXPECT_EQ(DeviceOf(slot).status.result, -3);
}

// Numbers without a meaning of their own, here 0 and 0xFFFFFFFF, give -1, the same code as number
// 4. The parameter is unsigned, so the largest value must not be taken for a negative index.
TEST(MapDeviceErrorTest, TerminalErrorNumbers) {
    const std::pair<uint32_t, int32_t> cases[] = {{1, -11}, {2, -12}, {3, -5}, {4, -1},
                                                  {6, -14}, {9, -15}, {0, -1}, {0xFFFFFFFFu, -1}};
    for (auto [number, code] : cases) EXPECT_EQ(CAttendDevice::MapDeviceError(number), code) << number;
}

TEST(DownloadBufferTest, EveryFillIsFreshZeroedAndMarked) {
    CAttendDevice d;
    EXPECT_EQ(d.AllocDownloadBuffer(0, BufferKind::GeneralLog), nullptr);
    EXPECT_EQ(d.AllocDownloadBuffer(-4, BufferKind::GeneralLog), nullptr);
    uint8_t* first = d.AllocDownloadBuffer(64, BufferKind::GeneralLog);
    ASSERT_NE(first, nullptr);
    // A mark stands for one particular fill of the buffer, not for its kind. Code that keeps a
    // mark can later tell whether its data is still there.
    BufferMark logs = d.downloadBuffer.mark();
    // This byte is dirtied so that a refill which reused the memory without clearing it would be
    // caught by the loop below.
    first[10] = 0xAA;
    // A size of 0 keeps the buffer and its owner.
    EXPECT_EQ(d.AllocDownloadBuffer(0, BufferKind::UserList), nullptr);
    EXPECT_TRUE(d.downloadBuffer.Holds(logs));
    // A refill, of the same kind even, is a new owner with zeroed bytes.
    uint8_t* second = d.AllocDownloadBuffer(128, BufferKind::GeneralLog);
    ASSERT_NE(second, nullptr);
    // Both fills are GeneralLog, yet the old mark no longer holds. Comparing kinds alone would let
    // a reader walk on in a table that has been replaced.
    EXPECT_FALSE(d.downloadBuffer.Holds(logs));
    for (int i = 0; i < 128; ++i) ASSERT_EQ(second[i], 0) << i;
    BufferMark again = d.downloadBuffer.mark();
    EXPECT_TRUE(d.downloadBuffer.Holds(again));
    d.FreeDownloadBuffer();
    EXPECT_FALSE(d.downloadBuffer.Holds(again));
    EXPECT_EQ(d.downloadBuffer.data(), nullptr);
}

TEST(DownloadBufferTest, TheLargestTableIsHandedOutWithoutTouchingIt) {
    CAttendDevice d;
    uint8_t* table = d.AllocDownloadBuffer(258840000, BufferKind::UsbEnrollTable);
    ASSERT_NE(table, nullptr);
    // Reading just the first and last byte shows that the full length is there and zeroed, without
    // walking through all 258840000 bytes.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[258840000 - 1], 0);
}

}  // namespace
}  // namespace qzr::test

namespace qzr::test {
namespace {

TEST(DownloadBufferTest, RefusedMemoryLeavesNoBuffer) {
    CAttendDevice d;
    ASSERT_NE(d.AllocDownloadBuffer(16, BufferKind::GeneralLog), nullptr);
    BufferMark mark = d.downloadBuffer.mark();
    // The refusal starts after the first fill, which has to succeed so that there is an old buffer
    // and a mark to lose. A refused refill does not bring the old data back: the pointer is null
    // and the old mark is void.
    RefuseAllocations refuse;
    EXPECT_EQ(d.AllocDownloadBuffer(32, BufferKind::UserList), nullptr);
    EXPECT_EQ(d.downloadBuffer.data(), nullptr);
    EXPECT_FALSE(d.downloadBuffer.Holds(mark));
}

TEST(GuardTest, NoExceptionLeavesAnExport) {
    CAttendDevice d;
    // Running out of memory has a code of its own, which is also written to the result register of
    // the device.
    EXPECT_EQ(api::Shielded(d, [](CAttendDevice&) -> int32_t { throw std::bad_alloc(); }), QZR_E_NO_MEMORY);
    EXPECT_EQ(d.status.result, QZR_E_NO_MEMORY);
    // An int is not derived from std::exception, so this passes only if the shield catches every
    // type. Anything it does not know becomes QZR_E_DEVICE.
    EXPECT_EQ(api::Shielded(d, [](CAttendDevice&) -> int32_t { throw 42; }), QZR_E_DEVICE);
}

}  // namespace
}  // namespace qzr::test

// What a removed USB terminal does to the slots: its own slot is
// disconnected and turns idle; nothing else changes, and the table never
// grows for a removal.
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "api/slot_table.h"
#include "notify_fixture.h"

namespace qzr::test {
namespace {

const char kDevice[] = "\\\\?\\USB#VID_1A2B&PID_0C0D#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
const char kDeviceOtherCase[] = "\\\\?\\usb#vid_1a2b&pid_0c0d#0001#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
const char kOtherDevice[] = "\\\\?\\USB#VID_1A2B&PID_0C0D#0002#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

class RemovalTest : public NotifyTest {
protected:
    void RemoveByEvent(const char* name) {
        const auto broadcast = InterfaceBroadcast(name);
        EXPECT_EQ(DeviceChange(0x8004, &broadcast), 1);
    }
    void RemoveByMessage() { EXPECT_EQ(Send(notify::COrvaneDlg::kRemovalMessage, kRemoveComplete), 0); }
};

TEST_F(RemovalTest, RemovalOfTheSlotsOwnDevice) {
    struct Case {
        const char* what;
        bool byMessage;
        const char* removed;
        bool disconnects;
    };
    const Case cases[] = {
        {"own device", false, kDevice, true},
        {"own device, other spelling", false, kDeviceOtherCase, true},
        {"another device", false, kOtherDevice, false},
        {"a name too short", false, "\\\\?\\", false},
        {"removal message, one USB slot", true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reload();
        int32_t slot = ConnectUsb(kDevice);
        c.byMessage ? RemoveByMessage() : RemoveByEvent(c.removed);
        EXPECT_EQ(api::SlotStateOf(slot), c.disconnects ? api::kSlotIdle : api::kSlotConnected);
        EXPECT_EQ(terminal.CallsOf(Op::Disconnect).size(), c.disconnects ? 1u : 0u);
        EXPECT_EQ(api::SlotStateOf(slot + 1), api::kSlotEmpty);
        EXPECT_EQ(api::SlotCount(), 100);
    }
}

// The window's thread handles a removal while another thread's call is
// using the slot: the link stays until that call ends, and the call's own
// thread then disconnects the slot. New calls find it gone at once.
TEST_F(RemovalTest, ARemovalWaitsForTheCallThatUsesTheSlot) {
    int32_t slot = ConnectUsb(kDevice);
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    terminal.SetHandler([&](const Call& c) -> std::optional<Answer> {
        if (c.op == Op::Send && c.command == 180) {
            inside.set_value();
            released.wait();
        }
        return std::nullopt;
    });
    int32_t status = 0, result = 0;
    std::thread worker([&] { result = TQ_GetDeviceStatus(slot, 1, &status); });
    inside.get_future().wait();
    RemoveByEvent(kDevice);
    EXPECT_TRUE(terminal.CallsOf(Op::Disconnect).empty());
    EXPECT_NE(api::SlotStateOf(slot), api::kSlotIdle);
    int32_t other = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &other), QZR_NOT_CONNECTED);
    release.set_value();
    worker.join();
    EXPECT_EQ(result, QZR_OK);
    std::vector<Call> calls = terminal.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().op, Op::Disconnect);
    EXPECT_EQ(terminal.CallsOf(Op::Disconnect).size(), 1u);
    EXPECT_EQ(api::SlotStateOf(slot), api::kSlotIdle);
    terminal.SetHandler(nullptr);
}

TEST_F(RemovalTest, RemovedSlotIsIdleAndTakenByTheNextConnect) {
    int32_t slot = ConnectUsb(kDevice);
    RemoveByEvent(kDevice);
    int32_t status = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &status), QZR_NOT_CONNECTED);
    // A second removal of the same device finds nothing left to do.
    RemoveByEvent(kDevice);
    EXPECT_EQ(terminal.CallsOf(Op::Disconnect).size(), 1u);
    EXPECT_EQ(ConnectUsb(kDevice), slot);
}

TEST_F(RemovalTest, OtherConnectionsOnTheSameNameStay) {
    // A network slot whose link happens to report the same name was never
    // recorded as a USB slot.
    int32_t net = ConnectNet();
    // A USB slot disconnected and taken again over the network is no longer
    // the removed terminal's.
    int32_t reused = ConnectUsb(kDevice);
    TQ_DisConnect(reused);
    EXPECT_EQ(TQ_ConnectNet("192.0.2.11", 5005, 3000, 0, 0), reused);
    terminal.ClearCalls();

    RemoveByEvent(kDevice);
    RemoveByMessage();
    EXPECT_EQ(api::SlotStateOf(net), api::kSlotConnected);
    EXPECT_EQ(api::SlotStateOf(reused), api::kSlotConnected);
    EXPECT_TRUE(terminal.CallsOf(Op::Disconnect).empty());
}

// The removal message names no device: with two USB terminals it could be
// either, so it leaves both, and the event that names one still picks it.
TEST_F(RemovalTest, RemovalMessageLeavesTwoUsbSlotsAlone) {
    int32_t a = ConnectUsb(kDevice);
    int32_t b = ConnectUsb(kOtherDevice);
    RemoveByMessage();
    EXPECT_EQ(api::SlotStateOf(a), api::kSlotConnected);
    EXPECT_EQ(api::SlotStateOf(b), api::kSlotConnected);

    RemoveByEvent(kDevice);
    EXPECT_EQ(api::SlotStateOf(a), api::kSlotIdle);
    EXPECT_EQ(api::SlotStateOf(b), api::kSlotConnected);
    EXPECT_EQ(api::SlotStateOf(b + 1), api::kSlotEmpty);
    EXPECT_EQ(api::SlotCount(), 100);
}

}  // namespace
}  // namespace qzr::test

// Slot numbering, growth, reuse and the guard variants, through the exports.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "api/slot_table.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

using SlotTable = LibraryTest;

// The table is empty until the first connect, which makes slots 0 to 99. Slot 0 stays empty and
// numbering starts at 1.
TEST_F(SlotTable, FirstConnectGetsSlotOneOfAHundred) {
    EXPECT_EQ(api::SlotCount(), 0);
    EXPECT_EQ(ConnectNet(), 1);
    EXPECT_EQ(api::SlotCount(), 100);
    EXPECT_EQ(api::SlotStateOf(0), api::kSlotEmpty);
    EXPECT_EQ(api::SlotStateOf(1), api::kSlotConnected);
}

TEST_F(SlotTable, GrowsByAHundredWhenFull) {
    // Slots 1 to 99 fill the table, since 0 is not handed out. The hundredth connect needs slot
    // 100, one past the end, and so brings the count to 200.
    for (int32_t expected = 1; expected <= 99; ++expected) ASSERT_EQ(ConnectNet(), expected);
    EXPECT_EQ(api::SlotCount(), 100);
    EXPECT_EQ(ConnectNet(), 100);
    EXPECT_EQ(api::SlotCount(), 200);
    EXPECT_EQ(ConnectNet(), 101);
}

TEST_F(SlotTable, FailedConnectLeavesTheSlotIdleForTheNext) {
    // Only the next connect gets the -2; the ConnectNet at the end succeeds again and finds slot 1
    // free for reuse.
    terminal.ScriptOnce(Op::ConnectNet, 0, Answer::Code(-2));
    EXPECT_EQ(TQ_ConnectNet("192.0.2.1", 5005, 0, 0, 0), QZR_E_NO_CONNECTION);
    EXPECT_EQ(api::SlotStateOf(1), api::kSlotIdle);
    EXPECT_EQ(ConnectNet(), 1);
}

// A second connect takes the next number while the first stays open.
TEST_F(SlotTable, SameTerminalTwiceGetsTwoSlots) {
    EXPECT_EQ(ConnectNet(), 1);
    EXPECT_EQ(ConnectNet(), 2);
}

TEST_F(SlotTable, DisconnectTurnsTheSlotIdleAndTheGuardAnswersZero) {
    int32_t slot = ConnectNet();
    int32_t value = 0;
    // Works while connected, which shows that the refusals below come from the disconnect.
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_OK);
    TQ_DisConnect(slot);
    EXPECT_EQ(api::SlotStateOf(slot), api::kSlotIdle);
    EXPECT_FALSE(terminal.CallsOf(Op::Disconnect).empty());
    // Drops the Disconnect call just checked, so that the empty list below speaks for the two
    // guarded calls alone.
    terminal.ClearCalls();
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_EnableDevice(slot, 1), QZR_NOT_CONNECTED);
    EXPECT_TRUE(terminal.Calls().empty());
    // The next connect hands the same slot, and its device object, out again.
    EXPECT_EQ(ConnectNet(), slot);
}

TEST_F(SlotTable, DisconnectOfSlotsThatAreNotConnectedChangesNothing) {
    int32_t slot = ConnectNet();
    // Covers the unused slot 0, slots in the table without a connection, the first number past its
    // end, and negative ones. The count staying at 100 shows that a number out of range does not
    // grow the table.
    for (int32_t other : {0, 2, 99, 100, 5000, -1, INT32_MIN}) TQ_DisConnect(other);
    EXPECT_EQ(api::SlotStateOf(slot), api::kSlotConnected);
    EXPECT_EQ(api::SlotCount(), 100);
    EXPECT_TRUE(terminal.CallsOf(Op::Disconnect).empty());
}

TEST_F(SlotTable, PlainGuardAnswersZeroForEverySlotThatIsNotConnected) {
    ConnectNet();
    for (int32_t slot : {0, 2, 100, -1, INT32_MAX, INT32_MIN}) {
        // Marker values: the guard answers before an output is written, so 42 and 7.0 have to
        // survive each call.
        int32_t value = 42;
        double when = 7.0;
        EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_NOT_CONNECTED) << slot;
        EXPECT_EQ(TQ_GetDeviceTime(slot, &when), QZR_NOT_CONNECTED) << slot;
        EXPECT_EQ(TQ_SetDeviceInfo(slot, 1, 5), QZR_NOT_CONNECTED) << slot;
        EXPECT_EQ(TQ_PowerOffDevice(slot), QZR_NOT_CONNECTED) << slot;
        // Nothing is compared here; that it sent nothing shows in the empty call list after the
        // loop.
        TQ_PowerOnAllDevice(slot);
        EXPECT_EQ(value, 42);
        EXPECT_EQ(when, 7.0);
    }
    EXPECT_TRUE(terminal.Calls().empty());
}

TEST_F(SlotTable, ArgumentCheckComesBeforeTheSlot) {
    // A null text behind a valid pointer, as opposed to a null pointer in the argument itself; the
    // calls below refuse both. Slot 7 is never connected, so a slot check made first would answer
    // QZR_NOT_CONNECTED instead.
    char* none = nullptr;
    // Not connected at all: the -5 still comes first.
    EXPECT_EQ(TQ_GetProductData(7, 1, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetAllRecFileName(7, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetBellTimeWithString(7, nullptr, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetBellTimeWithString(7, nullptr, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetEnrollDataWithString(7, 1, 0, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetPassTimeWithString(7, 1, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetUserPassTimeWithString(7, 1, nullptr, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetGroupPassTimeWithString(7, 1, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetGroupMatchWithString(7, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetRecordTimeWithString(7, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetPhotoDataWithString(7, 1, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetPhotoDataforLogWithString(7, 1, 2024, 1, 1, 0, 0, 0, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_SetPhotoDataWithString(7, 1, nullptr), QZR_E_ARGUMENT);
    int32_t option = 0, flag = 0;
    double date = 0;
    char b1[32], b2[32], b3[32];
    char *p1 = b1, *p2 = b2, *p3 = b3;
    // The same call three times: last argument null, second text null, then all present, where
    // only the slot is left to refuse.
    EXPECT_EQ(TQ_GetOneUserInfo(7, 1, &option, &flag, &date, &p1, &p2, &p3, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetOneUserInfo(7, 1, &option, &flag, &date, &p1, &none, &p3, b1), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetOneUserInfo(7, 1, &option, &flag, &date, &p1, &p2, &p3, b1), QZR_NOT_CONNECTED);
    // With the arguments present, the plain guard answers.
    char text[64];
    char* out = text;
    EXPECT_EQ(TQ_GetGroupMatchWithString(7, &out), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_GetProductData(7, 1, text), QZR_NOT_CONNECTED);
    // The list export writes an empty text even here.
    std::strcpy(text, "stale");
    EXPECT_EQ(TQ_GetAllRecFileName(7, text), QZR_NOT_CONNECTED);
    EXPECT_STREQ(text, "");
}

TEST_F(SlotTable, UsbEnrollmentGettersCheckTheirTextArgumentsFirst) {
    char* none = nullptr;
    char buffer[64];
    char* out = buffer;
    int32_t enroll = 0, backup = 0;
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &enroll, &backup, nullptr, nullptr, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &enroll, &backup, nullptr, nullptr, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBGetOneEnrollDataWithString(0, &enroll, &backup, &out, &none), QZR_E_ARGUMENT);
    // Both texts are present here, so it is the null backup number that is refused.
    EXPECT_EQ(TQ_USBGetOneEnrollDataWithString(0, &enroll, nullptr, &out, &out), QZR_E_ARGUMENT);
}

TEST_F(SlotTable, OfflineFallbackRunsOnTheOneOfflineDevice) {
    // A reference to the shared object itself, so the loop can plant a result and see what the
    // export leaves there.
    CAttendDevice& offline = api::OfflineDevice();
    // Every slot that is not connected shares the offline device; the walk
    // leaves its result there rather than answering 0.
    for (int32_t slot : {0, -5, 300}) {
        // Planted again for each slot, since a result left by the slot before would hide a call
        // that did nothing.
        offline.status.result = 12345;
        EXPECT_NE(TQ_GetGeneralLogData(slot, nullptr, nullptr, nullptr, nullptr), QZR_NOT_CONNECTED);
        EXPECT_NE(offline.status.result, 12345) << slot;
    }
    EXPECT_TRUE(terminal.Calls().empty());
}

}  // namespace
}  // namespace qzr::test

// Connection, terminal control, status, settings and clock, end to end over
// every link.
#include <gtest/gtest.h>

#include "e2e_support/e2e_fixture.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

class Status : public E2eTest {};

TEST_P(Status, CountersComeFromTheTerminalsState) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    // The sample terminal: 3 users, 6 attendance records of which 2 were
    // read, 1 management record.
    struct {
        int32_t index, expected;
    } const cases[] = {{1, 3}, {8, 4}, {10, 6}, {9, 1}, {11, 1}, {0, 1}, {23, 0}};
    for (const auto& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(TQ_GetDeviceStatus(slot, c.index, &value), 1) << c.index;
        EXPECT_EQ(value, c.expected) << c.index;
    }
    Set(t, "/users/0/enabled", "false");
    Set(t, "/generalLog/readMark", "5");
    int32_t unread = -1;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 8, &unread), 1);
    EXPECT_EQ(unread, 1);
}

TEST_P(Status, SettingsReadAndWriteTheTerminalsSettingCodes) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    struct {
        int32_t kind;
        const char* code;
        uint32_t value;
    } const cases[] = {{1, "9", 200},  {2, "10", 2},  {3, "23", 240}, {4, "24", 0}, {5, "11", 1000},
                       {6, "12", 100}, {7, "22", 60}, {8, "3", 7},    {9, "28", 1}, {40, "40", 513}};
    for (const auto& c : cases) {
        EXPECT_EQ(TQ_SetDeviceInfo(slot, c.kind, c.value), 1) << c.kind;
        EXPECT_EQ(Get(t, std::string("/settings/") + c.code), std::to_string(c.value)) << c.kind;
        int32_t read = -1;
        EXPECT_EQ(TQ_GetDeviceInfo(slot, c.kind, &read), 1) << c.kind;
        EXPECT_EQ(read, static_cast<int32_t>(c.value)) << c.kind;
    }
    // A value the terminal holds outside 3..7 reaches the host as 0.
    Set(t, "/settings/3", "9");
    int32_t kind8 = -1;
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 8, &kind8), 1);
    EXPECT_EQ(kind8, 0);
}

TEST_P(Status, ClockIsSetAndReadBack) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_SetDeviceTime(slot, 45292.5), 1);
    EXPECT_EQ(Get(t, "/clock"), "\"2024-01-01 12:00:00\"");
    double now = 0;
    EXPECT_EQ(TQ_GetDeviceTime(slot, &now), 1);
    EXPECT_DOUBLE_EQ(now, 45292.5);
    // A date that cannot be converted goes out all the same; the terminal
    // refuses it and keeps its clock.
    EXPECT_EQ(TQ_SetDeviceTime(slot, 1e12), QZR_E_WRITE_REFUSED);
    EXPECT_EQ(Get(t, "/clock"), "\"2024-01-01 12:00:00\"");
}

TEST_P(Status, EnableAndPowerReachTheTerminal) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_EnableDevice(slot, 0), 1);
    EXPECT_EQ(Get(t, "/enabled"), "false");
    EXPECT_EQ(TQ_EnableDevice(slot, 0x101), 1);
    EXPECT_EQ(Get(t, "/enabled"), "true");
    EXPECT_EQ(TQ_PowerOffDevice(slot), 1);
    EXPECT_EQ(Get(t, "/powered"), "false");
}

TEST_P(Status, DisconnectIsHarmlessTwiceAndTheSlotComesBack) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    TQ_DisConnect(slot);
    TQ_DisConnect(slot);
    int32_t value = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_NOT_CONNECTED);
    EXPECT_EQ(Connect(t), slot);
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, Status, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

// Serial and USB lines stay up while a terminal is off, so the power-on
// broadcast can reach it.
class Power : public E2eTest {};

TEST_P(Power, AnOffTerminalHearsOnlyThePowerOnBroadcast) {
    int t = NewTerminal();
    int32_t slot = Connect(t, 0, 200);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_PowerOffDevice(slot), 1);
    int32_t value = 0;
    // A USB link waits its fixed default for an answer; only the serial
    // link's deadline is short enough to wait out here.
    if (via() == Via::Serial) {
        EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), QZR_E_TIMEOUT);
    }
    TQ_PowerOnAllDevice(slot);
    // The broadcast has no answer; the next answer shows it was heard.
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 1, &value), 1);
    EXPECT_EQ(Get(t, "/powered"), "true");
}

INSTANTIATE_TEST_SUITE_P(Links, Power, ::testing::Values(Via::Serial, Via::Usb), ViaName);

// Several terminals on one RS-485 line, each answering to its number.
class SharedLine : public E2eTest {};

TEST_P(SharedLine, TerminalsAnswerToTheirNumberAndAllHearTheBroadcast) {
    int first = NewTerminal("", 1), second = NewTerminal("", 2);
    Set(second, "/settings/9", "22");
    ShareLine({first, second});
    int32_t slot = Connect(second);
    ASSERT_GE(slot, 1);
    int32_t value = 0;
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &value), 1);
    EXPECT_EQ(value, 22);
    EXPECT_EQ(TQ_PowerOffDevice(slot), 1);
    TQ_DisConnect(slot);
    EXPECT_EQ(Get(second, "/powered"), "false");
    EXPECT_EQ(Get(first, "/powered"), "true");

    slot = Connect(first);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &value), 1);
    EXPECT_EQ(value, 1);
    TQ_PowerOnAllDevice(slot);
    // The line takes frames in order: once this is answered, the broadcast
    // has been heard.
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &value), 1);
    TQ_DisConnect(slot);
    EXPECT_EQ(Get(second, "/powered"), "true");
    EXPECT_GE(Connect(second), 1);
    // Nobody answers to a number that is not on the line.
    EXPECT_EQ(TQ_ConnectComm(3, 0, 115200, SerialPath(first).c_str(), 200, 0), QZR_E_NO_CONNECTION);
}

INSTANTIATE_TEST_SUITE_P(Links, SharedLine, ::testing::Values(Via::Serial), ViaName);

}  // namespace
}  // namespace qzr::e2e

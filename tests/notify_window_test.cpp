// The hidden notification window: when it is made, what it registers, what
// it traces, and which messages it keeps from the dialog's own handling.
#include "notify_fixture.h"

namespace qzr::test {
namespace {

// Network and serial connects must leave the window unmade, so the checks on them come before the
// USB connect that creates it.
TEST_F(NotifyTest, OnlyAUsbConnectMakesTheWindow) {
    EXPECT_GE(TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0), 1);
    EXPECT_GE(TQ_ConnectComm(1, 1, 9600, "COM1", 3000, 0), 1);
    EXPECT_FALSE(Window().created());
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(trace, "");

    ConnectUsb("usb-a");
    EXPECT_TRUE(Window().created());
}

// The failed connect and the two later ones must all end up with the same window and a single
// registration.
TEST_F(NotifyTest, UsbConnectsShareOneHiddenWindowRegisteredOnce) {
    // The window comes before the connect, so a failed one makes it too.
    Answer refused;
    refused.result = -2;
    // Both ways of connecting are refused, so that falling back from one to the other cannot turn
    // this into a success. The refusals are used up once, which lets the connects below go
    // through.
    terminal.ScriptOnce(Op::ConnectUms, 0, refused);
    terminal.ScriptOnce(Op::ConnectUsb, 0, refused);
    EXPECT_LT(TQ_ConnectUSB(1, 0), 0);
    platform::WindowHandle first = Window().window();
    ASSERT_NE(first, nullptr);

    // Slot 1 is still free here because the failed connect did not keep it.
    EXPECT_EQ(TQ_ConnectUSB(1, 0), 1);
    EXPECT_EQ(TQ_ConnectUSB(2, 0), 2);
    EXPECT_EQ(Window().window(), first);
    EXPECT_FALSE(platform::DialogWindowShown(first));
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(registeredWindow, first);
    EXPECT_EQ(Window().notifyHandle(), registrationAnswer);
}

// A registration handle must be returned when the window is destroyed, but a null one must not be,
// since nothing was registered. In both cases the window itself is still created.
TEST_F(NotifyTest, DestroyGivesBackTheRegistrationItHolds) {
    struct Case {
        const char* what;
        platform::NotifyHandle answer;
        size_t unregistrations;
    };
    const Case cases[] = {
        {"registered", reinterpret_cast<platform::NotifyHandle>(0x77), 1},
        {"component missing", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before connecting, because registration happens while the window is being
        // made.
        registrationAnswer = c.answer;
        unregistered.clear();
        ConnectUsb("usb-a");
        ASSERT_TRUE(Window().created());
        EXPECT_EQ(Window().notifyHandle(), c.answer);
        // Unloading destroys the window, which triggers the unregistration checked next. It also
        // gives the following case a new window that registers again.
        Reload();
        // Stops the test on a wrong count, so that the element access below cannot run on an empty
        // list.
        ASSERT_EQ(unregistered.size(), c.unregistrations);
        if (c.unregistrations) {
            EXPECT_EQ(unregistered[0], c.answer);
        }
    }
}

// The component that the build ships, where there is one.
TEST_F(NotifyTest, TheRealComponentLeavesAWorkingWindow) {
    platform::SetArrivalSeam(nullptr);
    ConnectUsb("usb-a");
    ASSERT_TRUE(Window().created());
    EXPECT_EQ(DeviceChange(0x0007, nullptr), 1);
    EXPECT_EQ(trace, "OnDeviceChange message: 00000007 (DBT_DEVNODES_CHANGED)\r\n");
}

// Each event traces its number as eight uppercase hex digits and its name. An arrival adds the
// device path, but only for an interface broadcast whose name has at least five characters.
TEST_F(NotifyTest, DeviceChangeTraces) {
    const std::string first = "OnDeviceChange message: ";
    const std::string path = "\\\\?\\USB#VID_1A2B&PID_0C0D#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    const auto named = InterfaceBroadcast(path);
    // Five characters is the shortest name that gets reported; the four-character one below falls
    // just short.
    const auto fiveChars = InterfaceBroadcast("abcde");
    const auto fourChars = InterfaceBroadcast("abcd");
    const auto empty = InterfaceBroadcast("");
    // Carries the same path under device type 2 instead of 5, so it must be ignored because of its
    // type alone.
    const auto volume = InterfaceBroadcast(path, 2);
    // The name is read no further than the size the broadcast gives.
    auto clipped = InterfaceBroadcast(path);
    // The header takes 28 bytes, so a stated size of 32 leaves 4 characters of name. The full path
    // still follows in memory, but the result must match the four-character case.
    WireWriter(clipped.data(), clipped.size()).U32(0, 32);
    struct Case {
        uint32_t eventType;
        const std::vector<uint8_t>* broadcast;
        std::string expected;
    };
    // The query and pending-removal events add a second line of their own. For the pending removal
    // that line depends on a broadcast being present, as the row with nullptr shows. Codes outside
    // the known set are traced as unknown.
    const Case cases[] = {
        {0x8000, &named,
         first + "00008000 (DBT_DEVICEARRIVAL)\r\n" +
             "A new USB device has been plugged in and is now available.\r\nDevice path is: " + path + ".\r\n\r\n"},
        {0x8000, &fiveChars,
         first + "00008000 (DBT_DEVICEARRIVAL)\r\n" +
             "A new USB device has been plugged in and is now available.\r\nDevice path is: abcde.\r\n\r\n"},
        {0x8000, &fourChars, first + "00008000 (DBT_DEVICEARRIVAL)\r\n"},
        {0x8000, &empty, first + "00008000 (DBT_DEVICEARRIVAL)\r\n"},
        {0x8000, &volume, first + "00008000 (DBT_DEVICEARRIVAL)\r\n"},
        {0x8000, &clipped, first + "00008000 (DBT_DEVICEARRIVAL)\r\n"},
        {0x8000, nullptr, first + "00008000 (DBT_DEVICEARRIVAL)\r\n"},
        {0x8001, &named,
         first + "00008001 (DBT_DEVICEQUERYREMOVE)\r\n" +
             "MSG: DBT_DEVICEQUERYREMOVE -- Application returned success.\r\n"},
        {0x8002, &named, first + "00008002 (DBT_DEVICEQUERYREMOVEFAILED)\r\n"},
        {0x8003, &named, first + "00008003 (DBT_DEVICEREMOVEPENDING)\r\n" + "MSG: DBT_DEVICEREMOVEPENDING.\r\n"},
        {0x8003, nullptr, first + "00008003 (DBT_DEVICEREMOVEPENDING)\r\n"},
        {0x8004, &named, first + "00008004 (DBT_DEVICEREMOVECOMPLETE)\r\n"},
        {0x8005, &named, first + "00008005 (DBT_DEVICETYPESPECIFIC)\r\n"},
        {0x8006, nullptr, first + "00008006 (DBT_CUSTOMEVENT)\r\n"},
        {0xFFFF, nullptr, first + "0000FFFF (DBT_USERDEFINED)\r\n"},
        {0x0007, nullptr, first + "00000007 (DBT_DEVNODES_CHANGED)\r\n"},
        {0x1234, &named, first + "00001234 (unknown)\r\n"},
    };
    // Creates the window that receives the messages. Its device name differs from the path in the
    // broadcasts, so the removal event in the table does not name the connected terminal.
    ConnectUsb("usb-a");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.eventType << " " << c.expected);
        // The sink appends to this string, so text from the previous case has to be cleared first.
        trace.clear();
        // Every event, queries included, is granted.
        EXPECT_EQ(DeviceChange(c.eventType, c.broadcast), 1);
        EXPECT_EQ(trace, c.expected);
    }
}

// The removal message shares its number with the dialog manager's
// set-default-button message, which must still reach the dialog.
TEST_F(NotifyTest, OnlyTheRemovalMessageIsKeptFromTheDialog) {
    ConnectUsb("usb-a");
    static_assert(notify::COrvaneDlg::kRemovalMessage == platform::kMsgSetDefaultId);
    // The two sends differ only in wParam. With the removal code the window answers 0 itself; with
    // 7 the message passes through and the 1 is the dialog's own answer.
    EXPECT_EQ(Send(notify::COrvaneDlg::kRemovalMessage, kRemoveComplete), 0);
    EXPECT_EQ(Send(notify::COrvaneDlg::kRemovalMessage, 7), 1);
    // Neither path writes debug output, unlike the device-change events.
    EXPECT_EQ(trace, "");
}

}  // namespace
}  // namespace qzr::test

// Bell table, door, pass times, group matching and managers, end to end
// over every link.
#include <gtest/gtest.h>

#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

class Access : public E2eTest {};

// Reads a text through one of the exports that fill a caller's buffer. The result is taken from
// buf and not from out, so the export must write in place, and it ends at the first zero byte.
std::string Text(int32_t(QZR_CALL* read)(int32_t, char**), int32_t slot) {
    std::vector<char> buf(512);
    char* out = buf.data();
    EXPECT_EQ(read(slot, &out), 1);
    return buf.data();
}

TEST_P(Access, BellTableAndItsSetting) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    // The -1 is a value the terminal does not hold, so the 0 expected below proves that the call
    // stored something.
    int32_t setting = -1;
    uint8_t table[72];
    EXPECT_EQ(TQ_GetBellTime(slot, &setting, table), 1);
    EXPECT_EQ(setting, 0);
    EXPECT_EQ(table[71], 71);
    for (uint8_t& b : table) b = 0xB0;
    EXPECT_EQ(TQ_SetBellTime(slot, 3, table), 1);
    EXPECT_EQ(Get(t, "/settings/40"), "3");
    // The value comes back as JSON, so seven characters are the opening quote and the first three
    // bytes in hex.
    EXPECT_EQ(Get(t, "/bellTable").substr(0, 7), "\"b0b0b0");
    // Three bytes are given for a table of 72. The rest is filled with zeros, not left at 0xB0,
    // which the fourth byte read back below shows.
    EXPECT_EQ(TQ_SetBellTimeWithString(slot, 5, "01 02 03"), 1);
    EXPECT_EQ(Get(t, "/settings/40"), "5");
    std::vector<char> buf(256);
    char* out = buf.data();
    EXPECT_EQ(TQ_GetBellTimeWithString(slot, &setting, &out), 1);
    EXPECT_EQ(setting, 5);
    EXPECT_EQ(std::string(buf.data(), 12), "01 02 03 00 ");
}

TEST_P(Access, DoorPassTimesGroupsAndManagers) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    int32_t door = 0;
    EXPECT_EQ(TQ_GetDoorStatus(slot, &door), 1);
    EXPECT_EQ(door, 1);
    EXPECT_EQ(TQ_SetDoorStatus(slot, 3), 1);
    EXPECT_EQ(Get(t, "/doorStatus"), "3");

    uint8_t pass[28];
    EXPECT_EQ(TQ_GetPassTime(slot, 1, pass, 28), 1);
    EXPECT_EQ(pass[27], 0x11);
    for (uint8_t& b : pass) b = 0x22;
    EXPECT_EQ(TQ_SetPassTime(slot, 50, pass, 28), 1);
    EXPECT_EQ(Get(t, "/passTimes/50").substr(0, 5), "\"2222");
    // The terminal keeps pass times 1 to 50; 0 is not one of them.
    EXPECT_EQ(TQ_GetPassTime(slot, 0, pass, 28), QZR_E_WRITE_REFUSED);
    // Each byte takes three characters of the text, two digits and a separator whose content does
    // not matter: here it is an "a" as well, and 84 characters still make 28 bytes of 0xaa.
    EXPECT_EQ(TQ_SetPassTimeWithString(slot, 2, std::string(28 * 3, 'a').c_str()), 1);
    std::vector<char> buf(256);
    char* out = buf.data();
    EXPECT_EQ(TQ_GetPassTimeWithString(slot, 2, &out), 1);
    EXPECT_EQ(std::string(buf.data(), 6), "aa aa ");

    int32_t group = 0;
    uint8_t times[3];
    EXPECT_EQ(TQ_GetUserPassTime(slot, 1, &group, times, 3), 1);
    EXPECT_EQ(group, 1);
    const uint8_t mine[3] = {7, 8, 9};
    EXPECT_EQ(TQ_SetUserPassTime(slot, 2, 5, mine, 3), 1);
    // The terminal's list starts at 0, so user 2 is entry 1. The group comes first, 05, then the
    // three pass times.
    EXPECT_EQ(Get(t, "/users/1/passTime"), "\"05070809\"");
    EXPECT_EQ(TQ_SetUserPassTimeWithString(slot, 3, 4, "0a 0b 0c"), 1);
    EXPECT_EQ(TQ_GetUserPassTimeWithString(slot, 3, &group, &out), 1);
    EXPECT_EQ(group, 4);
    EXPECT_STREQ(buf.data(), "0a 0b 0c");
    // Pass times of a user the terminal does not know are refused.
    EXPECT_EQ(TQ_GetUserPassTime(slot, 99, &group, times, 3), QZR_E_WRITE_REFUSED);

    EXPECT_EQ(TQ_GetGroupPassTime(slot, 1, times, 3), 1);
    EXPECT_EQ(times[2], 3);
    EXPECT_EQ(TQ_SetGroupPassTime(slot, 5, mine, 3), 1);
    // Group 5 is entry 4 here, whereas pass time 50 above is found under 50 itself.
    EXPECT_EQ(Get(t, "/groupPassTimes/4"), "\"070809\"");
    EXPECT_EQ(TQ_SetGroupPassTimeWithString(slot, 2, "01 01 01"), 1);
    EXPECT_EQ(TQ_GetGroupPassTimeWithString(slot, 2, &out), 1);
    EXPECT_STREQ(buf.data(), "01 01 01");

    Set(t, "/groupMatch", "[12,4,1235,5,0,0,0,0,0,0]");
    uint8_t match[20];
    // The ten values arrive as 16-bit numbers, low byte first. 12 and 1235 come through, while the
    // 4 between them is read as 0.
    EXPECT_EQ(TQ_GetGroupMatch(slot, match, 20), 1);
    EXPECT_EQ(match[0] | match[1] << 8, 12);
    EXPECT_EQ(match[2] | match[3] << 8, 0);
    EXPECT_EQ(match[4] | match[5] << 8, 1235);
    // The high byte of the first value is already 0, so this makes it 45. That one is stored as 0,
    // while 1235 is written back unchanged.
    match[0] = 45;
    EXPECT_EQ(TQ_SetGroupMatch(slot, match, 20), 1);
    EXPECT_EQ(Get(t, "/groupMatch"), "[0,0,1235,0,0,0,0,0,0,0]");
    // 0x17 is 23, a value the library keeps; a text needs all 20 bytes.
    EXPECT_EQ(TQ_SetGroupMatchWithString(slot, "17 00 00 00"), QZR_E_ARGUMENT);
    // The length is 5 + 18 * 3 = 59 characters, enough for 20 bytes because the last one needs no
    // separator.
    EXPECT_EQ(TQ_SetGroupMatchWithString(slot, ("17 00" + std::string(18 * 3, '0')).c_str()), 1);
    EXPECT_EQ(Get(t, "/groupMatch/0"), "23");
    EXPECT_EQ(Text(TQ_GetGroupMatchWithString, slot).substr(0, 6), "17 00 ");

    EXPECT_EQ(TQ_BenumbAllManager(slot), 1);
    EXPECT_EQ(Get(t, "/users/0/privilege"), "0");
}

TEST_P(Access, ATerminalWithoutAccessControlIsNotAsked) {
    int t = NewTerminal();
    // This has to come before the connect, which reads the device info that the door calls
    // consult. They then answer 0, and the door keeps its status of 1.
    Set(t, "/accessControl", "false");
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    int32_t door = 0;
    EXPECT_EQ(TQ_GetDoorStatus(slot, &door), 0);
    EXPECT_EQ(TQ_SetDoorStatus(slot, 2), 0);
    EXPECT_EQ(Get(t, "/doorStatus"), "1");
    EXPECT_EQ(TQ_BenumbAllManager(slot), 1);
}

// Each test above runs once for every link, with ViaName giving the runs their names.
INSTANTIATE_TEST_SUITE_P(Links, Access, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

}  // namespace
}  // namespace qzr::e2e

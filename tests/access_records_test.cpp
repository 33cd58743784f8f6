// The access-control records as the host and the terminal see them: bytes,
// hex text, the group-match filter and the refused arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

using AccessRecords = LibraryTest;
using Bytes = std::vector<uint8_t>;

// The slot must be connected, because the lookup's result is dereferenced at once. A reference
// comes back so that the argument test can plant a value in the field and later read what the call
// left there.
int32_t& Register(int32_t slot) { return api::FindConnectedDevice(slot)->status.result; }

// first, first + 1, ... (wrapping), `count` bytes.
Bytes Seq(int count, uint8_t first) {
    Bytes b(static_cast<size_t>(count));
    // The cast keeps the low eight bits, so Seq(3, 0xFF) would give FF 00 01.
    for (int i = 0; i < count; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
    return b;
}

// Builds the text form the library is expected to produce: two lowercase digits per byte with one
// space between bytes. For n bytes that makes 3n - 1 characters, so 72 bytes give 215.
std::string HexOf(const Bytes& bytes) {
    std::string text;
    // Two digits, the space and the terminator fill these four chars exactly.
    char pair[4];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x ", b);
        text += pair;
    }
    // The last byte leaves a trailing space that must go. With no bytes there is none, and
    // pop_back on an empty string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

// Always gives 20 bytes: ten 16-bit values, low byte first, with zeros for the places the caller
// leaves out. 1235 is 0x04D3 and becomes D3 04. The vector is taken by value so that it can be
// padded here.
Bytes GroupMatchTable(std::vector<uint16_t> values) {
    values.resize(10);
    Bytes b;
    for (uint16_t v : values) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    return b;
}

// Looks only at the latest write of this command, so a test may write several times and check each
// in turn. If there was none it returns no bytes, which makes the comparison fail instead of
// calling back() on an empty vector.
Bytes Written(const FakeTerminal& t, int32_t command) {
    std::vector<Call> calls = t.CallsOf(Op::Write, command);
    return calls.empty() ? Bytes() : calls.back().written;
}

TEST_F(AccessRecords, BellTableAndSettingReachTheHost) {
    int32_t slot = ConnectNet();
    // The value needs more than 16 bits, so a setting cut to a 16-bit word would show up as
    // 0x2345.
    terminal.Script(Op::Send, 176, Answer::Reply2(0x00012345));
    terminal.Script(Op::Read, 197, Answer::Data(Seq(72, 1)));
    int32_t setting = 0;
    uint8_t buffer[80];
    // The filler does not occur in the table, which runs from 1 to 72, so a byte that still holds
    // it was not written.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(TQ_GetBellTime(slot, &setting, buffer), QZR_OK);
    EXPECT_EQ(setting, 0x12345);
    EXPECT_EQ(Bytes(buffer, buffer + 72), Seq(72, 1));
    EXPECT_EQ(buffer[72], 0xEE);  // 72 bytes and no more

    // Room for 215 characters and the terminator, with nothing to spare.
    char text[216];
    // The text calls take the address of a char pointer. The test then reads the array itself, so
    // the text has to land in the caller's memory.
    char* textOut = text;
    // Cleared so that the value left by the first call cannot satisfy the second check.
    setting = 0;
    EXPECT_EQ(TQ_GetBellTimeWithString(slot, &setting, &textOut), QZR_OK);
    EXPECT_EQ(setting, 0x12345);
    EXPECT_EQ(std::string(text), HexOf(Seq(72, 1)));
    EXPECT_EQ(std::strlen(text), 215u);
}

TEST_F(AccessRecords, BellTableWrites) {
    int32_t slot = ConnectNet();
    // Runs from 0x80 to 0xC7, so each byte has its top bit set and has to pass through unchanged.
    Bytes table = Seq(72, 0x80);
    EXPECT_EQ(TQ_SetBellTime(slot, 1, table.data()), QZR_OK);
    EXPECT_EQ(Written(terminal, 198), table);

    // Bytes the text leaves out are sent as zeros; a surplus is dropped.
    Bytes ten = Seq(10, 0xF0);
    Bytes expected = ten;
    // F0 to F9 stay in front and 62 zeros follow.
    expected.resize(72, 0);
    EXPECT_EQ(TQ_SetBellTimeWithString(slot, 2, HexOf(ten).c_str()), QZR_OK);
    EXPECT_EQ(Written(terminal, 198), expected);
    EXPECT_EQ(TQ_SetBellTimeWithString(slot, 2, ""), QZR_OK);
    EXPECT_EQ(Written(terminal, 198), Bytes(72, 0));
    // 80 pairs are eight too many: the bytes 1 to 72 go out and 73 to 80 are dropped.
    EXPECT_EQ(TQ_SetBellTimeWithString(slot, 2, HexOf(Seq(80, 1)).c_str()), QZR_OK);
    EXPECT_EQ(Written(terminal, 198), Seq(72, 1));
}

TEST_F(AccessRecords, DoorStatusComesFromTheSecondReplyWord) {
    int32_t slot = ConnectNet();
    terminal.Script(Op::Send, 224, Answer::Reply2(3));
    // Starts at 0, so the 3 checked below can only come from the call.
    int32_t door = 0;
    EXPECT_EQ(TQ_GetDoorStatus(slot, &door), QZR_OK);
    EXPECT_EQ(door, 3);
}

TEST_F(AccessRecords, PassTimeRecords) {
    int32_t slot = ConnectNet();
    terminal.Script(Op::Read, 226, Answer::Data(Seq(28, 0x40)));
    uint8_t buffer[32];
    std::memset(buffer, 0xEE, sizeof buffer);
    // The size given is what the buffer can hold, not what is to be read. With 32 offered, the
    // record still fills only 28 bytes, and the byte after them keeps its filler.
    EXPECT_EQ(TQ_GetPassTime(slot, 4, buffer, 32), QZR_OK);
    EXPECT_EQ(Bytes(buffer, buffer + 28), Seq(28, 0x40));
    EXPECT_EQ(buffer[28], 0xEE);

    // 28 bytes as text take 83 characters, plus the terminator.
    char text[84];
    char* textOut = text;
    EXPECT_EQ(TQ_GetPassTimeWithString(slot, 4, &textOut), QZR_OK);
    EXPECT_EQ(std::string(text), HexOf(Seq(28, 0x40)));

    // A bigger host buffer still sends one record.
    Bytes host = Seq(32, 1);
    EXPECT_EQ(TQ_SetPassTime(slot, 4, host.data(), 32), QZR_OK);
    EXPECT_EQ(Written(terminal, 227), Seq(28, 1));
    EXPECT_EQ(TQ_SetPassTimeWithString(slot, 4, HexOf(Seq(28, 0xA0)).c_str()), QZR_OK);
    EXPECT_EQ(Written(terminal, 227), Seq(28, 0xA0));
    // Extra pairs are cut here as well: of C0 to E7 only C0 to DB are sent. Each write in this
    // test starts from a different byte, so an earlier write cannot pass for a later one.
    EXPECT_EQ(TQ_SetPassTimeWithString(slot, 4, HexOf(Seq(40, 0xC0)).c_str()), QZR_OK);
    EXPECT_EQ(Written(terminal, 227), Seq(28, 0xC0));
}

TEST_F(AccessRecords, UserPassTimesSplitTheGroupFromThePassTimes) {
    int32_t slot = ConnectNet();
    // Four bytes in one record: the group first, then the three pass times. The group 255 lies
    // outside the 1 to 5 that the setter takes, yet the getter must hand it on as it is.
    terminal.Script(Op::Read, 232, Answer::Data({0xFF, 0xA1, 0xB2, 0xC3}));
    // -1 is also what a sign-extended 0xFF would give, so the check for 255 catches both a wrong
    // extension and a group that was not written.
    int32_t group = -1;
    uint8_t passTimes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(TQ_GetUserPassTime(slot, 9, &group, passTimes, 3), QZR_OK);
    EXPECT_EQ(group, 255);  // zero-extended
    EXPECT_EQ(Bytes(passTimes, passTimes + 4), (Bytes{0xA1, 0xB2, 0xC3, 0xEE}));

    char text[16];
    char* textOut = text;
    group = -1;
    EXPECT_EQ(TQ_GetUserPassTimeWithString(slot, 9, &group, &textOut), QZR_OK);
    EXPECT_EQ(group, 255);
    EXPECT_STREQ(text, "a1 b2 c3");

    const uint8_t mine[3] = {0x11, 0x22, 0x33};
    // The group argument becomes the first byte of the record, in front of the three pass times.
    EXPECT_EQ(TQ_SetUserPassTime(slot, 9, 5, mine, 3), QZR_OK);
    EXPECT_EQ(Written(terminal, 233), (Bytes{5, 0x11, 0x22, 0x33}));
    // Capitals and pairs without spaces must be read too. The fourth pair, D4, is surplus and is
    // dropped.
    EXPECT_EQ(TQ_SetUserPassTimeWithString(slot, 9, 2, "A1B2C3D4"), QZR_OK);
    EXPECT_EQ(Written(terminal, 233), (Bytes{2, 0xA1, 0xB2, 0xC3}));
}

TEST_F(AccessRecords, GroupPassTimes) {
    int32_t slot = ConnectNet();
    terminal.Script(Op::Read, 228, Answer::Data({0x0A, 0x0B, 0x0C}));
    uint8_t passTimes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // One byte more is offered than the record has. The last one must keep its filler.
    EXPECT_EQ(TQ_GetGroupPassTime(slot, 2, passTimes, 4), QZR_OK);
    EXPECT_EQ(Bytes(passTimes, passTimes + 4), (Bytes{0x0A, 0x0B, 0x0C, 0xEE}));
    char text[16];
    char* textOut = text;
    EXPECT_EQ(TQ_GetGroupPassTimeWithString(slot, 2, &textOut), QZR_OK);
    EXPECT_STREQ(text, "0a 0b 0c");

    const uint8_t mine[3] = {0x44, 0x55, 0x66};
    EXPECT_EQ(TQ_SetGroupPassTime(slot, 2, mine, 3), QZR_OK);
    EXPECT_EQ(Written(terminal, 229), (Bytes{0x44, 0x55, 0x66}));
    // A single digit between spaces counts as a whole byte, so this text gives 07 08 09.
    EXPECT_EQ(TQ_SetGroupPassTimeWithString(slot, 2, "7 8 9"), QZR_OK);
    EXPECT_EQ(Written(terminal, 229), (Bytes{7, 8, 9}));
}

TEST_F(AccessRecords, GroupMatchExampleBothWays) {
    int32_t slot = ConnectNet();
    // 4 and 5 are not among the kept combinations. They are replaced by 0 where they stand and
    // 1235 stays in third place, so the table is not closed up.
    terminal.Script(Op::Read, 230, Answer::Data(GroupMatchTable({12, 4, 1235, 5})));
    uint8_t buffer[24];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(TQ_GetGroupMatch(slot, buffer, 24), QZR_OK);
    EXPECT_EQ(Bytes(buffer, buffer + 20), GroupMatchTable({12, 0, 1235, 0}));
    EXPECT_EQ(buffer[20], 0xEE);
    char text[60];
    char* textOut = text;
    EXPECT_EQ(TQ_GetGroupMatchWithString(slot, &textOut), QZR_OK);
    EXPECT_EQ(std::string(text), HexOf(GroupMatchTable({12, 0, 1235, 0})));

    Bytes host = GroupMatchTable({1235, 45});
    // The filter also runs on the way out and turns 45 into 0. This copy shows that it must not do
    // so in the host's own table.
    const Bytes before = host;
    EXPECT_EQ(TQ_SetGroupMatch(slot, host.data(), 20), QZR_OK);
    EXPECT_EQ(Written(terminal, 231), GroupMatchTable({1235, 0}));
    EXPECT_EQ(host, before);
    EXPECT_EQ(TQ_SetGroupMatchWithString(slot, HexOf(GroupMatchTable({1235, 45})).c_str()), QZR_OK);
    EXPECT_EQ(Written(terminal, 231), GroupMatchTable({1235, 0}));
}

TEST_F(AccessRecords, GroupMatchKeepsOnlyTheKnownCombinations) {
    struct Case {
        uint16_t value;
        bool kept;
    };
    // The kept values are the ascending combinations of the digits 1, 2, 3 and 5, except 5 alone.
    // 21 is dropped for its order, 124 for the digit 4, and 0x0C00 is 12 with its bytes swapped. A
    // new combination has to be entered here as kept.
    const Case cases[] = {
        {1, true},     {2, true},     {3, true},     {12, true},      {13, true},      {15, true},  {23, true},
        {25, true},    {35, true},    {123, true},   {125, true},     {135, true},     {235, true}, {1235, true},
        {0, false},    {4, false},    {5, false},    {14, false},     {21, false},     {45, false}, {124, false},
        {1234, false}, {1236, false}, {2350, false}, {0x0C00, false}, {0xFFFF, false},
    };
    int32_t slot = ConnectNet();
    int position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value in another of the ten places.
        std::vector<uint16_t> values(10, 0), filtered(10, 0);
        // The place follows the case's index modulo ten: 1235, at index 13, goes to place 3, which
        // is bytes 6 and 7. A filter that handled only some of the places would be caught.
        values[static_cast<size_t>(position)] = c.value;
        if (c.kept) filtered[static_cast<size_t>(position)] = c.value;
        position = (position + 1) % 10;

        // The table changes with each case, so the answer is scripted anew for each read.
        terminal.ScriptOnce(Op::Read, 230, Answer::Data(GroupMatchTable(values)));
        uint8_t buffer[20];
        // ASSERT rather than EXPECT: the buffer has no initial value, so it must not be compared
        // after a failed read.
        ASSERT_EQ(TQ_GetGroupMatch(slot, buffer, 20), QZR_OK);
        EXPECT_EQ(Bytes(buffer, buffer + 20), GroupMatchTable(filtered));
        Bytes host = GroupMatchTable(values);
        ASSERT_EQ(TQ_SetGroupMatch(slot, host.data(), 20), QZR_OK);
        EXPECT_EQ(Written(terminal, 231), GroupMatchTable(filtered));
    }
}

TEST_F(AccessRecords, BadArgumentsAreRefusedBeforeAnyTraffic) {
    int32_t slot = ConnectNet();
    uint8_t buffer[72] = {};
    int32_t value = 0;
    char text[256] = {};
    char* textOut = text;
    // Each text but pairs3 is one pair short of its record of 3, 20 or 28 bytes. pairs3 is long
    // enough, so that only the group is wrong in its case. They live outside the table because the
    // lambdas capture them by reference.
    const std::string pairs2 = HexOf(Seq(2, 1)), pairs3 = HexOf(Seq(3, 1)), pairs19 = HexOf(Seq(19, 1)),
                      pairs27 = HexOf(Seq(27, 1));
    struct Case {
        const char* name;
        // Held as a function so that the call is made inside the loop, after the register and the
        // text have been set up.
        std::function<int32_t()> run;
    };
    // Each row has one bad argument and keeps the others acceptable, so a refusal points to that
    // argument. The numbers lie just past a limit: groups 0 and 6 around 1 to 5, door states 0 and
    // 4 around 1 to 3, and sizes one byte short.
    const Case cases[] = {
        {"SetBellTime, no table", [&] { return TQ_SetBellTime(slot, 1, nullptr); }},
        {"SetBellTimeWithString, no text", [&] { return TQ_SetBellTimeWithString(slot, 1, nullptr); }},
        {"SetDoorStatus 0", [&] { return TQ_SetDoorStatus(slot, 0); }},
        {"SetDoorStatus 4", [&] { return TQ_SetDoorStatus(slot, 4); }},
        {"GetPassTime, no buffer", [&] { return TQ_GetPassTime(slot, 1, nullptr, 28); }},
        {"GetPassTime 51", [&] { return TQ_GetPassTime(slot, 51, buffer, 28); }},
        {"GetPassTime, size 27", [&] { return TQ_GetPassTime(slot, 1, buffer, 27); }},
        {"SetPassTime, no buffer", [&] { return TQ_SetPassTime(slot, 1, nullptr, 28); }},
        {"SetPassTime 51", [&] { return TQ_SetPassTime(slot, 51, buffer, 28); }},
        {"SetPassTime, size 0", [&] { return TQ_SetPassTime(slot, 1, buffer, 0); }},
        {"SetPassTimeWithString, no text", [&] { return TQ_SetPassTimeWithString(slot, 1, nullptr); }},
        {"SetPassTimeWithString, 27 pairs", [&] { return TQ_SetPassTimeWithString(slot, 1, pairs27.c_str()); }},
        {"SetPassTimeWithString 51", [&] { return TQ_SetPassTimeWithString(slot, 51, HexOf(Seq(28, 1)).c_str()); }},
        {"GetPassTimeWithString 51", [&] { return TQ_GetPassTimeWithString(slot, 51, &textOut); }},
        {"GetUserPassTime, no group", [&] { return TQ_GetUserPassTime(slot, 1, nullptr, buffer, 3); }},
        {"GetUserPassTime, no pass times", [&] { return TQ_GetUserPassTime(slot, 1, &value, nullptr, 3); }},
        {"GetUserPassTime, size 2", [&] { return TQ_GetUserPassTime(slot, 1, &value, buffer, 2); }},
        {"SetUserPassTime, no pass times", [&] { return TQ_SetUserPassTime(slot, 1, 1, nullptr, 3); }},
        {"SetUserPassTime, group 0", [&] { return TQ_SetUserPassTime(slot, 1, 0, buffer, 3); }},
        {"SetUserPassTime, group 6", [&] { return TQ_SetUserPassTime(slot, 1, 6, buffer, 3); }},
        {"SetUserPassTime, size 2", [&] { return TQ_SetUserPassTime(slot, 1, 1, buffer, 2); }},
        {"SetUserPassTimeWithString, no text", [&] { return TQ_SetUserPassTimeWithString(slot, 1, 1, nullptr); }},
        {"SetUserPassTimeWithString, 2 pairs",
         [&] { return TQ_SetUserPassTimeWithString(slot, 1, 1, pairs2.c_str()); }},
        {"SetUserPassTimeWithString, group 6",
         [&] { return TQ_SetUserPassTimeWithString(slot, 1, 6, pairs3.c_str()); }},
        {"GetUserPassTimeWithString, no group",
         [&] { return TQ_GetUserPassTimeWithString(slot, 1, nullptr, &textOut); }},
        {"GetGroupPassTime, no buffer", [&] { return TQ_GetGroupPassTime(slot, 1, nullptr, 3); }},
        {"GetGroupPassTime 0", [&] { return TQ_GetGroupPassTime(slot, 0, buffer, 3); }},
        {"GetGroupPassTime 6", [&] { return TQ_GetGroupPassTime(slot, 6, buffer, 3); }},
        {"GetGroupPassTime, size 2", [&] { return TQ_GetGroupPassTime(slot, 1, buffer, 2); }},
        {"SetGroupPassTime, no buffer", [&] { return TQ_SetGroupPassTime(slot, 1, nullptr, 3); }},
        {"SetGroupPassTime 0", [&] { return TQ_SetGroupPassTime(slot, 0, buffer, 3); }},
        {"SetGroupPassTime 6", [&] { return TQ_SetGroupPassTime(slot, 6, buffer, 3); }},
        {"SetGroupPassTime, size 2", [&] { return TQ_SetGroupPassTime(slot, 1, buffer, 2); }},
        {"SetGroupPassTimeWithString, no text", [&] { return TQ_SetGroupPassTimeWithString(slot, 1, nullptr); }},
        {"SetGroupPassTimeWithString, 2 pairs", [&] { return TQ_SetGroupPassTimeWithString(slot, 1, pairs2.c_str()); }},
        {"GetGroupPassTimeWithString 6", [&] { return TQ_GetGroupPassTimeWithString(slot, 6, &textOut); }},
        {"GetGroupMatch, no buffer", [&] { return TQ_GetGroupMatch(slot, nullptr, 20); }},
        {"GetGroupMatch, size 19", [&] { return TQ_GetGroupMatch(slot, buffer, 19); }},
        {"SetGroupMatch, no buffer", [&] { return TQ_SetGroupMatch(slot, nullptr, 20); }},
        {"SetGroupMatch, size 19", [&] { return TQ_SetGroupMatch(slot, buffer, 19); }},
        {"SetGroupMatchWithString, no text", [&] { return TQ_SetGroupMatchWithString(slot, nullptr); }},
        {"SetGroupMatchWithString, 19 pairs", [&] { return TQ_SetGroupMatchWithString(slot, pairs19.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the code left by the previous case would pass the check below, even if the
        // call did not set the register.
        Register(slot) = 77;
        // Set again for each case. The getters with a bad index get a valid text buffer and must
        // leave it alone.
        std::strcpy(text, "untouched");
        EXPECT_EQ(c.run(), QZR_E_ARGUMENT);
        EXPECT_EQ(Register(slot), QZR_E_ARGUMENT);
        EXPECT_STREQ(text, "untouched");
    }
    // Checked once after the loop, for all cases together. It also needs the connect to have left
    // no entries in the list.
    EXPECT_TRUE(terminal.Calls().empty());
}

}  // namespace
}  // namespace qzr::test

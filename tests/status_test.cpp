// Status counters, settings and the clock, through the exports.
#include <gtest/gtest.h>

#include <climits>

#include <vector>

#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

using Status = LibraryTest;

TEST_F(Status, StatusIndexRangeAndValue) {
    int32_t slot = ConnectNet();
    int32_t value = 77;
    // Valid indexes are 0 to 23; others are refused before anything is sent or written.
    for (int32_t bad : {-1, 24, INT32_MIN}) EXPECT_EQ(TQ_GetDeviceStatus(slot, bad, &value), QZR_E_ARGUMENT);
    EXPECT_TRUE(terminal.Calls().empty());
    EXPECT_EQ(value, 77);

    terminal.Script(Op::Send, 180, Answer::Reply2(4321));
    for (int32_t index : {0, 23}) {
        EXPECT_EQ(TQ_GetDeviceStatus(slot, index, &value), QZR_OK);
        EXPECT_EQ(value, 4321);
        EXPECT_EQ(terminal.CallsOf(Op::Send, 180).back().param, static_cast<uint32_t>(index));
    }
    // A null output still sends.
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 8, nullptr), QZR_OK);
    // Two sends from the loop and the one with the null output.
    EXPECT_EQ(terminal.CallsOf(Op::Send, 180).size(), 3u);
    // A failure writes nothing.
    value = 5;
    // The failing answer carries 99 as well, so an export that copied the reply before looking at
    // the code would be caught.
    terminal.ScriptOnce(Op::Send, 180, Answer{-3, std::nullopt, 99, {}});
    EXPECT_EQ(TQ_GetDeviceStatus(slot, 8, &value), -3);
    EXPECT_EQ(value, 5);
}

// One write of a setting: kind and value as the caller gives them, whether it is sent, and the
// parameter the terminal should see. param is compared only when sent is true.
struct SettingWrite {
    int32_t kind;
    uint32_t value;
    bool sent;
    uint32_t param;
};

TEST_F(Status, SettingWritesCheckTheirRange) {
    // The parameter is a setting code times 65536 plus the value: kind 1 with 255 gives 9 * 65536
    // + 255 = 590079. Kind 8 has a lower end too, 3 to 7. Kind 40 takes even the largest value,
    // and the sum wraps at 32 bits: 0xFFFFFFFF gives 2621439.
    const SettingWrite cases[] = {
        {1, 255, true, 9 * 65536 + 255},
        {1, 256, false, 0},
        {2, 2, true, 10 * 65536 + 2},
        {2, 3, false, 0},
        {3, 240, true, 23 * 65536 + 240},
        {3, 241, false, 0},
        {4, 1, true, 24 * 65536 + 1},
        {5, 1000, true, 11 * 65536 + 1000},
        {5, 1001, false, 0},
        {6, 100, true, 12 * 65536 + 100},
        {7, 60, true, 22 * 65536 + 60},
        {7, 61, false, 0},
        {8, 2, false, 0},
        {8, 3, true, 3 * 65536 + 3},
        {8, 7, true, 3 * 65536 + 7},
        {8, 8, false, 0},
        {9, 1, true, 28 * 65536 + 1},
        {9, 2, false, 0},
        {40, 0xFFFFFFFFu, true, 40u * 65536u + 0xFFFFFFFFu},
        {40, 12, true, 40 * 65536 + 12},
        {1, 0xFFFFFFFFu, false, 0},  // a negative value counts as a very large one
        {0, 0, false, 0},
        {10, 0, false, 0},
        {39, 0, false, 0},
        {41, 0, false, 0},
        {-1, 0, false, 0},
    };
    int32_t slot = ConnectNet();
    for (const SettingWrite& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " value " << c.value);
        terminal.ClearCalls();
        EXPECT_EQ(TQ_SetDeviceInfo(slot, c.kind, c.value), c.sent ? QZR_OK : QZR_E_ARGUMENT);
        std::vector<Call> calls = terminal.CallsOf(Op::Send, 177);
        // An assertion, because calls[0] is read next and an empty list has no such element.
        ASSERT_EQ(calls.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(calls[0].param, c.param);
            EXPECT_EQ(calls[0].timeout, 0);
        }
        // Command 177 is all that was sent; a refused write leaves no call at all.
        EXPECT_EQ(terminal.Calls().size(), calls.size());
    }
}

TEST_F(Status, SettingReads) {
    int32_t slot = ConnectNet();
    // The same codes that the writes multiply by 65536; kind 40 is its own code.
    const std::pair<int32_t, uint32_t> codes[] = {{1, 9},  {2, 10}, {3, 23}, {4, 24}, {5, 11},
                                                  {6, 12}, {7, 22}, {8, 3},  {9, 28}, {40, 40}};
    terminal.Script(Op::Send, 176, Answer::Reply2(5));
    for (auto [kind, code] : codes) {
        int32_t value = -1;
        EXPECT_EQ(TQ_GetDeviceInfo(slot, kind, &value), QZR_OK);
        EXPECT_EQ(terminal.CallsOf(Op::Send, 176).back().param, code);
        EXPECT_EQ(terminal.CallsOf(Op::Send, 176).back().timeout, 0);
        EXPECT_EQ(value, 5);
    }
    // A failed read writes nothing.
    int32_t kept = 17;
    terminal.ScriptOnce(Op::Send, 176, Answer::Code(-3));
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &kept), -3);
    EXPECT_EQ(kept, 17);
    // Kind 8 delivers only what lies in its range.
    int32_t value = -1;
    terminal.Script(Op::Send, 176, Answer::Reply2(9));
    // The terminal's 9 is outside 3 to 7, so the caller gets 0 and still a success. Kind 1 then
    // hands the same 9 through.
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 8, &value), QZR_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 1, &value), QZR_OK);
    EXPECT_EQ(value, 9);
    terminal.ClearCalls();
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 10, &value), QZR_E_ARGUMENT);
    EXPECT_TRUE(terminal.Calls().empty());
    EXPECT_EQ(TQ_GetDeviceInfo(slot, 40, nullptr), QZR_OK);
}

TEST_F(Status, ClockWriteSendsTheRecord) {
    int32_t slot = ConnectNet();
    // 1 January 2024 12:00:00, a Monday.
    EXPECT_EQ(TQ_SetDeviceTime(slot, 45292.5), QZR_OK);
    std::vector<Call> calls = terminal.CallsOf(Op::Write, 179);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].length, 8);
    EXPECT_EQ(calls[0].param, 0u);
    EXPECT_EQ(calls[0].timeout, 0);
    // The year comes first, low byte first: 0x07E8 is 2024. Then month, day, weekday (1 for
    // Monday), hour, minute and second.
    EXPECT_EQ(calls[0].written, (std::vector<uint8_t>{0xE8, 0x07, 0x01, 0x01, 0x01, 0x0C, 0x00, 0x00}));
    // A date that does not convert is sent as a record no clock can hold.
    EXPECT_EQ(TQ_SetDeviceTime(slot, 1e12), QZR_OK);
    EXPECT_EQ(terminal.CallsOf(Op::Write, 179).back().written,
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Status, ClockReadDecodesTheRecord) {
    int32_t slot = ConnectNet();
    struct Case {
        std::vector<uint8_t> record;
        double expected;
    };
    // Dates count days, with the time as a fraction: 45418 is 6 May 2024, and 7:08:09 is 25689
    // seconds of 86400. The first record says weekday 3 for a Monday, and the date comes out right
    // all the same.
    const Case cases[] = {
        {{0xE8, 0x07, 1, 1, 3, 12, 0, 0}, 45292.5},  // the weekday byte is not used
        {{0xE8, 0x07, 13, 1, 0, 0, 0, 0}, 0.0},      // month 13: no date, still a success
        {{0xE8, 0x07, 5, 6, 1, 7, 8, 9}, 45418.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0},
    };
    for (const Case& c : cases) {
        terminal.ScriptOnce(Op::Read, 178, Answer::Data(c.record));
        // Starts at -1.0, so that the 0.0 for month 13 is seen to be written and not left over.
        double when = -1.0;
        EXPECT_EQ(TQ_GetDeviceTime(slot, &when), QZR_OK);
        // A tolerance of 1e-9 day is about 86 microseconds, well below the record's one-second
        // steps.
        EXPECT_NEAR(when, c.expected, 1e-9);
    }
    std::vector<Call> reads = terminal.CallsOf(Op::Read, 178);
    EXPECT_EQ(reads.back().length, 8);
    EXPECT_EQ(reads.back().param, 0u);
    EXPECT_EQ(reads.back().timeout, 0);
    double when = 3.0;
    terminal.ScriptOnce(Op::Read, 178, Answer::Code(-3));
    EXPECT_EQ(TQ_GetDeviceTime(slot, &when), -3);
    EXPECT_EQ(when, 3.0);
    EXPECT_EQ(TQ_GetDeviceTime(slot, nullptr), QZR_OK);
}

}  // namespace
}  // namespace qzr::test

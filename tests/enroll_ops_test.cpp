// Single enrollment backups and user-wide commands, seen at the transport.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

constexpr uint32_t kLeftOver = 0xC0FFEE;  // what an earlier call left in reply2
// Four different bytes, so byte order is visible: in little-endian records this user reads 04 03
// 02 01.
constexpr int32_t kUser = 0x01020304;

// Each test starts with machine 7 connected, kLeftOver in the device's reply2 and an empty call
// log.
class Enroll : public LibraryTest {
protected:
    Enroll() {
        slot = TQ_ConnectComm(7, 1, 9600, "COM1", 0, 0);
        EXPECT_GE(slot, 1);
        // An earlier command leaves its reply in reply2; calls without a
        // preset must carry it on.
        terminal.Script(Op::Send, 176, Answer::Reply2(kLeftOver));
        // Called only for its transport command, whose scripted answer fills reply2; no output is
        // wanted, hence the null pointer.
        TQ_GetDeviceInfo(slot, 1, nullptr);
        terminal.ClearCalls();
    }
    // Looks the device up on each use and dereferences the result, so the slot must be connected.
    CAttendDevice& Device() { return *api::FindConnectedDevice(slot); }
    int32_t slot = 0;
};

// Builds a template or backup 12 as the terminal sends it: the user in bytes 0 to 3 and the kind
// in bytes 4 and 5, both low byte first, then the fill. Kind 0x2001 becomes 01 20. The size must
// be at least 6.
std::vector<uint8_t> Block(size_t size, int32_t enrollNumber, uint16_t kind, uint8_t fill) {
    std::vector<uint8_t> b(size, fill);
    std::vector<uint8_t> n = Le32(static_cast<uint32_t>(enrollNumber));
    std::copy(n.begin(), n.end(), b.begin());
    b[4] = static_cast<uint8_t>(kind);
    b[5] = static_cast<uint8_t>(kind >> 8);
    return b;
}

// Builds the 12-byte record of backups 10 and 11: user, value, a valid byte and three zeros. A
// value of -9 is stored as F7 FF FF FF.
std::vector<uint8_t> ValueRecord(int32_t enrollNumber, int32_t value, uint8_t valid) {
    std::vector<uint8_t> r = Le32(static_cast<uint32_t>(enrollNumber));
    std::vector<uint8_t> v = Le32(static_cast<uint32_t>(value));
    r.insert(r.end(), v.begin(), v.end());
    r.insert(r.end(), {valid, 0, 0, 0});
    return r;
}

// One transport call as a case expects it. reply2In is what reply2 held on the way in, either
// preset by the export or left from before. The machine is not listed because it is 7 throughout.
struct Expected {
    Op op;
    int32_t command;
    uint32_t param;
    uint32_t reply2In;
    int32_t length;
    int32_t timeout;
};

TEST_F(Enroll, EveryExportMakesItsTransportCalls) {
    std::vector<uint8_t> block(17520);
    char text[] = "01 02";
    char* out = nullptr;
    std::vector<char> host(52560);
    // For single enrollments, param carries the user and reply2In the backup number. The backup
    // also fixes the length: 816 bytes for the templates, 12 for backups 10 and 11, and 17520 for
    // backup 12. Enabling with 5 sends the same command as any nonzero flag would be expected to,
    // while 0 selects the disable command.
    const struct {
        const char* name;
        std::function<void()> call;
        std::vector<Expected> calls;
    } cases[] = {
        {"get template",
         [&] { TQ_GetEnrollData(slot, 55, 3, block.data(), nullptr); },
         {{Op::Read, 145, 55, 3, 816, 21000}}},
        {"get value", [&] { TQ_GetEnrollData(slot, 55, 10, nullptr, nullptr); }, {{Op::Read, 145, 55, 10, 12, 21000}}},
        {"get backup 12",
         [&] { TQ_GetEnrollData(slot, 55, 12, block.data(), nullptr); },
         {{Op::Read, 145, 55, 12, 17520, 21000}}},
        {"get as text",
         [&] { out = host.data(), TQ_GetEnrollDataWithString(slot, 56, 11, &out); },
         {{Op::Read, 145, 56, 11, 12, 21000}}},
        {"put template", [&] { TQ_PutEnrollData(slot, 57, 9, block.data(), 0); }, {{Op::Write, 155, 57, 9, 816, 0}}},
        {"put value", [&] { TQ_PutEnrollData(slot, 57, 11, nullptr, 5); }, {{Op::Write, 155, 57, 11, 12, 0}}},
        {"put backup 12",
         [&] { TQ_PutEnrollData(slot, 57, 12, block.data(), 0); },
         {{Op::Write, 155, 57, 12, 17520, 0}}},
        {"put as text", [&] { TQ_PutEnrollDataWithString(slot, 58, 0, text); }, {{Op::Write, 155, 58, 0, 816, 0}}},
        {"delete", [&] { TQ_DeleteEnrollData(slot, 59, 12); }, {{Op::Send, 147, 59, 12, 0, 0}}},
        {"save", [&] { TQ_SaveEnrollData(slot); }, {{Op::Send, 146, 1, kLeftOver, 0, 300000}}},
        {"enable", [&] { TQ_EnableUser(slot, 60, 5); }, {{Op::Send, 148, 60, 0, 0, 0}}},
        {"disable", [&] { TQ_EnableUser(slot, 60, 0); }, {{Op::Send, 149, 60, 0, 0, 0}}},
        {"privilege", [&] { TQ_ModifyPrivilege(slot, 61, 1); }, {{Op::Send, 150, 61, 1, 0, 0}}},
        {"empty", [&] { TQ_EmptyEnrollData(slot); }, {{Op::Send, 193, 1, kLeftOver, 0, 300000}}},
        {"clear", [&] { TQ_ClearMorvekData(slot); }, {{Op::Send, 193, 0, kLeftOver, 0, 300000}}},
        // The user count comes back in reply2 and travels on with the read.
        {"user list",
         [&] { TQ_ReadAllUserID(slot); },
         {{Op::Send, 180, 1, kLeftOver, 0, 0}, {Op::Read, 151, 0, 3, 24, 0}}},
    };
    // Three users make the following read 24 bytes long, 8 for each, and the 3 itself goes in as
    // that read's reply2.
    terminal.Script(Op::Send, 180, Answer::Reply2(3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for each case, because the calls before it change reply2 and the cases that
        // expect kLeftOver would then depend on their order.
        Device().reply2 = kLeftOver;
        terminal.ClearCalls();
        c.call();
        std::vector<Call> calls = terminal.Calls();
        // Stops the test on a different count, so the index below stays inside c.calls.
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const Expected& e = c.calls[i];
            EXPECT_EQ(calls[i].op, e.op);
            EXPECT_EQ(calls[i].machine, 7);
            EXPECT_EQ(calls[i].command, e.command);
            EXPECT_EQ(calls[i].param, e.param);
            EXPECT_EQ(calls[i].reply2In, e.reply2In);
            EXPECT_EQ(calls[i].length, e.length);
            EXPECT_EQ(calls[i].timeout, e.timeout);
        }
    }
}

// Arguments are checked before anything is sent, and the error must reach both the return value
// and the device's status.
TEST_F(Enroll, ArgumentsOutOfRangeSendNothing) {
    std::vector<uint8_t> block(17520);
    char text[] = "01";
    // The cases sit just outside the accepted ranges, 0 to 12 for backups and 0 to 1 for
    // privileges, plus null inputs for puts that need data.
    const struct {
        const char* name;
        std::function<int32_t()> call;
    } cases[] = {
        {"get 13", [&] { return TQ_GetEnrollData(slot, 1, 13, block.data(), nullptr); }},
        {"get -1", [&] { return TQ_GetEnrollData(slot, 1, -1, block.data(), nullptr); }},
        {"put 13", [&] { return TQ_PutEnrollData(slot, 1, 13, block.data(), 0); }},
        {"put -1", [&] { return TQ_PutEnrollData(slot, 1, -1, block.data(), 0); }},
        {"put text 13", [&] { return TQ_PutEnrollDataWithString(slot, 1, 13, text); }},
        {"put null text", [&] { return TQ_PutEnrollDataWithString(slot, 1, 10, nullptr); }},
        {"put null template", [&] { return TQ_PutEnrollData(slot, 1, 0, nullptr, 0); }},
        {"put null backup 12", [&] { return TQ_PutEnrollData(slot, 1, 12, nullptr, 0); }},
        {"delete 13", [&] { return TQ_DeleteEnrollData(slot, 1, 13); }},
        {"privilege 2", [&] { return TQ_ModifyPrivilege(slot, 1, 2); }},
        {"privilege -1", [&] { return TQ_ModifyPrivilege(slot, 1, -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        // Starts from a success value, so the error found afterwards must have been stored by this
        // call and not by the previous case.
        Device().status.result = 1;
        EXPECT_EQ(c.call(), QZR_E_ARGUMENT);
        EXPECT_TRUE(terminal.Calls().empty());
        EXPECT_EQ(Device().status.result, QZR_E_ARGUMENT);
    }
    char* out = nullptr;
    EXPECT_EQ(TQ_GetEnrollDataWithString(slot, 1, 13, &out), QZR_E_ARGUMENT);
    // Here the arguments are in range and only the slot is wrong, so the result is the connection
    // code rather than the argument one.
    EXPECT_EQ(TQ_GetEnrollData(slot + 1, 1, 0, block.data(), nullptr), QZR_NOT_CONNECTED);
}

// A template must carry the requested user and kind 1, and backup 12 the same user and kind
// 0x2001; otherwise the read fails with bad data. Backups 10 and 11 are more lenient: a wrong user
// or an unset valid byte still gives QZR_OK, but with the value 0.
TEST_F(Enroll, AReadHandsOutOnlyARecordThatPassesItsChecks) {
    const struct {
        const char* name;
        int32_t backup;
        std::vector<uint8_t> reply;
        bool nullOutput;
        int32_t result;
        std::optional<int32_t> value;  // for 10 and 11
    } cases[] = {
        {"template", 2, Block(816, kUser, 1, 0x5A), false, QZR_OK, {}},
        {"backup 12", 12, Block(17520, kUser, 0x2001, 0x6B), false, QZR_OK, {}},
        {"template of another user", 2, Block(816, kUser + 1, 1, 0x5A), false, QZR_E_BAD_DATA, {}},
        {"template with kind 2", 2, Block(816, kUser, 2, 0x5A), false, QZR_E_BAD_DATA, {}},
        {"backup 12 with the template kind", 12, Block(17520, kUser, 1, 0x6B), false, QZR_E_BAD_DATA, {}},
        {"template into no buffer", 2, Block(816, kUser, 1, 0x5A), true, QZR_E_ARGUMENT, {}},
        {"value", 10, ValueRecord(kUser, -9, 1), false, QZR_OK, -9},
        {"value not marked valid", 11, ValueRecord(kUser, -9, 0), false, QZR_OK, 0},
        {"value of another user", 10, ValueRecord(kUser + 1, -9, 1), false, QZR_OK, 0},
        {"value into no output", 11, ValueRecord(kUser, -9, 1), true, QZR_E_ARGUMENT, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        terminal.ScriptOnce(Op::Read, 145, Answer::Data(c.reply));
        // The 0xEE filler shows which bytes the call wrote.
        std::vector<uint8_t> host(17520, 0xEE);
        // 77 appears in no reply, so it survives only if the call never wrote the value.
        int32_t value = 77;
        uint8_t* data = c.nullOutput ? nullptr : host.data();
        int32_t* valueOut = c.nullOutput ? nullptr : &value;
        EXPECT_EQ(TQ_GetEnrollData(slot, kUser, c.backup, data, valueOut), c.result);
        // The pointers are looked at only after the transfer.
        EXPECT_EQ(terminal.CallsOf(Op::Read, 145).size(), 1u);
        EXPECT_EQ(Device().status.result, c.result);
        if (c.backup == 10 || c.backup == 11) {
            // With a null output the call has nowhere to write, so 77 remains; otherwise the value
            // is -9 or 0 as the case says.
            EXPECT_EQ(value, c.nullOutput ? 77 : *c.value);
            continue;
        }
        // A good template replaces the first 816 bytes and leaves the other 16704 at 0xEE, so the
        // call must not clear or pad the host's buffer. After bad data, all 17520 bytes stay as
        // they were.
        std::vector<uint8_t> expected(17520, 0xEE);
        if (c.result == QZR_OK) std::copy(c.reply.begin(), c.reply.end(), expected.begin());
        EXPECT_EQ(host, expected);
    }
    // Both outputs are null here, yet the transfer's own failure code comes back, since it is
    // reported before the pointers are considered.
    terminal.ScriptOnce(Op::Read, 145, Answer::Code(-3));
    EXPECT_EQ(TQ_GetEnrollData(slot, kUser, 0, nullptr, nullptr), -3);
}

TEST_F(Enroll, TheTextOfABackup) {
    // 17520 bytes take two digits each, with 17519 spaces between them and one terminator: 35040 +
    // 17519 + 1 = 52560, an exact fit.
    std::vector<char> host(52560, 'x');
    char* out = host.data();
    // A template comes out as the text of all 17520 bytes.
    terminal.ScriptOnce(Op::Read, 145, Answer::Data(Block(816, kUser, 1, 0xAB)));
    ASSERT_EQ(TQ_GetEnrollDataWithString(slot, kUser, 3, &out), QZR_OK);
    std::string text(host.data());
    ASSERT_EQ(text.size(), 52559u);
    // Nine bytes at three characters each: the user low byte first, kind 1 as 01 00, then the fill
    // from byte 6 on.
    EXPECT_EQ(text.substr(0, 27), "04 03 02 01 01 00 ab ab ab ");
    // Byte 815 is the last one received; the zeros after it pad the text to full length.
    EXPECT_EQ(text.substr(3 * 815, 6), "ab 00 ");
    // No space follows the last pair.
    EXPECT_EQ(text.substr(text.size() - 5), "00 00");

    // Backups 10 and 11 come out as decimal text instead of byte pairs, and a record not marked
    // valid gives "0" rather than its 9.
    const struct {
        std::vector<uint8_t> reply;
        const char* text;
    } values[] = {
        {ValueRecord(kUser, 123, 1), "123"}, {ValueRecord(kUser, -45, 1), "-45"}, {ValueRecord(kUser, 9, 0), "0"}};
    for (const auto& v : values) {
        terminal.ScriptOnce(Op::Read, 145, Answer::Data(v.reply));
        ASSERT_EQ(TQ_GetEnrollDataWithString(slot, kUser, 10, &out), QZR_OK);
        EXPECT_STREQ(host.data(), v.text);
    }
    // A failed read leaves the host's buffer alone.
    std::strcpy(host.data(), "kept");
    // The transfer itself succeeds, but kind 2 fails the template check, so the text must be
    // produced only after that check.
    terminal.ScriptOnce(Op::Read, 145, Answer::Data(Block(816, kUser, 2, 0)));
    EXPECT_EQ(TQ_GetEnrollDataWithString(slot, kUser, 4, &out), QZR_E_BAD_DATA);
    EXPECT_STREQ(host.data(), "kept");
}

// The library stamps the record's head before sending, whatever the host's block holds there, and
// must do so without changing that block.
TEST_F(Enroll, APutSetsTheMarksInItsOwnCopy) {
    std::vector<uint8_t> host(17520, 0xEE);
    ASSERT_EQ(TQ_PutEnrollData(slot, kUser, 4, host.data(), 0), QZR_OK);
    ASSERT_EQ(TQ_PutEnrollData(slot, kUser, 12, host.data(), 0), QZR_OK);
    ASSERT_EQ(TQ_PutEnrollData(slot, -2, 10, nullptr, -3), QZR_OK);
    std::vector<Call> writes = terminal.CallsOf(Op::Write, 155);
    ASSERT_EQ(writes.size(), 3u);

    std::vector<uint8_t> templ(816, 0xEE);
    // A template gets eight bytes of marks: the user, kind 1, and the backup number 4 in bytes 6
    // and 7. From byte 8 on, the host's data goes out unchanged.
    const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0x01, 0x00, 0x04, 0x00};
    std::copy(std::begin(head), std::end(head), templ.begin());
    EXPECT_EQ(writes[0].written, templ);

    std::vector<uint8_t> big(17520, 0xEE);
    // Backup 12 gets only six, the user and kind 0x2001; its bytes 6 and 7 belong to the data and
    // stay 0xEE.
    const uint8_t bigHead[] = {0x04, 0x03, 0x02, 0x01, 0x01, 0x20};
    std::copy(std::begin(bigHead), std::end(bigHead), big.begin());
    EXPECT_EQ(writes[1].written, big);

    // User -2, value -3 and the valid byte 1, with negative numbers in two's complement, low byte
    // first.
    const std::vector<uint8_t> value = {0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(writes[2].written, value);
    // The same user -2 travels as an unsigned parameter, so its bits are kept and not its sign.
    EXPECT_EQ(writes[2].param, 0xFFFFFFFEu);

    // The host's block is only read.
    EXPECT_EQ(host, std::vector<uint8_t>(17520, 0xEE));
}

// When a put is refused, the number in reply2 picks the code the host sees, so the refusal itself
// is not what comes back.
TEST_F(Enroll, ARefusedPutGivesTheTerminalsErrorNumber) {
    std::vector<uint8_t> block(816);
    // Each pair is the terminal's number and the resulting code, so a reply2 of 2 returns -12.
    const std::pair<uint32_t, int32_t> cases[] = {{1, -11}, {2, -12}, {3, -5}, {6, -14}, {9, -15}, {4, -1}};
    for (auto [number, code] : cases) {
        Answer refused = Answer::Code(QZR_E_WRITE_REFUSED);
        refused.reply2 = number;
        terminal.ScriptOnce(Op::Write, 155, refused);
        EXPECT_EQ(TQ_PutEnrollData(slot, kUser, 0, block.data(), 0), code) << number;
        EXPECT_EQ(Device().status.result, code);
    }
    // Other failures, and a refusal of any other command, pass unchanged.
    terminal.ScriptOnce(Op::Write, 155, Answer::Code(-3));
    EXPECT_EQ(TQ_PutEnrollData(slot, kUser, 0, block.data(), 0), -3);
    // The same number 1 that gives -11 for a put must have no effect on a delete, so the
    // translation belongs to the write command alone.
    Answer refused = Answer::Code(QZR_E_WRITE_REFUSED);
    refused.reply2 = 1;
    terminal.ScriptOnce(Op::Send, 147, refused);
    EXPECT_EQ(TQ_DeleteEnrollData(slot, kUser, 0), QZR_E_WRITE_REFUSED);
}

// Backup 11 reads its text as a decimal number: leading blanks and a sign are accepted, reading
// stops at the first other character, and no digits give 0. Values too large are clamped, so
// 99999999999 becomes 2147483647. The lowest value is written as a subtraction because 2147483648
// does not fit an int literal.
TEST_F(Enroll, APutFromText) {
    const struct {
        const char* text;
        int32_t value;
    } values[] = {
        {"123abc", 123},
        {"abc", 0},
        {" \t-42x", -42},
        {"+7", 7},
        {"", 0},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& v : values) {
        terminal.ClearCalls();
        ASSERT_EQ(TQ_PutEnrollDataWithString(slot, kUser, 11, v.text), QZR_OK) << v.text;
        // The valid byte is 1 even for texts without digits: they store a real 0, not an unset
        // value.
        std::vector<uint8_t> expected = ValueRecord(kUser, v.value, 1);
        EXPECT_EQ(terminal.CallsOf(Op::Write, 155).at(0).written, expected) << v.text;
    }
    // Bytes 8 to 99 from a text of 100 digit pairs; what the text does not
    // supply is zero.
    std::string text;
    // Writes each index as two hex digits and a space, so 26 gives "1a ". The commas keep all
    // three appends in the loop's single statement.
    for (int i = 0; i < 100; ++i) text += "0123456789ABCDEF"[i >> 4], text += "0123456789abcdef"[i & 15], text += ' ';
    terminal.ClearCalls();
    ASSERT_EQ(TQ_PutEnrollDataWithString(slot, kUser, 2, text.c_str()), QZR_OK);
    // Starts all zero, which covers bytes 100 to 815. The first eight pairs of the text are lost
    // under the marks, including backup number 2 in bytes 6 and 7.
    std::vector<uint8_t> expected(816);
    for (int i = 8; i < 100; ++i) expected[i] = static_cast<uint8_t>(i);
    const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0x01, 0x00, 0x02, 0x00};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(terminal.CallsOf(Op::Write, 155).at(0).written, expected);

    // Backup 12 takes all 17520 bytes from its text, and no more.
    std::string big;
    // The pairs have no spaces here, so separators are optional. There is one pair too many: index
    // 17520 would add 70, and the size check below shows it is dropped. The mask keeps the high
    // digit within 0 to 15 once the index passes 255.
    for (int i = 0; i < 17521; ++i) big += "0123456789abcdef"[(i >> 4) & 15], big += "0123456789abcdef"[i & 15];
    terminal.ClearCalls();
    ASSERT_EQ(TQ_PutEnrollDataWithString(slot, kUser, 12, big.c_str()), QZR_OK);
    std::vector<uint8_t> sent = terminal.CallsOf(Op::Write, 155).at(0).written;
    ASSERT_EQ(sent.size(), 17520u);
    // The marks replace the text's first six pairs, so the counting pattern is compared only from
    // byte 6.
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 6),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x01, 0x20}));
    // The pattern wraps at 256, as it did in the text; the assert ends at the first wrong byte
    // instead of reporting thousands.
    for (size_t i = 6; i < sent.size(); ++i) ASSERT_EQ(sent[i], static_cast<uint8_t>(i)) << i;
}

}  // namespace
}  // namespace qzr::test

// User information and photos at the transport: what each export sends, what
// it refuses before sending, and how a transport failure comes back.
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

constexpr int32_t kUser = 42;
// Planted in the device's reply2 before each row: an export that must preset that word is caught
// when it sends a leftover. A planted 0 would hide a photo write that never set its own 0.
constexpr uint32_t kStaleReply2 = 0xDEADBEEF;

// The reply to a user-info read: the number low byte first in bytes 0-3, the marker at 8, and one
// UTF-16 letter at 68 that the zeros behind it end.
std::vector<uint8_t> UserInfoRecord(int32_t number) {
    std::vector<uint8_t> r(204, 0);
    std::vector<uint8_t> n = Le32(static_cast<uint32_t>(number));
    std::copy(n.begin(), n.end(), r.begin());
    r[8] = 1;  // marker
    r[68] = 'A';
    return r;
}

// The reply to a photo read: 8 bytes of head, then the photo, whose length is a 16-bit word at 6,
// low byte first. Three photo bytes give a record of 11 bytes with r[6] = 3 and r[7] = 0.
std::vector<uint8_t> PhotoRecord(int32_t number, std::vector<uint8_t> photo) {
    std::vector<uint8_t> r(8, 0);
    std::vector<uint8_t> n = Le32(static_cast<uint32_t>(number));
    std::copy(n.begin(), n.end(), r.begin());
    r[4] = 1;
    r[6] = static_cast<uint8_t>(photo.size());
    r[7] = static_cast<uint8_t>(photo.size() >> 8);
    r.insert(r.end(), photo.begin(), photo.end());
    return r;
}

// The outputs are public: the table's calls reach them.
class UserInfoCalls : public LibraryTest {
public:
    // The outputs get their sentinels before any export runs. Each scripted answer has to serve
    // repeated calls, since two exports read 156 and two read 159 within one test.
    UserInfoCalls() {
        slot = ConnectNet();
        std::memset(photo, 0xEE, sizeof photo);
        std::strcpy(text1, "untouched");
        std::strcpy(text2, "untouched");
        std::strcpy(text3, "untouched");
        std::strcpy(hex, "untouched");
        terminal.Script(Op::Read, 152, Answer::Data(UserInfoRecord(kUser)));
        terminal.Script(Op::Read, 156, Answer::Data(PhotoRecord(kUser, {1, 2, 3})));
        terminal.Script(Op::Read, 159, Answer::Data(PhotoRecord(kUser, {4, 5})));
    }

    // Every output the host hands over still holds what it held before.
    void ExpectOutputsUntouched() {
        // ASSERT ends this helper at the first changed byte instead of reporting up to 15024 of
        // them; the calling test still runs on.
        for (uint8_t b : photo) ASSERT_EQ(b, 0xEE);
        EXPECT_EQ(length, -77);
        EXPECT_EQ(option, -77);
        EXPECT_EQ(flag, -77);
        EXPECT_EQ(date, -1.5);
        EXPECT_STREQ(text1, "untouched");
        EXPECT_STREQ(text2, "untouched");
        EXPECT_STREQ(text3, "untouched");
        EXPECT_STREQ(hex, "untouched");
    }

    CAttendDevice& Device() { return *api::FindConnectedDevice(slot); }

    int32_t slot = 0;
    // A photo read asks for 15016 bytes, 8 of head and 15008 of photo. The 16 bytes more are a
    // margin, filled and compared like the rest.
    uint8_t photo[15008 + 16];
    int32_t length = -77, option = -77, flag = -77;
    double date = -1.5;
    char text1[64], text2[64], text3[64], hex[64];
    // The exports take the address of a text pointer and write where that pointer leads, so these
    // stay aimed at the buffers above.
    char *text1Out = text1, *text2Out = text2, *text3Out = text3, *hexOut = hex;
    int reserved = 0;
};

// One export called with good arguments, and the single transport call it should lead to. The
// failure test scripts its error codes by the same op and command.
struct ExportCall {
    const char* name;
    std::function<int32_t(UserInfoCalls&)> run;
    Op op;
    int32_t command;
    uint32_t param;
    std::optional<uint32_t> reply2In;  // checked only where the export presets it
    int32_t length;
    int32_t timeout;
};

const uint8_t kPhotoBytes[3] = {9, 8, 7};
// Packed from the low bits up, with 12 bits of year, 4 of month, 5 of day, 5 of hour and 6 of
// minute: 2009 + 3 * 4096 + 15 * 65536 + 8 * 2097152 + 45 * 67108864. The seconds have no room
// here and travel in param.
const uint32_t kLogMinute = 3037673433u;  // 2009-03-15 08:45

const std::vector<ExportCall>& Exports() {
    // Built once and shared by the tests, while each test has a fixture of its own. The lambdas
    // therefore capture nothing and take the fixture as an argument.
    static const std::vector<ExportCall> calls = {
        {"SetOneUserInfo", [](UserInfoCalls& t) { return TQ_SetOneUserInfo(t.slot, kUser, 1, 1, 0.0, "a", "b", "c"); },
         Op::Write, 153, kUser, std::nullopt, 204, 0},
        {"GetOneUserInfo",
         [](UserInfoCalls& t) {
             return TQ_GetOneUserInfo(t.slot, kUser, &t.option, &t.flag, &t.date, &t.text1Out, &t.text2Out, &t.text3Out,
                                      &t.reserved);
         },
         Op::Read, 152, kUser, std::nullopt, 204, 0},
        {"DeleteOneUserInfo", [](UserInfoCalls& t) { return TQ_DeleteOneUserInfo(t.slot, kUser); }, Op::Send, 154,
         kUser, std::nullopt, 0, 15000},
        {"GetPhotoData", [](UserInfoCalls& t) { return TQ_GetPhotoData(t.slot, kUser, t.photo, &t.length); }, Op::Read,
         156, kUser, std::nullopt, 15016, 21000},
        {"GetPhotoDataWithString", [](UserInfoCalls& t) { return TQ_GetPhotoDataWithString(t.slot, kUser, &t.hexOut); },
         Op::Read, 156, kUser, std::nullopt, 15016, 21000},
        {"SetPhotoData", [](UserInfoCalls& t) { return TQ_SetPhotoData(t.slot, kUser, kPhotoBytes, 3); }, Op::Write,
         157, kUser, 0u, 15016, 0},
        {"SetPhotoDataWithString",
         [](UserInfoCalls& t) { return TQ_SetPhotoDataWithString(t.slot, kUser, "09 08 07"); }, Op::Write, 157, kUser,
         0u, 15016, 0},
        {"DeletePhoto", [](UserInfoCalls& t) { return TQ_DeletePhoto(t.slot, kUser); }, Op::Send, 158, kUser,
         std::nullopt, 0, 15000},
        {"GetPhotoDataforLog",
         [](UserInfoCalls& t) {
             // The second shares param with the user, (42 << 16) | 30 = 2752542; the rest of the
             // time goes out in reply2.
             return TQ_GetPhotoDataforLog(t.slot, kUser, 2009, 3, 15, 8, 45, 30, t.photo, &t.length);
         },
         Op::Read, 159, (kUser << 16) | 30, kLogMinute, 15016, 21000},
        {"GetPhotoDataforLogWithString",
         [](UserInfoCalls& t) {
             return TQ_GetPhotoDataforLogWithString(t.slot, kUser, 2009, 3, 15, 8, 45, 30, &t.hexOut);
         },
         Op::Read, 159, (kUser << 16) | 30, kLogMinute, 15016, 21000},
    };
    return calls;
}

TEST_F(UserInfoCalls, EachExportMakesOneTransportCall) {
    for (const ExportCall& e : Exports()) {
        SCOPED_TRACE(e.name);
        terminal.ClearCalls();
        Device().reply2 = kStaleReply2;
        EXPECT_EQ(e.run(*this), QZR_OK);
        std::vector<Call> calls = terminal.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].op, e.op);
        EXPECT_EQ(calls[0].command, e.command);
        EXPECT_EQ(calls[0].param, e.param);
        EXPECT_EQ(calls[0].length, e.length);
        EXPECT_EQ(calls[0].timeout, e.timeout);
        EXPECT_EQ(calls[0].machine, 0);
        // A row without a value makes no claim about reply2, so there the stale word may go out.
        if (e.reply2In) {
            EXPECT_EQ(calls[0].reply2In, *e.reply2In);
        }
    }
}

TEST_F(UserInfoCalls, ATransportFailurePassesThroughAndLeavesTheHostsOutputs) {
    // Each code meets each of the ten exports, 30 runs in one fixture. The failure is only
    // scripted, so the slot stays connected and Device() still finds it.
    for (int32_t code : {QZR_E_TIMEOUT, QZR_E_LINK_LOST, QZR_E_NO_CONNECTION}) {
        for (const ExportCall& e : Exports()) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(code));
            // Takes the place of the constructor's answer for one call; the next export with the
            // same command needs its own.
            terminal.ScriptOnce(e.op, e.command, Answer::Code(code));
            EXPECT_EQ(e.run(*this), code);
            EXPECT_EQ(Device().status.result, code);
            ExpectOutputsUntouched();
        }
    }
}

struct Refusal {
    const char* name;
    std::function<int32_t(UserInfoCalls&)> run;
};

TEST_F(UserInfoCalls, BadArgumentsAreRefusedBeforeAnyTraffic) {
    char* nullTarget = nullptr;
    std::string tooLong;
    // Counts to 15008 inclusive, so the text is 15009 hex pairs, one byte more than the longest
    // photo.
    for (int i = 0; i <= 15008; ++i) tooLong += "ab";
    const Refusal cases[] = {
        {"user info for user 0", [](UserInfoCalls& t) { return TQ_SetOneUserInfo(t.slot, 0, 0, 0, 0.0, "", "", ""); }},
        {"option -1", [](UserInfoCalls& t) { return TQ_SetOneUserInfo(t.slot, 1, -1, 0, 0.0, "", "", ""); }},
        {"option 2", [](UserInfoCalls& t) { return TQ_SetOneUserInfo(t.slot, 1, 2, 0, 0.0, "", "", ""); }},
        {"read user 0",
         [](UserInfoCalls& t) {
             return TQ_GetOneUserInfo(t.slot, 0, &t.option, &t.flag, &t.date, &t.text1Out, &t.text2Out, &t.text3Out,
                                      &t.reserved);
         }},
        {"delete user info 0", [](UserInfoCalls& t) { return TQ_DeleteOneUserInfo(t.slot, 0); }},
        {"delete photo 0", [](UserInfoCalls& t) { return TQ_DeletePhoto(t.slot, 0); }},
        {"photo without bytes", [](UserInfoCalls& t) { return TQ_SetPhotoData(t.slot, 1, nullptr, 1); }},
        {"photo length -1", [](UserInfoCalls& t) { return TQ_SetPhotoData(t.slot, 1, t.photo, -1); }},
        {"photo length 15009", [](UserInfoCalls& t) { return TQ_SetPhotoData(t.slot, 1, t.photo, 15009); }},
        // 65536 would wrap to 0 in the record's 16-bit length word.
        {"photo length 65536", [](UserInfoCalls& t) { return TQ_SetPhotoData(t.slot, 1, t.photo, 65536); }},
        {"photo text longer than a photo",
         [&tooLong](UserInfoCalls& t) { return TQ_SetPhotoDataWithString(t.slot, 1, &tooLong[0]); }},
        {"photo text null", [](UserInfoCalls& t) { return TQ_SetPhotoDataWithString(t.slot, 1, nullptr); }},
        {"photo text null, slot not connected",
         [](UserInfoCalls&) { return TQ_SetPhotoDataWithString(77, 1, nullptr); }},
        {"photo text out null", [](UserInfoCalls& t) { return TQ_GetPhotoDataWithString(t.slot, 1, nullptr); }},
        {"log photo text target null",
         [&nullTarget](UserInfoCalls& t) {
             return TQ_GetPhotoDataforLogWithString(t.slot, 1, 2009, 3, 15, 8, 45, 30, &nullTarget);
         }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        // The unconnected slot 77 is expected to give this code too, so the null text has to be
        // found before the missing connection.
        EXPECT_EQ(c.run(*this), QZR_E_ARGUMENT);
        EXPECT_TRUE(terminal.Calls().empty());
        ExpectOutputsUntouched();
    }
}

// Every pointer of the user-info read is checked before the slot is looked
// at, the reserved one too although it is never written.
TEST_F(UserInfoCalls, UserInfoReadChecksEveryPointerFirst) {
    char* nullTarget = nullptr;
    struct Pointers {
        const char* name;
        bool option, flag, date, reserved;
        int textMissing;  // 1-3: that text's pointer null; 4-6: its target null
    };
    // Each row spoils exactly one pointer, so a missing check fails the row named after it.
    const Pointers cases[] = {
        {"option", false, true, true, true, 0},   {"flag", true, false, true, true, 0},
        {"date", true, true, false, true, 0},     {"reserved", true, true, true, false, 0},
        {"text1Out", true, true, true, true, 1},  {"text2Out", true, true, true, true, 2},
        {"text3Out", true, true, true, true, 3},  {"*text1Out", true, true, true, true, 4},
        {"*text2Out", true, true, true, true, 5}, {"*text3Out", true, true, true, true, 6},
    };
    // Slot 77 has no connection. Expecting the argument error there as well pins the order of the
    // checks: pointers first, then the slot.
    for (int32_t target : {slot, 77}) {
        for (const Pointers& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " slot " + std::to_string(target));
            // Rebuilt for each row, so that a pointer taken out for one row is back for the next.
            char** outs[3] = {&text1Out, &text2Out, &text3Out};
            if (c.textMissing >= 1 && c.textMissing <= 3) outs[c.textMissing - 1] = nullptr;
            // 4-6 keep the outer pointer and spoil what it leads to: 5 puts &nullTarget in
            // outs[1], the row for *text2Out.
            if (c.textMissing >= 4) outs[c.textMissing - 4] = &nullTarget;
            terminal.ClearCalls();
            EXPECT_EQ(TQ_GetOneUserInfo(target, kUser, c.option ? &option : nullptr, c.flag ? &flag : nullptr,
                                        c.date ? &date : nullptr, outs[0], outs[1], outs[2],
                                        c.reserved ? &reserved : nullptr),
                      QZR_E_ARGUMENT);
            EXPECT_TRUE(terminal.Calls().empty());
            ExpectOutputsUntouched();
        }
    }
}

}  // namespace
}  // namespace qzr::test

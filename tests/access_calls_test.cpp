// The access-control exports at the transport: the calls each one makes, a
// terminal without access control, and the terminal's faults.
#include <gtest/gtest.h>

#include <climits>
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

using Access = LibraryTest;

// The stored result of the device in this slot, by reference, so that a test can plant a value and
// see whether the export replaced it. The lookup is dereferenced unchecked: the slot must be
// connected.
int32_t& Register(int32_t slot) { return api::FindConnectedDevice(slot)->status.result; }

// Digit pairs 01 02 03 ..., as many as asked.
std::string Pairs(int count) {
    std::string text;
    // Two hex digits, the space and the NUL fill this exactly.
    char pair[4];
    for (int i = 1; i <= count; ++i) {
        // The mask keeps a pair at two digits: without it, 256 would print three and lose its
        // space. Every pair ends in a space, so Pairs(3) is "01 02 03 " with a trailing one.
        std::snprintf(pair, sizeof pair, "%02x ", i & 0xFF);
        text += pair;
    }
    return text;
}

// What the host hands over; big enough for every record.
struct Host {
    // 72 bytes is the length of the bell table, the longest transfer in these tests; the other
    // records use only the front of the buffer.
    uint8_t buffer[72] = {};
    int32_t value = 0;
    char text[256] = {};
    // The text getters take a pointer to a char pointer, hence this member. It points into its own
    // object, so a copied Host would still refer to the text of the first one.
    char* textOut = text;
};

// One expected transport call. param is unsigned, so a negative argument shows up wrapped: -3 is
// expected as 0xFFFFFFFD and INT_MIN as 0x80000000. length is 0 for the Send calls, and timeout is
// 0 except for BenumbAllManager, which is expected to ask for 15000.
struct Sent {
    Op op;
    int32_t command;
    uint32_t param;
    int32_t length;
    int32_t timeout;
};

using Run = std::function<int32_t(int32_t slot)>;

// One export with fixed arguments and the transport calls it must make, in order. Two tests share
// the list: with access control every case must make its calls, without it only those whose
// checksFlag is false.
struct CallCase {
    const char* name;
    bool checksFlag;  // answers 0 on a terminal without access control
    Run run;
    std::vector<Sent> calls;
};

// Builds the cases around the caller's Host. The lambdas hold it by reference, so it must outlive
// the returned vector. The digit strings are locals of this function, so the lambdas that need one
// capture it by value; a reference would dangle by the time the case runs.
std::vector<CallCase> CallCases(Host& h) {
    // Three pairs fill a group's or user's 3 bytes and 20 fill the group match. The 40 pairs are
    // more than a pass time record holds, and that case still expects a write of 28 bytes.
    const std::string pairs3 = Pairs(3), pairs20 = Pairs(20), pairs40 = Pairs(40);
    // Expected after the setting read when the host passes a setting pointer, and alone when that
    // pointer is null, even if the buffer is null as well.
    const Sent bellRead{Op::Read, 197, 0, 72, 0};
    // The param 40 is 0x28, the number that also stands in the upper half of the param when the
    // setting is written with command 177.
    const Sent settingRead{Op::Send, 176, 40, 0, 0};
    // The setting is added to 0x280000, neither masked nor OR-ed in: 3 gives 0x280003, 0x10005
    // carries into the upper half as 0x290005, and -1 borrows from it as 0x27FFFF. Groups count
    // from 1 for the host and from 0 on the wire, so group 5 is sent as 4. The user pass time
    // moves 4 bytes although the host's buffer size is 3. A host size of 72 or -1 still gives a
    // pass time transfer of 28.
    return {
        {"GetBellTime",
         false,
         [&](int32_t s) { return TQ_GetBellTime(s, &h.value, h.buffer); },
         {settingRead, bellRead}},
        {"GetBellTime, no setting pointer",
         false,
         [&](int32_t s) { return TQ_GetBellTime(s, nullptr, h.buffer); },
         {bellRead}},
        {"GetBellTime, no pointers", false, [&](int32_t s) { return TQ_GetBellTime(s, nullptr, nullptr); }, {bellRead}},
        {"SetBellTime",
         false,
         [&](int32_t s) { return TQ_SetBellTime(s, 3, h.buffer); },
         {{Op::Send, 177, 0x280003, 0, 0}, {Op::Write, 198, 0, 72, 0}}},
        {"SetBellTime, setting unmasked",
         false,
         [&](int32_t s) { return TQ_SetBellTime(s, 0x10005, h.buffer); },
         {{Op::Send, 177, 0x290005, 0, 0}, {Op::Write, 198, 0, 72, 0}}},
        {"SetBellTime, negative setting",
         false,
         [&](int32_t s) { return TQ_SetBellTime(s, -1, h.buffer); },
         {{Op::Send, 177, 0x27FFFF, 0, 0}, {Op::Write, 198, 0, 72, 0}}},
        {"SetBellTimeWithString",
         false,
         [&](int32_t s) { return TQ_SetBellTimeWithString(s, 3, "01 02"); },
         {{Op::Send, 177, 0x280003, 0, 0}, {Op::Write, 198, 0, 72, 0}}},
        {"GetBellTimeWithString",
         false,
         [&](int32_t s) { return TQ_GetBellTimeWithString(s, &h.value, &h.textOut); },
         {settingRead, bellRead}},
        {"GetBellTimeWithString, no setting pointer",
         false,
         [&](int32_t s) { return TQ_GetBellTimeWithString(s, nullptr, &h.textOut); },
         {bellRead}},
        {"GetDoorStatus", true, [&](int32_t s) { return TQ_GetDoorStatus(s, &h.value); }, {{Op::Send, 224, 0, 0, 0}}},
        {"GetDoorStatus, no pointer",
         true,
         [&](int32_t s) { return TQ_GetDoorStatus(s, nullptr); },
         {{Op::Send, 224, 0, 0, 0}}},
        {"SetDoorStatus 1", true, [&](int32_t s) { return TQ_SetDoorStatus(s, 1); }, {{Op::Send, 225, 1, 0, 0}}},
        {"SetDoorStatus 3", true, [&](int32_t s) { return TQ_SetDoorStatus(s, 3); }, {{Op::Send, 225, 3, 0, 0}}},
        {"BenumbAllManager", false, [&](int32_t s) { return TQ_BenumbAllManager(s); }, {{Op::Send, 173, 0, 0, 15000}}},
        {"GetPassTime 50",
         true,
         [&](int32_t s) { return TQ_GetPassTime(s, 50, h.buffer, 28); },
         {{Op::Read, 226, 50, 28, 0}}},
        {"GetPassTime -3",
         true,
         [&](int32_t s) { return TQ_GetPassTime(s, -3, h.buffer, 28); },
         {{Op::Read, 226, 0xFFFFFFFD, 28, 0}}},
        {"GetPassTime, size -1 counts as large",
         true,
         [&](int32_t s) { return TQ_GetPassTime(s, 1, h.buffer, -1); },
         {{Op::Read, 226, 1, 28, 0}}},
        {"SetPassTime 0",
         true,
         [&](int32_t s) { return TQ_SetPassTime(s, 0, h.buffer, 72); },
         {{Op::Write, 227, 0, 28, 0}}},
        {"SetPassTime INT_MIN",
         true,
         [&](int32_t s) { return TQ_SetPassTime(s, INT_MIN, h.buffer, 28); },
         {{Op::Write, 227, 0x80000000, 28, 0}}},
        {"SetPassTimeWithString, 40 pairs",
         true,
         [&, pairs40](int32_t s) { return TQ_SetPassTimeWithString(s, 7, pairs40.c_str()); },
         {{Op::Write, 227, 7, 28, 0}}},
        {"GetPassTimeWithString",
         true,
         [&](int32_t s) { return TQ_GetPassTimeWithString(s, -1, &h.textOut); },
         {{Op::Read, 226, 0xFFFFFFFF, 28, 0}}},
        {"GetUserPassTime",
         true,
         [&](int32_t s) { return TQ_GetUserPassTime(s, 1234, &h.value, h.buffer, 3); },
         {{Op::Read, 232, 1234, 4, 0}}},
        {"SetUserPassTime",
         true,
         [&](int32_t s) { return TQ_SetUserPassTime(s, 1234, 5, h.buffer, 3); },
         {{Op::Write, 233, 1234, 4, 0}}},
        {"SetUserPassTime, group 1",
         true,
         [&](int32_t s) { return TQ_SetUserPassTime(s, -8, 1, h.buffer, 3); },
         {{Op::Write, 233, 0xFFFFFFF8, 4, 0}}},
        {"SetUserPassTimeWithString",
         true,
         [&, pairs3](int32_t s) { return TQ_SetUserPassTimeWithString(s, 77, 2, pairs3.c_str()); },
         {{Op::Write, 233, 77, 4, 0}}},
        {"GetUserPassTimeWithString",
         true,
         [&](int32_t s) { return TQ_GetUserPassTimeWithString(s, 77, &h.value, &h.textOut); },
         {{Op::Read, 232, 77, 4, 0}}},
        {"GetGroupPassTime 1",
         true,
         [&](int32_t s) { return TQ_GetGroupPassTime(s, 1, h.buffer, 3); },
         {{Op::Read, 228, 0, 3, 0}}},
        {"GetGroupPassTime 5",
         true,
         [&](int32_t s) { return TQ_GetGroupPassTime(s, 5, h.buffer, 3); },
         {{Op::Read, 228, 4, 3, 0}}},
        {"SetGroupPassTime 1",
         true,
         [&](int32_t s) { return TQ_SetGroupPassTime(s, 1, h.buffer, 3); },
         {{Op::Write, 229, 0, 3, 0}}},
        {"SetGroupPassTime 5",
         true,
         [&](int32_t s) { return TQ_SetGroupPassTime(s, 5, h.buffer, 3); },
         {{Op::Write, 229, 4, 3, 0}}},
        {"SetGroupPassTimeWithString",
         true,
         [&, pairs3](int32_t s) { return TQ_SetGroupPassTimeWithString(s, 2, pairs3.c_str()); },
         {{Op::Write, 229, 1, 3, 0}}},
        {"GetGroupPassTimeWithString",
         true,
         [&](int32_t s) { return TQ_GetGroupPassTimeWithString(s, 3, &h.textOut); },
         {{Op::Read, 228, 2, 3, 0}}},
        {"GetGroupMatch",
         true,
         [&](int32_t s) { return TQ_GetGroupMatch(s, h.buffer, 20); },
         {{Op::Read, 230, 0, 20, 0}}},
        {"SetGroupMatch",
         true,
         [&](int32_t s) { return TQ_SetGroupMatch(s, h.buffer, 20); },
         {{Op::Write, 231, 0, 20, 0}}},
        {"SetGroupMatchWithString",
         true,
         [&, pairs20](int32_t s) { return TQ_SetGroupMatchWithString(s, pairs20.c_str()); },
         {{Op::Write, 231, 0, 20, 0}}},
        {"GetGroupMatchWithString",
         true,
         [&](int32_t s) { return TQ_GetGroupMatchWithString(s, &h.textOut); },
         {{Op::Read, 230, 0, 20, 0}}},
    };
}

// Compares the recorded calls with the expected ones, field by field and in order. The count is
// asserted first so that the loop cannot index past the end of the shorter list; as the assertion
// only leaves this function, the calling test goes on with its next case.
void ExpectCalls(const std::vector<Call>& got, const std::vector<Sent>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_EQ(got[i].command, want[i].command);
        EXPECT_EQ(got[i].param, want[i].param);
        EXPECT_EQ(got[i].length, want[i].length);
        EXPECT_EQ(got[i].timeout, want[i].timeout);
    }
}

// Runs the whole list against one connection with access control present. Only the return code and
// the calls are checked here, not the data that the getters deliver, so it does not matter that
// all cases share one Host.
TEST_F(Access, EachExportMakesItsTransportCalls) {
    int32_t slot = ConnectNet();
    Host h;
    for (const CallCase& c : CallCases(h)) {
        SCOPED_TRACE(c.name);
        // Forgets the calls of the case before, so that the comparison sees only those of this
        // one.
        terminal.ClearCalls();
        EXPECT_EQ(c.run(slot), QZR_OK);
        ExpectCalls(terminal.Calls(), c.calls);
    }
}

TEST_F(Access, WithoutAccessControlOnlyTheBellAndManagersAnswer) {
    // Cleared before connecting, since the device takes its copy of these bytes from the terminal
    // when it connects.
    terminal.deviceInfo[13] = 0;
    int32_t slot = ConnectNet();
    Host h;
    for (const CallCase& c : CallCases(h)) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        // A refused case leaves QZR_NOT_CONNECTED in the register, so without a different value
        // planted here the next refused case would pass even if it stored nothing.
        Register(slot) = 77;
        if (c.checksFlag) {
            EXPECT_EQ(c.run(slot), QZR_NOT_CONNECTED);
            EXPECT_EQ(Register(slot), QZR_NOT_CONNECTED);
            // The refusal has to come from the library itself, before anything is sent.
            EXPECT_TRUE(terminal.Calls().empty());
        } else {
            // The bell exports and BenumbAllManager must behave exactly as on a terminal with
            // access control, down to the same calls.
            EXPECT_EQ(c.run(slot), QZR_OK);
            ExpectCalls(terminal.Calls(), c.calls);
        }
    }
}

// Shows the order of the checks by giving bad arguments to a terminal without access control.
// Several lie one step beyond what the call list uses: door status 4 after 3, pass time 51 after
// 50, user group 6 after 5, match size 19 below 20. If an argument were checked first, its own
// error would come back instead of QZR_NOT_CONNECTED.
TEST_F(Access, WithoutAccessControlTheFlagComesBeforeTheArguments) {
    terminal.deviceInfo[13] = 0;
    int32_t slot = ConnectNet();
    uint8_t buffer[28] = {};
    EXPECT_EQ(TQ_SetDoorStatus(slot, 0), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_SetDoorStatus(slot, 4), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_GetPassTime(slot, 51, buffer, 28), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_SetPassTime(slot, 0, nullptr, 28), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_SetUserPassTime(slot, 1, 6, buffer, 3), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_GetGroupPassTime(slot, 0, buffer, 3), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_GetGroupMatch(slot, buffer, 19), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_SetPassTimeWithString(slot, 0, "01"), QZR_NOT_CONNECTED);  // too short, but the flag decides
    // The text getters too: a null group or a group out of range is not looked at.
    char text[64] = "x";
    // The text starts as "x" so that a getter which cleared or filled it before looking at the
    // flag would be noticed.
    char* textOut = text;
    EXPECT_EQ(TQ_GetUserPassTimeWithString(slot, 1, nullptr, &textOut), QZR_NOT_CONNECTED);
    EXPECT_EQ(TQ_GetGroupPassTimeWithString(slot, 6, &textOut), QZR_NOT_CONNECTED);
    EXPECT_STREQ(text, "x");
    // A missing text is refused before the record is handed on.
    EXPECT_EQ(TQ_SetPassTimeWithString(slot, 0, nullptr), QZR_E_ARGUMENT);
    // These setters have to turn the text into bytes first, so a null text is the one argument
    // error that wins over the missing access control.
    EXPECT_EQ(TQ_SetUserPassTimeWithString(slot, 1, 1, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_SetGroupPassTimeWithString(slot, 1, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_SetGroupMatchWithString(slot, nullptr), QZR_E_ARGUMENT);
    // Nothing was cleared in between, so this single check covers both kinds of refusal above.
    EXPECT_TRUE(terminal.Calls().empty());
}

// One export and the transport call that is made to fail under it, picked by operation and
// command. The code is both what the terminal answers and what the export must return.
struct FaultCase {
    const char* name;
    Run run;
    Op failingOp;
    int32_t failingCommand;
    int32_t code;
    // Counts the failing call too: SetBellTime makes 1 call when the setting is refused and 2 when
    // the table after it is.
    size_t callsMade;
    bool readsIntoHost;  // the host's buffer is the read's own, so a failure may leave it changed
};

// Makes each export meet a fault at one chosen call and checks three things: the terminal's code
// reaches the caller and the register unchanged, no further call follows, and the host's variables
// keep their values.
TEST_F(Access, TerminalFaultsPassThroughAndLeaveTheHostsDataAlone) {
    int32_t slot = ConnectNet();
    Host h;
    // 28 pairs match the 28 bytes of a pass time record, so the text is long enough and the fault
    // is the only reason to fail.
    const std::string pairs3 = Pairs(3), pairs20 = Pairs(20), pairs28 = Pairs(28);
    // The two bell exports with several calls appear once for each step that can fail. A null
    // setting pointer skips the setting read, which makes the table read the first call and the
    // expected count 1.
    const FaultCase cases[] = {
        {"GetBellTime, setting read times out", [&](int32_t s) { return TQ_GetBellTime(s, &h.value, h.buffer); },
         Op::Send, 176, QZR_E_TIMEOUT, 1, false},
        {"GetBellTime, table read fails", [&](int32_t s) { return TQ_GetBellTime(s, nullptr, h.buffer); }, Op::Read,
         197, QZR_E_LINK_LOST, 1, false},
        {"SetBellTime, setting write refused", [&](int32_t s) { return TQ_SetBellTime(s, 1, h.buffer); }, Op::Send, 177,
         QZR_E_UNKNOWN_CMD, 1, false},
        {"SetBellTime, table write refused", [&](int32_t s) { return TQ_SetBellTime(s, 1, h.buffer); }, Op::Write, 198,
         QZR_E_WRITE_REFUSED, 2, false},
        {"SetBellTimeWithString", [&](int32_t s) { return TQ_SetBellTimeWithString(s, 1, "00"); }, Op::Write, 198,
         QZR_E_WRITE_REFUSED, 2, false},
        {"GetBellTimeWithString", [&](int32_t s) { return TQ_GetBellTimeWithString(s, nullptr, &h.textOut); }, Op::Read,
         197, QZR_E_TIMEOUT, 1, false},
        {"GetDoorStatus", [&](int32_t s) { return TQ_GetDoorStatus(s, &h.value); }, Op::Send, 224, QZR_E_TIMEOUT, 1,
         false},
        {"SetDoorStatus", [&](int32_t s) { return TQ_SetDoorStatus(s, 2); }, Op::Send, 225, QZR_E_PROTOCOL, 1, false},
        {"BenumbAllManager", [&](int32_t s) { return TQ_BenumbAllManager(s); }, Op::Send, 173, QZR_E_TIMEOUT, 1, false},
        {"GetPassTime", [&](int32_t s) { return TQ_GetPassTime(s, 1, h.buffer, 28); }, Op::Read, 226, QZR_E_CHECKSUM, 1,
         true},
        {"SetPassTime", [&](int32_t s) { return TQ_SetPassTime(s, 1, h.buffer, 28); }, Op::Write, 227,
         QZR_E_WRITE_REFUSED, 1, false},
        {"SetPassTimeWithString", [&, pairs28](int32_t s) { return TQ_SetPassTimeWithString(s, 1, pairs28.c_str()); },
         Op::Write, 227, QZR_E_WRITE_REFUSED, 1, false},
        {"GetPassTimeWithString", [&](int32_t s) { return TQ_GetPassTimeWithString(s, 1, &h.textOut); }, Op::Read, 226,
         QZR_E_TIMEOUT, 1, false},
        {"GetUserPassTime", [&](int32_t s) { return TQ_GetUserPassTime(s, 1, &h.value, h.buffer, 3); }, Op::Read, 232,
         QZR_E_TIMEOUT, 1, false},
        {"SetUserPassTime", [&](int32_t s) { return TQ_SetUserPassTime(s, 1, 1, h.buffer, 3); }, Op::Write, 233,
         QZR_E_WRITE_REFUSED, 1, false},
        {"SetUserPassTimeWithString",
         [&, pairs3](int32_t s) { return TQ_SetUserPassTimeWithString(s, 1, 1, pairs3.c_str()); }, Op::Write, 233,
         QZR_E_WRITE_REFUSED, 1, false},
        {"GetUserPassTimeWithString",
         [&](int32_t s) { return TQ_GetUserPassTimeWithString(s, 1, &h.value, &h.textOut); }, Op::Read, 232,
         QZR_E_LINK_LOST, 1, false},
        {"GetGroupPassTime", [&](int32_t s) { return TQ_GetGroupPassTime(s, 1, h.buffer, 3); }, Op::Read, 228,
         QZR_E_TIMEOUT, 1, true},
        {"SetGroupPassTime", [&](int32_t s) { return TQ_SetGroupPassTime(s, 1, h.buffer, 3); }, Op::Write, 229,
         QZR_E_WRITE_REFUSED, 1, false},
        {"SetGroupPassTimeWithString",
         [&, pairs3](int32_t s) { return TQ_SetGroupPassTimeWithString(s, 1, pairs3.c_str()); }, Op::Write, 229,
         QZR_E_WRITE_REFUSED, 1, false},
        {"GetGroupPassTimeWithString", [&](int32_t s) { return TQ_GetGroupPassTimeWithString(s, 1, &h.textOut); },
         Op::Read, 228, QZR_E_TIMEOUT, 1, false},
        {"GetGroupMatch", [&](int32_t s) { return TQ_GetGroupMatch(s, h.buffer, 20); }, Op::Read, 230, QZR_E_TIMEOUT, 1,
         false},
        {"SetGroupMatch", [&](int32_t s) { return TQ_SetGroupMatch(s, h.buffer, 20); }, Op::Write, 231,
         QZR_E_WRITE_REFUSED, 1, false},
        {"SetGroupMatchWithString", [&, pairs20](int32_t s) { return TQ_SetGroupMatchWithString(s, pairs20.c_str()); },
         Op::Write, 231, QZR_E_WRITE_REFUSED, 1, false},
        {"GetGroupMatchWithString", [&](int32_t s) { return TQ_GetGroupMatchWithString(s, &h.textOut); }, Op::Read, 230,
         QZR_E_CHECKSUM, 1, false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        // Whatever the terminal sends along with its refusal must not reach the host.
        Answer fault = Answer::Code(c.code);
        // A value and a full set of bytes come with the error code. Both differ from what the
        // host's variables are filled with below, so a getter that copied them out despite the
        // failure would be caught. 72 bytes is enough for the longest read.
        fault.reply2 = 3;
        fault.bytes.assign(72, 0x5A);
        // The fault is tied to one operation and command, so earlier calls of the same export go
        // through: in the refused table write, Send 177 succeeds and Write 198 fails.
        terminal.ScriptOnce(c.failingOp, c.failingCommand, fault);
        // Refilled for each case, because a case that reads straight into the host's buffer may
        // have left it changed. The setters simply send these bytes.
        std::memset(h.buffer, 0xEE, sizeof h.buffer);
        // A value that neither the terminal's reply of 3 nor a cleared variable could produce.
        h.value = -77;
        std::strcpy(h.text, "untouched");

        EXPECT_EQ(c.run(slot), c.code);
        // The host can also ask for the result later, so the register must agree with the returned
        // code.
        EXPECT_EQ(Register(slot), c.code);
        // An exact count rules out both a retry and a next step: once the bell setting is refused,
        // the table must not be written.
        EXPECT_EQ(terminal.Calls().size(), c.callsMade);
        EXPECT_STREQ(h.text, "untouched");
        // Checked for every case, including those that are never given this variable, for which it
        // holds trivially.
        EXPECT_EQ(h.value, -77);
        // Only GetPassTime and GetGroupPassTime are exempt. The other getters must leave the
        // buffer alone on failure, and the setters must not change their input.
        if (!c.readsIntoHost) {
            // An assertion, so that the first changed byte ends the test instead of reporting up
            // to 72 of them.
            for (uint8_t b : h.buffer) ASSERT_EQ(b, 0xEE);
        }
    }
}

}  // namespace
}  // namespace qzr::test

// Downloading the logs from a terminal: the transport calls, the pause, and
// the state that every outcome leaves behind.
#include <gtest/gtest.h>

#include <optional>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"
#include "support/log_records.h"

namespace qzr::test {
namespace {

constexpr int32_t kStatusRead = 180;
constexpr int32_t kMarkRead = 162;
constexpr int32_t kGeneralNewRead = 161;
constexpr int32_t kSuperNewRead = 160;
// The date given to the sample records. It lies before every date these tests set on the clock.
const When kMay6 = {2024, 5, 6, 7, 8, 9};

class LogLoad : public LibraryTest {
protected:
    // The slot must be connected, since the lookup's result is dereferenced unchecked.
    CAttendDevice& Device(int32_t slot) { return *api::FindConnectedDevice(slot); }

    // The terminal reports `count` records and sends `data` for the read
    // (zeros after it).
    void Holds(int32_t readCommand, uint32_t count, std::vector<uint8_t> data = {0}) {
        // The count comes from a status read of its own, separate from the data, so a test can
        // report more records than it supplies bytes for.
        terminal.Script(Op::Send, kStatusRead, Answer::Reply2(count));
        terminal.Script(Op::Read, readCommand, Answer::Data(std::move(data)));
    }

    // Counts the records the walk still has to give, using them up on the way. The limit of 1000
    // keeps a walk that never ends from hanging the test.
    int WalkGeneral(int32_t slot) {
        int n = 0;
        int32_t enroll = 0;
        while (TQ_GetGeneralLogData(slot, &enroll, nullptr, nullptr, nullptr) == QZR_OK && n < 1000) ++n;
        return n;
    }
    // Every output is null, so this also relies on the export accepting a host that wants none of
    // the values.
    int WalkSuper(int32_t slot) {
        int n = 0;
        while (TQ_GetSuperLogData(slot, nullptr, nullptr, nullptr, nullptr, nullptr) == QZR_OK && n < 1000) ++n;
        return n;
    }
};

// One kind of log with one read flag, and the commands that the load must send for them.
struct LoadCase {
    const char* name;
    bool super;
    int32_t readFlag;
    uint32_t statusIndex;
    int32_t readCommand;
    // Empty when the load reads every record: the terminal's read mark is then left alone and no
    // third command goes out.
    std::optional<uint32_t> markReadParam;
    int32_t recordSize;
};

// The flag selects both the counter and the read command. Any value but 0 means new records, so -1
// must send just what 1 sends.
const LoadCase kLoads[] = {
    {"general, new records", false, 1, 8, 161, 2u, 12},
    {"general, every record", false, 0, 10, 164, std::nullopt, 12},
    {"general, any non-zero flag", false, -1, 8, 161, 2u, 12},
    {"super, new records", true, 1, 9, 160, 1u, 16},
    {"super, every record", true, 0, 11, 163, std::nullopt, 16},
};

TEST_F(LogLoad, SendsTheCountReadAndMarkCommandsOfEachKindAndFlag) {
    const int32_t machine = 7;
    int32_t slot = TQ_ConnectComm(machine, 1, 115200, "COM1", 0, 0);
    ASSERT_GE(slot, 1);
    for (const LoadCase& c : kLoads) {
        SCOPED_TRACE(c.name);
        // Drops the calls of the case before, so that indexes 0 to 2 below belong to this one.
        terminal.ClearCalls();
        Holds(c.readCommand, 3);
        EXPECT_EQ(c.super ? TQ_LoadSuperLogData(slot, c.readFlag) : TQ_LoadGeneralLogData(slot, c.readFlag), QZR_OK);

        std::vector<Call> calls = terminal.Calls();
        // An assert rather than an expect, because the indexing below would run past a shorter
        // list.
        ASSERT_EQ(calls.size(), c.markReadParam ? 3u : 2u);
        EXPECT_EQ(calls[0].op, Op::Send);
        EXPECT_EQ(calls[0].command, kStatusRead);
        EXPECT_EQ(calls[0].param, c.statusIndex);
        EXPECT_EQ(calls[1].op, Op::Read);
        EXPECT_EQ(calls[1].command, c.readCommand);
        // Three records take 36 bytes for the general log and 48 for the super log.
        EXPECT_EQ(calls[1].length, 3 * c.recordSize);  // the ten spare records are not asked for
        EXPECT_EQ(calls[1].param, 0u);
        if (c.markReadParam) {
            EXPECT_EQ(calls[2].op, Op::Send);
            EXPECT_EQ(calls[2].command, kMarkRead);
            EXPECT_EQ(calls[2].param, *c.markReadParam);
        }
        for (const Call& call : calls) {
            EXPECT_EQ(call.machine, machine);
            EXPECT_EQ(call.timeout, 0);
        }
        // The buffer does have room for the ten spare records: 13 * 12 = 156 bytes, or 13 * 16 =
        // 208.
        EXPECT_EQ(Device(slot).downloadBuffer.size(), static_cast<size_t>(13 * c.recordSize));
    }
}

// The pause is count / 10000 + 1 whole seconds: 9999 gives 0 + 1, 10000 gives 1 + 1 and 25000
// gives 2 + 1. A load with flag 0 marks nothing read and so does not pause.
TEST_F(LogLoad, PausesOneSecondPerTenThousandRecordsMarkedRead) {
    int32_t slot = ConnectNet();
    struct {
        uint32_t count;
        int32_t readFlag;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {1, 1, {1000}}, {9999, 1, {1000}}, {10000, 1, {2000}}, {25000, 1, {3000}}, {25000, 0, {}},
    };
    // The clock's list of sleeps keeps growing over the cases, so the expected list does too:
    // 1000, 1000, 2000, 3000 after the fourth, and the fifth adds nothing.
    std::vector<uint32_t> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Both read commands are scripted, as the case's flag decides which one the load sends.
        Holds(kGeneralNewRead, c.count);
        Holds(164, c.count);
        ASSERT_EQ(TQ_LoadGeneralLogData(slot, c.readFlag), QZR_OK);
        expected.insert(expected.end(), c.sleeps.begin(), c.sleeps.end());
        EXPECT_EQ(clock.Sleeps(), expected);
    }
}

// Each outcome of a general-log load, after a super log has been loaded at
// another time, so that "unchanged" shows as the super walk going on.
struct OutcomeCase {
    const char* name;
    std::optional<Answer> statusAnswer;  // else 5 records
    std::optional<Answer> readAnswer;    // else 5 records
    std::optional<Answer> markAnswer;    // else success
    int32_t result;
    int32_t count;
    // What the download buffer must be afterwards: still the super log's records, never obtained,
    // given up after a failed read, or filled with general records.
    enum Buffer { kUnchanged, kNone, kReleased, kHoldsRecords } buffer;
    // True once the data has arrived, even if the mark command then fails.
    bool ceilingRenewed;
    bool refuseMemory = false;
};

// The rows follow the order of the load's steps, each stopping one step later. Up to a failed data
// read the count is 0; after that the 5 records count, whatever the mark command answers. The
// counter 0x80000000 is negative as a signed 32-bit number.
const OutcomeCase kOutcomes[] = {
    {"status read fails", Answer::Code(-3), {}, {}, -3, 0, OutcomeCase::kUnchanged, false},
    {"no records", Answer::Reply2(0), {}, {}, QZR_E_EMPTY, 0, OutcomeCase::kUnchanged, false},
    {"negative counter", Answer::Reply2(0x80000000u), {}, {}, QZR_E_NO_MEMORY, 0, OutcomeCase::kUnchanged, false},
    {"no memory for the buffer", {}, {}, {}, QZR_E_NO_MEMORY, 0, OutcomeCase::kNone, false, true},
    {"data read fails", {}, Answer::Code(-20), {}, -20, 0, OutcomeCase::kReleased, false},
    {"mark-read command fails", {}, {}, Answer::Code(-3), -3, 5, OutcomeCase::kHoldsRecords, true},
    {"success", {}, {}, {}, QZR_OK, 5, OutcomeCase::kHoldsRecords, true},
};

TEST_F(LogLoad, EveryOutcomeLeavesCountBufferAndCeilingAsItShould) {
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.name);
        int32_t slot = ConnectNet();
        CAttendDevice& d = Device(slot);
        clock.Set(2024, 12, 26);
        // Puts the mark command back to success for the super load, whatever the row before
        // scripted.
        terminal.Script(Op::Send, kMarkRead, Answer{});
        Holds(kSuperNewRead, 2, Concat({SuperRecord(1, 2, 3, 4, kMay6), SuperRecord(5, 6, 7, 8, kMay6)}));
        ASSERT_EQ(TQ_LoadSuperLogData(slot, 1), QZR_OK);
        // Takes one of the two super records, so an untouched walk has exactly one left to give.
        ASSERT_EQ(TQ_GetSuperLogData(slot, nullptr, nullptr, nullptr, nullptr, nullptr), QZR_OK);
        const double ceiling = d.status.timeCeiling.value;
        // Identifies this fill of the buffer, so that a later refill can be told from records left
        // in place.
        const BufferMark superFill = d.downloadBuffer.mark();

        // A date other than the super load's, without which a renewed ceiling would have the same
        // value as the old one.
        clock.Set(2024, 6, 1);
        terminal.Script(Op::Send, kStatusRead, c.statusAnswer.value_or(Answer::Reply2(5)));
        // Only the first of the five reported records has data; the other four are zeros, which
        // the walk passes over.
        terminal.Script(Op::Read, kGeneralNewRead, c.readAnswer.value_or(Answer::Data(GeneralRecord(9, 1, 1, kMay6))));
        terminal.Script(Op::Send, kMarkRead, c.markAnswer.value_or(Answer{}));
        terminal.ClearCalls();
        {
            // Lives only inside these braces, so memory is refused during the load and not during
            // the checks after it.
            std::optional<RefuseAllocations> refuse;
            if (c.refuseMemory) refuse.emplace();
            EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), c.result);
        }
        EXPECT_EQ(d.status.result, c.result);
        EXPECT_EQ(d.status.generalLogCount, c.count);
        // The position goes back to 1 on every outcome, failures included.
        EXPECT_EQ(d.status.generalLogPosition, 1);
        switch (c.buffer) {
            case OutcomeCase::kUnchanged:
                EXPECT_TRUE(d.downloadBuffer.Holds(superFill));
                EXPECT_EQ(WalkSuper(slot), 1);
                break;
            // The buffer is asked for before the data, so without memory no read may have been
            // sent. The null check is shared with the next case.
            case OutcomeCase::kNone: EXPECT_TRUE(terminal.CallsOf(Op::Read).empty()); [[fallthrough]];
            case OutcomeCase::kReleased: EXPECT_EQ(d.downloadBuffer.data(), nullptr); break;
            case OutcomeCase::kHoldsRecords:
                EXPECT_TRUE(d.downloadBuffer.Holds(d.status.generalLogMark));
                // Five records and ten spare at 12 bytes each, 180 in all.
                EXPECT_EQ(d.downloadBuffer.size(), 15u * 12u);
                break;
        }
        if (c.ceilingRenewed)
            EXPECT_NE(d.status.timeCeiling.value, ceiling);
        else
            EXPECT_EQ(d.status.timeCeiling.value, ceiling);
        // A count of 0 walks nothing; a loaded log walks its one dated record.
        EXPECT_EQ(WalkGeneral(slot), c.count ? 1 : 0);
        TQ_DisConnect(slot);
    }
}

// The terminal moved its read mark but its answer was lost: the records that
// came are all the host will ever get, so a device object that never loaded
// before must still walk them.
TEST_F(LogLoad, RecordsReadBeforeAFailedMarkCanBeWalkedOnAFreshDevice) {
    for (bool super : {false, true}) {
        SCOPED_TRACE(super ? "super" : "general");
        // Detaching and attaching again drops the state of the round before, so neither round
        // starts from a device that has already loaded a log.
        api::LibraryDetach();
        api::LibraryAttach();
        int32_t slot = ConnectNet();
        clock.Set(2024, 12, 26);
        if (super)
            Holds(kSuperNewRead, 2, Concat({SuperRecord(1, 2, 3, 4, kMay6), SuperRecord(5, 6, 7, 8, kMay6)}));
        else
            Holds(kGeneralNewRead, 2, Concat({GeneralRecord(9, 1, 1, kMay6), GeneralRecord(10, 1, 1, kMay6)}));
        terminal.Script(Op::Send, kMarkRead, Answer::Code(-3));
        EXPECT_EQ(super ? TQ_LoadSuperLogData(slot, 1) : TQ_LoadGeneralLogData(slot, 1), -3);
        EXPECT_EQ(super ? WalkSuper(slot) : WalkGeneral(slot), 2);
        // The pause belongs to a mark that succeeded; after a failed one the load returns at once.
        EXPECT_TRUE(clock.Sleeps().empty());
    }
}

// The size must be checked without overflow. 178956961 + 10 records of 12 bytes make 2147483652,
// five past the signed 32-bit limit, and 134217718 + 10 of 16 bytes make 2147483648, one past it.
// If the sum wrapped to 0, an empty buffer would pass for a valid one.
TEST_F(LogLoad, CountersThatNoBufferCanHoldFailBeforeAnythingIsRead) {
    int32_t slot = ConnectNet();
    struct {
        bool super;
        uint32_t counter;
    } cases[] = {
        {false, 0x80000000u}, {false, 0xFFFFFFFFu}, {false, 178956961u},  // (n + 10) * 12 just past 2^31 - 1
        {true, 134217718u},                                               // (n + 10) * 16 just past 2^31 - 1
        {true, 0xFFFFFFF6u},                                              // n + 10 wraps to 0 in 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        terminal.ClearCalls();
        terminal.Script(Op::Send, kStatusRead, Answer::Reply2(c.counter));
        EXPECT_EQ(c.super ? TQ_LoadSuperLogData(slot, 1) : TQ_LoadGeneralLogData(slot, 1), QZR_E_NO_MEMORY);
        EXPECT_EQ(terminal.Calls().size(), 1u);  // the status read only
        EXPECT_EQ(Device(slot).downloadBuffer.data(), nullptr);
        // The refused counter must not remain as the log's count, or the walk would read records
        // from a buffer that does not exist.
        EXPECT_EQ(c.super ? WalkSuper(slot) : WalkGeneral(slot), 0);
    }
}

TEST_F(LogLoad, TerminalWithoutSuperLogFormatIsNotAskedForTheSuperLog) {
    // A zero in this entry stands for a terminal without the super log format; entry 33 does the
    // same for the general log. Both tests set it before they connect.
    terminal.deviceInfo[32] = 0;
    int32_t slot = ConnectNet();
    EXPECT_EQ(TQ_LoadSuperLogData(slot, 1), QZR_E_NO_CONNECTION);
    // Not even the counter is read, unlike the general log in the next test.
    EXPECT_TRUE(terminal.Calls().empty());
    // The walk simply ends; it does not repeat the load's error.
    EXPECT_EQ(TQ_GetSuperLogData(slot, nullptr, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
    // The general log is still there to load.
    Holds(kGeneralNewRead, 1, GeneralRecord(1, 0, 1, kMay6));
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_OK);
}

TEST_F(LogLoad, TerminalWithoutGeneralLogFormatReadsTheCounterOnly) {
    terminal.deviceInfo[33] = 0;
    int32_t slot = ConnectNet();
    terminal.Script(Op::Send, kStatusRead, Answer::Reply2(0));
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_E_EMPTY);
    terminal.Script(Op::Send, kStatusRead, Answer::Reply2(4));
    // With records reported but no format to size them by, the load fails as if it had no memory,
    // and sends no read.
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_E_NO_MEMORY);
    EXPECT_EQ(terminal.CallsOf(Op::Send, kStatusRead).size(), 2u);
    // Equal to the number of status reads, so nothing else was sent.
    EXPECT_EQ(terminal.Calls().size(), 2u);
    EXPECT_EQ(Device(slot).status.generalLogCount, 0);
}

TEST_F(LogLoad, EmptyErasesEachLogWithItsOwnCommandAndLeavesTheWalkAlone) {
    int32_t slot = ConnectNet();
    Holds(kGeneralNewRead, 2, Concat({GeneralRecord(1, 0, 1, kMay6), GeneralRecord(2, 0, 1, kMay6)}));
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_OK);
    // Moves the walk on to the second record, giving the end of the test a position to check.
    ASSERT_EQ(TQ_GetGeneralLogData(slot, nullptr, nullptr, nullptr, nullptr), QZR_OK);
    terminal.ClearCalls();

    EXPECT_EQ(TQ_EmptyGeneralLogData(slot), QZR_OK);
    // The terminal's failure code must reach the host unchanged.
    terminal.ScriptOnce(Op::Send, 167, Answer::Code(-3));
    EXPECT_EQ(TQ_EmptySuperLogData(slot), -3);
    std::vector<Call> calls = terminal.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].command, 168);
    EXPECT_EQ(calls[1].command, 167);
    for (const Call& c : calls) {
        EXPECT_EQ(c.op, Op::Send);
        EXPECT_EQ(c.param, 0u);
        // Erasing is given a timeout of its own, where the load's commands pass 0.
        EXPECT_EQ(c.timeout, 26000);
    }
    int32_t enroll = 0;
    EXPECT_EQ(TQ_GetGeneralLogData(slot, &enroll, nullptr, nullptr, nullptr), QZR_OK);
    // The second record comes next: erasing the terminal's logs touches neither the downloaded
    // copy nor the position in it.
    EXPECT_EQ(enroll, 2);
}

TEST_F(LogLoad, LoadAndEmptyOnASlotThatIsNotConnectedDoNothing) {
    ConnectNet();
    // Slot 0 is among them because the offline device serves only the walk and the file functions;
    // loading from or erasing a terminal needs a connection.
    for (int32_t slot : {0, 2, -1}) {
        EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_NOT_CONNECTED);
        EXPECT_EQ(TQ_LoadSuperLogData(slot, 0), QZR_NOT_CONNECTED);
        EXPECT_EQ(TQ_EmptyGeneralLogData(slot), QZR_NOT_CONNECTED);
        EXPECT_EQ(TQ_EmptySuperLogData(slot), QZR_NOT_CONNECTED);
    }
    EXPECT_TRUE(terminal.Calls().empty());
}

}  // namespace
}  // namespace qzr::test

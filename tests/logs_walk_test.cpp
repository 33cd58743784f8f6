// Walking downloaded logs: decoding, the log-time check against the ceiling,
// the filtered codes, the end of the walk, and a walk whose buffer another
// download took over.
#include <gtest/gtest.h>

#include "api/globals.h"
#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/library_fixture.h"
#include "support/log_records.h"

namespace qzr::test {
namespace {

// These must match the codes the library sends for a load. The answers are scripted per operation
// and code, so a wrong number here leaves the load without the answer the test meant for it.
constexpr int32_t kStatusRead = 180;
constexpr int32_t kGeneralAllRead = 164;
constexpr int32_t kSuperAllRead = 163;
// Dates are compared as fractional days. One second is about 1.16e-5 of a day, so this margin
// forgives rounding but still catches a time that is one second off.
constexpr double kDateTolerance = 1e-6;  // well below a second
// As a day number this is 45418 for the date plus 25689 / 86400 for 07:08:09, which gives the
// 45418.2973... in the tables below.
const When kMay6 = {2024, 5, 6, 7, 8, 9};
const When kBadClock = {2024, 13, 1, 0, 0, 0};

// Tests here share one pattern. A load helper scripts the terminal's answers and downloads records
// into the device's one buffer, then the Next helpers take records from it until QZR_E_NO_MORE.
// General and super logs have separate walks but share that buffer, so loading one kind ends a
// walk of the other.
class LogWalk : public LibraryTest {
protected:
    // The slot must be connected, because the pointer is used without a null check. The reference
    // is to the live device, so a test can fetch it once and watch its status and buffer change
    // across later calls.
    CAttendDevice& Device(int32_t slot) { return *api::FindConnectedDevice(slot); }

    // A load asks for the record count first and then reads the data, so both answers are scripted
    // before the call. The count comes from the size at 12 bytes a record: 24 bytes announce 2
    // records. It has to be taken before the vector is moved into the second answer.
    int32_t LoadGeneral(int32_t slot, std::vector<uint8_t> records) {
        terminal.Script(Op::Send, kStatusRead, Answer::Reply2(static_cast<uint32_t>(records.size() / 12)));
        terminal.Script(Op::Read, kGeneralAllRead, Answer::Data(std::move(records)));
        return TQ_LoadGeneralLogData(slot, 0);
    }
    // Same sequence as LoadGeneral, but super records are 16 bytes long, so 32 bytes announce 2 of
    // them.
    int32_t LoadSuper(int32_t slot, std::vector<uint8_t> records) {
        terminal.Script(Op::Send, kStatusRead, Answer::Reply2(static_cast<uint32_t>(records.size() / 16)));
        terminal.Script(Op::Read, kSuperAllRead, Answer::Data(std::move(records)));
        return TQ_LoadSuperLogData(slot, 0);
    }
    int32_t NextGeneral(int32_t slot, GeneralOut& o) {
        return TQ_GetGeneralLogData(slot, &o.enroll, &o.verify, &o.attend, &o.date);
    }
    int32_t NextSuper(int32_t slot, SuperOut& o) {
        return TQ_GetSuperLogData(slot, &o.manager, &o.enroll, &o.operation, &o.verify, &o.date);
    }
    // Folds record and error into one number to keep the walk tests short. That works while the
    // enroll numbers used differ from the error codes, so give test records positive numbers: an
    // enroll number of -7 would look like the end of the walk.
    int32_t NextEnroll(int32_t slot) {
        int32_t enroll = -1;
        int32_t r = TQ_GetGeneralLogData(slot, &enroll, nullptr, nullptr, nullptr);
        return r == QZR_OK ? enroll : r;
    }
};

// The input lists attend before verify, as GeneralRecord takes them, while the expected output
// lists verify before attend. In the first row, attend 1 and verify 3 therefore come out as {1001,
// 3, 1, ...}.
struct GeneralCase {
    const char* name;
    When clock;  // local time of the load
    int32_t enroll;
    uint8_t attend, verify;
    When time;
    // When false, the record must be skipped by the walk and the expected output is not looked at.
    bool delivered;
    GeneralOut out;
    uint8_t lowBits = 0;  // bits 0-1 of the time word
};

// Two rules are probed at their edges. A record with an impossible time or a year outside 1945 to
// the ceiling's year is dropped, whereas an unaccepted verify or attend code is delivered as 0.
// The ceiling lies some days after the load: loading on 6 May 2024 admits all of 2024, but on 26
// December it has already reached 2025, so 31 December 2025 passes and 1 January 2026 does not.
const GeneralCase kGeneral[] = {
    {"fields", kMay6, 1001, 1, 3, kMay6, true, {1001, 3, 1, 45418.297326388885}},
    {"time word bits 0-1 ignored", kMay6, 1001, 1, 3, kMay6, true, {1001, 3, 1, 45418.297326388885}, 3},
    {"negative enroll number", kMay6, -5, 0, 1, {2024, 2, 29, 12, 0, 0}, true, {-5, 1, 0, 45351.5}},
    {"1944 is too early", kMay6, 1, 0, 1, {1944, 12, 31, 23, 59, 59}, false, {}},
    {"1945 is the first year", kMay6, 1, 0, 1, {1945, 1, 1, 0, 0, 0}, true, {1, 1, 0, 16438.0}},
    {"only the ceiling's year counts", kMay6, 1, 0, 1, {2024, 12, 31, 0, 0, 0}, true, {1, 1, 0, 45657.0}},
    {"year after the ceiling's", kMay6, 1, 0, 1, {2025, 1, 1, 0, 0, 0}, false, {}},
    {"ceiling in the next year",
     {2024, 12, 26, 0, 0, 0},
     1,
     0,
     1,
     {2025, 12, 31, 23, 59, 59},
     true,
     {1, 1, 0, 46022.99998842592}},
    {"two years on", {2024, 12, 26, 0, 0, 0}, 1, 0, 1, {2026, 1, 1, 0, 0, 0}, false, {}},
    {"invalid ceiling", kBadClock, 1, 0, 1, {2000, 1, 1, 0, 0, 0}, false, {}},
    {"month 0", kMay6, 1, 0, 1, {2024, 0, 6, 0, 0, 0}, false, {}},
    {"month 13", kMay6, 1, 0, 1, {2024, 13, 6, 0, 0, 0}, false, {}},
    {"day 0", kMay6, 1, 0, 1, {2024, 5, 0, 0, 0, 0}, false, {}},
    {"hour 24", kMay6, 1, 0, 1, {2024, 5, 6, 24, 0, 0}, false, {}},
    {"minute 60", kMay6, 1, 0, 1, {2024, 5, 6, 0, 60, 0}, false, {}},
    {"second 60", kMay6, 1, 0, 1, {2024, 5, 6, 0, 0, 60}, false, {}},
    {"verify 0", kMay6, 1, 0, 0, kMay6, true, {1, 0, 0, 45418.297326388885}},
    {"verify 13, attend 7", kMay6, 1, 7, 13, kMay6, true, {1, 0, 0, 45418.297326388885}},
    {"verify 23, attend 6", kMay6, 1, 6, 23, kMay6, true, {1, 0, 6, 45418.297326388885}},
    {"verify 12", kMay6, 1, 0, 12, kMay6, true, {1, 12, 0, 45418.297326388885}},
    {"verify 20", kMay6, 1, 0, 20, kMay6, true, {1, 20, 0, 45418.297326388885}},
    {"verify 22", kMay6, 1, 0, 22, kMay6, true, {1, 22, 0, 45418.297326388885}},
};

// Every row is loaded as a download of its own on the same slot, so a skipped record shows up as
// an immediate end of the walk and cannot be hidden by a neighbour.
TEST_F(LogWalk, GeneralRecordsAreDecodedCheckedAndFiltered) {
    int32_t slot = ConnectNet();
    for (const GeneralCase& c : kGeneral) {
        SCOPED_TRACE(c.name);
        // The clock is set before the load because the ceiling follows from the time of loading.
        clock.Set(c.clock.year, c.clock.month, c.clock.day, c.clock.hour, c.clock.minute, c.clock.second);
        std::vector<uint8_t> record = GeneralRecord(c.enroll, c.attend, c.verify, c.time);
        // Byte 8 is the low byte of the time word. Setting its two lowest bits must leave the
        // decoded date unchanged.
        record[8] |= c.lowBits;
        ASSERT_EQ(LoadGeneral(slot, record), QZR_OK);
        GeneralOut o;
        if (c.delivered) {
            ASSERT_EQ(NextGeneral(slot, o), QZR_OK);
            EXPECT_EQ(o.enroll, c.out.enroll);
            EXPECT_EQ(o.verify, c.out.verify);
            EXPECT_EQ(o.attend, c.out.attend);
            EXPECT_NEAR(o.date, c.out.date, kDateTolerance);
        }
        // For a delivered record this is the second call and proves that nothing follows it. For a
        // skipped one it is the first call, which must pass over the record and end at once.
        EXPECT_EQ(NextGeneral(slot, o), QZR_E_NO_MORE);
    }
}

struct SuperCase {
    const char* name;
    int32_t manager, enroll;
    uint8_t operation, verify;
    SuperOut out;
};

// The limits sit between neighbouring values: operation 41 is kept and 42 becomes 0, verify 22 and
// 21 are kept and 13 becomes 0. The extreme manager and enroll numbers show that both are read as
// signed 32-bit values.
const SuperCase kSuper[] = {
    {"fields", 7, -3, 1, 1, {7, -3, 1, 1, 45418.297326388885}},
    {"highest valid codes", -1, 2147483647, 41, 22, {-1, 2147483647, 41, 22, 45418.297326388885}},
    {"operation 42, verify 13", 7, 8, 42, 13, {7, 8, 0, 0, 45418.297326388885}},
    {"operation 0, verify 21", 7, 8, 0, 21, {7, 8, 0, 21, 45418.297326388885}},
};

// All rows travel in one download, unlike the general test, so this also checks that the walk
// advances by exactly one record and keeps their order. The clock is left as the fixture sets it,
// which must allow records dated kMay6.
TEST_F(LogWalk, SuperRecordsAreDecodedAndFiltered) {
    int32_t slot = ConnectNet();
    std::vector<std::vector<uint8_t>> records;
    for (const SuperCase& c : kSuper) records.push_back(SuperRecord(c.manager, c.enroll, c.operation, c.verify, kMay6));
    ASSERT_EQ(LoadSuper(slot, Concat(records)), QZR_OK);
    for (const SuperCase& c : kSuper) {
        SCOPED_TRACE(c.name);
        SuperOut o;
        ASSERT_EQ(NextSuper(slot, o), QZR_OK);
        EXPECT_EQ(o.manager, c.out.manager);
        EXPECT_EQ(o.enroll, c.out.enroll);
        EXPECT_EQ(o.operation, c.out.operation);
        EXPECT_EQ(o.verify, c.out.verify);
        EXPECT_NEAR(o.date, c.out.date, kDateTolerance);
    }
    SuperOut o;
    EXPECT_EQ(NextSuper(slot, o), QZR_E_NO_MORE);
}

// A caller may pass null for outputs it does not want. The call still succeeds and moves on, so
// the next one returns the second record, not the first again.
TEST_F(LogWalk, NullOutputsStillConsumeARecord) {
    int32_t slot = ConnectNet();
    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(1, 0, 1, kMay6), GeneralRecord(2, 0, 1, kMay6)})), QZR_OK);
    EXPECT_EQ(TQ_GetGeneralLogData(slot, nullptr, nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(NextEnroll(slot), 2);
    ASSERT_EQ(LoadSuper(slot, Concat({SuperRecord(1, 1, 1, 1, kMay6), SuperRecord(2, 2, 1, 1, kMay6)})), QZR_OK);
    EXPECT_EQ(TQ_GetSuperLogData(slot, nullptr, nullptr, nullptr, nullptr, nullptr), QZR_OK);
    SuperOut o;
    EXPECT_EQ(NextSuper(slot, o), QZR_OK);
    EXPECT_EQ(o.manager, 2);
}

// The second record is from 1930 and thus too early, which makes the walk meet its end while
// skipping, not on a call that starts with no records left.
TEST_F(LogWalk, EndOfTheWalkReleasesTheBufferAndAnswersMinusSevenUntilTheNextLoad) {
    int32_t slot = ConnectNet();
    CAttendDevice& d = Device(slot);
    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(1, 0, 1, kMay6), GeneralRecord(2, 0, 1, {1930, 1, 1, 0, 0, 0})})),
              QZR_OK);
    EXPECT_EQ(NextEnroll(slot), 1);
    // The skipped last record is not reported; the walk ends right there.
    EXPECT_EQ(NextEnroll(slot), QZR_E_NO_MORE);
    EXPECT_EQ(d.status.result, QZR_E_NO_MORE);
    // The buffer is already gone after the first call that reports the end, so the repeated calls
    // below must answer from the walk's state without touching any data.
    EXPECT_EQ(d.downloadBuffer.data(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NextEnroll(slot), QZR_E_NO_MORE);
    // The count is what the terminal announced, so it includes the skipped record and survives the
    // end of the walk.
    EXPECT_EQ(d.status.generalLogCount, 2);

    ASSERT_EQ(LoadGeneral(slot, GeneralRecord(3, 0, 1, kMay6)), QZR_OK);
    EXPECT_EQ(NextEnroll(slot), 3);
}

TEST_F(LogWalk, WalkTakenOverByTheOtherKindEndsAndLeavesTheNewWalkIntact) {
    int32_t slot = ConnectNet();
    CAttendDevice& d = Device(slot);
    ASSERT_EQ(LoadSuper(slot, Concat({SuperRecord(1, 1, 1, 1, kMay6), SuperRecord(2, 2, 1, 1, kMay6)})), QZR_OK);
    SuperOut s;
    ASSERT_EQ(NextSuper(slot, s), QZR_OK);

    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(10, 0, 1, kMay6), GeneralRecord(11, 0, 1, kMay6)})), QZR_OK);
    // The mark identifies this particular fill of the buffer. Checking it later shows that the
    // stale super walk neither released nor replaced the general records.
    const BufferMark generalFill = d.downloadBuffer.mark();
    // Resets the outputs to their starting values, so that the -99 below proves nothing was
    // written.
    s = SuperOut{};
    EXPECT_EQ(NextSuper(slot, s), QZR_E_NO_MORE);
    EXPECT_EQ(s.manager, -99);  // nothing read from the general records
    EXPECT_TRUE(d.downloadBuffer.Holds(generalFill));
    EXPECT_EQ(NextSuper(slot, s), QZR_E_NO_MORE);

    // Starting at 10 shows that the two failed super calls did not move the general walk's
    // position either.
    EXPECT_EQ(NextEnroll(slot), 10);
    EXPECT_EQ(NextEnroll(slot), 11);
    EXPECT_EQ(NextEnroll(slot), QZR_E_NO_MORE);
    // The super walk stays ended: the buffer it had is gone for good.
    ASSERT_EQ(LoadGeneral(slot, GeneralRecord(12, 0, 1, kMay6)), QZR_OK);
    // A fresh general load must not revive the super walk. It takes a super load to start one
    // again.
    EXPECT_EQ(NextSuper(slot, s), QZR_E_NO_MORE);
    EXPECT_EQ(NextEnroll(slot), 12);
}

TEST_F(LogWalk, WalkTakenOverByAnotherDownloadReleasesNothingOfIt) {
    int32_t slot = ConnectNet();
    CAttendDevice& d = Device(slot);
    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(1, 0, 1, kMay6), GeneralRecord(2, 0, 1, kMay6)})), QZR_OK);
    EXPECT_EQ(NextEnroll(slot), 1);
    // Another download, of no log kind, with records that a log walk could
    // mistake for its own.
    uint8_t* other = d.AllocDownloadBuffer(24, BufferKind::UserList);
    ASSERT_NE(other, nullptr);
    const std::vector<uint8_t> look = Concat({GeneralRecord(7, 0, 1, kMay6), GeneralRecord(8, 0, 1, kMay6)});
    std::copy(look.begin(), look.end(), other);
    const BufferMark otherFill = d.downloadBuffer.mark();

    EXPECT_EQ(NextEnroll(slot), QZR_E_NO_MORE);
    // No super log was loaded here, so this covers a walk that never began, next to the general
    // walk that lost its buffer.
    EXPECT_EQ(TQ_GetSuperLogData(slot, nullptr, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
    EXPECT_TRUE(d.downloadBuffer.Holds(otherFill));
    EXPECT_EQ(d.downloadBuffer.data(), other);
}

// The first walk is left with record 2 unread. The reload must discard that record and reset the
// position: keeping the old position would make the first answer 6 instead of 5.
TEST_F(LogWalk, ReloadOfTheSameKindStartsOver) {
    int32_t slot = ConnectNet();
    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(1, 0, 1, kMay6), GeneralRecord(2, 0, 1, kMay6)})), QZR_OK);
    EXPECT_EQ(NextEnroll(slot), 1);
    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(5, 0, 1, kMay6), GeneralRecord(6, 0, 1, kMay6)})), QZR_OK);
    EXPECT_EQ(NextEnroll(slot), 5);
    EXPECT_EQ(NextEnroll(slot), 6);
    EXPECT_EQ(NextEnroll(slot), QZR_E_NO_MORE);
}

// An unusable format pauses a walk without ending it. The failed calls consume nothing and keep
// the buffer, so once the format is back the walk begins with record 1.
TEST_F(LogWalk, WalkHaltsWhileTheTerminalNoLongerReportsTheFormat) {
    int32_t slot = ConnectNet();
    ASSERT_EQ(LoadGeneral(slot, Concat({GeneralRecord(1, 0, 1, kMay6), GeneralRecord(2, 0, 1, kMay6)})), QZR_OK);
    // The same slot, and device object, reconnected to a terminal without
    // 12-byte general-log records.
    TQ_DisConnect(slot);
    terminal.deviceInfo[33] = 2;
    // Getting the same slot back is a precondition, since the walk's state belongs to that slot's
    // device object.
    ASSERT_EQ(ConnectNet(), slot);
    EXPECT_EQ(NextEnroll(slot), QZR_E_NO_CONNECTION);
    EXPECT_EQ(NextEnroll(slot), QZR_E_NO_CONNECTION);
    TQ_DisConnect(slot);
    terminal.deviceInfo[33] = 1;
    ASSERT_EQ(ConnectNet(), slot);
    EXPECT_EQ(NextEnroll(slot), 1);
    EXPECT_EQ(NextEnroll(slot), 2);
}

// Calls on unconnected slots are answered by a shared offline device, which also receives the
// error status. The connected slot's walk must be unaffected, hence the final read of its record.
TEST_F(LogWalk, SlotThatIsNotConnectedWalksTheOfflineDevice) {
    int32_t slot = ConnectNet();
    ASSERT_EQ(LoadGeneral(slot, GeneralRecord(1, 0, 1, kMay6)), QZR_OK);
    EXPECT_EQ(NextEnroll(0), QZR_E_NO_MORE);
    EXPECT_EQ(TQ_GetSuperLogData(slot + 1, nullptr, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
    EXPECT_EQ(api::OfflineDevice().status.result, QZR_E_NO_MORE);
    EXPECT_EQ(NextEnroll(slot), 1);
}

}  // namespace
}  // namespace qzr::test

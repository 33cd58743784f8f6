// The user list: its download, and its walk one (user, backup) pair at a
// time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

// Scripts the terminal's answers to command 180 (how many users) and 151 (their records),
// downloads the list with TQ_ReadAllUserID, and checks what TQ_GetAllUserID hands out call by
// call. The list lives in the device's download buffer, which other downloads share, so the tests
// also watch who holds that buffer. A user's backups are bits of the flag word: 0 to 9 sit at bits
// 19 to 28, and 10 to 12 at bits 16 to 18, so backup 2 is bit 21 and backup 10 is bit 16.
constexpr uint32_t Present(int backup) { return backup <= 9 ? 1u << (19 + backup) : 1u << (16 + backup - 10); }

class UserList : public LibraryTest {
protected:
    UserList() : slot(ConnectNet()) {}
    // Looks the device up on each call and dereferences the result unchecked, so `slot` must be
    // connected; the constructor does that before a test body runs.
    CAttendDevice& Device() { return *api::FindConnectedDevice(slot); }

    // The terminal reports these (enrollNumber, flag word) records.
    void ScriptList(const std::vector<std::pair<int32_t, uint32_t>>& users) {
        std::vector<uint8_t> bytes;
        // A record is the number and then the flag word, four bytes each, so three users make 24
        // bytes.
        for (auto [number, flags] : users) {
            for (uint8_t b : Le32(static_cast<uint32_t>(number))) bytes.push_back(b);
            for (uint8_t b : Le32(flags)) bytes.push_back(b);
        }
        terminal.ScriptOnce(Op::Send, 180, Answer::Reply2(static_cast<uint32_t>(users.size())));
        terminal.ScriptOnce(Op::Read, 151, Answer::Data(bytes));
    }

    struct Pair {
        int32_t enrollNumber, backupNumber, privilege, enabled;
        bool operator==(const Pair& o) const {
            return enrollNumber == o.enrollNumber && backupNumber == o.backupNumber && privilege == o.privilege &&
                   enabled == o.enabled;
        }
    };
    // Walks to the end; the pairs handed out.
    std::vector<Pair> WalkAll() {
        std::vector<Pair> pairs;
        // Bounds a walk that never reports its end; the longest list here has 13 pairs.
        for (int guard = 0; guard < 1000; ++guard) {
            // The -1 values show up in the comparison if a call succeeds without writing one of
            // its outputs.
            Pair p{-1, -1, -1, -1};
            int32_t r = TQ_GetAllUserID(slot, &p.enrollNumber, &p.backupNumber, &p.privilege, &p.enabled);
            if (r != QZR_OK) {
                EXPECT_EQ(r, QZR_E_NO_MORE);
                break;
            }
            pairs.push_back(p);
        }
        return pairs;
    }

    int32_t slot;
};

TEST_F(UserList, EachPresentBackupComesOutOnceInOrder) {
    const int32_t A = 1001, B = 1002, C = 1003;
    // A's low byte, 5, comes out as the privilege and its second byte, 1, as enabled 0. C has zero
    // in both and comes out enabled. B has no backup bit, so the walk passes over it.
    ScriptList({{A, Present(0) | Present(2) | Present(10) | 0x0105}, {B, 0x00000001}, {C, Present(12)}});
    ASSERT_EQ(TQ_ReadAllUserID(slot), QZR_OK);
    // Counts records, not pairs: B is included although it never comes out of the walk.
    EXPECT_EQ(Device().status.userCount, 3);
    std::vector<Pair> expected = {{A, 0, 5, 0}, {A, 2, 5, 0}, {A, 10, 5, 0}, {C, 12, 0, 1}};
    EXPECT_EQ(WalkAll(), expected);
    // The exhausted walk released the list, and stays exhausted.
    EXPECT_EQ(Device().downloadBuffer.data(), nullptr);
    EXPECT_EQ(TQ_GetAllUserID(slot, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
    // Every backup number, each with its own bit.
    uint32_t all = 0;
    for (int b = 0; b <= 12; ++b) all |= Present(b);
    // 0xFF00 fills only the second byte, so the pairs must come out disabled with privilege 0.
    ScriptList({{7, all | 0xFF00}});
    ASSERT_EQ(TQ_ReadAllUserID(slot), QZR_OK);
    std::vector<Pair> every;
    for (int b = 0; b <= 12; ++b) every.push_back({7, b, 0, 0});
    EXPECT_EQ(WalkAll(), every);
}

TEST_F(UserList, AWalkWithoutABackupOutputStillHandsOutThePairs) {
    ScriptList({{5, Present(3) | Present(11)}, {6, Present(1)}});
    ASSERT_EQ(TQ_ReadAllUserID(slot), QZR_OK);
    int32_t number = 0;
    // Each call moves on by one pair even when the caller cannot see the backup number: user 5
    // comes out twice, for backups 3 and 11, before user 6.
    EXPECT_EQ(TQ_GetAllUserID(slot, &number, nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(TQ_GetAllUserID(slot, &number, nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(number, 5);
    int32_t backup = -1;
    EXPECT_EQ(TQ_GetAllUserID(slot, &number, &backup, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(backup, 1);
    EXPECT_EQ(TQ_GetAllUserID(slot, &number, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
}

TEST_F(UserList, EveryOutcomeOfADownload) {
    // A failed status read or an unusable count leaves the other download's buffer alone. With a
    // usable count that buffer is given up, even if the new one cannot be had or filled. A failed
    // status read returns its own code, -3, while a failed data read comes back as
    // QZR_E_NO_MEMORY.
    const struct {
        const char* name;
        std::vector<Answer> status;  // the answer to command 180
        std::vector<Answer> data;    // the answer to command 151, if it is asked
        int32_t result;
        bool otherBufferKept;
        bool noMemory = false;
    } cases[] = {
        {"status read fails", {Answer::Code(-3)}, {}, -3, true},
        {"no users", {Answer::Reply2(0)}, {}, QZR_E_EMPTY, true},
        {"a count no buffer can hold", {Answer::Reply2(0x7FFFFFFF)}, {}, QZR_E_NO_MEMORY, true},
        {"a negative count", {Answer::Reply2(0xFFFFFFFB)}, {}, QZR_E_NO_MEMORY, true},
        {"no buffer", {Answer::Reply2(2)}, {}, QZR_E_NO_MEMORY, false, true},
        {"data read fails", {Answer::Reply2(2)}, {Answer::Code(-3)}, QZR_E_NO_MEMORY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another download holds the buffer beforehand.
        ASSERT_NE(Device().AllocDownloadBuffer(64, BufferKind::GeneralLog), nullptr);
        BufferMark other = Device().downloadBuffer.mark();
        // Drops the calls of earlier cases, so the count of 151 reads below belongs to this case
        // alone.
        terminal.ClearCalls();
        terminal.ScriptOnce(Op::Send, 180, c.status[0]);
        if (!c.data.empty()) terminal.ScriptOnce(Op::Read, 151, c.data[0]);
        {
            // The block ends the refusal before the checks below run.
            RefuseAllocations refuse(c.noMemory ? 0 : SIZE_MAX);
            EXPECT_EQ(TQ_ReadAllUserID(slot), c.result);
        }
        // Command 151 is sent only in the case that scripts an answer to it; no users, a bad count
        // or a missing buffer must stop the download before that.
        EXPECT_EQ(terminal.CallsOf(Op::Read, 151).size(), c.data.size());
        EXPECT_EQ(Device().status.userCount, 0);
        EXPECT_EQ(Device().downloadBuffer.Holds(other), c.otherBufferKept);
        if (!c.otherBufferKept) {
            EXPECT_EQ(Device().downloadBuffer.data(), nullptr);
        }
        // The walk finds nothing and leaves the other download's buffer.
        EXPECT_EQ(TQ_GetAllUserID(slot, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
        EXPECT_EQ(Device().downloadBuffer.Holds(other), c.otherBufferKept);
    }
    // Before any download at all.
    EXPECT_EQ(TQ_GetAllUserID(ConnectNet(), nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
}

TEST_F(UserList, AListWhoseBufferWasTakenOverEndsWithoutTouchingIt) {
    ScriptList({{1, Present(0) | Present(1)}, {2, Present(0)}});
    ASSERT_EQ(TQ_ReadAllUserID(slot), QZR_OK);
    int32_t backup = -1;
    // Leaves two pairs, (1, 1) and (2, 0), still to come when the buffer changes hands.
    ASSERT_EQ(TQ_GetAllUserID(slot, nullptr, &backup, nullptr, nullptr), QZR_OK);
    // A log download replaces the buffer with records of its own.
    uint8_t* log = Device().AllocDownloadBuffer(24, BufferKind::GeneralLog);
    ASSERT_NE(log, nullptr);
    // Read as user records, these 24 bytes would be three users numbered -1 with all backup bits
    // set, so a walk that still trusted its position would hand out pairs.
    std::fill(log, log + 24, 0xFF);
    BufferMark logMark = Device().downloadBuffer.mark();
    int32_t number = 0;
    EXPECT_EQ(TQ_GetAllUserID(slot, &number, &backup, nullptr, nullptr), QZR_E_NO_MORE);
    // The refused call must leave the caller's output as it was.
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(Device().downloadBuffer.Holds(logMark));
    EXPECT_EQ(log[0], 0xFF);
    // A new download starts over.
    ScriptList({{3, Present(4)}});
    ASSERT_EQ(TQ_ReadAllUserID(slot), QZR_OK);
    ASSERT_EQ(TQ_GetAllUserID(slot, &number, &backup, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(backup, 4);
}

}  // namespace
}  // namespace qzr::test

// Enrollment backups and the user list, end to end over every link.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

// Writes enrollment data through the library's calls and checks it both by reading it back and by
// looking at the terminal's own state with Get. Each test starts a terminal of its own and stops
// if Connect gives no slot, since the later calls work through it. The user list takes two steps:
// one call loads it, then repeated calls hand out one pair each.
class Enroll : public E2eTest {};

TEST_P(Enroll, BackupsGoInComeBackAndGo) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);

    std::vector<uint8_t> block(816);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3);
    EXPECT_EQ(TQ_PutEnrollData(slot, 42, 4, block.data(), 0), 1);
    // Users 1 to 3 come from the sample; 42 is the fourth.
    EXPECT_EQ(Get(t, "/users/3/enrollNumber"), "42");
    std::vector<uint8_t> back(816);
    EXPECT_EQ(TQ_GetEnrollData(slot, 42, 4, back.data(), nullptr), 1);
    // The first eight bytes come back as a head, not as they were sent: block[0], block[4] and
    // block[6] were 0, 12 and 18, but the read gives user number 42, then 1, then backup number 4.
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 8, back.end()), std::vector<uint8_t>(block.begin() + 8, block.end()));
    EXPECT_EQ(back[0], 42);
    EXPECT_EQ(back[4], 1);
    EXPECT_EQ(back[6], 4);

    EXPECT_EQ(TQ_PutEnrollData(slot, 42, 10, nullptr, -77), 1);
    EXPECT_EQ(Get(t, "/users/3/backups/10"), "-77");
    int32_t value = 0;
    EXPECT_EQ(TQ_GetEnrollData(slot, 42, 10, nullptr, &value), 1);
    EXPECT_EQ(value, -77);
    // A value the user does not have reads as 0.
    EXPECT_EQ(TQ_GetEnrollData(slot, 42, 11, nullptr, &value), 1);
    // value still held -77 from the read before, so the 0 was written by this call.
    EXPECT_EQ(value, 0);

    std::vector<uint8_t> large(17520, 0x5C), largeBack(17520);
    EXPECT_EQ(TQ_PutEnrollData(slot, 42, 12, large.data(), 0), 1);
    EXPECT_EQ(TQ_GetEnrollData(slot, 42, 12, largeBack.data(), nullptr), 1);
    EXPECT_EQ(std::vector<uint8_t>(largeBack.begin() + 6, largeBack.end()),
              std::vector<uint8_t>(large.begin() + 6, large.end()));

    std::vector<char> text(52600);
    char* out = text.data();
    EXPECT_EQ(TQ_GetEnrollDataWithString(slot, 42, 10, &out), 1);
    EXPECT_STREQ(text.data(), "-77");
    EXPECT_EQ(TQ_PutEnrollDataWithString(slot, 42, 11, "123abc"), 1);
    EXPECT_EQ(Get(t, "/users/3/backups/11"), "123");
    EXPECT_EQ(TQ_GetEnrollDataWithString(slot, 42, 4, &out), 1);
    EXPECT_EQ(std::string(text.data(), 24), "2a 00 00 00 01 00 04 00 ");
    EXPECT_EQ(TQ_PutEnrollDataWithString(slot, 43, 2, "00 00 00 00 00 00 00 00 fe ed"), 1);
    // The text's first eight bytes fill the place of the head and are not stored: the backup
    // starts with fe ed. User 43 was new, so the write added it as the fifth user.
    EXPECT_EQ(Get(t, "/users/4/backups/2").substr(0, 6), "\"feed0");

    EXPECT_EQ(TQ_DeleteEnrollData(slot, 42, 4), 1);
    EXPECT_EQ(TQ_GetEnrollData(slot, 42, 4, back.data(), nullptr), QZR_E_WRITE_REFUSED);
    // The terminal has no such backup any more: it refuses, with its number.
    EXPECT_EQ(TQ_DeleteEnrollData(slot, 42, 4), QZR_E_WRITE_REFUSED);
}

TEST_P(Enroll, UserListWalksThePairsTheTerminalHolds) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_PutEnrollData(slot, 9, 12, std::vector<uint8_t>(17520).data(), 0), 1);
    EXPECT_EQ(TQ_EnableUser(slot, 3, 1), 1);
    EXPECT_EQ(TQ_EnableUser(slot, 2, 0), 1);
    EXPECT_EQ(TQ_ModifyPrivilege(slot, 2, 1), 1);
    EXPECT_EQ(Get(t, "/users/1/enabled"), "false");
    EXPECT_EQ(Get(t, "/users/1/privilege"), "1");

    ASSERT_EQ(TQ_ReadAllUserID(slot), 1);
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> pairs;
    int32_t number, backup, privilege, enabled;
    while (TQ_GetAllUserID(slot, &number, &backup, &privilege, &enabled) == 1)
        pairs.emplace_back(number, backup, privilege, enabled);
    // One row for each backup, with the user's privilege and enabled flag repeated: user 2 got
    // privilege 1 and was disabled, so both its rows end in 1, 0. User 9 has only backup 12 and
    // gives one row.
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> expected = {
        {1, 0, 1, 1}, {1, 10, 1, 1}, {2, 0, 1, 0}, {2, 10, 1, 0}, {3, 0, 0, 1}, {3, 10, 0, 1}, {9, 12, 0, 1}};
    EXPECT_EQ(pairs, expected);
}

TEST_P(Enroll, SaveEmptyAndClearReachTheTerminal) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_SaveEnrollData(slot), 1);
    EXPECT_EQ(Get(t, "/enrollSaves"), "1");
    EXPECT_EQ(TQ_EmptyEnrollData(slot), 1);
    EXPECT_EQ(Get(t, "/users"), "[]");
    EXPECT_EQ(Get(t, "/generalLog/readMark"), "2");
    EXPECT_EQ(TQ_ReadAllUserID(slot), QZR_E_EMPTY);
    // Puts a user back so that the clear has one to remove; unlike the emptying above, the clear
    // takes the log records too.
    EXPECT_EQ(TQ_PutEnrollData(slot, 5, 10, nullptr, 1), 1);
    EXPECT_EQ(TQ_ClearMorvekData(slot), 1);
    EXPECT_EQ(Get(t, "/users"), "[]");
    EXPECT_EQ(Get(t, "/generalLog/records"), "[]");
}

INSTANTIATE_TEST_SUITE_P(Links, Enroll, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

}  // namespace
}  // namespace qzr::e2e

// Both logs, end to end over every link: new records downloaded and marked
// read, all records, the walk's checks, and erasing.
#include <gtest/gtest.h>

#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "platform/platform.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

// Downloads the attendance and management logs and checks what the walk hands out against the
// terminal's read marks. A load comes first and fills the list that the walk then steps through.
// Loading with 1 takes only the records past the mark and moves the mark to the end, while 0 takes
// them all. Erasing comes last, because it leaves nothing to load.
class Logs : public E2eTest {};

double At(int year, int month, int day, int hour, int minute, int second) {
    platform::DateFields f;
    f.year = year;
    f.month = month;
    f.day = day;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    double d = 0;
    platform::FieldsToDate(f, d);
    return d;
}

TEST_P(Logs, NewRecordsAreDownloadedAndThenMarkedRead) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    // The sample holds six records, of which the first two were read.
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 1), 1);
    std::vector<Punch> punches = WalkGeneralLog(slot);
    ASSERT_EQ(punches.size(), 4u);
    EXPECT_EQ(punches[0].enrollNumber, 3);
    EXPECT_EQ(punches[0].verifyCode, 1);
    EXPECT_EQ(punches[0].attendCode, 0);
    EXPECT_DOUBLE_EQ(punches[0].date, At(2024, 5, 6, 10, 30, 2));
    EXPECT_EQ(punches[3].attendCode, 1);
    EXPECT_EQ(Get(t, "/generalLog/readMark"), "6");
    // The whole list is compared, so connecting, loading and walking may together ask for just
    // this one wait. A second load before this line could change the list.
    EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>{1000});
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_E_EMPTY);
    // All records, and nothing marked.
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 0), 1);
    EXPECT_EQ(WalkGeneralLog(slot).size(), 6u);

    ASSERT_EQ(TQ_LoadSuperLogData(slot, 1), 1);
    int32_t manager, enroll, operation, verify;
    double date;
    EXPECT_EQ(TQ_GetSuperLogData(slot, &manager, &enroll, &operation, &verify, &date), 1);
    EXPECT_EQ(manager, 1);
    EXPECT_EQ(enroll, 2);
    EXPECT_EQ(operation, 3);
    EXPECT_EQ(verify, 1);
    EXPECT_DOUBLE_EQ(date, At(2024, 5, 5, 17, 0, 0));
    EXPECT_EQ(TQ_GetSuperLogData(slot, &manager, &enroll, &operation, &verify, &date), QZR_E_NO_MORE);
    EXPECT_EQ(Get(t, "/superLog/readMark"), "1");
    // The one record is already marked read, yet a load with 0 still finds it.
    ASSERT_EQ(TQ_LoadSuperLogData(slot, 0), 1);

    EXPECT_EQ(TQ_EmptyGeneralLogData(slot), 1);
    EXPECT_EQ(TQ_EmptySuperLogData(slot), 1);
    EXPECT_EQ(Get(t, "/generalLog/records"), "[]");
    EXPECT_EQ(Get(t, "/superLog/records"), "[]");
    EXPECT_EQ(TQ_LoadGeneralLogData(slot, 0), QZR_E_EMPTY);
}

TEST_P(Logs, ALongLogComesWholeAndRecordsTheWalkRefusesAreSkipped) {
    int t = NewTerminal();
    Set(t, "/generalLog", GeneralLogJson(5000, 0));
    // Appended: a record of 1944, one of month 13, one of 2026 (after the
    // time ceiling), and one that passes.
    Set(t, "/generalLog/records/-", R"({"enrollNumber":7,"time":"1944-12-31 23:59:59"})");
    Set(t, "/generalLog/records/-", R"({"raw":"0700000000010000f0d00100"})");
    Set(t, "/generalLog/records/-", R"({"enrollNumber":8,"time":"2026-01-01 00:00:00"})");
    Set(t, "/generalLog/records/-", R"({"enrollNumber":9,"time":"1945-01-01 00:00:00"})");
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 1), 1);
    std::vector<Punch> punches = WalkGeneralLog(slot);
    // 5000 made records and 4 appended ones, less the 3 that the walk refuses.
    ASSERT_EQ(punches.size(), 5001u);
    EXPECT_EQ(punches[4999].enrollNumber, 999);
    // 01:23:19 is 4999 seconds past midnight, which fits index 4999 with records one second apart.
    EXPECT_DOUBLE_EQ(punches[4999].date, At(2024, 3, 1, 1, 23, 19));
    // Skipped records leave no gap in the walk. This one lies exactly on the lower time limit, one
    // second after the refused record of 1944.
    EXPECT_EQ(punches[5000].enrollNumber, 9);
    // The mark counts records downloaded, not records handed out: 5004, with the three skipped
    // ones included.
    EXPECT_EQ(Get(t, "/generalLog/readMark"), "5004");
}

INSTANTIATE_TEST_SUITE_P(Links, Logs, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

}  // namespace
}  // namespace qzr::e2e

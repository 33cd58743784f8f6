// User information and photos, end to end over every link.
#include <gtest/gtest.h>

#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "platform/platform.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

class UserInfo : public E2eTest {};

// Makes both the value written and the value expected back, so the test does not depend on how a
// date is encoded as a double.
double Date(int year, int month, int day) {
    double d = 0;
    platform::DateFields f;
    f.year = year;
    f.month = month;
    f.day = day;
    platform::FieldsToDate(f, d);
    return d;
}

TEST_P(UserInfo, RecordIsWrittenReadAndDeleted) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(TQ_SetOneUserInfo(slot, 7, 1, 0, Date(1975, 6, 30), "Alice", "A second text of many letters", "Third"),
              1);
    // Users 1 to 3 come from the sample; 7 is the fourth.
    EXPECT_EQ(
        Get(t, "/users/3/info"),
        R"({"date":"1975-06-30","flag":false,"option":1,"text1":"Alice","text2":"A second text of ","text3":"Third"})");
    // The start values differ from the expected 1 and 0, so a call that leaves them untouched is
    // noticed.
    int32_t option = -1, flag = -1;
    double date = 0;
    char t1[64], t2[64], t3[64];
    char *p1 = t1, *p2 = t2, *p3 = t3;
    int reserved = 0;
    EXPECT_EQ(TQ_GetOneUserInfo(slot, 7, &option, &flag, &date, &p1, &p2, &p3, &reserved), 1);
    EXPECT_EQ(option, 1);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(date, Date(1975, 6, 30));
    EXPECT_STREQ(t1, "Alice");
    EXPECT_STREQ(t2, "A second text of ");
    EXPECT_STREQ(t3, "Third");
    EXPECT_EQ(TQ_DeleteOneUserInfo(slot, 7), 1);
    // Deleting the information keeps the user: the entry is still at index 3, and only the read
    // below is refused.
    EXPECT_EQ(Get(t, "/users/3/enrollNumber"), "7");
    EXPECT_EQ(TQ_GetOneUserInfo(slot, 7, &option, &flag, &date, &p1, &p2, &p3, &reserved), QZR_E_WRITE_REFUSED);
}

TEST_P(UserInfo, PhotosOfUsersAndOfLogEntries) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    std::vector<uint8_t> photo(15008);
    // The pattern repeats every 256 bytes, so shifted or cut data shows up in the comparison.
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(TQ_SetPhotoData(slot, 2, photo.data(), 15008), 1);
    std::vector<uint8_t> back(15008);
    int32_t length = 0;
    EXPECT_EQ(TQ_GetPhotoData(slot, 2, back.data(), &length), 1);
    EXPECT_EQ(length, 15008);
    EXPECT_EQ(back, photo);

    EXPECT_EQ(TQ_SetPhotoDataWithString(slot, 3, "de ad be ef"), 1);
    // User 3 sits at index 2. The state holds the four bytes without the spaces of the text form.
    EXPECT_EQ(Get(t, "/users/2/photo"), "\"deadbeef\"");
    // Three characters for each of 15008 bytes is 45024, so a full photo's text fits.
    std::vector<char> text(45100);
    char* out = text.data();
    EXPECT_EQ(TQ_GetPhotoDataWithString(slot, 3, &out), 1);
    EXPECT_STREQ(text.data(), "de ad be ef");
    EXPECT_EQ(TQ_DeletePhoto(slot, 3), 1);
    EXPECT_EQ(TQ_GetPhotoData(slot, 3, back.data(), &length), QZR_E_WRITE_REFUSED);

    // The sample's photo of user 1 at 2024-05-06 08:30:00.
    EXPECT_EQ(TQ_GetPhotoDataforLog(slot, 1, 2024, 5, 6, 8, 30, 0, back.data(), &length), 1);
    EXPECT_EQ(length, 64);
    // Index 63 is the last of the 64 bytes.
    EXPECT_EQ(back[63], 0xAB);
    EXPECT_EQ(TQ_GetPhotoDataforLogWithString(slot, 1, 2024, 5, 6, 8, 30, 0, &out), 1);
    EXPECT_EQ(std::string(text.data(), 6), "ab ab ");
    // One minute later there is no photo: a near time does not match.
    EXPECT_EQ(TQ_GetPhotoDataforLog(slot, 1, 2024, 5, 6, 8, 31, 0, back.data(), &length), QZR_E_WRITE_REFUSED);
}

// Runs both scenarios once per link, with ViaName supplying the readable suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Links, UserInfo, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

}  // namespace
}  // namespace qzr::e2e

// The 204-byte user-info record: its bytes as written, what a read accepts,
// and the texts as they cross the boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

// Days since 1899-12-30, with the time of day as the fraction: 27575 is 1975-06-30 at midnight,
// and 0.25 more is 06:00.
constexpr double k19750630 = 27575.0;

// Stores the low byte first and goes byte by byte, since one text starts at the odd offset 169. No
// NUL is added, and the caller has to keep offset + 2 * size within the record.
void PutUtf16(std::vector<uint8_t>& record, size_t offset, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        record[offset + 2 * i] = static_cast<uint8_t>(text[i]);
        record[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// The least a read accepts: owner and marker set, the rest zero. Read back, it gives option 0,
// flag 1, date 0.0 and empty texts.
std::vector<uint8_t> Record(int32_t number) {
    std::vector<uint8_t> r(204, 0);
    std::vector<uint8_t> n = Le32(static_cast<uint32_t>(number));
    std::copy(n.begin(), n.end(), r.begin());
    r[8] = 1;
    return r;
}

class UserInfoRecord : public LibraryTest {
protected:
    UserInfoRecord() : slot(ConnectNet()) {}

    // Writes through the export and returns the bytes the transport got. Anything but exactly one
    // write gives an empty vector, which cannot equal a whole record and fails the size checks.
    std::vector<uint8_t> Written(int32_t number, int32_t option, int32_t flag, double date, const char* text1,
                                 const char* text2, const char* text3) {
        terminal.ClearCalls();
        EXPECT_EQ(TQ_SetOneUserInfo(slot, number, option, flag, date, text1, text2, text3), QZR_OK);
        std::vector<Call> writes = terminal.CallsOf(Op::Write, 153);
        return writes.size() == 1 ? writes[0].written : std::vector<uint8_t>();
    }

    // Reads user `number` from `record`; the texts land in t1..t3.
    int32_t Read(int32_t number, const std::vector<uint8_t>& record) {
        // Good for one call, so each Read brings its own record. The outputs are not reset here
        // and keep what an earlier Read left in them.
        terminal.ScriptOnce(Op::Read, 152, Answer::Data(record));
        char *o1 = t1, *o2 = t2, *o3 = t3;
        int reserved = 0;
        return TQ_GetOneUserInfo(slot, number, &option, &flag, &date, &o1, &o2, &o3, &reserved);
    }

    int32_t slot;
    int32_t option = -77, flag = -77;
    double date = -1.5;
    char t1[128] = "untouched", t2[128] = "untouched", t3[128] = "untouched";
};

TEST_F(UserInfoRecord, GoldenBytesWithClippedTexts) {
    std::vector<uint8_t> record = Written(0x01020304, 1, 0, k19750630 + 0.25, "ABCDEFGHIJKLMNOPQRST",
                                          "abcdefghijklmnopqrstuvwxyz0123456789ABCD", "xyz");
    std::vector<uint8_t> expected(204, 0);
    // 0x01020304 low byte first, four zero bytes, the marker word 1, option 1, and flag 0 stored
    // as 1.
    const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x01};
    std::memcpy(expected.data(), head, sizeof head);
    const uint8_t day[] = {0xB7, 0x07, 6, 30};  // 1975-06-30
    std::memcpy(&expected[64], day, sizeof day);
    PutUtf16(expected, 68, u"ABCDEFGHIJKLMNO");     // 15 of 20
    // The record's order is not the call's: text3 lies at 100, before text2 at 169.
    PutUtf16(expected, 100, u"xyz");                // NUL from the zeros behind it
    // From 169 on 35 bytes are left. 17 characters fill 169-202 and byte 203 is only half a unit,
    // so a text clipped here has no full NUL behind it.
    PutUtf16(expected, 169, u"abcdefghijklmnopq");  // 17 of 40, from the odd offset
    EXPECT_EQ(record, expected);
    EXPECT_EQ(record[169], 'a');
    EXPECT_EQ(record[201], 'q');
    EXPECT_EQ(record[203], 0);
}

TEST_F(UserInfoRecord, FlagIsStoredInverted) {
    // Zero is stored as 1 and the other values as 0, so 7 and -1 count the same as 1.
    const std::pair<int32_t, uint8_t> cases[] = {{0, 1}, {1, 0}, {7, 0}, {-1, 0}};
    for (auto [flagIn, byte] : cases) {
        std::vector<uint8_t> r = Written(5, 0, flagIn, 0.0, nullptr, nullptr, nullptr);
        ASSERT_EQ(r.size(), 204u);
        EXPECT_EQ(r[11], byte) << flagIn;
        EXPECT_EQ(r[10], 0);
    }
}

TEST_F(UserInfoRecord, OnlyADateAfter1900IsWritten) {
    struct Case {
        const char* name;
        double date;
        std::vector<uint8_t> bytes;  // offsets 64-67
    };
    // The year decides: 61.0 still lies in 1900 and leaves zeros, while 367.0, the first day of
    // 1901, is stored as 0x076D, 1, 1. A date that cannot be stored does not fail the call.
    const Case cases[] = {
        {"0.0 is 1899-12-30", 0.0, {0, 0, 0, 0}},         {"1900-03-01", 61.0, {0, 0, 0, 0}},
        {"1901-01-01", 367.0, {0x6D, 0x07, 1, 1}},        {"9999-12-31", 2958465.0, {0x0F, 0x27, 12, 31}},
        {"before the year 100", -700000.0, {0, 0, 0, 0}}, {"beyond 9999", 3000000.0, {0, 0, 0, 0}},
        {"not a number", std::nan(""), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> r = Written(5, 0, 0, c.date, nullptr, nullptr, nullptr);
        ASSERT_EQ(r.size(), 204u);
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 64, r.begin() + 68), c.bytes);
    }
}

TEST_F(UserInfoRecord, RoundTripGivesMidnightTheClippedTextsAndAnEmptyText2) {
    // The 0.75 is 18:00 and is lost on the way. The empty text2 shows that a read puts an empty
    // string over what the buffer held.
    std::vector<uint8_t> record = Written(9, 1, 0, k19750630 + 0.75, "ABCDEFGHIJKLMNOPQRST", "", "third text is long");
    ASSERT_EQ(Read(9, record), QZR_OK);
    EXPECT_EQ(option, 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(date, k19750630);
    EXPECT_STREQ(t1, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(t2, "");
    EXPECT_EQ(t2[0], '\0');
    EXPECT_STREQ(t3, "third text is l");
}

TEST_F(UserInfoRecord, ReadDateIsThatDayAtMidnightOrZero) {
    struct Case {
        uint16_t year;
        uint8_t month, day;
        double expected;
    };
    // A date the read cannot use gives 0.0 and no error, and so does the year 1900, which a write
    // leaves out too. In the last row 44988 is 2023-03-03.
    const Case cases[] = {
        {1975, 6, 30, k19750630},
        {2024, 2, 29, 45351.0},
        {1900, 6, 30, 0.0},
        {1975, 13, 1, 0.0},
        {1975, 0, 1, 0.0},
        {1975, 6, 32, 0.0},
        {0, 0, 0, 0.0},
        {10000, 1, 1, 0.0},
        // A day past the month's end rolls on, as the system's conversion does.
        {2023, 2, 31, 44988.0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r = Record(3);
        r[64] = static_cast<uint8_t>(c.year);
        r[65] = static_cast<uint8_t>(c.year >> 8);
        r[66] = c.month;
        r[67] = c.day;
        // Reset for each row, so that an expected 0.0 has to come from this read.
        date = -1.5;
        ASSERT_EQ(Read(3, r), QZR_OK);
        EXPECT_EQ(date, c.expected) << c.year << "-" << int(c.month) << "-" << int(c.day);
    }
}

TEST_F(UserInfoRecord, ReadRefusesAnotherUserABadMarkerAndAnOptionAbove1) {
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        int32_t expected;
        uint8_t option = 0;
    };
    // The record is user 3's. Byte 3 alone makes the number 0x80000003 and byte 9 alone makes the
    // marker 0x0101, so comparing only the low bytes would let those rows through.
    const Case cases[] = {
        {"another user", 0, 4, QZR_E_BAD_DATA},
        {"number's high byte", 3, 0x80, QZR_E_BAD_DATA},
        {"marker 0", 8, 0, QZR_E_BAD_DATA},
        {"marker 2", 8, 2, QZR_E_BAD_DATA},
        {"marker 0x0101", 9, 1, QZR_E_BAD_DATA},
        {"option 2", 10, 2, QZR_E_ARGUMENT},
        {"option 255", 10, 255, QZR_E_ARGUMENT},
        // The record's owner is checked before its option.
        {"another user with option 2", 0, 4, QZR_E_BAD_DATA, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> r = Record(3);
        // Gives the reply a text to copy, so that a text1 written before the checks are done would
        // show.
        r[68] = 'A';
        r[10] = c.option;
        // Comes after r[10] is set, so that the two option rows keep their own value.
        r[c.offset] = c.value;
        EXPECT_EQ(Read(3, r), c.expected);
        EXPECT_EQ(api::FindConnectedDevice(slot)->status.result, c.expected);
        EXPECT_EQ(option, -77);
        EXPECT_EQ(flag, -77);
        EXPECT_EQ(date, -1.5);
        EXPECT_STREQ(t1, "untouched");
        EXPECT_STREQ(t2, "untouched");
        EXPECT_STREQ(t3, "untouched");
    }
}

TEST_F(UserInfoRecord, ReadFlagIsTheInverseOfItsByte) {
    // Only a zero byte reads as 1. A flag of 7 is therefore written as 0 and comes back as 1.
    const std::pair<uint8_t, int32_t> cases[] = {{0, 1}, {1, 0}, {5, 0}};
    for (auto [byte, expected] : cases) {
        std::vector<uint8_t> r = Record(3);
        r[11] = byte;
        ASSERT_EQ(Read(3, r), QZR_OK);
        EXPECT_EQ(flag, expected) << int(byte);
    }
}

// A field without its NUL runs on into what follows, but never past the end
// of the record.
TEST_F(UserInfoRecord, TextsWithoutNulStopAtTheRecordsEnd) {
    std::vector<uint8_t> r = Record(3);
    // 16 characters take bytes 68-99 and leave no NUL, so the read runs on into the C at 100 and
    // stops at the zeros behind it. The same C is also the third text.
    PutUtf16(r, 68, u"BBBBBBBBBBBBBBBB");  // the whole field
    PutUtf16(r, 100, u"C");
    PutUtf16(r, 169, u"DDDDDDDDDDDDDDDDD");  // 17 characters to the end
    // Byte 203 has no second half, so the read has to stop after the 17 whole characters and drop
    // it.
    r[203] = 'E';                            // half a character
    ASSERT_EQ(Read(3, r), QZR_OK);
    EXPECT_STREQ(t1, "BBBBBBBBBBBBBBBBC");
    EXPECT_STREQ(t2, "DDDDDDDDDDDDDDDDD");
    EXPECT_STREQ(t3, "C");
}

// Whatever the code page, a lone surrogate has no 8-bit form.
TEST_F(UserInfoRecord, UnrepresentableCharactersBecomeTheDefaultCharacter) {
    std::vector<uint8_t> r = Record(3);
    PutUtf16(r, 68, u"a");
    // Bytes 00 D8 are the unit 0xD800, a high surrogate, and the b behind it is not the low half
    // it needs.
    r[70] = 0x00;
    r[71] = 0xD8;
    PutUtf16(r, 72, u"b");
    ASSERT_EQ(Read(3, r), QZR_OK);
    // The default character depends on the code page, so the expected one comes from the
    // platform's own conversion of U+FFFD.
    EXPECT_EQ(std::string(t1), "a" + platform::WideToAnsi(u"\ufffd", 1) + "b");
}

// The record's UTF-16 against the boundary's 8-bit text.
TEST_F(UserInfoRecord, TextsConvertBetweenUtf8AndUtf16) {
    if (!platform::kBoundaryTextIsUtf8) GTEST_SKIP() << "UTF-8 boundaries only";
    std::vector<uint8_t> w = Written(3, 0, 0, 0.0, "Zo\xc3\xab", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80!");
    std::vector<uint8_t> expected = Record(3);
    expected[11] = 1;
    PutUtf16(expected, 68, u"Zo\u00eb");
    PutUtf16(expected, 169, u"\u65e5\u672c");
    PutUtf16(expected, 100, u"\U0001F600!");  // a surrogate pair
    EXPECT_EQ(w, expected);
    ASSERT_EQ(Read(3, w), QZR_OK);
    EXPECT_STREQ(t1, "Zo\xc3\xab");
    EXPECT_STREQ(t2, "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_STREQ(t3, "\xf0\x9f\x98\x80!");
}

TEST_F(UserInfoRecord, InvalidUtf8FromTheHostBecomesReplacementCharacters) {
    if (!platform::kBoundaryTextIsUtf8) GTEST_SKIP() << "UTF-8 boundaries only";
    struct Case {
        const char* name;
        std::vector<char> host;  // with its NUL, and what may lie behind it
        std::u16string stored;
    };
    // A malformed sequence becomes one U+FFFD together with its continuation bytes: F4 90 80 80
    // gives one, not four. FF and FE start no sequence and give one each.
    const Case cases[] = {
        {"stray continuation and bad leads", {'\x80', 'a', '\xff', '\xfe', 'b', 0}, u"\ufffda\ufffd\ufffdb"},
        {"overlong slash", {'\xc0', '\xaf', 'c', 0}, u"\ufffdc"},
        {"encoded surrogate", {'\xed', '\xa0', '\x80', 0}, u"\ufffd"},
        {"beyond U+10FFFF", {'\xf4', '\x90', '\x80', '\x80', 0}, u"\ufffd"},
        // The continuation bytes behind the NUL are not the host's text.
        {"cut short at the NUL", {'x', '\xe6', '\x97', 0, '\xa5', 'y', 0}, u"x\ufffd"},
        {"lead byte last", {'z', '\xf0', 0, '\x9f', '\x98', '\x80', 0}, u"z\ufffd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> w = Written(3, 0, 0, 0.0, c.host.data(), nullptr, nullptr);
        std::vector<uint8_t> expected = Record(3);
        expected[11] = 1;
        PutUtf16(expected, 68, c.stored);
        EXPECT_EQ(w, expected);
    }
}

}  // namespace
}  // namespace qzr::test

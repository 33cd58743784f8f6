// The 15016-byte photo record: its bytes as written, what a read accepts, the
// photo of a log entry, refused writes and the hex text forms.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

// Runs the photo calls against a scripted terminal and checks both ends: the bytes a write (157)
// hands over, and what the host holds after a read (156 for a user's photo, 159 for a log
// entry's). A test scripts an answer, usually a record from PhotoRecord, makes the call on the
// slot the fixture connected, then looks at the recorded calls and at host, length and text. Those
// three start with marker values, so a write that should not have happened shows up. Recorded
// calls pile up, so a loop that inspects them clears them at the start of each case.
constexpr size_t kRecordSize = 15016;
// What the eight header bytes leave for the photo: 15016 - 8 = 15008.
constexpr int32_t kCapacity = 15008;

// A photo record for `number` whose length word says `length`; the data
// bytes that follow are `data`.
std::vector<uint8_t> PhotoRecord(int32_t number, uint16_t length, const std::vector<uint8_t>& data) {
    // The header is the number in bytes 0 to 3, the marker 1 in byte 4, a zero, and the length in
    // bytes 6 and 7, low byte first. `length` is not tied to data.size(), so a test can build a
    // record whose length word is false. The result is not padded to kRecordSize.
    std::vector<uint8_t> r(8, 0);
    std::vector<uint8_t> n = Le32(static_cast<uint32_t>(number));
    std::copy(n.begin(), n.end(), r.begin());
    r[4] = 1;
    r[6] = static_cast<uint8_t>(length);
    r[7] = static_cast<uint8_t>(length >> 8);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// Each byte is i * 7 + 1 cut to eight bits: 1, 8, 15 and so on, with index 36 giving 253 and index
// 37 giving 260 - 256 = 4. As 7 is odd, values repeat only after 256 bytes, so data shifted by a
// few places does not compare equal.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

class Photo : public LibraryTest {
protected:
    // The buffer is 16 bytes longer than the largest photo, so a copy that runs over lands in 0xEE
    // bytes that the tests compare.
    Photo() : slot(ConnectNet()) {
        host.assign(kCapacity + 16, 0xEE);
        std::strcpy(text, "untouched");
    }

    // Gives the bytes of the latest photo write, or an empty vector when there was none, so that a
    // comparison with a full record fails instead of reading from an empty list.
    std::vector<uint8_t> Written() {
        std::vector<Call> writes = terminal.CallsOf(Op::Write, 157);
        return writes.empty() ? std::vector<uint8_t>() : writes.back().written;
    }

    int32_t slot;
    std::vector<uint8_t> host;  // the host's photo buffer, with room to spare
    // No photo can have this length, so finding it afterwards means the call left the variable
    // alone.
    int32_t length = -77;
    char text[64];
    // The text calls get the address of this pointer, while the tests read `text`; the result
    // therefore has to be written through the pointer, not put in its place.
    char* textOut = text;
};

TEST_F(Photo, GoldenRecordsAsWritten) {
    struct Case {
        const char* name;
        int32_t number;
        std::vector<uint8_t> photo;
    };
    const Case cases[] = {
        {"five bytes", 0x00012345, {0xFF, 0xD8, 0x00, 0x10, 0xFE}},
        {"empty", 6, {}},
        {"the whole data area", -2, Pattern(kCapacity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.ClearCalls();
        // An empty photo is passed as a null pointer with length 0, which the call has to accept.
        const uint8_t* bytes = c.photo.empty() ? nullptr : c.photo.data();
        ASSERT_EQ(TQ_SetPhotoData(slot, c.number, bytes, static_cast<int32_t>(c.photo.size())), QZR_OK);
        std::vector<uint8_t> expected = PhotoRecord(c.number, static_cast<uint16_t>(c.photo.size()), c.photo);
        // A write is always the full 15016 bytes: five photo bytes are followed by 15003 zeros.
        expected.resize(kRecordSize, 0);
        EXPECT_EQ(Written(), expected);
    }
    // Calls are cleared only at the start of a case, so Written() still returns the record of the
    // last one, the full data area.
    EXPECT_EQ(Written()[6], 0xA0);  // 15008 = 0x3AA0
    EXPECT_EQ(Written()[7], 0x3A);
}

TEST_F(Photo, ReadCopiesOnlyTheStoredLength) {
    struct Case {
        const char* name;
        uint16_t length;
    };
    const Case cases[] = {{"empty", 0}, {"three bytes", 3}, {"the whole data area", kCapacity}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.assign(kCapacity + 16, 0xEE);
        // The data area beyond the length holds bytes that must not come along.
        terminal.ScriptOnce(Op::Read, 156, Answer::Data(PhotoRecord(8, c.length, Pattern(kCapacity))));
        ASSERT_EQ(TQ_GetPhotoData(slot, 8, host.data(), &length), QZR_OK);
        EXPECT_EQ(length, c.length);
        std::vector<uint8_t> expected = Pattern(c.length);
        // Past the stored length the host's bytes must still be 0xEE; even the full photo leaves
        // the last 16 untouched.
        expected.resize(host.size(), 0xEE);
        EXPECT_EQ(host, expected);
    }
    // The length pointer may be null; the marker is not checked.
    std::vector<uint8_t> r = PhotoRecord(8, 2, {5, 6});
    r[4] = 9;
    terminal.ScriptOnce(Op::Read, 156, Answer::Data(r));
    EXPECT_EQ(TQ_GetPhotoData(slot, 8, host.data(), nullptr), QZR_OK);
    EXPECT_EQ(host[0], 5);
    EXPECT_EQ(host[1], 6);
}

TEST_F(Photo, ReadRefusesAnotherUserAndALengthBeyondTheDataArea) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    // 15009 is the first length too many, as the test above reads 15008 with success. 65535 would
    // be -1 as a signed 16-bit number and so pass a check for the upper limit alone.
    const Case cases[] = {
        {"another user", PhotoRecord(9, 3, {1, 2, 3})},
        {"length 15009", PhotoRecord(8, kCapacity + 1, Pattern(kCapacity))},
        {"length 65535", PhotoRecord(8, 0xFFFF, Pattern(kCapacity))},
    };
    for (bool forLog : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (forLog ? " (log)" : ""));
            terminal.ScriptOnce(Op::Read, forLog ? 159 : 156, Answer::Data(c.record));
            int32_t r = forLog ? TQ_GetPhotoDataforLog(slot, 8, 2024, 1, 2, 3, 4, 5, host.data(), &length)
                               : TQ_GetPhotoData(slot, 8, host.data(), &length);
            EXPECT_EQ(r, QZR_E_BAD_DATA);
            // The code returned is also kept in the device's status.
            EXPECT_EQ(api::FindConnectedDevice(slot)->status.result, QZR_E_BAD_DATA);
            EXPECT_EQ(length, -77);
            // ASSERT stops at the first changed byte; EXPECT could report up to 15024 failures.
            for (uint8_t b : host) ASSERT_EQ(b, 0xEE);
            // The first call used up the answer scripted once, so the text form needs its own.
            terminal.ScriptOnce(Op::Read, forLog ? 159 : 156, Answer::Data(c.record));
            EXPECT_EQ(forLog ? TQ_GetPhotoDataforLogWithString(slot, 8, 2024, 1, 2, 3, 4, 5, &textOut)
                             : TQ_GetPhotoDataWithString(slot, 8, &textOut),
                      QZR_E_BAD_DATA);
            EXPECT_STREQ(text, "untouched");
        }
    }
}

TEST_F(Photo, NullBufferIsRefusedAfterTheRead) {
    terminal.Script(Op::Read, 156, Answer::Data(PhotoRecord(8, 1, {1})));
    terminal.Script(Op::Read, 159, Answer::Data(PhotoRecord(8, 1, {1})));
    EXPECT_EQ(TQ_GetPhotoData(slot, 8, nullptr, &length), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_GetPhotoDataforLog(slot, 8, 2024, 1, 2, 3, 4, 5, nullptr, &length), QZR_E_ARGUMENT);
    // One recorded read for each command shows that the terminal was asked before the null buffer
    // was refused.
    EXPECT_EQ(terminal.CallsOf(Op::Read, 156).size(), 1u);
    EXPECT_EQ(terminal.CallsOf(Op::Read, 159).size(), 1u);
    EXPECT_EQ(length, -77);
    // The missing buffer is found out before the record's owner.
    terminal.Script(Op::Read, 156, Answer::Data(PhotoRecord(9, 1, {1})));
    // With a buffer this record gives QZR_E_BAD_DATA, as the test above shows, so QZR_E_ARGUMENT
    // settles which check comes first.
    EXPECT_EQ(TQ_GetPhotoData(slot, 8, nullptr, &length), QZR_E_ARGUMENT);
}

TEST_F(Photo, LogPhotoRequestWords) {
    struct Case {
        int32_t number, second;
        uint32_t param;
        int32_t year, month, day, hour, minute;
        // The date packed into one word, from the lowest bit: year in 12 bits, month in 4, day in
        // 5, hour in 5, minute in 6. For 2024-05-06 07:08, 0x7E8 is the year, the next digit 5 the
        // month, and 0x20E6 above them holds day 6, hour 7 and minute 8.
        uint32_t reply2;
    };
    // The parameter is the number shifted left by 16 and OR-ed with the second: 7 and 30 give
    // 0x70000 | 0x1E = 0x7001E. A second of -1 sets all 32 bits and hides the number; adding
    // instead would give 0x0000FFFF.
    const Case cases[] = {
        {7, 30, 0x7001E, 2009, 3, 15, 8, 45, 3037673433u},
        {7, 8, 0x70008, 2024, 5, 6, 7, 8, 0x20E657E8u},
        // The number's upper half falls off; the second is not masked.
        {0x12345, 3, 0x23450003, 2024, 5, 6, 7, 8, 0x20E657E8u},
        {1, -1, 0xFFFFFFFFu, 2024, 5, 6, 7, 8, 0x20E657E8u},
        {-1, 0, 0xFFFF0000u, 2024, 5, 6, 7, 8, 0x20E657E8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        terminal.ClearCalls();
        // The record answers with the full number, not the shifted one.
        terminal.ScriptOnce(Op::Read, 159, Answer::Data(PhotoRecord(c.number, 2, {0xAB, 0xCD})));
        ASSERT_EQ(TQ_GetPhotoDataforLog(slot, c.number, c.year, c.month, c.day, c.hour, c.minute, c.second, host.data(),
                                        &length),
                  QZR_OK);
        std::vector<Call> calls = terminal.CallsOf(Op::Read, 159);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].param, c.param);
        EXPECT_EQ(calls[0].reply2In, c.reply2);
        EXPECT_EQ(length, 2);
        EXPECT_EQ(host[1], 0xCD);
    }
}

// Unlike the user-info calls, the photo calls take user 0 to the terminal.
TEST_F(Photo, UserZeroGoesToTheTerminal) {
    // The records name user 0 as their owner, so the owner check passes and the results show only
    // whether 0 is let through.
    terminal.Script(Op::Read, 156, Answer::Data(PhotoRecord(0, 1, {5})));
    terminal.Script(Op::Read, 159, Answer::Data(PhotoRecord(0, 1, {5})));
    const uint8_t photo[1] = {5};
    EXPECT_EQ(TQ_GetPhotoData(slot, 0, host.data(), &length), QZR_OK);
    EXPECT_EQ(TQ_GetPhotoDataforLog(slot, 0, 2024, 1, 2, 3, 4, 5, host.data(), &length), QZR_OK);
    EXPECT_EQ(TQ_SetPhotoData(slot, 0, photo, 1), QZR_OK);
    EXPECT_EQ(terminal.CallsOf(Op::Read, 156).size(), 1u);
    EXPECT_EQ(terminal.CallsOf(Op::Read, 159).size(), 1u);
    EXPECT_EQ(terminal.CallsOf(Op::Write, 157).size(), 1u);
}

TEST_F(Photo, RefusedWritesMapTheTerminalsErrorNumber) {
    struct Case {
        const char* name;
        int32_t transport;
        std::optional<uint32_t> reply2;  // none: the terminal leaves it alone
        int32_t expected;
    };
    // Only transport code -6 makes the reply word count. The last row carries reply 3 with a
    // timeout and must stay a timeout, not turn into QZR_E_ARGUMENT.
    const Case cases[] = {
        {"error 1", -6, 1u, QZR_E_DEVICE_1},
        {"error 2", -6, 2u, QZR_E_DEVICE_2},
        {"error 3", -6, 3u, QZR_E_ARGUMENT},
        {"error 4", -6, 4u, QZR_E_DEVICE},
        {"error 6", -6, 6u, QZR_E_DEVICE_6},
        {"error 9", -6, 9u, QZR_E_DEVICE_9},
        {"no error number", -6, std::nullopt, QZR_E_DEVICE},
        {"other failures are not mapped", QZR_E_TIMEOUT, 3u, QZR_E_TIMEOUT},
    };
    const uint8_t photo[2] = {1, 2};
    for (bool asText : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asText ? " (text)" : ""));
            // A stale reply word from the call before must not be taken for
            // the terminal's answer.
            api::FindConnectedDevice(slot)->reply2 = 6;
            Answer a = Answer::Code(c.transport);
            a.reply2 = c.reply2;
            terminal.ScriptOnce(Op::Write, 157, a);
            int32_t r = asText ? TQ_SetPhotoDataWithString(slot, 8, "01 02") : TQ_SetPhotoData(slot, 8, photo, 2);
            EXPECT_EQ(r, c.expected);
            EXPECT_EQ(api::FindConnectedDevice(slot)->status.result, c.expected);
        }
    }
}

TEST_F(Photo, HexTextForms) {
    // Four data bytes but a length of 3: the 0x77 must not appear in the text.
    terminal.ScriptOnce(Op::Read, 156, Answer::Data(PhotoRecord(8, 3, {0x01, 0xAB, 0x00, 0x77})));
    ASSERT_EQ(TQ_GetPhotoDataWithString(slot, 8, &textOut), QZR_OK);
    EXPECT_STREQ(text, "01 ab 00");
    terminal.ScriptOnce(Op::Read, 159, Answer::Data(PhotoRecord(8, 1, {0xFF})));
    ASSERT_EQ(TQ_GetPhotoDataforLogWithString(slot, 8, 2009, 3, 15, 8, 45, 30, &textOut), QZR_OK);
    EXPECT_STREQ(text, "ff");
    // An empty photo is a success with an empty text.
    terminal.ScriptOnce(Op::Read, 156, Answer::Data(PhotoRecord(8, 0, {0x55})));
    ASSERT_EQ(TQ_GetPhotoDataWithString(slot, 8, &textOut), QZR_OK);
    EXPECT_EQ(text[0], '\0');

    // Whatever the text holds becomes the photo, its count the length.
    struct Case {
        const char* text;
        std::vector<uint8_t> photo;
    };
    // Upper and lower case digits both count, a lone digit makes a byte of its own, and a text
    // without hex digits gives an empty photo, not an error.
    const Case cases[] = {{"01 AB ff", {0x01, 0xAB, 0xFF}}, {"", {}}, {"zz -- qq", {}}, {"1 2 3", {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        terminal.ClearCalls();
        ASSERT_EQ(TQ_SetPhotoDataWithString(slot, 8, c.text), QZR_OK);
        std::vector<uint8_t> expected = PhotoRecord(8, static_cast<uint16_t>(c.photo.size()), c.photo);
        expected.resize(kRecordSize, 0);
        EXPECT_EQ(Written(), expected);
    }
    // A text of exactly one full photo is taken whole.
    std::string full;
    // Without separators the digits are taken in pairs, so 30016 characters make 15008 bytes.
    for (int i = 0; i < kCapacity; ++i) full += "5a";
    terminal.ClearCalls();
    ASSERT_EQ(TQ_SetPhotoDataWithString(slot, 8, full.c_str()), QZR_OK);
    std::vector<uint8_t> w = Written();
    ASSERT_EQ(w.size(), kRecordSize);
    EXPECT_EQ(w[6] | (w[7] << 8), kCapacity);
    // The last byte of the record belongs to the photo; nothing is cut off or padded.
    EXPECT_EQ(w[kRecordSize - 1], 0x5A);
}

}  // namespace
}  // namespace qzr::test

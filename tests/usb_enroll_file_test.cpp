// Building an enrollment table by sets, writing it as a file, and reading
// that file back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api/globals.h"
#include "device/attend_device.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"
#include "usb_enroll_support.h"

namespace qzr::test {
namespace {

// Drives the enrollment exports on slot 0 through a full round: sets build a table in the offline
// device's download buffer, a write turns that table into a file and releases it, a read loads the
// file, and gets walk the entries until QZR_E_NO_MORE. The tests compare file bytes and entries
// with values worked out by hand, and look at what is left after a refusal. Order matters: a
// successful write or a finished walk ends the table, so another pass needs new sets or another
// read.
class EnrollFileWrite : public LibraryTest {
protected:
    // Calls made with slot 0 leave their result, counts and buffer in this object, so tests can
    // look at state the exports do not return.
    CAttendDevice& Offline() { return api::OfflineDevice(); }
    TempDir dir;
};

TEST_F(EnrollFileWrite, SetsComeBackFromTheFileInOrder) {
    const int32_t A = 501, B = 502;
    std::vector<uint8_t> t0 = EnrollBlock(816, A, 1, 0x30), t2 = EnrollBlock(816, A, 1, 0x32);
    std::vector<uint8_t> big = EnrollBlock(17520, B, 0x2001, 0x42);
    // The sets come out of order on purpose: 2, then another user's 12, then 11 and 0. The walk
    // below must give users in the order they were first set, and each user's backups in ascending
    // order.
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, A, 2, t2.data(), 0, "Ann"), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, B, 12, big.data(), 0, "Bob"), QZR_OK);
    // From here on A exists, so a null user text is accepted; the entry keeps the text "Ann" from
    // the first set.
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, A, 11, nullptr, -77, nullptr), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollDataWithString(0, A, 0, "30 30 30 30 01 00 09 00 30", nullptr), QZR_OK);
    // A directory gets the default name.
    std::filesystem::create_directory(dir.path() / "disk");
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, dir.File("disk").c_str()), QZR_OK);
    std::string file = (dir.path() / "disk" / "QZRUser.dat").string();
    // The user count takes 4 bytes and each user a 232-byte header followed by its blocks. A's
    // value for backup 11 lies in the header, so A adds two templates: 4 + 1864 + 17752 = 19620.
    EXPECT_EQ(ReadAll(file).size(), 4 + (232 + 2 * 816) + (232 + 17520u));
    EXPECT_EQ(TempDir::EntriesOf(dir.path() / "disk"), std::vector<std::string>{"QZRUser.dat"});
    // The write released the table.
    EXPECT_EQ(TQ_USBWriteAllEnrollDataToFile(0, dir.File("again.dat").c_str()), QZR_E_EMPTY);

    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, file.c_str()), QZR_OK);
    int32_t count = 0;
    ASSERT_EQ(TQ_USBReadAllEnrollDataCount(0, &count), QZR_OK);
    // Entries are counted, not users: 0, 2 and 11 for A, and 12 for B.
    EXPECT_EQ(count, 4);
    // The file carries templates counted from 1; the text gave 30 30 30 30
    // as the block's start, which the set replaced with the user.
    std::vector<uint8_t> t0File(816), t2File = t2;
    // 501 is 0x1F5, stored low byte first. The kind word 1 follows, then the index word, where the
    // set replaced the text's 9 with 1; the ninth byte 0x30 is kept and the rest stays zero.
    std::vector<uint8_t> head = {0xF5, 0x01, 0, 0, 1, 0, 1, 0, 0x30};
    std::copy(head.begin(), head.end(), t0File.begin());
    // The index word at offset 6 is the backup number plus one, so template 2 carries 3.
    Put16(t2File, 6, 3);
    const struct {
        int32_t enrollNumber, backupNumber;
        std::vector<uint8_t> data;
        int32_t value;
        const char* userText;
    } expected[] = {
        {A, 0, t0File, 0, "Ann"}, {A, 2, t2File, 0, "Ann"}, {A, 11, {}, -77, "Ann"}, {B, 12, big, 0, "Bob"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.backupNumber);
        // 17520 bytes hold the largest block, so one buffer serves whichever kind of entry comes
        // next.
        std::vector<uint8_t> data(17520);
        int32_t number = 0, backup = -1, value = 0;
        char text[32];
        char* userText = text;
        ASSERT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userText), QZR_OK);
        EXPECT_EQ(number, e.enrollNumber);
        EXPECT_EQ(backup, e.backupNumber);
        EXPECT_STREQ(text, e.userText);
        // A value entry has no block to compare. For the others just the block's own length is
        // compared, since a template fills no more than 816 bytes of the buffer.
        if (e.data.empty())
            EXPECT_EQ(value, e.value);
        else
            EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), data.begin()));
    }
    char text[32];
    char* userText = text;
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, nullptr, nullptr, nullptr, nullptr, &userText), QZR_E_NO_MORE);
    // The get that reports the end also releases the download buffer; the repeated call after it
    // must give the same code without a table.
    EXPECT_EQ(Offline().downloadBuffer.data(), nullptr);
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, nullptr, nullptr, nullptr, nullptr, &userText), QZR_E_NO_MORE);

    // The text form hands out the same entries, and each call the next.
    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, file.c_str()), QZR_OK);
    // Each byte becomes two hex digits and a separator, with the terminator in place of the last
    // separator: 17520 * 3 = 52560.
    std::vector<char> data(52560), user(32);
    char* dataOut = data.data();
    char* userOut = user.data();
    // A template gives 816 * 3 - 1 = 2447 characters and backup 12 gives 17520 * 3 - 1 = 52559.
    // Backup 11 gives 3, the length of "-77".
    const std::pair<int32_t, size_t> lengths[] = {{0, 2447}, {2, 2447}, {11, 3}, {12, 52559}};
    for (auto [backupNumber, length] : lengths) {
        int32_t number = 0, backup = -1;
        ASSERT_EQ(TQ_USBGetOneEnrollDataWithString(0, &number, &backup, &dataOut, &userOut), QZR_OK);
        EXPECT_EQ(backup, backupNumber);
        EXPECT_EQ(std::string(data.data()).size(), length);
    }
    // The last five characters are the final two bytes of the block, both 0x42, which shows that
    // the text was not cut short.
    EXPECT_STREQ(data.data() + 52559 - 5, "42 42");
    EXPECT_STREQ(user.data(), "Bob");
    int32_t backup = 0;
    EXPECT_EQ(TQ_USBGetOneEnrollDataWithString(0, nullptr, &backup, &dataOut, &userOut), QZR_E_NO_MORE);
}

// A user's text comes back as the host gave it, whether plain ASCII or not,
// from both forms of the walk.
TEST_F(EnrollFileWrite, UserTextsComeBackAsGiven) {
    // The accented name is made from wide characters at run time, so its bytes fit the code page
    // in use instead of the encoding of this source.
    const std::string plain = "Ann 7", accented = platform::WideToAnsi(u"Zo\u00eb", 3);
    std::vector<uint8_t> t0 = EnrollBlock(816, 601, 1, 0x30), t1 = EnrollBlock(816, 602, 1, 0x31);
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, 601, 0, t0.data(), 0, plain.c_str()), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, 602, 0, t1.data(), 0, accented.c_str()), QZR_OK);
    const std::string file = dir.File("names.dat");
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, file.c_str()), QZR_OK);
    for (bool withString : {false, true}) {
        SCOPED_TRACE(withString);
        // The first pass uses up the table, so the file is read again before the second form walks
        // it.
        ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, file.c_str()), QZR_OK);
        for (const std::string& name : {plain, accented}) {
            std::vector<uint8_t> data(17520);
            // The '#' filling makes a text that was never written differ from the expected name.
            std::vector<char> hex(52560), user(32, '#');
            char* hexOut = hex.data();
            char* userOut = user.data();
            int32_t number = 0, backup = -1, value = 0;
            ASSERT_EQ(withString ? TQ_USBGetOneEnrollDataWithString(0, &number, &backup, &hexOut, &userOut)
                                 : TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userOut),
                      QZR_OK);
            EXPECT_EQ(std::string(user.data()), name);
        }
    }
}

// A template takes at most 816 bytes from its text, backup 12 at most 17520.
TEST_F(EnrollFileWrite, SetsFromTextTakeTheirBlocksSize) {
    // Builds hex digits without separators. Byte i is i modulo 256, except that bytes 0 to 3 hold
    // the owner and bytes 4 and 5 the kind, low byte first: pairs(900, 6, 1) starts 06 00 00 00 01
    // 00 06 07.
    auto pairs = [](int count, int32_t owner, uint16_t kind) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            uint8_t b = static_cast<uint8_t>(i);
            if (i < 4) b = static_cast<uint8_t>(owner >> (8 * i));
            if (i == 4 || i == 5) b = static_cast<uint8_t>(kind >> (8 * (i - 4)));
            // The high half of the byte is written first, so 0x2c becomes "2c".
            text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        }
        return text;
    };
    // 900 bytes are 84 more than a template takes, and 17521 are one more than backup 12 takes.
    // Both sets still succeed; the surplus is dropped.
    ASSERT_EQ(TQ_USBSetOneEnrollDataWithString(0, 6, 1, pairs(900, 6, 1).c_str(), "t"), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollDataWithString(0, 6, 12, pairs(17521, 6, 0x2001).c_str(), "t"), QZR_OK);
    std::string path = dir.File("text.dat");
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), QZR_OK);
    EXPECT_EQ(ReadAll(path).size(), 4 + 232 + 816 + 17520u);
    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK);
    std::vector<uint8_t> data(17520);
    char text[16];
    char* userText = text;
    int32_t number = 0, backup = -1, value = 0;
    for (auto [expectedBackup, size] : {std::pair<int32_t, size_t>{1, 816}, {12, 17520}}) {
        ASSERT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userText), QZR_OK);
        EXPECT_EQ(backup, expectedBackup);
        // The first eight bytes hold user, kind and index word and do not follow the pattern. From
        // there byte i must be i modulo 256, for example 44 at 300.
        for (size_t i = 8; i < size; ++i) ASSERT_EQ(data[i], static_cast<uint8_t>(i)) << backup << " " << i;
    }
}

TEST_F(EnrollFileWrite, TheBytesOfAWrittenFile) {
    // Four different bytes, so that a wrong byte order would show in the file.
    const int32_t user = 0x0A0B0C0D;
    // The set puts the user and the index word into the template; the
    // backup-12 block keeps its own start.
    std::vector<uint8_t> t0 = EnrollBlock(816, 1, 1, 0xA0, 0x7777), t3 = EnrollBlock(816, user, 1, 0xA3);
    std::vector<uint8_t> big = EnrollBlock(17520, user, 0x2001, 0xBC);
    // Set in the order 3, 12, 0, 10, while the file must hold template 0, template 3 and then
    // backup 12.
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, user, 3, t3.data(), 0, "Zed"), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, user, 12, big.data(), 0, nullptr), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, user, 0, t0.data(), 0, nullptr), QZR_OK);
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, user, 10, nullptr, 0x01020304, nullptr), QZR_OK);
    std::string path = dir.File("golden.dat");
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), QZR_OK);

    // Starts as zeros, so whatever the fields below do not name must be zero in the file too.
    std::vector<uint8_t> expected(4 + 232);
    // Positions count from the start of the file, but the block offsets stored in the header count
    // from the user's header: 232, then 232 + 816 = 1048, then 1048 + 816 = 1864. The block size
    // is the header plus its blocks: 232 + 1632 + 17520 = 19384.
    const std::pair<size_t, std::vector<uint8_t>> fields[] = {
        {0, {1, 0, 0, 0}},                        // one user
        {4 + 0, {1, 0}},                          // header mark
        {4 + 2, {0xB8, 0x4B}},                    // block size 19384
        {4 + 4, {1, 0, 0, 0}},                    // ordinal
        {4 + 8, {0x30, 0x03, 0x70, 0x44}},        // template size 816, backup-12 size 17520
        {4 + 12, {0x0D, 0x0C, 0x0B, 0x0A}},       // enrollNumber
        {4 + 12 + 4, {1, 0, 0, 0, 1, 0}},         // made by the library
        {4 + 12 + 12, {4, 3, 2, 1}},              // backup 10
        {4 + 12 + 20, {0x48, 0x07, 0, 0}},        // backup 12 at 1864
        {4 + 12 + 24, {0xE8, 0, 0, 0}},           // template 0 at 232
        {4 + 12 + 36, {0x18, 0x04, 0, 0}},        // template 3 at 1048
        {4 + 12 + 68, {'Z', 0, 'e', 0, 'd', 0}},  // user text
        {4 + 12 + 132, {1}},
    };
    for (const auto& [at, bytes] : fields) std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    // t0 was built for user 1 with index word 0x7777, so matching the file proves that the set
    // overwrote both.
    Put32(t0, 0, user);
    Put16(t0, 6, 1);
    Put16(t3, 6, 4);
    for (const auto* block : {&t0, &t3, &big}) expected.insert(expected.end(), block->begin(), block->end());
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(EnrollFileWrite, SetsThatAreRefusedOrLeaveABackupAbsent) {
    // These blocks differ from a good one in a single respect: the kind word, the leading user
    // number, or the template kind used for backup 12.
    std::vector<uint8_t> good = EnrollBlock(816, 5, 1, 1), kind2 = EnrollBlock(816, 5, 2, 1),
                         zero = EnrollBlock(816, 0, 1, 1), big1 = EnrollBlock(17520, 5, 1, 1);
    const struct {
        const char* name;
        int32_t enrollNumber, backupNumber;
        const uint8_t* data;
        int32_t value;
        const char* userText;
        int32_t result;
    } sets[] = {
        {"backup 13", 5, 13, good.data(), 0, "u", QZR_E_ARGUMENT},
        {"backup -1", 5, -1, good.data(), 0, "u", QZR_E_ARGUMENT},
        {"user 0", 0, 1, good.data(), 0, "u", QZR_E_ARGUMENT},
        {"a new user with 7 bytes of text", 5, 1, good.data(), 0, "1234567", QZR_E_ARGUMENT},
        {"a new user without text", 5, 1, good.data(), 0, nullptr, QZR_E_ARGUMENT},
        {"template 6", 5, 6, good.data(), 0, "123456", QZR_OK},
        // For a user that exists the text is not looked at.
        {"template 4", 5, 4, good.data(), 0, "1234567", QZR_OK},
        {"template 4 again with kind 2", 5, 4, kind2.data(), 0, nullptr, QZR_OK},
        {"template 5 starting with 0", 5, 5, zero.data(), 0, nullptr, QZR_OK},
        {"backup 12 with the template kind", 5, 12, big1.data(), 0, nullptr, QZR_OK},
        {"backup 10 set to 0", 5, 10, nullptr, 0, nullptr, QZR_OK},
        {"template without data", 5, 7, nullptr, 0, nullptr, QZR_E_ARGUMENT},
        {"backup 12 without data", 5, 12, nullptr, 0, nullptr, QZR_E_ARGUMENT},
    };
    {
        // The first set needs memory for the table. When that fails no table may be marked as
        // ready, and the rows below must still be able to start one.
        RefuseAllocations refuse;
        EXPECT_EQ(TQ_USBSetOneEnrollData(0, 5, 6, good.data(), 0, "u"), QZR_E_NO_MEMORY);
    }
    EXPECT_EQ(Offline().status.usbTableReady, 0);
    // The rows share one table and depend on their order: "template 6" creates user 5, and the
    // rows after it rely on that user to pass without a valid text.
    for (const auto& s : sets) {
        EXPECT_EQ(TQ_USBSetOneEnrollData(0, s.enrollNumber, s.backupNumber, s.data, s.value, s.userText), s.result)
            << s.name;
        EXPECT_EQ(Offline().status.result, s.result) << s.name;
    }
    EXPECT_EQ(TQ_USBSetOneEnrollDataWithString(0, 5, 13, "00", nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBSetOneEnrollDataWithString(0, 5, 1, nullptr, nullptr), QZR_E_ARGUMENT);
    // The refused sets added no user; user 5 is the single one.
    EXPECT_EQ(Offline().status.usbUserCount, 1);
    std::string path = dir.File("absent.dat");
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), QZR_OK);
    // Only template 6 made it into the file.
    std::vector<uint8_t> file = ReadAll(path);
    // One header and one block: template 4, first stored with kind 1, is gone after the set with
    // kind 2, although that set returned QZR_OK. Template 5 and backup 12 were also accepted but
    // left out.
    ASSERT_EQ(file.size(), 4 + 232 + 816u);
    // The template offsets are 4 bytes each from position 24 of the user data, so template 6 is at
    // 24 + 24. Its block is the first one and starts right after the header, at 232.
    EXPECT_EQ(file[4 + 12 + 24 + 4 * 6], 232);
    // The text is stored in 2-byte units, so the sixth character is at + 10 and the unit at + 12
    // must be empty.
    EXPECT_EQ(file[4 + 12 + 68], '1');
    EXPECT_EQ(file[4 + 12 + 68 + 10], '6');
    EXPECT_EQ(file[4 + 12 + 68 + 12], 0);  // at most 6 units
}

TEST_F(EnrollFileWrite, TheTableHoldsTenThousandUsers) {
    // Numbers far apart and close together, in no order.
    auto number = [](int32_t i) { return i % 2 ? i * 16384 + 1 : 200000000 - i; };
    for (int32_t i = 1; i <= 10000; ++i) ASSERT_EQ(TQ_USBSetOneEnrollData(0, number(i), 10, nullptr, i, "u"), QZR_OK);
    // 7 is below the smallest number used, so this would be user 10001, which no longer fits.
    EXPECT_EQ(TQ_USBSetOneEnrollData(0, 7, 10, nullptr, 1, "u"), QZR_E_NO_MORE);
    // Users that exist are found, and still take sets.
    for (int32_t i : {1, 2, 5000, 9999, 10000})
        EXPECT_EQ(TQ_USBSetOneEnrollData(0, number(i), 11, nullptr, -i, nullptr), QZR_OK) << i;
    EXPECT_EQ(Offline().status.usbUserCount, 10000);
    std::string path = dir.File("full.dat");
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), QZR_OK);
    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK);
    int32_t count = 0;
    TQ_USBReadAllEnrollDataCount(0, &count);
    // One entry for each of the 10000 users, plus the five that also got backup 11.
    EXPECT_EQ(count, 10005);
    char text[32];
    char* userText = text;
    for (int32_t i = 1; i <= 10000; ++i) {
        int32_t enrollNumber = 0, backup = -1, value = 0;
        ASSERT_EQ(TQ_USBGetOneEnrollData(0, &enrollNumber, &backup, nullptr, &value, &userText), QZR_OK);
        ASSERT_EQ(enrollNumber, number(i));
        ASSERT_EQ(value, i);
        // These five users have a second entry. It is taken here, so that the next round of the
        // loop starts at the next user.
        if (backup == 10 && (i == 1 || i == 2 || i == 5000 || i == 9999 || i == 10000)) {
            ASSERT_EQ(TQ_USBGetOneEnrollData(0, &enrollNumber, &backup, nullptr, &value, &userText), QZR_OK);
            EXPECT_EQ(backup, 11);
            EXPECT_EQ(value, -i);
        }
    }
}

TEST_F(EnrollFileWrite, AFailedWriteKeepsTheTableAndAnyTarget) {
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, dir.File("none.dat").c_str()), QZR_E_EMPTY);
    EXPECT_TRUE(dir.Entries().empty());
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, 3, 11, nullptr, 33, "c"), QZR_OK);
    // No such directory; then a target that cannot be replaced.
    EXPECT_EQ(TQ_USBWriteAllEnrollDataToFile(0, dir.File("no/such.dat").c_str()), QZR_E_ARGUMENT);
    // A name with a dot is used as it stands, so this directory is itself the target and gets no
    // default file name. The file inside keeps it from being empty.
    std::filesystem::create_directory(dir.path() / "taken.dat");
    WriteAll((dir.path() / "taken.dat" / "inside").string(), {7});
    EXPECT_EQ(TQ_USBWriteAllEnrollDataToFile(0, dir.File("taken.dat").c_str()), QZR_E_ARGUMENT);
    // The failed attempts leave no partial or temporary file behind.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.dat"});
    EXPECT_EQ(ReadAll((dir.path() / "taken.dat" / "inside").string()), std::vector<uint8_t>{7});
    // A target that another opener holds is not replaced under it.
    std::string held = dir.File("held.dat");
    WriteAll(held, {1, 2, 3});
    platform::FileHandle holder = platform::OpenForRead(held.c_str());
    ASSERT_NE(holder, platform::kNoFile);
    EXPECT_EQ(TQ_USBWriteAllEnrollDataToFile(0, held.c_str()), QZR_E_ARGUMENT);
    // The handle is closed before the contents are compared, and the file must still hold its
    // three old bytes.
    platform::CloseFile(holder);
    EXPECT_EQ(ReadAll(held), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"held.dat", "taken.dat"}));
    // The table is still there for another path, and replaces an old file.
    std::string path = dir.File("users.dat");
    // The old file is much longer than the new one of 236 bytes, so a leftover tail would show in
    // the size.
    WriteAll(path, std::vector<uint8_t>(100000, 0xEE));
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), QZR_OK);
    EXPECT_EQ(ReadAll(path).size(), 4 + 232u);
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST_F(EnrollFileWrite, ABuiltTableEndsWhenItsBufferIsTakenOver) {
    std::string read = dir.File("read.dat"), out = dir.File("out.dat");
    FileUser u;
    u.enrollNumber = 70;
    u.value10 = 1;
    WriteAll(read, EnrollFile(1, {u}));
    // Each case takes the download buffer away from a half-built table in its own way; the table
    // must then count as gone.
    const struct {
        const char* name;
        std::function<void()> takeOver;
    } cases[] = {
        {"a log download", [&] { Offline().AllocDownloadBuffer(64, BufferKind::GeneralLog); }},
        {"a released buffer", [&] { Offline().FreeDownloadBuffer(); }},
        {"a file read", [&] { ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, read.c_str()), QZR_OK); }},
        {"a read that fails", [&] { TQ_USBReadAllEnrollDataFromFile(0, dir.File("missing.dat").c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TQ_USBSetOneEnrollData(0, 1, 10, nullptr, 1, "a"), QZR_OK);
        c.takeOver();
        // Marks whatever buffer is there after the takeover, to show that the refused write leaves
        // it alone.
        BufferMark other = Offline().downloadBuffer.mark();
        EXPECT_EQ(TQ_USBWriteAllEnrollDataToFile(0, out.c_str()), QZR_E_EMPTY);
        EXPECT_FALSE(std::filesystem::exists(out));
        if (Offline().downloadBuffer.data()) {
            EXPECT_TRUE(Offline().downloadBuffer.Holds(other));
        }
        // The next set starts a new table.
        ASSERT_EQ(TQ_USBSetOneEnrollData(0, 2, 10, nullptr, 2, "b"), QZR_OK);
        ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, out.c_str()), QZR_OK);
        std::vector<uint8_t> file = ReadAll(out);
        ASSERT_EQ(file.size(), 4 + 232u);
        // One user with number 2: nothing of user 1 from the abandoned table was carried over.
        EXPECT_EQ(file[0], 1);
        EXPECT_EQ(file[4 + 12], 2);
        // The next case expects that no output file exists after its refused write.
        std::filesystem::remove(out);
    }
}

}  // namespace
}  // namespace qzr::test

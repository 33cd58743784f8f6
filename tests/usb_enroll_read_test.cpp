// Reading enrollment files, good and bad, and walking what was read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"
#include "usb_enroll_support.h"
#include "usbfile/usb_enroll_format.h"

namespace qzr::test {
namespace {

// Feeds made-up enrollment files to the read export and compares its code, the entry count and the
// walk that follows with the expected outcome. Most tests go through the exports and then look at
// the device's status and download buffer, because a failed read and a buffer taken over must each
// leave a definite state. WalkAll collects entries as this type until a get returns something
// other than QZR_OK. The last test calls the reader directly, with a memory source and its own
// allocator, and cuts one file at each length.
struct Entry {
    int32_t enrollNumber, backupNumber;
    bool operator==(const Entry& o) const { return enrollNumber == o.enrollNumber && backupNumber == o.backupNumber; }
};

class EnrollFileRead : public LibraryTest {
protected:
    // Collects the entries and hands back the code that ended the walk through last, so a test can
    // tell a finished table from a missing one.
    std::vector<Entry> WalkAll(int32_t slot, int32_t* last) {
        std::vector<Entry> entries;
        std::vector<uint8_t> data(17520);
        char text[32];
        char* userText = text;
        // The limit stops a walk that would never end. In that case last stays QZR_OK and differs
        // from the end codes the tests expect.
        for (int guard = 0; guard < 100; ++guard) {
            Entry e{0, -1};
            int32_t value = 0;
            *last = TQ_USBGetOneEnrollData(slot, &e.enrollNumber, &e.backupNumber, data.data(), &value, &userText);
            if (*last != QZR_OK) break;
            entries.push_back(e);
        }
        return entries;
    }
    TempDir dir;
};

TEST_F(EnrollFileRead, EveryCheckOfAFileGivesItsCode) {
    FileUser good;
    // The base file has two entries, template 0 and backup 10; the expected lists below show its
    // user as number 9.
    good.templates = {0};
    good.value10 = 3;
    // Changes a copy, so each case differs from the good user just in what its lambda sets.
    auto with = [&](auto change) {
        FileUser u = good;
        change(u);
        return u;
    };
    // Both users keep enrollment number 9 and differ in their ordinal. The read accepts that and
    // counts 4 entries.
    std::vector<uint8_t> twoUsers = EnrollFile(2, {good, with([](FileUser& u) { u.ordinal = 2; })});
    std::vector<uint8_t> inTemplate = EnrollFile(1, {good});
    // Keeps 400 of the template's 816 bytes.
    inTemplate.resize(4 + 232 + 400);
    std::vector<uint8_t> inBackup12 = EnrollFile(1, {with([](FileUser& u) { u.backup12 = true; })});
    // One byte short of a full backup-12 block.
    inBackup12.resize(inBackup12.size() - 1);
    std::vector<uint8_t> inHeader = EnrollFile(1, {good});
    inHeader.resize(4 + 100);

    const struct {
        const char* name;
        std::vector<uint8_t> file;
        int32_t result;
        int32_t count;               // what the count export gives afterwards
        std::vector<Entry> entries;  // what a walk then hands out
        // A file refused at its user count leaves nothing to walk, so the get gives
        // QZR_E_ARGUMENT. One refused later, inside a user, gives QZR_E_NO_MORE at once.
        int32_t walkEnd;
    } cases[] = {
        {"empty", {}, QZR_E_BAD_DATA, 0, {}, QZR_E_ARGUMENT},
        {"three bytes", {1, 0, 0}, QZR_E_BAD_DATA, 0, {}, QZR_E_ARGUMENT},
        {"no users", EnrollFile(0, {}), QZR_E_BAD_DATA, 0, {}, QZR_E_ARGUMENT},
        {"a negative count", EnrollFile(-1, {good}), QZR_E_NO_MEMORY, 0, {}, QZR_E_ARGUMENT},
        {"a count no table can hold", EnrollFile(0x7FFFFFFF, {good}), QZR_E_NO_MEMORY, 0, {}, QZR_E_ARGUMENT},
        {"fewer users than counted", EnrollFile(3, {good}), QZR_E_BAD_DATA, 0, {}, QZR_E_NO_MORE},
        {"ends inside a header", inHeader, QZR_E_BAD_DATA, 0, {}, QZR_E_NO_MORE},
        {"header mark 2", EnrollFile(1, {with([](FileUser& u) { u.mark = 2; })}), QZR_E_BAD_DATA, 0, {}, QZR_E_NO_MORE},
        {"block size 0",
         EnrollFile(1, {with([](FileUser& u) { u.blockSize = 0; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        {"first ordinal 2",
         EnrollFile(1, {with([](FileUser& u) { u.ordinal = 2; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        {"second ordinal 3",
         EnrollFile(2, {good, with([](FileUser& u) { u.ordinal = 3; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        {"enrollment number 0",
         EnrollFile(1, {with([](FileUser& u) { u.enrollNumber = 0; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        {"template size 817",
         EnrollFile(1, {with([](FileUser& u) { u.templateSize = 817; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        {"backup-12 size 17521",
         EnrollFile(1, {with([](FileUser& u) { u.backup12Size = 17521; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        {"ends inside a template", inTemplate, QZR_E_BAD_DATA, 0, {}, QZR_E_NO_MORE},
        // A short backup-12 block is only left uncounted.
        {"ends inside backup 12", inBackup12, QZR_OK, 2, {{9, 0}, {9, 10}}, QZR_E_NO_MORE},
        {"nothing countable",
         EnrollFile(1, {with([](FileUser& u) { u.templates = {}, u.value10 = 0; })}),
         QZR_E_BAD_DATA,
         0,
         {},
         QZR_E_NO_MORE},
        // The block size is not relied on, nor the blocks' own lengths.
        {"huge block size",
         EnrollFile(1, {with([](FileUser& u) { u.blockSize = 0xFFFF; })}),
         QZR_OK,
         2,
         {{9, 0}, {9, 10}},
         QZR_E_NO_MORE},
        {"short templates",
         EnrollFile(1, {with([](FileUser& u) {
                        // Eight bytes hold just the user, the kind and the index word, which is
                        // enough for a template to be counted.
                        u.templateSize = 8, u.templates = {1, 4};
                    })}),
         QZR_OK,
         3,
         {{9, 1}, {9, 4}, {9, 10}},
         QZR_E_NO_MORE},
        {"two users", twoUsers, QZR_OK, 4, {{9, 0}, {9, 10}, {9, 0}, {9, 10}}, QZR_E_NO_MORE},
        // A template of another user is neither counted nor handed out.
        {"another user's template",
         EnrollFile(1, {with([](FileUser& u) { u.blockEnrollNumber = 8; })}),
         QZR_OK,
         1,
         {{9, 10}},
         QZR_E_NO_MORE},
        // The walk does not look at the index word, but stops at the count.
        {"template index word from 0",
         EnrollFile(1, {with([](FileUser& u) { u.indexWordShift = 0; })}),
         QZR_OK,
         1,
         {{9, 0}},
         QZR_E_NO_MORE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A device object of its own for every file.
        int32_t slot = ConnectNet();
        std::string path = dir.File("case.dat");
        WriteAll(path, c.file);
        EXPECT_EQ(TQ_USBReadAllEnrollDataFromFile(slot, path.c_str()), c.result);
        // Starts at -1, so that a count of 0 can be told from one that was not written. The count
        // export succeeds even after a failed read.
        int32_t count = -1;
        EXPECT_EQ(TQ_USBReadAllEnrollDataCount(slot, &count), QZR_OK);
        EXPECT_EQ(count, c.count);
        int32_t last = 0;
        EXPECT_EQ(WalkAll(slot, &last), c.entries);
        EXPECT_EQ(last, c.walkEnd);
        // Whatever the file, the walk leaves no table behind.
        EXPECT_EQ(api::FindConnectedDevice(slot)->downloadBuffer.data(), nullptr);
    }
    EXPECT_EQ(TQ_USBReadAllEnrollDataFromFile(0, dir.File("missing.dat").c_str()), QZR_E_ARGUMENT);
    // The dot in the name keeps the default file name from being added, so the read tries to open
    // the directory itself.
    std::filesystem::create_directory(dir.path() / "folder.dat");
    EXPECT_EQ(TQ_USBReadAllEnrollDataFromFile(0, dir.File("folder.dat").c_str()), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBReadAllEnrollDataCount(0, nullptr), QZR_E_ARGUMENT);
}

TEST_F(EnrollFileRead, AFailedReadLeavesTheStateOfItsOutcome) {
    FileUser u;
    // A value entry alone makes the file countable, so the read that starts each case succeeds.
    u.value11 = 4;
    std::string good = dir.File("good.dat"), bad = dir.File("bad.dat");
    WriteAll(good, EnrollFile(1, {u}));
    CAttendDevice& d = api::OfflineDevice();
    const struct {
        const char* name;
        std::vector<uint8_t> file;  // empty: no file at all
        int32_t result;
        // What the status keeps as the user count after the failure. A refused negative count
        // stays there as read, while a failing user block sets it back to 0.
        int32_t userCount;
        // Whether the earlier table's buffer survives. It does when the read stops at opening the
        // file or at its count, and not once a new buffer has been asked for.
        bool tableKept;
        // The default refuses practically nothing. The "no buffer" case sets it to 2 * 25884 =
        // 51768, the size of a table for two users, so that this one allocation fails.
        size_t refuseFrom = SIZE_MAX;  // allocations this large fail
    } cases[] = {
        {"cannot be opened", {}, QZR_E_ARGUMENT, 0, true},
        {"count 0", EnrollFile(0, {}), QZR_E_BAD_DATA, 0, true},
        {"negative count", EnrollFile(-2, {}), QZR_E_NO_MEMORY, -2, true},
        {"no buffer", EnrollFile(2, {u}), QZR_E_NO_MEMORY, 2, false, 2 * 25884},
        {"a failing user block", EnrollFile(2, {u}), QZR_E_BAD_DATA, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a loaded table, since the question is what a failed read does to
        // it.
        ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, good.c_str()), QZR_OK);
        BufferMark table = d.downloadBuffer.mark();
        // Removes the file of the case before, so that a case with no contents really finds none.
        std::filesystem::remove(bad);
        if (!c.file.empty()) WriteAll(bad, c.file);
        {
            // The refusal ends with this block, so the next case can load its table again.
            RefuseAllocations refuse(c.refuseFrom);
            EXPECT_EQ(TQ_USBReadAllEnrollDataFromFile(0, bad.c_str()), c.result);
        }
        EXPECT_EQ(d.status.usbUserCount, c.userCount);
        EXPECT_EQ(d.status.usbEntryCount, 0);
        EXPECT_EQ(d.downloadBuffer.Holds(table), c.tableKept);
        EXPECT_EQ(d.status.result, c.result);
    }
}

TEST_F(EnrollFileRead, AReadTableWhoseBufferWasTakenOverEndsWithoutTouchingIt) {
    FileUser u;
    u.templates = {0, 1};
    std::string path = dir.File("two.dat");
    WriteAll(path, EnrollFile(1, {u}));
    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK);
    int32_t last = 0;
    std::vector<uint8_t> data(17520);
    char text[32];
    char* userText = text;
    // Takes one of the two templates, so the walk is left with an entry still to come when the
    // buffer changes hands. A null value pointer does no harm for a template.
    ASSERT_EQ(TQ_USBGetOneEnrollData(0, nullptr, nullptr, data.data(), nullptr, &userText), QZR_OK);
    CAttendDevice& d = api::OfflineDevice();
    // The new buffer belongs to another kind of download. The walk must notice that and must not
    // read its bytes as enrollment data or release it.
    ASSERT_NE(d.AllocDownloadBuffer(64, BufferKind::SuperLog), nullptr);
    BufferMark log = d.downloadBuffer.mark();
    EXPECT_EQ(WalkAll(0, &last), std::vector<Entry>{});
    EXPECT_EQ(last, QZR_E_NO_MORE);
    EXPECT_TRUE(d.downloadBuffer.Holds(log));
}

TEST_F(EnrollFileRead, AGetWithoutItsOutputsStillConsumesTheEntry) {
    FileUser u;
    u.templates = {2};
    u.value10 = 6;
    u.backup12 = true;
    std::string path = dir.File("three.dat");
    WriteAll(path, EnrollFile(1, {u}));
    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK);
    // The "x" shows whether a refused get has touched the text.
    char text[32] = "x";
    char* userText = text;
    int32_t number = 0, backup = -1, value = 0;
    // The template has nowhere to go, so the get fails, yet the backup number has already been
    // written and the walk has moved on.
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, nullptr, &value, &userText), QZR_E_ARGUMENT);
    EXPECT_EQ(backup, 2);
    EXPECT_STREQ(text, "x");
    // Here it is the value of backup 10 that has nowhere to go. That this get meets 10 and not 2
    // proves that the failed one used up its entry.
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, nullptr, nullptr, &userText), QZR_E_ARGUMENT);
    EXPECT_EQ(backup, 10);
    std::vector<uint8_t> data(17520);
    // A block entry does not need the value pointer, so null is accepted here.
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), nullptr, &userText), QZR_OK);
    EXPECT_EQ(backup, 12);
    EXPECT_EQ(data, EnrollBlock(17520, 9, 0x2001, 0x77));
    // The text arguments are checked first and nothing is consumed.
    char* none = nullptr;
    // The walk is already past its last entry, yet these calls give QZR_E_ARGUMENT and not
    // QZR_E_NO_MORE: the arguments are checked before the table.
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, nullptr), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &none), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBGetOneEnrollDataWithString(0, &number, nullptr, &userText, &userText), QZR_E_ARGUMENT);
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userText), QZR_E_NO_MORE);
}

// An entry whose user text could not be made is handed out all the same,
// so a host that goes on after -9 never gets more entries than were counted.
TEST_F(EnrollFileRead, AnEntryThatRanOutOfMemoryCountsAsHandedOut) {
    FileUser u;
    u.templates = {0};
    u.indexWordShift = 0;  // handed out by a walk, but not counted by the read
    u.value10 = 3;
    std::string path = dir.File("short.dat");
    WriteAll(path, EnrollFile(1, {u}));
    ASSERT_EQ(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK);
    int32_t count = 0;
    ASSERT_EQ(TQ_USBReadAllEnrollDataCount(0, &count), QZR_OK);
    // The walk could find two entries, template 0 and backup 10, but the read counted one. That
    // gap is what the last get of this test relies on.
    ASSERT_EQ(count, 1);

    platform::AllocSeam refuseTexts;
    // Refuses text allocations of whatever size, so the get fails at the user text and not
    // earlier.
    refuseTexts.refuseText = [](void*, size_t) { return true; };
    std::vector<uint8_t> data(17520);
    char text[32];
    char* userText = text;
    int32_t number = 0, backup = -1, value = 0;
    platform::SetAllocSeam(&refuseTexts);
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userText), QZR_E_NO_MEMORY);
    // Taken out again straight after the call, because the seam is a local object and would
    // otherwise still be in use by later calls.
    platform::SetAllocSeam(nullptr);
    EXPECT_EQ(backup, 0);
    // The failed get used up the count of 1, so backup 10 is not handed out although it is in the
    // file.
    EXPECT_EQ(TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userText), QZR_E_NO_MORE);
}

// The reader on its own, as a fuzzer calls it: a file cut at any byte
// never reads or writes beyond its buffers and gives -4, or 1 when only the
// last backup-12 block is short.
class VectorTable final : public usbfile::TableAllocator {
public:
    uint8_t* Allocate(int32_t size) override {
        // The vector has exactly the size asked for and starts as zeros, so a memory checker can
        // catch a write past its end.
        table.assign(static_cast<size_t>(size), 0);
        return table.data();
    }
    // Owns the table, so the allocator must live as long as the pointer it gave out is used.
    std::vector<uint8_t> table;
};

TEST(EnrollFileReader, AFileCutAnywhereGivesACode) {
    FileUser first, second;
    // Templates 0 and 9 and backup 12 make three entries for each user. The small block sizes keep
    // the file short enough to try each cut.
    first.templates = {0, 9};
    first.templateSize = 8;
    first.backup12 = true;
    first.backup12Size = 6;
    second = first;
    second.ordinal = 2;
    second.enrollNumber = 10;
    std::vector<uint8_t> file = EnrollFile(2, {first, second});
    // The last six bytes are the second user's backup-12 block, the one place where a cut is
    // tolerated.
    size_t lastBlock = file.size() - 6;
    // The loop includes the full length, so the uncut file is checked as well.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        usbfile::MemorySource source(file.data(), cut);
        VectorTable allocator;
        usbfile::EnrollFileRead read = usbfile::ReadEnrollFile(source, allocator);
        if (cut == file.size()) {
            EXPECT_EQ(read.result, QZR_OK);
            EXPECT_EQ(read.entryCount, 6);
        } else if (cut >= lastBlock) {
            EXPECT_EQ(read.result, QZR_OK);
            // The short block is left uncounted, which leaves 5 of the 6 entries.
            EXPECT_EQ(read.entryCount, 5);
        } else {
            EXPECT_EQ(read.result, QZR_E_BAD_DATA);
        }
        // The user count takes the first 4 bytes. Once these are complete the reader reports 2,
        // even when it fails later in the file.
        EXPECT_EQ(read.userCount, cut < 4 ? 0 : 2);
    }
}

}  // namespace
}  // namespace qzr::test

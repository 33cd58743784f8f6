// Each job fails its first allocation, then its second, and so on, until a
// run fails none. Every call must then answer what it answers with memory
// enough, or -9 (and the job stops there); nothing may crash, leak or claim
// success with output it could not make. The same job, run again once
// memory is back, must succeed on the same library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc/fail_countdown.h"
#include "api/globals.h"
#include "qzrattend.h"
#include "support/library_fixture.h"
#include "support/log_records.h"
#include "usb_enroll_support.h"

namespace qzr::test {
namespace {

// A backstop for a job whose failures never stop firing. The loop then ends with n at 5001 and the
// last check in Exhaust fails.
constexpr long kMostAllocations = 5000;

// The calls of one run of a job; Ok is false once the job must stop.
class Steps {
public:
    // True for the run with a failing allocation, false for the rerun, where -9 is no longer an
    // acceptable answer.
    explicit Steps(bool memoryShort) : memoryShort_(memoryShort) {}

    // False means that the job must return, but not always that the test failed. A -9 while memory
    // is short is noted and ends the job quietly; any other unexpected answer, or a -9 in the
    // rerun, is reported here.
    bool Ok(int32_t result, int32_t expected, const char* call) {
        if (result == expected) return true;
        if (result == QZR_E_NO_MEMORY && memoryShort_) {
            outOfMemory_ = true;
            return false;
        }
        ADD_FAILURE() << call << " answered " << result << ", not " << expected;
        return false;
    }
    // A value that a call which succeeded handed out: a wrong one is a
    // failure however short memory is, and ends the job.
    bool Is(int64_t actual, int64_t expected, const char* what) {
        if (actual == expected) return true;
        ADD_FAILURE() << what << " is " << actual << ", not " << expected;
        return false;
    }
    // A connect answers a slot, or 0 or -9 when memory is short.
    bool Connected(int32_t slot) {
        if (slot >= 1) return true;
        // Slot 0 is turned into -9 so that Ok can judge both forms alike: a quiet stop when memory
        // is short, a failure otherwise. The expected 1 cannot match, since slots from 1 up have
        // already returned.
        return Ok(slot == 0 ? QZR_E_NO_MEMORY : slot, 1, "connect");
    }
    // Read by Exhaust to catch a -9 from a run in which no allocation was made to fail.
    bool outOfMemory() const { return outOfMemory_; }

private:
    bool memoryShort_;
    bool outOfMemory_ = false;
};

class AllocationFailure : public LibraryTest {
protected:
    using Job = std::function<void(Steps&)>;

    // Runs the job twice for each n: once with allocation n failing, once with memory back. A job
    // that makes three allocations has them fail at n = 1, 2 and 3. At n = 4 nothing fires, the
    // loop ends, and 3 is recorded.
    void Exhaust(const Job& job) {
        long n = 1;
        for (; n <= kMostAllocations; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
            // Each n starts from a newly attached library. State kept from the round before could
            // change how many allocations the job makes, and n would then point at a different
            // one.
            api::LibraryDetach();
            api::LibraryAttach();
            Steps armed(true);
            // Armed as the last step before the job, so that the test's own preparations are not
            // counted.
            FailAllocation(n);
            job(armed);
            // Disarmed before anything is checked, because the checks may allocate too. The result
            // tells whether allocation n was reached.
            bool fired = StopFailing();
            // The job needed fewer than n allocations, so this was a run with full memory and a -9
            // in it has no excuse.
            if (!fired) {
                EXPECT_FALSE(armed.outOfMemory()) << "-9 with memory enough";
                break;
            }
            // No detach before this run: it has to succeed on whatever state the failed run left
            // behind.
            Steps again(false);
            job(again);
            // Stops at the first n that goes wrong. The trace names it, and later rounds would
            // mostly repeat the same report.
            if (HasFailure()) return;
        }
        // n is the first number that did not fire, so n - 1 allocations were made to fail.
        RecordProperty("allocations", static_cast<int>(n - 1));
        EXPECT_GT(n, 1) << "the job allocated nothing";
        EXPECT_LE(n, kMostAllocations);
    }
};

TEST_F(AllocationFailure, ConnectReadTheUserListAndWalkIt) {
    std::vector<uint8_t> list;
    // Two users of two words each, a number and then flag bits. Three bits are set in all, for the
    // three backup numbers the walk expects, and the reply to 180 carries the number of users, 2.
    for (uint32_t word : {1001u, (1u << 19) | (1u << 16), 1002u, 1u << 18})
        for (uint8_t b : Le32(word)) list.push_back(b);
    terminal.Script(Op::Send, 180, Answer::Reply2(2));
    terminal.Script(Op::Read, 151, Answer::Data(list));
    Exhaust([](Steps& s) {
        int32_t slot = TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0);
        // Leaving early skips TQ_DisConnect, so the rerun has to connect without that call having
        // been made.
        if (!s.Connected(slot)) return;
        if (!s.Ok(TQ_ReadAllUserID(slot), QZR_OK, "TQ_ReadAllUserID")) return;
        int32_t enroll = 0, backup = 0;
        for (int32_t expected : {0, 10, 12})
            if (!s.Ok(TQ_GetAllUserID(slot, &enroll, &backup, nullptr, nullptr), QZR_OK, "TQ_GetAllUserID") ||
                !s.Is(backup, expected, "backup number"))
                return;
        // The end of the list must be reported as such in the short run too. The result is not
        // needed, since only the disconnect follows.
        s.Ok(TQ_GetAllUserID(slot, &enroll, &backup, nullptr, nullptr), QZR_E_NO_MORE, "TQ_GetAllUserID");
        TQ_DisConnect(slot);
    });
}

TEST_F(AllocationFailure, EnrollmentBackupsAsText) {
    std::vector<uint8_t> value(12, 0);
    Put32(value, 0, 77);
    Put32(value, 4, 1234);
    value[8] = 1;
    // One command serves both kinds of backup, so the answer is chosen by the requested number: 10
    // gets the 12-byte value record, others a template block. The lambda holds its own copy of the
    // record.
    terminal.SetHandler([value](const Call& c) -> std::optional<Answer> {
        if (c.op != Op::Read || c.command != 145) return std::nullopt;
        if (c.reply2In == 10) return Answer::Data(value);
        return Answer::Data(EnrollBlock(816, 77, 1, 0x5A));
    });
    // The job's own buffers come before the countdown starts.
    std::vector<char> text(52560, 'x');
    Exhaust([&](Steps& s) {
        int32_t slot = TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0);
        if (!s.Connected(slot)) return;
        char* out = text.data();
        if (!s.Ok(TQ_GetEnrollDataWithString(slot, 77, 10, &out), QZR_OK, "value as text")) return;
        // Backup 10 comes back as a decimal number, not as hex pairs.
        EXPECT_STREQ(out, "1234");
        if (!s.Ok(TQ_GetEnrollDataWithString(slot, 77, 3, &out), QZR_OK, "template as text")) return;
        // The terminal sends a block of 816 bytes, but the text covers the full 17520.
        EXPECT_EQ(std::strlen(out), 52559u);
        // Writes back the text just read, so the getter's output must be valid input for the
        // setter.
        if (!s.Ok(TQ_PutEnrollDataWithString(slot, 77, 3, out), QZR_OK, "template from text")) return;
        TQ_DisConnect(slot);
    });
}

TEST_F(AllocationFailure, DownloadTheGeneralLogAndWalkIt) {
    std::vector<uint8_t> records;
    for (int i = 0; i < 3; ++i) {
        auto r = GeneralRecord(500 + i, 1, 1, When{2024, 5, 6, 7, 8, i});
        records.insert(records.end(), r.begin(), r.end());
    }
    terminal.Script(Op::Send, 180, Answer::Reply2(3));
    terminal.Script(Op::Read, 161, Answer::Data(records));
    Exhaust([](Steps& s) {
        int32_t slot = TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0);
        if (!s.Connected(slot)) return;
        if (!s.Ok(TQ_LoadGeneralLogData(slot, 1), QZR_OK, "TQ_LoadGeneralLogData")) return;
        int32_t enroll = 0, verify = 0, attend = 0;
        double date = 0;
        for (int i = 0; i < 3; ++i)
            if (!s.Ok(TQ_GetGeneralLogData(slot, &enroll, &verify, &attend, &date), QZR_OK, "TQ_GetGeneralLogData"))
                return;
        // The variable keeps the last record walked, 500 + 2, which shows that the records come in
        // the order sent.
        EXPECT_EQ(enroll, 502);
        s.Ok(TQ_GetGeneralLogData(slot, &enroll, &verify, &attend, &date), QZR_E_NO_MORE, "TQ_GetGeneralLogData");
        TQ_DisConnect(slot);
    });
}

TEST_F(AllocationFailure, LoadAUsbLogFileAndWalkIt) {
    TempDir dir;
    const std::string path = dir.File("general.txt");
    std::string text = "No,flag,Enroll,Verify,Attend,Time\r\n";
    text += "1,1001,3,1,2024/05/06 07:08:09\r\n2,1002,1,0,2024/05/06 07:09:10\r\n";
    WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
    Exhaust([&](Steps& s) {
        // Slot 0 is used throughout this job without any connect.
        if (!s.Ok(TQ_USBLoadGeneralLogDataFromFile(0, path.c_str()), QZR_OK, "TQ_USBLoadGeneralLogDataFromFile"))
            return;
        int32_t enroll = 0, verify = 0, attend = 0;
        double date = 0;
        // The first line of the file holds column names and must not come back as a record.
        for (int32_t expected : {1001, 1002})
            if (!s.Ok(TQ_GetGeneralLogData(0, &enroll, &verify, &attend, &date), QZR_OK, "TQ_GetGeneralLogData") ||
                !s.Is(enroll, expected, "enroll number"))
                return;
        s.Ok(TQ_GetGeneralLogData(0, &enroll, &verify, &attend, &date), QZR_E_NO_MORE, "TQ_GetGeneralLogData");
    });
}

TEST_F(AllocationFailure, ReadAUsbEnrollmentFileAndWalkIt) {
    TempDir dir;
    const std::string path = dir.File("users.dat");
    FileUser a;
    a.enrollNumber = 5;
    a.templates = {1};
    // One template and one value make two entries for the same user, hence the count of 2 below.
    // The template is handed out first.
    a.value11 = 42;
    WriteAll(path, EnrollFile(1, {a}));
    std::vector<char> data(52560), user(64);
    Exhaust([&](Steps& s) {
        if (!s.Ok(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK, "TQ_USBReadAllEnrollDataFromFile")) return;
        int32_t count = 0, enroll = 0, backup = 0;
        if (!s.Ok(TQ_USBReadAllEnrollDataCount(0, &count), QZR_OK, "count") || !s.Is(count, 2, "count")) return;
        char* dataOut = data.data();
        char* userOut = user.data();
        if (!s.Ok(TQ_USBGetOneEnrollDataWithString(0, &enroll, &backup, &dataOut, &userOut), QZR_OK, "template"))
            return;
        // 816 bytes as text: 3 * 816 - 1. Unlike the text read from a connected terminal, this one
        // is not extended to 17520 bytes.
        EXPECT_EQ(std::strlen(dataOut), 2447u);
        if (!s.Ok(TQ_USBGetOneEnrollDataWithString(0, &enroll, &backup, &dataOut, &userOut), QZR_OK, "value")) return;
        EXPECT_STREQ(dataOut, "42");
        s.Ok(TQ_USBGetOneEnrollDataWithString(0, &enroll, &backup, &dataOut, &userOut), QZR_E_NO_MORE, "end");
    });
}

TEST_F(AllocationFailure, BuildAUsbEnrollmentFileAndReadItBack) {
    TempDir dir;
    const std::string path = dir.File("built.dat");
    const std::vector<uint8_t> block = EnrollBlock(816, 1, 1, 0x33);
    const std::vector<uint8_t> big = EnrollBlock(17520, 8, 0x2001, 0x44);
    std::vector<uint8_t> data(17520);
    std::vector<char> user(64);
    Exhaust([&](Steps& s) {
        // The chain stops at the first call that does not succeed, so the file is written only
        // after all three entries are set, and read back only after it is written.
        if (!s.Ok(TQ_USBSetOneEnrollData(0, 7, 2, block.data(), 0, "ab"), QZR_OK, "set template") ||
            !s.Ok(TQ_USBSetOneEnrollDataWithString(0, 7, 10, "99", "ab"), QZR_OK, "set value") ||
            !s.Ok(TQ_USBSetOneEnrollData(0, 8, 12, big.data(), 0, "cd"), QZR_OK, "set backup 12") ||
            !s.Ok(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), QZR_OK, "write") ||
            !s.Ok(TQ_USBReadAllEnrollDataFromFile(0, path.c_str()), QZR_OK, "read back"))
            return;
        int32_t count = 0;
        s.Ok(TQ_USBReadAllEnrollDataCount(0, &count), QZR_OK, "count");
        // In the rerun, entries set before the failure may still be there. Setting the same three
        // again must not raise the count.
        EXPECT_EQ(count, 3);
        int32_t enroll = 0, backup = 0, value = 0;
        char* userOut = user.data();
        if (!s.Ok(TQ_USBGetOneEnrollData(0, &enroll, &backup, data.data(), &value, &userOut), QZR_OK, "get")) return;
        EXPECT_STREQ(userOut, "ab");
    });
}

TEST_F(AllocationFailure, TextsOfTheOtherFamilies) {
    std::vector<uint8_t> info(204, 0);
    Put32(info, 0, 42);
    info[8] = 1;  // the record's marker
    info[68] = 'A';
    // Eight bytes of header, then three bytes of picture data. The 3 at offset 6 is their length,
    // and they come back as "00 00 00".
    std::vector<uint8_t> photo(8 + 3, 0);
    Put32(photo, 0, 42);
    photo[4] = 1;
    photo[6] = 3;
    std::vector<uint8_t> product(296, 0);
    product[0] = 1;  // tag; then the checksum over all bytes
    const char name[] = "T9";
    std::copy(name, name + 2, product.begin() + 8);
    // Summed while the two checksum bytes are still zero, and after the tag and the name are in
    // place: 1 + 84 + 57 = 142. A byte changed later would make the stored sum wrong.
    uint32_t sum = 0;
    for (uint8_t b : product) sum += b;
    Put16(product, 2, static_cast<uint16_t>(sum));
    const std::string files = "20240506-0708.avi";
    terminal.Script(Op::Read, 152, Answer::Data(info));
    terminal.Script(Op::Read, 156, Answer::Data(photo));
    terminal.Script(Op::Read, 195, Answer::Data(product));
    terminal.Script(Op::Read, 240, Answer::Data(std::vector<uint8_t>(files.begin(), files.end())));
    // Allocated outside the job so that they do not take part in the count. The large one receives
    // the longer texts in turn, so each is checked before the next call.
    std::vector<char> a(64), b(64), c(64), text(50000);
    Exhaust([&](Steps& s) {
        int32_t slot = TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0);
        if (!s.Connected(slot)) return;
        int32_t option = 0, flag = 0, reserved = 0;
        double date = 0;
        char *pa = a.data(), *pb = b.data(), *pc = c.data(), *out = text.data();
        if (!s.Ok(TQ_GetOneUserInfo(slot, 42, &option, &flag, &date, &pa, &pb, &pc, &reserved), QZR_OK, "user info"))
            return;
        EXPECT_STREQ(pa, "A");
        if (!s.Ok(TQ_GetPhotoDataWithString(slot, 42, &out), QZR_OK, "photo as text")) return;
        EXPECT_STREQ(out, "00 00 00");
        if (!s.Ok(TQ_GetBellTimeWithString(slot, &option, &out), QZR_OK, "bell table as text")) return;
        // No bell table is scripted here, so only the presence of text is checked, not its
        // content.
        EXPECT_GT(std::strlen(out), 0u);
        if (!s.Ok(TQ_GetAllRecFileName(slot, text.data()), QZR_OK, "recorded files")) return;
        EXPECT_STREQ(text.data(), files.c_str());
        if (!s.Ok(TQ_GetProductData(slot, 3, text.data()), QZR_OK, "product item 3")) return;
        EXPECT_STREQ(text.data(), "T9");
        TQ_DisConnect(slot);
    });
}

// The first USB connect starts the notification window.
TEST_F(AllocationFailure, ConnectOverUsb) {
    // Exhaust attaches the library anew for each n, so each short run makes that first connect
    // again and the window's start is exposed to the failures too.
    Exhaust([](Steps& s) {
        int32_t slot = TQ_ConnectUSB(3, 0);
        if (!s.Connected(slot)) return;
        int32_t value = 0;
        // The result is not looked at, because the slot is disconnected either way.
        s.Ok(TQ_GetDeviceStatus(slot, 1, &value), QZR_OK, "status");
        TQ_DisConnect(slot);
    });
}

}  // namespace
}  // namespace qzr::test

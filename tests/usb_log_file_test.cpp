// Loading USB log files through the exports, into the offline device or a
// connected slot, and walking them; every way a file can fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api/globals.h"
#include "api/slot_table.h"
#include "device/attend_device.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"
#include "support/log_records.h"
#include "support/scramble.h"
#include "support/temp_dir.h"
#include "usbfile/usb_log.h"
#include "usbfile/usb_log_parser.h"

namespace qzr::test {
namespace {

namespace fs = std::filesystem;

// The words "flag" here and "mani" below tell the parser which kind a file is; the column names
// are not otherwise used to place the numbers.
const std::string kGeneralHeader = "No,flag,Enroll,Verify,Attend,Time\r\n";
const std::string kSuperHeader = "No,mani,Manager,Enroll,Operation,Verify,Time\r\n";
// In days, so about 0.09 seconds: a time that is one second off (about 1.2e-5) fails.
constexpr double kDateTolerance = 1e-6;

class UsbLogFile : public LibraryTest {
protected:
    // An empty name gives the folder with its trailing separator, which the path length tests
    // build on.
    std::string PathOf(const std::string& name) { return (dir_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the file is complete and no
        // longer held when the library opens it.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return PathOf(name);
    }

    // Goes on from wherever the slot's walk stands and uses it up, so a second call without a new
    // load finds nothing. The cap of 100 ends a walk that would never stop answering OK.
    std::vector<GeneralOut> WalkGeneral(int32_t slot) {
        std::vector<GeneralOut> out;
        GeneralOut o;
        while (out.size() < 100 && TQ_GetGeneralLogData(slot, &o.enroll, &o.verify, &o.attend, &o.date) == QZR_OK)
            out.push_back(o);
        return out;
    }
    std::vector<SuperOut> WalkSuper(int32_t slot) {
        std::vector<SuperOut> out;
        SuperOut o;
        while (out.size() < 100 &&
               TQ_GetSuperLogData(slot, &o.manager, &o.enroll, &o.operation, &o.verify, &o.date) == QZR_OK)
            out.push_back(o);
        return out;
    }

    // Must stay above `dir_`, which is bound to this folder's path: members are initialized in the
    // order they are declared.
    TempDir folder_;
    const fs::path& dir_ = folder_.path();
};

const std::string kGeneralFile = kGeneralHeader +
                                 "1,1001,3,1,2024/05/06 07:08:09\r\n"
                                 "2,1002,13,7,1944/05/06 07:08:09\r\n"  // too early: skipped
                                 "3,1003,20,6,2025/12/31 23:59:59\r\n"
                                 "4,1004,1,0,2026/01/01 00:00:00\r\n"  // after the ceiling's year: skipped
                                 "5,1005,22,2,2024/02/30 00:00:00";    // rolls into March; no final CR LF

TEST_F(UsbLogFile, PlainAndScrambledGeneralFilesWalkOnTheOfflineDevice) {
    // This date puts the time ceiling in 2025 rather than 2024, so the record of 31 December 2025
    // is walked and the one a second later is not.
    clock.Set(2024, 12, 26);
    for (const std::string& bytes : {kGeneralFile, Scramble(kGeneralFile)}) {
        EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, Write("general.txt", bytes).c_str()), QZR_OK);
        CAttendDevice& d = api::OfflineDevice();
        // Loading keeps all five lines as records; the two with unfit dates are dropped only by
        // the walk, which gives three.
        EXPECT_EQ(d.status.generalLogCount, 5);
        EXPECT_EQ(d.status.generalLogRecordSize, 12);
        EXPECT_EQ(d.deviceInfo.GeneralLogFormat(), 1);
        EXPECT_EQ(d.status.timeCeiling.Year(), 2025);

        std::vector<GeneralOut> got = WalkGeneral(0);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].enroll, 1001);
        EXPECT_EQ(got[0].verify, 3);
        EXPECT_EQ(got[0].attend, 1);
        // Days since 30 December 1899: 45418 is 6 May 2024, and 07:08:09 is 25689 of 86400
        // seconds, or 0.297326.
        EXPECT_NEAR(got[0].date, 45418.297326388885, kDateTolerance);
        EXPECT_EQ(got[1].enroll, 1003);
        EXPECT_EQ(got[1].verify, 20);
        EXPECT_EQ(got[1].attend, 6);
        EXPECT_NEAR(got[1].date, 46022.99998842592, kDateTolerance);
        EXPECT_EQ(got[2].enroll, 1005);
        EXPECT_EQ(got[2].verify, 22);
        EXPECT_EQ(got[2].attend, 2);
        EXPECT_NEAR(got[2].date, 45351.0 + 1.0, kDateTolerance);  // 1 March 2024
        EXPECT_EQ(TQ_GetGeneralLogData(0, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
        // Reaching the end of the walk gives the buffer up, so the second round has to load its
        // own records.
        EXPECT_EQ(d.downloadBuffer.data(), nullptr);
    }
}

TEST_F(UsbLogFile, SuperFileWalksWithTheSuperWalk) {
    const std::string file =
        kSuperHeader + "1,7,1001,42,4,2024/05/06 07:08:09\r\n2,8,1002,41,23,2024/05/06 07:08:09\r\n";
    // The test connects no slot, so slot 5 stands for the offline device in both the load and the
    // walk.
    ASSERT_EQ(TQ_USBLoadSuperLogDataFromFile(5, Write("super.txt", Scramble(file)).c_str()), QZR_OK);
    std::vector<SuperOut> got = WalkSuper(5);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].manager, 7);
    EXPECT_EQ(got[0].enroll, 1001);
    // The file says 42, yet 0 comes out, while 41 in the second line passes; likewise verify 23
    // becomes 0 and 4 stays. The parser stores such bytes unchanged, so it is the walk that zeroes
    // them.
    EXPECT_EQ(got[0].operation, 0);
    EXPECT_EQ(got[0].verify, 4);
    EXPECT_NEAR(got[0].date, 45418.297326388885, kDateTolerance);
    EXPECT_EQ(got[1].manager, 8);
    EXPECT_EQ(got[1].operation, 41);
    EXPECT_EQ(got[1].verify, 0);
}

TEST_F(UsbLogFile, HeaderOnlyLoadsOneRecordThatTheWalkSkips) {
    EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, Write("header.txt", kGeneralHeader).c_str()), QZR_OK);
    // The empty text after the header counts as a line and becomes a record of zeros. Its packed
    // year is (0 - 1900) & 0x3FF = 148, which stands for 2048.
    EXPECT_EQ(api::OfflineDevice().status.generalLogCount, 1);
    EXPECT_EQ(TQ_GetGeneralLogData(0, nullptr, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
}

TEST_F(UsbLogFile, EveryFailureGivesItsCodeAndLeavesNothingToWalk) {
    // Serves under both headers. Under the super header the numbers shift by one column, with 5 as
    // the manager, but a load needs only a record, not a sensible date.
    const std::string lines = "1,5,1,1,2024/05/06 07:08:09\r\n";
    fs::create_directories(dir_ / "folder");
    const std::string base = PathOf("");
    // The name fills up what the folder leaves: a folder of 40 characters gets 216 letters and
    // ".txt". The folder must stay below 256 characters, or the unsigned subtraction wraps. The
    // file gets valid content, so only its path can be the reason for the refusal.
    const std::string atLimit = base + std::string(260 - base.size() - 4, 'a') + ".txt";
    ASSERT_EQ(atLimit.size(), 260u);
    std::ofstream(atLimit, std::ios::binary) << kGeneralHeader + lines;
    const std::string held = Write("held.txt", kGeneralHeader + lines);
    // Stays open through the whole table, so the load of this file meets a file already in use.
    platform::FileHandle holder = platform::OpenForRead(held.c_str());
    ASSERT_NE(holder, platform::kNoFile);

    // Files that cannot be opened or are empty give the argument code; files that are read but
    // yield no record give the no-memory code. In the mixed case the first letter is chosen so
    // that scrambling turns it into 'n': the file is then taken as plain and its marker is not
    // found. The noise needs its explicit length of 8, because it contains a NUL.
    struct {
        const char* name;
        std::string path;
        bool super;
        int32_t result;
    } cases[] = {
        {"missing file", PathOf("missing.txt"), false, QZR_E_ARGUMENT},
        {"0-byte file", Write("empty.txt", ""), false, QZR_E_ARGUMENT},
        {"directory", PathOf("folder"), false, QZR_E_ARGUMENT},
        {"path of 260 characters", atLimit, false, QZR_E_ARGUMENT},
        {"held open by another", held, false, QZR_E_ARGUMENT},
        {"no CR LF", Write("one-line.txt", "No,flag,Enroll"), false, QZR_E_NO_MEMORY},
        {"marker of the other kind", Write("kind.txt", kGeneralHeader + lines), true, QZR_E_NO_MEMORY},
        {"plain file not starting with n or o", Write("letter.txt", "Log,flag\r\n" + lines), false, QZR_E_NO_MEMORY},
        {"scrambled file read as plain",
         Write("mixed.txt", Scramble(std::string(1, 'n' ^ usbfile::kScrambleByte) + "flag\r\n" + lines)), false,
         QZR_E_NO_MEMORY},
        {"binary noise", Write("noise.bin", std::string("\x01\xFF\r\n\x00\x13\r\n", 8)), false, QZR_E_NO_MEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Something loaded before, which a failed load must not leave walkable.
        ASSERT_EQ(TQ_USBLoadSuperLogDataFromFile(0, Write("ok-super.txt", kSuperHeader + lines).c_str()), QZR_OK);
        ASSERT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, Write("ok-general.txt", kGeneralHeader + lines).c_str()), QZR_OK);
        const char* path = c.path.c_str();
        EXPECT_EQ(c.super ? TQ_USBLoadSuperLogDataFromFile(0, path) : TQ_USBLoadGeneralLogDataFromFile(0, path),
                  c.result);
        // The device keeps the same code that the export returned.
        EXPECT_EQ(api::OfflineDevice().status.result, c.result);
        EXPECT_EQ(c.super ? WalkSuper(0).size() : WalkGeneral(0).size(), 0u);
    }
    EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, nullptr), QZR_E_ARGUMENT);
    // Once released, the same file loads, which shows that the open handle alone caused the
    // refusal above.
    platform::CloseFile(holder);
    EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, held.c_str()), QZR_OK);
}

TEST_F(UsbLogFile, NoMemoryForTheTextOrTheRecordsGivesMinusNine) {
    const std::string super = Write("super.txt", kSuperHeader + "1,7,1001,1,1,2024/05/06 07:08:09\r\n");
    const std::string general = Write("general.txt", "No,flag\r\n1,5\r\n");  // text 14 + 10 bytes, records 12 * 12
    CAttendDevice& d = api::OfflineDevice();
    ASSERT_EQ(TQ_USBLoadSuperLogDataFromFile(0, super.c_str()), QZR_OK);
    {
        // Even the 24 bytes for the text are refused. The refusal lasts as long as this object, so
        // the walks after the braces run with normal memory.
        RefuseAllocations refuseAll;
        EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, general.c_str()), QZR_E_NO_MEMORY);
    }
    EXPECT_EQ(d.status.generalLogCount, 0);
    // This walk also uses up the super record, so it has to be loaded again for the next part.
    EXPECT_EQ(WalkSuper(0).size(), 1u);  // no text, so the download buffer was not touched

    ASSERT_EQ(TQ_USBLoadSuperLogDataFromFile(0, super.c_str()), QZR_OK);
    {
        // The limit lies between the two requests: 24 bytes for the text pass, 144 for the records
        // do not.
        RefuseAllocations refuseRecords(100);
        EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, general.c_str()), QZR_E_NO_MEMORY);
    }
    EXPECT_EQ(d.status.generalLogCount, 0);
    // The old download is released after the text is obtained but before the records are
    // allocated, so failing at the second step loses the super log too.
    EXPECT_EQ(d.downloadBuffer.data(), nullptr);
    EXPECT_TRUE(WalkSuper(0).empty());
    EXPECT_TRUE(WalkGeneral(0).empty());
}

// A sparse file stands for a large one: only its header is written. A file
// of the largest size loads; one byte more is refused before it is read.
TEST_F(UsbLogFile, FilesBeyondTheLargestSizeAreRefusedUnread) {
    const std::string path = Write("large.txt", kGeneralHeader + "1,5,1,1,2024/05/06 07:08:09\r\n");
    // Sizes rise from round to round, so the file is only ever extended. The last one, 2^33, does
    // not fit in 32 bits and must still be refused by its real size.
    for (const auto& c : {std::pair<int64_t, int32_t>{usbfile::kLargestLogFile, QZR_OK},
                          {usbfile::kLargestLogFile + 1, QZR_E_ARGUMENT},
                          {int64_t{INT32_MAX}, QZR_E_ARGUMENT},
                          {int64_t{1} << 33, QZR_E_ARGUMENT}}) {
        SCOPED_TRACE(c.first);
        // The added bytes read as zeros, and the parser ends the text at the first NUL. However
        // large the file, it therefore holds the one line written above.
        fs::resize_file(path, static_cast<uintmax_t>(c.first));
        EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, path.c_str()), c.second);
        EXPECT_EQ(WalkGeneral(0).size(), c.second == QZR_OK ? 1u : 0u);
    }
}

TEST_F(UsbLogFile, PathJustUnderTheLimitLoads) {
    const std::string base = PathOf("");
    // One character below the refused 260; with its closing NUL this path takes exactly 260 bytes.
    const std::string path = base + std::string(259 - base.size() - 4, 'b') + ".txt";
    ASSERT_EQ(path.size(), 259u);
    std::ofstream(path, std::ios::binary) << kGeneralHeader + "1,5,1,1,2024/05/06 07:08:09\r\n";
    EXPECT_EQ(TQ_USBLoadGeneralLogDataFromFile(0, path.c_str()), QZR_OK);
}

TEST_F(UsbLogFile, ConnectedSlotLoadsIntoItsOwnDeviceAndTakesTheFormatFromTheFile) {
    // Set before connecting, because the record size of 0 asserted below is already in place once
    // the slot is connected.
    terminal.deviceInfo[32] = 0;  // a terminal that keeps no super log
    int32_t slot = ConnectNet();
    CAttendDevice& d = *api::FindConnectedDevice(slot);
    ASSERT_EQ(d.status.superLogRecordSize, 0);
    // The file's format is taken before the file is opened, so it stays
    // even when the file is missing.
    EXPECT_EQ(TQ_USBLoadSuperLogDataFromFile(slot, (dir_ / "missing.txt").string().c_str()), QZR_E_ARGUMENT);
    EXPECT_EQ(d.deviceInfo.SuperLogFormat(), 1);
    // Changed from 0 by the failed load alone.
    EXPECT_EQ(d.status.superLogRecordSize, 16);
    const std::string file = kSuperHeader + "1,7,1001,1,1,2024/05/06 07:08:09\r\n";
    ASSERT_EQ(TQ_USBLoadSuperLogDataFromFile(slot, Write("super.txt", file).c_str()), QZR_OK);
    EXPECT_EQ(d.deviceInfo.SuperLogFormat(), 1);
    EXPECT_EQ(d.status.superLogRecordSize, 16);
    // Loading a file for a connected slot exchanges nothing with the terminal.
    EXPECT_TRUE(terminal.Calls().empty());

    EXPECT_TRUE(WalkSuper(0).empty());  // the offline device has nothing
    std::vector<SuperOut> got = WalkSuper(slot);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].manager, 7);
}

TEST_F(UsbLogFile, FileThatGivesNothingLeavesAnotherKindsDownloadWalking) {
    int32_t slot = ConnectNet();
    const When may6 = {2024, 5, 6, 7, 8, 9};
    terminal.Script(Op::Send, 180, Answer::Reply2(2));
    // Two records, so that one is still waiting after the first is fetched.
    terminal.Script(Op::Read, 161, Answer::Data(Concat({GeneralRecord(1, 0, 1, may6), GeneralRecord(2, 0, 1, may6)})));
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_OK);
    int32_t enroll = 0;
    ASSERT_EQ(TQ_GetGeneralLogData(slot, &enroll, nullptr, nullptr, nullptr), QZR_OK);

    // Without a CR LF the text gives no records, and the load stops before it takes the download
    // buffer. That differs from running out of memory for the records, when the old download is
    // already gone.
    EXPECT_EQ(TQ_USBLoadSuperLogDataFromFile(slot, Write("bad.txt", "No,mani").c_str()), QZR_E_NO_MEMORY);
    EXPECT_EQ(TQ_GetGeneralLogData(slot, &enroll, nullptr, nullptr, nullptr), QZR_OK);
    // The walk kept its place as well as its data: it goes on with the second record instead of
    // starting over.
    EXPECT_EQ(enroll, 2);

    // A file that does load takes the buffer over, like any download.
    ASSERT_EQ(TQ_LoadGeneralLogData(slot, 1), QZR_OK);
    const std::string file = kSuperHeader + "1,7,1001,1,1,2024/05/06 07:08:09\r\n";
    ASSERT_EQ(TQ_USBLoadSuperLogDataFromFile(slot, Write("super.txt", file).c_str()), QZR_OK);
    // Neither record of the new download had been fetched, yet the general walk is over, because
    // the buffer now holds super records.
    EXPECT_EQ(TQ_GetGeneralLogData(slot, &enroll, nullptr, nullptr, nullptr), QZR_E_NO_MORE);
    EXPECT_EQ(WalkSuper(slot).size(), 1u);
}

}  // namespace
}  // namespace qzr::test

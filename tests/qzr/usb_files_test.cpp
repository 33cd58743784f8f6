// usb-users and usb-logs: files from a USB disk, read without any terminal,
// written out like the terminal commands write theirs.
#include <gtest/gtest.h>

#include <cstring>

#include "qzrattend.h"
#include "run_qzr.h"
#include "support/temp_dir.h"

namespace qzr::cli::test {
namespace {

// Fills `size` bytes with 0x5a, then stores `enroll` in bytes 0 to 3 and `kindMark` in bytes 4 and
// 5, lowest byte first. 1001 is 0x3e9, so its block starts e9 03 00 00; a mark of 8193 (0x2001)
// becomes 01 20. The cast to unsigned keeps the right shift free of sign extension.
std::vector<uint8_t> Block(int32_t enroll, size_t size, uint16_t kindMark) {
    std::vector<uint8_t> block(size, 0x5a);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(static_cast<uint32_t>(enroll) >> (8 * i));
    block[4] = static_cast<uint8_t>(kindMark);
    block[5] = static_cast<uint8_t>(kindMark >> 8);
    return block;
}

// Three users, built and written through the library's own exports.
void WriteEnrollFile(const std::string& path) {
    // An empty `data` is passed as null, and the backup's content then travels in `value`, as with
    // 1234 and -5 below. ASSERT_EQ returns from the lambda only: after a failed call the later
    // ones still run.
    const auto set = [](int32_t enroll, int32_t backup, const std::vector<uint8_t>& data, int32_t value,
                        const char* name) {
        ASSERT_EQ(TQ_USBSetOneEnrollData(0, enroll, backup, data.empty() ? nullptr : data.data(), value, name), 1);
    };
    set(1001, 0, Block(1001, 816, 1), 0, "Ann");
    set(1001, 3, Block(1001, 816, 1), 0, "Ann");
    set(1001, 10, {}, 1234, "Ann");
    set(1002, 12, Block(1002, 17520, 8193), 0, "Bo, Li");
    set(7, 11, {}, -5, "=cmd");
    // Writes out what the calls above collected in the library, so it has to come after them.
    ASSERT_EQ(TQ_USBWriteAllEnrollDataToFile(0, path.c_str()), 1);
}

class UsbFiles : public qzr::test::LibraryTest {
protected:
    TempDir dir;
};

TEST_F(UsbFiles, UsersOfAnEnrollmentFileInEachFormat) {
    const std::string file = dir.File("users.dat");
    WriteEnrollFile(file);
    const struct {
        const char* format;
        const char* golden;
    } cases[] = {{"table", "usb_users.txt"}, {"csv", "usb_users.csv"}, {"json", "usb_users.json"}};
    // All three formats read the same file, so the expected files differ in form but not in users.
    // The name "Bo, Li" holds a comma, which CSV has to quote.
    for (const auto& c : cases) {
        const RunResult r = RunQzr({"usb-users", file, "--format", c.format});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Golden(c.golden)) << c.format;
        EXPECT_EQ(r.err, "");
    }
    // --output writes the same document to a file and says so.
    const RunResult r = RunQzr({"usb-users", file, "--format", "csv", "--output", dir.File("users.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 3 users to " + dir.File("users.csv") + "\n");
    // The file must match what the csv case printed, while the screen gets only the line that
    // counts the users.
    EXPECT_EQ(ReadText(dir.File("users.csv")), Golden("usb_users.csv"));
}

TEST_F(UsbFiles, FilesThatAreNotUsbFilesGiveOneLine) {
    WriteText(dir.File("short.dat"), "ab");
    // Built by count, since a literal of NULs would be taken as an empty string.
    WriteText(dir.File("zero.dat"), std::string(4, '\0'));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"usb-users", dir.File("short.dat")}, "is not a USB enrollment file (QZR_E_BAD_DATA, -4)"},
        {{"usb-users", dir.File("zero.dat")}, "is not a USB enrollment file (QZR_E_BAD_DATA, -4)"},
        {{"usb-users", dir.CopyOf(TestData("not_a_log.txt"))}, "is not a USB enrollment file"},
        {{"usb-users", dir.File("missing")}, "cannot open " + dir.File("missing.dat") + " (QZR_E_ARGUMENT, -5)"},
    };
    // Messages are matched as substrings because the paths before them change with the temporary
    // directory. The file `missing` was never made, and its message shows that .dat is added to a
    // name without an extension.
    for (const auto& c : cases) {
        const RunResult r = RunQzr(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_TRUE(IsOneLine(r.err));
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused file leaves nothing on standard output, not even a header row.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace qzr::cli::test

// usb-logs: log files from a USB disk, plain or scrambled, written out like
// downloaded logs.
#include <gtest/gtest.h>

#include "run_qzr.h"
#include "support/scramble.h"
#include "support/temp_dir.h"

namespace qzr::cli::test {
namespace {

class UsbLogs : public qzr::test::LibraryTest {
protected:
    TempDir dir;
};

TEST_F(UsbLogs, PlainAndScrambledFilesInEachFormat) {
    WriteText(dir.File("glog.txt"), qzr::test::Scramble(ReadText(TestData("general_log.txt"))));
    const struct {
        std::string file;
        const char* format;
        const char* golden;
    } cases[] = {
        {dir.CopyOf(TestData("general_log.txt")), "table", "general_log.txt"},
        {dir.CopyOf(TestData("general_log.txt")), "csv", "general_log.csv"},
        {dir.File("glog.txt"), "json", "general_log.json"},
        {dir.CopyOf(TestData("super_log.txt")), "csv", "super_log.csv"},
        {dir.CopyOf(TestData("super_log.txt")), "json", "super_log.json"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr({"usb-logs", c.file, "--format", c.format});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Golden(c.golden)) << c.file << " " << c.format;
    }
}

TEST_F(UsbLogs, FilesThatAreNotLogFilesGiveOneLine) {
    WriteText(dir.File("empty.txt"), "");
    WriteText(dir.File("words.txt"), "Nothing here marks a log\r\n1 2 3\r\n");
    WriteText(dir.File("noline.txt"), "No flag but no line end");
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {dir.File("words.txt"), "words.txt is not a USB log file (QZR_E_NO_MEMORY, -9)"},
        {dir.File("noline.txt"), "noline.txt is not a USB log file (QZR_E_NO_MEMORY, -9)"},
        {dir.CopyOf(TestData("not_a_log.txt")), "is not a USB log file"},
        {dir.File("empty.txt"), "cannot read " + dir.File("empty.txt") + " (QZR_E_ARGUMENT, -5)"},
        {dir.File("missing.txt"), "cannot read"},
        {dir.Path(), "cannot read"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr({"usb-logs", c.file});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_TRUE(IsOneLine(r.err));
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace qzr::cli::test

// usb-logs: log files from a USB disk, plain or scrambled, written out like
// downloaded logs.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // The scrambled copy has the same content as general_log.txt, so its expected JSON describes
    // the same records as the table and csv cases.
    WriteText(dir.File("glog.txt"), qzr::test::Scramble(ReadText(TestData("general_log.txt"))));
    // CopyOf keeps the file's name, so cases that share a source also share one copy. The copies
    // are all made while this array is filled, before the first run opens one.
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
    // The command line names neither the kind of log nor the scrambling; both must be told from
    // the file's content.
    for (const auto& c : cases) {
        const RunResult r = RunQzr({"usb-logs", c.file, "--format", c.format});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Golden(c.golden)) << c.file << " " << c.format;
    }
}

TEST_F(UsbLogs, FilesThatAreNotLogFilesGiveOneLine) {
    // The cases fall into two groups. A file with text that is no log "is not a USB log file"; one
    // that is empty or missing, or a directory in its place, gives "cannot read".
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

// A file cut short in its last record: the records before it come out,
// and the run fails saying how much was cut, plain or scrambled.
TEST_F(UsbLogs, AFileCutShortFailsAfterWritingTheWholeRecords) {
    const std::string general = ReadText(TestData("general_log.txt"));
    const std::string super = ReadText(TestData("super_log.txt"));
    // The 19 bytes expected below are what is left of the last line once these 9 are gone.
    const std::string cut = general.substr(0, general.size() - 9);  // ends "2024/05/06 "
    const std::string generalCsv = Golden("general_log.csv"), superCsv = Golden("super_log.csv");
    // Keeps the header and the rows before the last record, whose row starts with "7,22".
    // Searching from the end matters, as an earlier row could hold the same characters.
    const std::string generalBefore = generalCsv.substr(0, generalCsv.rfind("7,22"));
    // In the NUL case the text is whole up to its last line end, and the "7\t2" after the NUL is
    // not counted as cut, hence 0. In the management log the added "3\t1\t" is four bytes, hence
    // 4, and the rows before it are still expected in full.
    const struct {
        const char* name;
        std::string text;
        std::string out;
        int64_t cutBytes;  // 0: whole
    } cases[] = {
        // Read whole, the cut line would come out as a record at midnight.
        {"plain", cut, generalBefore, 19},
        {"scrambled", qzr::test::Scramble(cut), generalBefore, 19},
        {"a NUL ends the text", general.substr(0, general.rfind("\r\n") + 2) + std::string(1, '\0') + "7\t2",
         generalBefore, 0},
        {"no line end after the last record", general, generalCsv, 0},
        {"a management log", super + "3\t1\t", superCsv, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("cut.txt");
        // Each case reuses cut.txt; WriteText truncates it first, so a shorter text keeps no tail
        // of the one before.
        WriteText(file, c.text);
        const RunResult r = RunQzr({"usb-logs", file, "--format", "csv"});
        // The records are expected on standard output in both outcomes; a cut changes only the
        // status and the error line.
        EXPECT_EQ(r.status, c.cutBytes ? 1 : 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.cutBytes) {
            EXPECT_TRUE(IsOneLine(r.err));
            EXPECT_NE(r.err.find(file + " ends in a line cut short (" + std::to_string(c.cutBytes) +
                                 " bytes without a whole record): the records before it are written"),
                      std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

// A file that is there, but that the library will not open, is refused
// with the reason rather than "does it exist".
TEST_F(UsbLogs, ThePathThatTheLibraryRefusesIsNamed) {
    std::string deep = dir.Path();
    // Each round adds 41 characters, a slash and 40 letters, so a start of 30 ends at 317 after
    // seven rounds. The levels are made one by one because mkdir creates no missing parents. Each
    // name stays short, and only the whole path passes the library's 259.
    while (deep.size() < 290) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    const std::string file = deep + "/general.txt";
    // This write goes through the standard streams, not the library, so the long path is usable
    // and the file is really there.
    WriteText(file, ReadText(TestData("general_log.txt")));
    RunResult r = RunQzr({"usb-logs", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsOneLine(r.err));
    EXPECT_NE(r.err.find("cannot read " + file + " (QZR_E_ARGUMENT, -5): its path has " + std::to_string(file.size()) +
                         " characters, and the library opens none longer than 259"),
              std::string::npos)
        << r.err;
    const std::string users = deep + "/users.dat";
    // One byte is no enrollment file either, but the reason expected is the path's length, not the
    // content.
    WriteText(users, "x");
    r = RunQzr({"usb-users", users});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("its path has " + std::to_string(users.size()) + " characters"), std::string::npos) << r.err;
    // Too long a path, an empty file and a missing one share the code -5, so these checks rest on
    // the words after the colon.
    WriteText(dir.File("empty.txt"), "");
    r = RunQzr({"usb-logs", dir.File("empty.txt")});
    EXPECT_NE(r.err.find("(QZR_E_ARGUMENT, -5): it is empty"), std::string::npos) << r.err;
    r = RunQzr({"usb-logs", dir.File("missing.txt")});
    EXPECT_NE(r.err.find("(QZR_E_ARGUMENT, -5): there is no such file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qzr::cli::test

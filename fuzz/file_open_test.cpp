// Every path that opens a file named from outside (the USB log files, the
// USB enrollment file, qzr's marks file) against what a name can turn out
// to be: nothing, a directory, a named pipe with no writer, an empty file, a
// file cut short, and a huge sparse one. Each opening runs in a child
// process under a watchdog, so that one that blocks or runs away fails its
// case instead of hanging the suite. None may succeed on what is no such
// file, and each must finish: a pipe is refused, not waited on; a huge file
// is refused or read in bounded pieces.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "enroll_io.h"
#include "errors.h"
#include "qzrattend.h"
#include "support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

constexpr unsigned kWatchdogSeconds = 20;
// What qzr's reader made of a marks file.
constexpr int32_t kMarksTaken = 100, kMarksNone = 101, kMarksRefused = 102;

struct Outcome {
    bool finished = false;  // the child ended by itself
    int32_t result = 0;
};

// Runs `open` in a child and hands back its result.
Outcome InChild(const std::function<int32_t()>& open) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    std::fflush(nullptr);  // or the child's exit writes the parent's output again
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        alarm(kWatchdogSeconds);
        const int32_t r = open();
        const ssize_t written = write(pipeEnds[1], &r, sizeof r);
        _exit(written == sizeof r ? 0 : 1);
    }
    close(pipeEnds[1]);
    Outcome out;
    int status = 0;
    const bool read = ::read(pipeEnds[0], &out.result, sizeof out.result) == sizeof out.result;
    close(pipeEnds[0]);
    waitpid(child, &status, 0);
    out.finished = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

int32_t ReadMarksCode(const std::string& path) {
    try {
        std::map<int32_t, qzr::cli::Marks> marks;
        return qzr::cli::ReadMarks(path, path + ".dat", marks) ? kMarksTaken : kMarksNone;
    } catch (const qzr::cli::Failure&) {
        return kMarksRefused;
    }
}

int32_t CountGeneralRecords() {
    int32_t n = 0;
    while (TQ_GetGeneralLogData(0, nullptr, nullptr, nullptr, nullptr) == QZR_OK) ++n;
    return n;
}

enum class Kind { Missing, Directory, Pipe, Empty, Truncated, Huge };
enum class Opener { GeneralLog, SuperLog, Enrollment, Marks };

struct Case {
    const char* name;
    Opener opener;
    Kind kind;
    int32_t expected;
    int32_t alsoSound = expected;  // a second result that is as good
};

class FileOpenTest : public ::testing::TestWithParam<Case> {
protected:
    // Makes the entry for a case; the truncated files are whole files of
    // their kind cut inside their last record.
    std::string Make(const Case& c) {
        const std::string path = (folder_ / (c.opener == Opener::Marks ? "users.dat.marks.json" : "file.dat")).string();
        switch (c.kind) {
            case Kind::Missing: break;
            case Kind::Directory: fs::create_directory(path); break;
            case Kind::Pipe: EXPECT_EQ(mkfifo(path.c_str(), 0600), 0); break;
            case Kind::Empty: std::ofstream(path, std::ios::binary).flush(); break;
            case Kind::Truncated: std::ofstream(path, std::ios::binary) << Truncated(c.opener); break;
            case Kind::Huge: {
                const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
                EXPECT_GE(fd, 0);
                EXPECT_EQ(ftruncate(fd, 0x7FFFFFFF), 0);
                close(fd);
                break;
            }
        }
        return path;
    }

    static std::string Truncated(Opener opener) {
        switch (opener) {
            case Opener::GeneralLog:
                return "No,flag,Enroll,Verify,Attend,Time\r\n1,1001,3,1,2024/05/06 07:08:09\r\n"
                       "2,1002,1,0,2024/05/06 17:30:00\r\n3,1003,1,0,2024/05/0";
            case Opener::SuperLog:
                return "No,mani,Manager,Enroll,Operation,Verify,Time\r\n1,11,22,3,4,2024/05/06 07:08:09\r\n2,11,2";
            case Opener::Enrollment: return std::string("\x01\x00\x00\x00\x01\x00", 6);
            case Opener::Marks: return "{\"users\": [{\"enroll\": 1, \"privilege\": 0, \"enab";
        }
        return {};
    }

    qzr::test::TempDir temp_;
    const fs::path& folder_ = temp_.path();
};

TEST_P(FileOpenTest, RefusesOrFinishes) {
    const Case& c = GetParam();
    const std::string path = Make(c);
    const Outcome out = InChild([&]() -> int32_t {
        switch (c.opener) {
            case Opener::GeneralLog: {
                const int32_t r = TQ_USBLoadGeneralLogDataFromFile(0, path.c_str());
                // A cut file keeps its whole records: the result, then how many.
                return r == QZR_OK && c.kind == Kind::Truncated ? 1000 + CountGeneralRecords() : r;
            }
            case Opener::SuperLog: return TQ_USBLoadSuperLogDataFromFile(0, path.c_str());
            case Opener::Enrollment: return TQ_USBReadAllEnrollDataFromFile(0, path.c_str());
            case Opener::Marks: return ReadMarksCode(path);
        }
        return 0;
    });
    ASSERT_TRUE(out.finished) << c.name << ": the open blocked, ran away or crashed";
    if (out.result != c.alsoSound) {
        EXPECT_EQ(out.result, c.expected) << c.name;
    }
}

// Each opener against each kind of entry, with the result it must give: a
// named pipe is refused, never waited on, and a huge log file is refused
// for its size before it is read.
const Case kCases[] = {
    {"GeneralLogMissing", Opener::GeneralLog, Kind::Missing, QZR_E_ARGUMENT},
    {"GeneralLogDirectory", Opener::GeneralLog, Kind::Directory, QZR_E_ARGUMENT},
    {"GeneralLogPipe", Opener::GeneralLog, Kind::Pipe, QZR_E_ARGUMENT},
    {"GeneralLogEmpty", Opener::GeneralLog, Kind::Empty, QZR_E_ARGUMENT},
    {"GeneralLogTruncated", Opener::GeneralLog, Kind::Truncated, 1002},
    {"GeneralLogHuge", Opener::GeneralLog, Kind::Huge, QZR_E_ARGUMENT},
    {"SuperLogMissing", Opener::SuperLog, Kind::Missing, QZR_E_ARGUMENT},
    {"SuperLogDirectory", Opener::SuperLog, Kind::Directory, QZR_E_ARGUMENT},
    {"SuperLogPipe", Opener::SuperLog, Kind::Pipe, QZR_E_ARGUMENT},
    {"SuperLogTruncated", Opener::SuperLog, Kind::Truncated, QZR_OK},
    {"SuperLogHuge", Opener::SuperLog, Kind::Huge, QZR_E_ARGUMENT},
    {"EnrollmentMissing", Opener::Enrollment, Kind::Missing, QZR_E_ARGUMENT},
    {"EnrollmentDirectory", Opener::Enrollment, Kind::Directory, QZR_E_ARGUMENT},
    {"EnrollmentPipe", Opener::Enrollment, Kind::Pipe, QZR_E_ARGUMENT},
    {"EnrollmentEmpty", Opener::Enrollment, Kind::Empty, QZR_E_BAD_DATA},
    {"EnrollmentTruncated", Opener::Enrollment, Kind::Truncated, QZR_E_BAD_DATA},
    {"EnrollmentHuge", Opener::Enrollment, Kind::Huge, QZR_E_BAD_DATA},
    {"MarksMissing", Opener::Marks, Kind::Missing, kMarksNone},
    {"MarksDirectory", Opener::Marks, Kind::Directory, kMarksRefused},
    {"MarksPipe", Opener::Marks, Kind::Pipe, kMarksRefused},
    {"MarksEmpty", Opener::Marks, Kind::Empty, kMarksRefused},
    {"MarksTruncated", Opener::Marks, Kind::Truncated, kMarksRefused},
    {"MarksHuge", Opener::Marks, Kind::Huge, kMarksRefused},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Files, FileOpenTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace

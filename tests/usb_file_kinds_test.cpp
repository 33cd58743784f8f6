// Paths that name no regular file: a named pipe, a directory, a device. Every
// open of the library refuses them at once, and the exports that open files
// answer -5 as for a file that cannot be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "qzrattend.h"
#include "support/library_fixture.h"
#include "usb_enroll_support.h"

namespace qzr::test {
namespace {

struct Entry {
    std::string name;
    std::string path;
    bool pipe;
};

class FileKinds : public LibraryTest {
protected:
    // What each system offers: its null device and a directory, and on
    // POSIX a named pipe that nobody holds open.
    std::vector<Entry> Entries() {
        std::vector<Entry> out;
#ifdef _WIN32
        out.push_back({"null device", "NUL", false});
#else
        out.push_back({"null device", "/dev/null", false});
        std::string fifo = dir.File("pipe.dat");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        out.push_back({"named pipe", fifo, true});
#endif
        std::filesystem::create_directory(dir.path() / "folder.dat");
        out.push_back({"directory", dir.File("folder.dat"), false});
        return out;
    }

    // Runs `call`; a call that waits on the pipe is a failure, and opening
    // the pipe's other end lets it go on, so the test ends either way.
    int64_t AtOnce(const Entry& e, std::function<int64_t()> call) {
        std::future<int64_t> task = std::async(std::launch::async, std::move(call));
        if (task.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the call waited on " << e.path;
#ifndef _WIN32
            int fd = ::open(e.path.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
#endif
        }
        return task.get();
    }

    TempDir dir;
};

TEST_F(FileKinds, PlatformOpensRefuseWhatIsNoRegularFile) {
    for (const Entry& e : Entries()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(AtOnce(e, [&] { return static_cast<int64_t>(platform::OpenForRead(e.path.c_str())); }),
                  platform::kNoFile);
        if (e.pipe) {
            EXPECT_EQ(AtOnce(e, [&] { return static_cast<int64_t>(platform::CreateForWrite(e.path.c_str())); }),
                      platform::kNoFile);
        }
    }
    // A regular file still opens both ways.
    std::string file = dir.File("plain.txt");
    platform::FileHandle out = platform::CreateForWrite(file.c_str());
    ASSERT_NE(out, platform::kNoFile);
    EXPECT_EQ(platform::WriteFile(out, "abc", 3), 3);
    platform::CloseFile(out);
    platform::FileHandle in = platform::OpenForRead(file.c_str());
    ASSERT_NE(in, platform::kNoFile);
    char text[4] = {};
    EXPECT_EQ(platform::ReadFile(in, text, 3), 3);
    EXPECT_STREQ(text, "abc");
    platform::CloseFile(in);
}

TEST_F(FileKinds, ExportsThatOpenFilesAnswerMinusFive) {
    const std::vector<Entry> entries = Entries();
    ASSERT_EQ(TQ_USBSetOneEnrollData(0, 3, 11, nullptr, 33, "c"), QZR_OK);
    for (const Entry& e : entries) {
        if (!e.pipe) continue;
        // The pipe is not replaced by the file, and nothing is left beside it.
        EXPECT_EQ(AtOnce(e, [&] { return TQ_USBWriteAllEnrollDataToFile(0, e.path.c_str()); }), QZR_E_ARGUMENT);
#ifndef _WIN32
        struct stat st {};
        ASSERT_EQ(::lstat(e.path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
#endif
    }
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const char* path = e.path.c_str();
        EXPECT_EQ(AtOnce(e, [&] { return TQ_USBLoadGeneralLogDataFromFile(0, path); }), QZR_E_ARGUMENT);
        EXPECT_EQ(AtOnce(e, [&] { return TQ_USBLoadSuperLogDataFromFile(0, path); }), QZR_E_ARGUMENT);
        EXPECT_EQ(AtOnce(e, [&] { return TQ_USBReadAllEnrollDataFromFile(0, path); }), QZR_E_ARGUMENT);
    }
#ifdef _WIN32
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder.dat"});
#else
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.dat", "pipe.dat"}));
#endif
}

}  // namespace
}  // namespace qzr::test
